/*
 * Runs the EQE page: it styles the controls, builds the result plots, the live spectrum plot and
 * the results table, then takes readings and keeps the plots in step with them. onUpdateData()
 * caches the scope, dark-corrected scope and power spectra. storedSpectrum() then feeds the one
 * chosen by displayMode to the live graph against wavelengths, which setWavelengths() supplies
 * along with x ranges and the colour window indices. Axis presets kept per display mode are shared
 * by the custom-axis button, the preset dialog and setDisplayMode(). Replots of hidden plots are
 * deferred through stalePlots until the event filter sees them shown; setupUi() must run before
 * buildPlots(), which reads the ui widgets.
 */
#include "eqe/spectrumeqeform.h"
#include "ui_spectrumeqeform.h"

#include "acquisition/spectrumdevicepanelform.h"
#include "common/appclock.h"
#include "common/numerichelpers.h"
#include "common/uiseam.h"
#include "common/xcustomplot.h"
#include "eqe/eqeitemdelegate.h"
#include "eqe/eqetableview.h"
#include "instruments/smudeviceform.h"
#include "mainwindow/mainwindow.h"
#include "spectrumview/graphpresetsettingsdialog.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {
constexpr SpectrumCommon::LOG_LEVEL LL_WARNING = SpectrumCommon::LL_WARNING;

// Smallest and largest finite entry; false when there is none.
bool finiteBounds(const QVector<double> &values, double &lo, double &hi)
{
    // Example: {NaN, 3, -1, inf, 7} gives lo = -1, hi = 7 and true; an empty or all non-finite
    // vector returns false and leaves lo and hi untouched.
    bool found = false;
    for (double v : values) {
        if (!std::isfinite(v))
            continue;
        if (!found) {
            lo = hi = v;
            found = true;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    return found;
}

} // namespace

SpectrumEQEForm::SpectrumEQEForm(MainWindow *mainWindow, QString serialNumber, QString appName,
                                 QWidget *parent)
    : QWidget(parent), ui(new Ui::SpectrumEQEForm), mainWindow(mainWindow),
      m_serialNumber(serialNumber), m_appName(appName)
{
    // Several slots are named after controls this layout does not have: they run
    // only when invoked by name. The notices about them at set-up are expected.
    static QtMessageHandler outer = nullptr;
    // The handler is a capture-free lambda so it converts to the plain function pointer
    // qInstallMessageHandler needs; that is why the earlier handler lives in a static rather than
    // a capture. It drops only the exact connectSlotsByName warnings for the listed slot
    // signatures and forwards everything else, or writes it to stderr when no handler was
    // installed before.
    outer = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context,
                                      const QString &msg) {
        static const QStringList unbound = {
            QStringLiteral("on_toolButtonScanSignal_clicked()"), QStringLiteral("on_toolButtonEQEClear_clicked()"),
            QStringLiteral("on_toolButtonEQEExportReport_clicked()"), QStringLiteral("on_toolButtonEQESaveAs_clicked()"),
            QStringLiteral("on_toolButtonEQEHide_clicked()"), QStringLiteral("on_lineEditFilePre1_textChanged(QString)"),
            QStringLiteral("on_lineEditFilePre2_textChanged(QString)"), QStringLiteral("on_lineEditFilePre3_textChanged(QString)"),
            QStringLiteral("on_comboBoxProbePosIndex_currentTextChanged(QString)"),
            QStringLiteral("on_toolButtonScanSignal_2_clicked()"), QStringLiteral("on_toolButtonScanContinue_2_clicked()"),
            QStringLiteral("on_pbSrcTest1_clicked()"), QStringLiteral("on_pbSrcTest2_clicked()"),
            QStringLiteral("on_pbSrcTest3_clicked()"), QStringLiteral("on_pbSrcTest4_clicked()"),
            QStringLiteral("on_pbTest5_clicked()")};
        const QString prefix = QStringLiteral("QMetaObject::connectSlotsByName: No matching signal for ");
        // mid() strips the prefix, leaving the slot signature, e.g. on_pbTest5_clicked(), to match
        // against the list.
        if (type == QtWarningMsg && msg.startsWith(prefix) && unbound.contains(msg.mid(prefix.size())))
            return;
        if (outer)
            outer(type, context, msg);
        else
            fprintf(stderr, "%s\n", qPrintable(msg));
    });
    // setupUi() ends by connecting slots by name, which is when the filtered warnings are raised.
    ui->setupUi(this);
    // Puts the earlier handler back, so the filter is active only during setupUi().
    qInstallMessageHandler(outer);
    traceTimer = new QTimer;
    buildPlots();
    // textChanged is not emitted for the text setupUi() loads before it connects slots, so the
    // initial area is read here once; on_lineEditArea_textChanged() keeps it current afterwards.
    area = ui->lineEditArea->text().toDouble();
}

