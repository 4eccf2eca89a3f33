// Sweeps that end early: the instrument falls silent, the spectrometer goes
// offline, the SMU link disappears, or the SMU is closed and stop is clicked.
// Each ends with the page idle, the files holding the points measured, one
// message, and the output off wherever the instrument can still be reached.
#include "sweepfixture.h"

#include <QTimer>

namespace {

enum Fault { SmuSilent, SpectrometerOffline, LinkGone, StopWhileClosed };

const QByteArray kOutputOff("smua.source.output = smua.OUTPUT_OFF");

QStringList lines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing %1>").arg(path)};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int boxCount(const QList<UiSeam::BoxRequest> &boxes, const QString &text)
{
    int n = 0;
    for (const UiSeam::BoxRequest &b : boxes)
        n += b.text == text ? 1 : 0;
    return n;
}
} // namespace

class TestEqeSweepFailures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        recordQueuedCommands();
    }
    void cleanupTestCase() { SourceMaster::setPushObserver(nullptr); }
    void cleanup() { onQueued = nullptr; }

    void failures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        // Commands queued from the third level on.
        QTest::addColumn<Recorded>("tail");
        QTest::addColumn<bool>("reachable");
        // Every box shown besides the sweep's own message.
        QTest::addColumn<QStringList>("others");
        const QString noReading = QStringLiteral("测量点0.20未接收到电压电流信号,扫描已停止");
        const auto third = cmd(5, QStringLiteral("2.0000e-04"));
        const auto zero = cmd(5, QStringLiteral("0.0000e+00"));
        QTest::newRow("smu silent at point 3")
            << int(SmuSilent) << noReading << Recorded{third, cmd(10), zero, cmd(3)} << true << QStringList();
        QTest::newRow("spectrometer offline at point 3")
            << int(SpectrometerOffline) << QStringLiteral("测量点0.20未接收到光功率信号,扫描已停止")
            << Recorded{third, zero, cmd(3)} << true << QStringList{"设备状态异常\n请重启软件!!!"};
        QTest::newRow("link gone at point 3")
            << int(LinkGone) << noReading << Recorded{third, cmd(10), zero, cmd(3)} << false
            << QStringList{"[源表]\n关闭输出指令未能送达源表,请检查连接并手动关闭输出"};
        // The close queues its own output-off; nothing is queued after it.
        QTest::newRow("stop click while the smu is closed")
            << int(StopWhileClosed) << QStringLiteral("源表通讯异常") << Recorded{third, cmd(3)} << true
            << QStringList();
    }

    void failures()
    {
        QFETCH(int, fault);
        QFETCH(QString, message);
        QFETCH(Recorded, tail);
        QFETCH(bool, reachable);
        QFETCH(QStringList, others);

        // The simulated spectrometer's third spectrum is the third point's.
        SweepFixture f(fault == SpectrometerOffline ? 3 : 0);
        HookGuard guard;
        QVERIFY(f.smu->isOpened());
        f.edit("leStopVoltOrCurrent", "0.5");
        int recordedAtFault = -1;
        int wireAtFault = -1;
        bool onAtFault = false;
        onQueued = [&](const SMUCommand &c) {
            if (recordedAtFault >= 0 || c.code != 5 || c.value.toString() != QStringLiteral("2.0000e-04"))
                return;
            recordedAtFault = recorded.size() - 1;
            wireAtFault = f.sim.messages().size();
            onAtFault = f.sim.outputOn();
            if (fault == SmuSilent) {
                f.sim.setBehaviour(SmuSimulator::Silent);
            } else if (fault == LinkGone) {
                f.sim.unplug();
            } else if (fault == StopWhileClosed) {
                // During the point's wait: the panel is closed (its buttons are
                // locked, so by name), then stop is clicked.
                QTimer::singleShot(0, f.page, [&f] {
                    QVERIFY(QMetaObject::invokeMethod(f.smu, "on_toolButtonSerialClose_clicked"));
                    QVERIFY(!f.smu->isOpened());
                    f.startButton()->click();
                });
            }
        };
        // The panel shows a voltage source; the (current) sweep leaves a current source.
        auto *panelMode = f.smu->findChild<QComboBox *>(QStringLiteral("comboBoxOutputMeasurementSetting"));
        panelMode->setCurrentText(QStringLiteral("单阶恒压输出"));
        QVERIFY(f.waitSmuIdle());
        f.boxes.clear();
        f.startButton()->click();

        QVERIFY(f.idle());
        // What the instrument holds, unless it was closed under the sweep.
        QCOMPARE(panelMode->currentText(), fault == StopWhileClosed ? QStringLiteral("单阶恒压输出")
                                                                     : QStringLiteral("单阶恒流输出"));
        // The SMU panel is released and shows its output off.
        QVERIFY(f.smu->findChild<QWidget *>(QStringLiteral("groupBoxSMUSerialSetting"))->isEnabled());
        QCOMPARE(f.smu->findChild<QAbstractButton *>(QStringLiteral("toolButtonOutputEnable"))->text(),
                 QStringLiteral("输出"));
        QVERIFY(recordedAtFault >= 0);
        QCOMPARE(recorded.mid(recordedAtFault), tail);
        QCOMPARE(boxCount(f.boxes, QStringLiteral("[SIM1]\n") + message), 1);

        // Two points measured, and both in the files.
        QCOMPARE(f.page->resultsModel()->rowCount(), 2);
        const QString base = f.window->experimentPath() + QStringLiteral("/data/20260102-030405");
        QCOMPARE(lines(base + QStringLiteral(".csv")).size(), 3);
        QCOMPARE(lines(base + QStringLiteral("-power.csv")).value(0), QStringLiteral(",0.00,0.10,"));
        QVERIFY(QFile::exists(base + QStringLiteral(".png")));
        QVERIFY(!QFile::exists(base + QStringLiteral("-1.csv")));

        // The output was on when the fault came, and is off afterwards unless the
        // instrument could no longer be reached.
        QVERIFY(onAtFault);
        if (reachable) {
            QTRY_VERIFY_WITH_TIMEOUT(f.sim.messages().mid(wireAtFault).contains(kOutputOff), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!f.sim.outputOn(), 5000);
        } else {
            QVERIFY(!f.sim.messages().mid(wireAtFault).contains(kOutputOff));
            QVERIFY(f.sim.outputOn());
        }
        // Nothing else is reported: no refused commands, no stop-click report; an
        // instrument out of reach has the operator told to switch it off.
        QStringList expected = others;
        expected << QStringLiteral("[SIM1]\n") + message;
        expected.sort();
        auto shown = [&f] {
            QStringList texts;
            for (const UiSeam::BoxRequest &b : f.boxes)
                texts << b.text;
            texts.sort();
            return texts;
        };
        QTRY_COMPARE_WITH_TIMEOUT(shown(), expected, 5000);
        QTest::qWait(100);
        QCOMPARE(shown(), expected);
        // The main window's measure buttons come back, unless the spectrometer
        // went offline: then they stay as the main window left them.
        QCOMPARE(f.button("toolButtonMeasureSingle")->isEnabled(), fault != SpectrometerOffline);
        QCOMPARE(f.button("toolButtonMeasure")->isEnabled(), fault != SpectrometerOffline);
    }
};

QTEST_MAIN(TestEqeSweepFailures)
#include "tst_eqesweepfailures.moc"
