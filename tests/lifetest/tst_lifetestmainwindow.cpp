/*
 * Drives the LED life-test page inside a full main window built by MainWindowFixture on a
 * simulated spectrometer, one Qt Test slot at a time. Each test builds its own fixture and reaches
 * the page through named child widgets and slots invoked by name. It then waits with QTRY macros
 * for measurement signals or sample counts. Test hooks replace the source meter, FixedClock pins
 * AppClock, and a scoped FullDisk limits one save. The checks cover watched points following each
 * spectrum, continuous runs looping, warnings landing in the fixture's boxes, the main window's
 * measure state coming back after a stop, and a failed save keeping the earlier file.
 */
#include "../mainwindow/mainwindowfixture.h"

#include "common/appclock.h"
#include "lifetest/ledlifetestform.h"
#include "tests/fulldisk.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>

#include <cmath>

namespace {

// Types a name into the open file-name dialog and confirms it; false when none is open.
bool answerFileNameDialog(const QString &name)
{
    // Scans every top-level widget because the page gives no handle to its dialog; the first
    // visible FileNameDialog is used, and hidden ones are skipped.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *d = qobject_cast<FileNameDialog *>(w);
        if (!d || !d->isVisible())
            continue;
        QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("lineEditFileName")), name);
        d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        // Runs pending DeferredDelete events so objects scheduled for deletion when the dialog
        // closed are gone before the caller checks results or saves again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }
    return false;
}

// Scoped guard pinning AppClock::now to one instant; the destructor clears the override with
// nullptr, so it must outlive every clock read in the test.
struct FixedClock
{
    explicit FixedClock(const QDateTime &t) { AppClock::setNowForTesting([t] { return t; }); }
    ~FixedClock() { AppClock::setNowForTesting(nullptr); }
};

} // namespace

