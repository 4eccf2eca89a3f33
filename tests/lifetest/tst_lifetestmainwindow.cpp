#include "../mainwindow/mainwindowfixture.h"

#include "lifetest/ledlifetestform.h"

#include <QLineEdit>
#include <QSignalSpy>

#include <cmath>

// The life-test page inside the real main window on the simulated spectrometer.
class TstLifeTestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<SpectrumCommon::MEASURE_MODE>("SpectrumCommon::MEASURE_MODE");
    }

    void pointsFollowEverySpectrum()
    {
        MainWindowFixture f;
        LEDLifeTestForm *page = f.window->lifeTestPage();
        QVERIFY(page);
        QVERIFY(!page->wavelengthList().isEmpty());
        const QString placeholder =
            page->findChild<QLineEdit *>(QStringLiteral("lineEditAddWatchedPoint"))->placeholderText();
        QVERIFY(placeholder.startsWith(QStringLiteral("监测点[")));

        // A calibration makes the power spectrum; without one the figures are not numbers.
        auto *start = page->findChild<QLineEdit *>(QStringLiteral("lineEditWavelengthStart"));
        auto *end = page->findChild<QLineEdit *>(QStringLiteral("lineEditWavelengthEnd"));
        start->setText(QStringLiteral("440"));
        end->setText(QStringLiteral("460"));
        QMetaObject::invokeMethod(page, "on_toolButtonWavelengthOK_clicked");
        start->setText(QStringLiteral("590"));
        end->setText(QStringLiteral("610"));
        QMetaObject::invokeMethod(page, "on_toolButtonWavelengthOK_clicked");
        QCOMPARE(page->points().size(), 2);

        QSignalSpy updated(f.window.get(), &MainWindow::updateData);
        f.window->clickMeasureSingle();
        QTRY_COMPARE_WITH_TIMEOUT(updated.size(), 1, 10000);
        QVERIFY(f.waitIdle());
        const SpectrumCommon::device_info info = updated.first().first().value<SpectrumCommon::device_info>();
        for (const WatchedPoint &p : page->points()) {
            const double expected = LEDLifeTestForm::computeRadiance(
                p.startIndex, p.endIndex, 4.0, page->wavelengthList(), info.power);
            QCOMPARE(std::isnan(p.radiance), std::isnan(expected));
            if (!std::isnan(expected))
                QCOMPARE(p.radiance, expected);
        }
    }

    void continuousRunKeepsCycling()
    {
        MainWindowFixture f;
        LEDLifeTestForm *page = f.window->lifeTestPage();
        QVERIFY(f.window->applications().contains(QStringLiteral("LED寿命测试")));
        page->addWatchedPoint(100, 200, 4.0);
        QSignalSpy answers(page, &LEDLifeTestForm::dataProcessed);
        f.window->clickMeasure();
        QTRY_VERIFY_WITH_TIMEOUT(answers.size() >= 5, 20000);
        QCOMPARE(answers.last().at(0).toString(), QStringLiteral("LED寿命测试"));
        QCOMPARE(answers.last().at(1).value<SpectrumCommon::MEASURE_MODE>(), SpectrumCommon::MM_CONTINUE);
        f.window->clickMeasure();
        QVERIFY(f.waitIdle());
        QVERIFY(f.boxes.isEmpty());
    }

    void warningsReachTheMainWindow()
    {
        MainWindowFixture f;
        LEDLifeTestForm *page = f.window->lifeTestPage();
        page->findChild<QLineEdit *>(QStringLiteral("lineEditWavelengthStart"))->setText(QStringLiteral("460"));
        page->findChild<QLineEdit *>(QStringLiteral("lineEditWavelengthEnd"))->setText(QStringLiteral("440"));
        QMetaObject::invokeMethod(page, "on_toolButtonWavelengthOK_clicked");
        QCOMPARE(f.boxes.size(), 1);
        QVERIFY(f.boxes.first().text.endsWith(QStringLiteral("输入错误,请重新输入")));
    }

    void restoreAfterStop_data()
    {
        QTest::addColumn<int>("state"); // 0 idle continuous, 1 running continuous, 2 idle single
        QTest::addColumn<bool>("smuOpenAtStop");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("status");
        for (bool open : {true, false}) {
            const char *smu = open ? "SMU open" : "SMU closed";
            QTest::addRow("idle continuous, %s", smu) << 0 << open << int(SpectrumCommon::MM_CONTINUE)
                                                     << int(SpectrumCommon::MS_IDLE);
            QTest::addRow("running continuous, %s", smu) << 1 << open << int(SpectrumCommon::MM_CONTINUE)
                                                        << int(SpectrumCommon::MS_RUNNING);
            QTest::addRow("idle single, %s", smu) << 2 << open << int(SpectrumCommon::MM_SINGLE)
                                                 << int(SpectrumCommon::MS_IDLE);
        }
    }

    void restoreAfterStop()
    {
        QFETCH(int, state);
        QFETCH(bool, smuOpenAtStop);
        QFETCH(int, mode);
        QFETCH(int, status);
        MainWindowFixture f;
        LEDLifeTestForm *page = f.window->lifeTestPage();
        bool smuOpen = true;
        int outputOn = 0;
        page->setInstrumentForTesting([&] { return smuOpen; },
                                      [&](SMUCommand c) {
                                          outputOn += c.code == 2;
                                          return true;
                                      });
        page->setWaitBoundsForTesting(30000, 20);
        page->addWatchedPoint(100, 200, 4.0);
        page->findChild<QLineEdit *>(QStringLiteral("lineEditSetFrequency"))->setText(QStringLiteral("200"));
        page->findChild<QLineEdit *>(QStringLiteral("lineEditSetFrequency"))->findChild<QToolButton *>()->click();
        if (state == 1) {
            f.window->clickMeasure();
            QTRY_COMPARE(f.window->measureStatus(), int(SpectrumCommon::MS_RUNNING));
        } else if (state == 2) {
            f.window->triggerMeasureAction(SpectrumCommon::MM_SINGLE);
        }
        QToolButton *start = page->findChild<QToolButton *>(QStringLiteral("toolButtonStartTest"));
        start->click();
        QCOMPARE(start->text(), QStringLiteral("暂停"));
        QCOMPARE(outputOn, 1);
        QVERIFY(!f.button("toolButtonMeasure")->isEnabled());
        QVERIFY(!f.button("toolButtonMeasureSingle")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(page->points().first().samples.size() >= 2, 20000);

        smuOpen = smuOpenAtStop;
        f.boxes.clear();
        page->findChild<QToolButton *>(QStringLiteral("toolButtonStopTest"))->click();
        closeFileNameDialogs();
        QCOMPARE(outputOn, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!page->restorePending(), 35000);
        QTRY_COMPARE_WITH_TIMEOUT(f.window->measureStatus(), status, 10000);
        QCOMPARE(f.window->measureMode(), mode);
        QVERIFY(f.button("toolButtonMeasure")->isEnabled());
        QVERIFY(f.button("toolButtonMeasureSingle")->isEnabled());
        QCOMPARE(f.boxes.size(), smuOpenAtStop ? 0 : 1);

        // A second stop leaves the main window alone.
        if (state == 1) {
            f.window->clickMeasure();
            QVERIFY(f.waitIdle());
        }
        page->findChild<QToolButton *>(QStringLiteral("toolButtonStopTest"))->click();
        closeFileNameDialogs();
        QVERIFY(!page->restorePending());
        QTest::qWait(100);
        QCOMPARE(f.window->measureStatus(), int(SpectrumCommon::MS_IDLE));
        QVERIFY(f.waitIdle());
    }
};

QTEST_MAIN(TstLifeTestMainWindow)
#include "tst_lifetestmainwindow.moc"
