// The EQE page and the instrument it shares: the source function a sweep sets
// itself, the SMU panel's output state through a sweep, and a life test holding
// the same SMU. Real main window, real SMU panel, simulated instruments.
#include "sweepfixture.h"

#include "lifetest/ledlifetestform.h"

#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

const QString kBusy = QStringLiteral("源表正在被其他测试使用,请先停止");

bool boxSays(const QList<UiSeam::BoxRequest> &boxes, const QString &text)
{
    return std::any_of(boxes.cbegin(), boxes.cend(),
                       [&text](const UiSeam::BoxRequest &b) { return b.text.endsWith(text); });
}

// What the LED saw while the output was on, gathered in the simulator's thread.
struct LedWatch
{
    std::mutex mutex;
    bool onSeen = false;
    bool wrongFunction = false;
    double maxVolt = 0.0;
    double maxCurr = 0.0;

    void watch(SmuSimulator &sim, SmuSimulator::SourceMode expected)
    {
        sim.setStateCallback([this, expected](const SmuSimulator::State &s) {
            if (!s.outputOn)
                return;
            std::lock_guard<std::mutex> lock(mutex);
            onSeen = true;
            wrongFunction = wrongFunction || s.mode != expected;
            maxVolt = std::max(maxVolt, std::fabs(s.volt));
            maxCurr = std::max(maxCurr, std::fabs(s.curr));
        });
    }
};

struct Rig : SweepFixture
{
    LEDLifeTestForm *life = nullptr;

    Rig()
    {
        life = window->lifeTestPage();
        life->addWatchedPoint(400, 500, 4.0);
        auto *interval = life->findChild<QLineEdit *>(QStringLiteral("lineEditSetFrequency"));
        interval->setText(QStringLiteral("200"));
        interval->findChild<QToolButton *>()->click();
    }
    QToolButton *lifeButton(const char *name) const
    {
        return life->findChild<QToolButton *>(QString::fromLatin1(name));
    }
    void startLifeTest() { lifeButton("toolButtonStartTest")->click(); }
    void stopLifeTest()
    {
        lifeButton("toolButtonStopTest")->click();
        closeFileNameDialogs();
    }
    bool lifeTestGone() const
    {
        QElapsedTimer t;
        t.start();
        while ((life->restorePending() || smu->testHolder()) && t.elapsed() < 35000)
            QTest::qWait(10);
        return !life->restorePending() && !smu->testHolder();
    }
    bool queuedByPage(int code) const
    {
        return std::any_of(recorded.cbegin(), recorded.cend(),
                           [code](const QPair<int, QString> &c) { return c.first == code; });
    }
};

} // namespace

