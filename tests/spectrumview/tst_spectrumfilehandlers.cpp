// The spectrum view's save, export, combined-table and auto-save handlers on a
// real main window (simulated spectrometer), with every chooser answered here.
#include "common/appclock.h"
#include "common/filereplace.h"
#include "common/filenamedialog.h"
#include "common/filenameutils.h"
#include "spectrumview/openfiledialog.h"
#include "spectrumview/spectrumfiles.h"
#include "spectrumview/spreadsheet/spreadsheet.h"
#include "spectrumview/spectrumwidgetform.h"
#include "tests/fulldisk.h"
#include "tests/mainwindow/mainwindowfixture.h"
#include "tests/spectrumview/spectrumfilesfixture.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTextCodec>
#include <QTimer>

#include <clocale>
#include <memory>

using namespace FilesFixture;


namespace {

// Status-bar text that Save As, the export menu and the all-modes save leave on success; tests
// compare status() to it exactly, or check that it is absent after a failure.
const QString kSaved = QStringLiteral("数据已保存...");

struct LogLine
{
    int level;
    QString text;
};

} // namespace

// Drives the spectrum view's file handlers on one shared main window. Every file chooser goes
// through UiSeam's file hook, which init points at this object's requests list and fileAnswer, and
// popup menus go through the menu hook. Each test gets a new view built by init, with a fixed
// clock so that generated names and headers can be matched as literal strings.
class TestSpectrumFileHandlers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void noSpectrumNoDialog_data();
    void noSpectrumNoDialog();
    void saveWritesModeSuffix();
    void dataFolderProblems_data();
    void dataFolderProblems();
    void savedFileOpensAsStoredCurve();
    void saveAs_data();
    void saveAs();
    void saveAsWorkbook();
    void workbookFailure_data();
    void workbookFailure();
    void workbookKeepsSpectrumOfItsStart();
    void exportMenu_data();
    void exportMenu();
    void combinedTable();
    void serialWithSlash();
    void chineseExperimentFolderUnderCLocale();
    void autoSaveTimer();
    void autoSaveTicks();
    void autoSaveNames();
    void mainWindowReachesAutoSave();
    void fullDiskKeepsEarlierFile_data();
    void fullDiskKeepsEarlierFile();

private:
    // A fresh view on the fixture's main window, fed with every mode.
    void makeView(const QString &serial = QStringLiteral("SIM0001"));
    // Hands the curve's mode arrays to the view through its onUpdateData slot, with the references
    // that mode switching needs.
    void feed(const SpectrumCurve &curve);
    // Message texts logged since the spy was made, in order.
    QStringList texts() const;
    // Answers the file-name dialog the last handler opened; false when none is open.
    bool answerNameDialog(const QString &typed, QString *title = nullptr);
    // The experiment's data folder, where Save, the file tab's save and the open dialog work.
    QString dataFolder() const { return fixture->window->experimentPath() + QStringLiteral("/data"); }
    QString status() const { return fixture->window->mainStatusBar()->currentMessage(); }

    // Built once in initTestCase and shared by every test; only cleanupTestCase releases it.
    std::unique_ptr<MainWindowFixture> fixture;
    // Replaced in each init. Tests that need other wavelengths or another serial replace it again.
    std::unique_ptr<SpectrumWidgetForm> view;
    // Records logMessage; as the tests read it, argument 0 is the level, 1 the serial and 2 the
    // text.
    std::unique_ptr<QSignalSpy> log;
    // Every request the file hook received since init, so a test can check the caption, filter and
    // proposed path, or that nothing was asked.
    QList<UiSeam::FileRequest> requests;
    // Picks the chooser's answer. When it is unset or returns an empty string, the handler sees a
    // cancelled chooser.
    std::function<QString(const UiSeam::FileRequest &)> fileAnswer;
};

void TestSpectrumFileHandlers::initTestCase()
{
    // As at start: paths and files are UTF-8 whatever the locale says.
    std::setlocale(LC_ALL, "C");
    // Drops any earlier locale codec so that useUtf8ForLocalEncoding alone decides how paths are
    // encoded under the C locale just set; chineseExperimentFolderUnderCLocale depends on this.
    QTextCodec::setCodecForLocale(nullptr);
    useUtf8ForLocalEncoding();
    // One main window for the whole run. Its experiment path and spectrum page are checked once
    // here, and every test depends on both.
    fixture.reset(new MainWindowFixture(1));
    QVERIFY(!fixture->window->experimentPath().isEmpty());
    QVERIFY(fixture->window->spectrumPage());
}

void TestSpectrumFileHandlers::init()
{
    // Every "now" the handlers read is fixedTime(), so default names such as SIM0001-<time>.sc
    // come out the same in every run.
    AppClock::setNowForTesting([] { return fixedTime(); });
    requests.clear();
    fileAnswer = nullptr;
    // Records the request before answering. With no fileAnswer set it returns an empty string,
    // which counts as cancel, so a test that forgets to answer writes nothing.
    UiSeam::setFileHandler([this](const UiSeam::FileRequest &r) {
        requests << r;
        return fileAnswer ? fileAnswer(r) : QString();
    });
    // Each test starts with no data folder, so file counts and the open dialog's list hold only
    // what that test wrote.
    QDir(dataFolder()).removeRecursively();
    // The experiment folder itself must exist, or the save handlers would report that the
    // experiment folder is missing.
    QVERIFY(QDir().mkpath(fixture->window->experimentPath()));
    // A success message left by an earlier test would otherwise satisfy or break later status()
    // checks.
    fixture->window->mainStatusBar()->clearMessage();
    makeView();
}