SpectrumEQEForm::~SpectrumEQEForm()
{
    // These objects were created without a parent, so nothing else deletes them; exitancePlot had
    // no host widget, so no layout ever took it over.
    delete traceTimer;
    delete customAxisMenu;
    delete displayModeGroup;
    delete exitancePlot;
    delete ui;
}

QCustomPlot *SpectrumEQEForm::livePlotWidget() const
{
    return ui->widgetRealtimePlot;
}

QWidget *SpectrumEQEForm::plotFrame() const
{
    return ui->frmEqeRight;
}

// ---- construction: styles, plots, table ----

void SpectrumEQEForm::buildPlots()
{
    applyControlStyles();
    buildJvPlot();
    buildLuminancePlot();
    buildExitancePlot();
    buildEqePlot();
    buildSpectraPlot();
    buildLivePlot();
    buildPeakPlot();
    buildResultsTable();
    // The checked mode's slot sets the results' titles, axis titles and ranges.
    on_rbJV_toggled(ui->rbJV->isChecked());
    on_rbVJ_toggled(ui->rbVJ->isChecked());
    // The second-step group stays disabled until on_cbEnableStage2_toggled() turns it on.
    ui->gbStep2->setEnabled(false);
}

void SpectrumEQEForm::applyControlStyles()
{
    struct StyleEntry
    {
        const char *sheet;
        QList<QWidget *> widgets;
        QStringList icons;
        const char *missing;
    };
    // Each entry pairs one resource style sheet with its widgets. Icons are matched to widgets by
    // position, and widgets past the end of icons get the sheet only. A null missing text makes a
    // failed open silent.
    const QList<StyleEntry> entries = {
        {":/stylesheet/radiobutton_mini.qss",
         {ui->radioButtonSpectrum, ui->radioButtonSpectrumDark, ui->radioButtonOpticalPower},
         {},
         "QRadioButton样式表错误..."},
        {":/stylesheet/toolbutton_mini.qss",
         {ui->toolButtonAxisYAuto, ui->toolButtonAxisDefault},
         {QStringLiteral(":/images/scale_y_auto.svg"), QStringLiteral(":/images/scale_default.svg")},
         "QToolButton样式表错误..."},
        {":/stylesheet/toolbutton_default.qss",
         {ui->toolButtonScanContinue},
         {QStringLiteral(":/images/a_single.svg")},
         "QToolButton样式表错误..."},
        {":/stylesheet/toolbutton_menu_mini.qss",
         {ui->toolButtonAxisCustom},
         {QStringLiteral(":/images/scale_custom.svg")},
         nullptr},
        {":/stylesheet/lineedit_default.qss",
         {ui->lineEditArea, ui->lineEditSMUStableTime, ui->leStartVoltOrCurrent,
          ui->leStopVoltOrCurrent, ui->leStep, ui->lineEditStartWavelength, ui->lineEditEndWavelength},
         {},
         "QLineEdit样式表错误..."},
        {":/stylesheet/checkbox_default.qss", {ui->checkBoxAxisXYAuto}, {}, "QCheckBox样式表错误..."},
        {":/stylesheet/tabwidget_default.qss", {ui->tabWidgetEQE}, {}, "QTabWidget样式表错误..."},
    };
    for (const StyleEntry &entry : entries) {
        QFile file(QString::fromLatin1(entry.sheet));
        if (!file.open(QIODevice::ReadOnly)) {
            if (entry.missing)
                qDebug().noquote() << QString::fromUtf8(entry.missing);
            continue;
        }
        // The sheet bytes are decoded as Latin-1, and the same text is set on each widget of the
        // entry.
        const QString sheet = QString::fromLatin1(file.readAll());
        for (int i = 0; i < entry.widgets.size(); ++i) {
            entry.widgets[i]->setStyleSheet(sheet);
            // E.g. the toolbutton_mini entry gives its two buttons one icon each, while the seven
            // widgets of the line-edit entry get none.
            if (i < entry.icons.size())
                entry.widgets[i]->setProperty("icon", QIcon(entry.icons[i]));
        }
    }
}

void SpectrumEQEForm::applySharedPlotSettings(QCustomPlot *plot, bool rubberBand)
{
    plot->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    plot->setInteractions(QCP::iSelectPlottables | QCP::iSelectAxes | QCP::iSelectLegend);
    plot->selectionRect()->setPen(QPen(QBrush(Qt::black), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    plot->selectionRect()->setBrush(QColor(0, 0, 100, 50));
    // With rubberBand set, a dragged selection rectangle zooms to that area; the J–V plot is built
    // without it.
    if (rubberBand)
        plot->setSelectionRectMode(QCP::srmZoom);
    // The filter is what lets eventFilter() see each plot's Show event and run a deferred replot.
    plot->installEventFilter(this);
}

QCustomPlot *SpectrumEQEForm::buildResultPlot(QWidget *host)
{
    // Created without a parent: the layout on host reparents it into host, but with a null host
    // the plot stays parentless. It is returned as QCustomPlot; the reverseReplot connections cast
    // it back, which holds because every plot made here is an XCustomPlot.
    auto *plot = new XCustomPlot(nullptr);
    if (host) {
        auto *layout = new QVBoxLayout(host);
        layout->addWidget(plot);
    }
    return plot;
}

namespace {
void setAxisTitles(QCustomPlot *plot, const QString &x, const QString &y, const QFont &font)
{
    plot->xAxis->setLabel(x);
    plot->yAxis->setLabel(y);
    plot->xAxis->setLabelFont(font);
    plot->yAxis->setLabelFont(font);
}

QFont boldFont()
{
    QFont font;
    font.setPointSize(8);
    font.setWeight(QFont::Bold);
    return font;
}

void styleResultGraph(QCPGraph *graph, bool bluePen)
{
    if (bluePen)
        graph->setPen(QPen(Qt::blue));
    // The pen is left at its default when bluePen is false; the markers are blue in both cases.
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::blue), QBrush(Qt::blue), 2));
}

