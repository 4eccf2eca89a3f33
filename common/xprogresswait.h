#ifndef XPROGRESSWAIT_H
#define XPROGRESSWAIT_H

#include <QWidget>

// Frameless busy overlay with a spinner and a text. (Placeholder.)
class XProgressWait : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit XProgressWait(QWidget *parent = nullptr);
    QString text() const { return mText; }

public slots:
    void setText(QString text);

private:
    QString mText = QStringLiteral("请稍后...");
};

#endif // XPROGRESSWAIT_H
