/*
 * Lets the user open saved spectrum files of one measurement mode. The mode passed in picks the
 * only enabled radio button and, through nameFilterForMode, the file pattern. listFolder fills the
 * table with matching files from the folder in the path field. Clicking a row previews that file's
 * header fields and curve. OK reads every selected file into a map from file name to a
 * wavelength-to-value table and emits openedFile. The folder starts as the experiment's data
 * subfolder and can be changed with the browse button.
 */
#include "spectrumview/openfiledialog.h"

#include "ui_openfiledialog.h"

#include "common/uiseam.h"
#include "mainwindow/mainwindow.h"
#include "spectrumview/spectrumfiles.h"

#include <QButtonGroup>
#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace {

// Words for the hidden measure-mode field, indexed by the same mode numbers as the radio buttons
// and the file patterns.
const char *const kModeWords[6] = {"Scope", "ScopeDark", "Absorbance", "Transmission",
                                   "Reflectance", "Power"};

} // namespace

OpenFileDialog::OpenFileDialog(MainWindow *mainWindow, int measureType, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::OpenFileDialog)
    , m_mainWindow(mainWindow)
    , m_measureType(measureType)
{
    // The answer may also travel queued.
    qRegisterMetaType<QMap<QString, QMap<double, double>>>("QMap<QString,QMap<double,double> >");
    setObjectName(QStringLiteral("OpenFileDialog"));
    ui->setupUi(this);

    // Button ids are list positions 0..5, so an id equals the measure type it stands for.
    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->setExclusive(true);
    const QList<QRadioButton *> buttons = {ui->radioButtonScope,        ui->radioButtonScopeDark,
                                           ui->radioButtonAbsorbance,   ui->radioButtonTransmission,
                                           ui->radioButtonReflectance,  ui->radioButtonOpticalPower};
    for (int id = 0; id < buttons.size(); ++id) {
        m_modeGroup->addButton(buttons.at(id), id);
        // Only the button for the given type is enabled and checked. A type outside 0..5 leaves
        // every button disabled and none checked.
        const bool own = id == m_measureType;
        buttons.at(id)->setEnabled(own);
        if (own)
            buttons.at(id)->setChecked(true);
    }
    connect(m_modeGroup, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
            &OpenFileDialog::onModeButtonClicked);

    QCustomPlot *plot = ui->widgetPlot;
    // These ranges hold only until a preview sets them from a file's points.
    plot->xAxis->setRange(0, 2048);
    plot->yAxis->setRange(0, 200000);
    plot->selectionRect()->setPen(QPen(Qt::black, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    plot->selectionRect()->setBrush(QColor(0, 0, 100, 50));
    // Dragging draws the dashed rectangle, and releasing zooms the axes to it.
    plot->setSelectionRectMode(QCP::srmZoom);
    plot->addGraph()->setPen(QPen(QColor(255, 0, 0), 1, Qt::SolidLine));
    ui->label_3->hide();
    ui->lineEditMeasureMode->hide();

    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("打开"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));

    // Without a main window or an experiment path, the path field keeps the text the form gave it.
    const QString experiment = m_mainWindow ? m_mainWindow->experimentPath() : QString();
    if (!experiment.isEmpty())
        ui->lineEditFilePath->setText(experiment + QStringLiteral("/data"));

    QTableWidget *table = ui->tableWidgetFilteredFiles;
    table->setColumnCount(1);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setStyleSheet(QStringLiteral(
        "QTableWidget::item#tableWidgetFilteredFiles {border:0px solid rgb(0,0,255);}"
        "QTableWidget::item::selected#tableWidgetFilteredFiles {background-color:blue;}"));
    // A single click on a cell is enough to preview that file.
    connect(table, &QTableWidget::cellClicked, this, &OpenFileDialog::previewFile);

    listFolder();

    // Mouse presses delivered to the table object itself are consumed by eventFilter.
    table->installEventFilter(this);

    // The date-time tab is disabled, and the sheet gives disabled tabs zero width and transparent
    // text, so the tab does not show.
    ui->tabWidget->setTabEnabled(ui->tabWidget->indexOf(ui->tabDateTime), false);
    ui->tabWidget->setStyleSheet(
        QStringLiteral("QTabWidget#tabWidget QTabBar::tab:disabled {width: 0; color: transparent;}"));
}

OpenFileDialog::~OpenFileDialog()
{
    delete ui;
}

QString OpenFileDialog::nameFilterForMode(int mode)
{
    static const char *const patterns[6] = {"*.sc", "*.scd", "*.abs", "*.trm", "*.rfl", "*.pow"};
    // A mode outside 0..5 gives an empty pattern. Worked example: mode 2 gives "*.abs".
    if (mode < 0 || mode > 5)
        return QString();
    return QString::fromLatin1(patterns[mode]);
}

QStringList OpenFileDialog::matchingNames(const QString &folder, int mode)
{
    QDir dir(folder);
    dir.setNameFilters(QStringList() << nameFilterForMode(mode));
    // Directories whose names match the pattern are listed along with files, sorted by name
    // ignoring case; "." and ".." never appear.
    dir.setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    return dir.entryList();
}

QStringList OpenFileDialog::filterFiles(const QString &folder)
{
    // The pattern comes from m_measureType, not from the checked button; since only that button
    // can be enabled, both give the same list.
    const QStringList names = matchingNames(folder, m_measureType);
    ui->labelFilteredFiles->setText(QStringLiteral("%1 filtered files").arg(names.size()));
    return names;
}

void OpenFileDialog::fillFileTable(const QStringList &names)
{
    QTableWidget *table = ui->tableWidgetFilteredFiles;
    // The table is emptied before it is refilled, so rows from the previous folder do not remain.
    table->setRowCount(0);
    for (const QString &name : names) {
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem(name));
    }
}

