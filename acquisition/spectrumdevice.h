#ifndef SPECTRUMDEVICE_H
#define SPECTRUMDEVICE_H

#include "common/spectrumcommon.h"

#include <QObject>
#include <QString>

// One blocking driver read per request, in the acquisition thread. Everything it
// needs (driver object, device index) comes in the request's record.
class SpectrumDevice : public QObject
{
    Q_OBJECT
public:
    explicit SpectrumDevice(QObject *parent = nullptr);

signals:
    void resSpectrumFormat(QString serial_number, SpectrumCommon::device_info info);
    void deviceStatusError(QString serial_number);

public slots:
    void onSpectrumFormat(QString serial_number, SpectrumCommon::device_info info);
};

#endif // SPECTRUMDEVICE_H