void TestSpectrumFileHandlers::cleanup()
{
    // The spy goes first so that it never outlives the view it listens to.
    log.reset();
    view.reset();
    // Dialogs closed with WA_DeleteOnClose are only deleted later; flushing here removes them
    // before the next test looks for children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The hooks and the test clock are process-wide, so each is reset before the next test sets
    // its own.
    UiSeam::setFileHandler(nullptr);
    UiSeam::setMenuHandler(nullptr);
    AppClock::setNowForTesting(nullptr);
    // Leaves workbook creation working for the tests after workbookFailure.
    Spreadsheet::Application::setCreationFailsForTesting(false);
}

void TestSpectrumFileHandlers::cleanupTestCase()
{
    fixture.reset();
}

void TestSpectrumFileHandlers::makeView(const QString &serial)
{
    // The old spy is dropped before its view is destroyed, just as in cleanup.
    log.reset();
    // The view is a child of the fixture's window, so its handlers see that window's experiment
    // path and status bar.
    view.reset(new SpectrumWidgetForm(fixture->window.get(), serial, QStringLiteral("光谱"), wavelengths()));
    log.reset(new QSignalSpy(view.get(), &SpectrumWidgetForm::logMessage));
}

void TestSpectrumFileHandlers::feed(const SpectrumCurve &curve)
{
    SpectrumCommon::device_info info;
    // The scope is always copied. An empty scope is what the all-modes handlers treat as "nothing
    // measured".
    info.scope = curve.scope;
    // The references that let the view switch to every mode that has values.
    if (!curve.scopeDark.isEmpty())
        info.dark = QVector<double>(curve.wavelengths.size(), 1.0);
    // Dark, reference and calibration are filled with ones only when the matching derived mode has
    // values, so the view can switch to that mode.
    if (!curve.absorbance.isEmpty())
        info.reference = QVector<double>(curve.wavelengths.size(), 1.0);
    if (!curve.power.isEmpty())
        info.calibration = QVector<double>(curve.wavelengths.size(), 1.0);
    info.scope_dark = curve.scopeDark;
    info.absorbance = curve.absorbance;
    info.transmission = curve.transmission;
    info.reflection = curve.reflection;
    info.power = curve.power;
    // DirectConnection makes the update finish before the call returns. invokeMethod by name
    // returns false if the slot or the registered argument type is missing, and QVERIFY catches
    // that.
    QVERIFY(QMetaObject::invokeMethod(view.get(), "onUpdateData", Qt::DirectConnection,
                                      Q_ARG(SpectrumCommon::device_info, info)));
}

QStringList TestSpectrumFileHandlers::texts() const
{
    QStringList out;
    // Takes argument 2, the message text; the level and the serial are read through log directly
    // where they matter.
    for (const QList<QVariant> &args : *log)
        out << args.at(2).toString();
    return out;
}

bool TestSpectrumFileHandlers::answerNameDialog(const QString &typed, QString *title)
{
    // The dialog is looked up among the view's children. The deferred-delete flush at the end
    // guarantees that a later call never finds this same dialog again.
    auto *dialog = view->findChild<FileNameDialog *>();
    if (!dialog || !dialog->isVisible())
        return false;
    // The title is handed back before the modality check, so a caller still sees it when the
    // dialog is refused.
    if (title)
        *title = dialog->windowTitle();
    // Only an application-modal dialog that deletes itself on close is answered; anything else
    // returns false without clicking, and the caller's QVERIFY fails.
    if (!dialog->isModal() || dialog->windowModality() != Qt::ApplicationModal
        || !dialog->testAttribute(Qt::WA_DeleteOnClose))
        return false;
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("lineEditFileName"));
    // With nothing typed, the dialog's proposed name is kept, for example the serial-and-time
    // default that saveWritesModeSuffix checks.
    if (!typed.isEmpty())
        QTest::keyClicks(edit, typed);
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    // Ok closes the dialog; this flush deletes it, so the caller's findChild calls and the next
    // answer start clean.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

// The four entry points that must refuse to ask for a name when there is nothing to write.
void TestSpectrumFileHandlers::noSpectrumNoDialog_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("save") << "save";
    QTest::newRow("save as") << "saveAs";
    QTest::newRow("file tab save") << "saveFile";
    QTest::newRow("excel") << "excel";
}

void TestSpectrumFileHandlers::noSpectrumNoDialog()
{
    QFETCH(QString, action);
    // Only the scope decides for the all-modes outputs; only the shown mode for the others.
    SpectrumCurve curve;
    // Absorbance is filled but the scope is empty. The all-modes outputs refuse because of the
    // empty scope, and Save and Save As refuse because the shown mode has no values.
    curve.absorbance = allModes().absorbance;
    feed(curve);
    if (action == QLatin1String("save"))
        QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonSave_clicked"));
    else if (action == QLatin1String("saveAs"))
        QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonSaveAs_clicked"));
    else if (action == QLatin1String("saveFile"))
        QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonSaveFile_clicked"));
    else
        view->exportAllModesFile();
    // Exactly one warning, carrying the view's serial, and neither a name dialog nor a file
    // chooser.
    QCOMPARE(texts(), QStringList{"未发现测量数据"});
    QCOMPARE(log->at(0).at(0).value<SpectrumCommon::LOG_LEVEL>(), SpectrumCommon::LL_WARNING);
    QCOMPARE(log->at(0).at(1).toString(), QStringLiteral("SIM0001"));
    QVERIFY(!view->findChild<FileNameDialog *>());
    QVERIFY(requests.isEmpty());
}

