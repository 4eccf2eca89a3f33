#ifndef SMUDEVICEFORM_H
#define SMUDEVICEFORM_H

#include "common/spectrumcommon.h"

#include <QWidget>

class SMUPortWorkerBase;
class QLabel;

// Source-measure-unit panel. For now no instrument can be opened: commands are
// refused with "源表异常".
class SMUDeviceForm : public QWidget
{
    Q_OBJECT
public:
    explicit SMUDeviceForm(QWidget *parent = nullptr);
    ~SMUDeviceForm() override;

    bool isOpened() const;
    // Queues a command for the instrument; false (and "源表异常") without one.
    bool sendCommand(SMUCommand command);
    SMUPortWorkerBase *worker() const;
    void setSettingsEnabled(bool enabled);
    void setOutputStatus(bool on);
    void setSerialSettingEnabled(bool enabled);

signals:
    void logMessage(SpectrumCommon::LOG_LEVEL level, QString model, QString msg);
    void retVoltageAndCurrent(double volt, double curr);
};

#endif // SMUDEVICEFORM_H
