/*
 * Qt widget that plots one device's live spectrum together with stored curves in a QCustomPlot,
 * with six display modes, per-mode y-range presets, a cursor read-out, a draggable base line and a
 * right-click tool menu. onUpdateData copies each new device spectrum into m_liveCurve, puts the
 * current mode's array into the live graph and queues a redraw of only the live layer.
 * changeMeasureMode checks that the mode's prerequisite arrays exist, then resets the axes and
 * recomputes every curve for the new mode. The cursor items, the base line and the drag flags are
 * shared by the combo-box, monitor and mouse handlers. initPlot must run before any of these,
 * because they use the items it creates without null checks.
 */
#include "spectrumview/spectrumwidgetform.h"

#include "ui_spectrumwidgetform.h"

#include "common/numerichelpers.h"
#include "common/uiseam.h"
#include "common/xcustomplot.h"
#include "spectrumview/spectrumplottools.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDateTime>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using SpectrumPlotTools::Grab;

namespace {

// One row of display-mode data: y-axis title, default y range and the debug line logged on
// switching.
struct ModeInfo
{
    const char *yTitle;
    double defaultMin;
    double defaultMax;
    const char *switchLine;
};

// The row index is the mode id. It must match the button ids in initRibbon, the
// m_rangeMin/m_rangeMax slots and the argument order of setMeasureModeRange. Titles are read with
// fromLatin1, so they must stay Latin-1.
const ModeInfo kModes[6] = {
    {"Scope[ADC Counts]", -3000.0, 200000.0, "切换到原始光谱图模式"},
    {"Scope Corrected for Dark[ADC Counts]", -3000.0, 200000.0, "切换到扣暗光谱图模式"},
    {"Absorbance[A.U.]", -0.1, 3.0, "切换到吸光度模式"},
    {"Transmission[%]", -10.0, 120.0, "切换到透过率模式"},
    {"Reflection[%]", -10.0, 120.0, "切换到反射率模式"},
    {"Power[uW]", 0.0, 100.0, "切换到光功率模式"},
};

bool validMode(int mode)
{
    // Guards every index into kModes and the range arrays; 6 is the table's row count.
    return mode >= 0 && mode < 6;
}

QString timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// Copies the graph's samples into parallel vectors in container order, ascending by key. The
// vectors are appended to, so callers pass empty ones.
void graphData(const QCPGraph *graph, QVector<double> *keys, QVector<double> *values)
{
    const auto data = graph->data();
    keys->reserve(data->size());
    values->reserve(data->size());
    for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
        keys->append(it->key);
        values->append(it->value);
    }
}

// An empty graph, or one where every sample has a non-finite key or value, returns false.
bool graphHasFiniteSample(const QCPGraph *graph)
{
    const auto data = graph->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
        if (std::isfinite(it->key) && std::isfinite(it->value))
            return true;
    }
    return false;
}

// Name -> index of the visible graphs; a later graph of the same name wins.
std::map<QString, int> visibleGraphsByName(QCustomPlot *plot)
{
    // Graphs that share a name collapse to the one with the highest index, and iteration then
    // follows name order.
    std::map<QString, int> byName;
    for (int i = 0; i < plot->graphCount(); ++i) {
        if (plot->graph(i)->visible())
            byName[plot->graph(i)->name()] = i;
    }
    return byName;
}

} // namespace

// Free function: a null plot is a no-op, and the y range is left unchanged when the samples in
// view give no usable range.
void autoScaleYAxis(QCustomPlot *plot)
{
    if (!plot)
        return;
    // Only samples inside the current x window count, so zooming in before auto-scaling fits the
    // visible part only.
    const QCPRange xRange = plot->xAxis->range();
    QVector<double> collected;
    for (const auto &entry : visibleGraphsByName(plot)) {
        QVector<double> keys, values;
        graphData(plot->graph(entry.second), &keys, &values);
        if (keys.isEmpty())
            continue;
        // Each bound of the x window is turned into a sample index with binarySearchNearest. A
        // window that maps to first > last adds nothing for that graph.
        const int first = binarySearchNearest(keys.constData(), keys.size(), xRange.lower);
        const int last = binarySearchNearest(keys.constData(), keys.size(), xRange.upper);
        if (first <= last)
            SpectrumPlotTools::appendFiniteValues(values, first, last, &collected);
    }
    double lower = 0.0, upper = 0.0;
    // For example, a window holding only NaN or one constant value makes rangeWithMargin fail, and
    // the axis keeps its current range.
    if (!SpectrumPlotTools::rangeWithMargin(collected, &lower, &upper))
        return;
    plot->yAxis->setRange(lower, upper);
    // rpRefreshHint lets QCustomPlot defer the repaint to its next refresh.
    plot->replot(QCustomPlot::rpRefreshHint);
}

SpectrumWidgetForm::SpectrumWidgetForm(MainWindow *mainWindow, QString serialNumber,
                                       QString appName, QVector<double> wavelengths,
                                       QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::SpectrumWidgetForm)
    , m_mainWindow(mainWindow)
    , m_serialNumber(serialNumber)
    , m_appName(appName)
{
    // Ranges that only the experiment sets start at the modes' fixed defaults.
    for (int mode = 0; mode < 6; ++mode) {
        // Start every preset at the table's defaults; setMeasureModeRange replaces them later.
        m_rangeMin[mode] = kModes[mode].defaultMin;
        m_rangeMax[mode] = kModes[mode].defaultMax;
    }
    // The Scope preset starts at 0..200000, while its table default of -3000..200000 stays in use
    // for the default-scale button.
    m_rangeMin[0] = 0.0;
    m_rangeMax[0] = 200000.0;

    SpectrumCommon::registerMetaTypes();
    ui->setupUi(this);

    // The wavelengths must be stored before initPlot, which takes the x window from their first
    // and last entries.
    m_liveCurve.wavelengths = wavelengths;
    m_liveCurve.measureType = 0;
    m_liveCurve.previousMeasureType = 0;

    initRibbon();
    initPlot();

    // The auto-save timer is only created and connected here; nothing in this constructor starts
    // it.
    m_autoSaveTimer = new QTimer(this);
    connect(m_autoSaveTimer, SIGNAL(timeout()), this, SLOT(onAutoSave()));
}