void TestSpectrumFileHandlers::saveWritesModeSuffix()
{
    feed(allModes());
    // Mode 2's file ends in .abs and holds the absorbance, as the expected path and content below
    // show.
    view->changeMeasureMode(2);
    QCOMPARE(view->measureType(), 2);
    QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonSave_clicked"));
    QString title;
    QVERIFY(answerNameDialog(QStringLiteral("x.csv"), &title));
    QCOMPARE(title, QStringLiteral("保存"));
    // The typed name is kept whole and wrapped: "SIM0001-" + "x.csv" + ".abs", so the user's
    // ".csv" does not replace the mode suffix.
    const QString path = dataFolder() + QStringLiteral("/SIM0001-x.csv.abs");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), SpectrumFiles::singleSpectrumText(QStringLiteral("SIM0001"), fixedTime(),
                                                               wavelengths(), allModes().absorbance));
    // A successful Save logs nothing and leaves the status bar empty.
    QVERIFY(log->isEmpty());
    QVERIFY(status().isEmpty()); // Save confirms nothing

    // The default name: serial, "-", the time; the same second replaces the file.
    view->changeMeasureMode(0);
    QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonSave_clicked"));
    QVERIFY(answerNameDialog(QString()));
    QVERIFY(QFile::exists(dataFolder() + QStringLiteral("/SIM0001-20260304050607.sc")));

    // A cancelled dialog writes nothing.
    const int files = QDir(dataFolder()).entryList(QDir::Files).size();
    QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonSave_clicked"));
    // reject() stands in for Cancel; the flush deletes the dialog so findChild sees none.
    view->findChild<FileNameDialog *>()->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!view->findChild<FileNameDialog *>());
    QCOMPARE(QDir(dataFolder()).entryList(QDir::Files).size(), files);
}

void TestSpectrumFileHandlers::savedFileOpensAsStoredCurve()
{
    feed(allModes());
    // The file is written from mode 2, so it is saved with the .abs suffix and absorbance values.
    view->changeMeasureMode(2);
    QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonSave_clicked"));
    QVERIFY(answerNameDialog(QStringLiteral("round")));

    // The file tab's open acts as the home tab's.
    QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonOpenFile_clicked"));
    auto *dialog = view->findChild<OpenFileDialog *>();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("打开"));
    QVERIFY(dialog->isModal());
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("lineEditFilePath"))->text(), dataFolder());
    // The absorbance choice is checked while the view is in mode 2, and the table lists the one
    // file saved above.
    QVERIFY(dialog->findChild<QRadioButton *>(QStringLiteral("radioButtonAbsorbance"))->isChecked());
    auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tableWidgetFilteredFiles"));
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("SIM0001-round.abs"));
    // Selecting the row and pressing Ok loads the file as a stored curve instead of replacing the
    // live one.
    table->selectRow(0);
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!view->findChild<OpenFileDialog *>());

    QCOMPARE(view->storedCurves().size(), 1);
    const SpectrumCurve stored = view->storedCurves().first();
    // The absorbance values come back equal to what was saved.
    QCOMPARE(stored.absorbance, allModes().absorbance);
    // Wavelengths come back as written, with six significant digits.
    QCOMPARE(stored.wavelengths, (QVector<double>{345.679, 400.25, 500, 650.5, 800, 1017.5}));
}

void TestSpectrumFileHandlers::dataFolderProblems_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    // A path that does not exist and an empty path give the same message.
    QTest::newRow("missing experiment folder") << "missing" << "未发现工程文件夹";
    QTest::newRow("empty experiment path") << "empty" << "未发现工程文件夹";
    QTest::newRow("a file where data goes") << "dataFile" << "创建数据文件夹失败";
    QTest::newRow("a folder where the file goes") << "targetDir" << "保存文件错误";
}

void TestSpectrumFileHandlers::dataFolderProblems()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    feed(allModes());
    // Each row works in its own temporary experiment folder, so the broken layouts never touch the
    // fixture's.
    QTemporaryDir dir;
    QString experiment = dir.path();
    if (setup == QLatin1String("missing"))
        experiment += QStringLiteral("/gone");
    else if (setup == QLatin1String("empty"))
        experiment.clear();
    else if (setup == QLatin1String("dataFile"))
        QVERIFY(FileReplace::replaceContents(experiment + QStringLiteral("/data"), "x"));
    else
        QVERIFY(QDir().mkpath(experiment + QStringLiteral("/data/n.sc")));
    if (setup == QLatin1String("targetDir"))
        QVERIFY(QDir().mkpath(experiment + QStringLiteral("/data/n.csv")));

    // Both writers are called directly with the same name and must each fail and log once, which
    // the next check counts.
    QVERIFY(!view->saveSpectrumToDataFolder(experiment, QStringLiteral("n"), QStringLiteral(".sc")));
    QVERIFY(!view->saveAllModesCsv(experiment, QStringLiteral("n"), QStringLiteral(".csv")));
    QCOMPARE(texts(), (QStringList{message, message}));
    QVERIFY(!status().contains(kSaved));
    // Nothing lands at the root of the file system.
    QVERIFY(!QFile::exists(QStringLiteral("/data/n.sc")));
}

// Columns: the path the chooser returns, the filter it reports as picked, the file expected
// afterwards, and the one logged message. Rows show that an explicit .txt wins over a CSV filter,
// that a bare name takes its suffix from the filter, and that suffix matching is case-sensitive,
// so "a.CSV" is refused.
void TestSpectrumFileHandlers::saveAs_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("selectedFilter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("message");
    QTest::newRow("csv") << "a.csv" << "" << "a.csv" << "";
    QTest::newRow("txt") << "a.txt" << "CSV(*.csv)" << "a.txt" << "";
    QTest::newRow("suffix from the filter") << "a" << "TXT(*.txt)" << "a.txt" << "";
    QTest::newRow("capital CSV refused") << "a.CSV" << "" << "" << "不支持的文件格式";
    QTest::newRow("other suffix refused") << "a.dat" << "" << "" << "不支持的文件格式";
    QTest::newRow("cancelled") << "" << "" << "" << "";
    QTest::newRow("folder in the file's place") << "blocked.csv" << "" << "" << "保存文件错误";
}

