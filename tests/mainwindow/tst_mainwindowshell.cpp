/*
 * Tests of the main window's shell: routing of log lines and warning boxes, string-form
 * connections, log ordering, closing, cross-thread records, running without a spectrometer,
 * fitting a small screen, page reuse and the status bar and ribbon controls. Each test builds a
 * MainWindowFixture, with the argument 0 giving a window with no spectrometer, and watches boxes
 * through the UiSeam handlers instead of real dialogs. Echo and Sender are plain QObjects
 * connected through SIGNAL/SLOT strings, so a record can only pass between them if its type is
 * registered under the name the program uses. UrlRecorder takes the place of the desktop's file
 * opener so clicks on the experiment label can be checked.
 */
#include "mainwindowfixture.h"
#include "app/appstyle.h"
#include "tests/common/boxbuttons.h"

#include "eqe/spectrumeqeform.h"
#include "instruments/externaldevicesform.h"
#include "spectrumview/spectrumwidgetform.h"
#include "instruments/smudeviceform.h"
#include "lifetest/ledlifetestform.h"
#include "mainwindow/globaloptionssettingsdialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QThread>
#include <QtTest>

// Declares the enum to Qt's metatype system so it can be held in QVariant and used in test data.
Q_DECLARE_METATYPE(SpectrumCommon::MEASURE_MODE)

// Echoes a record back from another thread, connected by the names the program uses.
class Echo : public QObject
{
    Q_OBJECT
public slots:
    // Works on its own copy: it sets dominant_wavelength to 555.5 and appends 1.0 when it runs in
    // the object's own thread or -1.0 otherwise, so the receiver can tell which thread ran it.
    void onRecord(SpectrumCommon::device_info info)
    {
        info.dominant_wavelength = 555.5;
        info.wavelengths.append(QThread::currentThread() == thread() ? 1.0 : -1.0);
        emit record(info);
    }
signals:
    void record(SpectrumCommon::device_info info);
};

class Sender : public QObject
{
    Q_OBJECT
signals:
    void record(SpectrumCommon::device_info info);
    void records(QMap<QString, SpectrumCommon::device_info> map);
public slots:
    // Keeps the last record delivered and counts deliveries, so QTRY_COMPARE can wait for exactly
    // one.
    void onRecord(SpectrumCommon::device_info info) { received = info; ++count; }

public:
    SpectrumCommon::device_info received;
    int count = 0;
};

class UrlRecorder : public QObject
{
    Q_OBJECT
public slots:
    // The slot's name is the one passed to QDesktopServices::setUrlHandler; each URL the desktop
    // would have opened is stored in order.
    void open(const QUrl &url) { urls << url; }

public:
    QList<QUrl> urls;
};

