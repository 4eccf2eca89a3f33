/*
 * Manages the watched wavelength windows of the LED life test. A one-column table lists each
 * window as a checkbox. Each window also gets three graphs (luminance, radiance, EQE) on the plot,
 * each with a hidden tracer and label, and all of it is kept in watchedPoints under a name built
 * from the window's two wavelengths. The OK button checks the typed window and area, turns them
 * into indices into wavelengths, and hands them to addWatchedPoint. The context menu and the
 * checkboxes then remove or hide entries through that same name. The three compute functions sum a
 * spectrum over an index window to give the figures kept per point.
 */
#include "lifetest/ledlifetestform.h"
#include "ui_ledlifetestform.h"

#include "common/numerichelpers.h"
#include "common/uiseam.h"
#include "common/xcustomplot.h"

#include <QCheckBox>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>

#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Maps NaN, both infinities and negative results to 0. A zero area, whose division gives inf or
// NaN, therefore yields 0 rather than a non-finite figure.
double figureOrZero(double v)
{
    return (!std::isfinite(v) || v < 0.0) ? 0.0 : v;
}

// Marks an index window that does not fit the given vectors; unlike figureOrZero's 0, it can be
// told apart with std::isnan.
double notANumber()
{
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace

// Must run before any right-click on the table, since onWatchedPointMenuRequested uses the
// pointMenu, deleteAction and deleteAllAction created here.
void LEDLifeTestForm::setupWatchedPointTable()
{
    QTableWidget *table = ui->tableWidgetWatchedPoint;
    table->setColumnCount(1);
    table->setHorizontalHeaderLabels({QStringLiteral("监测列表")});
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Cells hold checkbox widgets rather than editable items, so in-place editing is off and rows
    // are picked one at a time for the delete action.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setFixedWidth(120);
    table->setContextMenuPolicy(Qt::CustomContextMenu);

    pointMenu = new QMenu(this);
    deleteAction = pointMenu->addAction(QIcon(QStringLiteral(":/images/delete.svg")),
                                        QStringLiteral("删除"));
    pointMenu->addSeparator();
    deleteAllAction = pointMenu->addAction(QIcon(QStringLiteral(":/images/delete_all.svg")),
                                           QStringLiteral("全删"));
    // A missing or unreadable style sheet only logs a message; the menu still works with its
    // default look.
    QFile sheet(QStringLiteral(":/stylesheet/menu_default.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        pointMenu->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    else
        qDebug() << "QMen样式表错误...";

    connect(table, &QWidget::customContextMenuRequested, this,
            &LEDLifeTestForm::onWatchedPointMenuRequested);
}

void LEDLifeTestForm::onWatchedPointMenuRequested(const QPoint &pos)
{
    QTableWidget *table = ui->tableWidgetWatchedPoint;
    // Both actions are greyed out on an empty table, and the isEnabled checks below keep a
    // disabled action that is returned anyway from acting.
    const bool hasRows = table->rowCount() > 0;
    deleteAction->setEnabled(hasRows);
    deleteAllAction->setEnabled(hasRows);
    // The menu is dispatched on the chosen action, so a real run and a test
    // answer behave the same.
    QAction *chosen = UiSeam::execMenu(pointMenu, table->mapToGlobal(pos));
    if (chosen == deleteAction && deleteAction->isEnabled())
        deleteSelectedWatchedPoint();
    else if (chosen == deleteAllAction && deleteAllAction->isEnabled())
        deleteAllWatchedPoints();
}

// Rejects non-numeric input, an empty spectrum, bounds outside the first and last wavelength, and
// a start not strictly below the end, all with the same warning; the bounds check treats
// wavelengths as ascending.
void LEDLifeTestForm::on_toolButtonWavelengthOK_clicked()
{
    bool okStart = false, okEnd = false;
    const double a = ui->lineEditWavelengthStart->text().toDouble(&okStart);
    const double b = ui->lineEditWavelengthEnd->text().toDouble(&okEnd);
    if (!okStart || !okEnd || wavelengths.isEmpty() || a < wavelengths.first()
        || b > wavelengths.last() || !(a < b)) {
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber,
                        QStringLiteral("输入错误,请重新输入"));
        return;
    }
    // The typed wavelengths become indices into wavelengths via binarySearchNearest, so the stored
    // window is a pair of sample positions.
    const int startIndex = binarySearchNearest(wavelengths.constData(), wavelengths.size(), a);
    const int endIndex = binarySearchNearest(wavelengths.constData(), wavelengths.size(), b);
    bool okArea = false;
    // An unparsable area is kept as 0. That later makes the luminance and radiance figures 0
    // through figureOrZero, since sum/0 is inf or NaN.
    double area = ui->lineEditEnergizeArea->text().toDouble(&okArea);
    if (!okArea)
        area = 0.0;
    addWatchedPoint(startIndex, endIndex, area);
}

// Silently ignores out-of-range indices and a window whose name already exists.
void LEDLifeTestForm::addWatchedPoint(int startIndex, int endIndex, double area)
{
    if (startIndex < 0 || endIndex < 0 || startIndex >= wavelengths.size()
        || endIndex >= wavelengths.size())
        return;
    // The name, e.g. 450.00~460.00 for wavelengths 450 and 460, is the map key and the objectName
    // of the cell, checkbox and graphs. Removal finds the point through the cell's name, and
    // toggling through the checkbox's name.
    const QString name = QString::number(wavelengths.at(startIndex), 'f', 2) + QLatin1Char('~')
                         + QString::number(wavelengths.at(endIndex), 'f', 2);
    if (watchedPoints.contains(name))
        return;

    QTableWidget *table = ui->tableWidgetWatchedPoint;
    const int row = table->rowCount();
    table->insertRow(row);
    auto *cell = new QWidget(table);
    cell->setObjectName(name);
    auto *cellLayout = new QHBoxLayout(cell);
    cellLayout->setContentsMargins(0, 0, 0, 0);
    cellLayout->setSpacing(0);
    auto *check = new QCheckBox(name, cell);
    check->setObjectName(name);
    check->setChecked(true);
    cellLayout->addWidget(check);
    table->setCellWidget(row, 0, cell);

    WatchedPoint point;
    point.name = name;
    point.caption = name;
    point.visible = true;
    point.startIndex = startIndex;
    point.endIndex = endIndex;
    point.area = area;

    XCustomPlot *p = ui->widgetLEDLifeTestPlot;
    const QCPScatterStyle circle =
        stampedScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::black, Qt::white, 6));
    // Each graph uses the bottom and left axes of its own axis rect, and the left axis is first
    // set to 0..upper.
    auto makeGraph = [&](QCPAxisRect *r, double upper) {
        QCPGraph *g = p->addGraph(r->axis(QCPAxis::atBottom), r->axis(QCPAxis::atLeft));
        g->setObjectName(name);
        g->setScatterStyle(circle);
        r->axis(QCPAxis::atLeft)->setRange(0, upper);
        g->rescaleValueAxis(false, false);
        return g;
    };
    point.luminanceGraph = makeGraph(lumiRect, 200000);
    point.radianceGraph = makeGraph(radiRect, 200000);
    point.eqeGraph = makeGraph(eqeRect, 10);

    // n counts the graphs on lumiRect, including the one just added. Graphs of deleted points stay
    // there, so the colour index keeps advancing after deletions and wraps after 131.
    const int n = lumiRect->graphs().size();
    const PresetRgb rgb = presetCurveColor((n - 1) % 131);
    const QPen pen(QColor(rgb.red, rgb.green, rgb.blue, 255), 1, Qt::SolidLine);
    point.luminanceGraph->setPen(pen);
    point.radianceGraph->setPen(pen);
    point.eqeGraph->setPen(pen);

    // Tracers start hidden and are clipped to their own axis rect; on_checkBoxTracer_clicked shows
    // them.
    auto makeTracer = [p](QCPAxisRect *r, QCPGraph *g) {
        auto *tracer = new QCPItemTracer(p);
        tracer->position->setAxes(r->axis(QCPAxis::atBottom), r->axis(QCPAxis::atLeft));
        tracer->setInterpolating(false);
        tracer->setStyle(QCPItemTracer::tsPlus);
        tracer->setPen(QPen(Qt::red, 1, Qt::SolidLine));
        tracer->setSize(10);
        tracer->setVisible(false);
        tracer->setClipToAxisRect(true);
        tracer->setClipAxisRect(r);
        return tracer;
    };
    // Each label hangs from its tracer's position with a zero pixel offset, on the overlay layer
    // and top-left aligned, so it moves with the tracer.
    auto makeLabel = [p](QCPAxisRect *r, QCPItemTracer *tracer) {
        auto *label = new QCPItemText(p);
        label->setLayer(QStringLiteral("overlay"));
        label->setPen(Qt::NoPen);
        label->setColor(Qt::black);
        label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->position->setType(QCPItemPosition::ptAbsolute);
        label->position->setParentAnchor(tracer->position);
        label->position->setCoords(0, 0);
        label->setVisible(false);
        label->setClipToAxisRect(true);
        label->setClipAxisRect(r);
        return label;
    };
    point.luminanceTracer = makeTracer(lumiRect, point.luminanceGraph);
    point.luminanceLabel = makeLabel(lumiRect, point.luminanceTracer);
    point.radianceTracer = makeTracer(radiRect, point.radianceGraph);
    point.radianceLabel = makeLabel(radiRect, point.radianceTracer);
    point.eqeTracer = makeTracer(eqeRect, point.eqeGraph);
    point.eqeLabel = makeLabel(eqeRect, point.eqeTracer);

    // The connection lives as long as the checkbox and passes the checkbox's objectName, which
    // equals the map key.
    watchedPoints.insert(name, point);
    connect(check, &QCheckBox::clicked, check,
            [this, check](bool checked) { onWatchedPointChecked(check->objectName(), checked); });
}

