/*
 * Declares the item delegate for the calibration tables, which overrides the painting, size hints
 * and mouse handling of QStyledItemDelegate.
 */
#ifndef INFORMATIONITEMDELEGATE_H
#define INFORMATIONITEMDELEGATE_H

#include <QStyledItemDelegate>

// Centred, frameless cells for the calibration tables.
class InformationItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The parent owns the delegate through QObject.
    explicit InformationItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

#endif // INFORMATIONITEMDELEGATE_H
