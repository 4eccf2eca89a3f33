/*
 * Builds and drives the life-test form's plot: five stacked axis rects for voltage, current,
 * luminance, radiance and EQE, whose time axes are linked so they always show the same window.
 * setupPlot creates the rects, the voltage and current graphs, their tracers and labels, and a
 * dashed marker line per rect; the rect pointers it stores are used by every other method here.
 * Dragging or zooming one value axis pans the others proportionally unless auto-scaling is on. The
 * scale operations derive value ranges from finite data through finiteSpan and lifeTestRange,
 * either over all data or only over the visible time window. Mouse moves snap tracers and marker
 * lines to the data point nearest the cursor.
 */
#include "lifetest/ledlifetestform.h"
#include "ui_ledlifetestform.h"

#include "common/xcustomplot.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Sheet text up to the first NUL byte; a null string when the resource does not open.
QString readSheet(const QString &path, bool *ok)
{
    // ok reports only whether the resource opened; an opened but empty sheet still yields ok true
    // and an empty string.
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    if (!*ok)
        return QString();
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    file.close();
    return QString::fromUtf8(bytes);
}

// Smallest and largest finite value of data points with key in [begin, end).
bool finiteSpan(QCPGraphDataContainer::const_iterator begin,
                QCPGraphDataContainer::const_iterator end, double *lo, double *hi)
{
    // NaN and infinite values are skipped; when nothing finite is found, lo and hi are left
    // untouched and false is returned.
    bool any = false;
    double mn = std::numeric_limits<double>::infinity();
    double mx = -std::numeric_limits<double>::infinity();
    for (auto it = begin; it != end; ++it) {
        const double v = it->value;
        if (!std::isfinite(v))
            continue;
        any = true;
        if (v < mn)
            mn = v;
        if (v > mx)
            mx = v;
    }
    if (any) {
        *lo = mn;
        *hi = mx;
    }
    return any;
}

QCPAxis *timeAxis(QCPAxisRect *r)
{
    return r->axis(QCPAxis::atBottom);
}

QCPAxis *valueAxis(QCPAxisRect *r)
{
    return r->axis(QCPAxis::atLeft);
}

} // namespace

// Pads a data span into an axis range. A span below one part in 1e12 of the values counts as flat:
// near zero it becomes (-1, 1), otherwise it is widened by half the value, e.g. lo = hi = 4 gives
// (2, 6). Any other span gets 10% margin each side: lo 2, hi 12 gives m = 1 and (1, 13); lo 0, hi
// 5 is not flat (the test's right side is 0) and gives (-0.5, 5.5).
QCPRange lifeTestRange(double lo, double hi)
{
    if (std::fabs(lo - hi) * 1e12 <= std::min(std::fabs(lo), std::fabs(hi))) {
        if (std::fabs(lo) <= 1e-12)
            return QCPRange(-1.0, 1.0);
        return QCPRange(lo - lo / 2.0, hi + lo / 2.0);
    }
    const double m = (hi - lo) / 10.0;
    return QCPRange(lo - m, hi + m);
}

XCustomPlot *LEDLifeTestForm::plot() const
{
    return ui->widgetLEDLifeTestPlot;
}

// Row order matches the layout rows set in setupPlot: 0 voltage, 1 current, 2 luminance, 3
// radiance, 4 EQE; any other row returns null.
QCPAxisRect *LEDLifeTestForm::rect(int row) const
{
    const QCPAxisRect *rects[] = {voltRect, currRect, lumiRect, radiRect, eqeRect};
    return row >= 0 && row < 5 ? const_cast<QCPAxisRect *>(rects[row]) : nullptr;
}

XCPItemStraightLine *LEDLifeTestForm::markerLine(int row) const
{
    XCPItemStraightLine *lines[] = {voltMarkerLine, currMarkerLine, lumiMarkerLine,
                                    radiMarkerLine, eqeMarkerLine};
    return row >= 0 && row < 5 ? lines[row] : nullptr;
}

