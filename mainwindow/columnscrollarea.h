#ifndef COLUMNSCROLLAREA_H
#define COLUMNSCROLLAREA_H

#include <QScrollArea>

// A scroll area for a column that scrolls only vertically: its width follows its
// contents (their minimum and preferred widths, plus the vertical scroll bar while
// that shows), so the column is as wide as it would be without the scroll area and
// never hides anything sideways. Its height is free: below what the contents need,
// the column scrolls instead of squeezing them.
class ColumnScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit ColumnScrollArea(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int extraWidth() const;
};

#endif // COLUMNSCROLLAREA_H