SpectrumWidgetForm::~SpectrumWidgetForm()
{
    // m_exportMenu is deleted by hand; widgets parented to this form go with it. ui goes last.
    delete m_exportMenu;
    delete ui;
}

int SpectrumWidgetForm::measureType() const
{
    return m_liveCurve.measureType;
}

QString SpectrumWidgetForm::serialNumber() const
{
    return m_serialNumber;
}

QCustomPlot *SpectrumWidgetForm::plot() const
{
    return ui->widgetPlot;
}

double SpectrumWidgetForm::presetRangeMin(int mode) const
{
    // An unknown mode returns 0.0 instead of indexing out of range.
    return validMode(mode) ? m_rangeMin[mode] : 0.0;
}

double SpectrumWidgetForm::presetRangeMax(int mode) const
{
    return validMode(mode) ? m_rangeMax[mode] : 0.0;
}

bool SpectrumWidgetForm::cursorShown() const
{
    // False before initPlot has created the tracer.
    return m_tracer && m_tracer->visible();
}

void SpectrumWidgetForm::replot()
{
    ui->widgetPlot->replot(QCustomPlot::rpRefreshHint);
}

// ---------------------------------------------------------------- construction

void SpectrumWidgetForm::initRibbon()
{
    QFile sheet(QStringLiteral(":/stylesheet/spectrumview.qss"));
    // A missing or unreadable resource leaves the tab widget in its default style.
    if (sheet.open(QIODevice::ReadOnly))
        ui->tabWidgetSpectrum->setStyleSheet(QString::fromUtf8(sheet.readAll()));

    // Collapse button in the ribbon's top-right corner.
    const int barHeight = ui->tabWidgetSpectrum->tabBar()->sizeHint().height();
    auto *frame = new QFrame(ui->tabWidgetSpectrum);
    frame->setObjectName(QStringLiteral("rightButtonGroupFrame"));
    frame->setMaximumHeight(barHeight);
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->setAlignment(Qt::AlignCenter);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);
    frameLayout->addStretch();
    auto *hideButton = new QToolButton(frame);
    hideButton->setObjectName(QStringLiteral("hideSpectrumWidgetBtn"));
    hideButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    hideButton->setFixedHeight(barHeight);
    // The dynamic property "state" is true while the ribbon is expanded. A style sheet only sees a
    // changed property after the unpolish/polish pair at the end of the handler.
    hideButton->setProperty("state", true);
    frameLayout->addWidget(hideButton);
    ui->tabWidgetSpectrum->setCornerWidget(frame, Qt::TopRightCorner);
    connect(hideButton, &QToolButton::clicked, this, [this, hideButton]() {
        QTabWidget *tabs = ui->tabWidgetSpectrum;
        if (hideButton->property("state").toBool()) {
            hideButton->setProperty("state", false);
            // Collapsing caps the tab widget at its tab bar's height so only the tabs stay
            // visible; expanding lifts the cap with a large bound.
            tabs->setMaximumHeight(tabs->tabBar()->height());
        } else {
            hideButton->setProperty("state", true);
            tabs->setMaximumHeight(100000);
        }
        tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        hideButton->style()->unpolish(hideButton);
        hideButton->style()->polish(hideButton);
    });

    // Display-mode buttons: the active one is held down, none is checkable.
    m_modeButtons = new QButtonGroup(this);
    // The list order sets the ids 0..5, which are the kModes rows. Buttons are not checkable, so
    // the active mode is shown with setDown, and changeMeasureMode has to restore that state after
    // every click.
    const QList<QToolButton *> modeButtons = {ui->toolButtonScope,         ui->toolButtonScopeDark,
                                              ui->toolButtonAbsorbance,    ui->toolButtonTransmissivity,
                                              ui->toolButtonReflection,    ui->toolButtonPower};
    for (int id = 0; id < modeButtons.size(); ++id) {
        modeButtons.at(id)->setCheckable(false);
        m_modeButtons->addButton(modeButtons.at(id), id);
    }
    // Scope is pressed to match the initial measureType 0.
    ui->toolButtonScope->setDown(true);
    connect(m_modeButtons, &QButtonGroup::idClicked, this, &SpectrumWidgetForm::changeMeasureMode);

    initScaleMenu();
    setupExportMenu();

    {
        // The blocker stops currentTextChanged from reaching
        // on_toolsCursorComboBox_currentTextChanged while items are added, because initPlot has
        // not yet created the cursor items that slot uses.
        const QSignalBlocker blocker(ui->toolsCursorComboBox);
        ui->toolsCursorComboBox->addItem(QStringLiteral("None"));
        ui->toolsCursorComboBox->addItem(m_serialNumber);
    }

    // The monitor group appears only once a cursor graph is chosen.
    ui->groupBoxTracerMonitor->hide();
}

