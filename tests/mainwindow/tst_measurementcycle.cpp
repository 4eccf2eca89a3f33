/*
 * Drives a MainWindow built by MainWindowFixture through its measurement cycle and checks the
 * results. The areas covered are the idle and running state machine of the measure and single
 * buttons and their menu actions, the modes emitted through measureModeChanged, and the stop and
 * settings commands cached while a run is in progress. Further tests cover count limits, request
 * intervals, timeouts, device loss, device switching and the device list at start-up. Each test
 * builds its own fixture and acts only through the window's click and trigger methods. Spectra and
 * requests arrive through the event loop, so most checks first wait for idle and then wait a
 * little longer, letting any extra emission show up before counts are compared.
 */
#include "mainwindowfixture.h"

#include "acquisition/spectrumdevicemanage.h"
#include "eqe/spectrumeqeform.h"
#include "lifetest/ledlifetestform.h"
#include "mainwindow/globaloptionssettingsdialog.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

// Lets MEASURE_MODE travel inside a QVariant, which is how QSignalSpy stores each argument and how
// emittedModes reads it back.
Q_DECLARE_METATYPE(SpectrumCommon::MEASURE_MODE)

namespace {
// Turns every recorded measureModeChanged emission, in order, into its mode as an int so a spy can
// be compared with the table's QList<int> column; a spy that saw nothing gives an empty list.
QList<int> emittedModes(const QSignalSpy &spy)
{
    QList<int> modes;
    for (const QList<QVariant> &args : spy)
        modes << args.at(0).value<SpectrumCommon::MEASURE_MODE>();
    return modes;
}

} // namespace

class TestMeasurementCycle : public QObject
{
    Q_OBJECT

private slots:
    // The runtime registration has to happen before any QSignalSpy on measureModeChanged is built,
    // because the spy can record only argument types the meta-type system knows.
    void initTestCase() { qRegisterMetaType<SpectrumCommon::MEASURE_MODE>(); }

