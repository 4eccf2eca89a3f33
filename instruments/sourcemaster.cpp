/*
 * Runs one instrument's commands on a thread of their own. push copies an SMUCommand into the
 * bounded fifo and wakes run, which pops one command at a time and passes it to dispatch, which
 * maps the numeric code to a call on the model's worker. The fifo's mutex also guards m_inHand, so
 * isIdle counts a popped command as busy until dispatch returns. stop sets an atomic flag that
 * push and run both check.
 */
#include "instruments/sourcemaster.h"
#include "instruments/smu2400worker.h"
#include "instruments/smu2450worker.h"
#include "instruments/smu2636worker.h"
#include "instruments/smu2902worker.h"

#include <QDebug>
#include <chrono>

namespace {
// One observer shared by every SourceMaster instance and replaced on each set; an empty function
// turns it off, since push calls it only when it is set.
std::function<void(const SMUCommand &)> pushObserver;
}

void SourceMaster::setPushObserver(std::function<void(const SMUCommand &)> observer)
{
    pushObserver = std::move(observer);
}

SourceMaster::SourceMaster(CommPortBase *port, int type, QObject *parent)
    : SourceMaster(createWorker(port, type), parent)
{
}

// Moving the worker gives it this thread's affinity, the thread run calls it from; a null worker
// is kept as it is, and then push refuses everything and run returns at once.
SourceMaster::SourceMaster(SMUPortWorkerBase *worker, QObject *parent)
    : QThread(parent), m_worker(worker)
{
    qDebug() << "Initilized MeasurementParamsFifo size: " << MeasurementParamsFifo::kSlots;
    if (m_worker)
        m_worker->moveToThread(this);
}

SourceMaster::~SourceMaster()
{
    // run may be inside dispatch using the worker, so the thread must end before the worker is
    // deleted below.
    if (isRunning()) {
        stop();
        wait();
    }
    delete m_worker;
    m_worker = nullptr;
}

SMUPortWorkerBase *SourceMaster::createWorker(CommPortBase *port, int type)
{
    switch (type) {
    case 0: return new SMU2400Worker(port);
    case 1: return new SMU2450Worker(port);
    case 2: return new SMU2636Worker(port);
    case 3: return new SMU2902Worker(port);
    default: return nullptr;
    }
}

bool SourceMaster::push(SMUCommand command)
{
    if (!m_worker || m_stop)
        return false;
    // A full fifo refuses the command rather than waiting, so the pushing thread never blocks
    // behind a busy instrument.
    if (!m_fifo.push(command)) {
        qWarning() << "SMU command queue full, command refused:" << command.code;
        return false;
    }
    if (pushObserver)
        pushObserver(command);
    {
        // Taking and releasing the queue mutex before notifying means run is either before its
        // emptiness check, and will see the command, or already waiting, and will get the notify;
        // a wake-up cannot fall between the two.
        std::lock_guard<std::mutex> lock(m_fifo.mutex());
    }
    m_wake.notify_all();
    return true;
}

bool SourceMaster::isIdle()
{
    std::lock_guard<std::mutex> lock(m_fifo.mutex());
    // m_inHand is set in the same locked step as the pop, so there is no moment when the queue is
    // empty but the command is not yet counted.
    return m_fifo.isEmptyLocked() && !m_inHand;
}

bool SourceMaster::handshake(QString &model, QString &serial)
{
    return m_worker ? m_worker->doHandshake(model, serial) : false;
}

SMUPortWorkerBase *SourceMaster::worker()
{
    return m_worker;
}

void SourceMaster::stop()
{
    m_stop = true;
    {
        std::lock_guard<std::mutex> lock(m_fifo.mutex());
    }
    m_wake.notify_all();
}

void SourceMaster::run()
{
    if (!m_worker)
        return;
    while (!m_stop) {
        SMUCommand command;
        {
            std::unique_lock<std::mutex> lock(m_fifo.mutex());
            if (m_fifo.isEmptyLocked()) {
                // Bounded so a missed wake-up costs at most one short wait.
                m_wake.wait_for(lock, std::chrono::milliseconds(100),
                                [this] { return m_stop || !m_fifo.isEmptyLocked(); });
                // Returns to the loop top, so m_stop is checked again before any pop, whether the
                // wake came from push, stop or the 100 ms bound.
                continue;
            }
            m_fifo.popLocked(&command);
            m_inHand = true;
        }
        // Called without the lock, so push and isIdle are not held up for the whole instrument
        // exchange.
        dispatch(m_worker, command);
        std::lock_guard<std::mutex> lock(m_fifo.mutex());
        m_inHand = false;
    }
}

void SourceMaster::dispatch(SMUPortWorkerBase *w, const SMUCommand &c)
{
    if (!w)
        return;
    const QString text = c.value.toString();
    switch (c.code) {
    case 0: w->doInitVoltageSource(); break;
    case 1: w->doInitCurrentSource(); break;
    case 2: w->doSetOutputEnable(true); break;
    case 3: w->doSetOutputEnable(false); break;
    case 4: w->doMeasureCurrent(); break;
    case 5: w->doSetOutputCurrent(text); break;
    case 6: w->doMeasureVoltage(); break;
    case 7: w->doSetOutputVoltage(text); break;
    case 8: w->doReset(); break;
    case 9: w->doReqVoltageAndCurrentWarm(); break;
    case 10: w->doReqVoltageAndCurrent(); break;
    case 11: w->doSetOutputPanel(text); break;
    case 12: w->doSetWiring(text); break;
    case 13: w->doSetSpeed(text); break;
    case 14: w->doSetNplc(text); break;
    case 15: w->doSetAutoZero(text); break;
    case 16: w->doSetFilter(text); break;
    case 17: w->doSetFilterCount(text); break;
    case 18:
        qInfo() << "Set range debug 5";
        w->doVoltRangeMode(text);
        break;
    case 19: w->doVoltageRange(text); break;
    case 20: w->doCurrRangeMode(text); break;
    case 21: w->doCurrentRange(text); break;
    case 22: w->doSetCurrentClamp(text); break;
    case 23: w->doSetVoltageClamp(text); break;
    case 26: w->doSetSourceMode(text); break;
    case 27: w->doSetSenseMode(text); break;
    case 28: w->doScpiCmd(text); break;
    case 29: w->doReadScipBuffer(); break;
    default: break; // 24, 25 and unknown codes are dropped
    }
}
