/*
 * Drives the time-series page inside a full main window, fed by the simulated spectrometer, on a
 * clock the test moves by hand. PageOnWindow pins the clock before the window is built, adds
 * monitors by typing their wavelengths, and hands out the start/stop button. Each test starts a
 * run, feeds it records and samples them, then stops it and accepts the file name dialog that the
 * stop opens. recordOfAContinuousRun checks the written CSV against rows built from the records it
 * saw. failedSaveIsOfferedAgain breaks the disk or the folders and checks that the dialog returns
 * until a save lands.
 */
#include "tests/mainwindow/mainwindowfixture.h"

#include "common/appclock.h"
#include "common/filenamedialog.h"
#include "common/numerichelpers.h"
#include "spectrumview/timeserieswidgetform.h"
#include "tests/fulldisk.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTextStream>
#include <QtTest>

namespace {

// The main window on a fixed clock, its time-series page watching chosen pixels.
struct PageOnWindow
{
    // Declared first because Clock reads it through a pointer for as long as the hook is
    // installed; members are built in declaration order.
    QDateTime now{QDate(2024, 3, 5), QTime(9, 6, 58)};
    struct Clock
    {
        // The hook dereferences now on every call, so a test that moves now shifts what the page
        // reads without installing anything again.
        explicit Clock(QDateTime *now) { AppClock::setNowForTesting([now]() { return *now; }); }
        ~Clock() { AppClock::setNowForTesting({}); }
    } clock{&now}; // set before the window is made, restored after it has gone
    MainWindowFixture f;
    MainWindow *w = f.window.get();
    TimeSeriesWidgetForm *page = w->timeSeriesPage();
    // Wavelength table of the active device; watch() indexes it by pixel, so every pixel passed
    // must be below its size.
    QVector<double> wl = w->activatedDeviceEntry()->info.wavelengths;

    // Types each pixel's wavelength with six decimals and presses add, one monitor per pixel; the
    // lookups below find each monitor under the wavelength written to three decimals.
    void watch(std::initializer_list<int> pixels)
    {
        auto *edit = page->findChild<QLineEdit *>(QStringLiteral("lineEditMonitor"));
        for (int pixel : pixels) {
            edit->setText(QString::number(wl.at(pixel), 'f', 6));
            page->findChild<QToolButton *>(QStringLiteral("toolButtonAddMonitor"))->click();
        }
    }
    QToolButton *start() const { return page->findChild<QToolButton *>(QStringLiteral("toolButtonStartMonitor")); }
};

} // namespace

// The time-series page inside the real main window, fed by the simulated
// spectrometer's measurement cycle.
class TestTimeSeriesOnMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void recordOfAContinuousRun();
    void failedSaveIsOfferedAgain_data();
    void failedSaveIsOfferedAgain();
};

