#ifndef SPECTRUMDEVICEMANAGE_H
#define SPECTRUMDEVICEMANAGE_H

#include "common/spectrumcommon.h"
#include "common/xprogresswait.h"

#include <QMap>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

class Wrapper;
class QThread;
class SpectrumDevice;

// The outer frame window only travels through the discovery signals; the
// pointer is opaque here so that queued signals can carry it.
class FramelessWindow;
Q_DECLARE_OPAQUE_POINTER(FramelessWindow *)
Q_DECLARE_METATYPE(FramelessWindow *)

// Gateway to the spectrometers: discovery, the chosen device's record, settings,
// measure requests and activation. Lives in the device-manager thread; its public
// methods are also called directly from the GUI thread.
class SpectrumDeviceManage : public QObject
{
    Q_OBJECT
public:
    explicit SpectrumDeviceManage(QObject *parent = nullptr);
    ~SpectrumDeviceManage() override;

    // Direct calls (any thread), synchronous for the caller.
    void measureSpectrum(QString serial_number, SpectrumCommon::MEASURE_MODE mode);
    void setIntegrationTime(QString serial_number, double integration_time);  // ms
    void setAveragingTime(QString serial_number, int averaging_time);
    void deactivateDevice(QString serial_number);
    QString activatedSerialNumber();

    // Copy of the device layer's records.
    QMap<QString, SpectrumCommon::device_info> devicesInfo() const;

    // ms -> µs as the driver takes it: floor(ms * 1000 + 1e-6), kept within 60 .. 100000000.
    static int millisecondsToMicroseconds(double ms);
    // Leading zero wavelengths continued downwards with the spacing of the first
    // two real ones; arrays without such a pair are returned unchanged.
    static QVector<double> repairWavelengths(QVector<double> wavelengths);
    // Runs task on the global thread pool; the calling thread keeps processing its
    // events (slices of at most 200 ms, without spinning) until it has finished.
    static void runInPoolAndWait(const std::function<void()> &task);

signals:
    void devicesfound(QMap<QString, SpectrumCommon::device_info> devices_info,
                      FramelessWindow *main_window, XProgressWait *wait);
    void spectrumDataChanged(SpectrumCommon::device_info info);
    void spectrumDataError(QString serial_number);
    void reqSpectrumFormat(QString serial_number, SpectrumCommon::device_info info);

public slots:
    void run(FramelessWindow *main_window, XProgressWait *wait);
    void onResSpectrumFormat(QString serial_number, SpectrumCommon::device_info info);
    void onDeviceStatusError(QString serial_number);
    void onActivateDevice(QString serial_number);
    void onActivateStateChanged(QString device, bool state);
    void stop();

private:
    mutable QMutex mapMutex;   // devices_info, device_index, wrapper pointer
    QMutex driverMutex;        // one driver call at a time from this manager
    QMap<QString, SpectrumCommon::device_info> devices_info;
    Wrapper *wrapper = nullptr;
    int device_index = -1;
    SpectrumDevice *device = nullptr;
    QThread *deviceThread = nullptr;
};

#endif // SPECTRUMDEVICEMANAGE_H
