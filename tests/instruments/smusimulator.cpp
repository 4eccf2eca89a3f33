#include "smusimulator.h"

#include "instruments/visa/visatestseam.h"

#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {
long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

SmuSimulator::SmuSimulator(Model model, bool usbFraming) : m_model(model), m_usb(usbFraming)
{
    switch (model) {
    case K2400:
        m_identity = "KEITHLEY INSTRUMENTS INC.,MODEL 2400,1234567,C30   Mar 17 2006 09:29:10/A02  /K/J";
        break;
    case K2450:
        m_identity = "KEITHLEY INSTRUMENTS,MODEL 2450,04412345,1.6.7c";
        break;
    case K2636:
        m_identity = "Keithley Instruments Inc., Model 2636B, 4321234, 3.2.2";
        break;
    case K2902:
        m_identity = "Keysight Technologies,B2902A,MY51141234,3.4.2011.5100";
        break;
    }
    int master = -1;
    int slave = -1;
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master, &slave, name, &raw, nullptr) != 0)
        return;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    m_master = master;
    m_slaveKeep = slave; // keeps the line up between the port's opens
    m_slavePath = QString::fromLatin1(name);
    m_thread = std::thread([this] { loop(); });
}

SmuSimulator::~SmuSimulator()
{
    m_quit = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
}

void SmuSimulator::unplug()
{
    m_quit = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
    m_slaveKeep = -1;
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

void SmuSimulator::setBehaviour(Behaviour behaviour, int lateMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_behaviour = behaviour;
    m_lateMs = lateMs;
}

void SmuSimulator::setReading(double volt, double curr)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_volt = volt;
    m_curr = curr;
}

void SmuSimulator::setIdentity(const QByteArray &idn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_identity = idn;
}

QList<QByteArray> SmuSimulator::messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

QByteArray SmuSimulator::rawBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_raw;
}

void SmuSimulator::clearMessages()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
    m_raw.clear();
}

bool SmuSimulator::waitForMessages(int count, int ms) const
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_messages.size() >= count)
                return true;
        }
        usleep(2000);
    }
    return false;
}

QByteArray SmuSimulator::terminator() const
{
    return m_model == K2400 ? QByteArray("\r") : QByteArray("\n");
}

void SmuSimulator::answer(QByteArray text)
{
    // Called with m_mutex held.
    QByteArray bytes;
    switch (m_behaviour) {
    case Silent:
        return;
    case Garbage:
        bytes = "#!?garbage" + terminator();
        break;
    case TooLong:
        bytes = QByteArray(6000, '7') + terminator();
        break;
    case Normal:
    case Late:
        bytes = text + terminator();
        break;
    }
    if (m_usb)
        bytes.append(VisaTestSeam::kEndOfMessage);
    m_due.push_back({nowMs() + (m_behaviour == Late ? m_lateMs : 0), bytes});
}

void SmuSimulator::handle(const QByteArray &message)
{
    // Called with m_mutex held.
    QByteArray cmd = message;
    while (cmd.endsWith('\n'))
        cmd.chop(1);
    if (cmd.isEmpty())
        return;
    m_messages.append(m_usb ? message : cmd);
    char line[128];
    if (cmd == "*IDN?") {
        answer(m_identity);
    } else if (m_model == K2400 && cmd == ":READ?") {
        std::snprintf(line, sizeof line, "%+.6E,%+.6E", m_volt, m_curr);
        answer(line);
    } else if ((m_model == K2450 || m_model == K2902) && cmd == ":MEAS:VOLT?") {
        std::snprintf(line, sizeof line, "%+.6E", m_volt);
        answer(line);
    } else if ((m_model == K2450 || m_model == K2902) && cmd == ":MEAS:CURR?") {
        std::snprintf(line, sizeof line, "%+.6E", m_curr);
        answer(line);
    } else if (m_model == K2636 && cmd == "print(iReading, vReading)") {
        std::snprintf(line, sizeof line, "%.8e\t%.8e", m_curr, m_volt);
        answer(line);
    } else if (m_model == K2450 && cmd.startsWith("TRAC:DATA?")) {
        std::snprintf(line, sizeof line, "%+.6E,%+.6E,%+.6E,%+.6E,%+.6E,%+.6E", m_curr, m_volt,
                      m_curr, m_volt, m_curr, m_volt);
        answer(line);
    }
}

void SmuSimulator::loop()
{
    while (!m_quit) {
        pollfd p{m_master, POLLIN, 0};
        poll(&p, 1, 5);
        char chunk[4096];
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (n > 0) {
            m_raw.append(chunk, static_cast<int>(n));
            for (ssize_t i = 0; i < n; ++i) {
                const char c = chunk[i];
                if (m_usb) {
                    if (c == VisaTestSeam::kDeviceClear) {
                        m_due.clear();
                        m_input.clear();
                        m_due.push_back({0, QByteArray(1, VisaTestSeam::kDeviceClear)});
                    } else if (c == VisaTestSeam::kEndOfMessage) {
                        handle(m_input);
                        m_input.clear();
                    } else {
                        m_input.append(c);
                    }
                } else if (c == '\0') {
                    continue;
                } else if (c == '\n') {
                    handle(m_input);
                    m_input.clear();
                } else {
                    m_input.append(c);
                }
            }
        }
        const long long now = nowMs();
        for (auto it = m_due.begin(); it != m_due.end();) {
            if (it->atMs <= now) {
                // As much as the line takes now; the rest on a later pass.
                const ssize_t w = ::write(m_master, it->bytes.constData(),
                                          static_cast<size_t>(it->bytes.size()));
                if (w > 0)
                    it->bytes.remove(0, static_cast<int>(w));
                if (it->bytes.isEmpty()) {
                    it = m_due.erase(it);
                    continue;
                }
                break;
            } else {
                break; // replies leave in the order they were asked for
            }
        }
    }
}