void TestTimeSeriesOnMainWindow::recordOfAContinuousRun()
{
    PageOnWindow p;
    QDateTime &now = p.now;
    MainWindowFixture &f = p.f;
    MainWindow *w = p.w;
    TimeSeriesWidgetForm *page = p.page;
    QVERIFY(page);
    const QVector<double> wl = p.wl;
    // The chosen pixels 1400 and 500 must exist on the simulated device.
    QVERIFY(wl.size() > 1500);
    const int pixels[2] = {1400, 500};
    p.watch({pixels[0], pixels[1]});
    // keys() come out sorted as text; the saved file uses the same order for its columns.
    const QStringList names = page->monitors().keys();
    QCOMPARE(names.size(), 2);
    for (int pixel : pixels)
        QVERIFY(page->monitors().value(QString::number(wl.at(pixel), 'f', 3)).pixel_index == pixel);

    // The spies are attached before the run starts so that no record or answer is missed; their
    // counts are compared after the run.
    QSignalSpy updates(w, &MainWindow::updateData);
    QSignalSpy answers(page, &TimeSeriesWidgetForm::dataProcessed);
    QToolButton *start = p.start();
    start->click();
    w->clickMeasure();

    // Each tick samples the record delivered last: the expected row is taken from it.
    QStringList expectedRows;
    for (int second = 0; second < 4; ++second) {
        // Waits up to 30 s for each record; the spy's last entry is the record just delivered,
        // which is what the next tick samples.
        QVERIFY(waitForSignal(w, SIGNAL(updateData(SpectrumCommon::device_info)), 30000));
        const auto info = updates.last().at(0).value<SpectrumCommon::device_info>();
        // The clock moves one whole second per tick, so each row gets its own timestamp second.
        now = now.addSecs(1);
        page->sampleMonitors();
        QString row;
        QTextStream out(&row);
        out << now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) << ',';
        // Columns in name order: the names sort as text.
        for (const QString &name : names)
            out << info.scope.at(page->monitors().value(name).pixel_index) << ',';
        expectedRows << row;
    }
    w->clickMeasure();
    // Waits until measuring has stopped before counting, so records that arrive late are also
    // counted.
    QVERIFY(f.waitIdle());
    QTRY_COMPARE(answers.count(), updates.count()); // every record answered once
    for (const QList<QVariant> &answer : answers)
        QCOMPARE(answer.at(0).toString(), QStringLiteral("时许"));

    // This stop time becomes the file's header timestamp and the suffix of its name.
    now = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 4));
    // A click while a run is on stops it, which opens the name dialog as a top-level widget.
    start->click();
    FileNameDialog *dialog = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<FileNameDialog *>(top))
            dialog = d;
    }
    QVERIFY(dialog);
    // The accept slot is called by name, so no button click or event loop is needed.
    QVERIFY(QMetaObject::invokeMethod(dialog, "on_buttonBox_accepted"));

    const QString serial = page->serialNumber();
    const QString path = w->experimentPath() + QStringLiteral("/data/") + serial
                         + QStringLiteral("-Scope-TimeSeries-20240305090704.csv");
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    // Lines end in CRLF; the final CRLF leaves one empty last element, which is why an empty
    // string is appended to expectedRows.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    // Header: unpadded day-month-year and time, the serial, the mode word, then a time column and
    // one column per name, with a comma after each field.
    QCOMPARE(lines.mid(0, 4),
             QStringList({"Timestamp:,5-3-2024 9:7:4", "Serial Number:," + serial,
                          "Measure Mode:,Scope", "time," + names.join(',') + ","}));
    QCOMPARE(lines.mid(4), expectedRows + QStringList{QString()});
    QCOMPARE(w->mainStatusBar()->currentMessage(), QStringLiteral("时序数据已保存..."));
    // No message box came up during the run or the save.
    QVERIFY(f.boxes.isEmpty());
}

namespace {

// Collects only the visible FileNameDialogs among the top-level widgets.
QList<FileNameDialog *> visibleNameDialogs()
{
    QList<FileNameDialog *> out;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<FileNameDialog *>(top))
            if (d->isVisible())
                out << d;
    return out;
}

// The one name dialog on screen once the events of a closed one have run, or null.
FileNameDialog *nameDialogOnScreen()
{
    // A dialog closed with delete-on-close is removed through a posted DeferredDelete; delivering
    // those first keeps it out of the count.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<FileNameDialog *> dialogs = visibleNameDialogs();
    // Null when none is shown and also when more than one is, so a duplicate offer fails the test.
    return dialogs.size() == 1 ? dialogs.first() : nullptr;
}

// The suggested file name is the label whose text contains "-TimeSeries-"; the result is empty if
// no label has it.
QString dialogName(FileNameDialog *dialog)
{
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (label->text().contains(QStringLiteral("-TimeSeries-")))
            return label->text();
    return QString();
}

} // namespace

// A save that fails (a full disk, the experiment folder gone) used to lose the run: the
// next 开始 emptied it. The same dialog comes again until a save succeeds, and the
// second save writes what the first would have.
void TestTimeSeriesOnMainWindow::failedSaveIsOfferedAgain_data()
{
    // failure selects how the first save is broken; warning is the text that the single message
    // box must end with.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("warning");
    QTest::newRow("disk full before the last byte") << "full disk" << "保存文件错误";
    QTest::newRow("disk full after 4 KiB") << "4 KiB" << "保存文件错误";
    QTest::newRow("experiment folder removed") << "folder gone" << "未发现工程文件夹";
    QTest::newRow("data folder cannot be made") << "data blocked" << "创建数据文件夹失败";
}