    // The state machine as a table: a start state, one event, then the status,
    // mode, buttons and the request modes emitted by that event alone.
    void stateMachine_data()
    {
        // Start names combine "idle" or "running" with "continuous" or "single"; stateMachine
        // reads the prefix and the suffix separately to reach that state.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("measureText");
        QTest::addColumn<QString>("measureState");
        QTest::addColumn<bool>("buttonsEnabled");
        QTest::addColumn<bool>("actionsEnabled");
        // Modes emitted by the event alone, in emission order, as ints so they compare with
        // emittedModes.
        QTest::addColumn<QList<int>>("emitted");
        // Number of CMD_STOP entries left in cachedCommands right after the event.
        QTest::addColumn<int>("cachedStops");

        const int R = SpectrumCommon::MS_RUNNING, I = SpectrumCommon::MS_IDLE;
        const int S = SpectrumCommon::MM_SINGLE, C = SpectrumCommon::MM_CONTINUE;
        const int STOP = SpectrumCommon::MM_STOP;
        // From idle continuous a measure click starts a continuous run: the measure button
        // switches to its stop state, both buttons stay usable, the menu actions lock, and exactly
        // one continuous request goes out.
        QTest::newRow("idle continuous, measure") << "idle-continuous" << "measure" << R << C << "停止" << "stop" << true << false << QList<int>{C} << 0;
        QTest::newRow("idle single, measure") << "idle-single" << "measure" << R << S << "开始" << "start" << true << false << QList<int>{S} << 0;
        // A single click from idle runs one single measurement: both buttons are disabled until it
        // ends, while the menu actions stay enabled.
        QTest::newRow("idle continuous, single") << "idle-continuous" << "single" << R << S << "开始" << "start" << false << true << QList<int>{S} << 0;
        QTest::newRow("idle single, single") << "idle-single" << "single" << R << S << "开始" << "start" << false << true << QList<int>{S} << 0;
        // Measuring again while continuous is running emits nothing and caches one stop, which
        // ends the run at the end of its cycle; the next row shows that a second click adds no
        // second stop.
        QTest::newRow("running continuous, measure") << "running-continuous" << "measure" << R << C << "停止" << "stop" << true << false << QList<int>{} << 1;
        QTest::newRow("running continuous, measure twice") << "running-continuous" << "measure-twice" << R << C << "停止" << "stop" << true << false << QList<int>{} << 1;
        // A single click during a continuous run switches the mode to single and emits STOP
        // instead of caching a stop.
        QTest::newRow("running continuous, single") << "running-continuous" << "single" << R << S << "停止" << "stop" << true << false << QList<int>{STOP} << 0;
        QTest::newRow("running single, measure") << "running-single" << "measure" << R << S << "开始" << "start" << true << false << QList<int>{} << 0;
        // Menu actions used while idle only change the mode and the checked action; nothing starts
        // and nothing is emitted.
        QTest::newRow("idle continuous, single action") << "idle-continuous" << "single-action" << I << S << "开始" << "start" << true << true << QList<int>{} << 0;
        QTest::newRow("idle single, continuous action") << "idle-single" << "continuous-action" << I << C << "开始" << "start" << true << true << QList<int>{} << 0;
    }
    // Reaches the start state, attaches the spy, fires one event and compares every visible result
    // with the row. It then brings the window back to idle so that each row also checks the way
    // out of its state.
    void stateMachine()
    {
        QFETCH(QString, start);
        QFETCH(QString, event);
        QFETCH(int, status);
        QFETCH(int, mode);
        QFETCH(QString, measureText);
        QFETCH(QString, measureState);
        QFETCH(bool, buttonsEnabled);
        QFETCH(bool, actionsEnabled);
        QFETCH(QList<int>, emitted);
        QFETCH(int, cachedStops);

        // Slow exposures keep a run in its first cycle while the event is checked.
        MainWindowFixture f(1, 1.0);
        MainWindow *w = f.window.get();
        // The window is taken to start in continuous mode, so only the single start states need an
        // action before any run.
        if (start.endsWith(QLatin1String("single")))
            w->triggerMeasureAction(SpectrumCommon::MM_SINGLE);
        if (start.startsWith(QLatin1String("running")))
            w->clickMeasure();

        // Made after the start state is set up, so requests emitted while reaching it are not
        // counted against the event.
        QSignalSpy spy(w, &MainWindow::measureModeChanged);
        if (event == QLatin1String("measure")) {
            w->clickMeasure();
        } else if (event == QLatin1String("measure-twice")) {
            w->clickMeasure();
            w->clickMeasure();
        } else if (event == QLatin1String("single")) {
            w->clickMeasureSingle();
        } else if (event == QLatin1String("single-action")) {
            w->triggerMeasureAction(SpectrumCommon::MM_SINGLE);
        } else {
            w->triggerMeasureAction(SpectrumCommon::MM_CONTINUE);
        }

        QCOMPARE(w->measureStatus(), status);
        QCOMPARE(w->measureMode(), mode);
        QToolButton *measure = f.button("toolButtonMeasure");
        QCOMPARE(measure->text(), measureText);
        QCOMPARE(measure->property("state").toString(), measureState);
        QCOMPARE(measure->isEnabled(), buttonsEnabled);
        QCOMPARE(f.button("toolButtonMeasureSingle")->isEnabled(), buttonsEnabled);
        // All menu actions share one enabled state.
        for (QAction *a : measure->menu()->actions())
            QCOMPARE(a->isEnabled(), actionsEnabled);
        // Action 0 is continuous and action 1 is single; whichever matches the mode must be
        // checked.
        QCOMPARE(measure->menu()->actions().at(mode == SpectrumCommon::MM_CONTINUE ? 0 : 1)->isChecked(), true);
        QCOMPARE(emittedModes(spy), emitted);
        int stops = 0;
        // Only stop commands are counted; other cached commands are ignored here.
        for (const MainWindow::pending_command &c : w->cachedCommands())
            stops += c.kind == MainWindow::CMD_STOP;
        QCOMPARE(stops, cachedStops);

        // Every run comes back to idle with the buttons and actions usable.
        if (w->measureStatus() == SpectrumCommon::MS_RUNNING && w->measureMode() == SpectrumCommon::MM_CONTINUE
            && cachedStops == 0)
            w->clickMeasure();
        // 15 s covers the slow exposures this fixture was built with.
        QVERIFY(f.waitIdle(15000));
        QVERIFY(measure->isEnabled());
        QVERIFY(f.button("toolButtonMeasureSingle")->isEnabled());
        QCOMPARE(measure->text(), QStringLiteral("开始"));
        // Reaching idle must empty the command cache, including any stop that was never needed.
        QVERIFY(w->cachedCommands().isEmpty());
    }