void SpectrumWidgetForm::initScaleMenu()
{
    m_scaleMenu = new QMenu(this);
    m_actionEditScale = m_scaleMenu->addAction(QIcon(QStringLiteral(":/images/edit.svg")),
                                               QStringLiteral("编辑"));
    m_actionSaveScale = m_scaleMenu->addAction(QIcon(QStringLiteral(":/images/save_scale.svg")),
                                               QStringLiteral("保存到配置文件"));
    ui->toolButtonScaleCustom->setMenu(m_scaleMenu);
    connect(m_actionEditScale, &QAction::triggered, this, [this]() { showPresetScaleDialog(); });
    connect(m_actionSaveScale, &QAction::triggered, this, [this]() {
        // Saving sends the current wavelength window and all six presets in mode order, as
        // setMeasureModeRange takes them.
        emit saveWavelengthRangeChanged(m_wavelengthMin, m_wavelengthMax);
        emit saveMeasureModeRangeChanged(m_rangeMin[0], m_rangeMax[0], m_rangeMin[1], m_rangeMax[1],
                                         m_rangeMin[2], m_rangeMax[2], m_rangeMin[3], m_rangeMax[3],
                                         m_rangeMin[4], m_rangeMax[4], m_rangeMin[5], m_rangeMax[5]);
    });
}

