#ifndef SOURCEMASTER_H
#define SOURCEMASTER_H

#include "common/spectrumcommon.h"
#include "instruments/measurementparamsfifo.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>

class CommPortBase;
class SMUPortWorkerBase;

// The thread of one open source-measure unit: serves a ten-slot command queue by
// calling the model worker's operations. It runs no event loop, so quit() alone does
// not end it; stop() does, after the command in hand has finished.
class SourceMaster : public QThread
{
    Q_OBJECT
public:
    // Worker by model type: 0 2400, 1 2450, 2 2636, 3 2902; any other type has none.
    SourceMaster(CommPortBase *port, int type, QObject *parent = nullptr);
    // Serves a worker made by the caller; takes ownership of it.
    SourceMaster(SMUPortWorkerBase *worker, QObject *parent = nullptr);
    // Stops and joins the thread if the owner has not, then deletes the worker (which
    // switches the instrument output off).
    ~SourceMaster() override;

    // Queues a copy. False when refused: all ten slots pending, no worker, or stopped.
    bool push(SMUCommand command);
    // No command pending and none being carried out.
    bool isIdle();
    // The worker's identification, in the caller's thread.
    bool handshake(QString &model, QString &serial);
    SMUPortWorkerBase *worker();
    void stop();

    const MeasurementParamsFifo &queue() const { return m_fifo; }
    // For tests: sees every command a push accepted, in the pushing thread.
    static void setPushObserver(std::function<void(const SMUCommand &)> observer);

    static SMUPortWorkerBase *createWorker(CommPortBase *port, int type);
    // Calls the worker operation of command.code; unknown codes do nothing.
    static void dispatch(SMUPortWorkerBase *worker, const SMUCommand &command);

protected:
    void run() override;

private:
    std::atomic<bool> m_stop{false};
    MeasurementParamsFifo m_fifo;
    SMUPortWorkerBase *m_worker = nullptr;
    bool m_inHand = false; // under the queue mutex
    std::condition_variable m_wake;
};

#endif // SOURCEMASTER_H
