/*
 * Drives a source meter that takes TSP script lines on channel smua, on top of SMUPortWorkerBase's
 * port access. Each hook that does something first checks isAccessed() and otherwise does nothing,
 * then sends one or more lines through sendLine, which appends a line feed. Identification and
 * readings are the two request-reply paths: each drains stale input before writing, then reads one
 * reply with a timeout. A parsed reading leaves through the retVoltageAndCurrent signal, voltage
 * first. Many settings have no command here and are empty overrides.
 */
#include "instruments/smu2636worker.h"
#include "instruments/commportbase.h"

#include <QDebug>

SMU2636Worker::SMU2636Worker(CommPortBase *port) : SMUPortWorkerBase(port)
{
    setByteWiseReplies(true);
}

SMU2636Worker::~SMU2636Worker()
{
    // The output-off goes out as raw bytes through deliverOutputOff, and only while the port is
    // still accessed; a worker that never reached the port sends nothing when it is destroyed.
    if (isAccessed())
        deliverOutputOff(QByteArrayLiteral("smua.source.output = smua.OUTPUT_OFF\n"));
}

int SMU2636Worker::sendLine(const QString &line)
{
    // Returns writeText's result for the text plus one line feed; the callers in this file ignore
    // it.
    return writeText(line + QLatin1Char('\n'));
}

bool SMU2636Worker::doHandshake(QString &model, QString &serial)
{
    qDebug() << "dns+++ 2";
    if (!isAccessed())
        return false;
    const char *command = "*IDN?\n";
    // Stale bytes are drained first so that the reply read next belongs to this *IDN? query.
    drainStale();
    writeLiteral(command);
    qInfo("doHandshake write:%s", command);
    // Reads with a timeout argument of 200; an empty result means there is no identification, and
    // the handshake fails.
    const QByteArray reply = readReply(200);
    qDebug("total:%d, res:%s", reply.size(), reply.left(200).constData());
    qInfo("doHandshake  read:%s", reply.left(200).constData());
    if (reply.isEmpty())
        return false;
    QString text = QString::fromUtf8(reply);
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    // The reply must have exactly four comma-separated fields, e.g. 'Maker,Model 2636,4039,1.0'
    // gives Maker, Model 2636, 4039 and 1.0; any other count fails without touching model or
    // serial.
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return false;
    // The second field is split on spaces and its last word becomes the model: 'Model 2636' and
    // 'Model X 2636' both yield 2636. With one word, or four or more, model keeps its previous
    // value while the handshake still succeeds.
    const QStringList parts = fields.at(1).split(QLatin1Char(' '));
    if (parts.size() == 2)
        model = parts.at(1);
    else if (parts.size() == 3)
        model = parts.at(2);
    // The serial is the third field with surrounding spaces removed.
    serial = fields.at(2).trimmed();
    return true;
}

void SMU2636Worker::doReset()
{
    if (isAccessed())
        sendLine(QStringLiteral("smua.reset()"));
}

void SMU2636Worker::doSetSourceMode(const QString &mode)
{
    if (!isAccessed())
        return;
    // Only the exact texts curr and volt select a source function; any other mode sends nothing.
    if (mode == QStringLiteral("curr"))
        sendLine(QStringLiteral("smua.source.func = smua.OUTPUT_DCAMPS"));
    else if (mode == QStringLiteral("volt"))
        sendLine(QStringLiteral("smua.source.func = smua.OUTPUT_DCVOLTS"));
}

void SMU2636Worker::doSetNullState(bool) {}

void SMU2636Worker::doInitVoltageSource()
{
    if (!isAccessed())
        return;
    // Sends nine lines in this order: line frequency 50, local sense, channel reset, then a DC
    // volts source on the 20 range with a 500e-3 current limit, current autorange, one-time
    // autozero and 0.1 NPLC. The reset is third, so reordering moves settings from one side of it
    // to the other.
    for (const char *line :
         {"localnode.linefreq = 50", "smua.sense = smua.SENSE_LOCAL", "smua.reset()",
          "smua.source.func = smua.OUTPUT_DCVOLTS", "smua.source.rangev = 20",
          "smua.source.limiti = 500e-3", "smua.measure.autorangei = smua.AUTORANGE_ON",
          "smua.measure.autozero = smua.AUTOZERO_ONCE", "smua.measure.nplc = 0.1"})
        sendLine(QString::fromLatin1(line));
}

void SMU2636Worker::doInitCurrentSource()
{
    if (!isAccessed())
        return;
    // The same sequence as the voltage set-up, but for a DC amps source with a 10e-3 source
    // current range, a voltage limit of 3 and voltage autorange.
    for (const char *line :
         {"localnode.linefreq = 50", "smua.sense = smua.SENSE_LOCAL", "smua.reset()",
          "smua.source.func = smua.OUTPUT_DCAMPS", "smua.source.rangei = 10e-3",
          "smua.source.limitv = 3", "smua.measure.autorangev = smua.AUTORANGE_ON",
          "smua.measure.autozero = smua.AUTOZERO_ONCE", "smua.measure.nplc = 0.1"})
        sendLine(QString::fromLatin1(line));
}