void SpectrumWidgetForm::initPlot()
{
    QCustomPlot *plot = ui->widgetPlot;

    // The wavelengths are taken as ascending. An empty vector leaves the wavelength window at
    // whatever the members already hold.
    if (!m_liveCurve.wavelengths.isEmpty()) {
        m_wavelengthMin = m_liveCurve.wavelengths.first();
        m_wavelengthMax = m_liveCurve.wavelengths.last();
    }
    // Same Scope preset as the constructor sets; the y axis below starts on it.
    m_rangeMin[0] = 0.0;
    m_rangeMax[0] = 200000.0;

    plot->xAxis->setLabel(QStringLiteral("Wavelengths [nm]"));
    plot->yAxis->setLabel(QString::fromLatin1(kModes[0].yTitle));
    plot->xAxis->setRange(m_wavelengthMin, m_wavelengthMax);
    plot->yAxis->setRange(0.0, 200000.0);

    QPen rectPen(Qt::black, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    plot->selectionRect()->setPen(rectPen);
    plot->selectionRect()->setBrush(QColor(0, 0, 100, 50));
    plot->setSelectionRectMode(QCP::srmZoom);
    // Zooming happens only through the selection rectangle, because range dragging and wheel
    // zooming are not enabled.
    plot->setInteractions(QCP::iSelectPlottables | QCP::iSelectAxes | QCP::iSelectLegend);

    plot->xAxis->ticker()->setTickCount(10);

    plot->legend->setWrap(20);
    plot->legend->setVisible(false);
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    plot->legend->setBorderPen(QPen(Qt::SolidLine));
    plot->legend->setSelectableParts(QCPLegend::spItems);
    plot->legend->setBrush(QColor(255, 255, 255, 0));

    // The live curve has a buffered layer of its own, just below the stored
    // curves, so a new spectrum redraws only that layer.
    plot->addLayer(QStringLiteral("live"), plot->layer(QStringLiteral("grid")), QCustomPlot::limAbove);
    plot->layer(QStringLiteral("live"))->setMode(QCPLayer::lmBuffered);
    QCPGraph *live = plot->addGraph();
    live->setLayer(QStringLiteral("live"));
    m_liveCurve.color = Qt::blue;
    m_liveCurve.visible = true;
    m_liveCurve.name = QStringLiteral("实时数据");
    // The object name is the serial number, the text the cursor combo box lists, so
    // curveByObjectName and the combo-box handler find the live curve by it.
    m_liveCurve.objectName = m_serialNumber;
    m_liveCurve.width = 1;
    m_liveCurve.measureType = 0;
    m_liveCurve.graph = live;
    live->setName(m_liveCurve.name);
    live->setObjectName(m_serialNumber);
    live->setPen(QPen(m_liveCurve.color, 1, Qt::SolidLine));

    // Cursor: tracer, read-out label and vertical line, shown and hidden together.
    m_tracer = new QCPItemTracer(plot);
    m_tracer->setStyle(QCPItemTracer::tsCircle);
    m_tracer->setPen(QPen(Qt::black, 1, Qt::DashLine));
    m_tracer->setInterpolating(false);
    m_tracer->setVisible(false);

    m_cursorLabel = new QCPItemText(plot);
    m_cursorLabel->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    // Axis-rect ratio coordinates pin the label near the top-right corner whatever the zoom.
    m_cursorLabel->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_cursorLabel->position->setCoords(0.99, 0.95);
    m_cursorLabel->setPen(QPen(Qt::black));
    m_cursorLabel->setPadding(QMargins(2, 2, 2, 2));
    m_cursorLabel->setVisible(false);

    // setCursorSample places this line through (x,0) and (x,1), which makes it vertical.
    m_cursorLine = new XCPItemStraightLine(plot);
    m_cursorLine->setVisible(false);

    m_baseLine = new XCPItemStraightLine(plot);
    m_baseLine->setObjectName(QStringLiteral("BaseLine"));
    // The base line draws on the overlay layer, above every curve.
    m_baseLine->setLayer(QStringLiteral("overlay"));
    m_baseLine->setPen(QPen(QBrush(Qt::red), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    m_baseLine->setClipToAxisRect(true);
    m_baseLine->setVisible(false);

    replot();
    ui->doubleSpinBoxTracerMonitor->setValue(m_wavelengthMin);

    // A backward rubber band restores the default view.
    connect(ui->widgetPlot, &XCustomPlot::reverseReplot, ui->widgetPlot,
            [this]() { emit ui->toolButtonScaleDefault->clicked(false); });
    // Press, move and release together drive dragging of the cursor and base line; see
    // onPlotMousePress.
    connect(plot, &QCustomPlot::mousePress, this, &SpectrumWidgetForm::onPlotMousePress);
    connect(plot, &QCustomPlot::mouseMove, this, &SpectrumWidgetForm::onPlotMouseMove);
    connect(plot, &QCustomPlot::mouseRelease, this, &SpectrumWidgetForm::onPlotMouseRelease);
    connect(plot, &QCustomPlot::selectionChangedByUser, this,
            &SpectrumWidgetForm::onPlotSelectionChanged);
}

// ---------------------------------------------------------------- ranges

void SpectrumWidgetForm::setWavelengthRange(double min, double max)
{
    // This window is what the default and custom scale buttons and applyModeAxes reset the x axis
    // to.
    m_wavelengthMin = min;
    m_wavelengthMax = max;
    ui->widgetPlot->xAxis->setRange(min, max);
    replot();
}

void SpectrumWidgetForm::setMeasureModeRange(double minScopeRange, double maxScopeRange,
                                             double minScopeDarkRange, double maxScopeDarkRange,
                                             double minAbsorbanceRange, double maxAbsorbanceRange,
                                             double minTransmissionRange,
                                             double maxTransmissionRange, double minReflectionRange,
                                             double maxReflectionRange, double minPowerRange,
                                             double maxPowerRange)
{
    // The arrays follow mode order so the loop fills the matching kModes slots.
    const double mins[6] = {minScopeRange,        minScopeDarkRange,  minAbsorbanceRange,
                            minTransmissionRange, minReflectionRange, minPowerRange};
    const double maxs[6] = {maxScopeRange,        maxScopeDarkRange,  maxAbsorbanceRange,
                            maxTransmissionRange, maxReflectionRange, maxPowerRange};
    for (int mode = 0; mode < 6; ++mode) {
        m_rangeMin[mode] = mins[mode];
        m_rangeMax[mode] = maxs[mode];
    }
    // The y axis takes the Scope pair whatever mode is showing.
    ui->widgetPlot->yAxis->setRange(minScopeRange, maxScopeRange);
    replot();
}

// ---------------------------------------------------------------- live update

void SpectrumWidgetForm::onUpdateData(SpectrumCommon::device_info info)
{
    // Every array is kept, not just the shown one, so a later mode switch can redraw without
    // waiting for a new spectrum.
    m_liveCurve.calibration = info.calibration;
    m_liveCurve.dark = info.dark;
    m_liveCurve.reference = info.reference;
    m_liveCurve.scope = info.scope;
    m_liveCurve.scopeDark = info.scope_dark;
    m_liveCurve.absorbance = info.absorbance;
    m_liveCurve.transmission = info.transmission;
    m_liveCurve.reflection = info.reflection;
    m_liveCurve.power = info.power;

    // The live graph gets the array m_liveCurve.values() returns, drawn against the stored
    // wavelengths.
    replaceGraphData(m_liveCurve.graph, m_liveCurve.wavelengths, m_liveCurve.values());
    updateTracerMonitorLabel();

    // Emitted before the plot is drawn, so the sender hears back without waiting for painting.
    emit dataProcessed(m_appName, info.measure_mode);
    // Drawn from the event loop after the answer is queued, so the next cycle
    // is already under way while the plot is painted.
    if (!m_liveReplotQueued) {
        m_liveReplotQueued = true;
        QMetaObject::invokeMethod(this, &SpectrumWidgetForm::replotLiveLayer, Qt::QueuedConnection);
    }
}

void SpectrumWidgetForm::replotLiveLayer()
{
    // Cleared first, so an update arriving during this redraw queues another.
    m_liveReplotQueued = false;
    // Only the live curve changed: redraw its own buffer over the unchanged
    // stored curves, grid and axes (a full replot when the buffers are stale).
    if (QCPLayer *layer = ui->widgetPlot->layer(QStringLiteral("live")))
        layer->replot();
    else
        replot();
}

void SpectrumWidgetForm::updateTracerMonitorLabel()
{
    // The monitor label follows only the live curve, and only while the combo box shows its serial
    // number.
    if (!m_cursorGraph || ui->toolsCursorComboBox->currentText() != m_serialNumber)
        return;
    const QVector<double> values = m_liveCurve.values();
    const QVector<double> &wavelengths = m_liveCurve.wavelengths;
    // A negative or too-large m_cursorIndex, for example after the spectrum length changed, leaves
    // the label as it was.
    if (values.isEmpty() || wavelengths.isEmpty() || m_cursorIndex < 0)
        return;
    if (m_cursorIndex >= values.size() || m_cursorIndex >= wavelengths.size())
        return;
    const double wavelength = wavelengths.at(m_cursorIndex);
    const double value = values.at(m_cursorIndex);
    // A non-finite sample keeps the previous read-out instead of printing NaN.
    if (!std::isfinite(wavelength) || !std::isfinite(value))
        return;
    ui->labelTracerMonitor->setText(SpectrumPlotTools::monitorLabelText(wavelength, value));
}

void SpectrumWidgetForm::replotStoredCurves()
{
    // Each curve's array is picked again for the current mode; the live curve is refreshed only
    // while visible.
    const int mode = m_liveCurve.measureType;
    if (m_liveCurve.graph && m_liveCurve.graph->visible())
        replaceGraphData(m_liveCurve.graph, m_liveCurve.wavelengths, m_liveCurve.valuesForMode(mode));
    for (auto it = m_storedCurves.begin(); it != m_storedCurves.end(); ++it) {
        SpectrumCurve &curve = it.value();
        if (!curve.visible || !curve.graph)
            continue;
        const QVector<double> values = curve.valuesForMode(mode);
        // A curve with no array for this mode is emptied, so it does not keep showing another
        // mode's values.
        if (values.isEmpty()) {
            curve.graph->data()->clear();
            continue;
        }
        // A stored curve keeps the wavelengths it was recorded or read with.
        const QVector<double> &keys =
            curve.wavelengths.isEmpty() ? m_liveCurve.wavelengths : curve.wavelengths;
        replaceGraphData(curve.graph, keys, values);
    }
    // A full replot is needed because stored curves lie outside the live layer.
    replot();
}

// ---------------------------------------------------------------- display mode

void SpectrumWidgetForm::applyModeAxes(int mode, bool presetRange)
{
    // The x window is always reset. presetRange picks the per-mode preset over the kModes default.
    // This does not replot; callers do.
    if (!validMode(mode))
        return;
    QCustomPlot *plot = ui->widgetPlot;
    plot->yAxis->setLabel(QString::fromLatin1(kModes[mode].yTitle));
    plot->xAxis->setRange(m_wavelengthMin, m_wavelengthMax);
    if (presetRange)
        plot->yAxis->setRange(m_rangeMin[mode], m_rangeMax[mode]);
    else
        plot->yAxis->setRange(kModes[mode].defaultMin, kModes[mode].defaultMax);
}

void SpectrumWidgetForm::changeMeasureMode(int id)
{
    qDebug("测量模式改变:%d", id);
    if (!validMode(id))
        return;
    // Clicking the active mode's button releases it, so it is pressed again and nothing else
    // changes.
    if (id == m_liveCurve.measureType) {
        if (QAbstractButton *button = m_modeButtons->button(id))
            button->setDown(true);
        return;
    }

    // The old mode is kept so a failed check can roll back to it.
    m_liveCurve.previousMeasureType = m_liveCurve.measureType;
    m_liveCurve.measureType = id;

    QString failure;
    // Every mode but Scope needs a dark array, modes 2 to 4 also need a reference, and mode 5
    // needs calibration. For example, id 3 with dark present but no reference logs the reference
    // warning and restores the previous mode and its button.
    if (id != 0 && m_liveCurve.dark.isEmpty())
        failure = QStringLiteral("未发现暗背景数据");
    else if (id >= 2 && id <= 4 && m_liveCurve.reference.isEmpty())
        failure = QStringLiteral("未发现白参考数据");
    else if (id == 5 && m_liveCurve.calibration.isEmpty())
        failure = QStringLiteral("未发现辐射校准系数");
    if (!failure.isEmpty()) {
        const int previous = m_liveCurve.previousMeasureType;
        if (QAbstractButton *button = m_modeButtons->button(previous))
            button->setDown(true);
        m_liveCurve.measureType = previous;
        emit logMessage(SpectrumCommon::LL_WARNING, m_serialNumber, failure);
        return;
    }

    const QList<QAbstractButton *> buttons = m_modeButtons->buttons();
    // Only the new mode's button stays pressed.
    for (int i = 0; i < buttons.size(); ++i) {
        if (QAbstractButton *button = m_modeButtons->button(i))
            button->setDown(i == id);
    }

    qDebug("%s", kModes[id].switchLine);
    // Axes first, then the curves are recomputed for the new mode; replotStoredCurves replots
    // again at the end.
    applyModeAxes(id, true);
    replot();
    replotStoredCurves();

    // The cursor read-out would otherwise keep a value of the previous mode.
    if (cursorShown() && m_cursorGraph && graphHasFiniteSample(m_cursorGraph)) {
        setCursorSample(m_cursorPosition);
        replot();
    }
}

// ---------------------------------------------------------------- scale controls

void SpectrumWidgetForm::on_toolButtonScaleYAuto_clicked()
{
    QCustomPlot *plot = ui->widgetPlot;
    const QCPRange xRange = plot->xAxis->range();
    QVector<double> collected;
    for (const auto &entry : visibleGraphsByName(plot)) {
        QVector<double> keys, values;
        graphData(plot->graph(entry.second), &keys, &values);
        if (keys.isEmpty())
            continue;
        const std::vector<double> keyList(keys.constBegin(), keys.constEnd());
        const int first = nearestIndex(keyList, xRange.lower, 3);
        const int last = nearestIndex(keyList, xRange.upper, 3);
        if (first <= last)
            SpectrumPlotTools::appendFiniteValues(values, first, last, &collected);
    }
    double lower = 0.0, upper = 0.0;
    // The y axis is unchanged when nothing finite lies in the window or the span is flat.
    if (!SpectrumPlotTools::rangeWithMargin(collected, &lower, &upper))
        return;
    plot->yAxis->setRange(lower, upper);
    replot();
}

void SpectrumWidgetForm::on_toolButtonScaleDefault_clicked()
{
    ui->widgetPlot->xAxis->setRange(m_wavelengthMin, m_wavelengthMax);
    // Uses the kModes default range, not the preset.
    applyModeAxes(m_liveCurve.measureType, false);
    replot();
}

void SpectrumWidgetForm::on_toolButtonScaleCustom_clicked()
{
    ui->widgetPlot->xAxis->setRange(m_wavelengthMin, m_wavelengthMax);
    // Uses the per-mode preset that setMeasureModeRange or the scale dialog set.
    applyModeAxes(m_liveCurve.measureType, true);
    replot();
}

void SpectrumWidgetForm::on_checkBoxGrid_clicked(bool checked)
{
    ui->widgetPlot->xAxis->grid()->setVisible(checked);
    ui->widgetPlot->yAxis->grid()->setVisible(checked);
    replot();
}

void SpectrumWidgetForm::on_checkBoxLegend_clicked(bool checked)
{
    ui->widgetPlot->legend->setVisible(checked);
    replot();
}

void SpectrumWidgetForm::onWavelengthNumberPrecisionChanged(int value)
{
    // Only stored; nothing is redrawn.
    m_wavelengthPrecision = value;
}

void SpectrumWidgetForm::onSpectrumNumberPrecisionChanged(int value)
{
    m_spectrumPrecision = value;
}

// ---------------------------------------------------------------- curve style

// The live curve or the stored curve of that object name; null when none has it.
SpectrumCurve *SpectrumWidgetForm::curveByObjectName(const QString &objectName)
{
    // The live curve is checked first. Among stored curves sharing an object name, the first in
    // map order is returned.
    if (objectName == m_liveCurve.objectName)
        return &m_liveCurve;
    for (auto it = m_storedCurves.begin(); it != m_storedCurves.end(); ++it) {
        if (it.value().objectName == objectName)
            return &it.value();
    }
    return nullptr;
}

void SpectrumWidgetForm::setCurveColor(QString objectName, QColor color)
{
    SpectrumCurve *curve = curveByObjectName(objectName);
    if (!curve)
        return;
    curve->color = color;
    // The pen is rebuilt at width 1 with the new color.
    if (curve->graph)
        curve->graph->setPen(QPen(color, 1, Qt::SolidLine));
    replot();
}

void SpectrumWidgetForm::setCurveWidth(QString objectName, int width)
{
    SpectrumCurve *curve = curveByObjectName(objectName);
    if (!curve)
        return;
    curve->width = width;
    if (curve->graph) {
        // Keeps the current pen and changes only its width.
        QPen pen = curve->graph->pen();
        pen.setWidth(width);
        curve->graph->setPen(pen);
    }
    replot();
}

// ---------------------------------------------------------------- cursor

void SpectrumWidgetForm::setCursorItemsVisible(bool visible)
{
    // These three members must exist, so this may only run after initPlot.
    m_tracer->setVisible(visible);
    m_cursorLabel->setVisible(visible);
    m_cursorLine->setVisible(visible);
}

void SpectrumWidgetForm::setCursorSample(double x)
{
    // Without a chosen cursor graph, or when it has no usable sample, position, index and label
    // stay as they were.
    if (!m_cursorGraph)
        return;
    QVector<double> keys, values;
    graphData(m_cursorGraph, &keys, &values);
    const int index = SpectrumPlotTools::nearestFiniteIndex(keys, values, x);
    if (index < 0)
        return;
    // The label shows the nearest finite sample's value, while the line stays at the exact x. For
    // example, x = 401.2 over keys 400, 401, 402 labels the 402 sample and draws the line at
    // 401.2.
    m_cursorIndex = index;
    m_cursorPosition = x;
    m_cursorLabel->setText(SpectrumPlotTools::cursorLabelText(
        ui->toolsCursorComboBox->currentText(), x, values.at(index)));
    m_cursorLine->point1->setCoords(x, 0.0);
    m_cursorLine->point2->setCoords(x, 1.0);
}

void SpectrumWidgetForm::on_toolsCursorComboBox_currentTextChanged(QString arg1)
{
    QCustomPlot *plot = ui->widgetPlot;
    // The first visible graph whose object name equals the new text becomes the cursor graph;
    // "None" or an unknown name hides the cursor.
    m_cursorGraph = nullptr;
    for (int i = 0; i < plot->graphCount(); ++i) {
        QCPGraph *graph = plot->graph(i);
        qDebug("波形图名称:%s", qUtf8Printable(graph->name()));
        if (!m_cursorGraph && graph->visible() && graph->objectName() == arg1)
            m_cursorGraph = graph;
    }

    if (!m_cursorGraph) {
        setCursorItemsVisible(false);
        replot();
        ui->groupBoxTracerMonitor->hide();
        return;
    }

    // A graph with nothing finite resets the combo box to "None". That change emits
    // currentTextChanged again and re-enters this slot, which finds no graph.
    if (!graphHasFiniteSample(m_cursorGraph)) {
        setCursorItemsVisible(false);
        m_cursorGraph = nullptr;
        replot();
        ui->toolsCursorComboBox->setCurrentText(QStringLiteral("None"));
        emit logMessage(SpectrumCommon::LL_WARNING, m_serialNumber, QStringLiteral("未发现数据"));
        ui->groupBoxTracerMonitor->hide();
        return;
    }

    setCursorItemsVisible(true);
    const auto data = m_cursorGraph->data();
    // The graph is known to be non-empty here. The cursor starts midway between the first and last
    // keys, for example 600 for keys 400..800.
    const double x = (data->constBegin()->key + (data->constEnd() - 1)->key) / 2.0;
    qDebug("[%s] 游标, x:%0.3f", qUtf8Printable(timeStamp()), x);
    setCursorSample(x);
    replot();
    ui->groupBoxTracerMonitor->show();
}

void SpectrumWidgetForm::on_toolButtonTracerMonitor_clicked()
{
    const QString text = ui->doubleSpinBoxTracerMonitor->cleanText();
    if (text.isEmpty())
        return;
    const QVector<double> values = m_liveCurve.values();
    const QVector<double> &wavelengths = m_liveCurve.wavelengths;
    if (values.isEmpty() || wavelengths.isEmpty())
        return;
    bool ok = false;
    double number = ui->doubleSpinBoxTracerMonitor->locale().toDouble(text, &ok);
    if (!ok)
        number = text.toDouble(&ok);
    if (!ok)
        return;
    // The wavelength snaps up to the first sample not below it, for example 400.5 becomes 401 with
    // keys 400 and 401. Outside the wavelength range nothing moves.
    const int index = SpectrumPlotTools::firstIndexNotBelow(wavelengths, number);
    if (index < 0 || index >= values.size())
        return;
    const double wavelength = wavelengths.at(index);
    qDebug("[%s] tracerSetBtn tracer, pixel:%d, wavelength:%0.3f", qUtf8Printable(timeStamp()),
           index, wavelength);

    // Only the cursor line and the monitor label move; the cursor's own label text is not changed
    // here.
    m_cursorIndex = index;
    m_cursorPosition = wavelength;
    if (std::isfinite(values.at(index)))
        ui->labelTracerMonitor->setText(
            SpectrumPlotTools::monitorLabelText(wavelength, values.at(index)));
    m_cursorLine->point1->setCoords(wavelength, 0.0);
    m_cursorLine->point2->setCoords(wavelength, 1.0);
    replot();
}

// ---------------------------------------------------------------- base line

void SpectrumWidgetForm::moveBaseLine(double y)
{
    // Two points with the same y and x at 0 and 1 make the line horizontal at y.
    m_baseLine->point1->setCoords(0.0, y);
    m_baseLine->point2->setCoords(1.0, y);
    const QString text = SpectrumPlotTools::baseLineLabelText(y);
    const QFontMetrics metrics(QApplication::font());
    // The label is positioned by the text height in the application font.
    m_baseLine->setText(text, metrics.boundingRect(text).height(), 0);
}

void SpectrumWidgetForm::on_checkBoxBaseLine_clicked(bool checked)
{
    if (checked) {
        const QCPRange range = ui->widgetPlot->yAxis->range();
        // The base line appears midway up the current y range, for example 100000 on 0..200000.
        moveBaseLine(range.lower + (range.upper - range.lower) / 2.0);
        m_baseLine->setVisible(true);
    } else {
        m_baseLine->setVisible(false);
    }
    replot();
}

// ---------------------------------------------------------------- mouse

void SpectrumWidgetForm::onPlotMousePress(QMouseEvent *event)
{
    // Only left presses can grab a line; other buttons leave the drag state alone.
    if (event->button() != Qt::LeftButton)
        return;
    QCustomPlot *plot = ui->widgetPlot;
    const QPointF pos = event->localPos();
    const double mouseX = plot->xAxis->pixelToCoord(pos.x());
    const double mouseY = plot->yAxis->pixelToCoord(pos.y());
    const bool cursor = cursorShown();
    const bool base = m_baseLine->visible();
    if (!cursor && !base)
        return;

    // Distances are measured in pixels so the 3 px reach does not depend on zoom.
    const double cursorDistance = std::fabs(plot->xAxis->coordToPixel(m_cursorLine->point1->coords().x())
                                            - plot->xAxis->coordToPixel(mouseX));
    const double baseDistance = std::fabs(plot->yAxis->coordToPixel(m_baseLine->point1->coords().y())
                                          - plot->yAxis->coordToPixel(mouseY));
    const Grab grab = SpectrumPlotTools::pickLine(cursor, cursorDistance, base, baseDistance);
    // The line that was checked: the nearer one when both show.
    const bool checkedCursor = cursor && (!base || cursorDistance < baseDistance);
    if (grab == Grab::Cursor) {
        m_cursorDragging = true;
        plot->setCursor(Qt::SplitHCursor);
    } else if (grab == Grab::BaseLine) {
        m_baseLineDragging = true;
        plot->setCursor(Qt::SplitVCursor);
    } else if (checkedCursor) {
        m_cursorDragging = false;
    } else {
        m_baseLineDragging = false;
    }
    // While a line is held, the selection rectangle is off so dragging does not also zoom.
    plot->setSelectionRectMode(grab == Grab::None ? QCP::srmZoom : QCP::srmNone);
    replot();
}

void SpectrumWidgetForm::onPlotMouseMove(QMouseEvent *event)
{
    QCustomPlot *plot = ui->widgetPlot;
    const QPointF pos = event->localPos();
    const double mouseX = plot->xAxis->pixelToCoord(pos.x());
    const double mouseY = plot->yAxis->pixelToCoord(pos.y());

    // An active drag takes priority over hover. The cursor snaps to the nearest finite sample on
    // every move.
    if (m_cursorDragging) {
        if (m_cursorGraph && !m_cursorGraph->data()->isEmpty())
            setCursorSample(mouseX);
        replot();
        return;
    }
    if (m_baseLineDragging) {
        const QCPRange range = plot->yAxis->range();
        // The base line is clamped to the visible y range, so it cannot be dragged off the plot.
        const double y = qBound(range.lower, mouseY, range.upper);
        plot->setCursor(Qt::SplitVCursor);
        moveBaseLine(y);
        replot();
        return;
    }

    // Hovering follows the same rule as pickLine, turned into the mouse shape that a press would
    // produce.
    const bool cursor = cursorShown();
    const bool base = m_baseLine->visible();
    if (!cursor && !base)
        return;
    const double cursorDistance = std::fabs(plot->xAxis->coordToPixel(m_cursorPosition)
                                            - plot->xAxis->coordToPixel(mouseX));
    const double baseDistance = std::fabs(plot->yAxis->coordToPixel(m_baseLine->point1->coords().y())
                                          - plot->yAxis->coordToPixel(mouseY));
    using SpectrumPlotTools::withinReach;
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (cursor && base) {
        if (cursorDistance < baseDistance)
            shape = withinReach(cursorDistance) ? Qt::SplitHCursor : Qt::ArrowCursor;
        else
            shape = withinReach(baseDistance) ? Qt::SplitVCursor : Qt::ArrowCursor;
    } else if (cursor) {
        shape = withinReach(cursorDistance) ? Qt::SplitHCursor : Qt::ArrowCursor;
    } else {
        shape = withinReach(baseDistance) ? Qt::SplitVCursor : Qt::ArrowCursor;
    }
    plot->setCursor(shape);
    replot();
}

void SpectrumWidgetForm::onPlotMouseRelease(QMouseEvent *event)
{
    QCustomPlot *plot = ui->widgetPlot;
    const QPointF pos = event->localPos();
    const double mouseX = plot->xAxis->pixelToCoord(pos.x());
    const double mouseY = plot->yAxis->pixelToCoord(pos.y());

    // Releasing ends the cursor drag with a final snap at the release position and turns
    // rubber-band zooming back on.
    if (event->button() == Qt::LeftButton && m_cursorDragging) {
        m_cursorDragging = false;
        plot->setCursor(Qt::ArrowCursor);
        plot->setSelectionRectMode(QCP::srmZoom);
        if (m_cursorGraph && !m_cursorGraph->data()->isEmpty()) {
            setCursorSample(mouseX);
            replot();
        }
    } else if (event->button() == Qt::LeftButton && m_baseLineDragging) {
        m_baseLineDragging = false;
        const QCPRange range = plot->yAxis->range();
        qDebug("鼠标释放,纵坐标,最大值:%0.2f, 最小值:%0.2f, 基线:%0.2f", range.upper, range.lower,
               m_baseLine->point1->coords().y());
        // The final base-line position is clamped to the visible y range, as during the drag.
        moveBaseLine(qBound(range.lower, mouseY, range.upper));
        replot();
    } else if (event->button() == Qt::RightButton) {
        // The right button opens the tool menu for the wavelength under the mouse.
        showContextMenu(mouseX);
    }
}

void SpectrumWidgetForm::showContextMenu(double x)
{
    // Each right click builds a fresh menu; the previous one goes.
    if (m_contextMenu)
        m_contextMenu->deleteLater();
    // Cancel has no handler, so choosing it only closes the menu.
    m_contextMenu = new QMenu(this);
    m_actionCancel = m_contextMenu->addAction(QIcon(QStringLiteral(":/images/cancel_x.svg")),
                                              QStringLiteral("取消"));
    m_actionPeak = m_contextMenu->addAction(QIcon(QStringLiteral(":/images/peak.svg")),
                                            QStringLiteral("寻峰"));
    m_actionValley = m_contextMenu->addAction(QIcon(QStringLiteral(":/images/valley.svg")),
                                              QStringLiteral("寻谷"));
    m_actionFwhm = m_contextMenu->addAction(QIcon(QStringLiteral(":/images/fwhm.svg")),
                                            QStringLiteral("半高峰宽"));
    m_actionClear = m_contextMenu->addAction(QIcon(QStringLiteral(":/images/clear.svg")),
                                             QStringLiteral("清除所有"));
    // Each action captures the clicked x and uses the action as connection context, so the
    // connection ends with the menu.
    connect(m_actionPeak, &QAction::triggered, m_actionPeak, [this, x]() { selectCurveForPeak(x); });
    connect(m_actionValley, &QAction::triggered, m_actionValley,
            [this, x]() { selectCurveForValley(x); });
    connect(m_actionFwhm, &QAction::triggered, m_actionFwhm, [this, x]() { selectCurveForFwhm(x); });
    connect(m_actionClear, &QAction::triggered, m_actionClear, [this]() { clearMarkers(); });

    // The chosen action has run through its trigger by the time this returns.
    UiSeam::execMenu(m_contextMenu, QCursor::pos());
}

void SpectrumWidgetForm::onPlotSelectionChanged()
{
    QCustomPlot *plot = ui->widgetPlot;
    const auto axisParts = QCPAxis::spAxis | QCPAxis::spTickLabels;
    // Selecting the axis line or tick labels of either x axis selects both parts on both x axes;
    // the y axes follow the same rule below.
    if (plot->xAxis->selectedParts().testFlag(QCPAxis::spAxis)
        || plot->xAxis->selectedParts().testFlag(QCPAxis::spTickLabels)
        || plot->xAxis2->selectedParts().testFlag(QCPAxis::spAxis)
        || plot->xAxis2->selectedParts().testFlag(QCPAxis::spTickLabels)) {
        plot->xAxis2->setSelectedParts(axisParts);
        plot->xAxis->setSelectedParts(axisParts);
    }
    if (plot->yAxis->selectedParts().testFlag(QCPAxis::spAxis)
        || plot->yAxis->selectedParts().testFlag(QCPAxis::spTickLabels)
        || plot->yAxis2->selectedParts().testFlag(QCPAxis::spAxis)
        || plot->yAxis2->selectedParts().testFlag(QCPAxis::spTickLabels)) {
        plot->yAxis2->setSelectedParts(axisParts);
        plot->yAxis->setSelectedParts(axisParts);
    }
    for (int i = 0; i < plot->graphCount(); ++i) {
        QCPGraph *graph = plot->graph(i);
        QCPPlottableLegendItem *item = plot->legend->itemWithPlottable(graph);
        // A graph and its legend item are selected together, and a selected graph has its whole
        // data range marked.
        if ((item && item->selected()) || graph->selected()) {
            if (item)
                item->setSelected(true);
            graph->setSelection(QCPDataSelection(graph->data()->dataRange()));
        }
    }
}

// ---------------------------------------------------------------- later tools

void SpectrumWidgetForm::on_toolButtonPower_clicked()
{
}
