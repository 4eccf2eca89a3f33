/*
 * Plays a Modbus RTU unit on the master side of a raw pseudo-terminal whose slave path the code
 * under test opens. A background thread polls the master, cuts the byte stream into 8- or 10-byte
 * requests, records each one, and lets answer pick the reply from the script, the silent flag or
 * the coil image while m_mutex is held. The reply is written after the configured delay.
 * Test-thread setters and getters take the same mutex, so they may run while the thread serves
 * requests.
 */
#include "modbuspeer.h"

#include "instruments/probestation.h"

#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

ModbusPeer::ModbusPeer(int address) : m_address(address)
{
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    // If the pseudo-terminal cannot be made, the path stays empty and no thread starts.
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0)
        return;
    // Non-blocking, so the read after a poll time-out returns at once and the loop checks m_quit
    // about every 2 ms.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_path = QString::fromLatin1(name);
    m_thread = std::thread([this] { loop(); });
}

ModbusPeer::~ModbusPeer()
{
    hangUp();
    if (m_slave >= 0)
        ::close(m_slave);
}

void ModbusPeer::hangUp()
{
    m_quit = true;
    // The thread is joined before the master is closed, so the loop never reads or writes a closed
    // descriptor; setting it to -1 lets the destructor call this again without closing twice.
    if (m_thread.joinable())
        m_thread.join();
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

QByteArray ModbusPeer::withCrc(QByteArray frame)
{
    const uint16_t crc = modbusCrc16(reinterpret_cast<const uint8_t *>(frame.constData()), frame.size());
    // The CRC goes low byte first, as Modbus RTU frames carry it.
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

void ModbusPeer::setSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

void ModbusPeer::setDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delayMs = ms;
}

void ModbusPeer::script(const QList<QByteArray> &replies)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = replies;
}

void ModbusPeer::setCoils(int coils)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_coils = coils;
}

int ModbusPeer::coils() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_coils;
}

QList<QByteArray> ModbusPeer::frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

void ModbusPeer::clearFrames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
}

bool ModbusPeer::waitForFrames(int count, int ms) const
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (frames().size() >= count)
            return true;
        // Polls every 2 ms; frames() copies the list under the lock each time.
        QThread::msleep(2);
    }
    return false;
}

QByteArray ModbusPeer::answer(const QByteArray &request)
{
    // A scripted reply wins over the silent flag and the address check; an empty scripted entry
    // means no reply to that one request.
    if (!m_script.isEmpty())
        return m_script.takeFirst();
    if (m_silent || static_cast<uint8_t>(request.at(0)) != m_address)
        return {};
    const uint8_t function = static_cast<uint8_t>(request.at(1));
    QByteArray reply;
    reply.append(request.at(0));
    if (function == 0x01) {
        // Read coils: byte count 1, then the whole eight-coil image in one byte.
        reply.append('\x01');
        reply.append('\x01');
        reply.append(static_cast<char>(m_coils));
    } else if (function == 0x0F) {
        // Write multiple coils: byte 7 is the first data byte, which holds all eight coils; the
        // reply echoes address, function, start and quantity with a fresh CRC.
        m_coils = static_cast<uint8_t>(request.at(7));
        return withCrc(request.left(6));
    } else if (function == 0x05) {
        const int coil = static_cast<uint8_t>(request.at(3));
        if (coil > 7) {
            // A coil beyond the eight gets a Modbus exception reply: the function code with its
            // high bit set, then exception code 2.
            reply.append('\x85');
            reply.append('\x02');
            return withCrc(reply);
        }
        // Example: coil 3 with 0xFF sets bit value 8 in m_coils; any other value clears it. The
        // request is echoed unchanged, its CRC included.
        if (static_cast<uint8_t>(request.at(4)) == 0xFF)
            m_coils |= 1 << coil;
        else
            m_coils &= ~(1 << coil);
        return request;
    }
    return withCrc(reply);
}

void ModbusPeer::loop()
{
    QByteArray input;
    while (!m_quit) {
        pollfd p{m_master, POLLIN, 0};
        poll(&p, 1, 2);
        char chunk[256];
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n > 0)
            input.append(chunk, static_cast<int>(n));
        // Requests are 8 bytes, or 10 for a write of several coils.
        while (input.size() >= 8) {
            // Example: a buffer starting with a 0x0F request but holding only 9 bytes waits for a
            // later read before the request is taken.
            const int length = static_cast<uint8_t>(input.at(1)) == 0x0F ? 10 : 8;
            if (input.size() < length)
                break;
            const QByteArray request = input.left(length);
            input.remove(0, length);
            QByteArray reply;
            int delay = 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_frames << request;
                reply = answer(request);
                delay = m_delayMs;
            }
            // The delay runs outside the lock, so setters and frames() are not held up by it.
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            if (!reply.isEmpty())
                (void)!::write(m_master, reply.constData(), static_cast<size_t>(reply.size()));
        }
    }
}