// Each sheet is applied only when its resource opened; a failure is just logged and leaves those
// widgets with their default look.
void LEDLifeTestForm::loadStyleSheets()
{
    bool ok = false;
    QString text = readSheet(QStringLiteral(":/stylesheet/toolbutton_mini.qss"), &ok);
    if (ok) {
        for (QWidget *w : QList<QWidget *>{ui->toolButtonStartTest, ui->toolButtonStopTest,
                           ui->toolButtonResetTest, ui->toolButtonExport, ui->toolButtonGlobalView,
                           ui->toolButtonYAxisAuto, ui->toolButtonWavelengthOK,
                           ui->toolButtonFullScale})
            w->setStyleSheet(text);
        // Icons are set only when the tool button sheet loaded; toolButtonWavelengthOK takes the
        // sheet but gets no icon here.
        ui->toolButtonStartTest->setProperty("icon", QIcon(QStringLiteral(":/images/start_test.svg")));
        ui->toolButtonStopTest->setProperty("icon", QIcon(QStringLiteral(":/images/stop_test.svg")));
        ui->toolButtonResetTest->setProperty("icon", QIcon(QStringLiteral(":/images/reset_test.svg")));
        ui->toolButtonExport->setProperty("icon", QIcon(QStringLiteral(":/images/export.svg")));
        ui->toolButtonGlobalView->setProperty("icon",
                                              QIcon(QStringLiteral(":/images/global_view.svg")));
        ui->toolButtonYAxisAuto->setProperty("icon",
                                             QIcon(QStringLiteral(":/images/scale_y_auto.svg")));
        ui->toolButtonFullScale->setProperty("icon",
                                             QIcon(QStringLiteral(":/images/scale_default.svg")));
    } else {
        qDebug() << "QToolButton样式表错误...";
    }

    text = readSheet(QStringLiteral(":/stylesheet/checkbox_default.qss"), &ok);
    if (ok) {
        ui->checkBoxTracer->setStyleSheet(text);
        ui->checkBoxYAutoScale->setStyleSheet(text);
    } else {
        qDebug() << "QCheckBox样式表错误...";
    }

    text = readSheet(QStringLiteral(":/stylesheet/lineedit_default.qss"), &ok);
    if (ok) {
        for (QWidget *w : QList<QWidget *>{ui->lineEditSMUValue, ui->lineEditSetFrequency,
                           ui->lineEditAddWatchedPoint, ui->lineEditWavelengthStart,
                           ui->lineEditWavelengthEnd, ui->lineEditEnergizeArea})
            w->setStyleSheet(text);
    } else {
        qDebug() << "QLineEdit样式表错误...";
    }

    text = readSheet(QStringLiteral(":/stylesheet/combobox_default.qss"), &ok);
    if (ok) {
        for (QWidget *w : QList<QWidget *>{ui->comboBoxSMUMode, ui->comboBoxOutputVoltageUnit,
                           ui->comboBoxOutputCurrentUnit})
            w->setStyleSheet(text);
    } else {
        qDebug() << "QComboBox样式表错误...";
    }

    text = readSheet(QStringLiteral(":/stylesheet/label_mini.qss"), &ok);
    if (ok) {
        for (QWidget *w : QList<QWidget *>{ui->labelUpdateFre, ui->labelUpdateFreUnit, ui->labelEnergizeArea})
            w->setStyleSheet(text);
    } else {
        qDebug() << "QLabel样式表错误...";
    }

    text = readSheet(QStringLiteral(":/stylesheet/frame_default.qss"), &ok);
    if (ok)
        ui->frameLEDLifeTestFunc->setStyleSheet(text);
    else
        qDebug() << "QFrame样式表错误...";
}