class TestEqeSmu : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<SpectrumCommon::MEASURE_MODE>("SpectrumCommon::MEASURE_MODE");
        recordQueuedCommands();
    }
    void cleanupTestCase() { SourceMaster::setPushObserver(nullptr); }
    void cleanup() { onQueued = nullptr; }

    void sourceFunctionFromAnyStart_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("voltage");
        for (const char *model : {"2400", "2450", "2636", "2902"}) {
            QTest::addRow("%s, current sweep after a voltage set-up", model) << model << false;
            QTest::addRow("%s, voltage sweep after a current set-up", model) << model << true;
        }
    }

    // The instrument was left sourcing the other quantity at a level that would drive
    // the LED hard; the sweep, started without touching the mode buttons since the
    // SMU opened, sources its own quantity and its limit bounds the LED.
    void sourceFunctionFromAnyStart()
    {
        QFETCH(QString, model);
        QFETCH(bool, voltage);
        SweepFixture f;
        f.closeSmu();
        if (voltage)
            f.page->findChild<QRadioButton *>(QStringLiteral("rbJV"))->click(); // closed: nothing sent
        QVERIFY(f.useModel(model));
        SmuSimulator &sim = f.instrument();
        sim.clearReading();
        SMUCommand setUp;
        setUp.code = voltage ? 1 : 0;
        SMUCommand level;
        level.code = voltage ? 5 : 7;
        level.value = voltage ? QStringLiteral("1.00e-02") : QStringLiteral("5.00e+00");
        QVERIFY(f.smu->sendCommand(setUp) && f.smu->sendCommand(level));
        QVERIFY(f.waitSmuIdle());
        QTest::qWait(50);
        QCOMPARE(sim.state().mode, voltage ? SmuSimulator::SourceCurrent : SmuSimulator::SourceVoltage);

        // Voltage: 0 to 2.8 V under a 1 mA limit (the LED would take about 4.7 mA at
        // 2.8 V). Current: 0 to 3 mA under a 2.7 V limit (about 2.77 V at 3 mA).
        if (voltage) {
            for (auto e : {std::make_pair("leStartVoltOrCurrent", "0"), std::make_pair("leStopVoltOrCurrent", "2.8"),
                           std::make_pair("leStep", "0.7"), std::make_pair("leLimit", "1")})
                f.edit(e.first, e.second);
        } else {
            for (auto e : {std::make_pair("leStartVoltOrCurrent", "0"), std::make_pair("leStopVoltOrCurrent", "3"),
                           std::make_pair("leStep", "1"), std::make_pair("leLimit", "2.7")})
                f.edit(e.first, e.second);
        }
        LedWatch led;
        led.watch(sim, voltage ? SmuSimulator::SourceVoltage : SmuSimulator::SourceCurrent);
        recorded.clear();
        f.boxes.clear();
        f.startButton()->click();
        QVERIFY(f.idle());
        QVERIFY(f.waitSmuIdle());
        QTest::qWait(50);
        sim.setStateCallback(nullptr);
        QVERIFY(f.boxes.isEmpty());
        QCOMPARE(f.page->resultsModel()->rowCount(), voltage ? 5 : 4);

        std::lock_guard<std::mutex> lock(led.mutex);
        QVERIFY(led.onSeen);
        QVERIFY(!led.wrongFunction);
        if (voltage) {
            QVERIFY2(led.maxCurr <= 1e-3 * (1 + 1e-9), qPrintable(QString::number(led.maxCurr)));
            QVERIFY2(led.maxVolt <= 2.8 + 1e-9, qPrintable(QString::number(led.maxVolt)));
        } else {
            QVERIFY2(led.maxVolt <= 2.7 + 1e-9, qPrintable(QString::number(led.maxVolt)));
            QVERIFY2(led.maxCurr <= 3e-3 * (1 + 1e-9), qPrintable(QString::number(led.maxCurr)));
        }
        QVERIFY(!sim.outputOn());

        // The source function comes first, before any level or limit.
        const bool bySetUp = model == QLatin1String("2400") || model == QLatin1String("2902");
        const Recorded first = bySetUp ? Recorded{cmd(voltage ? 0 : 1)}
                                       : Recorded{cmd(8), cmd(26, voltage ? "volt" : "curr")};
        QCOMPARE(recorded.mid(0, first.size()), first);
    }

    // The panel's output switch and indicator say what the sweep made of the output,
    // so that one click there during a sweep switches it off.
    void panelShowsTheSweepsOutput()
    {
        SweepFixture f;
        HookGuard guard;
        auto text = [&f] { return f.outputText(); };
        auto indicator = [&f] { return f.outputIndicator(); };
        QCOMPARE(text(), QStringLiteral("输出"));
        QString duringText;
        QVariant duringIndicator;
        onQueued = [&](const SMUCommand &c) {
            if (c.code == 10 && duringText.isEmpty()) {
                duringText = text();
                duringIndicator = indicator();
            }
        };
        f.edit("leStopVoltOrCurrent", "0.2");
        f.startButton()->click();
        QVERIFY(f.idle());
        QCOMPARE(duringText, QStringLiteral("关闭"));
        QCOMPARE(duringIndicator, QVariant(true));
        QCOMPARE(text(), QStringLiteral("输出"));
        QCOMPARE(indicator(), QVariant(false));
    }

    void panelShowsWhatTheSweepLeft_data()
    {
        QTest::addColumn<bool>("voltage");
        QTest::addColumn<bool>("stopped");
        for (bool voltage : {true, false}) {
            for (bool stopped : {false, true})
                QTest::addRow("%s sweep, %s", voltage ? "voltage" : "current", stopped ? "stopped" : "finished")
                    << voltage << stopped;
        }
    }

    // However a sweep ends, the SMU holds the sweep's source function at 0: the panel's
    // source mode and level say so, without a command of their own, and choosing the
    // other mode there then sends its set-up.
    void panelShowsWhatTheSweepLeft()
    {
        QFETCH(bool, voltage);
        QFETCH(bool, stopped);
        SweepFixture f;
        f.page->findChild<QRadioButton *>(QString::fromLatin1(voltage ? "rbJV" : "rbVJ"))->click();
        // The panel shows the other function at 1 mA or 1 V.
        auto *mode = f.smu->findChild<QComboBox *>(QStringLiteral("comboBoxOutputMeasurementSetting"));
        const QString sweepMode = voltage ? QStringLiteral("单阶恒压输出") : QStringLiteral("单阶恒流输出");
        const QString otherMode = voltage ? QStringLiteral("单阶恒流输出") : QStringLiteral("单阶恒压输出");
        mode->setCurrentText(otherMode);
        auto *otherLevel = f.smu->findChild<QLineEdit *>(
            QString::fromLatin1(voltage ? "lineEditOutputCurrent" : "lineEditOutputVoltage"));
        auto *level = f.smu->findChild<QLineEdit *>(
            QString::fromLatin1(voltage ? "lineEditOutputVoltage" : "lineEditOutputCurrent"));
        otherLevel->setText(QStringLiteral("1"));
        level->setText(QStringLiteral("5"));
        f.edit("leStopVoltOrCurrent", "0.2");
        QVERIFY(f.waitSmuIdle());

        int spectra = 0;
        QObject::connect(f.window.get(), &MainWindow::updateData, f.page, [&](SpectrumCommon::device_info) {
            if (stopped && ++spectra == 2)
                f.startButton()->click();
        });
        recorded.clear();
        f.startButton()->click();
        QVERIFY(f.idle());
        QCOMPARE(f.page->resultsModel()->rowCount(), stopped ? 1 : 3);
        // Level 0 and the output off are the last commands: the panel sent nothing.
        QCOMPARE(recorded.mid(recorded.size() - 2),
                 (Recorded{cmd(voltage ? 7 : 5, QStringLiteral("0.0000e+00")), cmd(3)}));
        QCOMPARE(mode->currentText(), sweepMode);
        QCOMPARE(level->text(), QStringLiteral("0"));
        QCOMPARE(f.smu->findChild<QComboBox *>(QString::fromLatin1(voltage ? "comboBoxOutputVoltageUnit"
                                                                      : "comboBoxOutputCurrentUnit"))
                     ->currentText(),
                 voltage ? QStringLiteral(" V") : QStringLiteral("mA"));
        QVERIFY(!f.smu->findChild<QWidget *>(QString::fromLatin1(voltage ? "groupBoxSMUOutputVoltageMeasurementSetting"
                                                                    : "groupBoxSMUOutputCurrentMeasurementSetting"))
                     ->isHidden());
        QCOMPARE(f.outputText(), QStringLiteral("输出"));
        QVERIFY(f.waitSmuIdle());
        QTest::qWait(50);
        const SmuSimulator::State held = f.sim.state();
        QCOMPARE(held.mode, voltage ? SmuSimulator::SourceVoltage : SmuSimulator::SourceCurrent);
        QCOMPARE(held.level, 0.0);
        QVERIFY(!held.outputOn);

        recorded.clear();
        mode->setCurrentText(otherMode);
        QCOMPARE(recorded, Recorded{cmd(voltage ? 1 : 0)});
        QVERIFY(f.boxes.isEmpty());
    }

    void modeSwitchLeavesAHeldSmuAlone_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::newRow("life test running") << false;
        QTest::newRow("life test paused") << true;
    }

    // A mode switch while a life test drives the SMU relabels the page but sends no
    // set-up (a reset would switch the LED off and change its compliance); once the
    // life test has stopped, the switch sends its code again.
    void modeSwitchLeavesAHeldSmuAlone()
    {
        QFETCH(bool, paused);
        Rig r;
        r.startLifeTest();
        QTRY_VERIFY_WITH_TIMEOUT(r.sim.outputOn(), 10000);
        if (paused)
            r.lifeButton("toolButtonStartTest")->click();
        QVERIFY(r.waitSmuIdle());
        recorded.clear();
        r.boxes.clear();
        r.page->findChild<QRadioButton *>(QStringLiteral("rbJV"))->click();
        QCOMPARE(r.page->findChild<QLabel *>(QStringLiteral("lbStartVoltOrCurrent"))->text(),
                 QStringLiteral("起始电压(V)"));
        QVERIFY(boxSays(r.boxes, kBusy));
        r.page->findChild<QRadioButton *>(QStringLiteral("rbVJ"))->click();
        QCOMPARE(r.page->findChild<QLabel *>(QStringLiteral("lbStartVoltOrCurrent"))->text(),
                 QStringLiteral("起始电流(mA)"));
        QVERIFY(r.waitSmuIdle());
        QTest::qWait(50);
        QVERIFY(!r.queuedByPage(0) && !r.queuedByPage(1));
        QVERIFY(r.sim.outputOn());

        r.stopLifeTest();
        QVERIFY(r.lifeTestGone());
        recorded.clear();
        r.page->findChild<QRadioButton *>(QStringLiteral("rbJV"))->click();
        QCOMPARE(recorded, Recorded{cmd(0)});
    }

    // A sweep's normal end leaves its source at 0: a life test started next (its
    // set-point row is hidden) switches the output on at 0, not at the sweep's last level.
    void lifeTestAfterASweepStartsAtZero()
    {
        Rig r;
        r.sim.clearReading();
        r.page->findChild<QRadioButton *>(QStringLiteral("rbJV"))->click();
        r.edit("leStartVoltOrCurrent", "2.0");
        r.edit("leStopVoltOrCurrent", "2.8");
        r.edit("leStep", "0.4");
        r.edit("leLimit", "10");
        r.startButton()->click();
        QVERIFY(r.idle());
        QCOMPARE(r.page->resultsModel()->rowCount(), 3);
        QVERIFY(r.waitSmuIdle());
        r.sim.clearMessages();
        r.startLifeTest();
        QTRY_VERIFY_WITH_TIMEOUT(r.sim.outputOn(), 10000);
        QTest::qWait(100);
        const SmuSimulator::State s = r.sim.state();
        QCOMPARE(s.mode, SmuSimulator::SourceVoltage);
        QCOMPARE(s.level, 0.0);
        QVERIFY2(std::fabs(s.curr) < 1e-9, qPrintable(QString::number(s.curr)));
        r.stopLifeTest();
        QVERIFY(r.lifeTestGone());
    }

    // A sweep refused because a life test holds the SMU changes nothing on the panel:
    // it goes on showing the output the life test switched on, and stays usable.
    void refusedSweepLeavesThePanelAlone()
    {
        Rig r;
        r.startLifeTest();
        QTRY_VERIFY_WITH_TIMEOUT(r.sim.outputOn(), 10000);
        QCOMPARE(r.outputText(), QStringLiteral("关闭"));
        QCOMPARE(r.outputIndicator(), QVariant(true));
        auto *general = r.smu->findChild<QWidget *>(QStringLiteral("groupBoxSMUOutputGeneralSetting"));
        auto *serial = r.smu->findChild<QWidget *>(QStringLiteral("groupBoxSMUSerialSetting"));
        const bool generalBefore = general->isEnabled();
        const bool serialBefore = serial->isEnabled();
        recorded.clear();
        r.boxes.clear();
        r.startButton()->click();
        QVERIFY(boxSays(r.boxes, kBusy));
        QVERIFY(r.idle());
        QCOMPARE(r.outputText(), QStringLiteral("关闭"));
        QCOMPARE(r.outputIndicator(), QVariant(true));
        QCOMPARE(general->isEnabled(), generalBefore);
        QCOMPARE(serial->isEnabled(), serialBefore);
        QVERIFY(!r.queuedByPage(8) && !r.queuedByPage(2) && !r.queuedByPage(3));
        QVERIFY(r.sim.outputOn());
        r.stopLifeTest();
        QVERIFY(r.lifeTestGone());
    }

    // A sweep clicked right after a life test's stop is refused while the life test
    // still has to give the main window back; started after that, the sweep keeps the
    // measure buttons held to its end and no continuous run starts under it.
    void sweepAfterALifeTestsStop()
    {
        Rig r;
        HookGuard guard;
        r.startLifeTest();
        QTRY_VERIFY_WITH_TIMEOUT(r.sim.outputOn(), 10000);
        // Stop, then start a sweep, while a sample's cycle is still finishing in the
        // main window: the life test cannot give the window back before that cycle ends.
        bool stoppedInCycle = false;
        bool pendingAtStart = false;
        bool handled = false;
        QObject::connect(r.window.get(), &MainWindow::updateData, r.page, [&](SpectrumCommon::device_info) {
            if (handled)
                return;
            handled = true;
            stoppedInCycle = r.window->measureStatus() == SpectrumCommon::MS_RUNNING;
            r.lifeButton("toolButtonStopTest")->click();
            pendingAtStart = r.life->restorePending();
            recorded.clear();
            r.boxes.clear();
            r.startButton()->click();
        });
        QTRY_VERIFY_WITH_TIMEOUT(handled, 10000);
        closeFileNameDialogs();
        QVERIFY(stoppedInCycle);
        QVERIFY(pendingAtStart);
        QVERIFY(boxSays(r.boxes, kBusy));
        QVERIFY(r.idle());
        QVERIFY(!r.queuedByPage(8) && !r.queuedByPage(2));

        QVERIFY(r.lifeTestGone());
        QCOMPARE(r.measureControlsEnabled(), 4);
        int checks = 0;
        int enabledSeen = 0;
        int continuousSeen = 0;
        onQueued = [&](const SMUCommand &c) {
            if (c.code != 5 && c.code != 10)
                return;
            ++checks;
            enabledSeen += r.measureControlsEnabled();
            continuousSeen += r.window->measureMode() == SpectrumCommon::MM_CONTINUE
                                  && r.window->measureStatus() == SpectrumCommon::MS_RUNNING
                              ? 1
                              : 0;
        };
        r.edit("leStopVoltOrCurrent", "0.2");
        r.boxes.clear();
        r.startButton()->click();
        QVERIFY(r.idle());
        QVERIFY(r.boxes.isEmpty());
        QCOMPARE(r.page->resultsModel()->rowCount(), 3);
        QVERIFY(checks >= 7);
        QCOMPARE(enabledSeen, 0);
        QCOMPARE(continuousSeen, 0);
        QCOMPARE(r.measureControlsEnabled(), 4);
    }
};

QTEST_MAIN(TestEqeSmu)
#include "tst_eqesmu.moc"
