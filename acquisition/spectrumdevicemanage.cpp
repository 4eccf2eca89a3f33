#include "acquisition/spectrumdevicemanage.h"

#include "acquisition/driver/wrapper.h"
#include "acquisition/spectrumdevice.h"
#include "common/xprogresswait.h"

#include <QThread>

SpectrumDeviceManage::SpectrumDeviceManage(QObject *parent)
    : QObject(parent)
{
}

SpectrumDeviceManage::~SpectrumDeviceManage() = default;

void SpectrumDeviceManage::measureSpectrum(QString, SpectrumCommon::MEASURE_MODE) {}
void SpectrumDeviceManage::setIntegrationTime(QString, double) {}
void SpectrumDeviceManage::setAveragingTime(QString, int) {}
void SpectrumDeviceManage::deactivateDevice(QString) {}
QString SpectrumDeviceManage::activatedSerialNumber() { return QString(); }
QMap<QString, SpectrumCommon::device_info> SpectrumDeviceManage::devicesInfo() const { return {}; }
int SpectrumDeviceManage::millisecondsToMicroseconds(double) { return 60; }
QVector<double> SpectrumDeviceManage::repairWavelengths(QVector<double> w) { return w; }
void SpectrumDeviceManage::runInPoolAndWait(const std::function<void()> &task) { task(); }
void SpectrumDeviceManage::run(FramelessWindow *main_window, XProgressWait *wait)
{
    emit devicesfound({}, main_window, wait);
}
void SpectrumDeviceManage::onResSpectrumFormat(QString, SpectrumCommon::device_info info)
{
    emit spectrumDataChanged(info);
}
void SpectrumDeviceManage::onDeviceStatusError(QString serial_number)
{
    emit spectrumDataError(serial_number);
}
void SpectrumDeviceManage::onActivateDevice(QString) {}
void SpectrumDeviceManage::onActivateStateChanged(QString, bool) {}
void SpectrumDeviceManage::stop() {}
