#include "common/xcustomplot.h"

// Placeholder; the gesture and the label drawing replace it.
XCustomPlot::XCustomPlot(QWidget *parent)
    : QCustomPlot(parent)
{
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
