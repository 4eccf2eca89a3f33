#ifndef PROBEDEVICEFORM_H
#define PROBEDEVICEFORM_H

#include "common/spectrumcommon.h"

#include <QString>
#include <QWidget>

class IndicatorLabel;
class ProbeStation;
class QTimer;
class SeariWrapper;

namespace Ui {
class ProbeDeviceForm;
}

// Probe-station panel: opens the station's serial port, switches all probes off, polls
// their states every 200 ms and shows them on eight lamps.
class ProbeDeviceForm : public QWidget
{
    Q_OBJECT
public:
    explicit ProbeDeviceForm(QWidget *parent = nullptr);
    ~ProbeDeviceForm() override;

    bool isSerialOpen() const;
    // "全关", "全开" or a probe number "1" to "8"; anything else is ignored.
    void setProbe(QString which);

    ProbeStation *station() const { return m_station; }
    // Warnings of the panel's own (texts not given by the station's link).
    static QString badAddressText();
    static QString queueFullText();
    static QString probesMayBeOnText();
    static QString noResponseText();

signals:
    void logMessage(SpectrumCommon::LOG_LEVEL level, QString model, QString msg);

private slots:
    void onProbeStatusTimeout();
    void onProbeStatus(int status);
    void onLinkLost();
    void on_toolButtonSerialOpen_clicked();
    void on_toolButtonSerialClose_clicked();

private:
    void loadStyleSheets();
    void initSerialSettings();
    void setOpenControls(bool open);
    bool push(int kind, bool enable = false, int position = 0);
    // Drops the pending status reads, queues the all-off and waits (at most 1000 ms) until
    // the station has carried it out; with events when allowed. True when the probes are
    // known to be off.
    bool switchAllOffAndWait(bool processEvents);
    void releaseStation();

    Ui::ProbeDeviceForm *ui;
    QString m_modelName;
    SeariWrapper *m_serial = nullptr;
    ProbeStation *m_station = nullptr;
    QTimer *m_pollTimer = nullptr;
    IndicatorLabel *m_lamps[8] = {};
    QString m_portName; // the port opened, until it is closed
    int m_address = 254; // read once at the open
    bool m_opening = false;
    bool m_closing = false;
};

#endif // PROBEDEVICEFORM_H