// Toggles only the three graphs, not the tracers or labels; an unknown name is ignored.
void LEDLifeTestForm::onWatchedPointChecked(const QString &name, bool checked)
{
    auto it = watchedPoints.find(name);
    if (it == watchedPoints.end())
        return;
    it->visible = checked;
    it->luminanceGraph->setVisible(checked);
    it->radianceGraph->setVisible(checked);
    it->eqeGraph->setVisible(checked);
    ui->widgetLEDLifeTestPlot->replot(QCustomPlot::rpRefreshHint);
}

// Returns false without touching the table when the row has no cell widget (logging only if asked)
// or its name is not in watchedPoints. Otherwise the graphs are emptied and hidden, the map entry
// erased and the row removed.
bool LEDLifeTestForm::removeWatchedPointAtRow(int row, bool reportMissingWidget)
{
    QTableWidget *table = ui->tableWidgetWatchedPoint;
    QWidget *cell = table->cellWidget(row, 0);
    if (!cell) {
        if (reportMissingWidget)
            qDebug() << "item error";
        return false;
    }
    auto it = watchedPoints.find(cell->objectName());
    if (it == watchedPoints.end())
        return false;
    // The graphs stay in the plot (the colour count keeps them) but give up
    // their data: nothing reads a deleted point's series again.
    for (QCPGraph *g : {it->luminanceGraph, it->radianceGraph, it->eqeGraph}) {
        g->setVisible(false);
        g->data()->clear();
    }
    ui->widgetLEDLifeTestPlot->replot(QCustomPlot::rpRefreshHint);
    watchedPoints.erase(it);
    table->removeRow(row);
    return true;
}

