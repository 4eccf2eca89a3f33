#include "../instruments/smusimulator.h"
#include "../mainwindow/mainwindowfixture.h"

#include "instruments/smudeviceform.h"
#include "instruments/smulimits.h"
#include "lifetest/ledlifetestform.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

int count(const QList<QByteArray> &messages, const QByteArray &text)
{
    int n = 0;
    for (const QByteArray &m : messages)
        n += m == text;
    return n;
}

const QByteArray kOutputOn("smua.source.output = smua.OUTPUT_ON");
const QByteArray kRead("print(iReading, vReading)");

} // namespace

// The life test on the real main window and SMU panel, with a 2636 on a
// pseudo-terminal.
class TstLifeTestSmu : public QObject
{
    Q_OBJECT

    struct Rig
    {
        MainWindowFixture f;
        SmuSimulator sim;
        QString modelName;
        LEDLifeTestForm *page = nullptr;

        // A serial model: "2636" or "2400" (which the panel's list lacks).
        explicit Rig(const QString &model = QStringLiteral("2636"))
            : sim(model == QLatin1String("2400") ? SmuSimulator::K2400 : SmuSimulator::K2636,
                  false),
              modelName(model)
        {
        }

        SMUDeviceForm *smu() const { return f.window->smuDeviceForm(); }
        bool open()
        {
            SMUDeviceForm *smu = f.window->smuDeviceForm();
            auto *model = smu->findChild<QComboBox *>(QStringLiteral("comboBoxSMUModel"));
            if (model->findText(modelName) < 0)
                model->addItem(modelName);
            model->setCurrentText(modelName);
            auto *ports = smu->findChild<QComboBox *>(QStringLiteral("comboBoxSerialPorts"));
            if (ports->findText(sim.slavePath()) < 0)
                ports->addItem(sim.slavePath());
            ports->setCurrentText(sim.slavePath());
            smu->findChild<QToolButton *>(QStringLiteral("toolButtonSerialOpen"))->click();
            page = f.window->lifeTestPage();
            return smu->isOpened() && smu->model() == modelName && settle();
        }
        // Every command queued so far has been carried out.
        bool settle(int ms = 5000) const
        {
            QElapsedTimer t;
            t.start();
            while (!smu()->isIdle() && t.elapsed() < ms)
                QTest::qWait(5);
            QTest::qWait(50); // the last line's way through the pseudo-terminal
            return smu()->isIdle();
        }
        // What the panel's output switch and indicator show.
        QString outputText() const
        {
            return smu()->findChild<QToolButton *>(QStringLiteral("toolButtonOutputEnable"))->text();
        }
        QVariant outputIndicator() const
        {
            return smu()->findChild<QLabel *>(QStringLiteral("labelEnableStatus"))->property("status");
        }
        void stop()
        {
            button("toolButtonStopTest")->click();
            closeFileNameDialogs();
        }
        QToolButton *button(const char *name) const
        {
            return page->findChild<QToolButton *>(QString::fromLatin1(name));
        }
        void setInterval(const QString &ms)
        {
            auto *edit = page->findChild<QLineEdit *>(QStringLiteral("lineEditSetFrequency"));
            edit->setText(ms);
            edit->findChild<QToolButton *>()->click();
        }
        int samples() const
        {
            return page->points().isEmpty() ? 0 : page->points().first().samples.size();
        }
        int measureControlsEnabled() const { return f.measureControlsEnabled(); }
    };

private slots:
    void initTestCase()
    {
        qRegisterMetaType<SpectrumCommon::MEASURE_MODE>("SpectrumCommon::MEASURE_MODE");
    }