void addTitle(QCustomPlot *plot, QCPTextElement *&title)
{
    // Row 0 is inserted above the axis rect, which moves to row 1, and the title fills it; its
    // text starts empty.
    plot->plotLayout()->insertRow(0);
    title = new QCPTextElement(plot, QString());
    title->setTextColor(Qt::blue);
    plot->plotLayout()->addElement(0, 0, title);
}
} // namespace

void SpectrumEQEForm::buildJvPlot()
{
    jvPlot = buildResultPlot(ui->widPlot1);
    applySharedPlotSettings(jvPlot, false);
    QFont font;
    font.setPointSize(10);
    font.setWeight(QFont::Normal);
    // Titles, axis titles and ranges: the sweep-mode slot, at the end of construction.
    jvPlot->xAxis->setLabelFont(font);
    jvPlot->yAxis->setLabelFont(font);
    jvPlot->xAxis->setLabelColor(Qt::blue);
    jvPlot->yAxis->setLabelColor(Qt::blue);
    addTitle(jvPlot, jvTitle);
    jvGraph = jvPlot->addGraph();
    styleResultGraph(jvGraph, false);
    jvPlot->replot(QCustomPlot::rpRefreshHint);
    // reverseReplot refits both axes of this plot to the finite data of all its graphs; the other
    // result plots are wired the same way.
    connect(static_cast<XCustomPlot *>(jvPlot), &XCustomPlot::reverseReplot, this,
            [this] { fitAxesToData(jvPlot, true, true); });
}

void SpectrumEQEForm::buildLuminancePlot()
{
    luminancePlot = buildResultPlot(ui->widPlot2);
    applySharedPlotSettings(luminancePlot, true);
    setAxisTitles(luminancePlot, QStringLiteral("电流密度(mA/cm²)"), QStringLiteral("光亮度(cd/m²)"), boldFont());
    luminancePlot->xAxis->setRange(-10, 8000);
    luminancePlot->yAxis->setRange(0, 60);
    luminancePlot->xAxis->ticker()->setTickCount(3);
    luminanceGraph = luminancePlot->addGraph();
    luminanceGraph->setName(QStringLiteral("电流密度-光亮度曲线"));
    luminanceGraph->setObjectName(QStringLiteral("LJCurve"));
    styleResultGraph(luminanceGraph, true);
    luminancePlot->replot(QCustomPlot::rpRefreshHint);
    connect(static_cast<XCustomPlot *>(luminancePlot), &XCustomPlot::reverseReplot, this,
            [this] { fitAxesToData(luminancePlot, true, true); });
}

void SpectrumEQEForm::buildExitancePlot()
{
    // A null host means this plot is placed in no layout here and stays parentless, unlike the
    // other result plots.
    exitancePlot = buildResultPlot(nullptr);
    applySharedPlotSettings(exitancePlot, true);
    setAxisTitles(exitancePlot, QStringLiteral("电流密度(mA/cm²)"), QStringLiteral("辐出射度(W/m²)"), boldFont());
    exitancePlot->xAxis->setRange(-10, 8000);
    exitancePlot->yAxis->setRange(0, 6);
    exitancePlot->xAxis->ticker()->setTickCount(3);
    exitanceGraph = exitancePlot->addGraph();
    exitanceGraph->setName(QStringLiteral("电流密度-辐出射度曲线"));
    exitanceGraph->setObjectName(QStringLiteral("IJCurve"));
    styleResultGraph(exitanceGraph, true);
    exitancePlot->replot(QCustomPlot::rpRefreshHint);
    connect(static_cast<XCustomPlot *>(exitancePlot), &XCustomPlot::reverseReplot, this,
            [this] { fitAxesToData(exitancePlot, true, true); });
}

