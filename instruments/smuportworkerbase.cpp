/*
 * Holds the byte-level plumbing shared by the model workers: fixed commands, commands with a
 * checked placeholder, and query exchanges. readReply notes when a byte-wise reply did not
 * complete. drainStale, run at the start of the next query, then waits out that late reply so each
 * answer stays paired with its own question. deliverOutputOff is the only write that retries after
 * a failure and reports to the operator. The scpi helpers turn panel choice texts into fixed SCPI
 * strings, and the virtual defaults only log that no subclass handled the call.
 */
#include "instruments/smuportworkerbase.h"
#include "instruments/commportbase.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <cmath>
#include <cstring>

namespace {
const char *const kSource = "源表";

// Bytes for a log line, bounded so a runaway reply does not flood the log.
QByteArray forLog(const QByteArray &bytes)
{
    // Example: a 300-byte reply is logged as its first 200 bytes followed by "...".
    return bytes.size() > 200 ? bytes.left(200) + "..." : bytes;
}
} // namespace

// The worker is created with no Qt parent, and the defaulted destructor does not delete port.
SMUPortWorkerBase::SMUPortWorkerBase(CommPortBase *port) : QObject(nullptr), port(port) {}

SMUPortWorkerBase::~SMUPortWorkerBase() = default;

void SMUPortWorkerBase::doSetSenseMode(const QString &mode)
{
    qInfo() << "doSetSenseMode no child class called" << mode;
}

void SMUPortWorkerBase::doScpiCmd(const QString &text)
{
    qInfo() << "doScpiCmd no child class called" << text;
}

void SMUPortWorkerBase::doReadScipBuffer()
{
    qInfo() << "doReadScipBuffer no child class called";
}

bool SMUPortWorkerBase::isAccessed()
{
    // This only tells that a port pointer was given, not that the port is open.
    return port != nullptr;
}

bool SMUPortWorkerBase::isNumberText(const QString &text)
{
    // The pattern is anchored: optional sign, digits with an optional fraction or a leading-dot
    // fraction, then an optional exponent. "1.5e3" and ".5" match; " 1", "1e", "0x10" and "nan" do
    // not. The finite check is still needed because "1e999" matches.
    static const QRegularExpression number(
        QStringLiteral("\\A[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\z"));
    if (!number.match(text).hasMatch())
        return false;
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v);
}

bool SMUPortWorkerBase::parseNumber(const QString &text, double *value)
{
    bool ok = false;
    // This is looser than isNumberText because replies carry white space: "  +1.23E-3\n" parses to
    // 0.00123.
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

int SMUPortWorkerBase::writeLiteral(const char *command)
{
    // Example: ":OUTP ON\n" has 9 characters, so 10 bytes are written.
    return port->write(command, static_cast<int>(std::strlen(command)) + 1);
}

int SMUPortWorkerBase::writeText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return port->write(bytes.constData(), bytes.size());
}

bool SMUPortWorkerBase::writeNumberCommand(const char *pattern, const QString &value)
{
    // The pattern admits no ';' or line break, so the substituted value cannot add a further
    // command to the line.
    if (!isNumberText(value)) {
        qWarning() << "Refused a value that is not a number:" << value << "for" << pattern;
        return false;
    }
    writeText(QString::fromUtf8(pattern).arg(value));
    return true;
}

bool SMUPortWorkerBase::writeWordCommand(const char *pattern, const QString &word,
                                         const QStringList &allowed)
{
    // The match is exact and case-sensitive; nothing is written on a miss.
    if (!allowed.contains(word)) {
        qWarning() << "Refused a function name that is not one of" << allowed << ":" << word;
        return false;
    }
    writeText(QString::fromUtf8(pattern).arg(word));
    return true;
}

