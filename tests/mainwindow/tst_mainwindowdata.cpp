/*
 * Tests of the main window's data services, each building a fresh MainWindowFixture over a
 * temporary folder and driving the window through its buttons, signals and public calls. Message
 * boxes are collected in f.boxes instead of being shown, and f.logLines reads one log category
 * with its newest line at index 0. The tests cover measurement driven by pages while the user's
 * controls are disabled, 暗背景 and 白参考 captures written under config and read back, and saves that
 * fail on a folder or a full disk. They also cover the calibration hand-over and import, axis
 * presets saved and reloaded through ExperimentStore, and experiments whose settings land in INI
 * groups under the fixture root.
 */
#include "mainwindowfixture.h"

#include "common/numerichelpers.h"
#include "eqe/spectrumeqeform.h"
#include "mainwindow/newexperimentdialog.h"
#include "mainwindow/experimentstore.h"
#include "mainwindow/referencedata.h"
#include "spectrumview/graphpresetsettingsdialog.h"
#include "spectrumview/spectrumwidgetform.h"
#include "tests/spectrumview/presetdialoginput.h"
#include "tests/fulldisk.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QTextStream>
#include <QtTest>

using CalibrationMap = QMap<double, double>;

namespace {
// Reads the whole file as UTF-8 and splits it on newlines, dropping empty pieces so a trailing
// newline adds no line; a missing or unopenable file gives an empty list, so value(0) compares as
// an empty string.
QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

// The main window's side of the experiments, the reference captures and the
// calibration hand-over, and the services the EQE and life-test pages use.
class TestMainWindowData : public QObject
{
    Q_OBJECT

private slots:
    // The EQE and life-test pages drive measurement through these window services while the user's
    // measure controls stay disabled, and a shot's return to idle must not turn those controls
    // back on.
    void servicesDriveMeasurementsWhileTheButtonsAreDisabled()
    {
        MainWindowFixture f;
        MainWindow *w = f.window.get();
        QCOMPARE(w->firstDevicePanel(), f.panel());
        QVERIFY(w->mainStatusBar());
        QVERIFY(w->experimentPath().endsWith(QStringLiteral("/experiment/New Experiment")));

        // 开始, 单次 and the measure menu's two actions.
        const QList<QAction *> actions = f.button("toolButtonMeasure")->menu()->actions();
        // The lambda counts the two tool buttons plus these two actions, so 4 means everything is
        // enabled and 0 means everything is disabled.
        QCOMPARE(actions.size(), 2);
        auto measureControlsEnabled = [&]() {
            int enabled = 0;
            for (const char *name : {"toolButtonMeasure", "toolButtonMeasureSingle"})
                enabled += f.button(name)->isEnabled() ? 1 : 0;
            for (QAction *a : actions)
                enabled += a->isEnabled() ? 1 : 0;
            return enabled;
        };

        // The EQE sweep's pattern: buttons off, single shots, wait for the data.
        // Each shot's return to idle leaves them off while the page holds them.
        w->setMeasureButtonsEnabled(false);
        QCOMPARE(measureControlsEnabled(), 0);
        w->triggerMeasureAction(SpectrumCommon::MM_SINGLE);
        QCOMPARE(w->measureMode(), int(SpectrumCommon::MM_SINGLE));
        // Each of the three shots must enter MS_RUNNING, emit updateData within 30 s and reach
        // idle, and the EQE page counts one update per shot, which gives the 3 checked after the
        // loop.
        for (int point = 0; point < 3; ++point) {
            w->clickMeasureSingle();
            QCOMPARE(w->measureStatus(), int(SpectrumCommon::MS_RUNNING));
            QVERIFY(waitForSignal(w, SIGNAL(updateData(SpectrumCommon::device_info)), 30000));
            QVERIFY(f.waitIdle());
            QCOMPARE(measureControlsEnabled(), 0);
        }
        QCOMPARE(w->eqePage()->updateCount(), 3);
        w->setMeasureButtonsEnabled(true);
        QCOMPARE(measureControlsEnabled(), 4);
        // With the controls enabled again, a shot's return to idle must leave them enabled, so the
        // disabled state seen earlier came from the page's hold and not from idle.
        w->clickMeasureSingle();
        QVERIFY(f.waitIdle());
        QCOMPARE(measureControlsEnabled(), 4);

        // The life test's end: continuous mode back and a run restarted.
        w->triggerMeasureAction(SpectrumCommon::MM_CONTINUE);
        w->setMeasureButtonsEnabled(false);
        // The first clickMeasure starts a continuous run while the controls are held off; the
        // second stops it, and waitIdle confirms the stop.
        w->clickMeasure();
        QCOMPARE(w->measureStatus(), int(SpectrumCommon::MS_RUNNING));
        QCOMPARE(w->measureMode(), int(SpectrumCommon::MM_CONTINUE));
        QVERIFY(waitForSignal(w, SIGNAL(updateData(SpectrumCommon::device_info)), 30000));
        w->setMeasureButtonsEnabled(true);
        w->clickMeasure();
        QVERIFY(f.waitIdle());
    }

