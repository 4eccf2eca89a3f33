/*
 * Drives a source meter through SCPI text commands, mostly by passing settings to the shared scpi*
 * and writeNumberCommand helpers of SMUPortWorkerBase. As in the TSP worker, each hook that acts
 * first checks isAccessed(). Reset, source mode, null state, the warm reading and the single
 * measurements are empty overrides here. A reading is requested through scpiReadingTwoQueries, and
 * the destructor switches the output off while the port is accessed.
 */
#include "instruments/smu2902worker.h"
#include "instruments/commportbase.h"

#include <QDebug>

SMU2902Worker::SMU2902Worker(CommPortBase *port) : SMUPortWorkerBase(port) {}

SMU2902Worker::~SMU2902Worker()
{
    // The output-off is sent only while the port is accessed, through the same deliverOutputOff
    // path the TSP worker uses.
    if (isAccessed())
        deliverOutputOff(QByteArray(":OUTP OFF\n", 11));
}

bool SMU2902Worker::doHandshake(QString &model, QString &serial)
{
    qDebug() << "----do handshake keysight 2902";
    if (!isAccessed())
        return false;
    // The identification query goes out through query with a timeout argument of 200; an empty
    // reply fails the handshake before any parsing.
    const QByteArray reply = query("*IDN?\n", 200);
    if (reply.isEmpty())
        return false;
    // Model and serial are filled in by the shared SCPI identification parser.
    return scpiIdentify(reply, false, true, model, serial);
}

void SMU2902Worker::doReset() {}

void SMU2902Worker::doSetSourceMode(const QString &) {}

void SMU2902Worker::doSetNullState(bool) {}

void SMU2902Worker::doInitVoltageSource()
{
    if (!isAccessed())
        return;
    // Order: reset and clear status first, then a fixed voltage source on channel 1 with source
    // autorange, 0.5 current protection and current measure autorange, ending with a level of 0.
    // Every voltage set-up therefore leaves the level at 0.
    for (const char *c : {"*RST\n", "*CLS\n", ":SOUR1:FUNC:MODE VOLT\n", ":SOUR1:VOLT:MODE FIXED\n",
                          ":SOUR1:VOLT:RANG:AUTO 1\n", ":SENS1:CURR:PROT 0.5\n",
                          ":SENS1:CURR:RANG:AUTO 1\n", ":SOUR:VOLT:LEV 0\n"})
        writeLiteral(c);
}

void SMU2902Worker::doInitCurrentSource()
{
    if (!isAccessed())
        return;
    // The current set-up only resets and selects the current function; it sends no range or
    // protection line.
    writeLiteral("*RST\n");
    writeLiteral(":SOUR:FUNC CURR\n");
}

void SMU2902Worker::doSetOutputPanel(const QString &panel)
{
    if (isAccessed())
        scpiSetOutputPanel(panel);
}

void SMU2902Worker::doCurrAutoRange(bool on)
{
    if (isAccessed())
        scpiCurrAutoRange(on);
}

void SMU2902Worker::doVoltAutoRange(bool on)
{
    if (isAccessed())
        scpiVoltAutoRange(on);
}

void SMU2902Worker::doSetWiring(const QString &wiring)
{
    if (isAccessed())
        scpiSetWiring(wiring);
}

void SMU2902Worker::doSetSpeed(const QString &speed)
{
    if (isAccessed())
        scpiSetSpeed(speed);
}

void SMU2902Worker::doSetNplc(const QString &nplc)
{
    // writeNumberCommand puts the text in place of %1; the number check on that text is done
    // inside that helper.
    if (isAccessed())
        writeNumberCommand(":SENS:VOLT:NPLC %1\n", nplc);
}

void SMU2902Worker::doSetAutoZero(const QString &mode)
{
    if (isAccessed())
        scpiSetAutoZero(mode);
}

void SMU2902Worker::doSetFilter(const QString &filter)
{
    if (isAccessed())
        scpiSetFilter(filter);
}

void SMU2902Worker::doSetFilterCount(const QString &count)
{
    if (isAccessed())
        writeNumberCommand(":SENS:AVER:COUN %1\n", count);
}

void SMU2902Worker::doVoltRangeMode(const QString &mode)
{
    qInfo() << "Set range debug 6";
    qInfo() << "isAccessed: " << isAccessed();
    if (!isAccessed())
        return;
    // Only the exact text 自动量程 turns voltage source autorange on; any other mode text turns it
    // off.
    writeLiteral(mode == QStringLiteral("自动量程") ? ":SOUR1:VOLT:RANG:AUTO 1\n"
                                                   : ":SOUR1:VOLT:RANG:AUTO 0\n");
}

void SMU2902Worker::doCurrRangeMode(const QString &mode)
{
    if (isAccessed())
        scpiCurrRangeModeSens(mode);
}

void SMU2902Worker::doVoltageRange(const QString &range)
{
    if (isAccessed())
        scpiVoltageRange2450(range, false);
}

void SMU2902Worker::doCurrentRange(const QString &range)
{
    qDebug("doCurrentRange:%s", range.toUtf8().constData());
    if (isAccessed())
        scpiCurrentRange2450(range);
}

void SMU2902Worker::doSetOutputVoltage(const QString &level)
{
    if (isAccessed())
        writeNumberCommand(":SOUR:VOLT:LEV %1\n", level);
}

void SMU2902Worker::doSetOutputCurrent(const QString &level)
{
    if (isAccessed())
        writeNumberCommand(":SOUR:CURR:LEV %1\n", level);
}

void SMU2902Worker::doSetCurrentClamp(const QString &limit)
{
    if (!isAccessed())
        return;
    // A limit that is not a number still goes to writeNumberCommand, which refuses it; only an
    // accepted number is logged at info level first.
    if (!isNumberText(limit)) {
        writeNumberCommand(":SENS:CURR:PROT %1\n", limit); // refuses and logs
        return;
    }
    qInfo() << "Set current limit value: " << QStringLiteral(":SENS:CURR:PROT %1\n").arg(limit);
    writeNumberCommand(":SENS:CURR:PROT %1\n", limit);
}

void SMU2902Worker::doSetVoltageClamp(const QString &limit)
{
    if (isAccessed())
        writeNumberCommand(":SENS:VOLT:PROT %1\n", limit);
}

void SMU2902Worker::doSetOutputEnable(bool on)
{
    if (isAccessed())
        scpiSetOutputEnable(on);
}

void SMU2902Worker::doReqVoltageAndCurrentWarm() {}

void SMU2902Worker::doReqVoltageAndCurrent()
{
    if (isAccessed())
        scpiReadingTwoQueries(true);
}

void SMU2902Worker::doMeasureVoltage() {}

void SMU2902Worker::doMeasureCurrent() {}
