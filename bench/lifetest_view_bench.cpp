// Life-test page view costs with long tests:
//   lifetest_global_view_ms  one press of the whole-test view toggle with 10^6
//                            samples in the voltage, current and one point's graphs
//   lifetest_autoscale_us    the five auto scales with 10^6 samples and two visible
//                            points, the window on the last 30 keys
#include "common/xcustomplot.h"
#include "lifetest/ledlifetestform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Every graph in both parts gets this many points, keys 0 to 999,999.
const int kSamples = 1000000;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Keys are the sample indices; the sine's period is 2π / 0.001 ≈ 6283 samples and i % 7 adds a
// small ripple, so the values are not flat.
void fill(QCPGraph *graph, double base, double amplitude)
{
    QVector<QCPGraphData> data(kSamples);
    for (int i = 0; i < kSamples; ++i)
        data[i] = QCPGraphData(i, base + amplitude * std::sin(i * 0.001) + 1e-3 * (i % 7));
    // The second argument says the data is already sorted, which holds since keys rise by one.
    graph->data()->set(data, true);
}

QVector<double> wavelengths()
{
    QVector<double> w;
    for (int i = 0; i < 2048; ++i)
        w << 339.8 + 0.3521 * i;
    return w;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    {
        LEDLifeTestForm page(nullptr, QStringLiteral("SIM1"), QStringLiteral("LED寿命测试"));
        page.setWavelengths(wavelengths());
        page.addWatchedPoint(300, 330, 4.0);
        page.resize(1600, 600);
        page.show();
        // The page is shown and its pending events run before the graphs are filled.
        QApplication::processEvents();
        fill(page.voltageGraph(), 3.0, 0.2);
        fill(page.currentGraph(), 20.0, 0.5);
        // A copy of the first point; its graph pointers still refer to the page's graphs, so
        // filling through them fills the page.
        const WatchedPoint p = page.points().first();
        fill(p.luminanceGraph, 1800, 100);
        fill(p.radianceGraph, 9, 1);
        fill(p.eqeGraph, 2.5, 0.2);
        // A replot before timing, so each timed press starts from a drawn plot.
        page.plot()->replot();
        auto *toggle = page.findChild<QToolButton *>(QStringLiteral("toolButtonGlobalView"));
        std::vector<double> times;
        // Each run times only the switch into the whole-test view; the untimed second press
        // returns, so every timed press starts from the same state.
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            toggle->click(); // whole-test view: ranges and replot
            times.push_back(t.nsecsElapsed() / 1e6);
            toggle->click(); // back, untimed
        }
        std::printf("lifetest_global_view_ms: %.2f ms\n", median(times));
    }

    {
        LEDLifeTestForm page(nullptr, QStringLiteral("SIM1"), QStringLiteral("LED寿命测试"));
        page.setWavelengths(wavelengths());
        page.addWatchedPoint(300, 330, 4.0);
        page.addWatchedPoint(700, 730, 4.0);
        fill(page.voltageGraph(), 3.0, 0.2);
        fill(page.currentGraph(), 20.0, 0.5);
        for (const WatchedPoint &p : page.points()) {
            fill(p.luminanceGraph, 1800, 100);
            fill(p.radianceGraph, 9, 1);
            fill(p.eqeGraph, 2.5, 0.2);
        }
        // The bottom axis spans keys 999,969 to 999,999, a width of 30, so the auto scales below
        // work on that window.
        page.rect(4)->axis(QCPAxis::atBottom)->setRange(kSamples - 31, kSamples - 1);
        std::vector<double> times;
        for (int run = 0; run < 2000; ++run) {
            QElapsedTimer t;
            t.start();
            page.autoScaleVolt(true);
            page.autoScaleCurr(true);
            page.autoScaleLumi(true);
            page.autoScaleRadi(true);
            page.autoScaleEQE(true);
            // Nanoseconds divided by 1e3 give microseconds, the unit printed.
            times.push_back(t.nsecsElapsed() / 1e3);
        }
        std::printf("lifetest_autoscale_us: %.2f us\n", median(times));
    }
    return 0;
}
