// Renders the life-test page with two watched points and a synthetic test of
// 300 samples into a PNG, for judging the layout by eye.
#include "common/xcustomplot.h"
#include "lifetest/ledlifetestform.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

#include <cmath>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The first argument, if given, names the output file. Otherwise lifetest.png is written in
    // the working directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("lifetest.png");
    LEDLifeTestForm page(nullptr, QStringLiteral("USB2+H16385"), QStringLiteral("LED寿命测试"));
    QVector<double> w;
    // 2048 wavelengths from a quadratic: 339.8 nm at index 0, rising by about 0.35 nm per index
    // and reaching about 1017.8 nm at the end, so both windows below lie inside the list.
    for (int i = 0; i < 2048; ++i)
        w << 339.8 + 0.3521 * i - 1.02e-5 * i * i;
    page.setWavelengths(w);
    auto *start = page.findChild<QLineEdit *>(QStringLiteral("lineEditWavelengthStart"));
    auto *end = page.findChild<QLineEdit *>(QStringLiteral("lineEditWavelengthEnd"));
    auto *ok = page.findChild<QToolButton *>(QStringLiteral("toolButtonWavelengthOK"));
    // Typing into the window fields and clicking OK adds a watched point the same way a user
    // would; this creates the two points that the loop below fills.
    start->setText(QStringLiteral("440"));
    end->setText(QStringLiteral("460"));
    ok->click();
    start->setText(QStringLiteral("590"));
    end->setText(QStringLiteral("610"));
    ok->click();

    const int n = 300;
    QVector<double> keys, volts, milliamps;
    for (int i = 0; i < n; ++i) {
        keys << i;
        // Voltage rises by 0.1 V towards 3.1 V with a small ripple, while current ripples around
        // 20 mA.
        volts << 3.0 + 0.1 * (1 - std::exp(-i / 80.0)) + 0.004 * std::sin(i / 3.0);
        milliamps << 20.0 + 0.05 * std::sin(i / 7.0);
    }
    page.voltageGraph()->setData(keys, volts, true);
    page.currentGraph()->setData(keys, milliamps, true);
    int k = 0;
    for (const WatchedPoint &p : page.points()) {
        QVector<double> lum, rad, eqe;
        for (int i = 0; i < n; ++i) {
            // Point k decays by a factor of 1/e over 400 + 300k samples and starts from larger
            // values, so the two points' curves can be told apart.
            const double decay = std::exp(-i / (400.0 + 300 * k));
            lum << (1800 + 900 * k) * decay;
            rad << (9.0 + 4 * k) * decay;
            eqe << (2.5 + 1.2 * k) * decay;
        }
        p.luminanceGraph->setData(keys, lum, true);
        p.radianceGraph->setData(keys, rad, true);
        p.eqeGraph->setData(keys, eqe, true);
        ++k;
    }
    page.resize(1600, 600);
    page.show();
    // If the window never becomes exposed, the program exits with 1 instead of saving a page that
    // was never laid out.
    if (!QTest::qWaitForWindowExposed(&page))
        return 1;
    page.findChild<QToolButton *>(QStringLiteral("toolButtonFullScale"))->click();
    page.findChild<QCheckBox *>(QStringLiteral("checkBoxTracer"))->click();
    const double key = 150;
    // Key 150, the middle of the 300 samples, is converted to a pixel on the bottom axis of rect
    // 4, so the tracers sit mid-plot.
    const int x = int(page.rect(4)->axis(QCPAxis::atBottom)->coordToPixel(key));
    QMouseEvent move(QEvent::MouseMove, QPoint(x, 200), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Emitting mouseMove calls the page's connected handlers directly, without sending an event
    // through the window.
    emit page.plot()->mouseMove(&move);
    page.plot()->replot();
    // The 200 ms wait lets the replot be painted before the page is grabbed.
    QTest::qWait(200);
    return page.grab().save(out) ? 0 : 1;
}
