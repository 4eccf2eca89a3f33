/*
 * Drives the probe station over Modbus RTU. A worker builds each request, appends the CRC-16,
 * drains stale input, writes the request and reads a fixed-length reply that it then checks. A
 * ProbeStation thread takes commands from a small queue shared with the GUI thread under m_mutex
 * and carries each out through the worker. After a reply that came short or empty, the worker
 * keeps a 200 ms quiet time, and the next request first drains whatever arrives in it. Status
 * reads are the only commands the queue drops, either to make room or before a close's all-off.
 */
#include "instruments/probestation.h"
#include "instruments/serial/seariwrapper.h"

#include <QDebug>
#include <algorithm>
#include <chrono>

namespace {
// How long each read waits for its reply, and also the length of the quiet time kept after a short
// reply.
const int kReplyTimeoutMs = 200;
// Longest single wait of run() while it drains late replies, so a stop or a change in the queue is
// seen within about this time.
const int kLateReplyStepMs = 20;

// Whole milliseconds left until t, rounded up; 0 once it has passed.
int msUntil(std::chrono::steady_clock::time_point t)
{
    const auto left = t - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return 0;
    // Rounded up, so 0.3 ms left counts as 1 ms and the caller still waits instead of seeing 0 and
    // stopping early.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Table-driven CRC-16/MODBUS: one table per CRC byte.
struct CrcTables
{
    uint8_t hi[256];
    uint8_t lo[256];
    // Each entry is the CRC of one byte after eight shift steps with the reflected polynomial
    // 0xA001, split into its low and high bytes.
    CrcTables()
    {
        for (int i = 0; i < 256; ++i) {
            uint16_t crc = static_cast<uint16_t>(i);
            for (int b = 0; b < 8; ++b)
                crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
            lo[i] = static_cast<uint8_t>(crc & 0xFF);
            hi[i] = static_cast<uint8_t>(crc >> 8);
        }
    }
};
} // namespace

// Starts from 0xFFFF. For each byte, the table index is the low CRC byte XOR the data byte, and
// the old high byte moves into the low one. Empty input gives 0xFFFF. The low byte of the result
// is the one sent first.
uint16_t modbusCrc16(const uint8_t *data, int length)
{
    // Built once, on first use; C++ makes the initialisation of a local static thread-safe.
    static const CrcTables tables;
    uint8_t lo = 0xFF;
    uint8_t hi = 0xFF;
    for (int i = 0; i < length; ++i) {
        const uint8_t index = lo ^ data[i];
        lo = hi ^ tables.lo[index];
        hi = tables.hi[index];
    }
    return static_cast<uint16_t>(hi << 8 | lo);
}

// ---- worker ----

ProbeSerialWorker::ProbeSerialWorker(SeariWrapper *serial, const QString &portName, QObject *parent)
    : QObject(parent), m_portName(portName), m_port(portName.toUtf8()), m_serial(serial)
{
}

bool ProbeSerialWorker::isPortOpen()
{
    return m_serial && m_serial->isOpened(m_port.constData());
}

bool ProbeSerialWorker::exchange(Request request, QByteArray frame, int *coils)
{
    if (!isPortOpen())
        return false;
    // The CRC covers address, function and data, and is appended low byte first.
    const uint16_t crc = modbusCrc16(reinterpret_cast<const uint8_t *>(frame.constData()), frame.size());
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));

    // A reply that came after its time-out, or the surplus of a long one, must not
    // answer this request.
    dropLateReplies(lateReplyWaitMs());
    // Then whatever is already buffered is dropped, in at most 64 reads of 256 bytes without
    // waiting.
    char scratch[256];
    for (int i = 0; i < 64 && m_serial->read(m_port.constData(), scratch, sizeof scratch, 0) > 0; ++i) {
    }
    m_serial->write(m_port.constData(), frame.constData(), frame.size());

    // A read-coils reply is 6 bytes (address, function, count, one data byte, CRC); both write
    // replies are 8.
    const int expected = request == ReadCoils ? 6 : 8;
    char buffer[100] = {};
    const int n = m_serial->read(m_port.constData(), buffer, expected, kReplyTimeoutMs);
    // Waited out before the next request, not here: a request that comes later anyway
    // waits for nothing, and the last exchange before a stop ends at its own time-out.
    m_quietAt = n >= 0 && n < expected
        ? std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs)
        : std::chrono::steady_clock::time_point();
    // A failed read (negative) is checked as an empty reply, which is rejected. It sets no quiet
    // time, because the default time point lies in the past.
    return checkModbusReply(frame, QByteArray(buffer, std::max(n, 0)), coils);
}

