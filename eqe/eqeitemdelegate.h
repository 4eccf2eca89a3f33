#ifndef EQEITEMDELEGATE_H
#define EQEITEMDELEGATE_H

#include <QModelIndex>
#include <QPoint>
#include <QStyledItemDelegate>

// Cell painter of the EQE results: centred text, no focus frame. A 20 x 20 square
// near each cell's left edge swallows releases and moves (a button area that
// nothing draws any more).
class EQEItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit EQEItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    QPoint lastMousePosition() const { return mousePosition; }

signals:
    void signals1(QModelIndex index);
    void signals2(QModelIndex index);
    void signals3(QModelIndex index);

public slots:
    void showMessage1(QModelIndex index);
    void showMessage2(QModelIndex index);
    void showMessage3(QModelIndex index);

private:
    QPoint mousePosition;
};

#endif // EQEITEMDELEGATE_H