void LEDLifeTestForm::setupPlot()
{
    XCustomPlot *p = ui->widgetLEDLifeTestPlot;
    // Deletes the default axis rect and legend; the plot's default axis and
    // legend pointers become null, so only the five rects' axes are used.
    p->plotLayout()->clear();
    // Long tests put millions of points in view; one polyline per graph draws
    // them several times faster.
    p->setPlottingHint(QCP::phFastPolylines, true);
    p->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables
                       | QCP::iSelectAxes | QCP::iSelectLegend);

    QFont labelFont = font();
    // Weight 75 is Qt's bold weight.
    labelFont.setWeight(75);

    const char *names[] = {"Volt", "Curr", "Lumi", "Radi", "EQE"};
    const QString labels[] = {QStringLiteral("电压[V]"), QStringLiteral("电流[mA]"),
                              QStringLiteral("光亮度[cd/m²]"), QStringLiteral("辐亮度[W/(sr*m²)]"),
                              QStringLiteral("EQE[%]")};
    QCPAxisRect *rects[5];
    for (int i = 0; i < 5; ++i) {
        // The true argument gives each rect its four default axes; only the bottom and left ones
        // are configured below.
        rects[i] = new QCPAxisRect(p, true);
        rects[i]->setObjectName(QString::fromLatin1(names[i]));
    }
    voltRect = rects[0];
    currRect = rects[1];
    lumiRect = rects[2];
    radiRect = rects[3];
    eqeRect = rects[4];

    for (int i = 0; i < 5; ++i) {
        QCPAxis *t = timeAxis(rects[i]);
        t->setTickLabels(true);
        t->setTickLabelRotation(40);
        // With right alignment 0 is the upper end and 30 the span, so every time axis starts at
        // (-30, 0).
        t->setRange(0, 30, Qt::AlignRight);
        // Only the bottom (EQE) panel shows its time axis; the others share it through the range
        // links.
        t->setVisible(rects[i] == eqeRect);
        QCPAxis *v = valueAxis(rects[i]);
        v->setLabel(labels[i]);
        v->setLabelFont(labelFont);
        v->setOffset(10);
    }
    // Keeps that starting window, (-30, 0), for later use.
    storedXRange = timeAxis(eqeRect)->range();

    for (QCPAxisRect *r : rects) {
        for (QCPAxis *a : r->axes()) {
            a->setLayer(QStringLiteral("axes"));
            a->grid()->setLayer(QStringLiteral("grid"));
        }
    }

    // Only voltage and current have fixed graphs; the other three panels take their graphs from
    // the watched points.
    voltGraph = p->addGraph(timeAxis(voltRect), valueAxis(voltRect));
    valueAxis(voltRect)->setRange(0, 20);
    voltGraph->rescaleValueAxis();
    // Stamped markers: a whole-test view draws hundreds of thousands of them.
    voltGraph->setScatterStyle(
        stampedScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, Qt::black, Qt::white, 6)));
    voltGraph->setPen(QPen(QColor(255, 79, 98), 2, Qt::SolidLine));

    currGraph = p->addGraph(timeAxis(currRect), valueAxis(currRect));
    valueAxis(currRect)->setRange(0, 20);
    currGraph->rescaleValueAxis();
    currGraph->setScatterStyle(stampedScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, Qt::black, 6)));
    currGraph->setPen(QPen(QColor(28, 214, 114), 2, Qt::SolidLine));

    // Rects are inserted only after their axes are set up; the stretch factors make the radiance
    // row (row 3) three times as tall as each other row.
    QCPLayoutGrid *grid = p->plotLayout();
    for (int i = 0; i < 5; ++i)
        grid->addElement(i, 0, rects[i]);
    grid->setRowSpacing(0);
    grid->setRowStretchFactors({1, 1, 1, 3, 1});

    for (QCPAxisRect *r : rects) {
        r->setAutoMargins(QCP::msNone);
        // The 80 px bottom margin on EQE leaves room for the rotated tick labels of the one
        // visible time axis; the other rects sit flush against each other.
        r->setMargins(r == eqeRect ? QMargins(90, 0, 10, 80) : QMargins(90, 0, 10, 10));
    }

    // Non-interpolating tracers snap to the nearest existing data point instead of an interpolated
    // value, and clipping keeps each tracer inside its own rect.
    auto makeTracer = [p](QCPAxisRect *r, QCPGraph *g, const QPen &pen) {
        auto *tracer = new QCPItemTracer(p);
        tracer->position->setAxes(timeAxis(r), valueAxis(r));
        tracer->setInterpolating(false);
        tracer->setStyle(QCPItemTracer::tsPlus);
        tracer->setPen(pen);
        tracer->setVisible(false);
        tracer->setClipToAxisRect(true);
        tracer->setClipAxisRect(r);
        return tracer;
    };
    // The label is positioned in pixels relative to the tracer, so with (0, 0) its top-left corner
    // rides on the tracer point.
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
    // Both points share key 0 and differ only in value, giving a vertical line; moving both keys
    // together later slides it along the time axis.
    auto makeLine = [p](QCPAxisRect *r) {
        auto *line = new XCPItemStraightLine(p);
        line->setPen(QPen(QColor(83, 112, 255), 2, Qt::DashLine));
        line->setClipToAxisRect(true);
        line->setClipAxisRect(r);
        line->point1->setType(QCPItemPosition::ptPlotCoords);
        line->point2->setType(QCPItemPosition::ptPlotCoords);
        line->point1->setAxes(timeAxis(r), valueAxis(r));
        line->point2->setAxes(timeAxis(r), valueAxis(r));
        line->point1->setCoords(0, 1);
        line->point2->setCoords(0, 0);
        line->setVisible(false);
        return line;
    };

    // Only voltage and current get a form-level tracer and label; the other panels use the tracers
    // and labels each watched point carries.
    voltTracer = makeTracer(voltRect, voltGraph, QPen(QColor(83, 112, 255), 2));
    voltTracerLabel = makeLabel(voltRect, voltTracer);
    voltMarkerLine = makeLine(voltRect);
    currTracer = makeTracer(currRect, currGraph, QPen(Qt::red, 1));
    currTracerLabel = makeLabel(currRect, currTracer);
    currMarkerLine = makeLine(currRect);
    lumiMarkerLine = makeLine(lumiRect);
    radiMarkerLine = makeLine(radiRect);
    eqeMarkerLine = makeLine(eqeRect);

    p->replot(QCustomPlot::rpRefreshHint);

    // Each of the five time axes drives the other four, 20 connections in all; the echo dies out
    // because QCustomPlot emits no change when an axis is set to the range it already has.
    const auto rangeOne = qOverload<const QCPRange &>(&QCPAxis::rangeChanged);
    const auto setRangeOne = qOverload<const QCPRange &>(&QCPAxis::setRange);
    for (QCPAxisRect *from : rects)
        for (QCPAxisRect *to : rects)
            if (from != to)
                connect(timeAxis(from), rangeOne, timeAxis(to), setRangeOne);

    // The two-argument signal supplies the old range, which moveValueAxes needs to work out the
    // proportional shift.
    const auto rangeTwo = qOverload<const QCPRange &, const QCPRange &>(&QCPAxis::rangeChanged);
    connect(valueAxis(voltRect), rangeTwo, this, &LEDLifeTestForm::onYVoltRangeChanged);
    connect(valueAxis(currRect), rangeTwo, this, &LEDLifeTestForm::onYCurrRangeChanged);
    connect(valueAxis(lumiRect), rangeTwo, this, &LEDLifeTestForm::onYLightRangeChanged);
    connect(valueAxis(radiRect), rangeTwo, this, &LEDLifeTestForm::onYRadianceRangeChanged);
    connect(valueAxis(eqeRect), rangeTwo, this, &LEDLifeTestForm::onYEQERangeChanged);

    connect(p, &QCustomPlot::mousePress, this, &LEDLifeTestForm::onPlotMousePress);
    connect(p, &QCustomPlot::mouseRelease, this, &LEDLifeTestForm::onPlotMouseRelease);
    connect(p, &QCustomPlot::mouseMove, this, &LEDLifeTestForm::onPlotMouseMove);
}