int ProbeSerialWorker::lateReplyWaitMs() const
{
    return msUntil(m_quietAt);
}

void ProbeSerialWorker::dropLateReplies(int ms)
{
    // Never waits past the quiet time: asked for 20 ms with 150 ms left it waits 20 ms, and with 5
    // ms left it waits 5 ms.
    ms = std::min(ms, lateReplyWaitMs());
    if (ms <= 0)
        return;
    if (!isPortOpen()) {
        m_quietAt = {};
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char scratch[256];
    // Each read waits only for what is left of the span, so early bytes do not end the wait. The
    // quiet time stays set, and run() checks it again.
    for (int left = ms; left > 0; left = msUntil(until)) {
        if (m_serial->read(m_port.constData(), scratch, sizeof scratch, left) < 0) {
            m_quietAt = {}; // the line is gone: nothing more will come
            return;
        }
    }
}

// Accepts a reply only when its CRC matches and it echoes the request's address and function. Its
// shape must also fit the function: read coils needs 6 bytes with count 1, write coils 8 bytes
// with the same four bytes after the function as the request, and write one coil an exact echo.
bool checkModbusReply(const QByteArray &request, const QByteArray &reply, int *coils)
{
    const int n = reply.size();
    if (n < 4 || n > 256 || request.size() < 2)
        return false;
    const auto *bytes = reinterpret_cast<const uint8_t *>(reply.constData());
    const uint16_t got = modbusCrc16(bytes, n - 2);
    if (bytes[n - 2] != (got & 0xFF) || bytes[n - 1] != (got >> 8)) {
        qDebug() << "CRC16错误";
        return false;
    }
    const uint8_t function = static_cast<uint8_t>(request.at(1));
    const unsigned address = static_cast<uint8_t>(request.at(0));
    if (bytes[0] != address || bytes[1] != function) {
        qDebug("地址或功能码错误,%u-%u-%u", unsigned(bytes[0]), address, unsigned(bytes[1]));
        return false;
    }
    bool shapeOk = false;
    switch (function) {
    case 0x01:
        shapeOk = n == 6 && bytes[2] == 0x01;
        break;
    case 0x0F:
        shapeOk = n == 8 && reply.mid(2, 4) == QByteArray("\x00\x00\x00\x08", 4);
        break;
    case 0x05:
        shapeOk = reply == request;
        break;
    default:
        break;
    }
    if (!shapeOk) {
        qDebug() << "应答长度或内容错误:" << reply.toHex(' ');
        return false;
    }
    // Only for read coils, where bit i of the data byte is coil i.
    if (coils && function == 0x01)
        *coils = bytes[3];
    return true;
}

bool ProbeSerialWorker::probeStatus(int id, int *regs_status)
{
    QByteArray frame;
    frame.append(static_cast<char>(id & 0xFF));
    // Read-coils request; the reply's single data byte carries all eight probe states.
    frame.append("\x01\x00\x00\x00\x08", 5);
    return exchange(ReadCoils, frame, regs_status);
}

bool ProbeSerialWorker::doHandshake(int id, int *regs_status)
{
    return probeStatus(id, regs_status);
}

bool ProbeSerialWorker::enableAll(int id, bool enable)
{
    QByteArray frame;
    frame.append(static_cast<char>(id & 0xFF));
    frame.append("\x0F\x00\x00\x00\x08\x01", 6);
    // One byte of coil data for all eight coils: 0xFF sets them all and 0x00 clears them.
    frame.append(enable ? '\xFF' : '\x00');
    return exchange(WriteCoils, frame, nullptr);
}

bool ProbeSerialWorker::setProbeEnable(int id, int pos, bool enable)
{
    QByteArray frame;
    frame.append(static_cast<char>(id & 0xFF));
    frame.append('\x05');
    frame.append('\x00');
    frame.append(static_cast<char>(pos & 0xFF));
    // Write one coil: value bytes FF 00 switch it on and 00 00 switch it off, at coil pos.
    frame.append(enable ? '\xFF' : '\x00');
    frame.append('\x00');
    return exchange(WriteCoil, frame, nullptr);
}

// ---- station ----

ProbeStation::ProbeStation(SeariWrapper *serial, const QString &portName, QObject *parent)
    : QThread(parent), m_worker(new ProbeSerialWorker(serial, portName, nullptr))
{
    // The worker is created without a parent so it can be moved to this thread; the destructor
    // deletes it.
    m_worker->moveToThread(this);
}

ProbeStation::~ProbeStation()
{
    qDebug() << "~ProbeStation";
    // Waits for run() to end before deleting the worker it calls.
    wait();
    delete m_worker;
}

bool ProbeStation::pushCommand(const ProbeCommand &command)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // When full, the oldest pending status read is removed by shifting the later slots down;
        // with none pending, the command is refused.
        if (m_write - m_read >= kSlots) {
            // Full: a status read can go (the poll asks again), a switching command never.
            int drop = -1;
            for (int i = m_read; i < m_write; ++i) {
                if (m_slots[i].kind == 0) {
                    drop = i;
                    break;
                }
            }
            if (drop < 0)
                return false;
            for (int i = drop; i + 1 < m_write; ++i)
                m_slots[i] = m_slots[i + 1];
            --m_write;
        }
        // With the write index at the end but free slots in front, the pending slots move to slot
        // 0 onward first.
        if (m_write >= kSlots) {
            const int pending = m_write - m_read;
            for (int i = 0; i < pending; ++i)
                m_slots[i] = m_slots[m_read + i];
            m_read = 0;
            m_write = pending;
        }
        m_slots[m_write++] = command;
    }
    // Notified after the lock is released, so the woken thread can take the mutex at once.
    m_wake.notify_all();
    return true;
}

