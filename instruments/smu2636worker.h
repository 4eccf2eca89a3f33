/*
 * Declares the TSP worker: it overrides every command hook of SMUPortWorkerBase, adds a public
 * sendLine for single script lines, and keeps the shared reading routine private behind the two
 * reading hooks.
 */
#ifndef SMU2636WORKER_H
#define SMU2636WORKER_H

#include "instruments/smuportworkerbase.h"

class SMU2636Worker : public SMUPortWorkerBase
{
    Q_OBJECT
public:
    explicit SMU2636Worker(CommPortBase *port);
    // Switches the output off if the port is still accessed.
    ~SMU2636Worker() override;

    bool doHandshake(QString &model, QString &serial) override;
    void doReset() override;
    void doSetSourceMode(const QString &mode) override;
    void doSetNullState(bool state) override;
    void doInitVoltageSource() override;
    void doInitCurrentSource() override;
    void doSetOutputPanel(const QString &panel) override;
    void doCurrAutoRange(bool on) override;
    void doVoltAutoRange(bool on) override;
    void doSetWiring(const QString &wiring) override;
    void doSetSpeed(const QString &speed) override;
    void doSetNplc(const QString &nplc) override;
    void doSetAutoZero(const QString &mode) override;
    void doSetFilter(const QString &filter) override;
    void doSetFilterCount(const QString &count) override;
    void doVoltRangeMode(const QString &mode) override;
    void doCurrRangeMode(const QString &mode) override;
    void doVoltageRange(const QString &range) override;
    void doCurrentRange(const QString &range) override;
    void doSetOutputVoltage(const QString &level) override;
    void doSetOutputCurrent(const QString &level) override;
    void doSetCurrentClamp(const QString &limit) override;
    void doSetVoltageClamp(const QString &limit) override;
    void doSetOutputEnable(bool on) override;
    // The two reading hooks differ only in the log level of their trace.
    void doReqVoltageAndCurrentWarm() override;
    void doReqVoltageAndCurrent() override;
    void doMeasureVoltage() override;
    void doMeasureCurrent() override;

    // One TSP line: the text with a line feed appended, as UTF-8 (text form).
    int sendLine(const QString &line);

private:
    // Shared by both reading hooks; warm selects info logging instead of debug logging.
    void reading(bool warm);
};

#endif // SMU2636WORKER_H
