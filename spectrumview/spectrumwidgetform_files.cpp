// The spectrum view's file side: save, save as, all-modes tables, the combined
// table of stored curves, workbooks, the periodic auto-save and the open dialog.
#include "spectrumview/spectrumwidgetform.h"

#include "ui_spectrumwidgetform.h"

#include "acquisition/spectrumdevicemanage.h"
#include "common/appclock.h"
#include "common/filenamedialog.h"
#include "common/filenameutils.h"
#include "common/filereplace.h"
#include "common/uiseam.h"
#include "mainwindow/mainwindow.h"
#include "spectrumview/openfiledialog.h"
#include "spectrumview/spectrumfiles.h"
#include "spectrumview/spectrumworkbooks.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

namespace {

// The same filter string goes to withFilterSuffix, so the entry the user picked can be matched
// against it.
const QString kSaveAsFilters = QStringLiteral("CSV(*.csv);;TXT(*.txt);;XLSX(*.xlsx)");
const QString kWorkbookFilter = QStringLiteral("XLSX(*.xlsx)");
// Only .csv is offered for the combined table of stored curves.
const QString kCombinedFilter = QStringLiteral("转换保存文件(*.csv)");

// Modal, titled and deleted on close; X11 knows no drawer, so a plain dialog
// window with a title bar and a close button stands in for it.
void showAsDrawer(QDialog *dialog, const QString &title)
{
    // Because of WA_DeleteOnClose, the dialog pointer is dead after closing, and connections that
    // use the dialog as context go with it.
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_ShowModal);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

} // namespace

QString SpectrumWidgetForm::experimentFolder() const
{
    return m_mainWindow ? m_mainWindow->experimentPath() : QString();
}

// Without a main window or status bar the message is dropped. A timeout of 0 keeps the text until
// it is replaced or cleared, which runWorkbookExport relies on.
void SpectrumWidgetForm::showStatus(const QString &text, int timeout)
{
    if (m_mainWindow && m_mainWindow->mainStatusBar())
        m_mainWindow->mainStatusBar()->showMessage(text, timeout);
}

// Every file-side warning goes through here at LL_WARNING with this device's serial number.
void SpectrumWidgetForm::warn(const QString &text)
{
    emit logMessage(SpectrumCommon::LL_WARNING, m_serialNumber, text);
}

// For folder P it returns P/data. mkdir creates only the last level, which is enough because P was
// checked to exist just before.
QString SpectrumWidgetForm::prepareDataFolder(const QString &experimentFolder)
{
    // An empty folder text would put "data" at the root of the file system.
    if (experimentFolder.isEmpty() || !QDir(experimentFolder).exists()) {
        warn(QStringLiteral("未发现工程文件夹"));
        return QString();
    }
    const QString data = experimentFolder + QStringLiteral("/data");
    if (!QDir(data).exists() && !QDir().mkdir(data)) {
        warn(QStringLiteral("创建数据文件夹失败"));
        return QString();
    }
    return data;
}

// The detailed error reaches debug output only; the log gets a generic message.
bool SpectrumWidgetForm::writeOrWarn(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (FileReplace::replaceContents(path, bytes, &error))
        return true;
    qDebug("open file error: %s", qUtf8Printable(error));
    warn(QStringLiteral("保存文件错误"));
    return false;
}

// ---------------------------------------------------------------- export menu

void SpectrumWidgetForm::setupExportMenu()
{
    // Owned by the view (deleted with it), not by the button it pops up from.
    m_exportMenu = new QMenu();
    auto *ascii = new QAction(QIcon(QStringLiteral(":/images/ascii.svg")), QStringLiteral("ASCII"),
                              m_exportMenu);
    auto *csv = new QAction(QIcon(QStringLiteral(":/images/csv.svg")), QStringLiteral("CSV"),
                            m_exportMenu);
    auto *excel = new QAction(QIcon(QStringLiteral(":/images/xlsx.svg")), QStringLiteral("Excel"),
                              m_exportMenu);
    m_exportMenu->addAction(ascii);
    m_exportMenu->addAction(csv);
    m_exportMenu->addAction(excel);
    // The button gets the menu too, though clicks are routed to on_toolButtonExportFile_clicked
    // below.
    ui->toolButtonExportFile->setMenu(m_exportMenu);
    // The ASCII and CSV entries share saveAllModesFile and differ only in suffix; Excel goes
    // through the workbook path.
    connect(ascii, &QAction::triggered, this, [this](bool) { saveAllModesFile(QStringLiteral(".txt")); });
    connect(csv, &QAction::triggered, this, [this](bool) { saveAllModesFile(QStringLiteral(".csv")); });
    connect(excel, &QAction::triggered, this, [this](bool) { exportAllModesFile(); });
}