// Signals of the moved axes are blocked so their own range handlers do not fire and move the rest
// again.
void LEDLifeTestForm::moveValueAxes(const QList<QCPAxis *> &axes, const QCPRange &newRange,
                                    const QCPRange &oldRange)
{
    for (QCPAxis *a : axes)
        a->blockSignals(true);
    if (!yAutoScale) {
        // f is the lower edge's shift as a fraction of the old span: old (0, 10) to new (2, 12)
        // gives f = 0.2, so an axis at (0, 100) moves by 20 to (20, 120). A zero-width old range
        // gives a non-finite f and nothing moves.
        const double f = (newRange.lower - oldRange.lower) / (oldRange.upper - oldRange.lower);
        if (std::isfinite(f)) {
            for (QCPAxis *a : axes) {
                const QCPRange r = a->range();
                const double shift = (r.upper - r.lower) * f;
                a->setRange(r.lower + shift, r.upper + shift);
            }
        }
        ui->widgetLEDLifeTestPlot->replot(QCustomPlot::rpRefreshHint);
    }
    for (QCPAxis *a : axes)
        a->blockSignals(false);
}

void LEDLifeTestForm::onYVoltRangeChanged(QCPRange new_range, QCPRange old_range)
{
    // The radiance axis is not in this list; only onYRadianceRangeChanged moves all four other
    // value axes.
    moveValueAxes({valueAxis(currRect), valueAxis(lumiRect), valueAxis(eqeRect)}, new_range,
                  old_range);
}