void TestSpectrumFileHandlers::saveAs()
{
    QFETCH(QString, answer);
    QFETCH(QString, selectedFilter);
    QFETCH(QString, written);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // The directory named blocked.csv is used only by the last row, where it makes the write fail.
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("blocked.csv"))));
    feed(allModes());
    fileAnswer = [&](const UiSeam::FileRequest &r) {
        // The answer also sets the selected filter that the handler reads back, which is how a
        // bare "a" becomes a.txt.
        r.selectedFilter = selectedFilter;
        // An empty answer stands for Cancel.
        return answer.isEmpty() ? QString() : dir.filePath(answer);
    };
    QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonSaveAs_clicked"));
    // Exactly one chooser. It proposes the data folder plus the serial-and-time name without a
    // suffix, with all three formats as filters.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).caption, QStringLiteral("保存文件"));
    QCOMPARE(requests.at(0).filter, QStringLiteral("CSV(*.csv);;TXT(*.txt);;XLSX(*.xlsx)"));
    QCOMPARE(requests.at(0).dir, dataFolder() + QStringLiteral("/SIM0001-20260304050607"));
    QCOMPARE(texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (written.isEmpty()) {
        // Hidden files are counted too, so a refused or failed save may not leave even a temporary
        // file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
        QVERIFY(!status().contains(kSaved));
        return;
    }
    QFile file(dir.filePath(written));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Save As writes the scope curve, the mode a fresh view starts in, as a single-spectrum file.
    QCOMPARE(file.readAll(), SpectrumFiles::singleSpectrumText(QStringLiteral("SIM0001"), fixedTime(),
                                                               wavelengths(), allModes().scope));
    QCOMPARE(status(), kSaved);
}

void TestSpectrumFileHandlers::saveAsWorkbook()
{
    QTemporaryDir dir;
    feed(allModes());
    // A .xlsx answer sends Save As down the workbook path, which must also report success in the
    // status bar.
    fileAnswer = [&](const UiSeam::FileRequest &) { return dir.filePath(QStringLiteral("w.xlsx")); };
    QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonSaveAs_clicked"));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("w.xlsx"))));
    QCOMPARE(status(), kSaved);
    QCOMPARE(texts(), QStringList());

    // The all-modes workbook from the menu, with the suffix from its only filter.
    fixture->window->mainStatusBar()->clearMessage();
    fileAnswer = [&](const UiSeam::FileRequest &r) {
        // Only the request with the single XLSX filter is answered; any other request counts as
        // cancelled. The bare name "all" must gain ".xlsx".
        return r.filter == QLatin1String("XLSX(*.xlsx)") ? dir.filePath(QStringLiteral("all")) : QString();
    };
    view->exportAllModesFile();
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("all.xlsx"))));
    QCOMPARE(status(), kSaved);
}

// A failed export is reported in the log; the status bar, which showed the work
// in progress, then shows nothing rather than go on claiming it.
void TestSpectrumFileHandlers::workbookFailure_data()
{
    // fromMenu picks the all-modes export instead of Save As; noApplication makes spreadsheet
    // creation fail; target is relative to a temporary folder.
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<bool>("noApplication");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("warning");
    QTest::newRow("no application, menu") << true << true << "w.xlsx" << "创建Excel失败";
    QTest::newRow("no application, save as") << false << true << "w.xlsx" << "创建Excel失败";
    // The missing subfolder makes the target impossible to write even when the spreadsheet
    // application exists.
    QTest::newRow("unwritable target, menu") << true << false << "missing/w.xlsx" << "保存文件错误";
    QTest::newRow("unwritable target, save as") << false << false << "missing/w.xlsx" << "保存文件错误";
}

void TestSpectrumFileHandlers::workbookFailure()
{
    QFETCH(bool, fromMenu);
    QFETCH(bool, noApplication);
    QFETCH(QString, target);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    feed(allModes());
    // Reset in cleanup so that later tests can create workbooks.
    Spreadsheet::Application::setCreationFailsForTesting(noApplication);
    fileAnswer = [&](const UiSeam::FileRequest &) { return dir.filePath(target); };
    // Counts status-bar changes: the in-progress text, then one clear when the export fails.
    QSignalSpy messages(fixture->window->mainStatusBar(), &QStatusBar::messageChanged);
    if (fromMenu)
        view->exportAllModesFile();
    else
        QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonSaveAs_clicked"));
    // The warning is emitted in the pool thread and arrives queued.
    QTRY_COMPARE(texts(), QStringList{warning});
    // Two changes: the progress text is shown, then cleared. An error text on the status bar would
    // make a third.
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("数据保存中..."));
    QCOMPARE(status(), QString());
    // No partial workbook is left at the target.
    QVERIFY(!QFile::exists(dir.filePath(target)));
}