void SpectrumEQEForm::buildEqePlot()
{
    eqePlot = buildResultPlot(ui->widPlot4);
    applySharedPlotSettings(eqePlot, true);
    setAxisTitles(eqePlot, QStringLiteral("电流密度(mA/cm²)"), QStringLiteral("EQE(%)"), boldFont());
    eqePlot->xAxis->setRange(-10, 8000);
    eqePlot->yAxis->setRange(0, 10);
    eqePlot->xAxis->ticker()->setTickCount(3);
    eqeGraph = eqePlot->addGraph();
    eqeGraph->setName(QStringLiteral("电流密度-外部量子产率曲线"));
    eqeGraph->setObjectName(QStringLiteral("EQEJCurve"));
    styleResultGraph(eqeGraph, true);
    eqePlot->replot(QCustomPlot::rpRefreshHint);
    connect(static_cast<XCustomPlot *>(eqePlot), &XCustomPlot::reverseReplot, this,
            [this] { fitAxesToData(eqePlot, true, true); });
}

namespace {
void hideLegend(QCustomPlot *plot, int wrap)
{
    // Hidden, but set up for when it is shown: top-right inset, transparent background and
    // selectable items, with wrap limiting the items per line.
    plot->legend->setVisible(false);
    plot->legend->setWrap(wrap);
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    plot->legend->setBorderPen(QPen(Qt::SolidLine));
    plot->legend->setSelectableParts(QCPLegend::spItems);
    plot->legend->setBrush(QColor(255, 255, 255, 0));
}
} // namespace

void SpectrumEQEForm::buildSpectraPlot()
{
    spectraPlot = buildResultPlot(ui->widPlot3);
    applySharedPlotSettings(spectraPlot, true);
    setAxisTitles(spectraPlot, QStringLiteral("波长(nm)"), QStringLiteral("光功率(uW/nm)"), boldFont());
    spectraPlot->xAxis->setRange(0, 2048);
    spectraPlot->yAxis->setRange(0, 100);
    spectraPlot->xAxis->ticker()->setTickCount(5);
    hideLegend(spectraPlot, 5);
    spectraPlot->replot(QCustomPlot::rpRefreshHint);
    connect(static_cast<XCustomPlot *>(spectraPlot), &XCustomPlot::reverseReplot, this,
            [this] { fitAxesToData(spectraPlot, true, true); });
}

