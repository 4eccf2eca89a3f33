/*
 * Handles the view controls of the life-test plot. Mouse press and release arm the hold timer
 * after a drag. The global-view button toggles between fitting all data and a 30-wide time window.
 * Other buttons rescale every axis, show the tracers or hide a plot row. graphSpan and
 * setWithTenthMargin compute the fit the global view uses.
 */
#include "lifetest/ledlifetestform.h"
#include "ui_ledlifetestform.h"

#include "common/xcustomplot.h"

#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// Smallest and largest finite value of a graph, by one linear pass.
bool graphSpan(const QCPGraph *graph, double *lo, double *hi)
{
    // Skips NaN and infinities; when no finite value exists, lo and hi are left unchanged and
    // false is returned. E.g. values 3, NaN, 1 give 1 and 3.
    bool any = false;
    double mn = std::numeric_limits<double>::infinity();
    double mx = -std::numeric_limits<double>::infinity();
    const QSharedPointer<QCPGraphDataContainer> data = graph->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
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

void setWithTenthMargin(QCPAxis *axis, double lo, double hi)
{
    // E.g. lo 1 and hi 3 give a margin of 0.2 and a range of 0.8 to 3.2.
    const double m = 0.1 * (hi - lo);
    axis->setRange(lo - m, hi + m); // refused by the library when lo == hi
}

} // namespace

void LEDLifeTestForm::onPlotMousePress(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mousePressed = true;
}

void LEDLifeTestForm::onPlotMouseRelease(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The hold timer starts only when the left button was pressed and plotDragged is set; both
    // flags are then cleared.
    if (mousePressed && plotDragged)
        holdTimer->start(holdIntervalMs);
    mousePressed = false;
    plotDragged = false;
}

void LEDLifeTestForm::on_toolButtonGlobalView_clicked()
{
    QToolButton *button = ui->toolButtonGlobalView;
    // The test counts as running while the start button reads 暂停.
    const bool running = ui->toolButtonStartTest->text() == QStringLiteral("暂停");
    XCustomPlot *p = ui->widgetLEDLifeTestPlot;
    // The button's text stores the mode: any text other than 当前视野 means the fitted view is being
    // entered.
    if (button->text() != QStringLiteral("当前视野")) {
        button->setText(QStringLiteral("当前视野"));
        button->setToolTip(QStringLiteral("当前时段"));
        setIconProperty(button, QStringLiteral(":/images/current_view.svg"));
        if (running)
            holdTimer->start(holdIntervalMs);

        double lo = 0.0, hi = 0.0;
        if (graphSpan(voltGraph, &lo, &hi))
            setWithTenthMargin(voltRect->axis(QCPAxis::atLeft), lo, hi);
        if (graphSpan(currGraph, &lo, &hi))
            setWithTenthMargin(currRect->axis(QCPAxis::atLeft), lo, hi);
        // Only the luminance of visible points is fitted, over their joint span; the radiance and
        // EQE axes keep their ranges.
        bool anyPoint = false;
        double pointLo = std::numeric_limits<double>::infinity();
        double pointHi = -std::numeric_limits<double>::infinity();
        for (const WatchedPoint &point : qAsConst(watchedPoints)) {
            if (!point.luminanceGraph->visible())
                continue;
            if (graphSpan(point.luminanceGraph, &lo, &hi)) {
                anyPoint = true;
                pointLo = std::min(pointLo, lo);
                pointHi = std::max(pointHi, hi);
            }
        }
        if (anyPoint)
            setWithTenthMargin(lumiRect->axis(QCPAxis::atLeft), pointLo, pointHi);

        // First key of the voltage graph, last key of the current graph.
        const QSharedPointer<QCPGraphDataContainer> volt = voltGraph->data();
        const QSharedPointer<QCPGraphDataContainer> curr = currGraph->data();
        if (!volt->isEmpty() || !curr->isEmpty()) {
            const double first = std::trunc(!volt->isEmpty() ? volt->constBegin()->key
                                                             : curr->constBegin()->key);
            const double last = std::trunc(!curr->isEmpty() ? (curr->constEnd() - 1)->key
                                                            : (volt->constEnd() - 1)->key);
            // The range ends 10 after the last truncated key: first 100.7 and last 250.3 give 100
            // to 260.
            setTimeRange(QCPRange(first, first + (last - first) + 10));
        }
        p->replot(QCustomPlot::rpRefreshHint);
    } else {
        button->setText(QStringLiteral("全局视野"));
        button->setToolTip(QStringLiteral("全时段预览"));
        setIconProperty(button, QStringLiteral(":/images/global_view.svg"));
        // Leaving the fitted view, a stopped test gets a 30-wide window from storedXRange.lower,
        // while a running one only stops the hold timer.
        if (!running) {
            setTimeRange(QCPRange(storedXRange.lower, storedXRange.lower + 30));
            p->replot(QCustomPlot::rpRefreshHint);
        } else {
            holdTimer->stop();
        }
    }
}