void TestSpectrumFileHandlers::workbookKeepsSpectrumOfItsStart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("start.xlsx"));
    QVector<double> wl;
    // 3648 points spaced 0.19 apart. After the three header rows this gives the 3651 rows checked
    // below.
    for (int i = 0; i < 3648; ++i)
        wl << 340.0 + i * 0.19;
    // A view with these wavelengths replaces the one from init; the log spy is not attached to it.
    view.reset(new SpectrumWidgetForm(fixture->window.get(), QStringLiteral("SIM0001"),
                                      QStringLiteral("光谱"), wl));
    SpectrumCommon::device_info info;
    info.scope = QVector<double>(wl.size(), 100.0);
    QVERIFY(QMetaObject::invokeMethod(view.get(), "onUpdateData", Qt::DirectConnection,
                                      Q_ARG(SpectrumCommon::device_info, info)));
    bool fedDuringExport = false;
    // The chooser's answer also queues a new feed of 999s. It can only run once the export spins
    // the event loop while waiting for its pool task.
    fileAnswer = [&](const UiSeam::FileRequest &) {
        // Runs inside the export's wait, while the pool task writes.
        QTimer::singleShot(0, view.get(), [&]() {
            // True only if the new data arrived before the workbook was written, which proves that
            // the feed overlapped the export.
            fedDuringExport = !QFile::exists(path);
            SpectrumCommon::device_info next;
            next.scope = QVector<double>(wl.size(), 999.0);
            QMetaObject::invokeMethod(view.get(), "onUpdateData", Qt::DirectConnection,
                                      Q_ARG(SpectrumCommon::device_info, next));
        });
        return path;
    };
    view->exportAllModesFile();
    QVERIFY(fedDuringExport);
    // The live curve did take the later data.
    QCOMPARE(view->liveCurve().scope.first(), 999.0);
    // Reads the workbook back with Python's openpyxl instead of the code under test.
    QProcess py;
    py.start(debianPython(),
             {QStringLiteral("-c"),
              QStringLiteral("import openpyxl,sys; s=openpyxl.load_workbook(sys.argv[1]).worksheets[0];"
                             "print(sorted({s.cell(r,2).value for r in range(4,s.max_row+1)}), s.max_row)"),
              path});
    // Waits up to 60 s, since loading a workbook of this size takes time.
    QVERIFY(py.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), QStringLiteral("[100] 3651"));
}

void TestSpectrumFileHandlers::exportMenu_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("file");
    // The row with an empty action presses the file tab's save button instead of the export menu;
    // like the CSV entry, it writes a .csv.
    QTest::newRow("ASCII") << "ASCII" << "SIM0001-t.txt";
    QTest::newRow("CSV") << "CSV" << "SIM0001-t.csv";
    QTest::newRow("file tab save") << "" << "SIM0001-t.csv";
}

void TestSpectrumFileHandlers::exportMenu()
{
    QFETCH(QString, action);
    QFETCH(QString, file);
    QMenu *menu = view->exportMenu();
    QVERIFY(menu);
    QStringList names;
    for (QAction *a : menu->actions())
        names << a->text();
    // The menu's three entries, in this order.
    QCOMPARE(names, (QStringList{"ASCII", "CSV", "Excel"}));

    // Before any reference: zero columns, still seven fields.
    feed(beforeReference());
    if (action.isEmpty()) {
        QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonSaveFile_clicked"));
    } else {
        QMenu *shown = nullptr;
        // Stands in for the popup: it records the menu shown, triggers the entry whose text
        // matches, and returns it. It returns null when nothing matches.
        UiSeam::setMenuHandler([&](QMenu *m, const QPoint &) {
            shown = m;
            for (QAction *a : m->actions()) {
                if (a->text() == action) {
                    a->trigger();
                    return a;
                }
            }
            return static_cast<QAction *>(nullptr);
        });
        QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonExportFile_clicked"));
        // The popup must be the view's own export menu, not a copy.
        QCOMPARE(shown, menu);
    }
    // "t" becomes "SIM0001-t" plus the suffix of the chosen format, inside the data folder.
    QVERIFY(answerNameDialog(QStringLiteral("t")));
    QFile out(dataFolder() + QLatin1Char('/') + file);
    QVERIFY(out.open(QIODevice::ReadOnly));
    // The all-modes layout, written even though the derived modes are still empty.
    QCOMPARE(out.readAll(), SpectrumFiles::allModesText(QStringLiteral("SIM0001"), fixedTime(), beforeReference()));
    QCOMPARE(status(), kSaved);
}

void TestSpectrumFileHandlers::combinedTable()
{
    feed(allModes());
    // With no stored curves the handler warns and asks for no file, even though a live curve
    // exists.
    QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonConvertedSave_clicked"));
    QCOMPARE(texts(), QStringList{"未发现数据"});
    QVERIFY(requests.isEmpty());
    log->clear();

    // Two stored curves in different modes: b in mode 2 and a in mode 0 with only a scope.
    SpectrumCurve b = allModes();
    b.measureType = 2;
    SpectrumCurve a;
    a.measureType = 0;
    a.scope = {1, 2, 3};
    view->storedCurves().insert(QStringLiteral("b"), b);
    // Inserted b before a; the expected QMap below orders its columns by key in the same way.
    view->storedCurves().insert(QStringLiteral("a"), a);

    QTemporaryDir dir;
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("blocked.csv"))));
    // A bare name, which must come back as table.csv.
    QString answer = dir.filePath(QStringLiteral("table"));
    fileAnswer = [&](const UiSeam::FileRequest &) { return answer; };
    QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonConvertedSave_clicked"));
    QCOMPARE(requests.at(0).caption, QStringLiteral("转换保存"));
    QCOMPARE(requests.at(0).filter, QStringLiteral("转换保存文件(*.csv)"));
    // The chooser proposes converted_save inside the data folder, with a single CSV filter.
    QCOMPARE(requests.at(0).dir, dataFolder() + QStringLiteral("/converted_save"));
    QMap<QString, QVector<double>> expected;
    expected.insert(QStringLiteral("a"), a.scope);
    // The existing comment's example: a contributes its scope (mode 0) and b its absorbance (mode
    // 2).
    expected.insert(QStringLiteral("b"), b.absorbance); // each curve in its own mode
    QFile file(dir.filePath(QStringLiteral("table.csv")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), SpectrumFiles::combinedTableText(wavelengths(), expected));
    QVERIFY(log->isEmpty());
    // A successful combined save logs nothing and leaves the status bar empty.
    QVERIFY(status().isEmpty());

    // Aimed at the directory made above, so the write fails and logs a file error.
    answer = dir.filePath(QStringLiteral("blocked.csv"));
    QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonConvertedSave_clicked"));
    QCOMPARE(texts(), QStringList{"保存文件错误"});
}