QByteArray SMUPortWorkerBase::readReply(int timeoutMs, bool *tooLong)
{
    QByteArray buffer(kReplyCapacity, '\0');
    QElapsedTimer clock;
    clock.start();
    int total = 0;
    bool complete = false;
    while (total < kReplyCapacity) {
        const int left = qMax(0, timeoutMs - static_cast<int>(clock.elapsed()));
        // In byte-wise mode each read takes one byte, so the loop stops at the terminator and
        // leaves anything after it unread. Otherwise each read asks for all the room still left.
        const int want = m_byteWise ? 1 : kReplyCapacity - total;
        const int got = port->read(buffer.data() + total, want, left);
        if (got <= 0)
            break;
        const int start = total;
        // qMin keeps total within the requested count even if the port reports more than it was
        // asked for.
        total += qMin(got, want);
        bool terminated = false;
        for (int i = start; i < total; ++i) {
            if (buffer[i] == '\n' || buffer[i] == '\r')
                terminated = true;
        }
        // A terminator marks the reply complete; so does a non-byte-wise read that returned fewer
        // bytes than requested. A byte-wise read that ends by time-out is never complete.
        complete = terminated || (!m_byteWise && got < want);
        // A short read is the end of a message (USB) or of the time-out (serial).
        if (terminated || got < want || left == 0)
            break;
    }
    if (m_byteWise && !complete) {
        // The reply may still come; the next query must not take it for its own.
        m_lateExpected = true;
        m_lateWindowMs = timeoutMs;
        m_lateClock.start();
    }
    if (tooLong)
        *tooLong = total >= kReplyCapacity;
    buffer.truncate(total);
    // Everything from the first zero byte on is dropped, so a reply "1.0\n\0" keeps only "1.0\n".
    const int zero = buffer.indexOf('\0');
    if (zero >= 0)
        buffer.truncate(zero);
    return buffer;
}

void SMUPortWorkerBase::drainStale()
{
    // Bytes the port already holds are cleared every time; the waiting below happens only after an
    // incomplete byte-wise reply.
    port->drain();
    if (!m_lateExpected)
        return;
    // The flag is cleared before waiting, so one late reply is waited for at most once.
    m_lateExpected = false;
    // After a time-out: wait for the late reply within the query's own time-out, then
    // until the line has been quiet for kQuietMs.
    QByteArray dropped;
    char scratch[256];
    for (;;) {
        const qint64 left = qMax<qint64>(0, m_lateWindowMs - m_lateClock.elapsed());
        // The first read waits for the rest of the window. After anything arrives, each read waits
        // at most kQuietMs. Example: a 2000 ms window with 300 ms already elapsed gives a first
        // wait of 1700 ms.
        const int wait = static_cast<int>(dropped.isEmpty() ? left : qMin<qint64>(kQuietMs, left));
        const int n = port->read(scratch, sizeof scratch, wait);
        if (n <= 0)
            break;
        dropped.append(scratch, n);
        // Collection stops at kReplyCapacity bytes even if the window still has time left.
        if (dropped.size() >= kReplyCapacity)
            break;
    }
    if (!dropped.isEmpty())
        qWarning() << "Late reply dropped:" << forLog(dropped);
}

QByteArray SMUPortWorkerBase::query(const char *command, int timeoutMs, bool *tooLong)
{
    // Draining before the write keeps leftover bytes from being read as this query's reply.
    drainStale();
    writeLiteral(command);
    return readReply(timeoutMs, tooLong);
}

bool SMUPortWorkerBase::deliverOutputOff(const QByteArray &bytes)
{
    if (port->closedOnPurpose()) {
        // Closed by its owner (for instance after a failed identification): nothing
        // may reach the device, and nothing was lost.
        qDebug() << "Output-off not sent: the port was closed on purpose";
        return false;
    }
    int sent = port->write(bytes.constData(), bytes.size());
    // A negative count means the write failed; there is one reopen and one retry, no more.
    if (sent < 0 && port->reopenAfterFailure())
        sent = port->write(bytes.constData(), bytes.size());
    if (sent >= 0) {
        // A success re-arms the warning, so the next run of failures warns again.
        m_offWarned = false;
        return true;
    }
    qWarning() << "Output-off could not be sent to the instrument";
    if (m_offWarned)
        return false;
    m_offWarned = true;
    emit logMessage(SpectrumCommon::LL_WARNING, QString::fromUtf8(kSource),
                    QStringLiteral("关闭输出指令未能送达源表,请检查连接并手动关闭输出"));
    return false;
}

