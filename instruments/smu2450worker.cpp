/*
 * Carries out the SMUPortWorkerBase steps for this instrument, mostly through the base's shared
 * scpi* helpers and writeNumberCommand, each guarded by isAccessed(). Source and sense functions
 * go through writeWordCommand with the allowed word lists below. The handshake resets, clears and
 * asks for identity through doScpiCmd, which drains stale input before each write, and then reads
 * the reply with readReply. doReadScipBuffer reads a buffer reply and only logs it; the value
 * reading goes through scpiReadingTwoQueries.
 */
#include "instruments/smu2450worker.h"
#include "instruments/commportbase.h"

#include <QDebug>

namespace {
// Source and sense functions the program passes; nothing else reaches the instrument.
const QStringList kSourceFunctions = {QStringLiteral("volt"), QStringLiteral("curr"),
                                      QStringLiteral("VOLT"), QStringLiteral("CURR")};
// Also accepts quoted forms, in both cases, for the sense function.
const QStringList kSenseFunctions = {QStringLiteral("volt"),       QStringLiteral("curr"),
                                     QStringLiteral("VOLT"),       QStringLiteral("CURR"),
                                     QStringLiteral("\"VOLT\""),   QStringLiteral("\"CURR\""),
                                     QStringLiteral("\"volt\""),   QStringLiteral("\"curr\"")};
} // namespace

SMU2450Worker::SMU2450Worker(CommPortBase *port) : SMUPortWorkerBase(port) {}

SMU2450Worker::~SMU2450Worker()
{
    // Leaves the output switched off when the worker goes away, as long as the port is still
    // accessed.
    if (isAccessed())
        deliverOutputOff(QByteArray(":OUTP OFF\n", 11));
}

bool SMU2450Worker::doHandshake(QString &model, QString &serial)
{
    qDebug() << "do handshake keysight 2450";
    if (!isAccessed())
        return false;
    // Each of the three writes drains the port first, so the reply read next within 200 ms belongs
    // to *IDN? and not to anything earlier.
    doScpiCmd(QStringLiteral("*RST\n"));
    doScpiCmd(QStringLiteral("*CLS\n"));
    doScpiCmd(QStringLiteral("*IDN?\n"));
    const QByteArray reply = readReply(200);
    qDebug("total:%d, res:%s", reply.size(), reply.left(200).constData());
    if (reply.isEmpty())
        return false;
    return scpiIdentify(reply, true, false, model, serial);
}

void SMU2450Worker::doReset()
{
    if (isAccessed())
        writeLiteral("*RST\n");
}

void SMU2450Worker::doSetSourceMode(const QString &mode)
{
    // The mode is checked against kSourceFunctions before it is sent.
    if (isAccessed())
        writeWordCommand("SOUR:FUNC %1\n", mode, kSourceFunctions);
}

void SMU2450Worker::doSetSenseMode(const QString &mode)
{
    if (isAccessed())
        writeWordCommand("SENSE:FUNC %1\n", mode, kSenseFunctions);
}

void SMU2450Worker::doSetNullState(bool) {}

void SMU2450Worker::doInitVoltageSource()
{
    if (!isAccessed())
        return;
    // Reset first, then a 20 V range with a 0.5 A current limit on the voltage source; the level
    // goes to 0 V last.
    for (const char *c : {"*RST\n", ":SOUR:FUNC VOLT\n", ":SOUR:VOLT:RANG 20\n",
                          ":SOUR:VOLT:PROT PROT20\n", ":SOUR:VOLT:ILIMit 0.5\n",
                          ":SENS:CURR:RANG:AUTO ON\n", ":DISP:DIG 6\n", ":SOUR:VOLT:LEV 0\n"})
        writeLiteral(c);
}

void SMU2450Worker::doInitCurrentSource()
{
    if (!isAccessed())
        return;
    // Only reset and the source function are set; every other setting stays at what the reset
    // leaves.
    writeLiteral("*RST\n");
    writeLiteral(":SOUR:FUNC CURR\n");
}

void SMU2450Worker::doSetOutputPanel(const QString &panel)
{
    if (isAccessed())
        scpiSetOutputPanel(panel);
}

void SMU2450Worker::doCurrAutoRange(bool on)
{
    if (isAccessed())
        scpiCurrAutoRange(on);
}