class TestMainWindowShell : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a level and source and whether a box and a log line are expected: warnings
    // show a box even from an unknown source, and only the four known categories take a line.
    void operationLog_data()
    {
        // The level by name: LOG_LEVEL holds only these two values, anything else
        // cast into it is undefined.
        const SpectrumCommon::LOG_LEVEL info = SpectrumCommon::LL_INFO;
        const SpectrumCommon::LOG_LEVEL warning = SpectrumCommon::LL_WARNING;
        QTest::addColumn<SpectrumCommon::LOG_LEVEL>("level");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("box");
        QTest::addColumn<bool>("line");
        QTest::newRow("instrument warning") << warning << "源表" << "源表异常" << true << true;
        QTest::newRow("probe info") << info << "探针台" << "串口已打开" << false << true;
        QTest::newRow("device info") << info << "SIM1" << "暗背景已采集" << false << true;
        // The markup in the message checks that the text reaches the box and the log unchanged.
        QTest::newRow("system warning") << warning << "系统" << "文件<b>x</b>" << true << true;
        QTest::newRow("unknown source, info") << info << "nobody" << "lost" << false << false;
        QTest::newRow("unknown source, warning") << warning << "nobody" << "still boxed" << true << false;
    }
    void operationLog()
    {
        QFETCH(SpectrumCommon::LOG_LEVEL, level);
        QFETCH(QString, source);
        QFETCH(QString, message);
        QFETCH(bool, box);
        QFETCH(bool, line);
        MainWindowFixture f;
        f.boxes.clear();
        QStringList before;
        for (const char *cat : {"系统", "源表", "探针台", "SIM1"})
            before << f.logLines(QString::fromUtf8(cat));

        QStringList linesAtBox;
        // The handler also records the source's lines at the moment the box is shown, so the order
        // of box and log line can be checked.
        UiSeam::setBoxHandler([&](const UiSeam::BoxRequest &r) {
            f.boxes << r;
            linesAtBox = f.logLines(source);
            return QMessageBox::Yes;
        });
        f.window->onLogMessage(level, source, message);

        QCOMPARE(f.boxes.size(), box ? 1 : 0);
        if (box) {
            QCOMPARE(f.boxes[0].kind, UiSeam::BoxKind::Warning);
            QCOMPARE(f.boxes[0].title, QStringLiteral("警告"));
            QCOMPARE(f.boxes[0].text, QStringLiteral("[") + source + QStringLiteral("]\n") + message);
            // The line is written after the box has been closed.
            QVERIFY(!linesAtBox.contains(message));
        }
        // Counting the lines of all four categories before and after shows that exactly one line
        // was added, or none for an unknown source.
        QStringList after;
        for (const char *cat : {"系统", "源表", "探针台", "SIM1"})
            after << f.logLines(QString::fromUtf8(cat));
        if (line) {
            QCOMPARE(f.logLines(source).value(0), message);
            QCOMPARE(after.size(), before.size() + 1);
        } else {
            QCOMPARE(after, before);
        }
    }

    // String-form connections fail only at run time, with a warning: none may fail
    // while the window is built and every page is opened.
    void everyConnectionResolves()
    {
        // Static because the handler must be a captureless lambda to convert to a function
        // pointer; the previous handler is restored only after the fixture is destroyed, so
        // teardown warnings are caught too.
        static QStringList warnings;
        warnings.clear();
        QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &msg) {
                if (type == QtWarningMsg && (msg.contains(QStringLiteral("connect"))
                                             || msg.contains(QStringLiteral("No such"))))
                    warnings << msg;
            });
        {
            MainWindowFixture f;
            // Opening the calibration page, its first menu action and the external devices page,
            // then taking a shot, makes the connections those pages set up run as well.
            f.button("toolButtonRadiometricCalibration")->click();
            f.button("toolButtonRadiometricCalibration")->menu()->actions().value(0)->trigger();
            f.button("toolButtonExternalDevices")->click();
            QVERIFY(f.window->calibrationPage());
            QVERIFY(f.window->externalDevicesPage());
            f.window->clickMeasureSingle();
            QVERIFY(f.waitIdle());
        }
        qInstallMessageHandler(previous);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // Each appendLog goes to the top of its category, so "second" comes before "first".
    void newestLineOnTopWithTimePrefix()
    {
        MainWindowFixture f;
        f.window->appendLog(QStringLiteral("源表"), QStringLiteral("first"));
        f.window->appendLog(QStringLiteral("源表"), QStringLiteral("second"));
        QCOMPARE(f.logLines(QStringLiteral("源表")).mid(0, 2),
                 QStringList({QStringLiteral("second"), QStringLiteral("first")}));
        QStandardItem *root = f.window->logModel()->item(0);
        QCOMPARE(root->text(), QStringLiteral("操作日志"));
        QStringList categories;
        for (int i = 0; i < root->rowCount(); ++i)
            categories << root->child(i)->text();
        QCOMPARE(categories, QStringList({"系统", "源表", "探针台", "SIM1"}));
        // Child 1 of the root is the 源表 category, and its newest entry must be an hh:mm:ss time, a
        // space, then the message.
        const QString text = root->child(1)->child(0)->text();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d second$")).match(text).hasMatch(),
                 qPrintable(text));
    }

    // While a run is active, closing is refused with one box that offers only an accept button,
    // and the run keeps going.
    void closeIsRefusedWhileRunningAndConfirmedOtherwise()
    {
        MainWindowFixture f;
        f.window->clickMeasure();
        QCOMPARE(f.window->measureStatus(), int(SpectrumCommon::MS_RUNNING));
        f.boxes.clear();
        QCloseEvent refused;
        QCoreApplication::sendEvent(f.window.get(), &refused);
        QVERIFY(!refused.isAccepted());
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].text, QStringLiteral(" 采集中...\n请停止采集再退出 "));
        QCOMPARE(boxButtons(f.boxes[0]), QStringList{"确 定|accept"});
        QCOMPARE(f.window->measureStatus(), int(SpectrumCommon::MS_RUNNING));

        f.window->clickMeasure();
        QVERIFY(f.waitIdle());

        f.boxes.clear();
        // Cancel refuses the close and leaves the SMU form and the processing thread alive.
        f.answer = QMessageBox::Cancel;
        QCloseEvent cancelled;
        QCoreApplication::sendEvent(f.window.get(), &cancelled);
        QVERIFY(!cancelled.isAccepted());
        QCOMPARE(f.boxes.value(0).text, QStringLiteral(" 确认退出吗？"));
        QCOMPARE(boxButtons(f.boxes[0]), (QStringList{"取 消|reject", "确 定|accept"}));
        QVERIFY(f.window->smuDeviceForm());
        QVERIFY(f.window->processingThread()->isRunning());

        f.answer = QMessageBox::Ok;
        QThread *processing = f.window->processingThread();
        // The QPointer allows for the thread object being deleted during the close, in which case
        // finished cannot be asked.
        QPointer<QThread> guard(processing);
        QCloseEvent accepted;
        QCoreApplication::sendEvent(f.window.get(), &accepted);
        QVERIFY(accepted.isAccepted());
        QVERIFY(!f.window->smuDeviceForm());
        QVERIFY(!f.window->probeDeviceForm());
        QVERIFY(!guard || guard->isFinished());
    }

    void deviceRecordCrossesARealThreadByItsRegisteredName()
    {
        MainWindowFixture f(0);
        // String-form connections look types up by these exact names, so each must already be
        // registered by the window.
        for (const char *name : {"SpectrumCommon::device_info", "QMap<QString, SpectrumCommon::device_info>",
                                 "SpectrumCommon::LOG_LEVEL", "SpectrumCommon::MEASURE_MODE",
                                 "QList<QString>", "XProgressWait *",
                                 "QMap<double, RadiometricCalibrationForm::radiation_calibrating_params>"})
            QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);

        QThread thread;
        Echo echo;
        Sender sender;
        // Echo lives in a real thread, so both connections are queued and the record is copied
        // across by its registered type; QTRY_COMPARE runs the event loop until the echo arrives.
        echo.moveToThread(&thread);
        thread.start();
        QVERIFY(connect(&sender, SIGNAL(record(SpectrumCommon::device_info)), &echo,
                        SLOT(onRecord(SpectrumCommon::device_info))));
        QVERIFY(connect(&echo, SIGNAL(record(SpectrumCommon::device_info)), &sender,
                        SLOT(onRecord(SpectrumCommon::device_info))));
        SpectrumCommon::device_info info;
        info.serial_number = QStringLiteral("SIM9");
        info.raw_spectrum = {1.0, 2.0, 3.0};
        info.slope_xy_all.insert(480.0, 0.25);
        info.measure_mode = SpectrumCommon::MM_STOP;
        emit sender.record(info);
        QTRY_COMPARE(sender.count, 1);
        // The thread is stopped and joined before the checks so Echo is no longer running while
        // the record is read.
        thread.quit();
        thread.wait();
        QCOMPARE(sender.received.serial_number, QStringLiteral("SIM9"));
        QCOMPARE(sender.received.raw_spectrum, QVector<double>({1.0, 2.0, 3.0}));
        QCOMPARE(sender.received.slope_xy_all.value(480.0), 0.25);
        QCOMPARE(sender.received.measure_mode, SpectrumCommon::MM_STOP);
        QCOMPARE(sender.received.dominant_wavelength, 555.5);
        // The single 1.0 in wavelengths shows that onRecord ran in Echo's own thread.
        QCOMPARE(sender.received.wavelengths, QVector<double>({1.0})); // ran in the other thread
    }

    // Without a spectrometer the title gets a suffix, start-up shows one accept-only box, and
    // there is no active entry or device panel.
    void withoutSpectrometerNothingCrashes()
    {
        MainWindowFixture f(0);
        QVERIFY(f.window->windowTitle().endsWith(QStringLiteral("-无设备")));
        QCOMPARE(f.logLines(QStringLiteral("系统")).value(0), QStringLiteral("未发现光谱仪设备"));
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].text, QStringLiteral(" 未发现光谱仪设备 "));
        QCOMPARE(boxButtons(f.boxes[0]), QStringList{"确 定|accept"});
        QVERIFY(!f.window->activatedDeviceEntry());
        QVERIFY(!f.window->firstDevicePanel());

        // None of these buttons may open a page without a device, while the external devices page
        // still opens and its SMU form is given a parent.
        for (const char *name : {"toolButtonSpectrum", "toolButtonTimeSeries", "toolButtonEQE",
                                 "toolButtonLEDLifeTest", "toolButtonRadiometricCalibration",
                                 "toolButtonMeasureDark", "toolButtonMeasureReference"})
            f.button(name)->click();
        QVERIFY(f.window->applications().isEmpty());
        f.button("toolButtonExternalDevices")->click();
        QVERIFY(f.window->externalDevicesPage());
        QCOMPARE(f.window->currentPage(), static_cast<QWidget *>(f.window->externalDevicesPage()));
        QCOMPARE(f.window->smuDeviceForm()->parentWidget() != nullptr, true);

        f.boxes.clear();
        // Each measure button shows its own box and logs the no-device line, and the status stays
        // idle.
        f.window->clickMeasure();
        f.window->clickMeasureSingle();
        QCOMPARE(f.boxes.size(), 2);
        QCOMPARE(f.boxes[0].text, QStringLiteral("无设备连接"));
        QCOMPARE(f.logLines(QStringLiteral("系统")).value(0), QStringLiteral("无设备连接"));
        QCOMPARE(f.window->measureStatus(), int(SpectrumCommon::MS_IDLE));
    }

    // The window must fit a 1366 x 768 screen less a task bar, whatever page was shown:
    // a page that needs more room scrolls instead of growing the window.
    void windowFitsASmallScreen()
    {
        // Styled as the program starts: the style sheet sets paddings and fonts.
        qApp->setStyleSheet(readStyleSheet(QStringLiteral(":/stylesheet/stylesheet.qss")));
        // The scope guard removes the style sheet even when a failing check returns from the test
        // early.
        auto unstyle = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        MainWindowFixture f;
        MainWindow *w = f.window.get();
        // The 48 pixels taken off the 768-pixel height stand for the task bar.
        const QSize screen(1366, 768 - 48);
        auto *stack = w->findChild<QStackedWidget *>(QStringLiteral("stackedWidgetApp"));
        // The report names the step and lists each page's minimum size hint, so a failure shows
        // which page is too large.
        auto report = [&](const char *step) {
            QString pages;
            for (int i = 0; i < stack->count(); ++i)
                pages += QStringLiteral(" %1:%2x%3").arg(stack->widget(i)->metaObject()->className())
                             .arg(stack->widget(i)->minimumSizeHint().width())
                             .arg(stack->widget(i)->minimumSizeHint().height());
            return QStringLiteral("%1: window %2x%3 hint %4x%5;%6")
                .arg(step)
                .arg(w->minimumSize().width()).arg(w->minimumSize().height())
                .arg(w->minimumSizeHint().width()).arg(w->minimumSizeHint().height())
                .arg(pages);
        };
        auto fits = [&](QSize s) { return s.width() <= screen.width() && s.height() <= screen.height(); };
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY2(fits(w->minimumSizeHint()) && fits(w->minimumSize()), qPrintable(report("start")));
        for (const char *name : {"toolButtonSpectrum", "toolButtonTimeSeries", "toolButtonLEDLifeTest",
                                 "toolButtonEQE", "toolButtonRadiometricCalibration",
                                 "toolButtonExternalDevices"}) {
            // Each page is shown in turn, with a short wait for its layout, and the window's
            // minimum size must still fit after every one.
            f.button(name)->click();
            QTest::qWait(20);
            QVERIFY2(fits(w->minimumSizeHint()) && fits(w->minimumSize()), qPrintable(report(name)));
        }
        w->openCalibrationInfoApp();
        QTest::qWait(20);
        QVERIFY2(fits(w->minimumSizeHint()) && fits(w->minimumSize()), qPrintable(report("info table")));
        // Shown at that size, nothing is pushed out of the window.
        w->showNormal();
        w->resize(screen);
        QTest::qWait(50);
        QVERIFY2(fits(w->size()), qPrintable(report("resized")));
        QVERIFY(w->statusBar()->isVisible());
        QVERIFY(w->rect().contains(w->statusBar()->geometry()));
    }

    void pagesAtStartAndReopening()
    {
        // At start the EQE page is current; clicking the spectrum button twice shows its page
        // without adding one to the stack, and only that button stays down.
        MainWindowFixture f;
        QCOMPARE(f.window->applications().keys(),
                 QStringList({"EQE", "LED寿命测试", "光谱", "时许"}));
        QCOMPARE(f.window->currentPage(), static_cast<QWidget *>(f.window->eqePage()));
        auto *stack = f.window->findChild<QStackedWidget *>(QStringLiteral("stackedWidgetApp"));
        const int pages = stack->count();
        f.button("toolButtonSpectrum")->click();
        f.button("toolButtonSpectrum")->click();
        QCOMPARE(stack->count(), pages);
        QCOMPARE(f.window->currentPage(), static_cast<QWidget *>(f.window->spectrumPage()));
        QVERIFY(f.button("toolButtonSpectrum")->isDown());
        QVERIFY(!f.button("toolButtonEQE")->isDown());

        // The EQE page reported its colour window for the active device.
        const MainWindow::device_entry *active = f.window->activatedDeviceEntry();
        QVERIFY(active->info.color_start_index > 0);
        QVERIFY(active->info.color_end_index > active->info.color_start_index);
        // A colour window reported for another serial leaves the active device unchanged; one for
        // SIM1 sets start 10 and end 20.
        emit f.window->eqePage()->colorMeasurementWavelengthChanged(QStringLiteral("OTHER"), 1, 2);
        QVERIFY(active->info.color_start_index > 1);
        emit f.window->eqePage()->colorMeasurementWavelengthChanged(QStringLiteral("SIM1"), 10, 20);
        QCOMPARE(active->info.color_start_index, 10);
        QCOMPARE(active->info.color_end_index, 20);

        // Two clicks on external devices add only one page, and the application buttons are
        // released.
        f.button("toolButtonExternalDevices")->click();
        f.button("toolButtonExternalDevices")->click();
        QCOMPARE(stack->count(), pages + 1);
        for (QAbstractButton *b : {f.button("toolButtonSpectrum"), f.button("toolButtonEQE")})
            QVERIFY(!b->isDown());
    }

    void readingModeHidesTheLifeTestSmuControls()
    {
        MainWindowFixture f;
        QVERIFY(!f.window->lifeTestPage()->isSMUControlHidden());
        f.window->setSMUPanelsHidden(true);
        QVERIFY(f.window->lifeTestPage()->isSMUControlHidden());
        f.window->setSMUPanelsHidden(false);
        QVERIFY(!f.window->lifeTestPage()->isSMUControlHidden());
        // The other name of the service keeps the same meaning: true hides.
        f.window->setSMUPanelsVisible(true);
        QVERIFY(f.window->lifeTestPage()->isSMUControlHidden());
        f.window->setSMUPanelsVisible(false);
        QVERIFY(!f.window->lifeTestPage()->isSMUControlHidden());
    }

    void cycleOptionsAndStatusBar()
    {
        MainWindowFixture f(0);
        QLabel *interval = nullptr;
        // The interval label is found by its text prefix, since it is only known as one of the
        // status bar's QLabel children.
        for (QLabel *l : f.window->statusBar()->findChildren<QLabel *>()) {
            if (l->text().startsWith(QStringLiteral("连续测量间隔")))
                interval = l;
        }
        QVERIFY(interval);
        QCOMPARE(interval->text(), QStringLiteral("连续测量间隔:10[ms]"));
        // The same value is sent twice to check that a repeat still leaves one correct label, 500
        // ms.
        emit f.window->globalOptionsDialog()->cycleSpanceTimeChanged(500);
        emit f.window->globalOptionsDialog()->cycleSpanceTimeChanged(500);
        QCOMPARE(interval->text(), QStringLiteral("连续测量间隔:500[ms]"));
        QCOMPARE(f.window->cycleIntervalMs(), 500);
        emit f.window->globalOptionsDialog()->cycleStopTimeChanged(3);
        QCOMPARE(f.window->maxCycles(), 3);
    }

    void experimentFolderLabel()
    {
        MainWindowFixture f;
        UrlRecorder recorder;
        // The recorder takes file URLs in place of the desktop; it is unset before the checks so a
        // failing comparison cannot leave it installed.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
        auto *label = f.window->findChild<QLabel *>(QStringLiteral("experimentPathLabel"));
        QVERIFY(label);
        const QString path = f.window->experimentPath();
        QVERIFY(!path.isEmpty());
        // A right click opens nothing, while a left click opens the experiment folder with a
        // trailing slash and shows its path in the status bar.
        QTest::mouseClick(label, Qt::RightButton);
        QVERIFY(recorder.urls.isEmpty());
        QTest::mouseClick(label, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(recorder.urls.size(), 1);
        QCOMPARE(recorder.urls[0], QUrl::fromLocalFile(path + QStringLiteral("/")));
        QCOMPARE(f.window->mainStatusBar()->currentMessage(), path);
    }

    void ribbonToggle()
    {
        MainWindowFixture f(0);
        f.window->show();
        auto *hide = f.window->findChild<QToolButton *>(QStringLiteral("MainHideBtn"));
        auto *ribbon = f.window->findChild<QTabWidget *>(QStringLiteral("tabWidgetMainTools"));
        QVERIFY(hide && ribbon);
        QCOMPARE(hide->toolTip(), QStringLiteral("隐藏工具栏"));
        // The first click collapses the ribbon below 100 pixels and switches the tooltip and the
        // state property; the second restores a maximum height of 100000.
        hide->click();
        QCOMPARE(hide->toolTip(), QStringLiteral("显示工具栏"));
        QCOMPARE(hide->property("state").toBool(), false);
        QVERIFY(ribbon->maximumHeight() < 100);
        hide->click();
        QCOMPARE(hide->toolTip(), QStringLiteral("隐藏工具栏"));
        QCOMPARE(ribbon->maximumHeight(), 100000);
    }
};

// QTEST_MAIN supplies main, and the moc include is needed for the Q_OBJECT classes declared in
// this .cpp.
QTEST_MAIN(TestMainWindowShell)
#include "tst_mainwindowshell.moc"