void SpectrumEQEForm::buildLivePlot()
{
    QCustomPlot *plot = ui->widgetRealtimePlot;
    applySharedPlotSettings(plot, true);
    QFont font;
    font.setWeight(QFont::Bold);
    setAxisTitles(plot, QStringLiteral("Wavelengths(nm)"), QStringLiteral("Scope(ADC Counts)"), font);
    plot->xAxis->setRange(0, 2048);
    plot->yAxis->setRange(0, 200000);
    plot->xAxis->ticker()->setTickStepStrategy(QCPAxisTicker::tssReadability);
    hideLegend(plot, 20);
    // Overrides the black rubber band set by applySharedPlotSettings() with a blue one for this
    // plot.
    plot->selectionRect()->setPen(QPen(QBrush(Qt::blue), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    liveGraph = plot->addGraph();
    liveGraph->setName(QStringLiteral("实时数据"));
    liveGraph->setObjectName(m_serialNumber);
    liveGraph->setPen(QPen(Qt::blue));
    // Starts in scope mode with no cached spectra, matching the axis title and the 0 to 200000
    // range just set.
    displayMode = SpectrumCommon::MT_SCOPE;
    scope.clear();
    scopeDark.clear();
    plot->replot(QCustomPlot::rpRefreshHint);

    displayModeGroup = new QButtonGroup;
    // Button ids 0, 1 and 2 are the ids setDisplayMode() switches on; the group has no parent and
    // is deleted in the destructor.
    displayModeGroup->addButton(ui->radioButtonSpectrum, 0);
    displayModeGroup->addButton(ui->radioButtonSpectrumDark, 1);
    displayModeGroup->addButton(ui->radioButtonOpticalPower, 2);
    connect(displayModeGroup, &QButtonGroup::idClicked, this,
            &SpectrumEQEForm::setDisplayMode);
    // On the live plot a reverseReplot restores the default view instead of fitting the data as
    // the result plots do.
    connect(ui->widgetRealtimePlot, &XCustomPlot::reverseReplot, this,
            &SpectrumEQEForm::on_toolButtonAxisDefault_clicked);

    // Initial presets per mode. applyAxisPreset() overwrites them, and setWavelengths() replaces
    // the x preset until the user has set one.
    axisPresetX = qMakePair(0.0, 2048.0);
    axisPresetScope = qMakePair(0.0, 200000.0);
    axisPresetScopeDark = qMakePair(0.0, 200000.0);
    axisPresetPower = qMakePair(0.0, 10.0);

    customAxisMenu = new QMenu;
    QAction *edit = customAxisMenu->addAction(QIcon(QStringLiteral(":/images/edit.svg")),
                                              QStringLiteral("编辑"));
    ui->toolButtonAxisCustom->setMenu(customAxisMenu);
    // The menu's edit action opens the preset dialog, while clicking the button itself applies the
    // stored presets.
    connect(edit, &QAction::triggered, this, &SpectrumEQEForm::openAxisPresetDialog);
}

void SpectrumEQEForm::buildPeakPlot()
{
    peakPlot = buildResultPlot(ui->widPlot5);
    applySharedPlotSettings(peakPlot, true);
    QFont font;
    font.setPointSize(8);
    font.setWeight(QFont::Normal);
    // Titles, axis titles and ranges: the sweep-mode slot, at the end of construction.
    peakPlot->xAxis->setLabelFont(font);
    peakPlot->yAxis->setLabelFont(font);
    peakPlot->xAxis->ticker()->setTickCount(3);
    addTitle(peakPlot, peakTitle);
    peakGraph = peakPlot->addGraph();
    peakGraph->setName(QStringLiteral("峰值波长曲线"));
    peakGraph->setObjectName(QStringLiteral("WlsPeakCurve"));
    styleResultGraph(peakGraph, true);
    peakPlot->replot(QCustomPlot::rpRefreshHint);
    connect(static_cast<XCustomPlot *>(peakPlot), &XCustomPlot::reverseReplot, this,
            [this] { fitAxesToData(peakPlot, true, true); });
}

void SpectrumEQEForm::buildResultsTable()
{
    // Model and delegate are children of the form, so they are deleted with it.
    tableModel = new EQETableView(this);
    itemDelegate = new EQEItemDelegate(this);
    QTableView *view = ui->tableViewEQERecords;
    view->setModel(tableModel);
    view->setItemDelegate(itemDelegate);
    view->setAttribute(Qt::WA_MouseTracking);
    view->setShowGrid(true);
    view->setFrameShape(QFrame::NoFrame);
    // No edit triggers: together with the model's flags, cells are view-only.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->setVisible(false);
    view->setAlternatingRowColors(true);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

// ---- plots hidden behind the table tab replot when they are shown ----

bool SpectrumEQEForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only plots marked stale by requestReplot() replot on Show. remove() both tests and clears
    // the mark, so each deferred replot runs once, queued to the event loop rather than run inside
    // the Show event.
    if (event->type() == QEvent::Show) {
        auto *plot = qobject_cast<QCustomPlot *>(watched);
        if (plot && stalePlots.remove(plot))
            plot->replot(QCustomPlot::rpQueuedReplot);
    }
    return QWidget::eventFilter(watched, event);
}

void SpectrumEQEForm::requestReplot(QCustomPlot *plot)
{
    // A hidden plot, e.g. one on a tab not shown, is only marked; the set keeps one entry per plot
    // however many requests arrive.
    if (plot->isVisible())
        plot->replot(QCustomPlot::rpRefreshHint);
    else
        stalePlots.insert(plot);
}

// ---- rescaling ----

void SpectrumEQEForm::fitAxesToData(QCustomPlot *plot, bool fitX, bool fitY)
{
    if (!plot)
        return;
    // Bounds are gathered over every graph of the plot, skipping non-finite keys and values
    // separately, so a point with a NaN value still widens the x range.
    bool anyX = false, anyY = false;
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    for (int g = 0; g < plot->graphCount(); ++g) {
        const QSharedPointer<QCPGraphDataContainer> data = plot->graph(g)->data();
        for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
            if (std::isfinite(it->key)) {
                if (!anyX) {
                    xlo = xhi = it->key;
                    anyX = true;
                } else {
                    xlo = std::min(xlo, it->key);
                    xhi = std::max(xhi, it->key);
                }
            }
            if (std::isfinite(it->value)) {
                if (!anyY) {
                    ylo = yhi = it->value;
                    anyY = true;
                } else {
                    ylo = std::min(ylo, it->value);
                    yhi = std::max(yhi, it->value);
                }
            }
        }
    }
    // Pads by a fraction of the span, 1% for x and 10% for y, e.g. y data 0 to 50 becomes -5 to
    // 55. A single value is widened by half of itself each way, so 4 gives 2 to 6.
    auto fit = [](QCPAxis *axis, double lo, double hi, double fraction) {
        if (lo != hi) {
            const double margin = (hi - lo) * fraction;
            axis->setRange(lo - margin, hi + margin);
        } else {
            axis->setRange(lo - lo / 2, lo + lo / 2); // refused for 0
        }
    };
    // An axis with no finite data keeps its range and triggers no replot.
    if (fitX && anyX) {
        fit(plot->xAxis, xlo, xhi, 0.01);
        requestReplot(plot);
    }
    if (fitY && anyY) {
        fit(plot->yAxis, ylo, yhi, 0.1);
        requestReplot(plot);
    }
}

void SpectrumEQEForm::on_toolButtonAxisYAuto_clicked()
{
    QCustomPlot *plot = ui->widgetRealtimePlot;
    const QSharedPointer<QCPGraphDataContainer> data = liveGraph->data();
    const int n = data->size();
    if (n == 0)
        return;
    const QCPRange x = plot->xAxis->range();
    int first = -1, last = -1;
    // The container is sorted by key, so first ends as the first key at or above the lower bound
    // and last as the final key at or below the upper one. E.g. keys 400, 401, … 800 with x from
    // 500.5 to 600 give the indices of 501 and 600.
    for (int i = 0; i < n; ++i) {
        const double key = data->at(i)->key;
        if (first < 0 && key >= x.lower)
            first = i;
        if (key <= x.upper)
            last = i;
    }
    // If no key is at or above x.lower, first falls back to index 0; if none is at or below
    // x.upper, last falls back to the final point. If the view falls between two samples, first
    // passes last, no value is taken and the range is kept.
    if (first < 0)
        first = 0;
    if (last < 0)
        last = n - 1;
    QVector<double> values;
    for (int i = first; i <= last; ++i)
        values.append(data->at(i)->value);
    double lo, hi;
    if (!finiteBounds(values, lo, hi))
        return;
    // Adds 10% of the span on each side: values 100 to 1100 give a y range of 0 to 1200.
    const double margin = (hi - lo) / 10;
    plot->yAxis->setRange(lo - margin, hi + margin);
    plot->replot(QCustomPlot::rpRefreshHint);
}

void SpectrumEQEForm::autoScaleLiveXY(QCustomPlot *plot)
{
    // Only the y axis changes; the current x range chooses which points count.
    const QCPRange x = plot->xAxis->range();
    QVector<double> pool;
    for (int g = 0; g < plot->graphCount(); ++g) {
        const QSharedPointer<QCPGraphDataContainer> data = plot->graph(g)->data();
        if (data->isEmpty())
            continue;
        std::vector<double> keys;
        keys.reserve(data->size());
        for (auto it = data->constBegin(); it != data->constEnd(); ++it)
            keys.push_back(it->key);
        // nearestIndex() maps the x bounds to indices in each non-empty graph. The values between
        // them, inclusive, are pooled across graphs before one y range is set for all.
        const int start = nearestIndex(keys, x.lower, 3);
        const int end = nearestIndex(keys, x.upper, 3);
        for (int i = start; i <= end; ++i)
            pool.append(data->at(i)->value);
    }
    double lo, hi;
    if (!finiteBounds(pool, lo, hi))
        return;
    const double margin = (hi - lo) / 10;
    plot->yAxis->setRange(lo - margin, hi + margin);
    requestReplot(plot);
}

void SpectrumEQEForm::on_toolButtonAxisDefault_clicked()
{
    restoreDefaultLiveView();
}

void SpectrumEQEForm::restoreDefaultLiveView()
{
    QCustomPlot *plot = ui->widgetRealtimePlot;
    // With no wavelengths yet the x range is left as it is. The y axis returns to a fixed range
    // per display mode, and any other mode keeps its y range.
    if (!wavelengths.isEmpty())
        plot->xAxis->setRange(wavelengths.first(), wavelengths.last());
    if (displayMode == SpectrumCommon::MT_SCOPE || displayMode == SpectrumCommon::MT_SCOPE_DARK)
        plot->yAxis->setRange(0, 200000);
    else if (displayMode == SpectrumCommon::MT_POWER)
        plot->yAxis->setRange(0, 100);
    plot->replot(QCustomPlot::rpRefreshHint);
}

void SpectrumEQEForm::on_toolButtonAxisCustom_clicked()
{
    QCustomPlot *plot = ui->widgetRealtimePlot;
    // The stored presets are applied for the current display mode; all modes share the x preset.
    plot->xAxis->setRange(axisPresetX.first, axisPresetX.second);
    if (displayMode == SpectrumCommon::MT_SCOPE)
        plot->yAxis->setRange(axisPresetScope.first, axisPresetScope.second);
    else if (displayMode == SpectrumCommon::MT_SCOPE_DARK)
        plot->yAxis->setRange(axisPresetScopeDark.first, axisPresetScopeDark.second);
    else if (displayMode == SpectrumCommon::MT_POWER)
        plot->yAxis->setRange(axisPresetPower.first, axisPresetPower.second);
    plot->replot(QCustomPlot::rpRefreshHint);
}

void SpectrumEQEForm::openAxisPresetDialog()
{
    QCustomPlot *plot = ui->widgetRealtimePlot;
    const QCPRange x = plot->xAxis->range();
    const QCPRange y = plot->yAxis->range();
    // Without wavelengths the current x range stands for the spectrometer's bounds.
    const double first = wavelengths.isEmpty() ? x.lower : wavelengths.first();
    const double last = wavelengths.isEmpty() ? x.upper : wavelengths.last();
    // The dialog gets the spectrum's bounds and the current view as its starting ranges.
    auto *dialog = new GraphPresetSettingsDialog(first, last, x.lower, x.upper, y.lower, y.upper, this);
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_ShowModal);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(QStringLiteral("更改图形预设比例"));
    // A drawer means nothing on X11: a plain dialog window with a close button.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    // Deleted by Qt when closed, so a fresh dialog is made for each edit; its result arrives
    // through applyAxisPreset().
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    connect(dialog, &GraphPresetSettingsDialog::graphPresetSettingChanged, this,
            &SpectrumEQEForm::applyAxisPreset);
    dialog->show();
}

