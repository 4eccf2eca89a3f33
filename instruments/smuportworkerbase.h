#ifndef SMUPORTWORKERBASE_H
#define SMUPORTWORKERBASE_H

#include "common/spectrumcommon.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

class CommPortBase;

// One model's command set over a byte port. Every operation but doHandshake runs in
// the SourceMaster thread; doHandshake runs in the caller's thread before any command.
class SMUPortWorkerBase : public QObject
{
    Q_OBJECT
public:
    explicit SMUPortWorkerBase(CommPortBase *port);
    ~SMUPortWorkerBase() override;

    virtual bool doHandshake(QString &model, QString &serial) = 0;
    virtual void doReset() = 0;
    virtual void doSetSourceMode(const QString &mode) = 0;
    virtual void doSetSenseMode(const QString &mode);
    virtual void doSetNullState(bool state) = 0;
    virtual void doInitVoltageSource() = 0;
    virtual void doInitCurrentSource() = 0;
    virtual void doSetOutputPanel(const QString &panel) = 0;
    virtual void doCurrAutoRange(bool on) = 0;
    virtual void doVoltAutoRange(bool on) = 0;
    virtual void doSetWiring(const QString &wiring) = 0;
    virtual void doSetSpeed(const QString &speed) = 0;
    virtual void doSetNplc(const QString &nplc) = 0;
    virtual void doSetAutoZero(const QString &mode) = 0;
    virtual void doSetFilter(const QString &filter) = 0;
    virtual void doSetFilterCount(const QString &count) = 0;
    virtual void doVoltRangeMode(const QString &mode) = 0;
    virtual void doCurrRangeMode(const QString &mode) = 0;
    virtual void doVoltageRange(const QString &range) = 0;
    virtual void doCurrentRange(const QString &range) = 0;
    virtual void doSetOutputVoltage(const QString &level) = 0;
    virtual void doSetOutputCurrent(const QString &level) = 0;
    virtual void doSetCurrentClamp(const QString &limit) = 0;
    virtual void doSetVoltageClamp(const QString &limit) = 0;
    virtual void doSetOutputEnable(bool on) = 0;
    virtual void doReqVoltageAndCurrentWarm() = 0;
    virtual void doReqVoltageAndCurrent() = 0;
    virtual void doMeasureVoltage() = 0;
    virtual void doMeasureCurrent() = 0;
    virtual void doScpiCmd(const QString &text);
    virtual void doReadScipBuffer();
    virtual bool isAccessed();

    CommPortBase *commPort() const { return port; }

    // A placeholder value for a level, limit or count: only a plain finite number.
    static bool isNumberText(const QString &text);
    // Reply text as a number: surrounding white space allowed, finite only.
    static bool parseNumber(const QString &text, double *value);
    // Largest reply accepted; a reply that fills it is refused as too long.
    static constexpr int kReplyCapacity = 4096;

signals:
    void retVoltageAndCurrent(double volt, double curr);
    void sgnTraceBufferData(QStringList listReading, QStringList listSource);
    // Problems the operator must know of (source "源表").
    void logMessage(SpectrumCommon::LOG_LEVEL level, QString source, QString msg);

protected:
    // Literal form: the terminating zero is counted.
    int writeLiteral(const char *command);
    // Text form: the UTF-8 bytes only.
    int writeText(const QString &text);
    // `pattern` with its %1 filled by a number text; refused (nothing sent) otherwise.
    bool writeNumberCommand(const char *pattern, const QString &value);
    // `pattern` with its %1 filled by one word of `allowed`; refused otherwise.
    bool writeWordCommand(const char *pattern, const QString &word, const QStringList &allowed);
    // Reads one reply up to its line terminator, a short read or the time-out. Empty when
    // nothing came; *tooLong tells that the reply filled kReplyCapacity.
    QByteArray readReply(int timeoutMs, bool *tooLong = nullptr);
    // Drops input left from an earlier exchange. After a serial reply timed out it also
    // waits (at most that reply's time-out, counted from it) for the late reply and
    // until the line has been quiet for kQuietMs, so the next query gets its own answer.
    void drainStale();
    static constexpr int kQuietMs = 50;
    // Drains stale input, sends the query (literal form) and reads its reply.
    QByteArray query(const char *command, int timeoutMs, bool *tooLong = nullptr);
    // Sends the given output-off bytes; after a failed USB write reopens once and
    // retries; warns the operator when the command could not be delivered.
    bool deliverOutputOff(const QByteArray &bytes);
    // Serial replies are read byte by byte so a reply ends at CR or LF whichever the
    // port's own terminator; USB reads end at the end of the message.
    void setByteWiseReplies(bool on) { m_byteWise = on; }

    // SCPI operations shared by the three SCPI models.
    void scpiSetOutputPanel(const QString &panel);
    void scpiCurrAutoRange(bool on);
    void scpiVoltAutoRange(bool on);
    void scpiSetWiring(const QString &wiring);
    void scpiSetSpeed(const QString &speed);
    void scpiSetAutoZero(const QString &mode);
    void scpiSetFilter(const QString &filter);
    void scpiSetOutputEnable(bool on);
    void scpiCurrRangeModeSens(const QString &mode);
    void scpiVoltRangeModeSens(const QString &mode);
    void scpiVoltageRange2450(const QString &range, bool debugLines);
    void scpiCurrentRange2450(const QString &range);
    void scpiReadingTwoQueries(bool infoLines);
    bool scpiIdentify(const QByteArray &reply, bool removeLineFeeds, bool wholeModelField,
                      QString &model, QString &serial);

    CommPortBase *port;

private:
    bool m_byteWise = false;
    bool m_lateExpected = false; // a serial reply timed out and may still arrive
    int m_lateWindowMs = 0;
    QElapsedTimer m_lateClock;
    bool m_offWarned = false; // one warning per undelivered output-off, not one per try
};

#endif // SMUPORTWORKERBASE_H
