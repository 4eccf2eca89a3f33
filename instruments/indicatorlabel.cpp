/*
 * Draws the lamp as a filled ellipse over the whole label. For state 2 a child timer flips it
 * between blue and transparent every 500 ms.
 */
#include "instruments/indicatorlabel.h"

#include <QPainter>
#include <QTimer>

IndicatorLabel::IndicatorLabel(QWidget *parent) : QLabel(parent), m_blinkTimer(new QTimer(this))
{
    m_blinkTimer->setInterval(500);
    connect(m_blinkTimer, &QTimer::timeout, this, [this] {
        m_lit = !m_lit;
        update();
    });
}

bool IndicatorLabel::isBlinkTimerActive() const
{
    return m_blinkTimer->isActive();
}

void IndicatorLabel::setState(int state)
{
    m_state = state;
    // Any state other than 0, 1 and 2 is stored but leaves the lamp's look and timer as they were.
    if (state == 0 || state == 1) {
        m_blinking = false;
        m_lit = state == 1;
        m_blinkTimer->stop();
    } else if (state == 2) {
        m_blinking = true;
        m_lit = true;
        m_blinkTimer->start();
    }
    update();
}

void IndicatorLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor colour = m_lit ? QColor(Qt::blue) : QColor(Qt::gray);
    // While blinking, the off phase is transparent rather than grey, so the lamp flashes instead
    // of changing colour.
    if (m_blinking && !m_lit)
        colour = QColor(Qt::transparent);
    painter.setBrush(colour);
    painter.drawEllipse(rect());
}
