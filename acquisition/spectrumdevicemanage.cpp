/*
 * Keeps the spectrometer records and talks to the driver for them. run opens every spectrometer,
 * picks one with a non-empty name and serial, reads its integration time, averaging and
 * wavelengths and stores its record; the setting and measuring calls find no record and no driver
 * before that. Measure requests copy the record and go queued to a SpectrumDevice in its own
 * thread, whose reply is relayed as spectrumDataChanged. mapMutex guards the records, the driver
 * pointer and the chosen index; driverMutex serialises driver calls made from pool threads.
 */
#include "acquisition/spectrumdevicemanage.h"

#include "acquisition/driver/wrapper.h"
#include "acquisition/spectrumdevice.h"
#include "common/xprogresswait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QList>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <cmath>

namespace {

// Overlay texts belong to the GUI thread: queued unless we already are there.
void showOverlayText(XProgressWait *wait, const QString &text)
{
    if (!wait)
        return;
    // AutoConnection calls setText at once when wait lives in the current thread and queues it
    // otherwise; the caller does not wait for it.
    QMetaObject::invokeMethod(wait, "setText", Qt::AutoConnection, Q_ARG(QString, text));
}

} // namespace

SpectrumDeviceManage::SpectrumDeviceManage(QObject *parent)
    : QObject(parent)
{
    // Registration lets these types travel as arguments of queued signals between threads.
    qRegisterMetaType<QList<QString>>("QList<QString>");
    qRegisterMetaType<SpectrumCommon::device_info>("SpectrumCommon::device_info");
    qRegisterMetaType<QMap<QString, SpectrumCommon::device_info>>(
        "QMap<QString, SpectrumCommon::device_info>");
    qRegisterMetaType<FramelessWindow *>("FramelessWindow*");
    qRegisterMetaType<XProgressWait *>("XProgressWait*");
    qRegisterMetaType<SpectrumCommon::MEASURE_MODE>("SpectrumCommon::MEASURE_MODE");

    // The device gets no parent so it can be moved to deviceThread; the destructor deletes it once
    // the thread has ended.
    device = new SpectrumDevice;
    deviceThread = new QThread;
    deviceThread->setObjectName(QStringLiteral("SpectrumDevice"));
    // Once device is moved, sender and receiver sit in different threads, so this automatic
    // connection queues each request into the acquisition thread.
    connect(this, SIGNAL(reqSpectrumFormat(QString, SpectrumCommon::device_info)), device,
            SLOT(onSpectrumFormat(QString, SpectrumCommon::device_info)));
    // The relay runs in the acquisition thread: it only re-emits, and a spectrum
    // then crosses one thread boundary to its receivers instead of two.
    connect(device, SIGNAL(resSpectrumFormat(QString, SpectrumCommon::device_info)), this,
            SLOT(onResSpectrumFormat(QString, SpectrumCommon::device_info)), Qt::DirectConnection);
    // Queued back into this object's thread, since device runs elsewhere when it emits.
    connect(device, SIGNAL(deviceStatusError(QString)), this, SLOT(onDeviceStatusError(QString)));
    device->moveToThread(deviceThread);
    deviceThread->start(QThread::InheritPriority);
}

SpectrumDeviceManage::~SpectrumDeviceManage()
{
    // The program keeps the manager for its whole run; when it is destroyed
    // anyway (tests), the acquisition thread is ended before its driver object.
    deviceThread->quit();
    // Destroying a QThread that is still running aborts the program, so the objects are freed only
    // after the thread ends within 30 s.
    if (deviceThread->wait(30000)) {
        delete device;
        delete deviceThread;
        delete wrapper;
    } else {
        qWarning("acquisition thread did not end; leaving it and the driver to the process");
    }
}

int SpectrumDeviceManage::millisecondsToMicroseconds(double ms)
{
    constexpr double lowest = 60.0;
    constexpr double highest = 100000000.0;
    // The 1e-6 lift keeps 1.001 ms (1000.9999999999999 us) at 1001; 0.05 ms gives 50, raised to
    // 60; 200000 ms gives 200000000, cut to 100000000.
    const double us = std::floor(ms * 1000.0 + 1e-6);
    if (!(us >= lowest))  // also not-a-number
        return int(lowest);
    if (us > highest)
        return int(highest);
    return int(us);
}

QVector<double> SpectrumDeviceManage::repairWavelengths(QVector<double> w)
{
    const int length = w.size();
    int n = 0;
    // n counts the leading entries that are zero within 1e-12.
    while (n < length && std::fabs(w.at(n)) <= 1e-12)
        ++n;
    // Example: {0, 0, 400, 401.5, ...} gives n = 2 and step 1.5, so the zeros become 397 and
    // 398.5; an all-zero array (n == length) or one real entry at the end stays as it is.
    if (n == 0 || n + 1 >= length)
        return w;  // nothing to repair, or no two real entries to take a step from
    const double first = w.at(n);
    const double step = w.at(n + 1) - first;
    for (int j = 0; j < n; ++j)
        w[j] = first - (n - j) * step;
    return w;
}