void TestTimeSeriesOnMainWindow::failedSaveIsOfferedAgain()
{
    QFETCH(QString, failure);
    QFETCH(QString, warning);
    PageOnWindow p;
    TimeSeriesWidgetForm *page = p.page;
    QVERIFY(page);
    p.watch({500, 1400});
    SpectrumCommon::device_info info;
    // One value per pixel, 1000 plus the pixel index, so the two monitors read different values.
    for (int i = 0; i < p.wl.size(); ++i)
        info.scope << 1000.0 + i;
    QVERIFY(QMetaObject::invokeMethod(page, "onUpdateData", Q_ARG(SpectrumCommon::device_info, info)));
    QToolButton *start = p.start();
    start->click();
    for (int i = 0; i < 300; ++i) { // a record of some 10 kB
        p.now = p.now.addSecs(1);
        page->sampleMonitors();
    }
    // The stop time, which sets the header and the file name.
    p.now = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 4));
    start->click();

    // What a first save writes.
    TimeSeriesSaveTask task;
    task.day = 5;
    task.month = 3;
    task.year = 2024;
    task.hour = 9;
    task.minute = 7;
    task.second = 4;
    task.mode_word = QStringLiteral("Scope");
    const QByteArray whole = TimeSeriesRecord::text(task, page->serialNumber(), page->monitors());
    // Big enough that both the 4096-byte limit and the one-byte-short limit cut the write off.
    QVERIFY(whole.size() > 8000);

    const QString experiment = p.w->experimentPath();
    const QString data = experiment + QStringLiteral("/data");
    const QString name = page->serialNumber() + QStringLiteral("-Scope-TimeSeries-20240305090704");
    const QString target = data + QLatin1Char('/') + name + QStringLiteral(".csv");
    // The experiment folder is renamed away so that it is missing for the first save; it is
    // renamed back before the retry.
    if (failure == QLatin1String("folder gone"))
        QVERIFY(QDir().rename(experiment, experiment + QStringLiteral(".away")));
    if (failure == QLatin1String("data blocked")) {
        QVERIFY(QDir(data).removeRecursively());
        // A plain file where the data folder belongs stops the save from creating that folder.
        QVERIFY(putFileBytes(data, "not a folder"));
    }

    FileNameDialog *dialog = nameDialogOnScreen();
    QVERIFY(dialog);
    QCOMPARE(dialogName(dialog), name);
    // Earlier boxes are dropped, so only the first save's warning is counted.
    p.f.boxes.clear();
    if (failure == QLatin1String("full disk") || failure == QLatin1String("4 KiB")) {
        // The limit holds only inside this block: 4096 bytes, or one byte less than the whole
        // record. It is lifted before the retry.
        FullDisk disk(failure == QLatin1String("4 KiB") ? 4096 : whole.size() - 1);
        QVERIFY(disk.isSet());
        QVERIFY(QMetaObject::invokeMethod(dialog, "on_buttonBox_accepted"));
    } else {
        QVERIFY(QMetaObject::invokeMethod(dialog, "on_buttonBox_accepted"));
    }
    // The failed save raises exactly one box, leaves no target file and puts no saved message on
    // the status bar.
    QCOMPARE(p.f.boxes.size(), 1);
    QVERIFY2(p.f.boxes.at(0).text.endsWith(warning), qPrintable(p.f.boxes.at(0).text));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(p.w->mainStatusBar()->currentMessage().isEmpty());

    // Offered again, as the first time; room or the folder back, the run is saved.
    dialog = nameDialogOnScreen();
    QVERIFY(dialog);
    QCOMPARE(dialogName(dialog), name);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("保存时序数据"));
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    // The cause of the failure is undone while the second dialog is open.
    if (failure == QLatin1String("folder gone"))
        QVERIFY(QDir().rename(experiment + QStringLiteral(".away"), experiment));
    if (failure == QLatin1String("data blocked"))
        QVERIFY(QFile::remove(data));
    QVERIFY(QMetaObject::invokeMethod(dialog, "on_buttonBox_accepted"));
    // Still one box: the successful save adds no warning.
    QCOMPARE(p.f.boxes.size(), 1);
    QCOMPARE(fileBytes(target), whole);
    QCOMPARE(p.w->mainStatusBar()->currentMessage(), QStringLiteral("时序数据已保存..."));
    QCOMPARE(nameDialogOnScreen(), nullptr); // saved: not offered again

    // A failure then 取消: no further offer, as before.
    if (failure == QLatin1String("folder gone")) {
        QVERIFY(QDir().rename(experiment, experiment + QStringLiteral(".away")));
        // Starts a fresh run, which is sampled once and stopped, so a new save is offered while
        // the folder is away.
        start->click();
        p.now = p.now.addSecs(1);
        page->sampleMonitors();
        start->click();
        dialog = nameDialogOnScreen();
        QVERIFY(dialog);
        // This save fails because the folder is away, so the dialog is offered a second time.
        QVERIFY(QMetaObject::invokeMethod(dialog, "on_buttonBox_accepted"));
        dialog = nameDialogOnScreen();
        QVERIFY(dialog);
        // Rejecting the dialog ends the offers even though nothing was saved.
        dialog->reject();
        QCOMPARE(nameDialogOnScreen(), nullptr);
        QVERIFY(QDir().rename(experiment + QStringLiteral(".away"), experiment));
    }
}

QTEST_MAIN(TestTimeSeriesOnMainWindow)
#include "tst_timeseriesonmainwindow.moc"