void LEDLifeTestForm::onYCurrRangeChanged(QCPRange new_range, QCPRange old_range)
{
    moveValueAxes({valueAxis(voltRect), valueAxis(lumiRect), valueAxis(eqeRect)}, new_range,
                  old_range);
}

void LEDLifeTestForm::onYLightRangeChanged(QCPRange new_range, QCPRange old_range)
{
    moveValueAxes({valueAxis(voltRect), valueAxis(currRect), valueAxis(eqeRect)}, new_range,
                  old_range);
}

void LEDLifeTestForm::onYRadianceRangeChanged(QCPRange new_range, QCPRange old_range)
{
    moveValueAxes({valueAxis(voltRect), valueAxis(currRect), valueAxis(lumiRect),
                   valueAxis(eqeRect)},
                  new_range, old_range);
}

void LEDLifeTestForm::onYEQERangeChanged(QCPRange new_range, QCPRange old_range)
{
    moveValueAxes({valueAxis(voltRect), valueAxis(currRect), valueAxis(lumiRect)}, new_range,
                  old_range);
}

void LEDLifeTestForm::setTimeRange(const QCPRange &range)
{
    // The links carry the range to the other four time axes.
    timeAxis(eqeRect)->setRange(range);
}

// ---- scale operations ----

void LEDLifeTestForm::fullScaleGraph(QCPAxisRect *axisRect, QCPGraph *graph)
{
    // Empty data or data with no finite value leaves both axes unchanged; finiteSpan succeeding
    // also guarantees constEnd() - 1 exists.
    const QSharedPointer<QCPGraphDataContainer> data = graph->data();
    double lo = 0.0, hi = 0.0;
    if (!finiteSpan(data->constBegin(), data->constEnd(), &lo, &hi))
        return;
    valueAxis(axisRect)->setRange(lifeTestRange(lo, hi));
    // The time range runs from the first to the last stored key, even when those end points carry
    // non-finite values.
    timeAxis(axisRect)->setRange(data->constBegin()->key, (data->constEnd() - 1)->key);
}

// The member pointer picks which of each watched point's graphs is scaled, so one routine serves
// luminance, radiance and EQE.
void LEDLifeTestForm::fullScalePoints(QCPAxisRect *axisRect, QCPGraph *WatchedPoint::*graph)
{
    bool any = false;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    QCPGraph *timeSource = nullptr;
    // Null and hidden graphs are skipped, so hidden points affect neither the value span nor the
    // time range.
    for (const WatchedPoint &point : qAsConst(watchedPoints)) {
        QCPGraph *g = point.*graph;
        if (!g || !g->visible())
            continue;
        timeSource = g;
        double mn = 0.0, mx = 0.0;
        if (finiteSpan(g->data()->constBegin(), g->data()->constEnd(), &mn, &mx)) {
            any = true;
            lo = std::min(lo, mn);
            hi = std::max(hi, mx);
        }
    }
    if (!any)
        return;
    valueAxis(axisRect)->setRange(lifeTestRange(lo, hi));
    // The last visible point gives the time range; without data it leaves it.
    if (timeSource && !timeSource->data()->isEmpty())
        timeAxis(axisRect)->setRange(timeSource->data()->constBegin()->key,
                                     (timeSource->data()->constEnd() - 1)->key);
}