void SMU2450Worker::doVoltAutoRange(bool on)
{
    if (isAccessed())
        scpiVoltAutoRange(on);
}

void SMU2450Worker::doSetWiring(const QString &wiring)
{
    if (isAccessed())
        scpiSetWiring(wiring);
}

void SMU2450Worker::doSetSpeed(const QString &speed)
{
    if (isAccessed())
        scpiSetSpeed(speed);
}

void SMU2450Worker::doSetNplc(const QString &nplc)
{
    if (isAccessed())
        writeNumberCommand(":SENS:VOLT:NPLC %1\n", nplc);
}

void SMU2450Worker::doSetAutoZero(const QString &mode)
{
    if (isAccessed())
        scpiSetAutoZero(mode);
}

void SMU2450Worker::doSetFilter(const QString &filter)
{
    if (isAccessed())
        scpiSetFilter(filter);
}

void SMU2450Worker::doSetFilterCount(const QString &count)
{
    if (isAccessed())
        writeNumberCommand(":SENS:AVER:COUN %1\n", count);
}

void SMU2450Worker::doVoltRangeMode(const QString &mode)
{
    if (isAccessed())
        scpiVoltRangeModeSens(mode);
}

void SMU2450Worker::doCurrRangeMode(const QString &mode)
{
    if (isAccessed())
        scpiCurrRangeModeSens(mode);
}

void SMU2450Worker::doVoltageRange(const QString &range)
{
    qDebug() << "---1-----";
    if (isAccessed())
        scpiVoltageRange2450(range, true);
}

void SMU2450Worker::doCurrentRange(const QString &range)
{
    qDebug("doCurrentRange:%s", range.toUtf8().constData());
    if (isAccessed())
        scpiCurrentRange2450(range);
}

void SMU2450Worker::doSetOutputVoltage(const QString &level)
{
    if (isAccessed())
        writeNumberCommand(":SOUR:VOLT:LEV %1\n", level);
}

void SMU2450Worker::doSetOutputCurrent(const QString &level)
{
    if (isAccessed())
        writeNumberCommand(":SOUR:CURR:LEV %1\n", level);
}

void SMU2450Worker::doSetCurrentClamp(const QString &limit)
{
    // Sets the voltage source's current limit, the same setting doInitVoltageSource starts at 0.5.
    if (isAccessed())
        writeNumberCommand(":SOUR:VOLT:ILIMit %1\n", limit);
}

void SMU2450Worker::doSetVoltageClamp(const QString &limit)
{
    if (isAccessed())
        writeNumberCommand(":SENS:VOLT:PROT %1\n", limit);
}

void SMU2450Worker::doSetOutputEnable(bool on)
{
    if (isAccessed())
        scpiSetOutputEnable(on);
}

void SMU2450Worker::doReqVoltageAndCurrentWarm() {}

void SMU2450Worker::doReqVoltageAndCurrent()
{
    if (isAccessed())
        scpiReadingTwoQueries(false);
}

void SMU2450Worker::doMeasureVoltage() {}

void SMU2450Worker::doMeasureCurrent() {}

void SMU2450Worker::doScpiCmd(const QString &text)
{
    if (!isAccessed())
        return;
    // Raw text from the program's own test and sweep steps; a query among them must
    // not pick up an answer left from before.
    port->drain();
    writeText(text);
}

// Waits up to 2000 ms for a buffer reply and logs it; nothing is emitted. Example:
// "1.0,2.0,3.0,4.0,5.0,6.0" has six parts and logs Reading 1.0 and Source 2.0; any other count
// logs a format warning.
void SMU2450Worker::doReadScipBuffer()
{
    if (!isAccessed())
        return;
    const QByteArray reply = readReply(2000);
    qInfo("read byte size:%d, res:%s", reply.size(), reply.left(400).constData());
    // Trimming removes the trailing newline before the split, and empty parts are skipped, so a
    // stray comma does not change the count.
    const QString text = QString::fromLatin1(reply).trimmed();
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() == 6) {
        qInfo("Group %d - Reading: %s | Source: %s", 1, parts.at(0).trimmed().toUtf8().constData(),
              parts.at(1).trimmed().toUtf8().constData());
    } else {
        qWarning("Data format error! Expected 6 elements, got %d. Data: %s",
                 static_cast<int>(parts.size()), text.left(400).toUtf8().constData());
    }
}
