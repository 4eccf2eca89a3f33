/*
 * Carries out the SMUPortWorkerBase steps for this instrument by turning each request into SCPI
 * text on the port. Each do* method returns at once unless isAccessed() holds. After that it
 * writes fixed command lists, goes through the base's scpi* helpers, or fills a number into a
 * command through writeNumberCommand. Several steps are empty here. The handshake and the reading
 * use query with time-outs, and the destructor sends ":OUTP OFF" while the port is still accessed.
 */
#include "instruments/smu2400worker.h"
#include "instruments/commportbase.h"

#include <QDebug>

SMU2400Worker::SMU2400Worker(CommPortBase *port) : SMUPortWorkerBase(port)
{
    setByteWiseReplies(true);
}

SMU2400Worker::~SMU2400Worker()
{
    // Leaves the output switched off when the worker goes away, as long as the port is still
    // accessed.
    if (isAccessed())
        deliverOutputOff(QByteArray(":OUTP OFF\n", 11));
}

bool SMU2400Worker::doHandshake(QString &model, QString &serial)
{
    if (!isAccessed())
        return false;
    // Waits at most 200 ms for the identity reply; an empty reply fails the handshake before any
    // parsing.
    const QByteArray reply = query("*IDN?\n", 200);
    if (reply.isEmpty())
        return false;
    return scpiIdentify(reply, true, false, model, serial);
}

void SMU2400Worker::doReset() {}

void SMU2400Worker::doSetSourceMode(const QString &) {}

void SMU2400Worker::doSetNullState(bool state)
{
    if (!isAccessed())
        return;
    writeLiteral(state ? ":CALC2:NULL:STAT OFF\n" : ":CALC2:NULL:STAT ON\n");
}

void SMU2400Worker::doInitVoltageSource()
{
    if (!isAccessed())
        return;
    // *RST comes first, so every later setting starts from the instrument's defaults. The level
    // goes to 0 V with a 0.5 A current protection, and readings are formatted as voltage,current,
    // the two fields doReqVoltageAndCurrent expects.
    for (const char *c : {"*RST\n", ":SOUR:FUNC VOLT\n", ":SOUR:VOLT:MODE FIXED\n",
                          ":SOUR:VOLT:RANG 20\n", ":SOUR:VOLT:PROT 20\n", ":SOUR:VOLT:LEV 0\n",
                          ":SENS:CURR:PROT 0.5\n", ":SENS:FUNC \"CURR\"\n",
                          ":SENS:CURR:RANG:AUTO ON\n", ":DISP:DIG 6\n", ":FORM:ELEM VOLT,CURR\n"})
        writeLiteral(c);
}

void SMU2400Worker::doInitCurrentSource()
{
    if (!isAccessed())
        return;
    // Same order for current sourcing: reset, 0 A on the 0.3 range, 3.3 V protection and range,
    // and the same voltage,current reading format.
    for (const char *c : {"*RST\n", ":SOUR:FUNC CURR\n", ":SOUR:CURR:MODE FIXED\n",
                          ":SOUR:CURR:RANG 0.3\n", ":SOUR:CURR:LEV 0\n", ":SENS:VOLT:PROT 3.3\n",
                          ":SENS:VOLT:RANG 3.3\n", ":SENS:FUNC \"VOLT\"\n", ":FORM:ELEM VOLT,CURR\n"})
        writeLiteral(c);
}

void SMU2400Worker::doSetOutputPanel(const QString &panel)
{
    if (isAccessed())
        scpiSetOutputPanel(panel);
}

void SMU2400Worker::doCurrAutoRange(bool on)
{
    if (isAccessed())
        scpiCurrAutoRange(on);
}

void SMU2400Worker::doVoltAutoRange(bool on)
{
    if (isAccessed())
        scpiVoltAutoRange(on);
}

void SMU2400Worker::doSetWiring(const QString &wiring)
{
    if (isAccessed())
        scpiSetWiring(wiring);
}

void SMU2400Worker::doSetSpeed(const QString &speed)
{
    if (isAccessed())
        scpiSetSpeed(speed);
}

void SMU2400Worker::doSetNplc(const QString &nplc)
{
    if (isAccessed())
        writeNumberCommand(":SENS:VOLT:NPLC %1\n", nplc);
}

void SMU2400Worker::doSetAutoZero(const QString &mode)
{
    if (isAccessed())
        scpiSetAutoZero(mode);
}

void SMU2400Worker::doSetFilter(const QString &filter)
{
    if (isAccessed())
        scpiSetFilter(filter);
}

