/*
 * Tests the spectrum device manager against a simulated driver whose behaviour comes from INI text
 * passed to Wrapper::setSimulationConfigText. The areas covered are device discovery and choice,
 * settings read at opening, wavelength repair, millisecond conversion, activation bookkeeping and
 * measurement with its failure paths. Some tests call the manager directly in the test thread and
 * read its signals through spies. Others use ThreadedManager, which moves the manager into its own
 * QThread and reaches it only through queued invocations and signals. initTestCase points AppPaths
 * at an empty temporary directory, and cleanup resets the simulator after every test, so each test
 * runs only on the configuration it sets itself.
 */
#include "acquisition/driver/wrapper.h"
#include "acquisition/spectrumdevicemanage.h"
#include "acquisition/spectrumworker.h"
#include "common/apppaths.h"
#include "common/xprogresswait.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>
#include <ctime>
#include <limits>
#include <memory>

using Vec = QVector<double>;
using DeviceMap = QMap<QString, SpectrumCommon::device_info>;

namespace {

// Records every overlay text it is given, in the thread that applies it.
class RecordingOverlay : public XProgressWait
{
    Q_OBJECT
public:
    // texts and threads grow together: threads[i] is the thread that applied texts[i].
    QStringList texts;
    QList<QThread *> threads;
public slots:
    // Records the text and the current thread, then hands the text to the base class, so text()
    // afterwards returns the last text applied.
    void setText(QString text)
    {
        texts.append(text);
        threads.append(QThread::currentThread());
        XProgressWait::setText(text);
    }
};

// Waits, processing events, until done() or ms have passed.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // QTest::qWait runs the event loop for 2 ms at a time, so queued signals and timers aimed at
    // this thread are delivered while waiting. The final done() reports whether the condition
    // holds, even after a timeout.
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(2);
    return done();
}

// Returns the CPU time used so far by the calling thread, in milliseconds. For example, 1 s and
// 500000000 ns give 1500.0. Unlike wall time, this does not grow while the thread sleeps waiting
// for events.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// The manager in a device-manager thread of its own, as the program runs it.
struct ThreadedManager
{
    // thread is declared first, so it is built before manager is moved into it and destroyed after
    // the destructor body runs.
    QThread thread;
    SpectrumDeviceManage *manager = new SpectrumDeviceManage;

    ThreadedManager()
    {
        // The move comes before start(), so every event the manager receives is handled in the new
        // thread.
        manager->moveToThread(&thread);
        thread.start();
    }
    ~ThreadedManager()
    {
        // quit() ends the thread's event loop. The manager is deleted only once the thread has
        // finished within 10 s; otherwise it is left undeleted, so it is never deleted while its
        // thread may still be running it.
        thread.quit();
        if (thread.wait(10000))
            delete manager;
    }
    // Discovery as the main window starts it; the answer is queued to the caller's thread.
    DeviceMap open(FramelessWindow *frame = nullptr, XProgressWait *wait = nullptr,
                   QVariantList *pointers = nullptr)
    {
        // receiver lives in the calling thread, so the connection to the manager in the other
        // thread is queued and the lambda runs here. Destroying receiver on return cuts the
        // connection before the captured locals go away.
        QObject receiver;
        DeviceMap devices;
        bool got = false;
        QObject::connect(manager, &SpectrumDeviceManage::devicesfound, &receiver,
                         [&](DeviceMap map, FramelessWindow *f, XProgressWait *w) {
                             devices = map;
                             if (pointers)
                                 *pointers = {QVariant::fromValue(f), QVariant::fromValue(w)};
                             got = true;
                         });
        // A queued invocation by method name runs the slot in the manager's own thread rather than
        // in the caller's thread.
        QMetaObject::invokeMethod(manager, "run", Qt::QueuedConnection,
                                  Q_ARG(FramelessWindow *, frame), Q_ARG(XProgressWait *, wait));
        // If no answer comes within 10 s, the empty map is returned and pointers is left
        // untouched.
        waitUntil([&] { return got; }, 10000);
        return devices;
    }
};

// One simulated device with serial SIM1 and name Model, set to 20000 µs integration. Several tests
// append further simulator keys to this text.
const char *kFastLed = "[simulator]\nspeed_factor=0.01\n[device1]\nserial=SIM1\nname=Model\n"
                       "integration_time_us=20000\n";

} // namespace