void TestSpectrumFileHandlers::serialWithSlash()
{
    // A serial holding both slash kinds, which are not allowed in file names.
    makeView(QStringLiteral("USB/2\\x"));
    feed(allModes());
    QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonSave_clicked"));
    QVERIFY(answerNameDialog(QString()));
    // Each slash becomes "_": "USB/2\x" gives "USB_2_x" in the default name.
    const QString path = dataFolder() + QStringLiteral("/USB_2_x-20260304050607.sc");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file's header keeps the serial exactly as the device reported it.
    QVERIFY(file.readLine().startsWith("SerialNumber,USB/2\\x\n"));

    // Cancelled; only the name Save As proposes is checked, and it is cleaned the same way.
    fileAnswer = [](const UiSeam::FileRequest &) { return QString(); };
    QVERIFY(QMetaObject::invokeMethod(view.get(), "on_toolButtonSaveAs_clicked"));
    QCOMPARE(requests.last().dir, dataFolder() + QStringLiteral("/USB_2_x-20260304050607"));

    QTemporaryDir dir;
    // A 100000 ms interval keeps the timer from firing during the test; onAutoSave is called
    // directly instead.
    QVERIFY(QMetaObject::invokeMethod(view.get(), "onAutoSaveSpectraPeriodicallyChanged",
                                      Q_ARG(bool, true), Q_ARG(int, 100000), Q_ARG(QString, dir.path())));
    QVERIFY(QMetaObject::invokeMethod(view.get(), "onAutoSave"));
    // The auto-save name is "auto-", the cleaned serial, the mode word, then the time with an
    // underscore between date and time.
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("auto-USB_2_x-Scope-20260304_050607.csv"))));
}

void TestSpectrumFileHandlers::chineseExperimentFolderUnderCLocale()
{
    feed(allModes());
    QTemporaryDir dir;
    // A non-ASCII experiment folder, written to while the C locale set in initTestCase is active.
    const QString experiment = dir.filePath(QStringLiteral("光谱实验"));
    QVERIFY(QDir().mkdir(experiment));
    QVERIFY(view->saveSpectrumToDataFolder(experiment, QStringLiteral("名称"), QStringLiteral(".sc")));
    QVERIFY(view->saveAllModesCsv(experiment, QStringLiteral("名称"), QStringLiteral(".csv")));
    QVERIFY(QFile::exists(experiment + QStringLiteral("/data/名称.sc")));
    QVERIFY(QFile::exists(experiment + QStringLiteral("/data/名称.csv")));
    // Both writes succeed without logging anything.
    QVERIFY(log->isEmpty());
}

void TestSpectrumFileHandlers::autoSaveTimer()
{
    QTimer *timer = view->autoSaveTimer();
    QVERIFY(!timer->isActive());
    QTemporaryDir dir;
    QVERIFY(QMetaObject::invokeMethod(view.get(), "onAutoSaveSpectraPeriodicallyChanged",
                                      Q_ARG(bool, true), Q_ARG(int, 20), Q_ARG(QString, dir.path())));
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 20);
    // Ticks run whether or not anything was measured.
    QTRY_VERIFY(texts().contains(QStringLiteral("自动保存:未发现测量数据")));
    feed(allModes());
    // Once data arrives, a later tick writes the file; the fixed clock keeps its name constant.
    QTRY_VERIFY(QFile::exists(dir.filePath(QStringLiteral("auto-SIM0001-Scope-20260304_050607.csv"))));

    // Switching on again with a new interval retimes the running timer.
    QVERIFY(QMetaObject::invokeMethod(view.get(), "onAutoSaveSpectraPeriodicallyChanged",
                                      Q_ARG(bool, true), Q_ARG(int, 60000), Q_ARG(QString, dir.path())));
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 60000);
    // Switching off with an empty folder stops the timer but keeps the folder set earlier.
    QVERIFY(QMetaObject::invokeMethod(view.get(), "onAutoSaveSpectraPeriodicallyChanged",
                                      Q_ARG(bool, false), Q_ARG(int, 5), Q_ARG(QString, QString())));
    QVERIFY(!timer->isActive());
    QCOMPARE(view->autoSaveFolder(), dir.path());
}