// Any other panel text sends nothing.
void SMUPortWorkerBase::scpiSetOutputPanel(const QString &panel)
{
    if (panel == QStringLiteral("前面板"))
        writeLiteral(":ROUT:TERM FRON\n");
    else if (panel == QStringLiteral("后面板"))
        writeLiteral(":ROUT:TERM REAR\n");
}

void SMUPortWorkerBase::scpiCurrAutoRange(bool on)
{
    writeLiteral(on ? ":SENS:CURR:RANG:AUTO ON\n" : ":SENS:CURR:RANG:AUTO OFF\n");
}

void SMUPortWorkerBase::scpiVoltAutoRange(bool on)
{
    writeLiteral(on ? ":SENS:VOLT:RANG:AUTO ON\n" : ":SENS:VOLT:RANG:AUTO OFF\n");
}

void SMUPortWorkerBase::scpiSetWiring(const QString &wiring)
{
    // Any text other than the two-wire choice turns remote sensing on.
    writeLiteral(wiring == QStringLiteral("2线制") ? ":SYST:RSEN OFF\n" : ":SYST:RSEN ON\n");
}

void SMUPortWorkerBase::scpiSetSpeed(const QString &speed)
{
    // Each choice sets the same NPLC for current and voltage in one line; an unlisted text sends
    // nothing.
    if (speed == QStringLiteral("高速"))
        writeLiteral(":SENS:CURR:NPLC 0.01;:SENS:VOLT:NPLC 0.01;\n");
    else if (speed == QStringLiteral("中速"))
        writeLiteral(":SENS:CURR:NPLC 0.1;:SENS:VOLT:NPLC 0.1;\n");
    else if (speed == QStringLiteral("缺省"))
        writeLiteral(":SENS:CURR:NPLC 1;:SENS:VOLT:NPLC 1;\n");
    else if (speed == QStringLiteral("高精度"))
        writeLiteral(":SENS:CURR:NPLC 10;:SENS:VOLT:NPLC 10;\n");
}

void SMUPortWorkerBase::scpiSetAutoZero(const QString &mode)
{
    if (mode == QStringLiteral("开启"))
        writeLiteral(":SYST:AZER:STAT ON\n");
    else if (mode == QStringLiteral("关闭"))
        writeLiteral(":SYST:AZER:STAT OFF\n");
    else
        writeLiteral(":SYST:AZER:STAT ONCE\n");
}

void SMUPortWorkerBase::scpiSetFilter(const QString &filter)
{
    if (filter == QStringLiteral("关闭")) {
        writeLiteral(":SENS:AVER OFF\n");
    } else if (filter == QStringLiteral("滑动滤波")) {
        writeLiteral(":SENS:AVER:TCON MOV\n");
        writeLiteral(":SENS:AVER ON\n");
    } else {
        writeLiteral(":SENS:AVER:TCON REP\n");
        writeLiteral(":SENS:AVER ON\n");
    }
}

void SMUPortWorkerBase::scpiSetOutputEnable(bool on)
{
    // Output-on is a plain write. Output-off goes through deliverOutputOff, so a failed write is
    // retried and reported.
    if (on)
        writeLiteral(":OUTP ON\n");
    else
        deliverOutputOff(QByteArray(":OUTP OFF\n", 11));
}

void SMUPortWorkerBase::scpiCurrRangeModeSens(const QString &mode)
{
    if (mode == QStringLiteral("自动量程")) {
        writeLiteral(":SENS:CURR:RANG:AUTO ON\n");
        qDebug() << "doCurrRangeMode: auto";
    } else {
        writeLiteral(":SENS:CURR:RANG:AUTO OFF\n");
        qDebug() << "doCurrRangeMode: fixed";
    }
}

void SMUPortWorkerBase::scpiVoltRangeModeSens(const QString &mode)
{
    writeLiteral(mode == QStringLiteral("自动量程") ? ":SENS:VOLT:RANG:AUTO ON\n"
                                                   : ":SENS:VOLT:RANG:AUTO OFF\n");
}

