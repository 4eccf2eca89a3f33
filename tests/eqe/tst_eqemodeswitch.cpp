// The sweep-mode switch and the SMU test slots of the EQE page, in the real main
// window with the SMU panel open on a simulated 2636 or closed. The test slots
// have no controls on the page, so they are invoked by name.
#include "sweepfixture.h"

#include <QElapsedTimer>
#include <QLabel>

namespace {
const QString kCommFault = QStringLiteral("源表通讯异常");

Recorded texts(const QStringList &list)
{
    Recorded r;
    for (const QString &t : list)
        r << cmd(28, t);
    return r;
}

int polls(const Recorded &r)
{
    int n = 0;
    for (const auto &c : r)
        n += c.second.startsWith(QStringLiteral("TRAC:DATA?")) ? 1 : 0;
    return n;
}
} // namespace

class TestEqeModeSwitch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        recordQueuedCommands();
    }
    void cleanupTestCase() { SourceMaster::setPushObserver(nullptr); }

    void switchWithSmuOpen_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("code");
        // start, stop, step, limit labels; the jv and peak plots' title, x and y
        // titles; the first two headers.
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("plots");
        QTest::addColumn<QStringList>("headers");
        const QString density = QString::fromUtf8("J(mA/cm\u00b2)");
        QTest::newRow("voltage to current")
            << "rbJV" << "rbVJ" << 1
            << QStringList{"起始电流(mA)", "终止电流(mA)", "步进电流(mA)", "限制电压(V)"}
            << QStringList{"电压vs电流密度", density, "Volt(V)", "峰值vs电流", "电流(mA)", "峰值波长(nm)"}
            << QStringList{"Curr(mA)", "Volt(V)"};
        QTest::newRow("current to voltage")
            << "rbVJ" << "rbJV" << 0
            << QStringList{"起始电压(V)", "终止电压(V)", "步进电压(V)", "限制电流(mA)"}
            << QStringList{"电流密度vs电压", "Volt(V)", density, "峰值vs电压", "电压(V)", "峰值波长(nm)"}
            << QStringList{"Volt(V)", "Curr(mA)"};
    }

    void switchWithSmuOpen()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, code);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, plots);
        QFETCH(QStringList, headers);
        SweepFixture f;
        QVERIFY(f.smu->isOpened());
        f.page->findChild<QRadioButton *>(from)->click();
        // The output on, from the panel, before the switch.
        f.smu->findChild<QAbstractButton *>(QStringLiteral("toolButtonOutputEnable"))->click();
        QVERIFY(f.waitSmuIdle());
        QVERIFY(f.sim.outputOn());
        auto *panelMode = f.smu->findChild<QComboBox *>(QStringLiteral("comboBoxOutputMeasurementSetting"));
        {
            // The panel shows the other function, with a level of 1.
            const QSignalBlocker blocker(panelMode);
            panelMode->setCurrentIndex(code == 0 ? 1 : 0);
        }
        f.smu->findChild<QLineEdit *>(QString::fromLatin1(code == 0 ? "lineEditOutputVoltage" : "lineEditOutputCurrent"))
            ->setText(QStringLiteral("1"));
        recorded.clear();
        f.boxes.clear();
        f.page->findChild<QRadioButton *>(to)->click();
        // Only the button switched on acts.
        QCOMPARE(recorded, Recorded{cmd(code)});
        QVERIFY(f.boxes.isEmpty());
        // The set-up's reset switched the output off, and the instrument now sources
        // the page's quantity at 0: the panel says both.
        QCOMPARE(f.outputText(), QStringLiteral("输出"));
        QCOMPARE(f.outputIndicator(), QVariant(false));
        QCOMPARE(panelMode->currentText(), code == 0 ? QStringLiteral("单阶恒压输出") : QStringLiteral("单阶恒流输出"));
        QCOMPARE(f.smu->findChild<QLineEdit *>(QString::fromLatin1(code == 0 ? "lineEditOutputVoltage"
                                                                        : "lineEditOutputCurrent"))
                     ->text(),
                 QStringLiteral("0"));
        QVERIFY(f.waitSmuIdle());
        QCOMPARE(recorded, Recorded{cmd(code)});
        QCOMPARE(f.sim.state().mode, code == 0 ? SmuSimulator::SourceVoltage : SmuSimulator::SourceCurrent);

        const char *names[2][4] = {{"lbStartVoltOrCurrent", "lbStopVoltOrCurrent", "lbStep", "lbLimitCurrent"},
                                   {"lbStartVoltOrCurrent2", "lbStopVoltOrCurrent2", "lbStep2", "lbLimitCurrent2"}};
        for (const auto &set : names) {
            for (int i = 0; i < 4; ++i)
                QCOMPARE(f.page->findChild<QLabel *>(QString::fromLatin1(set[i]))->text(), labels.at(i));
        }
        QCustomPlot *jv = f.page->jvPlotWidget();
        QCustomPlot *peak = f.page->peakPlotWidget();
        QCOMPARE((QStringList{f.page->jvTitleElement()->text(), jv->xAxis->label(), jv->yAxis->label(),
                              f.page->peakTitleElement()->text(), peak->xAxis->label(), peak->yAxis->label()}),
                 plots);
        QCOMPARE(jv->xAxis->range(), code == 1 ? QCPRange(-20, 8000) : QCPRange(-1, 20));
        QCOMPARE(peak->xAxis->range(), code == 1 ? QCPRange(0, 1000) : QCPRange(0, 20));
        EQETableView *model = f.page->resultsModel();
        QCOMPARE((QStringList{model->headerData(0, Qt::Horizontal).toString(),
                              model->headerData(1, Qt::Horizontal).toString()}),
                 headers);
        QVERIFY(!f.sim.outputOn());
    }

    // Results keep the titles they were measured under: after a current sweep the
    // switch relabels the inputs at once, and the results' titles only when the next
    // (voltage) sweep starts, which clears them.
    void resultsKeepTheirTitles()
    {
        SweepFixture f;
        HookGuard guard;
        EQETableView *model = f.page->resultsModel();
        QCustomPlot *jv = f.page->jvPlotWidget();
        QCustomPlot *peak = f.page->peakPlotWidget();
        auto titles = [&] {
            return QStringList{model->headerData(0, Qt::Horizontal).toString(),
                               model->headerData(1, Qt::Horizontal).toString(),
                               f.page->jvTitleElement()->text(),
                               jv->xAxis->label(),
                               jv->yAxis->label(),
                               f.page->peakTitleElement()->text(),
                               peak->xAxis->label(),
                               peak->yAxis->label()};
        };
        auto ranges = [&] {
            return QList<QCPRange>{jv->xAxis->range(), jv->yAxis->range(), peak->xAxis->range(),
                                   peak->yAxis->range()};
        };
        auto cells = [&] {
            QStringList texts;
            for (int r = 0; r < model->rowCount(); ++r) {
                for (int c = 0; c < model->columnCount(); ++c)
                    texts << model->data(model->index(r, c)).toString();
            }
            return texts;
        };
        auto graphData = [](QCPGraph *g) {
            QList<QPair<double, double>> points;
            for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
                points << qMakePair(it->key, it->value);
            return points;
        };
        const QString density = QString::fromUtf8("J(mA/cm\u00b2)");
        const QStringList currentTitles{"Curr(mA)", "Volt(V)", "电压vs电流密度", density, "Volt(V)",
                                        "峰值vs电流", "电流(mA)", "峰值波长(nm)"};
        const QStringList voltageTitles{"Volt(V)", "Curr(mA)", "电流密度vs电压", "Volt(V)", density,
                                        "峰值vs电压", "电压(V)", "峰值波长(nm)"};

        f.page->findChild<QRadioButton *>(QStringLiteral("rbVJ"))->click();
        f.edit("leStopVoltOrCurrent", "0.2");
        f.startButton()->click();
        QVERIFY(f.idle());
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(titles(), currentTitles);
        const QList<QCPRange> measuredRanges = ranges();
        const QStringList measured = cells();
        // The fixed reading, 1 mA under Curr(mA) and 2.5 V under Volt(V).
        QCOMPARE(measured.mid(0, 2), (QStringList{"1.000000000", "2.50000"}));
        const auto jvPoints = graphData(f.page->jvPlotWidget()->graph(0));

        f.page->findChild<QRadioButton *>(QStringLiteral("rbJV"))->click();
        QCOMPARE(f.page->findChild<QLabel *>(QStringLiteral("lbStartVoltOrCurrent"))->text(),
                 QStringLiteral("起始电压(V)"));
        QCOMPARE(f.page->findChild<QLabel *>(QStringLiteral("lbLimitCurrent2"))->text(),
                 QStringLiteral("限制电流(mA)"));
        QCOMPARE(titles(), currentTitles);
        QCOMPARE(ranges(), measuredRanges);
        QCOMPARE(cells(), measured);
        QCOMPARE(graphData(f.page->jvPlotWidget()->graph(0)), jvPoints);

        // The voltage sweep starts under the voltage titles and the voltage ranges.
        QStringList titlesAtFirstPoint;
        QList<QCPRange> rangesAtFirstPoint;
        onQueued = [&](const SMUCommand &c) {
            if (c.code == 10 && titlesAtFirstPoint.isEmpty()) {
                titlesAtFirstPoint = titles();
                rangesAtFirstPoint = ranges();
            }
        };
        f.edit("leLimit", "10");
        QVERIFY(f.waitSmuIdle());
        f.startButton()->click();
        QVERIFY(f.idle());
        QCOMPARE(titlesAtFirstPoint, voltageTitles);
        QCOMPARE(rangesAtFirstPoint,
                 (QList<QCPRange>{QCPRange(-1, 20), QCPRange(-20, 8000), QCPRange(0, 20), QCPRange(350, 1100)}));
        QCOMPARE(titles(), voltageTitles);
        QCOMPARE(model->rowCount(), 3);
        QVERIFY(f.boxes.isEmpty());
    }

    // The page's first switch runs before the main window listens to it; a later
    // switch with the SMU closed warns once through the main window.
    void startWithoutBoxThenWarnOnce()
    {
        MainWindowFixture f;
        QVERIFY(f.window->eqePage());
        QVERIFY(!f.window->smuDeviceForm()->isOpened());
        QCOMPARE(f.boxes.size(), 0);
        QVERIFY(!f.logLines(QStringLiteral("SIM1")).contains(kCommFault));

        f.window->eqePage()->findChild<QRadioButton *>(QStringLiteral("rbJV"))->click();
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes.at(0).text, QStringLiteral("[SIM1]\n") + kCommFault);
        QCOMPARE(f.logLines(QStringLiteral("SIM1")), QStringList{kCommFault});
        QCOMPARE(f.window->eqePage()->findChild<QLabel *>(QStringLiteral("lbStep"))->text(),
                 QStringLiteral("步进电压(V)"));
    }

    void testSlotsWithSmuClosed_data()
    {
        QTest::addColumn<QByteArray>("slot");
        for (const char *s : {"on_pbSrcTest1_clicked", "on_pbSrcTest2_clicked", "on_pbSrcTest3_clicked",
                              "on_pbSrcTest4_clicked", "on_pbTest5_clicked"})
            QTest::newRow(s) << QByteArray(s);
    }

    void testSlotsWithSmuClosed()
    {
        QFETCH(QByteArray, slot);
        MainWindowFixture f;
        SpectrumEQEForm *page = f.window->eqePage();
        recorded.clear();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(QMetaObject::invokeMethod(page, slot.constData()));
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes.at(0).text, QStringLiteral("[SIM1]\n") + kCommFault);
        QCOMPARE(page->traceCountdownValue(), 0);
        // Nothing is queued, now or later, and test 2 does not sleep.
        QTest::qWait(50);
        QCOMPARE(recorded, Recorded());
        QVERIFY(clock.elapsed() < 5000);
    }

    void testSlotsWithSmuOpen_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<Recorded>("expected");
        QTest::newRow("test 4 only warns, and not while open") << QByteArray("on_pbSrcTest4_clicked") << Recorded();
        QTest::newRow("test 5") << QByteArray("on_pbTest5_clicked") << Recorded{cmd(29)};
    }

    void testSlotsWithSmuOpen()
    {
        QFETCH(QByteArray, slot);
        QFETCH(Recorded, expected);
        SweepFixture f;
        f.boxes.clear();
        QVERIFY(QMetaObject::invokeMethod(f.page, slot.constData()));
        QTest::qWait(50);
        QCOMPARE(recorded, expected);
        QVERIFY(f.boxes.isEmpty());
        QVERIFY(!f.sim.outputOn());
    }

    // Six texts and the output-off at once; the three levels only after the
    // slot has returned, so the output is off before they arrive.
    void test1()
    {
        SweepFixture f;
        QVERIFY(f.waitSmuIdle());
        QVERIFY(QMetaObject::invokeMethod(f.page, "on_pbSrcTest1_clicked"));
        const Recorded atOnce = texts({"*RST\n", "SOUR:FUNC CURR\n", "SOUR:CURR:RANG 1\n", "SENS:FUNC \"VOLT\"\n",
                                       "OUTP:STAT OFF\n", "OUTP:STAT ON\n", "OUTP:STAT OFF\n"});
        QCOMPARE(recorded, atOnce);
        QTRY_COMPARE(recorded.size(), 10);
        QCOMPARE(recorded, atOnce + texts({"SOUR:CURR 0.01\n", "SOUR:CURR 0.02\n", "SOUR:CURR 0.03\n"}));
        QVERIFY(f.boxes.isEmpty());
        QVERIFY(!f.sim.outputOn());
    }

    // Blocks the GUI thread for about 10.5 s, as it always has.
    void test2()
    {
        SweepFixture f;
        f.smu->show();
        QVERIFY(f.waitSmuIdle());
        QVERIFY(QMetaObject::invokeMethod(f.page, "on_pbSrcTest2_clicked"));
        Recorded expected = texts({"*RST\n", "SOUR:FUNC VOLT\n", "SOUR:VOLT:RANG 20\n", "SOUR:VOLT:ILIM 0.2\n",
                                   "OUTP:STAT OFF\n", "SOUR:VOLT 0\n", "OUTP:STAT ON\n"});
        QCOMPARE(recorded.mid(0, 7), expected);
        QCOMPARE(recorded.value(7), cmd(28, QStringLiteral("SOUR:VOLT 2.98\n")));
        // The level grows by repeated addition, with its rounding error in the texts.
        int passes = 0;
        for (double x = 2.98; x < 3; x += 0.001, ++passes)
            expected << cmd(28, QStringLiteral("SOUR:VOLT %1\n").arg(x, 0, 'g', -1))
                     << cmd(28, QStringLiteral(":MEAS:CURR?\n"));
        QCOMPARE(passes, 21);
        expected << cmd(28, QStringLiteral("OUTP:STAT OFF\n"));
        QCOMPARE(recorded, expected);
        // Only the panel's window closes; the instrument stays open.
        QVERIFY(!f.smu->isVisible());
        QVERIFY(f.smu->isOpened());
        QTest::qWait(50);
        QCOMPARE(recorded.size(), expected.size());
        QVERIFY(!f.sim.outputOn());
    }

    // One run polls ten times, then the eleventh tick stops the timer. A second
    // run adds a second connection: every tick then calls the slot twice.
    void test3()
    {
        SweepFixture f;
        QVERIFY(f.waitSmuIdle());
        QVERIFY(QMetaObject::invokeMethod(f.page, "on_pbSrcTest3_clicked"));
        QCOMPARE(f.page->traceCountdownValue(), 10);
        QCOMPARE(recorded, texts({"*RST\n", "SOUR:FUNC VOLT\n", "SOUR:VOLT:RANG 20\n", "SENSE:FUNC \"CURR\"\n",
                                  "SENSE:CURR:RANG 50e-3\n", "SOUR:SWE:VOLT:LIN 0, 3.3, 10, 0.5, 1, FIXED\n",
                                  "INIT\n"}));
        recorded.clear();
        QTRY_COMPARE_WITH_TIMEOUT(f.page->traceCountdownValue(), -1, 15000);
        Recorded poll = texts({"TRAC:DATA? 1,1, \"defbuffer1\", READ, SOUR\n"}) + Recorded{cmd(29)};
        Recorded expected;
        for (int i = 0; i < 10; ++i)
            expected += poll;
        QCOMPARE(recorded, expected);
        QTest::qWait(700);
        QCOMPARE(recorded.size(), expected.size());

        QVERIFY(QMetaObject::invokeMethod(f.page, "on_pbSrcTest3_clicked"));
        recorded.clear();
        bool oddSeen = false;
        QElapsedTimer clock;
        clock.start();
        while (f.page->traceCountdownValue() > -2 && clock.elapsed() < 15000) {
            QTest::qWait(1);
            oddSeen = oddSeen || polls(recorded) % 2 != 0;
        }
        QCOMPARE(f.page->traceCountdownValue(), -2);
        QVERIFY(!oddSeen);
        QCOMPARE(recorded, expected);
        QTest::qWait(700);
        QCOMPARE(recorded.size(), expected.size());
        QVERIFY(f.boxes.isEmpty());
        QVERIFY(!f.sim.outputOn());
    }
};

QTEST_MAIN(TestEqeModeSwitch)
#include "tst_eqemodeswitch.moc"
