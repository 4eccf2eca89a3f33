#ifndef PROBEDEVICEFORM_H
#define PROBEDEVICEFORM_H

#include "common/spectrumcommon.h"

#include <QWidget>

// Probe-station panel. For now no port can be opened.
class ProbeDeviceForm : public QWidget
{
    Q_OBJECT
public:
    explicit ProbeDeviceForm(QWidget *parent = nullptr);
    ~ProbeDeviceForm() override;

    // "全关", "全开" or a probe number "1" to "8".
    void setProbe(QString probe);
    bool isSerialOpen() const;

signals:
    void logMessage(SpectrumCommon::LOG_LEVEL level, QString model, QString msg);
};

#endif // PROBEDEVICEFORM_H
