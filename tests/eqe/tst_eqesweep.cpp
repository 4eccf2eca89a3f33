// Sweeps of the EQE page through the real main window on the simulated
// spectrometer and the real SMU panel opened on a simulated 2636 (a simulated
// 2450 behind the VISA test seam where its wire lines are checked).
#include "sweepfixture.h"
#include "userclick.h"

#include "common/numerichelpers.h"
#include "instruments/visa/visatestseam.h"

#include <QSignalSpy>
#include <QAction>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>

namespace {
const char *const kUsbResource = "USB0::0x05E6::0x2450::04412345::INSTR";

QStringList texts(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *t : list)
        out << QString::fromLatin1(t);
    return out;
}

// The commands that select the sweep's source function: the 2400 and the 2902 carry out
// no reset or source-mode text, so their constant-voltage or constant-current set-up does.
Recorded sourceFunction(bool voltage, const QString &model = QStringLiteral("2636"))
{
    if (model == QLatin1String("2400") || model == QLatin1String("2902"))
        return {cmd(voltage ? 0 : 1)};
    return {cmd(8), cmd(26, voltage ? "volt" : "curr")};
}

// The sweep's first commands up to the warm reading.
Recorded opening(bool voltage, const char *limit, const QString &model = QStringLiteral("2636"))
{
    return sourceFunction(voltage, model)
           + Recorded{cmd(voltage ? 7 : 5, "0.0000e+00"), cmd(2), cmd(voltage ? 22 : 23, limit), cmd(9)};
}

// Every end of a sweep: level 0, then the output off.
Recorded ending(bool voltage)
{
    return {cmd(voltage ? 7 : 5, "0.0000e+00"), cmd(3)};
}

Recorded points(int code, const QStringList &levels)
{
    Recorded r;
    for (const QString &level : levels)
        r << cmd(code, level) << cmd(10);
    return r;
}

const QStringList kDefaultCurrentLevels =
    texts({"0.0000e+00", "1.0000e-04", "2.0000e-04", "3.0000e-04", "4.0000e-04", "5.0000e-04",
           "6.0000e-04", "7.0000e-04", "8.0000e-04", "9.0000e-04", "1.0000e-03"});
const QStringList kStage1Volts =
    texts({"0.0000e+00", "1.0000e-01", "2.0000e-01", "3.0000e-01", "4.0000e-01", "5.0000e-01"});

// The last output command that reached the instrument switched it off, and the
// instrument says so (waits, bounded, for lines still on their way).
bool outputOffOnWire(const SmuSimulator &sim)
{
    QElapsedTimer t;
    t.start();
    do {
        const QList<QByteArray> lines = sim.messages();
        for (int i = lines.size() - 1; i >= 0; --i) {
            if (lines.at(i).contains("OUTP")) {
                if (lines.at(i).contains("OFF"))
                    return !sim.outputOn();
                break;
            }
        }
        QTest::qWait(5);
    } while (t.elapsed() < 5000);
    return false;
}

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Applies "name=text" edits and "name" check-box ticks to the page.
void applyEdits(SweepFixture &f, const QStringList &edits)
{
    for (const QString &e : edits) {
        const QString name = e.section(QLatin1Char('='), 0, 0);
        if (auto *box = f.page->findChild<QCheckBox *>(name))
            box->setChecked(true);
        else if (auto *radio = f.page->findChild<QRadioButton *>(name))
            radio->click();
        else
            f.page->findChild<QLineEdit *>(name)->setText(e.section(QLatin1Char('='), 1));
    }
}
} // namespace

