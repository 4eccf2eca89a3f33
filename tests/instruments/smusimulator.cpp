/*
 * Simulates a source-measure unit of one of four models behind a raw pseudo-terminal. A background
 * thread runs loop. Each pass, loopOnce reads what arrived and frames it into commands; handle
 * routes each command to the model's SCPI or script parser, which changes the source settings or
 * queues replies in m_due; due replies are then written in order. After that, notifyIfChanged
 * reports a changed operating point to the callback. Readings come from operatingPoint, which
 * places the configured LED on the source's level and limit; shared state sits under m_mutex, and
 * the callback runs under m_callbackMutex only.
 */
#include "smusimulator.h"

#include "instruments/visa/visatestseam.h"

#include <QElapsedTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Steady clock, so due times are unaffected by changes to the wall clock.
long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Compares every field, so any change to output, function, level, limit or operating point counts
// as a change to report.
bool sameState(const SmuSimulator::State &a, const SmuSimulator::State &b)
{
    return a.outputOn == b.outputOn && a.mode == b.mode && a.level == b.level
           && a.voltageLimit == b.voltageLimit && a.currentLimit == b.currentLimit && a.volt == b.volt
           && a.curr == b.curr;
}

// One SCPI command of a compound line: the header in short form without numeric
// suffixes or optional nodes (":SOUR1:VOLT:LEVel:IMMediate" -> "SOUR:VOLT:LEV"),
// upper case, and its argument, upper case without quotes.
QByteArray scpiHeader(const QByteArray &part, QByteArray *argument)
{
    // Worked example: "OUTP1 ON" splits at the first blank into header "OUTP1" and argument "ON",
    // and the header then becomes "OUTP".
    const QByteArray text = part.trimmed();
    int split = 0;
    while (split < text.size() && text.at(split) != ' ' && text.at(split) != '\t')
        ++split;
    *argument = text.mid(split).trimmed().toUpper();
    argument->replace('"', QByteArray());
    argument->replace('\'', QByteArray());
    QByteArray header = text.left(split).toUpper();
    while (header.startsWith(':'))
        header.remove(0, 1);
    static const struct { const char *longForm; const char *shortForm; } forms[] = {
        {"SOURCE", "SOUR"}, {"SENSE", "SENS"}, {"OUTPUT", "OUTP"}, {"FUNCTION", "FUNC"},
        {"LEVEL", "LEV"}, {"PROTECTION", "PROT"}, {"ILIMIT", "ILIM"}, {"VLIMIT", "VLIM"},
        {"VOLTAGE", "VOLT"}, {"CURRENT", "CURR"}, {"STATE", "STAT"}, {"MEASURE", "MEAS"},
        {"TRACE", "TRAC"}};
    QList<QByteArray> nodes;
    // A node that is not a listed long form, such as an already short "VOLT", passes unchanged; a
    // node starting with * keeps its trailing digits.
    for (QByteArray node : header.split(':')) {
        const bool query = node.endsWith('?');
        if (query)
            node.chop(1);
        if (!node.startsWith('*'))
            while (!node.isEmpty() && node.at(node.size() - 1) >= '0' && node.at(node.size() - 1) <= '9')
                node.chop(1);
        for (const auto &f : forms)
            if (node == f.longForm)
                node = f.shortForm;
        if (node == "IMM" || node == "IMMEDIATE" || node == "AMPL" || node == "AMPLITUDE")
            continue;
        nodes << node + (query ? "?" : "");
    }
    return nodes.join(':');
}

bool parseNumber(const QByteArray &text, double *out)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Text that does not parse, infinities and NaN are all rejected, leaving *out untouched.
    if (ok && std::isfinite(v))
        *out = v;
    return ok && std::isfinite(v);
}
} // namespace

double SmuSimulator::Led::current(double volt) const
{
    // expm1 keeps small voltages exact: 0 V gives exactly 0 A, and large negative voltages
    // approach -Is.
    return saturationCurrent * std::expm1(volt / (ideality * thermalVoltage));
}

