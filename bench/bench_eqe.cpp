// EQE page timings, offscreen at 1155 x 809 with the plot tab on view:
// eqe_live_update_ms: one onUpdateData of a 3648-pixel record (copies and live replot);
// eqe_point_ms: the page's work for one sweep point (figures, curve, row, fits and
// replots) around the 200th point of a sweep of 3648-pixel spectra.
#include "eqe/spectrumeqeform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    const int pixels = 3648;
    QVector<double> wavelengths(pixels), scope(pixels), power(pixels), efficiency(pixels);
    for (int i = 0; i < pixels; ++i) {
        wavelengths[i] = 340.0 + i * 0.19;
        const double d = (wavelengths[i] - 530.0) / 15.0;
        scope[i] = 1500.0 + 40000.0 * std::exp(-d * d) + (i % 7);
        power[i] = 2.0 * std::exp(-d * d);
        const double v = (wavelengths[i] - 555.0) / 45.0;
        efficiency[i] = std::exp(-v * v);
    }

    SpectrumEQEForm page(nullptr, QStringLiteral("USB2+H16385"), QStringLiteral("EQE"));
    page.findChild<QTabWidget *>(QStringLiteral("tabWidgetEQE"))->setCurrentIndex(0);
    page.resize(1155, 809);
    page.show();
    QCoreApplication::processEvents();
    page.setWavelengths(wavelengths);
    if (!page.livePlotWidget()->isVisible()) {
        fprintf(stderr, "live plot not on view\n");
        return 1;
    }

    SpectrumCommon::device_info info;
    info.wavelengths = wavelengths;
    info.scope = scope;
    info.scope_dark = scope;
    info.power = power;
    info.luminous_efficiency = efficiency;
    info.measure_mode = SpectrumCommon::MM_CONTINUE;

    std::vector<double> live;
    QElapsedTimer clock;
    for (int i = 0; i < 220; ++i) {
        info.scope[i % pixels] += 1.0; // a new record each time
        clock.start();
        page.onUpdateData(info);
        QCoreApplication::processEvents(); // the repaint the replot asked for
        const double ms = clock.nsecsElapsed() / 1e6;
        if (i >= 20)
            live.push_back(ms);
    }
    printf("eqe_live_update_ms: %.3f ms\n", median(live));
    fflush(stdout);

    // A sweep of current points; the window covers the whole spectrum.
    const int start = 0, end = pixels - 1;
    std::vector<double> point;
    for (int k = 1; k <= 205; ++k) {
        page.onRetVoltageAndCurrent(2.5 + 0.001 * k, 1e-5 * k);
        page.onUpdateData(info);
        clock.start();
        page.computePoint(start, end, 4.0, wavelengths, power, efficiency);
        page.addSpectrumCurve(0.01 * k);
        page.appendResultRow();
        QCoreApplication::processEvents();
        const double ms = clock.nsecsElapsed() / 1e6;
        if (k >= 196)
            point.push_back(ms);
    }
    printf("eqe_point_ms: %.3f ms\n", median(point));
    return 0;
}