void OpenFileDialog::listFolder()
{
    fillFileTable(filterFiles(ui->lineEditFilePath->text()));
}

QString OpenFileDialog::pathOf(const QString &name) const
{
    // The path is resolved against the path field's current text, so editing the field changes
    // where previews and opened files are read from.
    return QDir(ui->lineEditFilePath->text()).filePath(name);
}

void OpenFileDialog::onModeButtonClicked(int id)
{
    QAbstractButton *button = m_modeGroup->button(id);
    if (button && button->isChecked())
        qDebug(" button:%d checked", id);
    else
        qDebug(" button:%d unchecked", id);
    // The list depends only on the folder and m_measureType, so a click just logs and lists the
    // same folder again.
    listFolder();
}

void OpenFileDialog::previewFile(int row, int column)
{
    QTableWidgetItem *item = ui->tableWidgetFilteredFiles->item(row, column);
    if (!item)
        return;
    // The file name is shown before reading; on failure the other fields keep the previous file's
    // text.
    ui->lineEditFilteredSelectedFile->setText(item->text());
    SpectrumFiles::Preview preview;
    if (!SpectrumFiles::readPreview(pathOf(item->text()), &preview)) {
        qDebug("open file error");
        return;
    }
    // A field is overwritten only when the file supplies that value, so a missing one keeps the
    // earlier file's text.
    if (preview.hasSerialNumber)
        ui->lineEditSpectrumSelect->setText(preview.serialNumber);
    if (preview.hasTimeStamp)
        ui->lineEditDateTime->setText(preview.timeStamp);
    if (m_measureType >= 0 && m_measureType < 6)
        ui->lineEditMeasureMode->setText(QString::fromLatin1(kModeWords[m_measureType]));
    plotPreview(preview.keys, preview.values);
}

void OpenFileDialog::plotPreview(const QVector<double> &keys, const QVector<double> &values)
{
    QCustomPlot *plot = ui->widgetPlot;
    QCPGraph *graph = plot->graph(0);
    // Ranges come from the finite points only; without any the axes stay.
    double keyMin = 0, keyMax = 0, valueMin = 0, valueMax = 0;
    bool haveKey = false, haveValue = false;
    // values is indexed by the keys' positions, so it must hold at least as many entries as keys.
    for (int i = 0; i < keys.size(); ++i) {
        if (std::isfinite(keys.at(i))) {
            keyMin = haveKey ? std::min(keyMin, keys.at(i)) : keys.at(i);
            keyMax = haveKey ? std::max(keyMax, keys.at(i)) : keys.at(i);
            haveKey = true;
        }
        if (std::isfinite(values.at(i))) {
            valueMin = haveValue ? std::min(valueMin, values.at(i)) : values.at(i);
            valueMax = haveValue ? std::max(valueMax, values.at(i)) : values.at(i);
            haveValue = true;
        }
    }
    // Worked example: keys {400, NaN, 700} and values {5, inf, 2} give an x range of 400..700 and
    // a y range of 2..5.
    if (haveKey)
        plot->xAxis->setRange(keyMin, keyMax);
    if (haveValue)
        plot->yAxis->setRange(valueMin, valueMax);
    if (keys.isEmpty())
        graph->data()->clear();
    else
        graph->setData(keys, values, false);
    plot->replot(QCustomPlot::rpRefreshHint);
}

void OpenFileDialog::on_buttonBox_accepted()
{
    QTableWidget *table = ui->tableWidgetFilteredFiles;
    QVector<int> rows;
    for (const QTableWidgetItem *item : table->selectedItems())
        rows.append(item->row());
    // Sorting and removing duplicates gives each selected row once, in top-down table order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    QMap<QString, QMap<double, double>> result;
    for (int row : rows) {
        const QTableWidgetItem *item = table->item(row, 0);
        if (!item)
            continue;
        QMap<double, double> data;
        // A file that cannot be read is skipped, and the rest are still opened.
        if (!SpectrumFiles::readTable(pathOf(item->text()), &data)) {
            qDebug("open file error");
            continue;
        }
        result.insert(item->text(), data);
    }
    // openedFile is not emitted when no selected file could be read.
    if (!result.isEmpty())
        emit openedFile(result);
}

void OpenFileDialog::on_pushButtonFilePathBrowse_clicked()
{
    const QString folder = UiSeam::getExistingDirectory(this, tr("选择文件夹"),
                                                        ui->lineEditFilePath->text(),
                                                        QFileDialog::ShowDirsOnly);
    // An empty result means the folder dialog was cancelled, so the path and the list stay
    // unchanged.
    if (folder.isEmpty())
        return;
    ui->lineEditFilePath->setText(folder);
    listFolder();
}

bool OpenFileDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->tableWidgetFilteredFiles) {
        if (event->type() == QEvent::MouseButtonPress) {
            qDebug("mouse event");
            // Returning true consumes the press so the table never handles it.
            return true;
        }
        return false;
    }
    return QDialog::eventFilter(watched, event);
}
