/*
 * Paints calibration-table cells without a focus frame, centring columns 0 to 4 and sizing them to
 * their text. It also filters mouse events inside a fixed 20 × 20 square near each cell's top-left
 * corner before QStyledItemDelegate sees them.
 */
#include "acquisition/informationitemdelegate.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QRect>

InformationItemDelegate::InformationItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void InformationItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    // Works on a copy, so the focus state is cleared without touching the caller's option.
    opt.state &= ~QStyle::State_HasFocus;
    if (index.column() >= 0 && index.column() <= 4)
        opt.displayAlignment = Qt::AlignCenter;
    QStyledItemDelegate::paint(painter, opt, index);
}

QSize InformationItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.column() >= 0 && index.column() <= 4) {
        const QString text = index.data(Qt::DisplayRole).toString();
        // Width is the display text's advance in the option font plus 10 px of padding; height
        // stays at the base size.
        size.setWidth(QFontMetrics(option.font).horizontalAdvance(text) + 10);
    }
    return size;
}

bool InformationItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                          const QStyleOptionViewItem &option,
                                          const QModelIndex &index)
{
    // The square starts 15 px right and 5 px below the cell's top-left corner, with 20 px sides.
    const QRect square(option.rect.left() + 15, option.rect.top() + 5, 20, 20);
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
                       || type == QEvent::MouseMove || type == QEvent::MouseButtonDblClick;
    // Inside the square, release and move are claimed as handled and a press is refused without
    // calling the base class. A double-click goes to the base class but is still reported as
    // unhandled.
    if (mouse && square.contains(static_cast<QMouseEvent *>(event)->pos())) {
        if (type == QEvent::MouseButtonRelease || type == QEvent::MouseMove)
            return true;
        if (type == QEvent::MouseButtonPress)
            return false;
        QStyledItemDelegate::editorEvent(event, model, option, index);
        return false;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
