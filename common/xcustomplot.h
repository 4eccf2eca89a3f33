#ifndef XCUSTOMPLOT_H
#define XCUSTOMPLOT_H

#include <qcustomplot.h>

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
};

// Straight-line item that can carry a text label beside the line.
class XCPItemStraightLine : public QCPItemStraightLine
{
public:
    explicit XCPItemStraightLine(QCustomPlot *parentPlot);

    // Empty text removes the label; the caller replots.
    void setText(const QString &text, double offset, int placement);
    QString text() const { return mText; }
    double textOffset() const { return mTextOffset; }
    int textPlacement() const { return mTextPlacement; }

private:
    QString mText;
    double mTextOffset = 0.0;
    int mTextPlacement = 0;
};

#endif // XCUSTOMPLOT_H