void SpectrumEQEForm::applyAxisPreset(double x_min, double x_max, double y_min, double y_max)
{
    qDebug().noquote() << QString::asprintf(
        "修改坐标轴范围,当前测量模式:%d, x轴[%0.2f-%0.2f], y轴[%0.2f-%0.2f]", displayMode, x_min,
        x_max, y_min, y_max);
    axisPresetX = qMakePair(x_min, x_max);
    // Marks the x preset as chosen by the user, so later setWavelengths() calls no longer replace
    // it.
    axisPresetXFromUser = true;
    if (displayMode == SpectrumCommon::MT_SCOPE)
        axisPresetScope = qMakePair(y_min, y_max);
    else if (displayMode == SpectrumCommon::MT_SCOPE_DARK)
        axisPresetScopeDark = qMakePair(y_min, y_max);
    else if (displayMode == SpectrumCommon::MT_POWER)
        axisPresetPower = qMakePair(y_min, y_max);
    QCustomPlot *plot = ui->widgetRealtimePlot;
    plot->xAxis->setRange(axisPresetX.first, axisPresetX.second);
    // The new y range is shown at once in any mode, but it is stored only under scope,
    // dark-corrected scope or power.
    plot->yAxis->setRange(y_min, y_max);
    plot->replot(QCustomPlot::rpRefreshHint);
}