void SpectrumDeviceManage::runInPoolAndWait(const std::function<void()> &task)
{
    QFuture<void> future = QtConcurrent::run(task);
    if (future.isFinished())
        return;
    // A local loop sleeps until an event or the task's end arrives; the timer
    // re-checks at least every 200 ms.
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    QTimer slice;
    slice.setInterval(200);
    QObject::connect(&slice, &QTimer::timeout, &loop, [&loop, &future] {
        if (future.isFinished())
            loop.quit();
    });
    slice.start();
    // Events of this thread, queued slots of this object included, run while waiting, so other
    // manager methods can be entered before this call returns.
    while (!future.isFinished())
        loop.exec(QEventLoop::AllEvents);
}

QMap<QString, SpectrumCommon::device_info> SpectrumDeviceManage::devicesInfo() const
{
    // A copy taken under the lock, so callers can iterate it while other threads change the map.
    QMutexLocker lock(&mapMutex);
    return devices_info;
}

void SpectrumDeviceManage::measureSpectrum(QString serial_number, SpectrumCommon::MEASURE_MODE mode)
{
    SpectrumCommon::device_info info;
    {
        QMutexLocker lock(&mapMutex);
        auto it = devices_info.find(serial_number);
        if (it == devices_info.end()) {
            lock.unlock();
            qDebug("开始测量,未发现此设备:%s, 返回", qUtf8Printable(serial_number));
            return;
        }
        // The mode is stored in the record as well as in the copy sent with the request.
        it->measure_mode = mode;
        info = *it;
    }
    // Emitted outside the lock and queued to the acquisition thread; the answer arrives later as
    // spectrumDataChanged or spectrumDataError.
    emit reqSpectrumFormat(serial_number, info);
}

void SpectrumDeviceManage::setIntegrationTime(QString serial_number, double integration_time)
{
    Wrapper *driver = nullptr;
    int index = -1;
    {
        QMutexLocker lock(&mapMutex);
        auto it = devices_info.find(serial_number);
        if (it == devices_info.end())
            return;
        // The record keeps milliseconds; the driver call uses device_index as stored by run, not
        // an index taken from the found record.
        it->integration_time = integration_time;
        driver = wrapper;
        index = device_index;
    }
    // Logged in microseconds: 2.5 ms prints 2500.00us.
    qDebug("设置积分时间:%0.2fus", integration_time * 1000.0);
    // Before run has created the driver only the record is updated.
    if (!driver)
        return;
    const int us = millisecondsToMicroseconds(integration_time);
    // Runs on a pool thread while this thread keeps handling events; driverMutex keeps it apart
    // from the manager's other driver calls.
    runInPoolAndWait([this, driver, index, us] {
        QMutexLocker lock(&driverMutex);
        driver->setIntegrationTime(index, us);
    });
}

void SpectrumDeviceManage::setAveragingTime(QString serial_number, int averaging_time)
{
    Wrapper *driver = nullptr;
    int index = -1;
    {
        QMutexLocker lock(&mapMutex);
        auto it = devices_info.find(serial_number);
        if (it == devices_info.end())
            return;
        it->averaging_time = averaging_time;
        driver = wrapper;
        index = device_index;
    }
    if (!driver)
        return;
    // The count goes to the driver unconverted.
    runInPoolAndWait([this, driver, index, averaging_time] {
        QMutexLocker lock(&driverMutex);
        driver->setScansToAverage(index, averaging_time);
    });
}

void SpectrumDeviceManage::deactivateDevice(QString serial_number)
{
    QMutexLocker lock(&mapMutex);
    auto it = devices_info.find(serial_number);
    if (it != devices_info.end())
        it->activated = false;
}

QString SpectrumDeviceManage::activatedSerialNumber()
{
    QMutexLocker lock(&mapMutex);
    // QMap iterates in key order, so with several active records the lowest serial number wins; an
    // empty string means none is active.
    for (auto it = devices_info.cbegin(); it != devices_info.cend(); ++it) {
        if (it->activated)
            return it.key();
    }
    return QString();
}

