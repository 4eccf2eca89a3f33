#include "../instruments/smusimulator.h"
#include "../mainwindow/mainwindowfixture.h"

#include "common/filenamedialog.h"
#include "instruments/smudeviceform.h"
#include "lifetest/ledlifetestform.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <cmath>

namespace {

void closeFileNameDialogs()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<FileNameDialog *>(w))
            if (d->isVisible())
                d->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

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
        SmuSimulator sim{SmuSimulator::K2636, false};
        LEDLifeTestForm *page = nullptr;

        bool open()
        {
            SMUDeviceForm *smu = f.window->smuDeviceForm();
            auto *model = smu->findChild<QComboBox *>(QStringLiteral("comboBoxSMUModel"));
            model->setCurrentText(QStringLiteral("2636"));
            auto *ports = smu->findChild<QComboBox *>(QStringLiteral("comboBoxSerialPorts"));
            if (ports->findText(sim.slavePath()) < 0)
                ports->addItem(sim.slavePath());
            ports->setCurrentText(sim.slavePath());
            smu->findChild<QToolButton *>(QStringLiteral("toolButtonSerialOpen"))->click();
            page = f.window->lifeTestPage();
            return smu->isOpened();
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
        // 开始, 单次 and the measure menu's actions that are enabled.
        int measureControlsEnabled() const
        {
            int n = 0;
            for (const char *name : {"toolButtonMeasure", "toolButtonMeasureSingle"})
                n += f.button(name)->isEnabled() ? 1 : 0;
            for (QAction *a : f.button("toolButtonMeasure")->menu()->actions())
                n += a->isEnabled() ? 1 : 0;
            return n;
        }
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