void SpectrumEQEForm::setDisplayMode(int id)
{
    QCustomPlot *plot = ui->widgetRealtimePlot;
    QPair<double, double> range;
    // Ids come from displayModeGroup; any other id changes nothing.
    switch (id) {
    case 0:
        plot->yAxis->setLabel(QStringLiteral("Scope[ADC Counts]"));
        displayMode = SpectrumCommon::MT_SCOPE;
        range = axisPresetScope;
        break;
    case 1:
        plot->yAxis->setLabel(QStringLiteral("Scope - Dark[ADC Counts]"));
        displayMode = SpectrumCommon::MT_SCOPE_DARK;
        range = axisPresetScopeDark;
        break;
    case 2:
        plot->yAxis->setLabel(QStringLiteral("Power[uW]"));
        displayMode = SpectrumCommon::MT_POWER;
        range = axisPresetPower;
        break;
    default:
        return;
    }
    plot->yAxis->setRange(range.first, range.second);
    // Redraws from the cached spectrum of the new mode, so switching needs no fresh reading.
    replaceGraphData(liveGraph, wavelengths, storedSpectrum(displayMode));
    plot->replot(QCustomPlot::rpRefreshHint);
}

QVector<double> SpectrumEQEForm::storedSpectrum(int mode) const
{
    QVector<double> values;
    if (mode == SpectrumCommon::MT_SCOPE)
        values = scope;
    else if (mode == SpectrumCommon::MT_SCOPE_DARK)
        values = scopeDark;
    else if (mode == SpectrumCommon::MT_POWER)
        values = power;
    // A mode with no cached data yields one zero per wavelength, e.g. 2048 zeros before the first
    // dark reading, rather than an empty vector.
    if (values.isEmpty())
        values = QVector<double>(wavelengths.size(), 0.0);
    return values;
}

// ---- measurement cycle and readings ----

void SpectrumEQEForm::onUpdateData(SpectrumCommon::device_info info)
{
    // All three spectra are cached, not only the one shown, so setDisplayMode() can redraw any of
    // them.
    ++updates;
    luminousEfficiency = info.luminous_efficiency;
    scope = info.scope;
    scopeDark = info.scope_dark;
    power = info.power;
    chromaticityX = info.chromaticity_x;
    chromaticityY = info.chromaticity_y;
    replaceGraphData(liveGraph, wavelengths, storedSpectrum(displayMode));
    // With the auto box checked, the y axis is refitted to the visible wavelengths; otherwise the
    // axes stay and the plot is only redrawn.
    if (ui->checkBoxAxisXYAuto->isChecked())
        autoScaleLiveXY(ui->widgetRealtimePlot);
    else
        requestReplot(ui->widgetRealtimePlot);
    emit dataProcessed(m_appName, info.measure_mode);
}

void SpectrumEQEForm::onRetVoltageAndCurrent(double volt, double curr)
{
    // Example: curr 0.002 and volt 3 give pointCurrent 2 and pointVoltage 3000; with area 4,
    // currentDensity is 2 × 100 / 4 = 50. An area of 0 makes the double division infinite, or NaN
    // for zero current.
    pointCurrent = curr * 1000;
    qInfo().noquote() << QString::asprintf("获取到电压值:%0.3fV, 电流值:%0.3fuA", volt,
                                           pointCurrent * 1000);
    pointVoltage = volt * 1000;
    currentDensity = pointCurrent * 100 / area;
}

void SpectrumEQEForm::onSMUTimeout() {}

// ---- inputs ----