    // One single measurement must produce exactly one updateData, one update on each application
    // page, a shown count of "1", and a device_info that carries the device, the mode and a
    // spectrum sized like its wavelength axis.
    void singleMeasurementReachesEveryPageOnce()
    {
        MainWindowFixture f;
        QSignalSpy updates(f.window.get(), &MainWindow::updateData);
        f.window->clickMeasureSingle();
        QVERIFY(f.waitIdle());
        // The short wait after idle lets a duplicate emission arrive before the counts are taken.
        QTest::qWait(50);
        QCOMPARE(updates.size(), 1);
        QCOMPARE(f.window->eqePage()->updateCount(), 1);
        QCOMPARE(f.window->lifeTestPage()->updateCount(), 1);
        QCOMPARE(f.shownCount(), QStringLiteral("1"));
        const auto info = updates.at(0).at(0).value<SpectrumCommon::device_info>();
        QCOMPARE(info.serial_number, QStringLiteral("SIM1"));
        QCOMPARE(info.measure_mode, SpectrumCommon::MM_SINGLE);
        QCOMPARE(info.raw_spectrum.size(), info.wavelengths.size());
        // The raw spectrum stays in the main window's record for the captures.
        QCOMPARE(f.window->activatedDeviceEntry()->info.raw_spectrum, info.raw_spectrum);
    }

    // A maximum count of 2 set through the options dialog must end a continuous run after exactly
    // two spectra, with a log line, and a second run must count from zero again.
    void maximumCountStopsAfterExactlyN()
    {
        MainWindowFixture f;
        emit f.window->globalOptionsDialog()->cycleStopTimeChanged(2);
        QSignalSpy updates(f.window.get(), &MainWindow::updateData);
        f.window->clickMeasure();
        QVERIFY(f.waitIdle());
        // Gives a third spectrum time to show up if the limit were late.
        QTest::qWait(100);
        QCOMPARE(updates.size(), 2);
        QCOMPARE(f.shownCount(), QStringLiteral("2"));
        // value(0) is empty when there are no system log lines, so a missing line fails the
        // comparison instead of crashing.
        QCOMPARE(f.logLines(QStringLiteral("系统")).value(0), QStringLiteral("达到最大测量次数后停止"));
        // A second run counts from zero again.
        updates.clear();
        f.window->clickMeasure();
        QVERIFY(f.waitIdle());
        QTest::qWait(100);
        QCOMPARE(updates.size(), 2);
    }

    // Stopping a continuous run takes effect at the end of the current cycle: right after the stop
    // click the status is still running, and once idle no further spectrum arrives.
    void continuousRunStopsAtTheEndOfTheCycle()
    {
        MainWindowFixture f;
        QSignalSpy updates(f.window.get(), &MainWindow::updateData);
        f.window->clickMeasure();
        // Three spectra prove the run is really cycling before the stop is clicked.
        QTRY_VERIFY_WITH_TIMEOUT(updates.size() >= 3, 10000);
        f.window->clickMeasure();
        QCOMPARE(f.window->measureStatus(), int(SpectrumCommon::MS_RUNNING));
        QVERIFY(f.waitIdle());
        const int seen = updates.size();
        QTest::qWait(150);
        QCOMPARE(updates.size(), seen); // no request after the stop
        QCOMPARE(f.button("toolButtonMeasure")->text(), QStringLiteral("开始"));
    }