    // Without any measured spectrum, the dark button gives one box and a 系统 log line with the same
    // text, and it writes no file and leaves info.dark empty.
    void darkAndReferenceCaptures()
    {
        MainWindowFixture f;
        MainWindow *w = f.window.get();
        const QString dark = f.dir.path() + QStringLiteral("/config/dark.csv");
        const QString reference = f.dir.path() + QStringLiteral("/config/reference.csv");

        f.boxes.clear();
        f.button("toolButtonMeasureDark")->click();
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].text, QStringLiteral("未发现光谱数据"));
        QCOMPARE(f.logLines(QStringLiteral("系统")).value(0), QStringLiteral("未发现光谱数据"));
        QVERIFY(!QFile::exists(dark));
        QVERIFY(w->activatedDeviceEntry()->info.dark.isEmpty());

        // After one single shot the capture copies raw_spectrum into info.dark and writes dark.csv
        // as a header line plus one line per wavelength, so a 600-pixel spectrum gives 601 lines.
        w->clickMeasureSingle();
        QVERIFY(f.waitIdle());
        f.boxes.clear();
        f.button("toolButtonMeasureDark")->click();
        QVERIFY(f.boxes.isEmpty());
        const MainWindow::device_entry *active = w->activatedDeviceEntry();
        QCOMPARE(active->info.dark, active->info.raw_spectrum);
        QCOMPARE(f.panel()->darkState(), QStringLiteral("已采集"));
        QCOMPARE(f.logLines(QStringLiteral("SIM1")).value(0), QStringLiteral("暗背景已采集"));
        QCOMPARE(w->mainStatusBar()->currentMessage(), QStringLiteral("暗背景数据已保存..."));
        const QStringList lines = fileLines(dark);
        QCOMPARE(lines.value(0), QStringLiteral("integration_time,100"));
        QCOMPARE(lines.size(), active->info.wavelengths.size() + 1);