double SmuSimulator::Led::voltage(double curr) const
{
    // The inverse of current: log1p(curr / Is) needs curr above -Is, and NaN fails the test too.
    // Example with the defaults: 1 mA gives 3 × 0.025852 × ln(1e15), about 2.68 V.
    if (!(curr > -saturationCurrent))
        return -std::numeric_limits<double>::infinity();
    return ideality * thermalVoltage * std::log1p(curr / saturationCurrent);
}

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
    // On failure m_master stays -1, isValid is false and no thread runs.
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
    // The thread is joined before the descriptors are closed, so the loop never uses a closed one.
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
    // Once unplugged, the thread is not restarted. Setting both descriptors to -1 keeps the
    // destructor from closing them again.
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
    m_fixedReading = true;
    m_volt = volt;
    m_curr = curr;
}

void SmuSimulator::clearReading()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fixedReading = false;
}

void SmuSimulator::setLed(const Led &led)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_led = led;
}

bool SmuSimulator::outputOn() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_on;
}

double SmuSimulator::sourcedVoltage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Limits are applied, the value is 0 with the output off, and it does not depend on
    // setReading.
    return operatingPoint().volt;
}

double SmuSimulator::sourcedCurrent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return operatingPoint().curr;
}

SmuSimulator::State SmuSimulator::state() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return operatingPoint();
}

void SmuSimulator::setStateCallback(StateCallback callback)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    // Taking m_callbackMutex waits for a running callback to finish.
    m_callback = std::move(callback);
}

void SmuSimulator::resetSource()
{
    // Called with m_mutex held. As after *RST: a voltage source at 0 V, output off.
    m_on = false;
    m_mode = SourceVoltage;
    m_levelV = 0.0;
    m_levelI = 0.0;
    m_limitV = 20.0;
    m_limitI = 0.1;
}

SmuSimulator::State SmuSimulator::operatingPoint() const
{
    // Called with m_mutex held. A voltage source whose LED current would pass the
    // current limit holds the limit instead, and the other way round.
    State s;
    s.outputOn = m_on;
    s.mode = m_mode;
    // level reports only the selected function's setting; the other setting is kept but not shown.
    s.level = m_mode == SourceVoltage ? m_levelV : m_levelI;
    s.voltageLimit = m_limitV;
    s.currentLimit = m_limitI;
    if (!m_on)
        return s;
    // Example with the default LED: 3.5 V against a 0.1 A limit would draw about 40 A, so the
    // point becomes 0.1 A at about 3.04 V. Limits are taken as magnitudes, so a negative limit
    // acts like its positive.
    if (m_mode == SourceVoltage) {
        const double limit = std::fabs(m_limitI);
        s.volt = m_levelV;
        s.curr = m_led.current(s.volt);
        if (s.curr > limit || s.curr < -limit) {
            s.curr = s.curr > 0 ? limit : -limit;
            s.volt = m_led.voltage(s.curr);
        }
    } else {
        const double limit = std::fabs(m_limitV);
        s.curr = m_levelI;
        s.volt = m_led.voltage(s.curr);
        if (s.volt > limit || s.volt < -limit) {
            s.volt = s.volt > 0 ? limit : -limit;
            s.curr = m_led.current(s.volt);
        }
    }
    return s;
}

double SmuSimulator::readingVolt() const
{
    // Called with m_mutex held; a fixed reading replaces the operating point in every reading
    // query.
    return m_fixedReading ? m_volt : operatingPoint().volt;
}

double SmuSimulator::readingCurr() const
{
    return m_fixedReading ? m_curr : operatingPoint().curr;
}

void SmuSimulator::notifyIfChanged()
{
    // The lock order is m_callbackMutex, then m_mutex. m_mutex is released before the callback
    // runs, so the callback may call state() or other locked getters without deadlock.
    std::lock_guard<std::mutex> callbackLock(m_callbackMutex);
    State now;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        now = operatingPoint();
        // m_notified starts as a default State, which equals the simulator's initial point, so
        // nothing is reported until a command changes something.
        if (sameState(now, m_notified))
            return;
        m_notified = now;
    }
    if (m_callback)
        m_callback(now);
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