    // A stop that was never used must not end the next run after one spectrum.
    void staleStopDoesNotEndALaterRun()
    {
        // Sequence: start a continuous run, cache a stop, then turn the run into a single one. The
        // run ends with that spectrum and the unused stop must be discarded, so a later continuous
        // run keeps going past three spectra.
        MainWindowFixture f(1, 0.5);
        f.window->clickMeasure();
        f.window->clickMeasure();  // stop cached
        f.window->clickMeasureSingle(); // the run becomes single and ends with it
        QVERIFY(f.waitIdle());
        QVERIFY(f.window->cachedCommands().isEmpty());
        // The mode is still single after the last step, so it is switched back before the next
        // run.
        f.window->triggerMeasureAction(SpectrumCommon::MM_CONTINUE);
        QSignalSpy updates(f.window.get(), &MainWindow::updateData);
        f.window->clickMeasure();
        QTRY_VERIFY_WITH_TIMEOUT(updates.size() >= 3, 10000);
        QCOMPARE(f.window->measureStatus(), int(SpectrumCommon::MS_RUNNING));
        f.window->clickMeasure();
        QVERIFY(f.waitIdle());
    }

    // Idle settings are applied to the activated entry, the device manager and the experiment file
    // at once. During a run they are cached and applied when the cycle ends, and once more when a
    // stop brings the run back to idle. Smoothing is stored at once in any state, and unknown
    // serial numbers are ignored.
    void settingsWhileIdleAndRunning()
    {
        MainWindowFixture f(1, 0.2);
        MainWindow *w = f.window.get();
        SpectrumDevicePanelForm *panel = f.panel();
        QSignalSpy updates(w, &MainWindow::updateData);

        // Idle: applied at once and stored without truncation.
        emit panel->integrationTimeChanged(QStringLiteral("SIM1"), 12.5);
        QCOMPARE(w->activatedDeviceEntry()->info.integration_time, 12.5);
        QCOMPARE(w->deviceManager()->devicesInfo().value(QStringLiteral("SIM1")).integration_time, 12.5);
        // The experiment file keeps the decimal part, so 12.5 is written as "12.5" and not cut to
        // an integer.
        QCOMPARE(currentExperimentValue(f.dir.path(), QStringLiteral("IntegrationTime")), QStringLiteral("12.5"));

        // Running: cached, the spectrum of the cycle still used the old value.
        w->clickMeasure();
        emit panel->integrationTimeChanged(QStringLiteral("SIM1"), 20.0);
        emit panel->averagingTimeChanged(QStringLiteral("SIM1"), 3);
        // One cached command per changed setting, and none is applied while the first cycle runs.
        QCOMPARE(w->cachedCommands().size(), 2);
        QCOMPARE(w->activatedDeviceEntry()->info.integration_time, 12.5);
        QTRY_VERIFY_WITH_TIMEOUT(w->cachedCommands().isEmpty(), 10000);
        // The first spectrum of the run was taken with the value in force when the run began.
        QCOMPARE(updates.at(0).at(0).value<SpectrumCommon::device_info>().integration_time, 12.5);
        QCOMPARE(w->activatedDeviceEntry()->info.integration_time, 20.0);
        QCOMPARE(w->activatedDeviceEntry()->info.averaging_time, 3);
        // Whole values are written without a decimal point, e.g. 20.0 becomes "20".
        QCOMPARE(currentExperimentValue(f.dir.path(), QStringLiteral("IntegrationTime")), QStringLiteral("20"));
        QCOMPARE(currentExperimentValue(f.dir.path(), QStringLiteral("Averaging")), QStringLiteral("3"));
        QTRY_VERIFY_WITH_TIMEOUT(updates.size() >= 2, 10000);
        w->clickMeasure();
        QVERIFY(f.waitIdle());
        // Spectra after the cached commands are applied carry the new averaging.
        QCOMPARE(updates.last().at(0).value<SpectrumCommon::device_info>().averaging_time, 3);

        // A change cached behind a stop is applied when the run returns to idle.
        w->clickMeasure();
        // The second click caches a stop, so the integration change made next is cached behind it
        // and applied when the run returns to idle.
        w->clickMeasure();
        emit panel->integrationTimeChanged(QStringLiteral("SIM1"), 30.0);
        QVERIFY(f.waitIdle());
        QVERIFY(w->cachedCommands().isEmpty());
        QCOMPARE(w->activatedDeviceEntry()->info.integration_time, 30.0);
        QCOMPARE(currentExperimentValue(f.dir.path(), QStringLiteral("IntegrationTime")), QStringLiteral("30"));

        // Smoothing applies in any state and is only stored.
        emit panel->smoothingTimeChanged(QStringLiteral("SIM1"), 4);
        QCOMPARE(w->activatedDeviceEntry()->info.smoothing_time, 4);
        QCOMPARE(currentExperimentValue(f.dir.path(), QStringLiteral("Smoothing")), QStringLiteral("4"));
        // A serial number without a device changes nothing.
        emit panel->integrationTimeChanged(QStringLiteral("NOPE"), 99.0);
        QCOMPARE(w->activatedDeviceEntry()->info.integration_time, 30.0);
    }

