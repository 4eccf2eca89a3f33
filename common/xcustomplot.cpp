/*
 * Extends QCustomPlot with a rubber band that treats a drag ending at or left of its start as a
 * separate backward gesture. It also adds a straight-line item that draws a text label, plus
 * helpers for replacing graph data and pre-rendering scatter markers. The plot's constructor swaps
 * in the custom band and connects its acceptedReverse to processRectZoomReverse. That slot replots
 * and emits reverseReplot, but only in zoom mode. Forward drags go through QCustomPlot's own zoom,
 * followed by a queued replot and rectZoomIn.
 */
#include "common/xcustomplot.h"

#include <algorithm>
#include <cmath>

#include <QApplication>

XCPSelectionRect::XCPSelectionRect(QCustomPlot *parentPlot)
    : QCPSelectionRect(parentPlot)
{
}

void XCPSelectionRect::endSelection(QMouseEvent *event)
{
    // mRect's top-left is the press position for the whole drag.
    if (event->pos().x() > mRect.topLeft().x()) {
        // In a forward drag the base class ends the selection and emits accepted, which then zooms
        // or selects according to the mode.
        QCPSelectionRect::endSelection(event);
        return;
    }
    // Here the base is skipped, so accepted never fires. Clearing mActive ends the drag by hand.
    // For example, a press at x=200 and a release at x=120 or x=200 both come here.
    mRect.setBottomRight(event->pos());
    mActive = false;
    emit acceptedReverse(mRect, event);
}

XCustomPlot::XCustomPlot(QWidget *parent)
    : QCustomPlot(parent)
{
    auto *band = new XCPSelectionRect(this);
    if (QCPSelectionRect *old = selectionRect()) {
        // The new band copies the old band's layer, pen and brush, so it stacks and looks the same
        // once the old one is deleted.
        band->setLayer(old->layer());
        band->setPen(old->pen());
        band->setBrush(old->brush());
    }
    setSelectionRect(band); // deletes the library's own band
    // Connected once for good: setSelectionRectMode cannot be overridden, so the
    // slot checks the mode itself and a mode switch never doubles the connection.
    connect(band, &XCPSelectionRect::acceptedReverse, this, &XCustomPlot::processRectZoomReverse);
}

void XCustomPlot::processRectZoom(QRect rect, QMouseEvent *event)
{
    QCustomPlot::processRectZoom(rect, event);
    // A queued replot is merged with other replot requests into a single one on the next
    // event-loop pass.
    replot(rpQueuedReplot);
    emit rectZoomIn();
}

void XCustomPlot::processRectZoomReverse(QRect rect, QMouseEvent *event)
{
    Q_UNUSED(rect)
    Q_UNUSED(event)
    if (selectionRectMode() != QCP::srmZoom)
        return;
    replot(rpQueuedReplot); // lets the rubber band disappear
    emit reverseReplot();
}

XCPItemStraightLine::XCPItemStraightLine(QCustomPlot *parentPlot)
    : QCPItemStraightLine(parentPlot)
{
}

void XCPItemStraightLine::setText(const QString &text, double offset, int placement)
{
    mText = text;
    mTextOffset = offset;
    mTextPlacement = placement;
}

QLineF XCPItemStraightLine::visibleSegment() const
{
    const QCPVector2D start(point1->pixelPosition());
    const QCPVector2D end(point2->pixelPosition());
    // The clip rectangle is grown by the pen width, rounded up, so a thick line on the axis-rect
    // edge is not cut off. For example, a 1.5 px pen pads 2 px on each side.
    const int clipPad = qCeil(mainPen().widthF());
    return getRectClippedStraightLine(start, end - start,
                                      clipRect().adjusted(-clipPad, -clipPad, clipPad, clipPad));
}

QPoint XCPItemStraightLine::labelPosition() const
{
    if (mText.isEmpty())
        return QPoint();
    const QLineF line = visibleSegment();
    return line.isNull() ? QPoint() : labelPositionOn(line);
}

QPoint XCPItemStraightLine::labelPositionOn(const QLineF &line) const
{
    const QPoint p1 = line.p1().toPoint();
    const QPoint p2 = line.p2().toPoint();
    // With placement 0, p1 at (100,50) and offset 20 put the label at (120,40).
    if (mTextPlacement == 0)
        return QPoint(int(p1.x() + mTextOffset), p1.y() - 10);
    // With any other placement, p2.x of 300 puts the label at x 304, with y at p1.y + 10 + offset.
    return QPoint(p2.x() + 4, int(p1.y() + 10 + mTextOffset));
}

void XCPItemStraightLine::draw(QCPPainter *painter)
{
    QCPItemStraightLine::draw(painter);
    if (mText.isEmpty())
        return;
    const QLineF line = visibleSegment();
    if (line.isNull())
        return; // no visible line, no label
    painter->setPen(mainPen());
    painter->drawLine(line);
    // The label uses the application font, not a plot font.
    painter->setFont(QApplication::font());
    painter->drawText(labelPositionOn(line), mText);
}

void replaceGraphData(QCPGraph *graph, const QVector<double> &keys, const QVector<double> &values)
{
    // Both vectors are cut to their common length: 5 keys and 3 values give 3 points.
    const int n = std::min(keys.size(), values.size());
    const bool sorted = std::is_sorted(keys.cbegin(), keys.cbegin() + n);
    QSharedPointer<QCPGraphDataContainer> data = graph->data();
    if (n == 0) {
        data->clear();
    } else if (sorted && data->size() == n) {
        auto point = data->begin();
        for (int i = 0; i < n; ++i, ++point) {
            point->key = keys.at(i);
            point->value = values.at(i);
        }
    } else if (keys.size() == values.size()) {
        // The sorted flag is passed on, so setData can skip its own sort when the keys already
        // rise.
        graph->setData(keys, values, sorted);
    } else {
        graph->setData(keys.mid(0, n), values.mid(0, n), sorted);
    }
}

QCPScatterStyle stampedScatterStyle(const QCPScatterStyle &style)
{
    if (style.isNone() || style.shape() == QCPScatterStyle::ssPixmap)
        return style;
    const double penWidth = style.isPenDefined() ? std::max(1.0, style.pen().widthF()) : 1.0;
    // The pixmap is sized to hold the marker plus its pen and a spare pixel. For example, size 6
    // with pen 1 gives ceil(3.5)+1 = 5, so the pixmap is 10 by 10.
    const int half = int(std::ceil((style.size() + penWidth) / 2.0)) + 1;
    QPixmap pixmap(2 * half, 2 * half);
    pixmap.fill(Qt::transparent);
    {
        QCPPainter painter(&pixmap);
        painter.setAntialiasing(true);
        style.applyTo(&painter, QPen(Qt::black));
        // The graph stamps the pixmap at the rounded point minus half its side,
        // under its antialiasing half-pixel shift, which the raster engine
        // rounds up: a whole pixel right and down of where the shape would be.
        style.drawShape(&painter, half - 1, half - 1);
    }
    QCPScatterStyle stamped(pixmap);
    // The pixmap style keeps the marker's original size, so code that reads size() sees the same
    // value.
    stamped.setSize(style.size());
    return stamped;
}