        // The panel's own button, during a continuous run that goes on.
        w->clickMeasure();
        // The panel's own signal captures a reference in the middle of a continuous run without
        // stopping it; the run is stopped afterwards so the fixture ends idle.
        emit f.panel()->measureReference(QStringLiteral("SIM1"));
        QCOMPARE(w->measureStatus(), int(SpectrumCommon::MS_RUNNING));
        QVERIFY(QFile::exists(reference));
        QCOMPARE(f.panel()->referenceState(), QStringLiteral("已采集"));
        QVERIFY(!w->activatedDeviceEntry()->info.reference.isEmpty());
        w->clickMeasure();
        QVERIFY(f.waitIdle());
    }

    // A capture whose file cannot be written warns the user and keeps the old file.
    void failedCaptureSaveWarns()
    {
        MainWindowFixture f;
        MainWindow *w = f.window.get();
        const QString dark = f.dir.path() + QStringLiteral("/config/dark.csv");
        // A folder at the file's path makes the write fail while keeping the path occupied, so the
        // path must still be a folder after the click.
        QVERIFY(QDir().mkpath(dark)); // a folder where the file should go

        w->clickMeasureSingle();
        QVERIFY(f.waitIdle());
        f.boxes.clear();
        f.button("toolButtonMeasureDark")->click();
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].title, QStringLiteral("警告"));
        // Only the end of the warning text is fixed here, so the text is matched with endsWith and
        // printed on failure.
        QVERIFY2(f.boxes[0].text.endsWith(QStringLiteral("保存暗背景文件错误")),
                 qPrintable(f.boxes[0].text));
        QVERIFY(QFileInfo(dark).isDir());
        QVERIFY(w->mainStatusBar()->currentMessage() != QStringLiteral("暗背景数据已保存..."));
    }

    // 暗背景 or 白参考 on a disk that fills up during the save: a warning and no
    // "saved" text, and the earlier file stays whole, so the next start still loads it.
    void fullDiskCaptureKeepsTheOldFile_data()
    {
        // The rows cover both capture buttons at 600 and 2048 pixels; the test expects only the
        // 2048-pixel file to be larger than 16 KiB.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("savedText");
        QTest::addColumn<int>("pixels");
        for (int pixels : {600, 2048}) {
            const QByteArray size = ", " + QByteArray::number(pixels) + " pixels";
            QTest::newRow(("dark" + size).constData())
                << "toolButtonMeasureDark" << "dark.csv" << "保存暗背景文件错误" << "暗背景数据已保存..." << pixels;
            QTest::newRow(("reference" + size).constData())
                << "toolButtonMeasureReference" << "reference.csv" << "保存白参考文件错误"
                << "白参考数据已保存..." << pixels;
        }
    }

    void fullDiskCaptureKeepsTheOldFile()
    {
        QFETCH(QString, button);
        QFETCH(QString, file);
        QFETCH(QString, warning);
        QFETCH(QString, savedText);
        QFETCH(int, pixels);
        // The hook is set only around the fixture's construction and then reset to nullptr, so
        // later tests get the default pixel count; the wavelength count check shows that the
        // change took effect.
        prepareFixtureRoot = [pixels](const QString &) {
            SimulationConfig config = Wrapper::simulationConfig();
            config.devices[0].pixels = pixels;
            Wrapper::setSimulationConfig(config);
        };
        MainWindowFixture f;
        prepareFixtureRoot = nullptr;
        MainWindow *w = f.window.get();
        QCOMPARE(w->activatedDeviceEntry()->info.wavelengths.size(), pixels);
        const QString config = f.dir.path() + QStringLiteral("/config");
        const QString path = config + QLatin1Char('/') + file;

        // A first capture with room shows how large the file of this spectrum is; the
        // second saves the same spectrum over an earlier file.
        w->clickMeasureSingle();
        QVERIFY(f.waitIdle());
        f.button(qPrintable(button))->click();
        const QByteArray whole = fileBytes(path);
        QCOMPARE(whole.size() > 16 * 1024, pixels == 2048);
        // The earlier file is the same spectrum with its header changed to integration time 90, so
        // any partial overwrite shows up as a byte difference from earlier.
        const QByteArray earlier = "integration_time,90\n" + whole.mid(whole.indexOf('\n') + 1);
        QVERIFY(putFileBytes(path, earlier));

        w->mainStatusBar()->clearMessage();
        // The folder listing is taken before the failed save so that any extra file left behind in
        // config fails the comparison at the end.
        const QStringList entries = folderEntries(config);
        f.boxes.clear();
        {
            // The room given is one byte less than the whole file, for example 19999 bytes for a
            // 20000-byte file, so the save runs out at its last byte; the block ends the FullDisk
            // before the checks.
            FullDisk disk(whole.size() - 1);
            QVERIFY(disk.isSet());
            f.button(qPrintable(button))->click();
        }
        QCOMPARE(f.boxes.size(), 1);
        QVERIFY2(f.boxes[0].text.endsWith(warning), qPrintable(f.boxes[0].text));
        QVERIFY(w->mainStatusBar()->currentMessage() != savedText);
        QVERIFY(fileBytes(path) == earlier);
        QCOMPARE(folderEntries(config), entries);
    }

    // What a capture wrote is what the start-up load reads back.
    void capturedDarkLoadsBack()
    {
        // Checks that loadReferenceData reads back what a capture wrote.
        MainWindowFixture f;
        f.window->clickMeasureSingle();
        QVERIFY(f.waitIdle());
        f.button("toolButtonMeasureDark")->click();
        const QVector<double> dark = f.window->activatedDeviceEntry()->info.dark;
        QVERIFY(!dark.isEmpty());
        f.window->loadReferenceData();
        const QVector<double> loaded = f.window->activatedDeviceEntry()->info.dark;
        QCOMPARE(loaded.size(), dark.size());
        // Values are compared with a relative tolerance of 1e-5 instead of exact equality, so a
        // stored 1000 may come back anywhere within 0.01 of it.
        for (int i = 0; i < dark.size(); ++i)
            QVERIFY(qAbs(loaded[i] - dark[i]) <= qAbs(dark[i]) * 1e-5);
        QCOMPARE(f.logLines(QStringLiteral("系统")).value(0), QStringLiteral("已加载暗背景数据文件"));
    }

    // The table maps each wavelength to 0.5 plus its index, so the first pixel gets 0.5 and the
    // second 1.5; QMap keeps its keys in ascending wavelength order.
    void calibrationHandOver()
    {
        MainWindowFixture f;
        MainWindow *w = f.window.get();
        const QVector<double> wl = w->activatedDeviceEntry()->info.wavelengths;
        CalibrationMap table;
        for (int i = 0; i < wl.size(); ++i)
            table.insert(wl[i], 0.5 + i);
        // The slot is invoked by name, with QGenericArgument naming the map type; a hand-over
        // addressed to another serial must leave the active device's calibration empty.
        QVERIFY(QMetaObject::invokeMethod(w, "onRadiometricCalibrationChanged",
                                          Q_ARG(QString, QStringLiteral("OTHER")),
                                          QGenericArgument("QMap<double,double>", &table)));
        QVERIFY(w->activatedDeviceEntry()->info.calibration.isEmpty());
        QVERIFY(QMetaObject::invokeMethod(w, "onRadiometricCalibrationChanged",
                                          Q_ARG(QString, QStringLiteral("SIM1")),
                                          QGenericArgument("QMap<double,double>", &table)));
        // For SIM1 the device takes the map's values in key order, and the window keeps the whole
        // map.
        QCOMPARE(w->activatedDeviceEntry()->info.calibration, table.values().toVector());
        QCOMPARE(w->calibrationData(), table);

        // Importing a file made for this device: copied and taken at once.
        const QString chosen = f.dir.path() + QStringLiteral("/lamp.cal");
        QVector<double> coefficients;
        for (int i = 0; i < wl.size(); ++i)
            coefficients << 2.0 * i;
        // A file with coefficient 2*i per pixel is written, and the file seam returns its path in
        // place of a dialog; the import must copy it to config/calibration.cal and load it at
        // once.
        QVERIFY(ReferenceData::writeCalFile(chosen, wl, coefficients));
        UiSeam::setFileHandler([&](const UiSeam::FileRequest &) { return chosen; });
        w->importCalibrationFile();
        // The handler is reset so the captured lambda does not reach later tests.
        UiSeam::setFileHandler(nullptr);
        QCOMPARE(w->activatedDeviceEntry()->info.calibration, coefficients);
        QVERIFY(QFile::exists(f.dir.path() + QStringLiteral("/config/calibration.cal")));
        QCOMPARE(f.logLines(QStringLiteral("系统")).value(0), QStringLiteral("辐射校准系数文件已更新"));
    }

    // With zero spectrometers the import stops before asking for a file and logs the no-device
    // line in 系统.
    void importWithoutSpectrometerIsRefused()
    {
        MainWindowFixture f(0);
        bool asked = false;
        UiSeam::setFileHandler([&](const UiSeam::FileRequest &) {
            asked = true;
            return QString();
        });
        f.window->importCalibrationFile();
        UiSeam::setFileHandler(nullptr);
        QVERIFY(!asked);
        QCOMPARE(f.logLines(QStringLiteral("系统")).value(0), QStringLiteral("无设备连接"));
    }

    // 自定义 → 编辑 and 保存到配置文件: what the dialog takes is what the next start loads,
    // for every range it shows; a range it would not load again is refused on the spot.
    void axisPresetLoadsBackAsShown()
    {
        // The menu's first action opens the edit dialog and the second saves to the configuration
        // file.
        MainWindowFixture f;
        SpectrumWidgetForm *view = f.window->spectrumPage();
        QVERIFY(view);
        QMenu *menu = view->findChild<QToolButton *>(QStringLiteral("toolButtonScaleCustom"))->menu();
        QCOMPARE(menu->actions().size(), 2);
        QAction *edit = menu->actions().at(0);
        QAction *save = menu->actions().at(1);

        struct Case
        {
            double x0, x1, y0, y1;
            const char *refusal; // null: taken
        };
        // The first case has X min above X max and the second has equal Y limits (5, 5), so equal
        // limits count as refused; the third uses fractional values that must be taken exactly.
        const Case cases[] = {{900, 400, -3000, 200000, "X轴最小值必须小于最大值"},
                              {400, 900, 5, 5, "Y轴最小值必须小于最大值"},
                              {410.25, 830.5, -12.5, 54321.75, nullptr}};
        for (const Case &c : cases) {
            f.boxes.clear();
            edit->trigger();
            auto *dialog = view->findChild<GraphPresetSettingsDialog *>();
            QVERIFY(dialog);
            typePreset(dialog, {c.x0, c.x1, c.y0, c.y1});
            dialog->findChild<QToolButton *>(QStringLiteral("toolButtonPresetScaleOK"))->click();
            // A refusal shows one box with the exact text and leaves the dialog open, and Cancel
            // closes it; an accepted range shows no box and reaches the view's presets.
            if (c.refusal) {
                QCOMPARE(f.boxes.size(), 1);
                QCOMPARE(f.boxes.at(0).text, QString::fromUtf8(c.refusal));
                QVERIFY(dialog->isVisible());
                dialog->findChild<QToolButton *>(QStringLiteral("toolButtonPresetScaleCancel"))->click();
            } else {
                QVERIFY(f.boxes.isEmpty());
                QCOMPARE(view->presetWavelengthMin(), c.x0);
                QCOMPARE(view->presetRangeMax(0), c.y1);
            }
            // Flushing deferred deletes destroys a dialog queued for deletion, so the next
            // findChild cannot find the old one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!view->findChild<GraphPresetSettingsDialog *>());

            // The preset is saved even after a refusal, and WarningCapture must see no 数值无效
            // warning while the file is loaded back.
            save->trigger();
            WarningCapture capture;
            ExperimentSettings loaded;
            QVERIFY(ExperimentStore().loadCurrent(&loaded));
            QCOMPARE(capture.lines().filter(QStringLiteral("数值无效")), QStringList());
            QCOMPARE(loaded.minWavelengthRange, view->presetWavelengthMin());
            QCOMPARE(loaded.maxWavelengthRange, view->presetWavelengthMax());
            // Member pointers let one loop compare every mode: mode m reads ranges[2m] as its
            // minimum and ranges[2m+1] as its maximum, so mode 0 is the scope range and mode 5 the
            // power range.
            const double ExperimentSettings::*ranges[12] = {
                &ExperimentSettings::minScopeRange,        &ExperimentSettings::maxScopeRange,
                &ExperimentSettings::minScopeDarkRange,    &ExperimentSettings::maxScopeDarkRange,
                &ExperimentSettings::minAbsorbanceRange,   &ExperimentSettings::maxAbsorbanceRange,
                &ExperimentSettings::minTransmissionRange, &ExperimentSettings::maxTransmissionRange,
                &ExperimentSettings::minReflectionRange,   &ExperimentSettings::maxReflectionRange,
                &ExperimentSettings::minPowerRange,        &ExperimentSettings::maxPowerRange};
            for (int mode = 0; mode < 6; ++mode) {
                QCOMPARE(loaded.*ranges[2 * mode], view->presetRangeMin(mode));
                QCOMPARE(loaded.*ranges[2 * mode + 1], view->presetRangeMax(mode));
            }
        }
    }

    void experimentsFromTheWindow()
    {
        MainWindowFixture f;
        MainWindow *w = f.window.get();
        const QString parent = f.dir.path() + QStringLiteral("/projects");
        QVERIFY(QDir().mkpath(parent));

        // The integration time set before the experiment exists is carried into it; the new
        // experiment gets the folder parent/Run A with a data subfolder and becomes Experiment_1,
        // which the Default group names.
        emit f.panel()->integrationTimeChanged(QStringLiteral("SIM1"), 12.5);
        w->createExperiment(QStringLiteral("Run A"), parent);
        QCOMPARE(w->experimentName(), QStringLiteral("Run A"));
        QCOMPARE(w->experimentPath(), parent + QStringLiteral("/Run A"));
        QVERIFY(QDir(parent + QStringLiteral("/Run A/data")).exists());
        const QString root = f.dir.path();
        QCOMPARE(iniValue(root, "Default", "Name"), QStringLiteral("Experiment_1"));
        QCOMPARE(iniValue(root, "Experiment_1", "IntegrationTime"), QStringLiteral("12.5"));

        // Later settings go to the experiment on show.
        emit f.panel()->averagingTimeChanged(QStringLiteral("SIM1"), 4);
        QVERIFY(QMetaObject::invokeMethod(w, "onSaveWavelengthRangeChanged", Q_ARG(double, 400.0),
                                          Q_ARG(double, 700.25)));
        QCOMPARE(iniValue(root, "Experiment_1", "Averaging"), QStringLiteral("4"));
        QCOMPARE(iniValue(root, "Experiment_1", "MinWavelengthRange"), QStringLiteral("400.000"));
        QCOMPARE(iniValue(root, "Experiment_1", "MaxWavelengthRange"), QStringLiteral("700.250"));
        QCOMPARE(iniValue(root, "Experiment_0", "Averaging"), QStringLiteral("1"));

        // Opening the earlier experiment points Default back at Experiment_0, and later changes go
        // to that group.
        w->openExperiment(QStringLiteral("New Experiment"));
        QCOMPARE(w->experimentName(), QStringLiteral("New Experiment"));
        emit f.panel()->smoothingTimeChanged(QStringLiteral("SIM1"), 2);
        QCOMPARE(iniValue(root, "Default", "Name"), QStringLiteral("Experiment_0"));
        QCOMPARE(iniValue(root, "Experiment_0", "Smoothing"), QStringLiteral("2"));

        // The menu's "新建" opens a modal dialog that belongs to the window.
        QMenu *menu = f.button("toolButtonExperient")->menu();
        QCOMPARE(menu->actions().value(0)->text(), QStringLiteral("新建"));
        menu->actions().value(0)->trigger();
        auto *dialog = w->findChild<NewExperimentDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("新建实验"));
        QVERIFY(dialog->isModal());
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        dialog->close();
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because this Q_OBJECT class is declared
// in the .cpp.
QTEST_MAIN(TestMainWindowData)
#include "tst_mainwindowdata.moc"