void SpectrumWidgetForm::on_toolButtonExportFile_clicked()
{
    QToolButton *button = ui->toolButtonExportFile;
    // QPoint(0, height) is the button's bottom-left corner, so the menu drops down just below it.
    UiSeam::execMenu(m_exportMenu, button->mapToGlobal(QPoint(0, button->height())));
}

void SpectrumWidgetForm::on_toolButtonSaveFile_clicked()
{
    // The plain save button always writes the all-modes table as .csv.
    saveAllModesFile(QStringLiteral(".csv"));
}

void SpectrumWidgetForm::on_toolButtonOpenFile_clicked()
{
    // Emitting the open button's clicked signal runs the same handler as pressing that button.
    emit ui->toolButtonOpen->clicked(false);
}

// ---------------------------------------------------------------- single spectrum

void SpectrumWidgetForm::on_toolButtonSave_clicked()
{
    // Nothing to write before the first measurement arrives.
    if (m_liveCurve.values().isEmpty()) {
        warn(QStringLiteral("未发现测量数据"));
        return;
    }
    // Suffix and folder are fixed when the dialog opens, while the curve values are read only when
    // a name is confirmed.
    const QString suffix = m_liveCurve.suffix();
    const QString folder = experimentFolder();
    // The dialog proposes a time-based name part and a prefix of the sanitized serial number plus
    // a dash.
    auto *dialog = new FileNameDialog(SpectrumFiles::defaultTimePart(AppClock::now()),
                                      safeFileNamePart(m_serialNumber) + QLatin1Char('-'), this);
    showAsDrawer(dialog, QStringLiteral("保存"));
    // With the dialog as context, the handler is dropped when the closed dialog deletes itself;
    // DirectConnection runs the save inside the dialog's emit.
    connect(
        dialog, &FileNameDialog::fileNameChanged, dialog,
        [this, folder, suffix](QString name) { saveSpectrumToDataFolder(folder, name, suffix); },
        Qt::DirectConnection);
}

bool SpectrumWidgetForm::saveSpectrumToDataFolder(QString experimentFolder, QString fileName,
                                                  QString suffix)
{
    const QString data = prepareDataFolder(experimentFolder);
    if (data.isEmpty())
        return false;
    // Example: data P/data, name SN-1, suffix .csv gives P/data/SN-1.csv; the suffix must carry
    // its own dot.
    const QString path = QStringLiteral("%1/%2%3").arg(data, fileName, suffix);
    qDebug("%s", qUtf8Printable(path));
    return writeOrWarn(path, SpectrumFiles::singleSpectrumText(m_serialNumber, AppClock::now(),
                                                               m_liveCurve.wavelengths,
                                                               m_liveCurve.values()));
}

bool SpectrumWidgetForm::saveSpectrumCsv(QString filePath)
{
    if (!writeOrWarn(filePath, SpectrumFiles::singleSpectrumText(m_serialNumber, AppClock::now(),
                                                                 m_liveCurve.wavelengths,
                                                                 m_liveCurve.values())))
        return false;
    showStatus(QStringLiteral("数据已保存..."), 2000);
    return true;
}

void SpectrumWidgetForm::on_toolButtonSaveAs_clicked()
{
    if (m_liveCurve.values().isEmpty()) {
        warn(QStringLiteral("未发现测量数据"));
        return;
    }
    const QString proposed = experimentFolder() + QStringLiteral("/data/")
                             + SpectrumFiles::defaultFileName(m_serialNumber, AppClock::now());
    QString selectedFilter;
    // ShowDirsOnly would hide the files in Qt's own save dialog; Windows ignored it.
    QString path = UiSeam::getSaveFileName(this, QStringLiteral("保存文件"), proposed,
                                           kSaveAsFilters, &selectedFilter,
                                           QFileDialog::DontResolveSymlinks);
    if (path.isEmpty())
        return;
    // Adds the suffix of the chosen filter when the typed name lacks it.
    path = SpectrumFiles::withFilterSuffix(path, selectedFilter, kSaveAsFilters);
    qDebug("saveFileName: %s", qUtf8Printable(path));
    const QString suffix = QFileInfo(path).suffix();
    // The comparison is case-sensitive, so a name ending in .CSV falls to the unsupported-format
    // warning.
    if (suffix == QLatin1String("txt") || suffix == QLatin1String("csv")) {
        saveSpectrumCsv(path);
    } else if (suffix == QLatin1String("xlsx")) {
        // Captured by value, so the pool thread works on its own copy while new data keeps
        // replacing m_liveCurve during the wait.
        const SpectrumCurve snapshot = m_liveCurve;
        runWorkbookExport([this, path, snapshot]() { return exportSpectrumToExcel(path, snapshot); });
    } else {
        warn(QStringLiteral("不支持的文件格式"));
    }
}