class TestSpectrumDeviceManage : public QObject
{
    Q_OBJECT
private slots:
    // The temporary root has no simulator.ini, so only the text given by each test configures the
    // simulator.
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        AppPaths::setRootForTesting(tmp.path());  // no simulator.ini there
    }
    // Runs after every test function, including failed ones, so one test's simulator setup cannot
    // reach the next.
    void cleanup() { Wrapper::resetSimulationConfig(); }
    void cleanupTestCase() { AppPaths::setRootForTesting(QString()); }

    // Each row expects discovery to keep at most one device. It must have both a name and a
    // serial, the smallest serial wins, and index is the driver index of the entry kept. The
    // name_empty_from_read and serial_empty_from_read keys make a field come back empty from the
    // given read onward. A device that fails on its second read is therefore dropped too, not only
    // one that fails on its first.
    void deviceChoice_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("serial");  // empty: no device qualifies
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        const QString two = QStringLiteral("[simulator]\nspeed_factor=0\ndevice_count=2\n");
        QTest::newRow("smallest serial wins")
            << two + "[device1]\nserial=B2\nname=N0\n[device2]\nserial=A1\nname=N1\n"
            << "A1" << 1 << "N1";
        QTest::newRow("empty name passed over")
            << two + "[device1]\nserial=A1\nname_empty_from_read=1\n[device2]\nserial=B2\nname=N1\n"
            << "B2" << 1 << "N1";
        QTest::newRow("name empty on the second read")
            << two + "[device1]\nserial=A1\nname_empty_from_read=2\n[device2]\nserial=B2\nname=N1\n"
            << "B2" << 1 << "N1";
        QTest::newRow("serial empty on the second read")
            << two + "[device1]\nserial=A1\nname=N0\nserial_empty_from_read=2\n[device2]\nserial=B2\nname=N1\n"
            << "B2" << 1 << "N1";
        // With equal serials, the entry at driver index 1 is kept.
        QTest::newRow("same serial twice: the later index")
            << two + "[device1]\nserial=A1\nname=N0\n[device2]\nserial=A1\nname=N1\n"
            << "A1" << 1 << "N1";
        QTest::newRow("only device unnamed")
            << "[simulator]\nspeed_factor=0\n[device1]\nserial=A1\nname_empty_from_read=1\n"
            << QString() << -1 << QString();
        QTest::newRow("only device without serial")
            << "[simulator]\nspeed_factor=0\n[device1]\nserial_empty_from_read=1\n" << QString()
            << -1 << QString();
        QTest::newRow("no device") << "[simulator]\ndevice_count=0\n" << QString() << -1 << QString();
    }
    // run() is called directly in the test thread, so devicesfound is expected exactly once by the
    // time it returns.
    void deviceChoice()
    {
        QFETCH(QString, ini);
        QFETCH(QString, serial);
        QFETCH(int, index);
        QFETCH(QString, name);
        QVERIFY(Wrapper::setSimulationConfigText(ini));
        SpectrumDeviceManage manager;
        QSignalSpy found(&manager, &SpectrumDeviceManage::devicesfound);
        manager.run(nullptr, nullptr);
        QCOMPARE(found.count(), 1);
        const DeviceMap devices = found.at(0).at(0).value<DeviceMap>();
        if (serial.isEmpty()) {
            QVERIFY(devices.isEmpty());
            return;
        }
        QCOMPARE(devices.keys(), QStringList{serial});
        const SpectrumCommon::device_info info = devices.value(serial);
        QCOMPARE(info.serial_number, serial);
        QCOMPARE(info.index, index);
        QCOMPARE(info.name, name);
        QVERIFY(info.wrapper != nullptr);
        // A freshly discovered device has a driver wrapper but is not activated.
        QVERIFY(!info.activated);
    }

    // The device has 16 pixels and wavelength coefficients 400 and 0.5, so the wavelengths run
    // from 400 to 400 + 0.5 × 15 = 407.5. 20000 µs is read back as 20.0 ms. A zero integration
    // time is recorded as -1.0 and zero scans as -1. With no wavelengths the list stays empty and
    // the first and last checks are skipped.
    void openingReadsSettings_data()
    {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<double>("integration");
        QTest::addColumn<int>("averaging");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<double>("first");
        QTest::newRow("healthy") << QString() << 20.0 << 3 << 16 << 400.0;
        QTest::newRow("integration time 0") << "integration_time_zero=1\n" << -1.0 << 3 << 16 << 400.0;
        QTest::newRow("scans 0") << "scans_zero=1\n" << 20.0 << -1 << 16 << 400.0;
        QTest::newRow("no wavelengths") << "empty_wavelengths=1\n" << 20.0 << 3 << 0 << 0.0;
        // Three leading entries are zeroed and then repaired from the spacing of the real ones.
        // The repair extends 401.5 backwards by three steps of 0.5, giving 400 again.
        QTest::newRow("leading zeros repaired") << "leading_zero_wavelengths=3\n" << 20.0 << 3 << 16
                                                << 400.0;
    }
    void openingReadsSettings()
    {
        QFETCH(QString, faults);
        QFETCH(double, integration);
        QFETCH(int, averaging);
        QFETCH(int, pixels);
        QFETCH(double, first);
        QVERIFY(Wrapper::setSimulationConfigText(
            "[simulator]\nspeed_factor=0\n[device1]\nserial=S\npixels=16\n"
            "wavelength_coefficients=400,0.5\nintegration_time_us=20000\nscans_to_average=3\n"
            + faults));
        SpectrumDeviceManage manager;
        QSignalSpy found(&manager, &SpectrumDeviceManage::devicesfound);
        manager.run(nullptr, nullptr);
        const SpectrumCommon::device_info info = found.at(0).at(0).value<DeviceMap>().value("S");
        QCOMPARE(info.integration_time, integration);
        QCOMPARE(info.averaging_time, averaging);
        QCOMPARE(info.wavelengths.size(), pixels);
        if (pixels) {
            QCOMPARE(info.wavelengths.first(), first);
            QCOMPARE(info.wavelengths.last(), 407.5);
        }
        // The record kept by the manager must hold the same wavelengths that were sent in the
        // signal.
        QCOMPARE(manager.devicesInfo().value("S").wavelengths, info.wavelengths);
    }

    // Leading entries at or near zero are rebuilt by stepping backwards from the first real entry,
    // using the spacing between the first two real entries. For example, {0, 0, 10, 12} has
    // spacing 2 and becomes 6, 8, 10, 12. Fewer than two real entries, or zeros that are not
    // leading, leave the input unchanged.
    void wavelengthRepair_data()
    {
        QTest::addColumn<Vec>("in");
        QTest::addColumn<Vec>("out");
        QTest::newRow("three leading zeros") << Vec{0, 0, 0, 400.0, 400.5, 401.0}
                                             << Vec{398.5, 399.0, 399.5, 400.0, 400.5, 401.0};
        QTest::newRow("no zeros") << Vec{400, 401, 402} << Vec{400, 401, 402};
        QTest::newRow("one leading zero") << Vec{0, 400, 402, 404} << Vec{398, 400, 402, 404};
        // 1e-13 and -1e-13 count as zero. From 400 and 401 the step is 1, giving 398 and 399.
        QTest::newRow("nearly zero counts") << Vec{1e-13, -1e-13, 400, 401} << Vec{398, 399, 400, 401};
        QTest::newRow("a zero later is not leading") << Vec{400, 0, 402} << Vec{400, 0, 402};
        QTest::newRow("all zeros") << Vec{0, 0, 0} << Vec{0, 0, 0};
        QTest::newRow("single real entry") << Vec{0, 0, 500} << Vec{0, 0, 500};
        QTest::newRow("one zero") << Vec{0} << Vec{0};
        QTest::newRow("empty") << Vec{} << Vec{};
        QTest::newRow("exactly two real entries") << Vec{0, 0, 10, 12} << Vec{6, 8, 10, 12};
    }
    void wavelengthRepair()
    {
        QFETCH(Vec, in);
        QFETCH(Vec, out);
        QCOMPARE(SpectrumDeviceManage::repairWavelengths(in), out);
    }

    // Milliseconds are multiplied by 1000 and truncated, then held within [60, 100000000] µs. For
    // example, 12.3456 ms gives 12345 µs. NaN goes to the lower bound and infinity to the upper.
    void microseconds_data()
    {
        QTest::addColumn<double>("ms");
        QTest::addColumn<int>("us");
        QTest::newRow("1.001 ms") << 1.001 << 1001;
        QTest::newRow("12.3456 ms truncates") << 12.3456 << 12345;
        // 0.29 has no exact binary value. The conversion must still give 290, not 289.
        QTest::newRow("0.29 ms despite binary rounding") << 0.29 << 290;
        QTest::newRow("whole ms") << 10.0 << 10000;
        QTest::newRow("lowest") << 0.06 << 60;
        QTest::newRow("below lowest") << 0.001 << 60;
        QTest::newRow("zero") << 0.0 << 60;
        QTest::newRow("negative") << -5.0 << 60;
        QTest::newRow("highest") << 100000.0 << 100000000;
        QTest::newRow("huge does not overflow") << 1e12 << 100000000;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 100000000;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 60;
    }
    void microseconds()
    {
        QFETCH(double, ms);
        QFETCH(int, us);
        QCOMPARE(SpectrumDeviceManage::millisecondsToMicroseconds(ms), us);
    }

    // The manager keeps the millisecond value as given (12.3456), while the driver receives the
    // truncated 12345 µs.
    void settingsReachTheDriver()
    {
        QVERIFY(Wrapper::setSimulationConfigText(kFastLed));
        SpectrumDeviceManage manager;
        manager.run(nullptr, nullptr);
        manager.setIntegrationTime("SIM1", 12.3456);
        manager.setAveragingTime("SIM1", 7);
        SpectrumCommon::device_info info = manager.devicesInfo().value("SIM1");
        QCOMPARE(info.integration_time, 12.3456);
        QCOMPARE(info.averaging_time, 7);
        QCOMPARE(info.wrapper->getIntegrationTime(info.index), 12345);
        QCOMPARE(info.wrapper->getScansToAverage(info.index), 7);
        // an unknown device changes nothing
        manager.setIntegrationTime("nobody", 50);
        manager.setAveragingTime("nobody", 2);
        // info is a copy made earlier, but its wrapper reads the live driver setting, so this
        // check sees any change made through the unknown serial.
        QCOMPARE(info.wrapper->getIntegrationTime(info.index), 12345);
        QCOMPARE(manager.devicesInfo().keys(), QStringList{"SIM1"});
    }

    // Two entries: a second opening finds another device and keeps the first entry.
    void activation()
    {
        // One manager, two runs with different simulator configurations: the second discovery adds
        // B2 next to A1.
        SpectrumDeviceManage manager;
        QVERIFY(Wrapper::setSimulationConfigText("[simulator]\nspeed_factor=0\n[device1]\nserial=A1\n"));
        manager.run(nullptr, nullptr);
        QVERIFY(Wrapper::setSimulationConfigText("[simulator]\nspeed_factor=0\n[device1]\nserial=B2\n"));
        manager.run(nullptr, nullptr);
        QCOMPARE(manager.devicesInfo().keys(), (QStringList{"A1", "B2"}));

        QCOMPARE(manager.activatedSerialNumber(), QString());
        manager.onActivateDevice("B2");
        QCOMPARE(manager.activatedSerialNumber(), QString("B2"));
        // onActivateDevice only activates when no device is active or when the same serial is
        // already active. onActivateStateChanged sets the flag whatever the others' state.
        manager.onActivateDevice("A1");  // another one is active: no change
        QVERIFY(!manager.devicesInfo().value("A1").activated);
        manager.onActivateDevice("B2");  // itself again: stays
        QVERIFY(manager.devicesInfo().value("B2").activated);
        manager.onActivateStateChanged("A1", true);  // regardless of the others
        QCOMPARE(manager.activatedSerialNumber(), QString("A1"));  // first in key order
        manager.deactivateDevice("A1");
        QCOMPARE(manager.activatedSerialNumber(), QString("B2"));
        manager.onActivateStateChanged("B2", false);
        QCOMPARE(manager.activatedSerialNumber(), QString());
        // Unknown serials are ignored by all three calls and add no entry, as the final size check
        // confirms.
        manager.onActivateStateChanged("C3", true);
        manager.onActivateDevice("C3");
        manager.deactivateDevice("C3");
        QCOMPARE(manager.activatedSerialNumber(), QString());
        QCOMPARE(manager.devicesInfo().size(), 2);
    }

    // An unknown serial triggers no format request. A known one triggers exactly one request and
    // stores the measure mode in that device's record.
    void unknownDeviceIsNotMeasured()
    {
        QVERIFY(Wrapper::setSimulationConfigText(kFastLed));
        SpectrumDeviceManage manager;
        manager.run(nullptr, nullptr);
        QSignalSpy req(&manager, &SpectrumDeviceManage::reqSpectrumFormat);
        manager.measureSpectrum("nobody", SpectrumCommon::MM_SINGLE);
        QCOMPARE(req.count(), 0);
        manager.measureSpectrum("SIM1", SpectrumCommon::MM_CONTINUE);
        QCOMPARE(req.count(), 1);
        QCOMPARE(manager.devicesInfo().value("SIM1").measure_mode, SpectrumCommon::MM_CONTINUE);
    }

    // Discovery in the device-manager thread: overlay texts in the GUI thread, the
    // two pointers back unchanged through the queued answer.
    void discoveryInItsThread()
    {
        QVERIFY(Wrapper::setSimulationConfigText(kFastLed));
        ThreadedManager rig;
        RecordingOverlay overlay;
        // This pointer is only carried through the queued call and compared afterwards, never
        // dereferenced by the test.
        FramelessWindow *frame = reinterpret_cast<FramelessWindow *>(quintptr(0x1234));
        QVariantList pointers;
        const DeviceMap devices = rig.open(frame, &overlay, &pointers);
        QCOMPARE(devices.keys(), QStringList{"SIM1"});
        QCOMPARE(pointers.value(0).value<FramelessWindow *>(), frame);
        QCOMPARE(pointers.value(1).value<XProgressWait *>(), static_cast<XProgressWait *>(&overlay));
        QCOMPARE(overlay.texts, (QStringList{QStringLiteral("初始化光谱仪设备\n请稍等..."),
                                             QStringLiteral("初始化光谱仪设备完毕\n请稍后...")}));
        // run() executes in the manager's thread, yet each text must be applied in this test
        // thread.
        for (QThread *t : overlay.threads)
            QCOMPARE(t, QThread::currentThread());
        QCOMPARE(overlay.text(), QStringLiteral("初始化光谱仪设备完毕\n请稍后..."));
    }

    // measureSpectrum -> acquisition thread -> spectrumDataChanged, and the failure paths.
    void acquisitionAndFailures()
    {
        // The call counts line up with the measure() calls below: the second gets an empty
        // spectrum, and from the fourth on the device is offline.
        QVERIFY(Wrapper::setSimulationConfigText(
            QString::fromLatin1(kFastLed) + "spectrum_empty_at_call=2\noffline_from_call=4\n"));
        ThreadedManager rig;
        const DeviceMap devices = rig.open();
        QCOMPARE(devices.size(), 1);
        // answers queued to this thread, as to the main window
        QList<SpectrumCommon::device_info> data;
        QStringList error;
        connect(rig.manager, &SpectrumDeviceManage::spectrumDataChanged, this,
                [&](SpectrumCommon::device_info info) { data.append(info); });
        connect(rig.manager, &SpectrumDeviceManage::spectrumDataError, this,
                [&](QString serial) { error.append(serial); });
        // Sends one request and waits for its answer, either data or an error. It then waits 20 ms
        // more to make sure no second answer follows.
        auto measure = [&](SpectrumCommon::MEASURE_MODE mode) {
            const int before = data.count() + error.count();
            rig.manager->measureSpectrum("SIM1", mode);
            QVERIFY(waitUntil([&] { return data.count() + error.count() > before; }, 10000));
            QTest::qWait(20);  // nothing else follows
            QCOMPARE(data.count() + error.count(), before + 1);
        };

        measure(SpectrumCommon::MM_CONTINUE);
        QCOMPARE(data.count(), 1);
        const SpectrumCommon::device_info info = data.at(0);
        QCOMPARE(info.serial_number, QString("SIM1"));
        QCOMPARE(info.measure_mode, SpectrumCommon::MM_CONTINUE);
        // The device in kFastLed yields 2048 values, matching its 2048 wavelengths.
        QCOMPARE(info.raw_spectrum.size(), 2048);
        QCOMPARE(info.wavelengths.size(), 2048);

        measure(SpectrumCommon::MM_SINGLE);  // empty once: only the error path
        QCOMPARE(data.count(), 1);
        QCOMPARE(error.count(), 1);
        QCOMPARE(error.at(0), QString("SIM1"));

        measure(SpectrumCommon::MM_SINGLE);  // back again
        QCOMPARE(data.count(), 2);
        QCOMPARE(data.at(1).measure_mode,
                 SpectrumCommon::MM_SINGLE);

        // Both offline calls take the error path, so errors go from 1 to 3 while data stays at 2.
        measure(SpectrumCommon::MM_CONTINUE);  // offline from here on
        measure(SpectrumCommon::MM_CONTINUE);
        QCOMPARE(data.count(), 2);
        QCOMPARE(error.count(), 3);
        // the device layer's record keeps no spectrum of its own
        QVERIFY(rig.manager->devicesInfo().value("SIM1").raw_spectrum.isEmpty());
    }

    // A spectrum shorter than the wavelength list still arrives and is processed
    // within its own length.
    void lengthMismatchPassesThrough()
    {
        // spectrum_length_delta=-5 makes the spectrum 5 values shorter than the 2048 wavelengths,
        // so 2043 values arrive.
        QVERIFY(Wrapper::setSimulationConfigText(
            QString::fromLatin1(kFastLed) + "spectrum_length_delta=-5\n"));
        ThreadedManager rig;
        const DeviceMap devices = rig.open();
        QCOMPARE(devices.value("SIM1").wavelengths.size(), 2048);
        SpectrumCommon::device_info received;
        connect(rig.manager, &SpectrumDeviceManage::spectrumDataChanged, this,
                [&](SpectrumCommon::device_info info) { received = info; });
        rig.manager->measureSpectrum("SIM1", SpectrumCommon::MM_SINGLE);
        QVERIFY(waitUntil([&] { return !received.raw_spectrum.isEmpty(); }, 10000));
        QCOMPARE(received.raw_spectrum.size(), 2043);

        // The reference arrays keep the full 2048 length; processing must stop at the spectrum's
        // 2043 values.
        received.dark = Vec(2048, 1500.0);
        received.reference = Vec(2048, 30000.0);
        received.calibration = Vec(2048, 1.0);
        // With all three observer curves equal, X = Y = Z, so chromaticity x = X / (X + Y + Z) =
        // 1/3.
        received.observer_x = received.observer_y = received.observer_z = Vec(2048, 1.0);
        received.color_start_index = 1;
        received.color_end_index = 2046;
        received.smoothing_time = 3;
        QVERIFY(SpectrumWorker::processSpectrum(received));
        QCOMPARE(received.power.size(), 2043);
        QCOMPARE(received.transmission.size(), 2043);
        QVERIFY(std::fabs(received.chromaticity_x - 1.0 / 3) < 1e-9);
    }

    // A direct call waits for its pool task without holding the lock and without
    // spinning: a re-entrant call from the wait completes, events keep flowing.
    void directCallWaitIsReentrant()
    {
        // Every driver call now takes 400 ms, which gives the wait inside setIntegrationTime time
        // for the timers below to fire.
        QVERIFY(Wrapper::setSimulationConfigText(
            QString::fromLatin1(kFastLed) + "call_latency_ms=400\n"));
        ThreadedManager rig;
        QCOMPARE(rig.open().size(), 1);

        bool nestedDone = false;
        QString nestedActive;
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(20);
        // Fires 50 ms into the outer call. It can only run if that call keeps processing events in
        // this thread while it waits.
        QTimer::singleShot(50, this, [&] {
            rig.manager->setAveragingTime("SIM1", 4);  // nested wait inside the outer one
            nestedActive = rig.manager->activatedSerialNumber();
            rig.manager->deactivateDevice("SIM1");
            nestedDone = true;
        });
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = threadCpuMs();
        // A direct call from the test thread on a manager that lives in another thread; it returns
        // only after its own task is done.
        rig.manager->setIntegrationTime("SIM1", 30.0);
        const double cpu = threadCpuMs() - cpuBefore;
        const qint64 elapsed = clock.elapsed();
        QVERIFY(nestedDone);
        // No device was ever activated, so the nested query returns an empty serial.
        QCOMPARE(nestedActive, QString());
        // 400 ms at 20 ms per tick would give about 20 ticks. At least 5 shows that the event loop
        // kept running during the wait.
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
        // CPU use under half the elapsed time shows that the wait sleeps rather than polls in a
        // loop.
        QVERIFY2(cpu < elapsed * 0.5, qPrintable(QString("%1 ms CPU in %2 ms").arg(cpu).arg(elapsed)));
        const auto info = rig.manager->devicesInfo().value("SIM1");
        QCOMPARE(info.integration_time, 30.0);
        QCOMPARE(info.averaging_time, 4);
        QCOMPARE(info.wrapper->getScansToAverage(info.index), 4);
    }

private:
    // The temporary directory lives as long as the test object and is removed when the object is
    // destroyed.
    QTemporaryDir tmp;
};

// Generates main(), which runs every private slot. The moc include is needed because the Q_OBJECT
// classes are declared in this .cpp file.
QTEST_MAIN(TestSpectrumDeviceManage)
#include "tst_spectrumdevicemanage.moc"