void SpectrumDeviceManage::run(FramelessWindow *main_window, XProgressWait *wait)
{
    showOverlayText(wait, QStringLiteral("初始化光谱仪设备\n请稍等..."));

    Wrapper *driver = nullptr;
    {
        QMutexLocker lock(&mapMutex);
        // The driver object is created once and reused by later runs.
        if (!wrapper)
            wrapper = new Wrapper;
        driver = wrapper;
    }

    // index and model name of every spectrometer, keyed by serial number
    struct Found
    {
        int index;
        QString name;
    };
    QMap<QString, Found> found;
    {
        QMutexLocker lock(&driverMutex);
        // Opening and querying happen in one locked block, so no other driver call of this manager
        // interleaves with the enumeration.
        const int count = driver->openAllSpectrometers();
        for (int i = 0; i < count; ++i) {
            const QString serial = QString::fromUtf8(driver->getSerialNumber(i).getASCII());
            const QString name = QString::fromUtf8(driver->getName(i).getASCII());
            // A repeated serial number keeps the last index, and the loop below walks serial
            // numbers in key order.
            found.insert(serial, Found{i, name});
        }
    }

    bool chosen = false;
    SpectrumCommon::device_info info;
    // The first device in key order whose freshly read name and serial are both non-empty is
    // chosen; only it gets a record.
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        QString name;
        QString serial;
        {
            QMutexLocker lock(&driverMutex);
            name = QString::fromUtf8(driver->getName(it->index).getASCII());
            serial = QString::fromUtf8(driver->getSerialNumber(it->index).getASCII());
        }
        if (name.isEmpty() || serial.isEmpty())
            continue;
        qDebug("发现设备,型号:%s, 序列号:%s", qUtf8Printable(name), qUtf8Printable(serial));
        info = SpectrumCommon::device_info();
        info.wrapper = driver;
        info.index = it->index;
        info.name = name;
        info.serial_number = serial;
        chosen = true;
        break;
    }

    if (chosen) {
        {
            QMutexLocker lock(&mapMutex);
            device_index = info.index;
        }
        const int index = info.index;

        int integration_us = 0;
        // The lambdas write locals by reference, which holds because runInPoolAndWait returns only
        // after the task has ended.
        runInPoolAndWait([this, driver, index, &integration_us] {
            QMutexLocker lock(&driverMutex);
            integration_us = driver->getIntegrationTime(index);
        });
        // A reading of 0 keeps the record's default; otherwise microseconds become ms, e.g. 100000
        // us gives 100 ms.
        if (integration_us != 0) {
            info.integration_time = integration_us * 0.001;
            qDebug("积分时间:%0.3f", info.integration_time);
        }

        int scans = 0;
        runInPoolAndWait([this, driver, index, &scans] {
            QMutexLocker lock(&driverMutex);
            scans = driver->getScansToAverage(index);
        });
        if (scans != 0) {
            info.averaging_time = scans;
            qDebug("平均次数:%d", scans);
        }

        QVector<double> wavelengths;
        runInPoolAndWait([this, driver, index, &wavelengths] {
            QMutexLocker lock(&driverMutex);
            const DoubleArray array = driver->getWavelengths(index);
            const int n = array.getLength();
            // Values are copied out while the driver's array is still in scope.
            if (n > 0)
                wavelengths = QVector<double>(array.getDoubleValues(), array.getDoubleValues() + n);
        });
        if (!wavelengths.isEmpty()) {
            // Leading zero entries are filled in before storing; an empty read leaves the default
            // wavelengths.
            info.wavelengths = repairWavelengths(wavelengths);
            qDebug("波长长度:%d, 范围:%0.2f~%0.2f", int(info.wavelengths.size()),
                   info.wavelengths.first(), info.wavelengths.last());
        }

        QMutexLocker lock(&mapMutex);
        // A later run with the same serial number replaces the earlier record.
        devices_info.insert(info.serial_number, info);
    }

    showOverlayText(wait, QStringLiteral("初始化光谱仪设备完毕\n请稍后..."));
    qDebug("获取所有设备参数完毕");
    // Emitted also when nothing was chosen, so the receiver gets the map, possibly empty, together
    // with the window and overlay it passed in.
    emit devicesfound(devicesInfo(), main_window, wait);
}

void SpectrumDeviceManage::onResSpectrumFormat(QString serial_number, SpectrumCommon::device_info info)
{
    // Called in the acquisition thread through the direct connection; the serial number also
    // travels inside info.
    Q_UNUSED(serial_number)
    emit spectrumDataChanged(info);
}

void SpectrumDeviceManage::onDeviceStatusError(QString serial_number)
{
    emit spectrumDataError(serial_number);
}

void SpectrumDeviceManage::onActivateDevice(QString serial_number)
{
    QMutexLocker lock(&mapMutex);
    // Activation is refused while another record is active, so this slot never makes a second one
    // active; re-activating the same serial number is allowed.
    for (auto it = devices_info.cbegin(); it != devices_info.cend(); ++it) {
        if (it->activated && it.key() != serial_number)
            return;
    }
    auto it = devices_info.find(serial_number);
    if (it != devices_info.end())
        it->activated = true;
}

void SpectrumDeviceManage::onActivateStateChanged(QString device, bool state)
{
    // Unlike onActivateDevice, this sets the flag as given without looking at other records.
    QMutexLocker lock(&mapMutex);
    auto it = devices_info.find(device);
    if (it != devices_info.end())
        it->activated = state;
}

void SpectrumDeviceManage::stop()
{
}
