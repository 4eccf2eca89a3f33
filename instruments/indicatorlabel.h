#ifndef INDICATORLABEL_H
#define INDICATORLABEL_H

#include <QLabel>

class QTimer;

// A round lamp: grey when off (0), blue when on (1), blinking blue (2) when the state is
// unknown. The label's text is kept but never drawn.
class IndicatorLabel : public QLabel
{
    Q_OBJECT
public:
    explicit IndicatorLabel(QWidget *parent = nullptr);

    void setState(int state);
    int state() const { return m_state; }
    bool isBlinking() const { return m_blinking; }
    bool isLit() const { return m_lit; }
    bool isBlinkTimerActive() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_state = 0;
    bool m_blinking = false;
    bool m_lit = false;
    QTimer *m_blinkTimer;
};

#endif // INDICATORLABEL_H
