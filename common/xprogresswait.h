#ifndef XPROGRESSWAIT_H
#define XPROGRESSWAIT_H

#include <QPoint>
#include <QWidget>

class QTimer;

// Busy overlay: a turning ring segment with a line or two of text in the middle.
// The creator sets the window flags (frameless, translucent, modal) and the size.
// The user can drag it with the left button.
class XProgressWait : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit XProgressWait(QWidget *parent = nullptr);
    QString text() const { return mText; }
    int angle() const { return mAngle; }

public slots:
    // Shown at the next tick of the spinner (at most 80 ms later).
    void setText(QString text);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void updateValue();

private:
    int mAngle = 0;
    QString mText = QStringLiteral("请稍后...");
    QTimer *mTimer = nullptr;
    QPoint mDragOffset;
};

#endif // XPROGRESSWAIT_H