// The life-test page inside the real main window on the simulated spectrometer.
class TstLifeTestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Registration lets QSignalSpy hold MEASURE_MODE in QVariants, so value<MEASURE_MODE>() in
    // continuousRunKeepsCycling works; it must happen before any spy records that type.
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
        // Only the prefix is checked, so the range text after the bracket may change.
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

        // The first argument of updateData is the device_info whose power array feeds the expected
        // radiance below.
        QSignalSpy updated(f.window.get(), &MainWindow::updateData);
        f.window->clickMeasureSingle();
        QTRY_COMPARE_WITH_TIMEOUT(updated.size(), 1, 10000);
        // Waiting for idle after the signal makes sure the page has processed the spectrum before
        // its points are read.
        QVERIFY(f.waitIdle());
        const SpectrumCommon::device_info info = updated.first().first().value<SpectrumCommon::device_info>();
        for (const WatchedPoint &p : page->points()) {
            // The expected value uses the same factor 4.0 and wavelength list as the page; NaN is
            // compared by isnan because NaN never equals itself.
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
        // Five or more dataProcessed emissions show continuous mode re-triggers instead of
        // stopping after one spectrum.
        QTRY_VERIFY_WITH_TIMEOUT(answers.size() >= 5, 20000);
        QCOMPARE(answers.last().at(0).toString(), QStringLiteral("LED寿命测试"));
        QCOMPARE(answers.last().at(1).value<SpectrumCommon::MEASURE_MODE>(), SpectrumCommon::MM_CONTINUE);
        // The second click switches continuous measuring off; an empty box list means no warning
        // appeared during the run.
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
        // A start of 460 above an end of 440 is rejected with exactly one box whose text ends in
        // the input-error message.
        QCOMPARE(f.boxes.size(), 1);
        QVERIFY(f.boxes.first().text.endsWith(QStringLiteral("输入错误,请重新输入")));
    }

    void restoreAfterStop_data()
    {
        // Twelve rows: three states with the SMU open or closed at stop, then the same three
        // states, SMU open, with each of the two interruptions.
        QTest::addColumn<int>("state"); // 0 idle continuous, 1 running continuous, 2 idle single
        QTest::addColumn<bool>("smuOpenAtStop");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("status");
        // 0 none; 1 paused and resumed; 2 stopped while a sample's cycle still runs
        // and started again before the main window was given back.
        QTest::addColumn<int>("interruption");
        for (bool open : {true, false}) {
            const char *smu = open ? "SMU open" : "SMU closed";
            QTest::addRow("idle continuous, %s", smu) << 0 << open << int(SpectrumCommon::MM_CONTINUE)
                                                     << int(SpectrumCommon::MS_IDLE) << 0;
            QTest::addRow("running continuous, %s", smu) << 1 << open << int(SpectrumCommon::MM_CONTINUE)
                                                        << int(SpectrumCommon::MS_RUNNING) << 0;
            QTest::addRow("idle single, %s", smu) << 2 << open << int(SpectrumCommon::MM_SINGLE)
                                                 << int(SpectrumCommon::MS_IDLE) << 0;
        }
        for (int interruption : {1, 2}) {
            const char *how = interruption == 1 ? "paused and resumed" : "restarted before the restore";
            QTest::addRow("idle continuous, %s", how) << 0 << true << int(SpectrumCommon::MM_CONTINUE)
                                                     << int(SpectrumCommon::MS_IDLE) << interruption;
            QTest::addRow("running continuous, %s", how) << 1 << true << int(SpectrumCommon::MM_CONTINUE)
                                                        << int(SpectrumCommon::MS_RUNNING) << interruption;
            QTest::addRow("idle single, %s", how) << 2 << true << int(SpectrumCommon::MM_SINGLE)
                                                 << int(SpectrumCommon::MS_IDLE) << interruption;
        }
    }

    void restoreAfterStop()
    {
        QFETCH(int, state);
        QFETCH(bool, smuOpenAtStop);
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(int, interruption);
        MainWindowFixture f;
        LEDLifeTestForm *page = f.window->lifeTestPage();
        bool smuOpen = true;
        int outputOn = 0;
        // The open check reads smuOpen by reference, so changing it later changes what the page
        // sees at stop; the command hook counts code 2 as output on and accepts every command.
        page->setInstrumentForTesting([&] { return smuOpen; },
                                      [&](SMUCommand c) {
                                          outputOn += c.code == 2;
                                          return true;
                                      });
        page->setWaitBoundsForTesting(30000, 20);
        page->addWatchedPoint(100, 200, 4.0);
        page->findChild<QLineEdit *>(QStringLiteral("lineEditSetFrequency"))->setText(QStringLiteral("200"));
        // The frequency is confirmed through the tool button embedded in the line edit.
        page->findChild<QLineEdit *>(QStringLiteral("lineEditSetFrequency"))->findChild<QToolButton *>()->click();
        if (state == 1) {
            f.window->clickMeasure();
            QTRY_COMPARE(f.window->measureStatus(), int(SpectrumCommon::MS_RUNNING));
        } else if (state == 2) {
            f.window->triggerMeasureAction(SpectrumCommon::MM_SINGLE);
        }
        QToolButton *start = page->findChild<QToolButton *>(QStringLiteral("toolButtonStartTest"));
        start->click();
        // While the test runs, the start button reads "暂停", output has been switched on once, and
        // both main-window measure buttons are disabled.
        QCOMPARE(start->text(), QStringLiteral("暂停"));
        QCOMPARE(outputOn, 1);
        QVERIFY(!f.button("toolButtonMeasure")->isEnabled());
        QVERIFY(!f.button("toolButtonMeasureSingle")->isEnabled());
        // Two samples on the first point show the cycle is running before any interruption.
        QTRY_VERIFY_WITH_TIMEOUT(page->points().first().samples.size() >= 2, 20000);
        QToolButton *stop = page->findChild<QToolButton *>(QStringLiteral("toolButtonStopTest"));
        if (interruption == 1) {
            // Pause flips the text back to "开始"; the second click resumes, switching output on
            // again, so the count becomes 2.
            start->click();
            QCOMPARE(start->text(), QStringLiteral("开始"));
            start->click();
        } else if (interruption == 2) {
            bool stoppedInCycle = false;
            bool pending = false;
            bool handled = false;
            const QMetaObject::Connection hook = QObject::connect(
                f.window.get(), &MainWindow::updateData, page, [&](SpectrumCommon::device_info) {
                    if (handled)
                        return;
                    handled = true;
                    stoppedInCycle = f.window->measureStatus() == SpectrumCommon::MS_RUNNING;
                    stop->click();
                    pending = page->restorePending();
                    start->click();
                });
            QTRY_VERIFY_WITH_TIMEOUT(handled, 10000);
            QObject::disconnect(hook);
            closeFileNameDialogs();
            QVERIFY(stoppedInCycle);
            QVERIFY(pending);
        }
        // After either interruption the test must be running again with a second output-on and
        // growing samples.
        if (interruption != 0) {
            QCOMPARE(start->text(), QStringLiteral("暂停"));
            QCOMPARE(outputOn, 2);
            const int before = page->points().first().samples.size();
            QTRY_VERIFY_WITH_TIMEOUT(page->points().first().samples.size() > before, 20000);
        }

        // The SMU state seen at stop decides the warnings: closed gives exactly one box, open
        // gives none.
        smuOpen = smuOpenAtStop;
        f.boxes.clear();
        stop->click();
        closeFileNameDialogs();
        // Stopping sends no further code-2 command.
        QCOMPARE(outputOn, interruption == 0 ? 1 : 2);
        // Once the restore finishes, the main window must have its earlier status and mode and
        // re-enabled measure buttons.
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
        // After 100 ms the status is still idle, showing the second stop restarted nothing.
        QTest::qWait(100);
        QCOMPARE(f.window->measureStatus(), int(SpectrumCommon::MS_IDLE));
        QVERIFY(f.waitIdle());
    }

    void fullDiskKeepsEarlierRecord_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<bool>("large");
        // Sample counts put the record on either side of 16 KiB, as checked after the first save.
        QTest::newRow("under 16 KiB") << 300 << false;
        QTest::newRow("over 16 KiB") << 1000 << true;
    }

    // The record saved at a stop on a disk that fills up before its last byte: the
    // warning and no success, the earlier file byte for byte and no temporary file.
    // Qt keeps up to 16 KiB buffered until commit, so a small record fails only in
    // that last write.
    void fullDiskKeepsEarlierRecord()
    {
        QFETCH(int, samples);
        QFETCH(bool, large);
        // A fixed instant makes the record text, which takes AppClock::now(), reproducible against
        // lifeTestRecordText.
        const FixedClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        MainWindowFixture f;
        LEDLifeTestForm *page = f.window->lifeTestPage();
        page->setInstrumentForTesting([] { return true; }, [](SMUCommand) { return true; });
        page->addWatchedPoint(100, 200, 4.0);
        page->addWatchedPoint(300, 400, 4.0);
        // Voltage and current are fed through the slot by name so the record carries them.
        QMetaObject::invokeMethod(page, "onRetVoltageAndCurrent", Q_ARG(double, 3.125),
                                  Q_ARG(double, 0.0215));
        // Timestamps are one second apart from a fixed start.
        for (int i = 0; i < samples; ++i)
            page->recordSample(1700000000.0 + i);
        const QString data = f.window->experimentPath() + QStringLiteral("/data");
        const QString path = data + QStringLiteral("/SIM1-led-life-test-rec.csv");
        const QString saved = QStringLiteral("LED寿命测试数据已保存...");
        QStatusBar *bar = f.window->mainStatusBar();
        // Clears status and boxes so each check sees only this save, stops the test and answers
        // the dialog with "rec", which gives the file name in path; returns false when no dialog
        // appeared.
        auto save = [&] {
            bar->clearMessage();
            f.boxes.clear();
            page->findChild<QToolButton *>(QStringLiteral("toolButtonStopTest"))->click();
            return answerFileNameDialog(QStringLiteral("rec"));
        };

        // With room: the whole record.
        QVERIFY(save());
        QCOMPARE(f.boxes.size(), 0);
        QCOMPARE(bar->currentMessage(), saved);
        const QByteArray whole = fileBytes(path);
        LEDLifeTestForm::AcquisitionSettings settings;
        settings.present = true;
        settings.integrationTime = f.panel()->integrationTime();
        settings.averaging = f.panel()->averagingTime();
        settings.smoothing = f.panel()->smoothingTime();
        // The expected bytes are rebuilt from the panel's acquisition settings and the page's
        // current points.
        QCOMPARE(whole, LEDLifeTestForm::lifeTestRecordText(QStringLiteral("SIM1"), AppClock::now(),
                                                            settings, page->points()));
        QVERIFY2((whole.size() > 16 * 1024) == large, qPrintable(QString::number(whole.size())));
        // Records above 4096 bytes make the 4096 limit cut the write before its end.
        QVERIFY(whole.size() > 4096);

        const QByteArray earlier = earlierFileBytes();
        // Two limits: one byte short of the whole record, failing at the last byte, and 4096,
        // failing early; a small record fails at commit either way because of the 16 KiB buffer.
        for (const qint64 limit : {qint64(whole.size() - 1), qint64(4096)}) {
            // The earlier file is put back and the folder listing taken before each attempt, so
            // the listing can later show no temporary file was left.
            QVERIFY(putFileBytes(path, earlier));
            const QStringList entries = folderEntries(data);
            bool answered = false;
            {
                // FullDisk lives only inside this scope, so the file reads and the final save have
                // room again.
                FullDisk disk(limit);
                QVERIFY(disk.isSet());
                answered = save();
            }
            QVERIFY(answered);
            QCOMPARE(f.boxes.size(), 1);
            QVERIFY2(f.boxes.first().text.endsWith(QStringLiteral("LED寿命测试数据保存失败")),
                     qPrintable(f.boxes.first().text));
            QCOMPARE(bar->currentMessage(), QString());
            QVERIFY2(fileBytes(path) == earlier, qPrintable(QStringLiteral("limit %1").arg(limit)));
            QCOMPARE(folderEntries(data), entries);
        }

        // Room again: the record replaces the earlier file whole.
        QVERIFY(save());
        QCOMPARE(f.boxes.size(), 0);
        QCOMPARE(bar->currentMessage(), saved);
        QCOMPARE(fileBytes(path), whole);
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot in order.
QTEST_MAIN(TstLifeTestMainWindow)
#include "tst_lifetestmainwindow.moc"