void SpectrumEQEForm::on_leStartVoltOrCurrent_textChanged(const QString &)
{
    // Both fields set the J–V x range. Text that does not parse reads as 0, so an empty stop field
    // gives a range ending at 0.
    jvPlot->xAxis->setRange(ui->leStartVoltOrCurrent->text().toDouble(),
                            ui->leStopVoltOrCurrent->text().toDouble());
    jvPlot->replot(QCustomPlot::rpRefreshHint);
}

void SpectrumEQEForm::on_leStopVoltOrCurrent_textChanged(const QString &arg1)
{
    // Shares one path with the start field, which ignores the argument.
    on_leStartVoltOrCurrent_textChanged(arg1);
}

void SpectrumEQEForm::on_lineEditArea_textChanged(const QString &arg1)
{
    // Read by onRetVoltageAndCurrent(); text that does not parse sets the area to 0.
    area = arg1.toDouble();
}

void SpectrumEQEForm::on_cbEnableStage2_toggled(bool checked)
{
    ui->gbStep2->setEnabled(checked);
}

void SpectrumEQEForm::on_toolButtonScanSignal_clicked() {}
void SpectrumEQEForm::on_toolButtonScanSignal_2_clicked() {}
void SpectrumEQEForm::on_toolButtonEQEHide_clicked() {}
void SpectrumEQEForm::on_lineEditFilePre1_textChanged(const QString &) {}
void SpectrumEQEForm::on_lineEditFilePre2_textChanged(const QString &) {}
void SpectrumEQEForm::on_lineEditFilePre3_textChanged(const QString &) {}
void SpectrumEQEForm::on_comboBoxProbePosIndex_currentTextChanged(const QString &) {}

void SpectrumEQEForm::on_toolButtonEQEClear_clicked()
{
    // The cast guards against the view holding another model, in which case nothing is cleared.
    if (auto *model = qobject_cast<EQETableView *>(ui->tableViewEQERecords->model()))
        model->clearRows();
}

// ---- wavelength window ----

void SpectrumEQEForm::setWavelengths(QVector<double> w)
{
    // An empty list is stored but leaves the axes, presets and indices as they were.
    wavelengths = w;
    if (wavelengths.isEmpty())
        return;
    const double first = wavelengths.first();
    const double last = wavelengths.last();
    spectraPlot->xAxis->setRange(first, last);
    spectraPlot->replot(QCustomPlot::rpRefreshHint);
    ui->widgetRealtimePlot->xAxis->setRange(first, last);
    ui->widgetRealtimePlot->replot(QCustomPlot::rpRefreshHint);
    // Skipped once applyAxisPreset() has stored a user x range.
    if (!axisPresetXFromUser)
        axisPresetX = qMakePair(first, last);
    // The indices are the wavelength samples nearest to the entered start and end, recomputed for
    // every new list so they index into it. The signal passes the new window on.
    startIndex = binarySearchNearest(wavelengths.constData(), wavelengths.size(),
                                     ui->lineEditStartWavelength->text().toDouble());
    endIndex = binarySearchNearest(wavelengths.constData(), wavelengths.size(),
                                   ui->lineEditEndWavelength->text().toDouble());
    emit colorMeasurementWavelengthChanged(m_serialNumber, startIndex, endIndex);
}

void SpectrumEQEForm::on_lineEditEndWavelength_editingFinished()
{
    const double start = ui->lineEditStartWavelength->text().toDouble();
    const double end = ui->lineEditEndWavelength->text().toDouble();
    const double first = wavelengths.isEmpty() ? 0.0 : wavelengths.first();
    const double last = wavelengths.isEmpty() ? 0.0 : wavelengths.last();
    qDebug().noquote() << QString::asprintf("开始:%0.2f, 结束:%0.2f, 开始波长:%0.2f, 结束波长:%0.2f",
                                            start, end, first, last);
    // Nothing is checked or changed until wavelengths are known.
    if (wavelengths.isEmpty())
        return;
    // Each failed check logs a warning and keeps the previous indices. E.g. with wavelengths 350
    // to 1000, start 380 and end 780 pass; start 300 fails the first test, and start 780 with end
    // 780 fails the third.
    if (start < first) {
        emit logMessage(LL_WARNING, m_serialNumber, QStringLiteral("输入起始波长应大于波长起始点,请重新输入"));
        return;
    }
    if (end > last) {
        emit logMessage(LL_WARNING, m_serialNumber, QStringLiteral("输入终止波长应小于波长终止点,请重新输入"));
        return;
    }
    if (start >= end) {
        emit logMessage(LL_WARNING, m_serialNumber, QStringLiteral("输入起始波长应小于终止波长,请重新输入"));
        return;
    }
    startIndex = binarySearchNearest(wavelengths.constData(), wavelengths.size(), start);
    endIndex = binarySearchNearest(wavelengths.constData(), wavelengths.size(), end);
    emit colorMeasurementWavelengthChanged(m_serialNumber, startIndex, endIndex);
}