// ---------------------------------------------------------------- all modes

void SpectrumWidgetForm::saveAllModesFile(QString suffix)
{
    // Checks the scope values rather than values(), since the table writes every mode.
    if (m_liveCurve.scope.isEmpty()) {
        warn(QStringLiteral("未发现测量数据"));
        return;
    }
    const QString folder = experimentFolder();
    auto *dialog = new FileNameDialog(SpectrumFiles::defaultTimePart(AppClock::now()),
                                      safeFileNamePart(m_serialNumber) + QLatin1Char('-'), this);
    showAsDrawer(dialog, QStringLiteral("保存"));
    connect(
        dialog, &FileNameDialog::fileNameChanged, dialog,
        [this, folder, suffix](QString name) { saveAllModesCsv(folder, name, suffix); },
        Qt::DirectConnection);
}

bool SpectrumWidgetForm::saveAllModesCsv(QString experimentFolder, QString fileName, QString suffix)
{
    qDebug("file name:%s", qUtf8Printable(fileName));
    qDebug("file path:%s", qUtf8Printable(experimentFolder));
    const QString data = prepareDataFolder(experimentFolder);
    if (data.isEmpty())
        return false;
    const QString path = QStringLiteral("%1/%2%3").arg(data, fileName, suffix);
    // One file holds all modes of the live curve, stamped with the current time.
    if (!writeOrWarn(path, SpectrumFiles::allModesText(m_serialNumber, AppClock::now(), m_liveCurve)))
        return false;
    showStatus(QStringLiteral("数据已保存..."), 2000);
    return true;
}

// ---------------------------------------------------------------- workbooks

void SpectrumWidgetForm::exportAllModesFile()
{
    if (m_liveCurve.scope.isEmpty()) {
        warn(QStringLiteral("未发现测量数据"));
        return;
    }
    const QString proposed = experimentFolder() + QStringLiteral("/data/")
                             + SpectrumFiles::defaultFileName(m_serialNumber, AppClock::now());
    QString selectedFilter;
    QString path = UiSeam::getSaveFileName(this, QStringLiteral("保存文件"), proposed,
                                           kWorkbookFilter, &selectedFilter,
                                           QFileDialog::DontResolveSymlinks);
    if (path.isEmpty())
        return;
    path = SpectrumFiles::withFilterSuffix(path, selectedFilter, kWorkbookFilter);
    qDebug("saveFileName: %s", qUtf8Printable(path));
    // Same reason as in Save As: the writer must not read the live curve while cycles keep
    // updating it.
    const SpectrumCurve snapshot = m_liveCurve;
    runWorkbookExport([this, path, snapshot]() { return exportAllModesToExcel(path, snapshot); });
}

void SpectrumWidgetForm::runWorkbookExport(const std::function<bool()> &writer)
{
    const QString working = QStringLiteral("数据保存中...");
    showStatus(working, 0);
    // Counting lets a later failure leave alone a status message that belongs to an export still
    // running.
    ++m_workbookExportsRunning;
    bool written = false;
    // The view can be destroyed during the wait, since events keep running; the guard keeps the
    // code after the wait from touching a dead object.
    QPointer<SpectrumWidgetForm> self(this);
    // Events keep flowing (cycles, auto-save, buttons) while the pool writes.
    SpectrumDeviceManage::runInPoolAndWait([&written, writer]() { written = writer(); });
    if (!self)
        return;
    // Example: two exports overlap and the first fails while the second runs; the count is then 1,
    // so the in-progress text stays.
    --m_workbookExportsRunning;
    if (written) {
        showStatus(QStringLiteral("数据已保存..."), 2000);
        return;
    }
    // The failure went to the log; the bar must not go on claiming work in
    // progress, unless another export still is.
    QStatusBar *bar = m_mainWindow ? m_mainWindow->mainStatusBar() : nullptr;
    // Clears only if the bar still shows this text, not a message set by someone else meanwhile.
    if (bar && m_workbookExportsRunning == 0 && bar->currentMessage() == working)
        bar->clearMessage();
}

bool SpectrumWidgetForm::workbookResult(int result, const QString &error)
{
    // The int round-trips the enum from exportSpectrumToExcel/exportAllModesToExcel.
    switch (static_cast<SpectrumWorkbooks::Result>(result)) {
    case SpectrumWorkbooks::Result::Written:
        return true;
    case SpectrumWorkbooks::Result::NoApplication:
        warn(QStringLiteral("创建Excel失败"));
        return false;
    case SpectrumWorkbooks::Result::SaveFailed:
        qDebug("workbook not saved: %s", qUtf8Printable(error));
        warn(QStringLiteral("保存文件错误"));
        return false;
    }
    // Any value outside the three cases counts as failure without a log entry.
    return false;
}

