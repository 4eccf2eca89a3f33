/*
 * Busy indicator: an 80 ms timer advances the segment angle by 30 degrees and repaints. One full
 * turn therefore takes 12 ticks, or 960 ms. paintEvent draws a white disc, a 60-degree cyan pie at
 * the current angle, then a white inner disc with the text, all scaled to the widget. Pressing and
 * dragging with the left button moves the top-level window.
 */
#include "common/xprogresswait.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

XProgressWait::XProgressWait(QWidget *parent)
    : QWidget(parent)
    , mTimer(new QTimer(this)) // a child: it stops and goes with the overlay
{
    connect(mTimer, &QTimer::timeout, this, &XProgressWait::updateValue);
    mTimer->start(80);
}

void XProgressWait::setText(QString text)
{
    mText = text;
}

void XProgressWait::updateValue()
{
    // The angle stays within 0 to 330, in steps of 30.
    mAngle = (mAngle + 30) % 360;
    update();
}

void XProgressWait::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The gap between the cursor and the window's top-left is taken at the press. Keeping it
    // constant holds the grabbed point under the cursor while moving.
    mDragOffset = event->globalPos() - window()->pos();
    event->accept();
}

void XProgressWait::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    window()->move(event->globalPos() - mDragOffset);
    event->accept();
}

void XProgressWait::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    // Drawn in a 150-unit square centred on the widget.
    painter.translate(width() / 2, height() / 2);
    // The scale fits 150 units into the shorter side. For example, a 300x200 widget gives 200/150
    // ≈ 1.33, so the 100-unit outer disc is about 133 px wide.
    const qreal scale = std::min(width(), height()) / 150.0;
    painter.scale(scale, scale);

    const QRectF outer(-50, -50, 100, 100);
    const QRectF inner(-35, -35, 70, 70);

    painter.setPen(QPen(Qt::cyan, 1));
    painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    painter.drawEllipse(outer);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(Qt::cyan, Qt::SolidPattern));
    // QPainter angles are in sixteenths of a degree, counter-clockwise from three o'clock, so
    // 60*16 spans 60 degrees.
    painter.drawPie(outer, mAngle * 16, 60 * 16);

    painter.setPen(QPen(Qt::cyan, 1));
    painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    // The inner disc covers the centre of the pie, leaving only a ring segment visible.
    painter.drawEllipse(inner);

    QFont font = painter.font();
    font.setPixelSize(8);
    painter.setFont(font);
    painter.setPen(Qt::gray);
    painter.drawText(inner, Qt::AlignCenter, mText);
}