void LEDLifeTestForm::autoScaleGraph(QCPAxisRect *axisRect, QCPGraph *graph, bool enabled)
{
    if (!enabled)
        return;
    // Only points inside the current time window count, and only the value axis changes; the time
    // window stays as it is.
    const QCPRange window = timeAxis(axisRect)->range();
    const QSharedPointer<QCPGraphDataContainer> data = graph->data();
    double lo = 0.0, hi = 0.0;
    // With expandedRange false, the search returns no extra point beyond either edge of the
    // window.
    if (finiteSpan(data->findBegin(window.lower, false), data->findEnd(window.upper, false), &lo,
                   &hi))
        valueAxis(axisRect)->setRange(lifeTestRange(lo, hi));
}

void LEDLifeTestForm::autoScalePoints(QCPAxisRect *axisRect, QCPGraph *WatchedPoint::*graph,
                                      bool enabled)
{
    // Disabled calls return at once; the same merging as fullScalePoints is used, limited to the
    // visible window.
    if (!enabled)
        return;
    const QCPRange window = timeAxis(axisRect)->range();
    bool any = false;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const WatchedPoint &point : qAsConst(watchedPoints)) {
        QCPGraph *g = point.*graph;
        if (!g || !g->visible())
            continue;
        const QSharedPointer<QCPGraphDataContainer> data = g->data();
        double mn = 0.0, mx = 0.0;
        if (finiteSpan(data->findBegin(window.lower, false), data->findEnd(window.upper, false),
                       &mn, &mx)) {
            any = true;
            lo = std::min(lo, mn);
            hi = std::max(hi, mx);
        }
    }
    // With no finite visible value in the window from any point, the axis keeps its range.
    if (any)
        valueAxis(axisRect)->setRange(lifeTestRange(lo, hi));
}

void LEDLifeTestForm::fullScaleVolt()
{
    fullScaleGraph(voltRect, voltGraph);
}

void LEDLifeTestForm::fullScaleCurr()
{
    fullScaleGraph(currRect, currGraph);
}

void LEDLifeTestForm::fullScaleLumi()
{
    fullScalePoints(lumiRect, &WatchedPoint::luminanceGraph);
}

void LEDLifeTestForm::fullScaleRadi()
{
    fullScalePoints(radiRect, &WatchedPoint::radianceGraph);
}

void LEDLifeTestForm::fullScaleEQE()
{
    fullScalePoints(eqeRect, &WatchedPoint::eqeGraph);
}

void LEDLifeTestForm::autoScaleVolt(bool enabled)
{
    autoScaleGraph(voltRect, voltGraph, enabled);
}

void LEDLifeTestForm::autoScaleCurr(bool enabled)
{
    autoScaleGraph(currRect, currGraph, enabled);
}

void LEDLifeTestForm::autoScaleLumi(bool enabled)
{
    autoScalePoints(lumiRect, &WatchedPoint::luminanceGraph, enabled);
}

void LEDLifeTestForm::autoScaleRadi(bool enabled)
{
    autoScalePoints(radiRect, &WatchedPoint::radianceGraph, enabled);
}

void LEDLifeTestForm::autoScaleEQE(bool enabled)
{
    autoScalePoints(eqeRect, &WatchedPoint::eqeGraph, enabled);
}

// ---- cursor read-out ----