// Runs on the pool thread and reads only the snapshot plus m_serialNumber.
bool SpectrumWidgetForm::exportSpectrumToExcel(QString filePath, SpectrumCurve snapshot)
{
    QString error;
    const auto result = SpectrumWorkbooks::writeSpectrum(filePath, m_serialNumber,
                                                         snapshot.wavelengths, snapshot.values(),
                                                         &error);
    return workbookResult(int(result), error);
}

bool SpectrumWidgetForm::exportAllModesToExcel(QString filePath, SpectrumCurve snapshot)
{
    QString error;
    const auto result = SpectrumWorkbooks::writeAllModes(filePath, m_serialNumber, snapshot, &error);
    return workbookResult(int(result), error);
}

// ---------------------------------------------------------------- combined table

void SpectrumWidgetForm::on_toolButtonConvertedSave_clicked()
{
    // Name-to-values map of the stored curves; their wavelengths are not carried over.
    QMap<QString, QVector<double>> curves;
    for (auto it = m_storedCurves.cbegin(); it != m_storedCurves.cend(); ++it)
        curves.insert(it.key(), it.value().values());
    // An empty map means there are no stored curves to convert.
    if (curves.isEmpty()) {
        warn(QStringLiteral("未发现数据"));
        return;
    }
    const QString proposed = experimentFolder() + QStringLiteral("/data/converted_save");
    QString selectedFilter;
    QString path = UiSeam::getSaveFileName(this, QStringLiteral("转换保存"), proposed,
                                           kCombinedFilter, &selectedFilter);
    if (path.isEmpty())
        return;
    path = SpectrumFiles::withFilterSuffix(path, selectedFilter, kCombinedFilter);
    // All stored curves share the live curve's wavelengths as the x column.
    writeOrWarn(path, SpectrumFiles::combinedTableText(m_liveCurve.wavelengths, curves));
}

// ---------------------------------------------------------------- auto-save

void SpectrumWidgetForm::onAutoSaveSpectraPeriodicallyChanged(bool enable, int period, QString path)
{
    if (enable) {
        m_autoSaveFolder = path;
        m_autoSaveFailing = false;
        // QTimer::start restarts a running timer, so a new period takes effect at once.
        m_autoSaveTimer->start(period);
    } else {
        m_autoSaveTimer->stop();
    }
}

void SpectrumWidgetForm::onAutoSave()
{
    // Missing data or folder is logged only at info level, so a periodic tick raises no warning
    // for it.
    if (m_liveCurve.values().isEmpty()) {
        emit logMessage(SpectrumCommon::LL_INFO, m_serialNumber,
                        QStringLiteral("自动保存:未发现测量数据"));
        return;
    }
    if (m_autoSaveFolder.isEmpty() || !QDir(m_autoSaveFolder).exists()) {
        emit logMessage(SpectrumCommon::LL_INFO, m_serialNumber,
                        QStringLiteral("自动保存:文件夹不存在"));
        return;
    }
    // One timestamp feeds both the file name and its contents, so they agree.
    const QDateTime now = AppClock::now();
    const QString path = QDir(m_autoSaveFolder).filePath(
        SpectrumFiles::autoSaveFileName(m_serialNumber, m_liveCurve.measureType, now));
    QString error;
    if (FileReplace::replaceContents(path,
                                     SpectrumFiles::autoSaveText(m_serialNumber, now, m_liveCurve,
                                                                 m_wavelengthPrecision,
                                                                 m_spectrumPrecision),
                                     &error)) {
        // A success ends the run of failures, so the next failure warns again.
        m_autoSaveFailing = false;
        return;
    }
    qDebug("open file error: %s", qUtf8Printable(error));
    // One box per run of failures: a box on every tick would open each modal box
    // inside the previous one. Set before emitting, since the box waits in here.
    const bool first = !m_autoSaveFailing;
    m_autoSaveFailing = true;
    // Example: ticks that fail, fail, succeed, fail log warning, info, nothing, warning.
    emit logMessage(first ? SpectrumCommon::LL_WARNING : SpectrumCommon::LL_INFO, m_serialNumber,
                    QStringLiteral("数据保存失败"));
}

// ---------------------------------------------------------------- open

void SpectrumWidgetForm::on_toolButtonOpen_clicked()
{
    // The dialog is given the current measure type; files it opens arrive through openedFile and
    // go to addHistorySpectra.
    auto *dialog = new OpenFileDialog(m_mainWindow, measureType(), this);
    showAsDrawer(dialog, QStringLiteral("打开"));
    connect(
        dialog, &OpenFileDialog::openedFile, dialog,
        [this](QMap<QString, QMap<double, double>> datas) { addHistorySpectra(datas); },
        Qt::DirectConnection);
}