int ProbeStation::dropStatusReads()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Compacts in place and keeps switching commands in their order; returns how many status reads
    // were removed.
    int kept = m_read;
    for (int i = m_read; i < m_write; ++i) {
        if (m_slots[i].kind != 0)
            m_slots[kept++] = m_slots[i];
    }
    const int dropped = m_write - kept;
    m_write = kept;
    if (m_read == m_write)
        m_read = m_write = 0;
    return dropped;
}

bool ProbeStation::handshake(int address, int *status)
{
    return m_worker->doHandshake(address, status);
}

void ProbeStation::stop()
{
    // Taking the mutex once means a run() that checks its predicate under the lock either sees
    // m_stop or is already waiting when the notify comes.
    m_stop = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_wake.notify_all();
}

bool ProbeStation::isIdle()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_inHand covers the span after a command has left the queue but before carryOut has
    // returned.
    return m_read == m_write && !m_inHand;
}

bool ProbeStation::hasPendingStatusRead()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = m_read; i < m_write; ++i) {
        if (m_slots[i].kind == 0)
            return true;
    }
    return false;
}

int ProbeStation::readIndex()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_read;
}

int ProbeStation::writeIndex()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_write;
}

void ProbeStation::run()
{
    while (!m_stop) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_read == m_write) {
                // Bounded, so a missed wake-up costs one short wait at most.
                m_wake.wait_for(lock, std::chrono::milliseconds(50),
                                [this] { return m_stop || m_read != m_write; });
                // Goes back to the loop test, so a stop or a new command is handled without first
                // waiting for late replies.
                continue;
            }
        }
        // A timed-out request may still be answered: wait that out before the next one,
        // in short steps, so that a stop, or a close that drops the pending status reads
        // for its all-off, is seen at once.
        if (const int left = m_worker->lateReplyWaitMs()) {
            m_worker->dropLateReplies(std::min(left, kLateReplyStepMs));
            continue;
        }
        ProbeCommand command;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_read == m_write)
                continue; // dropped meanwhile
            command = m_slots[m_read++];
            if (m_read == m_write)
                m_read = m_write = 0;
            // Set under the same lock as the dequeue, so isIdle never sees an empty queue before
            // the command is counted.
            m_inHand = true;
        }
        carryOut(command);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inHand = false;
    }
}

void ProbeStation::carryOut(const ProbeCommand &c)
{
    switch (c.kind) {
    case 0: {
        int status = 0;
        // A success resets the failure count. linkLost is emitted once, when kLostAfterFailedReads
        // failures in a row are reached, and again only after a success has reset the count.
        if (m_worker->probeStatus(c.address, &status)) {
            m_failedReads = 0;
            emit probeStatus(status);
        } else if (m_failedReads < kLostAfterFailedReads && ++m_failedReads == kLostAfterFailedReads) {
            emit linkLost();
        }
        break;
    }
    case 1:
        // Only switching commands set m_lastSwitchOk; status reads leave it as it was.
        m_lastSwitchOk = m_worker->enableAll(c.address, c.enable);
        break;
    case 2: {
        const bool allOff = m_worker->enableAll(c.address, false);
        // "This probe only": never switch one on while the others may still be on.
        if (c.enable && !allOff) {
            m_lastSwitchOk = false;
            break;
        }
        const bool single = m_worker->setProbeEnable(c.address, c.position, c.enable);
        // Switching a probe off still goes ahead when the all-off failed, but it counts as a
        // success only if both writes worked.
        m_lastSwitchOk = allOff && single;
        break;
    }
    default:
        break;
    }
}