    void startPauseStopOnTheInstrument()
    {
        Rig r;
        QVERIFY(r.sim.isValid());
        QVERIFY(r.open());
        r.sim.setReading(3.05, 0.0205);
        r.page->addWatchedPoint(400, 500, 4.0);
        r.page->addWatchedPoint(1200, 1300, 4.0);
        r.setInterval(QStringLiteral("200"));
        r.sim.clearMessages();
        QCOMPARE(r.measureControlsEnabled(), 4);
        // Every sample's single cycle ends in the main window; the controls stay off.
        int checks = 0;
        int enabledSeen = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            ++checks;
            enabledSeen += r.measureControlsEnabled() > 0 ? 1 : 0;
        });
        r.button("toolButtonStartTest")->click();
        watch.start(5);
        for (int sample = 1; sample <= 4; ++sample) {
            QTRY_VERIFY_WITH_TIMEOUT(r.samples() >= sample, 30000);
            QCOMPARE(r.measureControlsEnabled(), 0);
        }
        r.button("toolButtonStartTest")->click(); // pause
        watch.stop();
        QVERIFY(checks > 0);
        QCOMPARE(enabledSeen, 0);
        QCOMPARE(r.measureControlsEnabled(), 0);
        const QList<QByteArray> running = r.sim.messages();
        QCOMPARE(count(running, kOutputOn), 1);
        QVERIFY(count(running, kRead) >= 4);
        for (const QByteArray &m : running)
            QVERIFY2(!m.startsWith("smua.source.levelv") && !m.startsWith("smua.source.leveli"),
                     m.constData());
        const LifeTestSample last = r.page->points().first().samples.last();
        QCOMPARE(last.voltage, 3.05);
        QCOMPARE(last.current, 0.0205);
        // No calibration here, so no power spectrum: the figures are not numbers.
        QVERIFY(std::isnan(last.radiance));

        QTest::qWait(300);
        const int readsAtPause = count(r.sim.messages(), kRead);
        const int samplesAtPause = r.samples();
        QTest::qWait(600);
        QCOMPARE(r.samples(), samplesAtPause);
        QVERIFY(count(r.sim.messages(), kRead) <= readsAtPause);
        r.button("toolButtonStopTest")->click();
        closeFileNameDialogs();
        QTest::qWait(200);
        QCOMPARE(count(r.sim.messages(), kOutputOn), 1);
        QVERIFY(r.f.waitIdle());
        QTRY_COMPARE_WITH_TIMEOUT(r.measureControlsEnabled(), 4, 35000);
    }

    // A sweep holding the instrument refuses the start; the life test holds it
    // from start to stop, paused included, and gives it up when it goes.
    void oneTestAtATime()
    {
        Rig r;
        QVERIFY(r.open());
        SMUDeviceForm *smu = r.f.window->smuDeviceForm();
        r.page->addWatchedPoint(400, 500, 4.0);
        QObject sweep;
        QVERIFY(smu->claimForTest(&sweep));
        r.sim.clearMessages();
        r.f.boxes.clear();
        r.button("toolButtonStartTest")->click();
        QCOMPARE(r.f.boxes.size(), 1);
        QVERIFY(r.f.boxes.first().text.endsWith(QStringLiteral("源表正在被其他测试使用,请先停止")));
        QTest::qWait(300);
        const QList<QByteArray> refused = r.sim.messages();
        QVERIFY2(count(refused, kOutputOn) == 0 && count(refused, kRead) == 0,
                 refused.join('|').constData());
        QCOMPARE(r.button("toolButtonStartTest")->text(), QStringLiteral("开始"));
        QVERIFY(!r.page->samplingTimerForTesting()->isActive());
        QCOMPARE(r.measureControlsEnabled(), 4);
        QCOMPARE(smu->testHolder(), &sweep);

        smu->releaseFromTest(&sweep);
        r.button("toolButtonStartTest")->click();
        QCOMPARE(r.button("toolButtonStartTest")->text(), QStringLiteral("暂停"));
        QTRY_VERIFY_WITH_TIMEOUT(count(r.sim.messages(), kOutputOn) == 1, 10000);
        QVERIFY(!smu->claimForTest(&sweep));
        r.button("toolButtonStartTest")->click(); // pause
        QVERIFY(!smu->claimForTest(&sweep));
        r.button("toolButtonStopTest")->click();
        closeFileNameDialogs();
        // Held until the main window has been given back.
        QTRY_VERIFY_WITH_TIMEOUT(!r.page->restorePending(), 35000);
        QVERIFY(smu->claimForTest(&sweep));
        smu->releaseFromTest(&sweep);
        QVERIFY(r.f.waitIdle());
        QTRY_COMPARE_WITH_TIMEOUT(r.measureControlsEnabled(), 4, 35000);

        // A page that goes while its test runs lets go too.
        auto *other = new LEDLifeTestForm(r.f.window.get(), QStringLiteral("SIM1"),
                                          QStringLiteral("LED寿命测试"));
        other->setRequestForTesting([] {});
        other->setWavelengths(r.page->wavelengthList());
        other->addWatchedPoint(400, 500, 4.0);
        other->findChild<QToolButton *>(QStringLiteral("toolButtonStartTest"))->click();
        QCOMPARE(smu->testHolder(), other);
        delete other;
        QVERIFY(smu->claimForTest(&sweep));
        smu->releaseFromTest(&sweep);
        r.f.window->setMeasureButtonsEnabled(true);
        QVERIFY(r.f.waitIdle());
    }

    void setpointOnTheWire_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("milliamps");
        QTest::addColumn<QByteArray>("sent"); // empty: refused
        QTest::newRow("2636 1515 mA") << "2636" << "1515" << QByteArray();
        QTest::newRow("2636 1514 mA") << "2636" << "1514"
                                      << QByteArray("smua.source.leveli = 1.51e+00");
        QTest::newRow("2400 1050 mA") << "2400" << "1050" << QByteArray(":SOUR:CURR:LEV 1.05e+00");
        QTest::newRow("2400 1056 mA") << "2400" << "1056" << QByteArray();
    }

    // The level goes out as it was judged: never above the model's current range.
    void setpointOnTheWire()
    {
        QFETCH(QString, model);
        QFETCH(QString, milliamps);
        QFETCH(QByteArray, sent);
        Rig r(model);
        QVERIFY(r.sim.isValid());
        QVERIFY(r.open());
        r.sim.clearMessages();
        r.f.boxes.clear();
        r.page->findChild<QComboBox *>(QStringLiteral("comboBoxSMUMode"))->setCurrentIndex(1);
        r.page->findChild<QComboBox *>(QStringLiteral("comboBoxOutputCurrentUnit"))->setCurrentIndex(1);
        auto *edit = r.page->findChild<QLineEdit *>(QStringLiteral("lineEditSMUValue"));
        edit->setText(milliamps);
        edit->findChild<QToolButton *>()->click();
        QVERIFY(r.settle());

        SmuLimits::SourceRange range;
        QVERIFY(SmuLimits::sourceRange(model, &range));
        QList<QByteArray> levels;
        for (const QByteArray &m : r.sim.messages()) {
            if (!m.startsWith("smua.source.leveli") && !m.startsWith(":SOUR:CURR:LEV"))
                continue;
            levels << m;
            const double amps = m.mid(m.lastIndexOf(' ') + 1).toDouble();
            QVERIFY2(std::fabs(amps) <= range.amps, m.constData());
        }
        if (sent.isEmpty()) {
            QVERIFY2(levels.isEmpty(), levels.join('|').constData());
            QCOMPARE(r.f.boxes.size(), 1);
            QVERIFY(r.f.boxes.first().text.endsWith(QStringLiteral("输入值超出源表量程,请重新输入")));
        } else {
            QCOMPARE(levels, QList<QByteArray>{sent});
            QVERIFY(r.f.boxes.isEmpty());
        }
    }

    void panelFollowsTheOutput_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("clickWhileRunning"); // the panel's switch; else after the stop
        QTest::addColumn<bool>("heldByASweep");
        for (const char *model : {"2636", "2400"}) {
            QTest::addRow("%s, switched off while running", model) << model << true << false;
            QTest::addRow("%s, switched off after the stop", model) << model << false << false;
        }
        QTest::newRow("2636, start refused: a sweep holds the SMU") << "2636" << false << true;
    }

    // The panel's switch and indicator show the output the life test switched on,
    // so that one click there switches it off; a refused start leaves them alone.
    void panelFollowsTheOutput()
    {
        QFETCH(QString, model);
        QFETCH(bool, clickWhileRunning);
        QFETCH(bool, heldByASweep);
        Rig r(model);
        QVERIFY(r.open());
        r.page->addWatchedPoint(400, 500, 4.0);
        r.setInterval(QStringLiteral("200"));
        const QByteArray on = model == QLatin1String("2400") ? QByteArray(":OUTP ON") : kOutputOn;
        QCOMPARE(r.outputText(), QStringLiteral("输出"));
        QCOMPARE(r.outputIndicator(), QVariant(false));
        r.sim.clearMessages();
        QToolButton *start = r.button("toolButtonStartTest");

        if (heldByASweep) {
            QObject sweep;
            QVERIFY(r.smu()->claimForTest(&sweep));
            start->click();
            QVERIFY(r.settle());
            QCOMPARE(start->text(), QStringLiteral("开始"));
            QCOMPARE(r.outputText(), QStringLiteral("输出"));
            QCOMPARE(r.outputIndicator(), QVariant(false));
            QCOMPARE(count(r.sim.messages(), on), 0);
            QCOMPARE(r.measureControlsEnabled(), 4);
            QCOMPARE(r.smu()->testHolder(), &sweep);
            r.smu()->releaseFromTest(&sweep);
            return;
        }

        start->click();
        QTRY_VERIFY_WITH_TIMEOUT(r.sim.outputOn(), 10000);
        QCOMPARE(r.outputText(), QStringLiteral("关闭"));
        QCOMPARE(r.outputIndicator(), QVariant(true));
        QTRY_VERIFY_WITH_TIMEOUT(r.samples() >= 1, 30000);
        start->click(); // pause: the output stays on
        QCOMPARE(r.outputText(), QStringLiteral("关闭"));
        QCOMPARE(r.outputIndicator(), QVariant(true));
        start->click(); // resume
        QCOMPARE(r.outputText(), QStringLiteral("关闭"));
        QCOMPARE(r.outputIndicator(), QVariant(true));
        QTRY_COMPARE_WITH_TIMEOUT(count(r.sim.messages(), on), 2, 10000);
        if (!clickWhileRunning) {
            r.stop(); // sends nothing: the output stays on
            QVERIFY(r.settle());
            QVERIFY(r.sim.outputOn());
            QCOMPARE(r.outputText(), QStringLiteral("关闭"));
            QCOMPARE(r.outputIndicator(), QVariant(true));
        }

        r.sim.clearMessages();
        r.smu()->findChild<QToolButton *>(QStringLiteral("toolButtonOutputEnable"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!r.sim.outputOn(), 10000);
        QCOMPARE(count(r.sim.messages(), on), 0);
        QCOMPARE(r.outputText(), QStringLiteral("输出"));
        QCOMPARE(r.outputIndicator(), QVariant(false));
        if (clickWhileRunning)
            r.stop();
        QVERIFY(r.f.waitIdle());
        QTRY_COMPARE_WITH_TIMEOUT(r.measureControlsEnabled(), 4, 35000);
    }

    // A sweep that takes the SMU right after a stop gets it only once the life test
    // has given the main window back: nothing of that restore comes into its run.
    void claimLastsUntilTheMainWindowIsBack()
    {
        Rig r;
        QVERIFY(r.open());
        r.page->addWatchedPoint(400, 500, 4.0);
        r.setInterval(QStringLiteral("200"));
        MainWindow *w = r.f.window.get();
        w->clickMeasure(); // continuous acquisition, which the stop gives back
        QTRY_COMPARE(w->measureStatus(), int(SpectrumCommon::MS_RUNNING));
        r.button("toolButtonStartTest")->click();
        QTRY_VERIFY_WITH_TIMEOUT(r.samples() >= 2, 30000);
        // A cycle still runs at the stop, so the restore has to wait for it.
        w->clickMeasureSingle();
        QCOMPARE(w->measureStatus(), int(SpectrumCommon::MS_RUNNING));
        r.stop();

        QObject sweep;
        int refusals = 0;
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const bool restorePending = r.page->restorePending();
            const bool claimed = r.smu()->claimForTest(&sweep);
            QCOMPARE(claimed, !restorePending);
            if (claimed)
                break;
            ++refusals;
            QVERIFY(waited.elapsed() < 35000);
            QTest::qWait(5);
        }
        QVERIFY(refusals > 0);
        QCOMPARE(w->measureMode(), int(SpectrumCommon::MM_CONTINUE));

        // What a sweep does once it holds the SMU: measure buttons off, the
        // continuous run ended. Then nothing may turn either back on.
        w->setMeasureButtonsEnabled(false);
        if (w->measureStatus() == SpectrumCommon::MS_RUNNING)
            w->clickMeasure();
        QVERIFY(r.f.waitIdle());
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < 1000) {
            QCOMPARE(r.measureControlsEnabled(), 0);
            QCOMPARE(w->measureStatus(), int(SpectrumCommon::MS_IDLE));
            QTest::qWait(5);
        }
        r.smu()->releaseFromTest(&sweep);
        w->setMeasureButtonsEnabled(true);
    }

    void pageGoesMidTest_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("running") << 0;
        QTest::newRow("paused") << 1;
        QTest::newRow("stopped, main window not yet given back") << 2;
    }

    // A page deleted before it has given everything back lets go of the measure
    // buttons and of the SMU.
    void pageGoesMidTest()
    {
        QFETCH(int, state);
        Rig r;
        QVERIFY(r.open());
        auto *other = new LEDLifeTestForm(r.f.window.get(), QStringLiteral("SIM1"),
                                          QStringLiteral("LED寿命测试"));
        other->setRequestForTesting([] {});
        other->setWavelengths(r.page->wavelengthList());
        other->addWatchedPoint(400, 500, 4.0);
        auto *start = other->findChild<QToolButton *>(QStringLiteral("toolButtonStartTest"));
        start->click();
        QCOMPARE(r.smu()->testHolder(), other);
        QCOMPARE(r.measureControlsEnabled(), 0);
        if (state == 1)
            start->click();
        if (state == 2) {
            r.f.window->clickMeasureSingle(); // the restore waits for this cycle
            other->findChild<QToolButton *>(QStringLiteral("toolButtonStopTest"))->click();
            QVERIFY(other->restorePending());
            QCOMPARE(r.smu()->testHolder(), other);
        }
        delete other;
        QCOMPARE(r.smu()->testHolder(), nullptr);
        QVERIFY(r.f.waitIdle());
        QTRY_COMPARE_WITH_TIMEOUT(r.measureControlsEnabled(), 4, 5000);
        QTest::qWait(200);
        QCOMPARE(r.measureControlsEnabled(), 4);
    }

    // The main window deletes the SMU panel in its destructor and its pages after
    // it: a page going mid-test then leaves the window alone (reaching back into
    // it would crash here), and the output the test switched on goes off with the
    // panel.
    void mainWindowGoesMidTest()
    {
        Rig r;
        QVERIFY(r.open());
        r.page->addWatchedPoint(400, 500, 4.0);
        r.setInterval(QStringLiteral("200"));
        r.button("toolButtonStartTest")->click();
        QTRY_VERIFY_WITH_TIMEOUT(r.samples() >= 1, 30000);
        QVERIFY(r.f.waitIdle());
        // Mid-test: the page holds the SMU and the measure buttons, the output is on.
        QCOMPARE(r.smu()->testHolder(), r.page);
        QCOMPARE(r.measureControlsEnabled(), 0);
        QVERIFY(r.sim.outputOn());

        QStringList gone;
        QPointer<LEDLifeTestForm> page = r.page;
        connect(r.smu(), &QObject::destroyed, [&] { gone << QStringLiteral("panel"); });
        connect(r.f.window.get(), &QObject::destroyed, [&] { gone << QStringLiteral("window"); });
        connect(r.page, &QObject::destroyed, [&] { gone << QStringLiteral("page"); });
        r.f.window.reset();
        QCOMPARE(gone, QStringList({"panel", "window", "page"}));
        QVERIFY(!page);
        QTRY_VERIFY_WITH_TIMEOUT(!r.sim.outputOn(), 5000);
    }

    // The instrument answers late (within the worker's read limit): no second
    // reading query goes out before the answer and no sample is taken meanwhile.
    void requestsNeverNestOnALateInstrument()
    {
        Rig r;
        QVERIFY(r.open());
        r.page->addWatchedPoint(400, 500, 4.0);
        r.setInterval(QStringLiteral("200"));
        r.sim.setBehaviour(SmuSimulator::Late, 1000);
        r.sim.clearMessages();
        r.button("toolButtonStartTest")->click();
        QTRY_VERIFY_WITH_TIMEOUT(r.samples() >= 2, 30000);
        r.button("toolButtonStartTest")->click();
        const int reads = count(r.sim.messages(), kRead);
        // Every sample but the last has had its answer: about one query per sample.
        QVERIFY2(reads <= r.samples() + 1,
                 qPrintable(QStringLiteral("%1 reads, %2 samples").arg(reads).arg(r.samples())));
        r.button("toolButtonStopTest")->click();
        closeFileNameDialogs();
        QVERIFY(r.f.waitIdle());
    }

    void silentInstrumentGivesNotANumber()
    {
        Rig r;
        QVERIFY(r.open());
        r.page->addWatchedPoint(400, 500, 4.0);
        r.page->setWaitBoundsForTesting(30000, 300);
        r.setInterval(QStringLiteral("200"));
        r.sim.setBehaviour(SmuSimulator::Silent);
        r.button("toolButtonStartTest")->click();
        QTRY_VERIFY_WITH_TIMEOUT(r.samples() >= 2, 30000);
        QVERIFY(std::isnan(r.page->points().first().samples.last().voltage));
        r.sim.setBehaviour(SmuSimulator::Normal);
        r.sim.setReading(2.9, 0.019);
        QTRY_VERIFY_WITH_TIMEOUT(r.page->points().first().samples.last().voltage == 2.9, 30000);
        r.button("toolButtonStopTest")->click();
        closeFileNameDialogs();
        QVERIFY(r.f.waitIdle());
    }
};

QTEST_MAIN(TstLifeTestSmu)
#include "tst_lifetestsmu.moc"