    // With a 200 ms interval set, every pair of consecutive measureModeChanged emissions must be
    // at least 200 ms apart. The timestamps come from a lambda connected to the window.
    void intervalSeparatesRequests()
    {
        MainWindowFixture f;
        emit f.window->globalOptionsDialog()->cycleSpanceTimeChanged(200);
        QList<qint64> times;
        QElapsedTimer clock;
        clock.start();
        connect(f.window.get(), &MainWindow::measureModeChanged, f.window.get(),
                [&](SpectrumCommon::MEASURE_MODE) { times << clock.elapsed(); });
        f.window->clickMeasure();
        QTRY_VERIFY_WITH_TIMEOUT(times.size() >= 4, 10000);
        f.window->clickMeasure();
        QVERIFY(f.waitIdle());
        // Every recorded pair is checked, including emissions made while the run stops; the gap is
        // printed when a pair fails.
        for (int i = 1; i < times.size(); ++i)
            QVERIFY2(times[i] - times[i - 1] >= 200, qPrintable(QString::number(times[i] - times[i - 1])));
    }

    // waitMs must wait in wall time without busy-looping: 300 ms must pass, but the process may
    // use less than 100 ms of CPU time, whereas a spin loop would use close to 300.
    void waitMsDoesNotSpin()
    {
        QElapsedTimer wall;
        wall.start();
        const clock_t cpu0 = clock();
        MainWindow::waitMs(300);
        // clock() counts process CPU ticks; dividing by CLOCKS_PER_SEC and multiplying by 1000
        // gives milliseconds.
        const double cpuMs = double(clock() - cpu0) * 1000.0 / CLOCKS_PER_SEC;
        QVERIFY(wall.elapsed() >= 300);
        QVERIFY2(cpuMs < 100.0, qPrintable(QString::number(cpuMs)));
    }

