// Cost of one live update of the spectrum view: a 3648-pixel spectrum with ten
// stored curves of the same size on screen (imported from 3648-point maps),
// plot 1200 x 700, offscreen.
// live_update_ms: new data in and the plot redrawn; live_update_answer_ms: until
// the cycle's answer is sent; full_replot_ms: a redraw of every curve.
#include "spectrumview/spectrumwidgetform.h"
#include "tests/spectrumview/syntheticspectrum.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <qcustomplot.h>

#include <algorithm>
#include <cstdio>
#include <vector>

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The import's diagnostic lines are not part of the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qUtf8Printable(msg));
    });

    const QVector<double> wl = SyntheticSpectrum::wavelengths(3648);
    SpectrumWidgetForm view(nullptr, QStringLiteral("SIM0001"), QStringLiteral("光谱"), wl);
    view.resize(1200, 700);
    view.show();
    app.processEvents();

    QCustomPlot *plot = view.plot();
    // Ten stored curves imported the way the open buttons hand them over.
    QMap<QString, QMap<double, double>> files;
    for (int i = 0; i < 10; ++i) {
        const SpectrumCommon::device_info stored = SyntheticSpectrum::record(wl, {}, 0.5 + 0.1 * i);
        QMap<double, double> samples;
        for (int p = 0; p < wl.size(); ++p)
            samples.insert(wl[p], stored.scope[p]);
        files.insert(QStringLiteral("stored-%1.sc").arg(i), samples);
    }
    view.addHistorySpectra(files);
    if (view.storedCurves().size() != 10) {
        std::fprintf(stderr, "expected 10 stored curves, got %d\n", view.storedCurves().size());
        return 1;
    }

    std::vector<SpectrumCommon::device_info> records;
    for (int i = 0; i < 8; ++i)
        records.push_back(SyntheticSpectrum::record(wl, {}, 0.8 + 0.05 * i));

    int replots = 0;
    QObject::connect(plot, &QCustomPlot::afterReplot, [&replots]() { ++replots; });
    const int rounds = 200;
    std::vector<double> full, answer;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        const SpectrumCommon::device_info &info = records[i % records.size()];
        timer.start();
        QMetaObject::invokeMethod(&view, "onUpdateData", Qt::DirectConnection,
                                  Q_ARG(SpectrumCommon::device_info, info));
        answer.push_back(timer.nsecsElapsed() / 1e6);
        // The queued redraw the update asked for.
        QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
        full.push_back(timer.nsecsElapsed() / 1e6);
        app.processEvents(); // paint the refreshed buffer, as the event loop would
    }
    // Live updates redraw the live curve's layer only; a full replot here means
    // the layer fell back to redrawing everything.
    if (replots > 0)
        std::fprintf(stderr, "%d full replots during %d updates\n", replots, rounds);

    std::vector<double> fullReplot;
    for (int i = 0; i < 50; ++i) {
        timer.start();
        plot->replot(QCustomPlot::rpRefreshHint);
        fullReplot.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("live_update_ms: %.3f ms\n", median(full));
    std::printf("live_update_answer_ms: %.3f ms\n", median(answer));
    std::printf("full_replot_ms: %.3f ms\n", median(fullReplot));
    return 0;
}
