/*
 * Runs a page that follows chosen wavelengths of a spectrometer over time. Each added monitor is
 * snapped to a pixel of the wavelength grid and gets a table row, a checkbox and a plot graph, all
 * keyed by its three-decimal name in m_monitors. onUpdateData keeps the latest processed spectra
 * in m_spectrum. While sampling runs, a one-second timer reads each monitor's pixel from the
 * spectrum of the chosen mode and appends it to the graph and to the monitor's time-keyed values.
 * Stopping passes those values to a file-name dialog that writes a record and comes back after a
 * failed write.
 */
#include "spectrumview/timeserieswidgetform.h"

#include "ui_timeserieswidgetform.h"

#include "common/appclock.h"
#include "common/filenamedialog.h"
#include "common/filenameutils.h"
#include "common/numerichelpers.h"
#include "common/uiseam.h"
#include "common/xcustomplot.h"
#include "mainwindow/mainwindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Display settings of one measure mode: y-axis title, the debug line logged when switching to it,
// and the y range that the default-scale button restores.
struct ModeInfo
{
    const char *yTitle;
    const char *switchLine;
    double defaultMin;
    double defaultMax;
};

// Indexed by measure mode id, which is also the button id given in the constructor.
// changeMeasureMode accepts only 0 to 5, so measure_type always stays a valid index here.
const ModeInfo kModes[6] = {
    {"Scope[ADC Counts]", "切换到原始光谱图模式", -3000.0, 200000.0},
    {"Scope Corrected for Dark[ADC Counts]", "切换到扣暗光谱图模式", -3000.0, 200000.0},
    {"Absorbance[A.U.]", "切换到吸光度模式", -0.1, 3.0},
    {"Transmission[%]", "切换到透过率模式", -10.0, 120.0},
    {"Reflection[%]", "切换到反射率模式", -10.0, 120.0},
    {"Power[uW]", "切换到光功率模式", -10.0, 120.0},
};

// Sampling period; pausing and resuming restart the timer at this full period.
const int kTickMs = 1000;
// Width of the visible x window; each tick moves the window to end at the newest sample.
const double kShownSeconds = 60.0;

} // namespace

TimeSeriesWidgetForm::TimeSeriesWidgetForm(MainWindow *mainWindow, QString serialNumber,
                                           QString appName, QVector<double> wavelengths,
                                           QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TimeSeriesWidgetForm)
    , m_main_window(mainWindow)
    , m_serial_number(serialNumber)
    , m_app_name(appName)
{
    SpectrumCommon::registerMetaTypes();
    ui->setupUi(this);
    setupPlot();
    setupMonitorTable();

    m_mode_group = new QButtonGroup(this);
    // The id of each button is its position in this list, so this order must match kModes and the
    // mode ids tested in changeMeasureMode.
    const QList<QRadioButton *> modeButtons = {
        ui->radioButtonScopeMode,        ui->radioButtonScopeDarkMode,
        ui->radioButtonAbsorbanceMode,   ui->radioButtonTransmissionMode,
        ui->radioButtonReflectanceMode,  ui->radioButtonPowerMode};
    for (int id = 0; id < modeButtons.size(); ++id)
        m_mode_group->addButton(modeButtons.at(id), id);
    connect(m_mode_group, &QButtonGroup::idClicked, this,
            &TimeSeriesWidgetForm::changeMeasureMode);

    // Pause has a meaning only during a run; starting enables it and stopping disables it again.
    ui->toolButtonPauseMonitor->setEnabled(false);

    m_sample_timer = new QTimer(this);
    m_sample_timer->setObjectName(QStringLiteral("timerSampleMonitors"));
    connect(m_sample_timer, &QTimer::timeout, this, &TimeSeriesWidgetForm::sampleMonitors);

    // m_spectrum holds the latest spectra, not a monitor; measure_type 0 is the scope mode that
    // setupPlot shows first.
    m_spectrum.wavelengths = wavelengths;
    m_spectrum.measure_type = 0;
    if (!wavelengths.isEmpty()) {
        // The hint shows the first and last wavelengths as the accepted range, the same bounds the
        // add button checks.
        ui->lineEditMonitor->setPlaceholderText(
            QStringLiteral("监测点[%1~%2]")
                .arg(QString::number(wavelengths.first()), QString::number(wavelengths.last())));
    }
}

