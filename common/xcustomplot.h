#ifndef XCUSTOMPLOT_H
#define XCUSTOMPLOT_H

#include <qcustomplot.h>

// Replaces a graph's data by the common length of keys and values (an empty one
// empties it). Rising keys are taken as sorted, and data of the same length is
// overwritten where it lies: a live curve is replaced at every measurement, and
// sorting it or filling a fresh buffer each time cost more than everything else
// its page does with a spectrum.
void replaceGraphData(QCPGraph *graph, const QVector<double> &keys, const QVector<double> &values);

// The same marker as a pre-rendered pixmap (shape, size, pen and brush drawn
// antialiased once). Graphs with hundreds of thousands of points in view stamp
// it instead of filling a path per point, several times faster; the marker lands
// on whole pixels, at most half a pixel from its exact spot. Styles without a
// drawable shape (none, pixmap) are returned as they are.
QCPScatterStyle stampedScatterStyle(const QCPScatterStyle &style);

// Rubber band that tells a backward drag (release not right of the press) apart:
// it emits acceptedReverse instead of accepted, so nothing zooms or selects.
class XCPSelectionRect : public QCPSelectionRect
{
    Q_OBJECT
public:
    explicit XCPSelectionRect(QCustomPlot *parentPlot);

signals:
    void acceptedReverse(const QRect &rect, QMouseEvent *event);

protected:
    void endSelection(QMouseEvent *event) override;
};

// QCustomPlot with a backward rubber-band gesture: a right-to-left drag in zoom
// mode emits reverseReplot() instead of zooming. Every plot of the program uses it.
class XCustomPlot : public QCustomPlot
{
    Q_OBJECT
public:
    explicit XCustomPlot(QWidget *parent = nullptr);

signals:
    void reverseReplot();
    void rectZoomIn();

protected slots:
    void processRectZoom(QRect rect, QMouseEvent *event) override;
    virtual void processRectZoomReverse(QRect rect, QMouseEvent *event);
};

// Straight-line item that can carry a text label beside the line.
// Placement 0: offset pixels right of p1 and 10 above it (horizontal lines);
// any other placement: 4 pixels right of p2, 10 + offset below p1 (vertical lines).
class XCPItemStraightLine : public QCPItemStraightLine
{
    Q_OBJECT
public:
    explicit XCPItemStraightLine(QCustomPlot *parentPlot);

    // Empty text removes the label; the caller replots.
    void setText(const QString &text, double offset, int placement);
    QString text() const { return mText; }
    double textOffset() const { return mTextOffset; }
    int textPlacement() const { return mTextPlacement; }

    // Baseline start of the label for the current axes, or a null point when
    // nothing would be drawn (no text, or the line is outside the clip rectangle).
    QPoint labelPosition() const;

protected:
    void draw(QCPPainter *painter) override;

private:
    QLineF visibleSegment() const;
    QPoint labelPositionOn(const QLineF &line) const;

    QString mText;
    double mTextOffset = 0.0;
    int mTextPlacement = 0;
};

#endif // XCUSTOMPLOT_H