    // A spectrum that does not come back in time ends the run; when it comes
    // later it is dropped and never counted in the next run.
    void hangBoundAndLateSpectrum()
    {
        // A 1500 ms exposure against a 300 ms cycle timeout makes the first run time out and log a
        // line containing the timeout text. The exposure still comes back later, and it must be
        // dropped rather than counted in the next single run.
        MainWindowFixture f(1, 1.0);
        MainWindow *w = f.window.get();
        emit f.panel()->integrationTimeChanged(QStringLiteral("SIM1"), 1500.0);
        w->setCycleTimeout(300);
        QSignalSpy updates(w, &MainWindow::updateData);
        w->clickMeasure();
        QVERIFY(f.waitIdle(2000));
        QVERIFY(f.logLines(QStringLiteral("系统")).value(0).contains(QStringLiteral("超时")));
        QVERIFY(f.button("toolButtonMeasure")->isEnabled());

        emit f.panel()->integrationTimeChanged(QStringLiteral("SIM1"), 10.0);
        w->setCycleTimeout(0);
        // The exposure is now 10 ms, so only the late spectrum from the timed-out run could add a
        // second update.
        w->clickMeasureSingle(); // queued behind the late exposure
        QVERIFY(f.waitIdle(10000));
        QTest::qWait(200);
        // Exactly one update, and it is the single run's own, which the check of measure_mode in
        // the data confirms.
        QCOMPARE(updates.size(), 1);
        const auto info = updates.at(0).at(0).value<SpectrumCommon::device_info>();
        QCOMPARE(info.measure_mode, SpectrumCommon::MM_SINGLE);
        QCOMPARE(f.shownCount(), QStringLiteral("1"));
    }

    void offlineDuringARun()
    {
        // With this fixture the run delivers two spectra and then the device is reported offline.
        // The window logs it, shows a critical box, disables every toolbar button, marks the panel
        // offline and clears the active serial number.
        MainWindowFixture f(1, 0.02, 3);
        QSignalSpy updates(f.window.get(), &MainWindow::updateData);
        f.window->clickMeasure();
        QVERIFY(f.waitIdle());
        QTest::qWait(100);
        QCOMPARE(updates.size(), 2);
        QCOMPARE(f.logLines(QStringLiteral("系统")).value(0), QStringLiteral("[SIM1]设备已离线"));
        QCOMPARE(f.boxes.last().kind, UiSeam::BoxKind::Critical);
        QCOMPARE(f.boxes.last().title, QStringLiteral("严重错误"));
        QCOMPARE(f.boxes.last().text, QStringLiteral("设备状态异常\n请重启软件!!!"));
        // The failure message names the button, so a failure shows which one stayed enabled.
        for (const char *name : {"toolButtonMeasure", "toolButtonMeasureSingle", "toolButtonSettings",
                                 "toolButtonSpectrum", "toolButtonTimeSeries",
                                 "toolButtonRadiometricCalibration", "toolButtonExternalDevices"})
            QVERIFY2(!f.button(name)->isEnabled(), name);
        QVERIFY(f.panel()->isOffline());
        QVERIFY(f.window->deviceManager()->activatedSerialNumber().isEmpty());
        // Measuring is refused from now on.
        f.boxes.clear();
        f.window->clickMeasureSingle();
        QCOMPARE(f.boxes.value(0).text, QStringLiteral("无设备连接"));
    }

    // A device failure reported while nothing runs: a log line and the box,
    // nothing disabled, the device stays active.
    void offlineWhileIdleOnlyReports()
    {
        // The same device error raised while idle only reports it: the window shows the log line
        // and the critical box and leaves the buttons, the panel and the active device as they
        // were.
        MainWindowFixture f;
        MainWindow *w = f.window.get();
        emit w->deviceManager()->spectrumDataError(QStringLiteral("SIM1"));
        // QTRY_COMPARE waits because the log line may be added later through the event loop.
        QTRY_COMPARE(f.logLines(QStringLiteral("系统")).value(0), QStringLiteral("[SIM1]设备已离线"));
        QCOMPARE(f.boxes.last().kind, UiSeam::BoxKind::Critical);
        QCOMPARE(f.boxes.last().title, QStringLiteral("严重错误"));
        QCOMPARE(w->measureStatus(), int(SpectrumCommon::MS_IDLE));
        QVERIFY(f.button("toolButtonMeasure")->isEnabled());
        QVERIFY(f.button("toolButtonSettings")->isEnabled());
        QVERIFY(!f.panel()->isOffline());
        QCOMPARE(w->deviceManager()->activatedSerialNumber(), QStringLiteral("SIM1"));
        // Measuring still works.
        w->clickMeasureSingle();
        QVERIFY(f.waitIdle());
        QCOMPARE(f.shownCount(), QStringLiteral("1"));
    }