bool SmuSimulator::waitUntilTakenIn(int ms) const
{
    long long from;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        from = m_passes + 1; // the pass under way may have begun before the call
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Example: with m_passes at 10 on entry, from is 11, so at least 13 passes must have
            // ended. Pass 11 may predate the call, but 12 and 13 began after it, and m_emptyPasses
            // of 2 means the last two passes read nothing.
            if (m_passes - from >= 2 && m_emptyPasses >= 2)
                return true;
        }
        usleep(2000);
    }
    return false;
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
    // The 2400 ends replies with a carriage return; the other models use a line feed.
    return m_model == K2400 ? QByteArray("\r") : QByteArray("\n");
}

void SmuSimulator::answer(QByteArray text)
{
    // Called with m_mutex held.
    QByteArray bytes;
    // Silent queues nothing; Garbage and TooLong replace the reply whatever was asked; Late sends
    // the right reply m_lateMs later.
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
    // USB framing marks the end of every queued reply, whatever the behaviour.
    if (m_usb)
        bytes.append(VisaTestSeam::kEndOfMessage);
    // The reply is queued, not written: loopOnce sends it once it is due, behind any earlier
    // reply.
    m_due.push_back({nowMs() + (m_behaviour == Late ? m_lateMs : 0), bytes});
}

void SmuSimulator::handle(const QByteArray &message)
{
    // Called with m_mutex held.
    QByteArray cmd = message;
    // USB messages may still carry line feeds; they are stripped before matching, but the recorded
    // copy keeps them.
    while (cmd.endsWith('\n'))
        cmd.chop(1);
    if (cmd.isEmpty())
        return;
    m_messages.append(m_usb ? message : cmd);
    // Identification is answered the same way on every model, before the model's own parser sees
    // the command.
    if (cmd == "*IDN?") {
        answer(m_identity);
        return;
    }
    // The 2636 gets the whole line as one script statement; the other models have the line split
    // at semicolons into SCPI commands, each handled in turn.
    if (m_model == K2636) {
        handleTsp(cmd);
        return;
    }
    for (const QByteArray &part : cmd.split(';'))
        handleScpi(part);
}

// One command of the 2636's script language.
bool SmuSimulator::handleTsp(const QByteArray &cmd)
{
    // Called with m_mutex held.
    const QByteArray text = cmd.trimmed();
    char line[128];
    // Current first, then voltage, tab-separated in %.8e; the values are the fixed reading or the
    // LED point.
    if (text == "print(iReading, vReading)") {
        std::snprintf(line, sizeof line, "%.8e\t%.8e", readingCurr(), readingVolt());
        answer(line);
        return true;
    }
    if (text == "smua.reset()" || text == "reset()") {
        resetSource();
        return true;
    }
    const int eq = text.indexOf('=');
    // Every other statement must be an assignment; false means nothing changed.
    if (eq < 0)
        return false;
    const QByteArray target = text.left(eq).trimmed();
    const QByteArray value = text.mid(eq + 1).trimmed();
    double number = 0.0;
    if (target == "smua.source.func") {
        // The function accepts the named constant or its number: 0 for current, 1 for voltage.
        if (value == "smua.OUTPUT_DCAMPS" || value == "0")
            m_mode = SourceCurrent;
        else if (value == "smua.OUTPUT_DCVOLTS" || value == "1")
            m_mode = SourceVoltage;
        else
            return false;
    } else if (target == "smua.source.output") {
        if (value == "smua.OUTPUT_ON" || value == "1")
            m_on = true;
        else if (value == "smua.OUTPUT_OFF" || value == "0")
            m_on = false;
        else
            return false;
    } else if (!parseNumber(value, &number)) {
        // For a numeric target, a value that does not parse is rejected before the target name is
        // checked.
        return false;
    } else if (target == "smua.source.levelv") {
        m_levelV = number;
    } else if (target == "smua.source.leveli") {
        m_levelI = number;
    } else if (target == "smua.source.limitv") {
        m_limitV = number;
    } else if (target == "smua.source.limiti") {
        m_limitI = number;
    } else {
        return false;
    }
    return true;
}