void LEDLifeTestForm::deleteSelectedWatchedPoint()
{
    // currentRow is -1 when no row is current, and then nothing is removed.
    const int row = ui->tableWidgetWatchedPoint->currentRow();
    if (row < 0)
        return;
    removeWatchedPointAtRow(row, true);
}

void LEDLifeTestForm::deleteAllWatchedPoints()
{
    // Rows shift up after each removal, so row 0 is removed rowCount times, with missing-widget
    // logs suppressed.
    const int rows = ui->tableWidgetWatchedPoint->rowCount();
    for (int i = 0; i < rows; ++i)
        removeWatchedPointAtRow(0, false);
}

// Sums power times luminousEfficiency over the window, weighting each term by its step from the
// previous wavelength (right-end rectangles), then scales by 683/(area·π). E.g. wavelengths
// 400,401,402, power 1,2,3, efficiency all 1, window 0..2: 1·2 + 1·3 = 5. A window outside any
// vector gives NaN, while startIndex above endIndex gives an empty sum and so 0.
double LEDLifeTestForm::computeLuminance(int startIndex, int endIndex, double area,
                                         QVector<double> wavelengths, QVector<double> power,
                                         QVector<double> luminousEfficiency)
{
    if (startIndex < 0 || endIndex >= wavelengths.size() || endIndex >= power.size()
        || endIndex >= luminousEfficiency.size())
        return notANumber();
    double sum = 0.0;
    for (int i = startIndex + 1; i <= endIndex; ++i)
        sum += (wavelengths[i] - wavelengths[i - 1]) * (power[i] * luminousEfficiency[i]);
    return figureOrZero(sum * (683.0 / (area * kPi)));
}

// Same right-end rectangle sum over power alone, divided by area times 2π; the value is logged
// before it is returned.
double LEDLifeTestForm::computeRadiance(int startIndex, int endIndex, double area,
                                        QVector<double> wavelengths, QVector<double> power)
{
    if (startIndex < 0 || endIndex >= wavelengths.size() || endIndex >= power.size())
        return notANumber();
    double sum = 0.0;
    for (int i = startIndex + 1; i <= endIndex; ++i)
        sum += (wavelengths[i] - wavelengths[i - 1]) * power[i];
    const double radiance = figureOrZero(sum / (area * kTwoPi));
    qDebug("辐亮度:%0.2f", radiance);
    return radiance;
}

// Weights each power sample by its wavelength as well as its step, then applies the fixed factor
// and 100; no area enters this figure.
double LEDLifeTestForm::computeEQEFigure(int startIndex, int endIndex, QVector<double> wavelengths,
                                         QVector<double> power)
{
    if (startIndex < 0 || endIndex >= wavelengths.size() || endIndex >= power.size())
        return notANumber();
    double sum = 0.0;
    for (int i = startIndex + 1; i <= endIndex; ++i)
        sum += (wavelengths[i] - wavelengths[i - 1]) * (wavelengths[i] * power[i]);
    return figureOrZero(sum * 8.0656071960579e-7 * 100);
}