void TestSpectrumFileHandlers::autoSaveTicks()
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("auto-SIM0001-Scope-20260304_050607.csv");
    // A long interval so that only explicit ticks run.
    auto enable = [&](const QString &folder) {
        QVERIFY(QMetaObject::invokeMethod(view.get(), "onAutoSaveSpectraPeriodicallyChanged",
                                          Q_ARG(bool, true), Q_ARG(int, 100000), Q_ARG(QString, folder)));
    };
    // Each tick must log exactly one message, so level() reads that tick's entry.
    auto tick = [&]() {
        log->clear();
        QVERIFY(QMetaObject::invokeMethod(view.get(), "onAutoSave"));
        QCOMPARE(log->size(), 1);
    };
    auto level = [&]() { return log->at(0).at(0).value<SpectrumCommon::LOG_LEVEL>(); };

    feed(allModes());
    // A missing folder and an empty path both log at info level rather than warning, and an empty
    // path is not taken as the root.
    for (const QString &missing : {dir.filePath(QStringLiteral("gone")), QString()}) {
        enable(missing);
        tick();
        QCOMPARE(texts(), QStringList{"自动保存:文件夹不存在"});
        QCOMPARE(level(), SpectrumCommon::LL_INFO);
    }
    QVERIFY(!QDir(QStringLiteral("/gone")).exists());

    // A target that cannot be written: one box, then lines, a box again after a success.
    enable(dir.path());
    // A directory with the auto-save file's name makes every write fail.
    QVERIFY(QDir().mkdir(dir.filePath(name)));
    tick();
    // The first failure of a run warns.
    QCOMPARE(texts(), QStringList{"数据保存失败"});
    QCOMPARE(level(), SpectrumCommon::LL_WARNING);
    // Further failures in the same run drop to info level.
    tick();
    QCOMPARE(level(), SpectrumCommon::LL_INFO);
    tick();
    QCOMPARE(level(), SpectrumCommon::LL_INFO);
    QVERIFY(QDir(dir.filePath(name)).removeRecursively());
    QVERIFY(QMetaObject::invokeMethod(view.get(), "onAutoSave"));
    // Removing the blocker lets a tick write a real file, which resets the warning.
    QVERIFY(QFileInfo(dir.filePath(name)).isFile());
    QVERIFY(QFile::remove(dir.filePath(name)));
    QVERIFY(QDir().mkdir(dir.filePath(name)));
    tick();
    // The first failure after that success warns again.
    QCOMPARE(level(), SpectrumCommon::LL_WARNING);
    tick();
    QCOMPARE(level(), SpectrumCommon::LL_INFO);
    // Switching on anew also resets it, so the next failure warns.
    enable(dir.path()); // switched on anew
    tick();
    QCOMPARE(level(), SpectrumCommon::LL_WARNING);
}

void TestSpectrumFileHandlers::autoSaveNames()
{
    QTemporaryDir dir;
    feed(allModes());
    // Wavelength precision 1 and spectrum precision 2 are passed to autoSaveText in the same
    // order.
    QVERIFY(QMetaObject::invokeMethod(view.get(), "onWavelengthNumberPrecisionChanged", Q_ARG(int, 1)));
    QVERIFY(QMetaObject::invokeMethod(view.get(), "onSpectrumNumberPrecisionChanged", Q_ARG(int, 2)));
    QVERIFY(QMetaObject::invokeMethod(view.get(), "onAutoSaveSpectraPeriodicallyChanged",
                                      Q_ARG(bool, true), Q_ARG(int, 100000), Q_ARG(QString, dir.path())));
    // One name word per mode 0 to 5. Mode 5's word is empty, giving a double dash in the name.
    const QStringList words = {"Scope", "scope_dark", "Absorbance", "Transmission", "Reflection", ""};
    for (int mode = 0; mode < 6; ++mode) {
        view->changeMeasureMode(mode);
        QCOMPARE(view->measureType(), mode);
        QVERIFY(QMetaObject::invokeMethod(view.get(), "onAutoSave"));
        QFile file(dir.filePath(QStringLiteral("auto-SIM0001-%1-20260304_050607.csv").arg(words.at(mode))));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        // Every mode writes the same content; only the file name follows the mode.
        QCOMPARE(file.readAll(), SpectrumFiles::autoSaveText(QStringLiteral("SIM0001"), fixedTime(), allModes(), 1, 2));
    }
    QVERIFY(log->isEmpty());
}

void TestSpectrumFileHandlers::mainWindowReachesAutoSave()
{
    SpectrumWidgetForm *page = fixture->window->spectrumPage();
    QTemporaryDir dir;
    // The main window's signal must reach its spectrum page and set the interval and folder there.
    emit fixture->window->autoSaveSpectraPeriodicallyChanged(true, 12345, dir.path());
    QVERIFY(page->autoSaveTimer()->isActive());
    QCOMPARE(page->autoSaveTimer()->interval(), 12345);
    QCOMPARE(page->autoSaveFolder(), dir.path());
    emit fixture->window->autoSaveSpectraPeriodicallyChanged(false, 12345, dir.path());
    QVERIFY(!page->autoSaveTimer()->isActive());
}

// Save As (.csv), the file tab's all-modes save and the auto-save on a disk that
// fills up before the file's last bytes: a warning and no success, and the earlier
// file stays byte for byte without a temporary file beside it. Qt keeps up to
// 16 KiB buffered until commit, so a small file fails only in that last write.
void TestSpectrumFileHandlers::fullDiskKeepsEarlierFile_data()
{
    // writer picks the handler; pixels sets the curve length; large states which side of 16 KiB
    // the whole file must fall on.
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("large");
    // Per writer, a point count that keeps the file under 16 KiB and one that takes it over; the
    // check after the first save confirms each row's size class.
    const struct
    {
        const char *writer;
        int small;
        int large;
    } writers[] = {{"save as", 500, 3648}, {"all modes", 150, 2048}, {"auto-save", 120, 2048}};
    for (const auto &w : writers) {
        QTest::addRow("%s, under 16 KiB", w.writer) << w.writer << w.small << false;
        QTest::addRow("%s, over 16 KiB", w.writer) << w.writer << w.large << true;
    }
}

