#include "mainwindow/columnscrollarea.h"

#include <QEvent>
#include <QScrollBar>

ColumnScrollArea::ColumnScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar's showing changes the width the column asks for.
    verticalScrollBar()->installEventFilter(this);
}

int ColumnScrollArea::extraWidth() const
{
    int extra = 2 * frameWidth();
    if (verticalScrollBar()->isVisibleTo(this))
        extra += verticalScrollBar()->sizeHint().width();
    return extra;
}

QSize ColumnScrollArea::minimumSizeHint() const
{
    QSize size = QScrollArea::minimumSizeHint();
    if (const QWidget *contents = widget())
        size.setWidth(qMax(size.width(), contents->minimumSizeHint().width() + extraWidth()));
    return size;
}

QSize ColumnScrollArea::sizeHint() const
{
    QSize size = QScrollArea::sizeHint();
    if (const QWidget *contents = widget())
        size.setWidth(contents->sizeHint().width() + extraWidth());
    return size.expandedTo(minimumSizeHint());
}

bool ColumnScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // QScrollArea watches its contents too: their layout changed (a device panel
    // added or collapsed), or the scroll bar came or went, and the column's width
    // follows.
    if ((watched == widget() && event->type() == QEvent::LayoutRequest)
        || (watched == verticalScrollBar()
            && (event->type() == QEvent::Show || event->type() == QEvent::Hide)))
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}
