/*
 * Item delegate for a table. In the first nine columns it centres the text, drops the focus frame
 * and sizes each column to its text. It claims mouse releases and moves inside a 20 by 20 square
 * near each cell's left edge. The constructor routes three signals to slots that log the index and
 * show an information box through UiSeam.
 */
#include "eqe/eqeitemdelegate.h"

#include "common/uiseam.h"

#include <QDebug>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QRect>

namespace {
// This limit applies to columns 0 through 8 in paint and sizeHint.
const int kColumns = 9;
}

EQEItemDelegate::EQEItemDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    // String-based connections are checked only at run time, so a misspelt name fails with a
    // warning rather than a compile error.
    connect(this, SIGNAL(signals1(QModelIndex)), this, SLOT(showMessage1(QModelIndex)));
    connect(this, SIGNAL(signals2(QModelIndex)), this, SLOT(showMessage2(QModelIndex)));
    connect(this, SIGNAL(signals3(QModelIndex)), this, SLOT(showMessage3(QModelIndex)));
}

void EQEItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    QStyleOptionViewItem copy(option);
    initStyleOption(&copy, index);
    // Clearing the flag on the copy stops the style from drawing a focus rectangle, while the
    // caller's option stays unchanged.
    if (option.state & QStyle::State_HasFocus)
        copy.state &= ~QStyle::State_HasFocus;
    if (index.column() >= 0 && index.column() < kColumns)
        copy.displayAlignment = Qt::AlignCenter;
    QStyledItemDelegate::paint(painter, copy, index);
}

QSize EQEItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.column() >= 0 && index.column() < kColumns) {
        const QFontMetrics metrics(option.font);
        // The width is the text's advance plus 10 px, so text 50 px wide gives 60. The height
        // comes from the base class.
        size.setWidth(metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 10);
    }
    return size;
}

bool EQEItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                  const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
                       || type == QEvent::MouseMove || type == QEvent::MouseButtonDblClick;
    if (!mouse)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // The position is recorded for every mouse event, including those outside the square.
    mousePosition = static_cast<QMouseEvent *>(event)->pos();
    // For a cell whose top-left is (100,40), the square spans x 115 to 134 and y 45 to 64.
    const QRect square(option.rect.left() + 15, option.rect.top() + 5, 20, 20);
    if (!square.contains(mousePosition))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    switch (type) {
    case QEvent::MouseButtonPress:
        // A press returns false, so the view still handles it, for example to select the row.
        // Releases and moves return true, so the view ignores them.
        return false;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return true;
    default:
        // For a double click, the base class runs but its result is discarded and false is
        // returned.
        QStyledItemDelegate::editorEvent(event, model, option, index);
        return false;
    }
}

void EQEItemDelegate::showMessage1(QModelIndex index)
{
    qDebug() << "showMessage1     --" << index;
    UiSeam::information(nullptr, QStringLiteral("触发消息 "), QStringLiteral("showMessage1 开启 "));
}

void EQEItemDelegate::showMessage2(QModelIndex index)
{
    qDebug() << "showMessage2     --" << index;
    UiSeam::information(nullptr, QStringLiteral("触发消息 "), QStringLiteral("showMessage2 删除 "));
}

void EQEItemDelegate::showMessage3(QModelIndex index)
{
    qDebug() << "showMessage3     --" << index;
    UiSeam::information(nullptr, QStringLiteral("触发消息 "), QStringLiteral("showMessage3 打开 "));
}