class TestEqeSweep : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        recordQueuedCommands();
    }
    void cleanupTestCase() { SourceMaster::setPushObserver(nullptr); }

    void currentSweep()
    {
        SweepFixture f;
        QVERIFY(f.smu->isOpened());
        f.edit("leStopVoltOrCurrent", "0.3");
        f.startButton()->click();
        QVERIFY(f.idle());
        const Recorded expected = {cmd(8), cmd(26, "curr"), cmd(5, "0.0000e+00"), cmd(2), cmd(23, "3.000e+00"),
                                   cmd(9), cmd(5, "0.0000e+00"), cmd(10), cmd(5, "1.0000e-04"), cmd(10),
                                   cmd(5, "2.0000e-04"), cmd(10), cmd(5, "3.0000e-04"), cmd(10), cmd(5, "0.0000e+00"), cmd(3)};
        QCOMPARE(recorded, expected);
        EQETableView *model = f.page->resultsModel();
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("2.50000"));
        // Curves are named in mA.
        QCOMPARE(f.page->spectraPlotWidget()->graph(3)->name(), QStringLiteral("0.30"));
        const QString data = f.window->experimentPath() + QStringLiteral("/data/");
        QVERIFY(QFile::exists(data + QStringLiteral("20260102-030405.csv")));
        QVERIFY(QFile::exists(data + QStringLiteral("20260102-030405-power.csv")));
        QVERIFY(QFile::exists(data + QStringLiteral("20260102-030405.png")));
        QCOMPARE(f.window->measureStatus(), int(SpectrumCommon::MS_IDLE));
        QVERIFY(f.waitSmuIdle());
        QVERIFY(outputOffOnWire(f.sim));
    }

    void sequences_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<Recorded>("expected");
        QTest::addColumn<QString>("lastCurve");

        QTest::newRow("current default") << "2636" << QStringList()
                                         << (opening(false, "3.000e+00") + points(5, kDefaultCurrentLevels) + ending(false))
                                         << "1.00";

        QStringList stage2Levels;
        for (int i = 10; i <= 30; ++i)
            stage2Levels << QString::asprintf("%d.%04de-01", i / 10, (i % 10) * 1000);
        // The 2636 does not carry out the raw stage-2 text: the limit goes as code 22.
        const Recorded stage2Limit{cmd(22, "1.000e-03")};
        QTest::newRow("voltage, stage 2 defaults")
            << "2636" << QStringList{"rbJV", "leStopVoltOrCurrent=0.5", "cbEnableStage2"}
            << (opening(true, "3.000e-03") + points(7, kStage1Volts) + stage2Limit + points(7, stage2Levels)
                + ending(true))
            << "0.30";
        QTest::newRow("voltage, stage 2 step 0.070 with closing point")
            << "2636" << QStringList{"rbJV", "leStopVoltOrCurrent=0.5", "cbEnableStage2", "leStep2=0.070"}
            << (opening(true, "3.000e-03") + points(7, kStage1Volts) + stage2Limit
                + points(7, texts({"1.0000e-01", "1.7000e-01", "2.4000e-01", "3.0000e-01"})) + ending(true))
            << "0.30";

        // Levels and limits at each model's source range are sent as typed.
        QTest::newRow("2636 current edge")
            << "2636" << QStringList{"leStartVoltOrCurrent=-1515", "leStopVoltOrCurrent=1515", "leStep=3030", "leLimit=202"}
            << (opening(false, "2.020e+02") + points(5, texts({"-1.5150e+00", "1.5150e+00"})) + ending(false))
            << "1515.00";
        QTest::newRow("2636 voltage edge, both stages")
            << "2636"
            << QStringList{"rbJV", "leStartVoltOrCurrent=-202", "leStopVoltOrCurrent=202", "leStep=404", "leLimit=1515",
                           "cbEnableStage2", "leStartVoltOrCurrent2=201", "leStopVoltOrCurrent2=202", "leStep2=1",
                           "leLimit2=1515"}
            << (opening(true, "1.515e+00") + points(7, texts({"-2.0200e+02", "2.0200e+02"}))
                + Recorded{cmd(22, "1.515e+00")} + points(7, texts({"2.0100e+02", "2.0200e+02"})) + ending(true))
            << "202.00";
        QTest::newRow("2400 voltage edge")
            << "2400" << QStringList{"rbJV", "leStartVoltOrCurrent=209", "leStopVoltOrCurrent=210", "leStep=1", "leLimit=1050"}
            << (opening(true, "1.050e+00", "2400") + points(7, texts({"2.0900e+02", "2.1000e+02"})) + ending(true))
            << "210.00";
        QTest::newRow("2902 current edge")
            << "2902" << QStringList{"leStartVoltOrCurrent=3029", "leStopVoltOrCurrent=3030", "leStep=1", "leLimit=210"}
            << (opening(false, "2.100e+02", "2902") + points(5, texts({"3.0290e+00", "3.0300e+00"})) + ending(false))
            << "3030.00";
    }

    void sequences()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, edits);
        QFETCH(Recorded, expected);
        QFETCH(QString, lastCurve);
        SweepFixture f;
        if (model != QStringLiteral("2636"))
            QVERIFY(f.useModel(model));
        applyEdits(f, edits);
        QVERIFY(f.waitSmuIdle());
        recorded.clear();
        f.boxes.clear();
        f.startButton()->click();
        QVERIFY(f.idle());
        QCOMPARE(recorded, expected);
        const int setUp = opening(false, "", model).size() + 2 + (edits.contains("cbEnableStage2") ? 1 : 0);
        const int pointCount = (expected.size() - setUp) / 2;
        QCOMPARE(f.page->resultsModel()->rowCount(), pointCount);
        QCOMPARE(f.page->spectraPlotWidget()->graphCount(), pointCount);
        QCOMPARE(f.page->spectraPlotWidget()->graph(pointCount - 1)->name(), lastCurve);
        QVERIFY(f.boxes.isEmpty());
        QVERIFY(f.waitSmuIdle());
        QVERIFY(outputOffOnWire(f.instrument()));
    }

    // What reaches the 2636 (TSP lines on the serial port) for the default current sweep.
    void wireLines2636()
    {
        SweepFixture f;
        QVERIFY(f.waitSmuIdle());
        f.sim.clearMessages();
        f.startButton()->click();
        QVERIFY(f.idle());
        QVERIFY(outputOffOnWire(f.sim));
        const QByteArray reading = "iReading, vReading = smua.measure.iv()\nprint(iReading, vReading)\n";
        QByteArray expected = "smua.reset()\n"
                              "smua.source.func = smua.OUTPUT_DCAMPS\n"
                              "smua.source.leveli = 0.0000e+00\n\n"
                              "smua.source.output = smua.OUTPUT_ON\n"
                              "smua.source.limitv = 3.000e+00\n\n"
                              + reading;
        for (const QString &level : kDefaultCurrentLevels)
            expected += "smua.source.leveli = " + level.toLatin1() + "\n\n" + reading;
        expected += "smua.source.leveli = 0.0000e+00\n\nsmua.source.output = smua.OUTPUT_OFF\n";
        // The set-up lines of the opening may still be on their way when the sweep starts.
        const QByteArray received = f.sim.rawBytes();
        QCOMPARE(received.right(expected.size()), expected);
        QVERIFY(!received.left(received.size() - expected.size()).contains("OUTPUT_ON"));
        QCOMPARE(f.page->resultsModel()->rowCount(), kDefaultCurrentLevels.size());
    }

    // What reaches a 2450 on USB (SCPI, one message each) for a two-stage voltage
    // sweep with a closing point. The 2450 never answers the warm reading, so the
    // sweep waits that one out.
    void wireLines2450()
    {
        SmuSimulator usb(SmuSimulator::K2450, true);
        QVERIFY(usb.isValid());
        usb.setReading(2.75, 1.5e-3);
        SweepFixture f;
        f.smu->findChild<QAbstractButton *>(QStringLiteral("toolButtonSerialClose"))->click();
        QVERIFY(!f.smu->isOpened());
        VisaTestSeam::install({{kUsbResource, usb.slavePath().toStdString()}});
        f.smu->findChild<QComboBox *>(QStringLiteral("comboBoxSMUModel"))->setCurrentText(QStringLiteral("2450"));
        f.smu->findChild<QAbstractButton *>(QStringLiteral("toolButtonUSBOpen"))->click();
        QVERIFY(f.smu->isOpened());
        applyEdits(f, {"rbJV", "leStopVoltOrCurrent=0.5", "cbEnableStage2", "leStep2=0.070"});
        QVERIFY(f.waitSmuIdle());
        usb.clearMessages();
        f.startButton()->click();
        QVERIFY(f.idle());
        QVERIFY(outputOffOnWire(usb));
        QList<QByteArray> expected{"*RST\n", "SOUR:FUNC volt", ":SOUR:VOLT:LEV 0.0000e+00", ":OUTP ON\n",
                                   ":SOUR:VOLT:ILIMit 3.000e-03"};
        auto point = [&expected](const char *level) {
            expected << QByteArray(":SOUR:VOLT:LEV ") + level << ":MEAS:VOLT?\n" << ":MEAS:CURR?\n";
        };
        for (const QString &level : kStage1Volts)
            point(level.toLatin1().constData());
        expected << "SOUR:VOLT:ILIM 0.001";
        for (const char *level : {"1.0000e-01", "1.7000e-01", "2.4000e-01", "3.0000e-01"})
            point(level);
        expected << ":SOUR:VOLT:LEV 0.0000e+00" << ":OUTP OFF\n";
        // The set-up lines of the opening may still be on their way when the sweep starts.
        const QList<QByteArray> received = usb.messages();
        QCOMPARE(received.mid(received.size() - expected.size()), expected);
        QVERIFY(!received.mid(0, received.size() - expected.size()).contains(":OUTP ON\n"));
        QCOMPARE(f.page->resultsModel()->rowCount(), 10);
        // Voltage mode: V, then mA.
        QCOMPARE(f.page->resultsModel()->data(f.page->resultsModel()->index(9, 0)).toString(),
                 QStringLiteral("2.75000"));
        QCOMPARE(f.page->resultsModel()->data(f.page->resultsModel()->index(9, 1)).toString(),
                 QStringLiteral("1.50000"));
        f.smu->findChild<QAbstractButton *>(QStringLiteral("toolButtonUSBClose"))->click();
        VisaTestSeam::remove();
    }

    // A stop click handled while a point waits for its spectrum: the wait ends
    // there, the point in hand gets no row (no reading is asked for), then level 0
    // and output off; the files are written once and hold the points before it.
    void stopWhilePointWaits_data()
    {
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<int>("stopAtSpectrum");
        QTest::addColumn<Recorded>("expected");
        QTest::addColumn<QString>("lastRow");
        QTest::addColumn<QString>("curves");
        QTest::newRow("current sweep, third point")
            << QStringList() << 3
            << (opening(false, "3.000e+00") + points(5, texts({"0.0000e+00", "1.0000e-04"}))
                + Recorded{cmd(5, "2.0000e-04"), cmd(5, "0.0000e+00"), cmd(3)})
            << "1.000000000,2.50000," << ",0.00,0.10,";
        QTest::newRow("voltage sweep, second point of stage 2")
            << QStringList{"rbJV", "leStopVoltOrCurrent=0.5", "cbEnableStage2", "leStep2=0.070"} << 8
            << (opening(true, "3.000e-03") + points(7, kStage1Volts) + Recorded{cmd(22, "1.000e-03")}
                + points(7, texts({"1.0000e-01"})) + Recorded{cmd(7, "1.7000e-01"), cmd(7, "0.0000e+00"), cmd(3)})
            << "2.50000,1.00000," << ",0.00,0.10,0.20,0.30,0.40,0.50,0.10,";
    }

    void stopWhilePointWaits()
    {
        QFETCH(QStringList, edits);
        QFETCH(int, stopAtSpectrum);
        QFETCH(Recorded, expected);
        QFETCH(QString, lastRow);
        QFETCH(QString, curves);
        SweepFixture f;
        applyEdits(f, edits);
        QVERIFY(f.waitSmuIdle());
        recorded.clear();
        int spectra = 0;
        bool lockedWhileFinishing = false;
        bool outputWasOn = false;
        QObject::connect(f.window.get(), &MainWindow::updateData, f.page, [&](SpectrumCommon::device_info) {
            if (++spectra != stopAtSpectrum)
                return;
            outputWasOn = f.sim.outputOn();
            f.startButton()->click();
            lockedWhileFinishing = f.page->isSweeping() && !f.page->isRunning()
                                   && f.startButton()->text() == QStringLiteral("连续")
                                   && !f.startButton()->isEnabled()
                                   && !f.page->findChild<QLineEdit *>(QStringLiteral("leStep"))->isEnabled();
        });
        f.startButton()->click();
        QVERIFY(f.idle());
        QVERIFY(lockedWhileFinishing);
        QVERIFY(outputWasOn);
        QCOMPARE(recorded, expected);
        QCOMPARE(f.page->resultsModel()->rowCount(), stopAtSpectrum - 1);
        const QString data = f.window->experimentPath() + QStringLiteral("/data/");
        const QStringList oneSet{"20260102-030405-power.csv", "20260102-030405.csv", "20260102-030405.png"};
        QCOMPARE(QDir(data).entryList(QDir::Files), oneSet);
        const QStringList results = fileLines(data + QStringLiteral("20260102-030405.csv"));
        QCOMPARE(results.size(), stopAtSpectrum);
        QVERIFY2(results.last().startsWith(lastRow), qPrintable(results.last()));
        QCOMPARE(fileLines(data + QStringLiteral("20260102-030405-power.csv")).value(0), curves);
        QVERIFY(f.waitSmuIdle());
        QVERIFY(outputOffOnWire(f.sim));
        QCOMPARE(f.window->measureStatus(), int(SpectrumCommon::MS_IDLE));
        QVERIFY(f.window->findChild<QAbstractButton *>(QStringLiteral("toolButtonMeasureSingle"))->isEnabled());
    }

    // A stop click during one of the sweep's long waits ends it at once: no point,
    // straight to level 0 and output off (the code ends every wait within 100 ms;
    // the bound here leaves room for a loaded machine).
    void stopEndsWaits_data()
    {
        QTest::addColumn<QString>("settleMs");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("clickAfter"); // the code queued just before the wait
        QTest::addColumn<Recorded>("expected");
        const Recorded head{cmd(8), cmd(26, "curr"), cmd(5, "0.0000e+00"), cmd(2), cmd(23, "3.000e+00")};
        const Recorded stopPath{cmd(5, "0.0000e+00"), cmd(3)};
        QTest::newRow("60000 ms settle delay") << "60000" << false << 23 << (head + stopPath);
        QTest::newRow("warm reading, silent instrument") << "0" << true << 9 << (head + Recorded{cmd(9)} + stopPath);
    }

    void stopEndsWaits()
    {
        QFETCH(QString, settleMs);
        QFETCH(bool, silent);
        QFETCH(int, clickAfter);
        QFETCH(Recorded, expected);
        SweepFixture f;
        HookGuard guard;
        f.page->findChild<QLineEdit *>(QStringLiteral("lineEditSMUStableTime"))->setText(settleMs);
        if (silent)
            f.sim.setBehaviour(SmuSimulator::Silent);
        // The stop is clicked as a user would: the wait must let input through.
        // The window comes up maximized on the 800 x 600 offscreen screen, too small
        // for the page; a normal window is given the size asked for. Both the platform
        // window and the widget must have it before the click is aimed.
        f.window->showNormal();
        f.window->resize(1920, 1080);
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QTRY_COMPARE(f.window->windowHandle()->geometry().size(), QSize(1920, 1080));
        QTRY_COMPARE(f.window->size(), QSize(1920, 1080));
        for (QWidget *w = f.startButton(); w; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(w))
                area->ensureWidgetVisible(f.startButton());
        }
        const QPoint centre = f.startButton()->mapTo(f.window.get(), f.startButton()->rect().center());
        QCOMPARE(f.window->childAt(centre), f.startButton());
        bool clickedInWait = false;
        QElapsedTimer sinceClick;
        qint64 stopPathAfterMs = -1;
        onQueued = [&](const SMUCommand &c) {
            if (c.code == 3 && sinceClick.isValid())
                stopPathAfterMs = sinceClick.elapsed();
            if (c.code != clickAfter)
                return;
            QTimer::singleShot(100, f.page, [&] {
                clickedInWait = f.page->isRunning() && recorded.size() == expected.size() - 2;
                sinceClick.start();
                if (!queueUserClick(f.startButton())) {
                    f.startButton()->click(); // or the sweep runs on for minutes
                    QFAIL("the stop click would miss the button");
                }
            });
        };
        f.startButton()->click();
        QVERIFY(f.idle());
        QVERIFY(clickedInWait);
        QVERIFY2(stopPathAfterMs >= 0 && stopPathAfterMs < 2000, qPrintable(QString::number(stopPathAfterMs)));
        QCOMPARE(recorded, expected);
        QCOMPARE(f.page->resultsModel()->rowCount(), 0);
        QVERIFY(f.waitSmuIdle());
        QVERIFY(outputOffOnWire(f.sim));
        QCOMPARE(f.smu->testHolder(), nullptr);
    }

    // Closing the window while the sweep waits for a reading is refused; the
    // sweep goes on to its normal end.
    void closeRefusedDuringReadingWait()
    {
        SweepFixture f;
        f.edit("leStopVoltOrCurrent", "0.3");
        f.sim.setBehaviour(SmuSimulator::Late, 300);
        int spectra = 0;
        bool asked = false;
        bool closed = true;
        bool duringReadingWait = false;
        QObject::connect(f.window.get(), &MainWindow::updateData, f.page, [&](SpectrumCommon::device_info) {
            if (++spectra != 2)
                return;
            // The reading is asked for once this spectrum is in; its answer comes 300 ms late.
            QTimer::singleShot(100, f.page, [&] {
                duringReadingWait = f.page->isSweeping()
                                    && f.window->measureStatus() == SpectrumCommon::MS_IDLE
                                    && recorded.last() == cmd(10);
                asked = true;
                closed = f.window->close();
            });
        });
        f.boxes.clear();
        f.startButton()->click();
        QVERIFY(f.idle());
        QVERIFY(asked);
        QVERIFY(duringReadingWait);
        QVERIFY(!closed);
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes.at(0).text, QStringLiteral(" 采集中...\n请停止采集再退出 "));
        const Recorded expected = opening(false, "3.000e+00")
                                  + points(5, texts({"0.0000e+00", "1.0000e-04", "2.0000e-04", "3.0000e-04"}))
                                  + ending(false);
        QCOMPARE(recorded, expected);
        QCOMPARE(f.page->resultsModel()->rowCount(), 4);
        QVERIFY(f.smu->isOpened());
        QVERIFY(f.waitSmuIdle());
        QVERIFY(outputOffOnWire(f.sim));
    }

    // The measurement mode after a sweep is the one from before it; a continuous
    // run is stopped for the sweep and resumed after it, and the first point's
    // spectrum is exposed at its own level (the light follows the level).
    void restore_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("rows"); // fewer than 4: stopped by a click during that point
        QTest::newRow("idle, continuous selected") << int(SpectrumCommon::MM_CONTINUE) << false << 4;
        QTest::newRow("idle, single selected") << int(SpectrumCommon::MM_SINGLE) << false << 4;
        QTest::newRow("during a continuous run") << int(SpectrumCommon::MM_CONTINUE) << true << 4;
        QTest::newRow("during a continuous run, stopped") << int(SpectrumCommon::MM_CONTINUE) << true << 2;
    }

    void restore()
    {
        QFETCH(int, mode);
        QFETCH(bool, running);
        QFETCH(int, rows);
        SweepFixture f;
        HookGuard guard;
        MainWindow *w = f.window.get();
        SimulatedLight light;
        light.kind = SimulatedLight::Led;
        light.peak_nm = 530;
        light.fwhm_nm = 30;
        light.intensity = 0;
        Wrapper::setSimulatedLight(0, light);
        // Dark from a dark exposure, a flat calibration and flat V: luminance
        // follows the light's counts.
        w->clickMeasureSingle();
        QVERIFY(f.waitIdle());
        MainWindow::device_entry *entry = w->activatedDeviceEntry();
        entry->info.dark = entry->info.raw_spectrum;
        entry->info.calibration = QVector<double>(entry->info.wavelengths.size(), 1.0);
        entry->info.luminous_efficiency = QVector<double>(entry->info.wavelengths.size(), 1.0);
        // The LED's light is proportional to the current set (400 counts/ms at 1 mA).
        onQueued = [&light](const SMUCommand &c) {
            if (c.code != 5)
                return;
            light.intensity = c.value.toString().toDouble() * 4e5;
            Wrapper::setSimulatedLight(0, light);
        };
        light.intensity = 400; // what the run sees before the sweep
        Wrapper::setSimulatedLight(0, light);

        // Real-time exposures (100 ms): a run's exposure is still under way when
        // the sweep sets its first level.
        Wrapper::setSpeedFactor(1.0);
        w->triggerMeasureAction(mode);
        QCOMPARE(w->measureMode(), mode);
        if (running) {
            w->clickMeasure();
            QCOMPARE(w->measureStatus(), int(SpectrumCommon::MS_RUNNING));
            QVERIFY(waitForSignal(w, SIGNAL(updateData(SpectrumCommon::device_info)), 10000));
        }
        // The opening sets 0 mA; the first point's own level is 0.1 mA.
        f.edit("leStartVoltOrCurrent", "0.1");
        f.edit("leStopVoltOrCurrent", "0.4");
        QObject::connect(w, &MainWindow::updateData, f.page, [&](SpectrumCommon::device_info) {
            // The point in hand when the stop comes gets no row.
            if (f.page->isRunning() && f.page->resultsModel()->rowCount() == rows && rows < 4)
                f.startButton()->click();
        });
        f.startButton()->click();
        QVERIFY(f.idle());
        QCOMPARE(f.page->resultsModel()->rowCount(), rows);
        // Both the stop path and the normal end set level 0 before the output goes off.
        QCOMPARE(recorded.mid(recorded.size() - 2), ending(false));
        QCOMPARE(w->measureMode(), mode);
        QCOMPARE(w->measureStatus(), int(running ? SpectrumCommon::MS_RUNNING : SpectrumCommon::MS_IDLE));
        if (running) {
            QVERIFY(waitForSignal(w, SIGNAL(updateData(SpectrumCommon::device_info)), 10000));
            w->clickMeasure();
            QVERIFY(f.waitIdle());
        }

        EQETableView *model = f.page->resultsModel();
        QVector<double> lum;
        for (int r = 0; r < rows; ++r)
            lum << model->data(model->index(r, 3)).toString().toDouble();
        // Luminance in proportion to the level: 1 : 2 : 3 : 4.
        QVERIFY2(lum.last() > 0, qPrintable(QString::number(lum.last())));
        for (int r = 0; r < rows - 1; ++r)
            QVERIFY2(std::fabs(lum[r] / lum.last() - (r + 1.0) / rows) < 0.02,
                     qPrintable(QStringLiteral("point %1: %2 against %3").arg(r).arg(lum[r]).arg(lum.last())));
        QVERIFY(f.waitSmuIdle());
        QVERIFY(outputOffOnWire(f.sim));
    }

    // A bad value in any field is refused with a box before anything is queued.
    // The current sweep (default) takes mA levels and a V limit; the voltage sweep
    // (rbJV) V levels, a mA limit and the stage-2 values.
    void refusals_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QString>("message");
        const QString range = QStringLiteral("输入起始值应小于终止值,请重新输入");
        const QString range2 = QStringLiteral("输入阶段2起始值应小于终止值,请重新输入");
        const QString step = QStringLiteral("输入步进应大于0,请重新输入");
        const QString area = QStringLiteral("输入通电面积应大于0,请重新输入");
        const QString limit = QStringLiteral("输入限制值应大于0,请重新输入");
        const QString beyond = QStringLiteral("输入值超出源表量程,请重新输入");
        const QString settle = QStringLiteral("输入启动延迟错误,请重新输入");
        auto row = [](const char *name, const QStringList &edits, const QString &message,
                      const char *model = "2636") {
            QTest::newRow(name) << QString::fromLatin1(model) << edits << message;
        };
        row("start equal stop", {"leStartVoltOrCurrent=1"}, range);
        row("stop inf", {"leStopVoltOrCurrent=inf"}, range);
        row("start not a number", {"leStartVoltOrCurrent=abc"}, range);
        row("start empty", {"leStartVoltOrCurrent="}, range);
        row("stop nan", {"leStopVoltOrCurrent=nan"}, range);
        row("stage 2 reversed while off", {"leStartVoltOrCurrent2=0.5"}, range2);
        row("stage 2 start not a number", {"rbJV", "cbEnableStage2", "leStartVoltOrCurrent2=abc"}, range2);
        row("step 0", {"leStep=0"}, step);
        row("step negative", {"leStep=-0.1"}, step);
        row("step not a number", {"leStep=abc"}, step);
        row("step empty", {"leStep="}, step);
        row("step inf", {"leStep=inf"}, step);
        row("stage 2 step 0 when on", {"cbEnableStage2", "leStep2=0"}, step);

        row("current stop past 2636 range", {"leStopVoltOrCurrent=1516"}, beyond);
        row("current start past 2636 range", {"leStartVoltOrCurrent=-1516"}, beyond);
        row("voltage stop past 2636 range", {"rbJV", "leStopVoltOrCurrent=203"}, beyond);
        row("voltage stop huge", {"rbJV", "leStopVoltOrCurrent=99999999999999999999999999"}, beyond);
        row("stage 2 stop past range", {"rbJV", "cbEnableStage2", "leStopVoltOrCurrent2=203"}, beyond);
        row("voltage stop past 2400 range", {"rbJV", "leStopVoltOrCurrent=211"}, beyond, "2400");
        row("current stop past 2902 range", {"leStopVoltOrCurrent=3031"}, beyond, "2902");

        row("limit not a number", {"leLimit=abc"}, limit);
        row("limit empty", {"leLimit="}, limit);
        row("limit 0", {"leLimit=0"}, limit);
        row("limit nan", {"leLimit=nan"}, limit);
        row("limit inf", {"leLimit=inf"}, limit);
        row("limit 1e309", {"leLimit=1e309"}, limit);
        row("mA limit negative", {"rbJV", "leLimit=-5"}, limit);
        row("mA limit huge", {"rbJV", "leLimit=99999999999999999999999999"}, beyond);
        row("mA limit past 2636 range", {"rbJV", "leLimit=1516"}, beyond);
        row("V limit past 2636 range", {"leLimit=203"}, beyond);
        row("V limit past 2400 range", {"leLimit=211"}, beyond, "2400");
        row("stage 2 limit nan", {"rbJV", "cbEnableStage2", "leLimit2=nan"}, limit);
        row("stage 2 limit empty", {"rbJV", "cbEnableStage2", "leLimit2="}, limit);
        row("stage 2 limit negative", {"rbJV", "cbEnableStage2", "leLimit2=-5"}, limit);
        row("stage 2 limit huge", {"rbJV", "cbEnableStage2", "leLimit2=99999999999999999999999999"}, beyond);
        row("stage 2 limit past 2902 range", {"rbJV", "cbEnableStage2", "leLimit2=3031"}, beyond, "2902");

        row("area 0", {"lineEditArea=0"}, area);
        row("area not a number", {"lineEditArea=x"}, area);
        row("area inf", {"lineEditArea=inf"}, area);
        row("area negative", {"lineEditArea=-4"}, area);
        row("area empty", {"lineEditArea="}, area);

        row("settle not a number", {"lineEditSMUStableTime=abc"}, settle);
        row("settle empty", {"lineEditSMUStableTime="}, settle);
        row("settle negative", {"lineEditSMUStableTime=-1"}, settle);
        row("settle not whole", {"lineEditSMUStableTime=1.5"}, settle);
        row("settle past 60000", {"lineEditSMUStableTime=60001"}, settle);
        row("settle int max", {"lineEditSMUStableTime=2147483647"}, settle);
    }

    void refusals()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, edits);
        QFETCH(QString, message);
        SweepFixture f;
        if (model != QStringLiteral("2636"))
            QVERIFY(f.useModel(model));
        applyEdits(f, edits);
        QVERIFY(f.waitSmuIdle());
        QTest::qWait(100); // what the edits sent is through
        f.boxes.clear();
        recorded.clear();
        f.instrument().clearMessages();
        f.startButton()->click();
        QCOMPARE(recorded, Recorded());
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes.at(0).title, QStringLiteral("错误"));
        QCOMPARE(f.boxes.at(0).text, message);
        QCOMPARE(f.boxes.at(0).kind, UiSeam::BoxKind::Critical);
        QVERIFY(f.idle());
        QCOMPARE(f.smu->testHolder(), nullptr);
        QTest::qWait(50);
        QVERIFY(f.instrument().messages().isEmpty());
    }

    // One test at a time: while the life test holds the instrument (running or
    // paused) a sweep is refused and sends nothing; the sweep holds it while it
    // runs and lets it go at its end.
    void refusedWhileAnotherTestHoldsSmu()
    {
        SweepFixture f;
        QObject lifeTest;
        QVERIFY(f.smu->claimForTest(&lifeTest));
        f.boxes.clear();
        f.sim.clearMessages();
        f.startButton()->click();
        QCOMPARE(recorded, Recorded());
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes.at(0).text, QStringLiteral("源表正在被其他测试使用,请先停止"));
        QVERIFY(f.idle());
        QCOMPARE(f.smu->testHolder(), &lifeTest);
        QTest::qWait(50);
        QVERIFY2(f.sim.messages().isEmpty(), f.sim.messages().join('|').constData());

        f.smu->releaseFromTest(&lifeTest);
        f.edit("leStopVoltOrCurrent", "0.1");
        bool heldBySweep = false;
        QObject::connect(f.window.get(), &MainWindow::updateData, f.page,
                         [&](SpectrumCommon::device_info) { heldBySweep = f.smu->testHolder() == f.page; });
        f.boxes.clear();
        f.startButton()->click();
        QVERIFY(f.idle());
        QVERIFY(f.boxes.isEmpty());
        QVERIFY(heldBySweep);
        QCOMPARE(f.page->resultsModel()->rowCount(), 2);
        QCOMPARE(f.smu->testHolder(), nullptr);
    }

    // The stage-2 limit reaches every model: with 1 mA the LED at 2.7 and 2.75 V
    // (about 1.3 and 2.5 mA free, as stage 1 under 3 mA shows) is held at 1 mA.
    void stage2LimitHoldsLed_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("2636") << "2636" << QByteArray("smua.source.limiti = 1.000e-03");
        QTest::newRow("2400") << "2400" << QByteArray(":SENS:CURR:PROT 1.000e-03");
    }

    void stage2LimitHoldsLed()
    {
        QFETCH(QString, model);
        QFETCH(QByteArray, wire);
        SweepFixture f;
        if (model != QStringLiteral("2636"))
            QVERIFY(f.useModel(model));
        SmuSimulator &sim = f.instrument();
        sim.clearReading();
        applyEdits(f, {"rbJV", "leStartVoltOrCurrent=2.7", "leStopVoltOrCurrent=2.75", "leStep=0.05", "cbEnableStage2",
                       "leStartVoltOrCurrent2=2.7", "leStopVoltOrCurrent2=2.75", "leStep2=0.05", "leLimit2=1"});
        QVERIFY(f.waitSmuIdle());
        recorded.clear();
        sim.clearMessages();
        f.startButton()->click();
        QVERIFY(f.idle());
        const Recorded expected = opening(true, "3.000e-03", model) + points(7, texts({"2.7000e+00", "2.7500e+00"}))
                                  + Recorded{cmd(22, "1.000e-03")} + points(7, texts({"2.7000e+00", "2.7500e+00"}))
                                  + ending(true);
        QCOMPARE(recorded, expected);
        QVERIFY(f.waitSmuIdle());
        QVERIFY(sim.rawBytes().contains(wire));
        EQETableView *model4 = f.page->resultsModel();
        QCOMPARE(model4->rowCount(), 4);
        auto milliamps = [model4](int row) { return model4->data(model4->index(row, 1)).toString().toDouble(); };
        QVERIFY2(milliamps(1) > 2.0, qPrintable(QString::number(milliamps(1))));
        for (int row : {2, 3})
            QVERIFY2(milliamps(row) > 0.5 && milliamps(row) <= 1.0, qPrintable(QString::number(milliamps(row))));
        QVERIFY(outputOffOnWire(sim));
    }

    // A stop clicked while the sweep waits for a continuous run to wind down: nothing
    // reaches the instrument and the run comes back, as after any sweep.
    void stopWhileContinuousRunWindsDown()
    {
        SweepFixture f;
        MainWindow *w = f.window.get();
        // Real-time exposures (100 ms): the run is still winding down when the stop comes.
        Wrapper::setSpeedFactor(1.0);
        w->triggerMeasureAction(SpectrumCommon::MM_CONTINUE);
        w->clickMeasure();
        QVERIFY(waitForSignal(w, SIGNAL(updateData(SpectrumCommon::device_info)), 10000));
        // The stop comes right after the sweep has asked the run to end.
        bool stoppedWhileWinding = false;
        QObject::connect(f.button("toolButtonMeasure"), &QToolButton::clicked, f.page, [&] {
            if (!f.page->isRunning())
                return;
            stoppedWhileWinding = w->measureStatus() == SpectrumCommon::MS_RUNNING;
            f.startButton()->click();
        });
        recorded.clear();
        f.startButton()->click();
        QVERIFY(stoppedWhileWinding);
        QVERIFY(f.idle());
        QCOMPARE(recorded, Recorded());
        QCOMPARE(f.smu->testHolder(), nullptr);
        QCOMPARE(w->measureMode(), int(SpectrumCommon::MM_CONTINUE));
        QCOMPARE(w->measureStatus(), int(SpectrumCommon::MS_RUNNING));
        QVERIFY(waitForSignal(w, SIGNAL(updateData(SpectrumCommon::device_info)), 10000));
        w->clickMeasure();
        QVERIFY(f.waitIdle());
    }

    // Every point triggers a single measurement whose return to idle would
    // otherwise enable 开始, 单次 and their menu actions: they stay off until the end.
    void measureControlsHeldThroughSweep()
    {
        SweepFixture f;
        HookGuard guard;
        QCOMPARE(f.button("toolButtonMeasure")->menu()->actions().size(), 2);
        auto enabledCount = [&f] { return f.measureControlsEnabled(); };
        QCOMPARE(enabledCount(), 4);
        // Checked as each level and each reading request is queued, that is after
        // the previous point's cycle has returned to idle.
        int checks = 0;
        int enabledSeen = 0;
        onQueued = [&](const SMUCommand &c) {
            if (c.code != 5 && c.code != 10)
                return;
            ++checks;
            enabledSeen += enabledCount();
        };
        f.edit("leStopVoltOrCurrent", "0.3");
        f.startButton()->click();
        QVERIFY(f.idle());
        QCOMPARE(f.page->resultsModel()->rowCount(), 4);
        QCOMPARE(checks, 10); // the opening's level 0, four points, the closing level 0
        QCOMPARE(enabledSeen, 0);
        QCOMPARE(enabledCount(), 4);
    }

    void stage2StepAcceptedWhenOff()
    {
        SweepFixture f;
        f.edit("leStep2", "0");
        f.edit("leStopVoltOrCurrent", "0.1");
        f.boxes.clear();
        f.startButton()->click();
        QVERIFY(f.boxes.isEmpty());
        QCOMPARE(f.page->resultsModel()->rowCount(), 2);
        QVERIFY(f.idle());
    }
};

QTEST_MAIN(TestEqeSweep)
#include "tst_eqesweep.moc"