TimeSeriesWidgetForm::~TimeSeriesWidgetForm()
{
    // Only ui needs an explicit delete; the timer, button group and menu are children of this
    // widget.
    delete ui;
}

QCustomPlot *TimeSeriesWidgetForm::plot() const
{
    return ui->widgetTimeSeriesPlot;
}

// The x axis holds seconds since the epoch as a double (milliseconds / 1000), the same unit
// sampleMonitors uses for t. Until the first tick it spans the last 30 s.
void TimeSeriesWidgetForm::setupPlot()
{
    XCustomPlot *plot = ui->widgetTimeSeriesPlot;
    plot->setObjectName(QStringLiteral("TimeSeriesPlot"));
    plot->yAxis->setLabel(QString::fromUtf8(kModes[0].yTitle));
    plot->yAxis->setRange(kModes[0].defaultMin, kModes[0].defaultMax);

    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss"));
    ticker->setDateTimeSpec(Qt::LocalTime);
    ticker->setTickCount(24);
    // Tick steps are chosen to come close to the 24 requested labels.
    ticker->setTickStepStrategy(QCPAxisTicker::tssMeetTickCount);
    plot->xAxis->setTicker(ticker);
    plot->xAxis->setTickLabels(true);
    plot->xAxis->setTickLabelRotation(40);
    const double now = AppClock::currentMSecsSinceEpoch() / 1000.0;
    plot->xAxis->setRange(now - 30.0, now);

    // A dragged rectangle zooms into its area, and the wheel zooms.
    plot->setInteractions(QCP::iRangeZoom | QCP::iSelectPlottables | QCP::iSelectAxes
                          | QCP::iSelectLegend);
    plot->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    plot->setSelectionRectMode(QCP::srmZoom);
    plot->selectionRect()->setPen(
        QPen(QBrush(Qt::black), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    plot->selectionRect()->setBrush(QColor(0, 0, 100, 50));
    // Emitting the default-scale button's clicked signal runs its auto-connected slot, so a
    // reverse replot restores the default y range of the current mode.
    connect(plot, &XCustomPlot::reverseReplot, this,
            [this]() { emit ui->toolButtonTimeSeriesYScaleDefault->clicked(false); });
}

void TimeSeriesWidgetForm::setupMonitorTable()
{
    // Each row holds a cell widget whose objectName is the monitor's key; removeMonitorRow finds
    // the monitor through that name.
    QTableWidget *table = ui->tableWidgetWatchedPoint;
    table->setColumnCount(1);
    table->setHorizontalHeaderLabels({QStringLiteral("已监测波长")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setFixedWidth(120);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setContextMenuPolicy(Qt::CustomContextMenu);

    m_monitor_menu = new QMenu(this);
    m_remove_action = m_monitor_menu->addAction(QStringLiteral("删除"));
    m_monitor_menu->addSeparator();
    m_remove_all_action = m_monitor_menu->addAction(QStringLiteral("全删"));
    connect(table, &QWidget::customContextMenuRequested, this,
            &TimeSeriesWidgetForm::onMonitorTableMenu);
}

bool TimeSeriesWidgetForm::isSampling() const
{
    // Sampling state is read from the start button's label, which
    // on_toolButtonStartMonitor_clicked switches. Any other change to that label would change the
    // result here.
    return ui->toolButtonStartMonitor->text() == QStringLiteral("停止");
}

void TimeSeriesWidgetForm::onMonitorTableMenu(const QPoint &pos)
{
    // Only while idle: removing monitors mid-run could leave nothing to stop on.
    if (isSampling())
        return;
    QTableWidget *table = ui->tableWidgetWatchedPoint;
    // Any result other than the two actions, such as closing the menu without a choice, does
    // nothing.
    QAction *chosen = UiSeam::execMenu(m_monitor_menu, table->viewport()->mapToGlobal(pos));
    if (chosen == m_remove_action) {
        // currentRow is -1 when no row is current; removeMonitorRow ignores rows out of range.
        removeMonitorRow(table->currentRow());
    } else if (chosen == m_remove_all_action) {
        // Removing from the last row down keeps the indices of the rows still to visit unchanged.
        for (int row = table->rowCount() - 1; row >= 0; --row)
            removeMonitorRow(row);
    }
}

// Removes the monitor's graph from the plot and its entry from m_monitors, then drops the row. A
// row without a cell widget is only dropped.
void TimeSeriesWidgetForm::removeMonitorRow(int row)
{
    QTableWidget *table = ui->tableWidgetWatchedPoint;
    if (row < 0 || row >= table->rowCount())
        return;
    QWidget *cell = table->cellWidget(row, 0);
    if (!cell) {
        qDebug("item error");
        table->removeRow(row);
        return;
    }
    const auto it = m_monitors.find(cell->objectName());
    if (it != m_monitors.end()) {
        if (it->graph)
            plot()->removeGraph(it->graph);
        m_monitors.erase(it);
    }
    table->removeRow(row);
    plot()->replot();
}

void TimeSeriesWidgetForm::warn(const QString &msg)
{
    // Warnings leave the page through logMessage, tagged with this device's serial number.
    emit logMessage(SpectrumCommon::LL_WARNING, m_serial_number, msg);
}

void TimeSeriesWidgetForm::refuseMonitorInput(const QString &msg)
{
    warn(msg);
    // The input is cleared and focused so the user can retype at once.
    ui->lineEditMonitor->clear();
    ui->lineEditMonitor->setFocus();
}

// Copies every processed spectrum but leaves wavelengths and measure_type alone, because the mode
// is the page's own choice. Ticks that fall between two updates sample the same spectrum again.
void TimeSeriesWidgetForm::onUpdateData(SpectrumCommon::device_info info)
{
    m_spectrum.dark = info.dark;
    m_spectrum.reference = info.reference;
    m_spectrum.calibration = info.calibration;
    m_spectrum.scope = info.scope;
    m_spectrum.scope_dark = info.scope_dark;
    m_spectrum.absorbance = info.absorbance;
    m_spectrum.transmission = info.transmission;
    m_spectrum.reflection = info.reflection;
    m_spectrum.power = info.power;
    // The cycle waits for this answer from every registered page.
    emit dataProcessed(m_app_name, info.measure_mode);
}

void TimeSeriesWidgetForm::on_toolButtonAddMonitor_clicked()
{
    const QVector<double> &wl = m_spectrum.wavelengths;
    if (wl.isEmpty())
        return;
    bool ok = false;
    const double value = ui->lineEditMonitor->text().toDouble(&ok);
    // "nan" would pass the range test and land on an arbitrary pixel.
    if (!ok || !std::isfinite(value)) {
        refuseMonitorInput(QStringLiteral("输入错误,请重新输入"));
        qDebug("输入错误");
        return;
    }
    // The bound test assumes ascending wavelengths, with the lowest first.
    if (value < wl.first() || value > wl.last()) {
        refuseMonitorInput(QStringLiteral("监测点错误,请重新输入"));
        return;
    }
    // Two inputs that snap to the same pixel give the same name, so the second is refused as a
    // duplicate. For example, if the nearest pixel lies at 532.417 nm, the key is "532.417".
    const int pixel = nearestIndex(std::vector<double>(wl.cbegin(), wl.cend()), value, 3);
    const QString name = QString::number(wl.at(pixel), 'f', 3);
    if (m_monitors.contains(name)) {
        refuseMonitorInput(QStringLiteral("监测点错误,请重新输入"));
        return;
    }

    QTableWidget *table = ui->tableWidgetWatchedPoint;
    const int row = table->rowCount();
    table->insertRow(row);
    // The cell and the checkbox both carry the monitor name. Row removal reads the cell's name,
    // and setMonitorVisible reads the checkbox's name through sender().
    auto *cell = new QWidget(table);
    cell->setObjectName(name);
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *box = new QCheckBox(name, cell);
    box->setObjectName(name);
    box->setChecked(true);
    box->setFixedWidth(80);
    // The stretches on both sides centre the fixed-width checkbox in the stretched column.
    layout->addStretch();
    layout->addWidget(box);
    layout->addStretch();
    table->setCellWidget(row, 0, cell);

    TimeSeriesMonitorPoint monitor;
    monitor.name = name;
    monitor.visible = true;
    // The graph belongs to the plot; removeMonitorRow removes it there.
    monitor.graph = plot()->addGraph();
    // The counter never goes down, so a removed and re-added monitor gets a fresh colour. Colour
    // indices wrap after 131 curves: the 132nd curve uses index 0 again.
    ++m_curves_added;
    const PresetRgb rgb = presetCurveColor((m_curves_added - 1) % 131);
    monitor.color = QColor(rgb.red, rgb.green, rgb.blue, 255);
    monitor.width = 1;
    monitor.pixel_index = pixel;
    monitor.graph->setName(name);
    monitor.graph->setPen(QPen(QBrush(monitor.color), monitor.width, Qt::SolidLine));
    m_monitors.insert(name, monitor);

    // Selecting the text lets the next entry replace it without clearing first.
    ui->lineEditMonitor->selectAll();
    ui->lineEditMonitor->setFocus();
    connect(box, &QCheckBox::clicked, this, &TimeSeriesWidgetForm::setMonitorVisible);
}

void TimeSeriesWidgetForm::setMonitorVisible(bool visible)
{
    // Called only through the checkbox signal; a direct call has no sender and returns.
    const QObject *box = sender();
    if (!box)
        return;
    const auto it = m_monitors.find(box->objectName());
    if (it != m_monitors.end())
        it->visible = visible; // the curve follows at the next tick
}

// Picking the mode that is already active only re-checks its button.
void TimeSeriesWidgetForm::changeMeasureMode(int id)
{
    if (id < 0 || id >= 6)
        return;
    if (id == m_spectrum.measure_type) {
        m_mode_group->button(id)->setChecked(true);
        return;
    }
    m_spectrum.measure_type = id;

    QString refusal;
    // The requirements build on each other: every mode from 1 needs dark data, from 2 also a
    // reference, and mode 5 also calibration. For example, id 3 with dark data but no reference is
    // refused for the missing reference.
    if (id >= 1 && m_spectrum.dark.isEmpty())
        refusal = QStringLiteral("未发现暗背景数据");
    else if (id >= 2 && m_spectrum.reference.isEmpty())
        refusal = QStringLiteral("未发现白参考数据");
    else if (id == 5 && m_spectrum.calibration.isEmpty())
        refusal = QStringLiteral("未发现辐射校准系数");

    // A refusal falls back to mode 0, not to the previous mode, and checks only button 0.
    if (!refusal.isEmpty()) {
        for (QAbstractButton *button : m_mode_group->buttons()) {
            // The button's signals are blocked while its check state is rewritten.
            const QSignalBlocker block(button);
            button->setChecked(m_mode_group->id(button) == 0);
        }
        m_spectrum.measure_type = 0;
        plot()->yAxis->setLabel(QString::fromUtf8(kModes[0].yTitle));
        plot()->replot();
        warn(refusal);
        return;
    }
    qDebug("%s", kModes[id].switchLine);
    plot()->yAxis->setLabel(QString::fromUtf8(kModes[id].yTitle));
    plot()->replot();
}

// Mode buttons are locked during a run, so every sample of a run comes from one mode, the one
// offerRecord names in the record.
void TimeSeriesWidgetForm::setModeButtonsEnabled(bool enabled)
{
    for (QAbstractButton *button : m_mode_group->buttons())
        button->setEnabled(enabled);
}

void TimeSeriesWidgetForm::on_toolButtonStartMonitor_clicked()
{
    if (m_monitors.isEmpty()) {
        warn(QStringLiteral("未发现监测点"));
        return;
    }
    bool anyVisible = false;
    for (const TimeSeriesMonitorPoint &monitor : qAsConst(m_monitors))
        anyVisible = anyVisible || monitor.visible;
    if (!anyVisible) {
        warn(QStringLiteral("未选择监测点"));
        return;
    }

    if (!isSampling()) {
        ui->toolButtonStartMonitor->setText(QStringLiteral("停止"));
        ui->lineEditMonitor->setEnabled(false);
        ui->toolButtonAddMonitor->setEnabled(false);
        ui->toolButtonPauseMonitor->setEnabled(true);
        // Starting discards the previous run's values and graph data, so a record covers one run
        // only.
        for (TimeSeriesMonitorPoint &monitor : m_monitors) {
            monitor.values.clear();
            if (monitor.graph)
                monitor.graph->data()->clear();
        }
        plot()->replot();
        setModeButtonsEnabled(false);
        m_sample_timer->start(kTickMs);
        return;
    }

    ui->toolButtonStartMonitor->setText(QStringLiteral("开始"));
    m_sample_timer->stop();
    setModeButtonsEnabled(true);
    ui->lineEditMonitor->setEnabled(true);
    ui->toolButtonAddMonitor->setEnabled(true);
    ui->toolButtonPauseMonitor->setEnabled(false);
    // Stopping always offers to save the run just ended.
    offerRecord();
}

void TimeSeriesWidgetForm::offerRecord()
{
    const QDateTime stop = AppClock::now();
    const QDate date = stop.date();
    const QTime time = stop.time();

    TimeSeriesSaveTask task;
    // The folder is read now; without a main window it is empty.
    task.path = m_main_window ? m_main_window->experimentPath() : QString();
    task.form = this;
    task.day = date.day();
    task.month = date.month();
    task.year = date.year();
    task.hour = time.hour();
    task.minute = time.minute();
    task.second = time.second();
    task.mode_word = TimeSeriesRecord::modeWord(m_spectrum.measure_type);
    showRecordDialog(task);
}

void TimeSeriesWidgetForm::showRecordDialog(const TimeSeriesSaveTask &task)
{
    // Arguments fill the lowest placeholder first, so the year goes into %3 and the second into
    // %8. Each field is zero-padded to two digits, so month 3 becomes "03", and the year is never
    // cut short.
    const QString defaultName = QStringLiteral("%3%4%5%6%7%8")
                                    .arg(task.year, 2, 10, QLatin1Char('0'))
                                    .arg(task.month, 2, 10, QLatin1Char('0'))
                                    .arg(task.day, 2, 10, QLatin1Char('0'))
                                    .arg(task.hour, 2, 10, QLatin1Char('0'))
                                    .arg(task.minute, 2, 10, QLatin1Char('0'))
                                    .arg(task.second, 2, 10, QLatin1Char('0'));
    // The serial number comes from the device; it must not steer the path.
    const QString prefix = safeFileNamePart(m_serial_number) + QStringLiteral("-") + task.mode_word
                           + QStringLiteral("-TimeSeries-");

    // Has no parent and is deleted on close; only its signal connection ties it to this page.
    auto *dialog = new FileNameDialog(defaultName, prefix, nullptr);
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_ShowModal);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(QStringLiteral("保存时序数据"));
    // A drawer means nothing on X11: an ordinary dialog with a title and a close button.
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    // The page as context: the connection goes with the page should it go first.
    connect(dialog, &FileNameDialog::fileNameChanged, this, [this, task](QString fileName) {
        if (writeRecord(task, fileName))
            return;
        // The run would be lost at the next start: once the warning is closed the same
        // dialog comes again, until a save succeeds or the user cancels. The folder is
        // the one the main window gives then (it may have been put back meanwhile).
        QTimer::singleShot(0, this, [this, task] {
            // The copy keeps the stop time and mode word of the first attempt, so the default name
            // stays the same.
            TimeSeriesSaveTask again = task;
            again.path = m_main_window ? m_main_window->experimentPath() : QString();
            showRecordDialog(again);
        });
    });
}

void TimeSeriesWidgetForm::saveTimeSeriesCsv(TimeSeriesSaveTask task, QString fileName)
{
    // Public entry that discards the result; failures still reach logMessage.
    writeRecord(task, fileName);
}

bool TimeSeriesWidgetForm::writeRecord(const TimeSeriesSaveTask &task, const QString &fileName)
{
    // The record uses the monitors of task.form when one is set, but warnings and the status
    // message go through this page.
    TimeSeriesWidgetForm *form = task.form ? task.form : this;
    const QByteArray content =
        TimeSeriesRecord::text(task, form->m_serial_number, form->m_monitors);
    // Every failure gives false, which makes showRecordDialog offer the dialog again.
    switch (TimeSeriesRecord::write(task.path, fileName, content)) {
    case TimeSeriesRecord::WriteResult::NoExperimentFolder:
        warn(QStringLiteral("未发现工程文件夹"));
        return false;
    case TimeSeriesRecord::WriteResult::DataFolderFailed:
        warn(QStringLiteral("创建数据文件夹失败"));
        return false;
    case TimeSeriesRecord::WriteResult::FileFailed:
        warn(QStringLiteral("保存文件错误"));
        return false;
    case TimeSeriesRecord::WriteResult::Written:
        break;
    }
    if (m_main_window && m_main_window->mainStatusBar())
        m_main_window->mainStatusBar()->showMessage(QStringLiteral("时序数据已保存..."), 2000);
    return true;
}

void TimeSeriesWidgetForm::on_toolButtonPauseMonitor_clicked()
{
    if (!isSampling())
        return;
    // Pause and resume switch the button label. While paused, start is disabled, so a paused run
    // cannot be stopped until it resumes.
    if (ui->toolButtonPauseMonitor->text() == QStringLiteral("暂停")) {
        ui->toolButtonPauseMonitor->setText(QStringLiteral("继续"));
        ui->toolButtonStartMonitor->setEnabled(false);
        m_sample_timer->stop();
    } else {
        ui->toolButtonPauseMonitor->setText(QStringLiteral("暂停"));
        ui->toolButtonStartMonitor->setEnabled(true);
        m_sample_timer->start(kTickMs);
    }
}

void TimeSeriesWidgetForm::sampleMonitors()
{
    // t is the x coordinate in seconds. timeText has one-second resolution and keys the monitor's
    // values, so two samples within one second keep only the later value.
    const qint64 ms = AppClock::currentMSecsSinceEpoch();
    const double t = ms / 1000.0;
    const QString timeText = QDateTime::fromMSecsSinceEpoch(ms).toString(
        QStringLiteral("yyyy-MM-dd hh:mm:ss"));

    // Picks the spectrum of the current mode; it is empty until that spectrum has arrived.
    const QVector<double> &live = m_spectrum.modeValues(m_spectrum.measure_type);
    // A direct call does nothing unless the timer is running.
    if (m_monitors.isEmpty() || live.isEmpty() || !m_sample_timer->isActive())
        return;
    // All or none: every monitor must keep the same time texts for the record.
    for (const TimeSeriesMonitorPoint &monitor : qAsConst(m_monitors)) {
        if (monitor.pixel_index < 0 || monitor.pixel_index >= live.size())
            return;
    }
    for (TimeSeriesMonitorPoint &monitor : m_monitors) {
        const double v = live.at(monitor.pixel_index);
        if (monitor.graph) {
            // Hidden monitors still record values; only their graphs are hidden.
            monitor.graph->setVisible(monitor.visible);
            monitor.graph->addData(t, v);
        }
        monitor.values.insert(timeText, v);
    }
    plot()->xAxis->setRange(t - kShownSeconds, t);
    plot()->replot();
}

void TimeSeriesWidgetForm::on_toolButtonTimeSeriesYScaleAuto_clicked()
{
    // Spans all stored values of the checked monitors, not just the visible 60 s. Ten percent
    // margin on each side: low 100 and high 200 give 90 to 210.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (const TimeSeriesMonitorPoint &monitor : qAsConst(m_monitors)) {
        if (!monitor.visible)
            continue;
        // Display modes may hold "nan" pixels; one would spoil the range.
        for (auto it = monitor.values.cbegin(); it != monitor.values.cend(); ++it) {
            const double v = it.value();
            if (!std::isfinite(v))
                continue;
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    // No checked monitor with a finite value leaves low above high, and the range stays as it is.
    if (!(low <= high))
        return;
    const double margin = (high - low) / 10.0;
    plot()->yAxis->setRange(low - margin, high + margin);
    plot()->replot();
}

void TimeSeriesWidgetForm::on_toolButtonTimeSeriesYScaleDefault_clicked()
{
    if (m_spectrum.wavelengths.isEmpty())
        return;
    // measure_type stays within 0 to 5 through changeMeasureMode, so the index is valid.
    const ModeInfo &mode = kModes[m_spectrum.measure_type];
    plot()->yAxis->setRange(mode.defaultMin, mode.defaultMax);
    plot()->replot();
}