void SMU2400Worker::doSetFilterCount(const QString &count)
{
    if (isAccessed())
        writeNumberCommand(":SENS:AVER:COUN %1\n", count);
}

void SMU2400Worker::doVoltRangeMode(const QString &mode)
{
    if (isAccessed())
        scpiVoltRangeModeSens(mode);
}

void SMU2400Worker::doCurrRangeMode(const QString &) {}

void SMU2400Worker::doVoltageRange(const QString &range)
{
    if (!isAccessed())
        return;
    const char *command = nullptr;
    // Only these four choices send a command; for example "2V" sends ":SOUR:VOLT:RANG 2", and any
    // other text sends nothing.
    if (range == QStringLiteral("200mV"))
        command = ":SOUR:VOLT:RANG 0.2\n";
    else if (range == QStringLiteral("2V"))
        command = ":SOUR:VOLT:RANG 2\n";
    else if (range == QStringLiteral("20V"))
        command = ":SOUR:VOLT:RANG 20\n";
    else if (range == QStringLiteral("200V"))
        command = ":SOUR:VOLT:RANG 200\n";
    if (command)
        writeText(QString::fromLatin1(command));
}

void SMU2400Worker::doCurrentRange(const QString &range)
{
    qDebug("doCurrentRange:%s", range.toUtf8().constData());
    if (!isAccessed())
        return;
    // Maps a choice to amperes; for example "10mA" gives ":SOUR:CURR:RANG 0.01". A choice not in
    // the table sends nothing.
    static const struct { const char *choice; const char *amperes; } table[] = {
        {"1uA", "0.000001"}, {"10uA", "0.00001"}, {"100uA", "0.0001"}, {"1mA", "0.001"},
        {"10mA", "0.01"},    {"100mA", "0.1"},    {"1A", "1"},
    };
    for (const auto &row : table) {
        if (range == QLatin1String(row.choice)) {
            writeText(QStringLiteral(":SOUR:CURR:RANG %1\n").arg(QLatin1String(row.amperes)));
            return;
        }
    }
}

void SMU2400Worker::doSetOutputVoltage(const QString &level)
{
    if (isAccessed())
        writeNumberCommand(":SOUR:VOLT:LEV %1\n", level);
}

void SMU2400Worker::doSetOutputCurrent(const QString &level)
{
    if (isAccessed())
        writeNumberCommand(":SOUR:CURR:LEV %1\n", level);
}

void SMU2400Worker::doSetCurrentClamp(const QString &limit)
{
    if (!isAccessed())
        return;
    // The range goes first and the protection only when the range command reports success, so a
    // rejected limit sends neither.
    if (writeNumberCommand(":SENS:CURR:RANG %1\n", limit))
        writeNumberCommand(":SENS:CURR:PROT %1\n", limit);
}

void SMU2400Worker::doSetVoltageClamp(const QString &limit)
{
    if (isAccessed())
        writeNumberCommand(":SENS:VOLT:PROT %1\n", limit);
}

void SMU2400Worker::doSetOutputEnable(bool on)
{
    if (isAccessed())
        scpiSetOutputEnable(on);
}

void SMU2400Worker::doReqVoltageAndCurrentWarm() {}

void SMU2400Worker::doReqVoltageAndCurrent()
{
    if (!isAccessed())
        return;
    bool tooLong = false;
    // Allows up to 2000 ms for the measurement; query sets tooLong when the reply overran.
    const QByteArray reply = query(":READ?\n", 2000, &tooLong);
    if (reply.isEmpty())
        return;
    // Example: a reply "1.5,0.002\n" loses its newline and splits into two fields, giving 1.5 V
    // and 0.002 A. A reply that is too long, has any other field count, or has a field parseNumber
    // rejects is logged and dropped.
    QString text = QString::fromLatin1(reply);
    text.remove(QLatin1Char('\n'));
    const QStringList fields = text.split(QLatin1Char(','));
    double volt = 0.0;
    double curr = 0.0;
    if (tooLong || fields.size() != 2 || !parseNumber(fields.at(0), &volt)
        || !parseNumber(fields.at(1), &curr)) {
        qWarning() << "Reading refused, reply is not two numbers:" << reply.left(200);
        return;
    }
    // Emitted only for a complete, valid pair, so listeners never see a partial reading.
    emit retVoltageAndCurrent(volt, curr);
}

void SMU2400Worker::doMeasureVoltage() {}

void SMU2400Worker::doMeasureCurrent() {}