void TestSpectrumFileHandlers::fullDiskKeepsEarlierFile()
{
    QFETCH(QString, writer);
    QFETCH(int, pixels);
    QFETCH(bool, large);
    SpectrumCurve curve;
    // Every mode gets distinct, growing values, so the file size grows with the point count.
    for (int i = 0; i < pixels; ++i) {
        curve.wavelengths << 340.0 + i * 0.1873;
        curve.scope << 1000.0 + i * 7.31;
        curve.scopeDark << 900.0 + i * 0.5;
        curve.absorbance << 0.001 * i;
        curve.transmission << 50.0 + 0.01 * i;
        curve.reflection << 40.0 + 0.02 * i;
        curve.power << 1e-6 * i;
    }
    // A view built on this curve's wavelengths, with its own spy.
    log.reset();
    view.reset(new SpectrumWidgetForm(fixture->window.get(), QStringLiteral("SIM0001"),
                                      QStringLiteral("光谱"), curve.wavelengths));
    log.reset(new QSignalSpy(view.get(), &SpectrumWidgetForm::logMessage));
    feed(curve);

    QTemporaryDir dir;
    // The folder whose listing is compared, to catch temporary files left behind.
    QString folder = dir.path();
    QString path;
    QString failure = QStringLiteral("保存文件错误");
    QString saved = kSaved;
    std::function<bool()> save;
    if (writer == QLatin1String("save as")) {
        path = dir.filePath(QStringLiteral("s.csv"));
        fileAnswer = [&](const UiSeam::FileRequest &) { return path; };
        save = [&] { return QMetaObject::invokeMethod(view.get(), "on_toolButtonSaveAs_clicked"); };
    } else if (writer == QLatin1String("all modes")) {
        // The all-modes save writes into the data folder; typing "all" gives SIM0001-all.csv.
        folder = dataFolder();
        path = folder + QStringLiteral("/SIM0001-all.csv");
        save = [&] {
            return QMetaObject::invokeMethod(view.get(), "on_toolButtonSaveFile_clicked")
                   && answerNameDialog(QStringLiteral("all"));
        };
    } else {
        // The auto-save reports failure with its own message.
        path = dir.filePath(QStringLiteral("auto-SIM0001-Scope-20260304_050607.csv"));
        failure = QStringLiteral("数据保存失败");
        saved.clear(); // the auto-save confirms nothing
        save = [&] {
            // Switched on anew each time: the first failure of a run warns.
            return QMetaObject::invokeMethod(view.get(), "onAutoSaveSpectraPeriodicallyChanged",
                                             Q_ARG(bool, true), Q_ARG(int, 100000),
                                             Q_ARG(QString, dir.path()))
                   && QMetaObject::invokeMethod(view.get(), "onAutoSave");
        };
    }

    // With room: the whole file, as the writer lays it out.
    QVERIFY(save());
    QCOMPARE(texts(), QStringList());
    QCOMPARE(status(), saved);
    // The file from a save with room is the reference that the failed saves must not disturb and
    // the final save must reproduce.
    const QByteArray whole = fileBytes(path);
    if (writer == QLatin1String("save as"))
        QCOMPARE(whole, SpectrumFiles::singleSpectrumText(QStringLiteral("SIM0001"), fixedTime(),
                                                          curve.wavelengths, curve.scope));
    else if (writer == QLatin1String("all modes"))
        QCOMPARE(whole, SpectrumFiles::allModesText(QStringLiteral("SIM0001"), fixedTime(), view->liveCurve()));
    else
        QCOMPARE(whole, SpectrumFiles::autoSaveText(QStringLiteral("SIM0001"), fixedTime(), view->liveCurve(), 3, 3));
    QVERIFY2((whole.size() > 16 * 1024) == large, qPrintable(QString::number(whole.size())));
    // Over 4096 bytes, so the 4096 limit below cuts the write short.
    QVERIFY(whole.size() > 4096);

    const QByteArray earlier = earlierFileBytes();
    // Two limits: one byte short of the whole file, and 4096 bytes.
    for (const qint64 limit : {qint64(whole.size() - 1), qint64(4096)}) {
        // Each pass starts from the earlier file's bytes at the target.
        QVERIFY(putFileBytes(path, earlier));
        const QStringList entries = folderEntries(folder);
        log->clear();
        fixture->window->mainStatusBar()->clearMessage();
        bool called = false;
        {
            // The limit lasts only inside this block; it is lifted before the checks run.
            FullDisk disk(limit);
            QVERIFY(disk.isSet());
            called = save();
        }
        // The handler was reached, and for the all-modes writer the name dialog was answered.
        QVERIFY(called);
        // Exactly one failure message, logged as a warning, with no success text on the status
        // bar.
        QCOMPARE(texts(), QStringList{failure});
        QCOMPARE(log->at(0).at(0).value<SpectrumCommon::LOG_LEVEL>(), SpectrumCommon::LL_WARNING);
        QCOMPARE(status(), QString());
        // The earlier file survives byte for byte; the message names the limit that broke it.
        QVERIFY2(fileBytes(path) == earlier, qPrintable(QStringLiteral("limit %1").arg(limit)));
        // No extra or missing entries, so no temporary file was left beside the target.
        QCOMPARE(folderEntries(folder), entries);
    }

    // Room again: the new file replaces the earlier one whole.
    log->clear();
    // With room again, the save succeeds and yields the same bytes as the first save.
    QVERIFY(save());
    QCOMPARE(texts(), QStringList());
    QCOMPARE(status(), saved);
    QCOMPARE(fileBytes(path), whole);
}

// Builds the test's own main(), with the application object the widgets need.
QTEST_MAIN(TestSpectrumFileHandlers)
#include "tst_spectrumfilehandlers.moc"