    // A switch request during a run is refused with a log line and no answer. When idle it is
    // answered with the requested state at argument 1, and switching off empties the active serial
    // so a measurement is refused with a box. Switching back on restores SIM1.
    void switchingTheActiveDevice()
    {
        MainWindowFixture f;
        MainWindow *w = f.window.get();
        SpectrumDevicePanelForm *panel = f.panel();
        QSignalSpy answers(w, &MainWindow::retTurnOnOff);

        w->clickMeasure();
        emit panel->reqTurnOnOff(QStringLiteral("SIM1"), false);
        QCOMPARE(answers.size(), 0);
        QCOMPARE(f.logLines(QStringLiteral("系统")).value(0), QStringLiteral("光谱采集中,请停止后再操作"));
        w->clickMeasure();
        QVERIFY(f.waitIdle());

        emit panel->reqTurnOnOff(QStringLiteral("SIM1"), false);
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.at(0).at(1).toBool(), false);
        QTRY_VERIFY(w->deviceManager()->activatedSerialNumber().isEmpty());
        f.boxes.clear();
        w->clickMeasure();
        QCOMPARE(f.boxes.value(0).text, QStringLiteral("无设备连接"));
        QCOMPARE(w->measureStatus(), int(SpectrumCommon::MS_IDLE));

        emit panel->reqTurnOnOff(QStringLiteral("SIM1"), true);
        QCOMPARE(answers.last().at(1).toBool(), true);
        QTRY_COMPARE(w->deviceManager()->activatedSerialNumber(), QStringLiteral("SIM1"));
    }

    // A slow driver: start-up goes on after 5 s, the list is taken when it comes.
    void discoveryLimit()
    {
        // Start-up waits between about 5 and 7 s for the slow device list, then goes on with no
        // devices and with the window hidden. When the list arrives later, the window is shown and
        // four applications exist.
        MainWindowFixture f(1, 0.02, 0, 1500);
        QVERIFY2(f.startDevicesMs >= 4990 && f.startDevicesMs < 7000,
                 qPrintable(QString::number(f.startDevicesMs)));
        QVERIFY(f.window->devices().isEmpty());
        QVERIFY(!f.window->isVisible());
        // Up to 30 s is allowed for the late device list to come in.
        QTRY_VERIFY_WITH_TIMEOUT(!f.window->devices().isEmpty(), 30000);
        QVERIFY(f.window->isVisible());
        QCOMPARE(f.window->applications().size(), 4);
    }

    void deviceListAtStart()
    {
        // Start-up with this fixture lists exactly one device, SIM1, activates it at 100 ms
        // integration time, and creates and loads the default experiment folder with its data
        // subfolder, all without any message box.
        MainWindowFixture f(2);
        MainWindow *w = f.window.get();
        QCOMPARE(w->devices().keys(), QStringList({"SIM1"}));
        QCOMPARE(w->currentSerial(), QStringLiteral("SIM1"));
        QVERIFY(w->activatedDeviceEntry()->info.activated);
        QCOMPARE(w->activatedDeviceEntry()->info.integration_time, 100.0);
        QCOMPARE(w->experimentName(), QStringLiteral("New Experiment"));
        QCOMPARE(w->experimentPath(), f.dir.path() + QStringLiteral("/experiment/New Experiment"));
        QVERIFY(QDir(w->experimentPath() + QStringLiteral("/data")).exists());
        QVERIFY(f.logLines(QStringLiteral("系统")).contains(QStringLiteral("实验工程配置文件已加载")));
        QCOMPARE(f.panel()->integrationTime(), 100.0);
        QVERIFY(f.boxes.isEmpty());
    }
};

// QTEST_MAIN builds the application object and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMeasurementCycle)
#include "tst_measurementcycle.moc"