void SMUPortWorkerBase::scpiVoltageRange2450(const QString &range, bool debugLines)
{
    // An unlisted text keeps the 20 V default.
    const char *command = ":SOUR:VOLT:RANG 20\n";
    if (range == QStringLiteral("20mV"))
        command = ":SOUR:VOLT:RANG 0.02\n";
    else if (range == QStringLiteral("200mV"))
        command = ":SOUR:VOLT:RANG 0.2\n";
    else if (range == QStringLiteral("2V"))
        command = ":SOUR:VOLT:RANG 2\n";
    else if (range == QStringLiteral("200V"))
        command = ":SOUR:VOLT:RANG 200\n";
    if (debugLines) {
        qDebug() << "---2-----";
        qDebug() << command;
    }
    // This goes out through writeText, so unlike the literal commands no terminating zero is sent.
    writeText(QString::fromLatin1(command));
}

void SMUPortWorkerBase::scpiCurrentRange2450(const QString &range)
{
    static const struct { const char *choice; const char *command; } table[] = {
        {"10nA", ":SENS:CURR:RANG 1.0E-8\n"},  {"100nA", ":SENS:CURR:RANG 1.0E-7\n"},
        {"1uA", ":SENS:CURR:RANG 1.0E-6\n"},   {"10uA", ":SENS:CURR:RANG 1.0E-5\n"},
        {"100uA", ":SENS:CURR:RANG 1.0E-4\n"}, {"1mA", ":SENS:CURR:RANG 1.0E-3\n"},
        {"10mA", ":SENS:CURR:RANG 1.0E-2\n"},  {"100mA", ":SENS:CURR:RANG 1.0E-1\n"},
        {"1A", ":SENS:CURR:RANG 1.0E0\n"},
    };
    // An unlisted range text sends nothing.
    for (const auto &row : table) {
        if (range == QLatin1String(row.choice)) {
            writeText(QString::fromLatin1(row.command));
            return;
        }
    }
}

void SMUPortWorkerBase::scpiReadingTwoQueries(bool infoLines)
{
    bool voltTooLong = false;
    bool currTooLong = false;
    // These are two separate queries, each allowed 2000 ms: voltage is measured first, then
    // current, not as one simultaneous reading.
    const QByteArray voltReply = query(":MEAS:VOLT?\n", 2000, &voltTooLong);
    if (infoLines)
        qInfo("volt total:%d, res:%s", voltReply.size(), forLog(voltReply).constData());
    const QByteArray currReply = query(":MEAS:CURR?\n", 2000, &currTooLong);
    if (infoLines)
        qInfo("curr total:%d, res:%s", currReply.size(), forLog(currReply).constData());
    // An empty reply, such as a time-out, drops the reading without a warning; only replies that
    // fail to parse are warned about.
    if (voltReply.isEmpty() || currReply.isEmpty())
        return;
    double volt = 0.0;
    double curr = 0.0;
    if (voltTooLong || currTooLong || !parseNumber(QString::fromLatin1(voltReply), &volt)
        || !parseNumber(QString::fromLatin1(currReply), &curr)) {
        qWarning() << "Reading refused, replies are not numbers:" << forLog(voltReply)
                   << forLog(currReply);
        return;
    }
    qInfo("volt:%0.3f, curr:%e", volt, curr);
    // The signal is emitted only when both replies parsed and neither filled the buffer.
    emit retVoltageAndCurrent(volt, curr);
}

bool SMUPortWorkerBase::scpiIdentify(const QByteArray &reply, bool removeLineFeeds,
                                     bool wholeModelField, QString &model, QString &serial)
{
    // Exactly four comma-separated fields are required. Example: "MAKER,MODEL 2450,12345,1.0" with
    // wholeModelField false gives model "2450" and serial "12345". If the model field has fewer
    // than two words, model is left unchanged and true is still returned.
    QString text = QString::fromUtf8(reply);
    if (removeLineFeeds)
        text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return false;
    if (wholeModelField) {
        model = fields.at(1);
    } else {
        const QStringList words = fields.at(1).split(QLatin1Char(' '));
        if (words.size() >= 2)
            model = words.at(1);
    }
    serial = fields.at(2);
    return true;
}