// One SCPI command of the 2400, 2450 or 2902.
bool SmuSimulator::handleScpi(const QByteArray &part)
{
    // Called with m_mutex held.
    QByteArray argument;
    const QByteArray header = scpiHeader(part, &argument);
    char line[128];
    // Model-specific queries are tried first. A query sent to a model that lacks it falls through
    // to the numeric branch, where its empty argument fails to parse and false is returned.
    if (m_model == K2400 && header == "READ?") {
        std::snprintf(line, sizeof line, "%+.6E,%+.6E", readingVolt(), readingCurr());
        answer(line);
    } else if ((m_model == K2450 || m_model == K2902) && header == "MEAS:VOLT?") {
        std::snprintf(line, sizeof line, "%+.6E", readingVolt());
        answer(line);
    } else if ((m_model == K2450 || m_model == K2902) && header == "MEAS:CURR?") {
        std::snprintf(line, sizeof line, "%+.6E", readingCurr());
        answer(line);
    } else if (m_model == K2450 && header == "TRAC:DATA?") {
        const double v = readingVolt();
        const double i = readingCurr();
        // Three current-voltage pairs, all from one reading, with current first in each pair.
        std::snprintf(line, sizeof line, "%+.6E,%+.6E,%+.6E,%+.6E,%+.6E,%+.6E", i, v, i, v, i, v);
        answer(line);
    } else if (header == "*RST") {
        resetSource();
    } else if (header == "SOUR:FUNC" || header == "SOUR:FUNC:MODE") {
        if (argument == "VOLT" || argument == "VOLTAGE")
            m_mode = SourceVoltage;
        else if (argument == "CURR" || argument == "CURRENT")
            m_mode = SourceCurrent;
        else
            return false;
    } else if (header == "OUTP" || header == "OUTP:STAT") {
        if (argument == "ON" || argument == "1")
            m_on = true;
        else if (argument == "OFF" || argument == "0")
            m_on = false;
        else
            return false;
    } else {
        // Every remaining header is a setting that needs a finite number. Example: "SOUR:VOLT 2.5"
        // sets m_levelV to 2.5 without switching the source function.
        double number = 0.0;
        if (!parseNumber(argument, &number))
            return false;
        if (header == "SOUR:VOLT:LEV" || header == "SOUR:VOLT")
            m_levelV = number;
        else if (header == "SOUR:CURR:LEV" || header == "SOUR:CURR")
            m_levelI = number;
        else if (header == "SOUR:VOLT:ILIM" || header == "SOUR:VOLT:ILIM:LEV" || header == "SENS:CURR:PROT"
                 || header == "SENS:CURR:PROT:LEV")
            m_limitI = number;
        else if (header == "SOUR:CURR:VLIM" || header == "SOUR:CURR:VLIM:LEV" || header == "SENS:VOLT:PROT"
                 || header == "SENS:VOLT:PROT:LEV")
            m_limitV = number;
        else
            return false;
    }
    return true;
}

void SmuSimulator::loop()
{
    while (!m_quit) {
        // Each pass ends with a state check, so the callback sees a change within one pass of the
        // command that made it.
        loopOnce();
        notifyIfChanged();
    }
}

void SmuSimulator::loopOnce()
{
    {
        pollfd p{m_master, POLLIN, 0};
        // Waits up to 5 ms for input; the read is non-blocking, so an idle pass still ends and
        // m_quit gets checked.
        poll(&p, 1, 5);
        char chunk[4096];
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_passes;
        // Pass counters for waitUntilTakenIn: a read error or an empty read counts as an empty
        // pass.
        m_emptyPasses = n > 0 ? 0 : m_emptyPasses + 1;
        if (n > 0) {
            m_raw.append(chunk, static_cast<int>(n));
            for (ssize_t i = 0; i < n; ++i) {
                const char c = chunk[i];
                if (m_usb) {
                    // Device clear: pending replies and a half-received command are dropped, and
                    // the clear byte itself is queued to go out at once.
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
                    // Zero bytes are ignored; the line feed ends a serial command and is not
                    // stored.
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
                // A partial write keeps the rest for a later pass; breaking here stops later
                // replies from overtaking it.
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