// This command set has no terminal command, so a terminal choice sends nothing.
void SMU2636Worker::doSetOutputPanel(const QString &) {}
// Like the panel choice, these settings have no TSP line here, so choosing them in the form
// reaches this worker and sends nothing.
void SMU2636Worker::doCurrAutoRange(bool) {}
void SMU2636Worker::doVoltAutoRange(bool) {}
void SMU2636Worker::doSetWiring(const QString &) {}
void SMU2636Worker::doSetSpeed(const QString &) {}
void SMU2636Worker::doSetNplc(const QString &) {}
void SMU2636Worker::doSetAutoZero(const QString &) {}
void SMU2636Worker::doSetFilter(const QString &) {}
void SMU2636Worker::doSetFilterCount(const QString &) {}
void SMU2636Worker::doVoltRangeMode(const QString &) {}
void SMU2636Worker::doCurrRangeMode(const QString &) {}
void SMU2636Worker::doVoltageRange(const QString &) {}
void SMU2636Worker::doCurrentRange(const QString &) {}

void SMU2636Worker::doSetOutputVoltage(const QString &level)
{
    // The level text goes out only when isNumberText accepts it; otherwise a warning is logged and
    // the instrument receives nothing. Without port access nothing happens at all.
    if (isAccessed() && isNumberText(level))
        sendLine(QStringLiteral("smua.source.levelv = %1\n").arg(level));
    else if (isAccessed())
        qWarning() << "Refused a value that is not a number:" << level;
}

void SMU2636Worker::doSetOutputCurrent(const QString &level)
{
    // The same number check as for the voltage level, applied to the source current level.
    if (isAccessed() && isNumberText(level))
        sendLine(QStringLiteral("smua.source.leveli = %1\n").arg(level));
    else if (isAccessed())
        qWarning() << "Refused a value that is not a number:" << level;
}

void SMU2636Worker::doSetCurrentClamp(const QString &limit)
{
    // The same number check, applied to the current limit.
    if (isAccessed() && isNumberText(limit))
        sendLine(QStringLiteral("smua.source.limiti = %1\n").arg(limit));
    else if (isAccessed())
        qWarning() << "Refused a value that is not a number:" << limit;
}

void SMU2636Worker::doSetVoltageClamp(const QString &limit)
{
    // The same number check, applied to the voltage limit.
    if (isAccessed() && isNumberText(limit))
        sendLine(QStringLiteral("smua.source.limitv = %1\n").arg(limit));
    else if (isAccessed())
        qWarning() << "Refused a value that is not a number:" << limit;
}

void SMU2636Worker::doSetOutputEnable(bool on)
{
    if (!isAccessed())
        return;
    // Switching on is a plain line; switching off goes through deliverOutputOff, the same path the
    // destructor uses.
    if (on)
        sendLine(QStringLiteral("smua.source.output = smua.OUTPUT_ON"));
    else
        deliverOutputOff(QByteArrayLiteral("smua.source.output = smua.OUTPUT_OFF\n"));
}

void SMU2636Worker::doReqVoltageAndCurrentWarm()
{
    // A warm reading differs only in logging: see reading.
    reading(true);
}

void SMU2636Worker::doReqVoltageAndCurrent()
{
    qDebug() << "+++++ 401: doReqVoltageAndCurrent";
    reading(false);
}

// Measures current and voltage in one call, prints both, and parses the reply. With warm set,
// every log line goes out at info level and is labelled Warm; otherwise it goes out at debug
// level.
void SMU2636Worker::reading(bool warm)
{
    if (!isAccessed())
        return;
    // Drained first so that an older reply cannot be parsed as this reading.
    drainStale();
    sendLine(QStringLiteral("iReading, vReading = smua.measure.iv()"));
    sendLine(QStringLiteral("print(iReading, vReading)"));
    bool tooLong = false;
    // Reads with a timeout argument of 2000; if readReply sets tooLong, the reply is rejected
    // below.
    const QByteArray raw = readReply(2000, &tooLong);
    // The reply is expected to hold the two printed values separated by a tab, current first, e.g.
    // '1.5e-03\t2.0e+00' splits into 1.5e-03 and 2.0e+00.
    const QStringList parts = QString::fromUtf8(raw).trimmed().split(QLatin1Char('\t'));
    auto say = [warm](const QString &line) {
        if (warm)
            qInfo().noquote() << line;
        else
            qDebug().noquote() << line;
    };
    // Fewer than two parts, or an overlong reply, logs up to 200 bytes of the raw reply and emits
    // nothing.
    if (tooLong || parts.size() < 2) {
        say(QStringLiteral("格式不符，原始数据：") + QString::fromUtf8(raw.left(200)));
        return;
    }
    double curr = 0.0;
    double volt = 0.0;
    // Both fields must parse as numbers; a single failure drops the whole reading.
    if (!parseNumber(parts.at(0), &curr) || !parseNumber(parts.at(1), &volt)) {
        say(QStringLiteral("转换失败，原始数据：") + QString::fromUtf8(raw.left(200)));
        return;
    }
    // The signal takes voltage first, the reverse of the reply's order.
    emit retVoltageAndCurrent(volt, curr);
    if (warm)
        say(QStringLiteral("iReading(Warm)"));
    say(QString::fromLatin1(warm ? "iReading(Warm) = %1" : "iReading = %1").arg(curr));
    say(QString::fromLatin1(warm ? "vReading(Warm) = %1" : "vReading = %1").arg(volt));
    say(QStringLiteral("------------"));
}

void SMU2636Worker::doMeasureVoltage()
{
    if (isAccessed())
        sendLine(QStringLiteral("smua.measure.v()"));
}

void SMU2636Worker::doMeasureCurrent()
{
    if (isAccessed())
        sendLine(QStringLiteral("smua.measure.i()"));
}