void LEDLifeTestForm::on_toolButtonFullScale_clicked()
{
    // Each axis is rescaled first, then the plot is redrawn once.
    fullScaleCurr();
    fullScaleVolt();
    fullScaleLumi();
    fullScaleRadi();
    fullScaleEQE();
    ui->widgetLEDLifeTestPlot->replot(QCustomPlot::rpRefreshHint);
}

void LEDLifeTestForm::on_toolButtonYAxisAuto_clicked()
{
    autoScaleCurr(true);
    autoScaleVolt(true);
    autoScaleLumi(true);
    autoScaleRadi(true);
    autoScaleEQE(true);
    ui->widgetLEDLifeTestPlot->replot(QCustomPlot::rpRefreshHint);
}

void LEDLifeTestForm::on_checkBoxTracer_clicked(bool checked)
{
    // Switches the fixed tracers, labels and marker lines together with every point's tracers and
    // labels, whether the point is visible or not.
    for (QCPAbstractItem *item :
         {static_cast<QCPAbstractItem *>(voltTracer), static_cast<QCPAbstractItem *>(voltTracerLabel),
          static_cast<QCPAbstractItem *>(voltMarkerLine), static_cast<QCPAbstractItem *>(currTracer),
          static_cast<QCPAbstractItem *>(currTracerLabel),
          static_cast<QCPAbstractItem *>(currMarkerLine),
          static_cast<QCPAbstractItem *>(lumiMarkerLine),
          static_cast<QCPAbstractItem *>(radiMarkerLine),
          static_cast<QCPAbstractItem *>(eqeMarkerLine)})
        item->setVisible(checked);
    for (const WatchedPoint &point : qAsConst(watchedPoints)) {
        point.luminanceTracer->setVisible(checked);
        point.luminanceLabel->setVisible(checked);
    }
    for (const WatchedPoint &point : qAsConst(watchedPoints)) {
        point.radianceTracer->setVisible(checked);
        point.radianceLabel->setVisible(checked);
    }
    for (const WatchedPoint &point : qAsConst(watchedPoints)) {
        point.eqeTracer->setVisible(checked);
        point.eqeLabel->setVisible(checked);
    }
    ui->widgetLEDLifeTestPlot->replot(QCustomPlot::rpRefreshHint);
}

void LEDLifeTestForm::onOutputMode(int mode)
{
    // Mode 0 hides the layout element in row 1 and mode 1 the one in row 0. Other modes only
    // replot, and nothing here shows a hidden element again.
    QCPLayoutGrid *grid = ui->widgetLEDLifeTestPlot->plotLayout();
    if (mode == 0) {
        if (QCPLayoutElement *e = grid->element(1, 0))
            e->setVisible(false);
    } else if (mode == 1) {
        if (QCPLayoutElement *e = grid->element(0, 0))
            e->setVisible(false);
    }
    ui->widgetLEDLifeTestPlot->replot(QCustomPlot::rpRefreshHint);
}