void LEDLifeTestForm::followCursor(QCPAxisRect *axisRect, XCPItemStraightLine *line,
                                   QCPGraph *WatchedPoint::*graph,
                                   QCPItemTracer *WatchedPoint::*tracer,
                                   QCPItemText *WatchedPoint::*label, int x, bool clockLabel)
{
    // Watched-point readouts follow the cursor only while the panel's marker line is shown.
    if (!line->visible())
        return;
    const double key = timeAxis(axisRect)->pixelToCoord(x);
    // k ends as the snapped key of the last graph handled; with no visible non-empty graph it
    // stays 0 and the line moves to time 0.
    double k = 0.0;
    for (const WatchedPoint &point : qAsConst(watchedPoints)) {
        QCPGraph *g = point.*graph;
        if (!g || !g->visible() || g->data()->isEmpty())
            continue;
        QCPItemTracer *t = point.*tracer;
        // The tracer is re-bound on every move, so it follows whichever graph the point currently
        // holds.
        t->setGraph(g);
        t->setGraphKey(key);
        t->updatePosition();
        const double value = t->position->value();
        k = t->position->key();
        // For EQE the key is read as Unix seconds, truncated to 32 bits, and shown as local
        // hh:mm:ss beside the value.
        if (clockLabel) {
            const QString clock = QDateTime::fromSecsSinceEpoch(
                                      static_cast<quint32>(static_cast<qint64>(k)), Qt::UTC)
                                      .toLocalTime()
                                      .toString(QStringLiteral("hh:mm:ss"));
            (point.*label)->setText(QStringLiteral("%1(%2)").arg(clock).arg(value));
        } else {
            (point.*label)->setText(QStringLiteral("(%1)").arg(value));
        }
    }
    line->point1->setCoords(k, 1);
    line->point2->setCoords(k, 0);
    // A queued replot lets the several updates of one mouse move share a single redraw.
    ui->widgetLEDLifeTestPlot->replot(QCustomPlot::rpQueuedReplot);
}

void LEDLifeTestForm::onPlotMouseMove(QMouseEvent *event)
{
    // mousePressed is set by the press handler, so any move while it is set marks the gesture as a
    // drag.
    if (mousePressed)
        plotDragged = true;
    const int x = event->pos().x();
    // Groups the voltage and current panel items so one loop handles both.
    struct Own
    {
        QCPAxisRect *rect;
        QCPGraph *graph;
        QCPItemTracer *tracer;
        QCPItemText *label;
        XCPItemStraightLine *line;
    };
    for (const Own &o : {Own{voltRect, voltGraph, voltTracer, voltTracerLabel, voltMarkerLine},
                         Own{currRect, currGraph, currTracer, currTracerLabel, currMarkerLine}}) {
        // A hidden tracer or an empty graph skips the panel; unlike followCursor, the marker
        // line's own visibility is not checked here.
        if (!o.tracer->visible() || o.graph->data()->isEmpty())
            continue;
        o.tracer->setGraph(o.graph);
        o.tracer->setGraphKey(timeAxis(o.rect)->pixelToCoord(x));
        o.tracer->updatePosition();
        o.label->setText(QStringLiteral("(%1)").arg(o.tracer->position->value()));
        const double k = o.tracer->position->key();
        o.line->point1->setCoords(k, 1);
        o.line->point2->setCoords(k, 0);
        ui->widgetLEDLifeTestPlot->replot(QCustomPlot::rpQueuedReplot);
    }
    // Only the EQE readout shows a clock time; luminance and radiance show the value alone.
    followCursor(lumiRect, lumiMarkerLine, &WatchedPoint::luminanceGraph,
                 &WatchedPoint::luminanceTracer, &WatchedPoint::luminanceLabel, x, false);
    followCursor(radiRect, radiMarkerLine, &WatchedPoint::radianceGraph,
                 &WatchedPoint::radianceTracer, &WatchedPoint::radianceLabel, x, false);
    followCursor(eqeRect, eqeMarkerLine, &WatchedPoint::eqeGraph, &WatchedPoint::eqeTracer,
                 &WatchedPoint::eqeLabel, x, true);
}
