#ifndef PROBESTATION_H
#define PROBESTATION_H

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class SeariWrapper;

// One queued probe-station request.
struct ProbeCommand
{
    int kind = 0;      // 0 read status, 1 all probes, 2 one probe (all off, then that one)
    int address = 0;   // Modbus slave address; its low eight bits go on the wire
    bool enable = false;
    int position = 0;  // coil (probe number - 1) for kind 2
};

// CRC-16/MODBUS: initial 0xFFFF, reflected polynomial 0xA001.
uint16_t modbusCrc16(const uint8_t *data, int length);

// The check of a reply to request (the frame as sent, CRC included; its function code
// 0x01 read coils, 0x0F write coils or 0x05 write coil): length, CRC, slave address,
// function code and content. False, with a diagnostic, for any fault; for an accepted
// read *coils gets the eight coil states (bit i = coil i).
bool checkModbusReply(const QByteArray &request, const QByteArray &reply, int *coils = nullptr);

// Modbus RTU exchanges with the eight-coil switching unit over the serial library.
class ProbeSerialWorker : public QObject
{
    Q_OBJECT
public:
    ProbeSerialWorker(SeariWrapper *serial, const QString &portName, QObject *parent = nullptr);

    bool isPortOpen();
    // After a request that got no full reply in time the unit may still be answering it:
    // until one more reply time-out has passed, what arrives is dropped, never taken as
    // the reply to a later request. The time left of that wait (0 when the line is quiet).
    int lateReplyWaitMs() const;
    // Reads and drops what arrives, for at most ms and no longer than that wait.
    void dropLateReplies(int ms);

public slots:
    bool probeStatus(int id, int *regs_status);
    bool doHandshake(int id, int *regs_status);
    bool enableAll(int id, bool enable);
    bool setProbeEnable(int id, int pos, bool enable);

private:
    enum Request { ReadCoils, WriteCoils, WriteCoil };
    // Sends the frame (CRC appended) and checks the reply; a read's coil states in *coils.
    bool exchange(Request request, QByteArray frame, int *coils);

    QString m_portName;
    QByteArray m_port; // the name as the serial library wants it
    SeariWrapper *m_serial;
    // Until then a reply to a timed-out request may still come; no request goes out.
    std::chrono::steady_clock::time_point m_quietAt;
};

// The probe station's thread: serves a ten-slot command queue, one command at a time.
// It runs no event loop: quit() does not end it, stop() does, after the command in hand.
class ProbeStation : public QThread
{
    Q_OBJECT
public:
    static constexpr int kSlots = 10;
    // Status reads in a row without a valid reply before the link counts as lost.
    static constexpr int kLostAfterFailedReads = 5;

    ProbeStation(SeariWrapper *serial, const QString &portName, QObject *parent = nullptr);
    ~ProbeStation() override;

    // Appends a copy. With ten pending it drops the oldest pending status read to make
    // room; with none to drop the command is refused (false).
    bool pushCommand(const ProbeCommand &command);
    // Removes the pending status reads, the other commands keep their order; the number
    // removed.
    int dropStatusReads();
    // The worker's status read, on the caller's thread, before anything is queued.
    bool handshake(int address, int *status);
    void stop();
    // Nothing pending and nothing in hand.
    bool isIdle();
    bool hasPendingStatusRead();
    // Whether the last switching command (kind 1 or 2) got valid replies.
    bool lastSwitchSucceeded() const { return m_lastSwitchOk; }

    // Queue indices, for tests.
    int readIndex();
    int writeIndex();

signals:
    void probeStatus(int status);
    // Once per loss: the status read that makes kLostAfterFailedReads failures in a row.
    // The next probeStatus means the unit answers again.
    void linkLost();

protected:
    void run() override;

private:
    void carryOut(const ProbeCommand &command);

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_lastSwitchOk{true};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    ProbeCommand m_slots[kSlots];
    int m_read = 0;
    int m_write = 0;
    bool m_inHand = false;
    int m_failedReads = 0; // station thread only
    ProbeSerialWorker *m_worker;
};

#endif // PROBESTATION_H
