// Sweeps of the EQE page through the real main window on the simulated
// spectrometer and the real SMU panel opened on a simulated 2636.
#include "sweepfixture.h"

#include <QSignalSpy>

class TestEqeSweep : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SourceMaster::setPushObserver([](const SMUCommand &c) { recorded << cmd(c.code, c.value.toString()); });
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
                                   cmd(5, "2.0000e-04"), cmd(10), cmd(5, "3.0000e-04"), cmd(10), cmd(3)};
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
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QString>("message");
        const QString range = QStringLiteral("输入起始值应小于终止值,请重新输入");
        const QString range2 = QStringLiteral("输入阶段2起始值应小于终止值,请重新输入");
        const QString step = QStringLiteral("输入步进应大于0,请重新输入");
        const QString area = QStringLiteral("输入通电面积应大于0,请重新输入");
        QTest::newRow("start equal stop") << QStringList{"leStartVoltOrCurrent=1"} << range;
        QTest::newRow("stop inf") << QStringList{"leStopVoltOrCurrent=inf"} << range;
        QTest::newRow("stage 2 reversed while off") << QStringList{"leStartVoltOrCurrent2=0.5"} << range2;
        QTest::newRow("step 0") << QStringList{"leStep=0"} << step;
        QTest::newRow("step negative") << QStringList{"leStep=-0.1"} << step;
        QTest::newRow("step not a number") << QStringList{"leStep=abc"} << step;
        QTest::newRow("stage 2 step 0 when on") << QStringList{"cbEnableStage2", "leStep2=0"} << step;
        QTest::newRow("area 0") << QStringList{"lineEditArea=0"} << area;
        QTest::newRow("area not a number") << QStringList{"lineEditArea=x"} << area;
    }

    void refusals()
    {
        QFETCH(QStringList, edits);
        QFETCH(QString, message);
        SweepFixture f;
        for (const QString &e : edits) {
            if (e == QStringLiteral("cbEnableStage2")) {
                f.page->findChild<QCheckBox *>(e)->setChecked(true);
                continue;
            }
            f.page->findChild<QLineEdit *>(e.section(QLatin1Char('='), 0, 0))->setText(e.section(QLatin1Char('='), 1));
        }
        f.boxes.clear();
        recorded.clear();
        f.startButton()->click();
        QCOMPARE(recorded, Recorded());
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes.at(0).title, QStringLiteral("错误"));
        QCOMPARE(f.boxes.at(0).text, message);
        QCOMPARE(f.boxes.at(0).kind, UiSeam::BoxKind::Critical);
        QVERIFY(f.idle());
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
