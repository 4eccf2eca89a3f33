// The time-series page with 10 monitors that hold a day of samples each (86,400),
// offscreen at the page's size. timeseries_tick_ms: one sampling tick, redraw
// included (median); timeseries_save_ms: the record of those samples written to
// disk (median).
#include "common/appclock.h"
#include "spectrumview/timeserieswidgetform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QTemporaryDir>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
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

    // Wavelengths start at 340 and step 0.33, so pixel 2047 sits at 340 + 0.33 * 2047 = 1015.51.
    const int pixels = 2048;
    const int monitors = 10;
    const int samples = 86400;
    QVector<double> wl;
    for (int i = 0; i < pixels; ++i)
        wl << 340.0 + 0.33 * i;

    QDateTime now(QDate(2024, 3, 5), QTime(0, 0, 0));
    // The lambda holds now by reference, so every later assignment to now moves the clock the page
    // reads.
    AppClock::setNowForTesting([&now]() { return now; });

    TimeSeriesWidgetForm page(nullptr, QStringLiteral("SIM0001"), QStringLiteral("时许"), wl);
    page.resize(1148, 623);
    page.show();
    app.processEvents();

    auto *edit = page.findChild<QWidget *>(QStringLiteral("lineEditMonitor"));
    // Monitor m is placed at pixel 100 + 180 * m, spread from pixel 100 to 1720, e.g. m = 9 gives
    // 340 + 0.33 * 1720 = 907.6, written with three decimals.
    for (int m = 0; m < monitors; ++m) {
        edit->setProperty("text", QString::number(wl.at(100 + 180 * m), 'f', 3));
        QMetaObject::invokeMethod(&page, "on_toolButtonAddMonitor_clicked");
    }
    SpectrumCommon::device_info info;
    info.measure_mode = SpectrumCommon::MM_CONTINUE;
    for (int i = 0; i < pixels; ++i)
        info.scope << 1000.0 + 40000.0 * std::exp(-std::pow((i - 900) / 300.0, 2));
    QMetaObject::invokeMethod(&page, "onUpdateData", Qt::DirectConnection,
                              Q_ARG(SpectrumCommon::device_info, info));
    // Monitoring starts only after the page has a record to sample.
    QMetaObject::invokeMethod(&page, "on_toolButtonStartMonitor_clicked");

    // A day of samples, as the ticks would have left them.
    const QDateTime start = now;
    QStringList times;
    QVector<double> keys;
    // One sample per second for 86,400 seconds; keys are seconds since the epoch as doubles.
    for (int s = 0; s < samples; ++s) {
        const QDateTime t = start.addSecs(s);
        times << t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        keys << t.toMSecsSinceEpoch() / 1000.0;
    }
    int m = 0;
    for (TimeSeriesMonitorPoint &monitor : page.monitorsForTesting()) {
        QVector<QCPGraphData> points(samples);
        for (int s = 0; s < samples; ++s) {
            // A sine with period 600 * 2π samples, shifted by m per monitor, plus a drift of 0.123
            // per sample, so no two monitors or samples repeat.
            const double v = 20000.0 + 5000.0 * std::sin(s / 600.0 + m) + 0.123 * s;
            points[s] = QCPGraphData(keys.at(s), v);
            // The times are text in "yyyy-MM-dd hh:mm:ss" form, which sorts the same as the time
            // itself, so each new entry belongs at the end and the end position is given as the
            // hint.
            monitor.values.insert(monitor.values.cend(), times.at(s), v);
        }
        // The second argument says the points are already sorted by key, which holds since keys
        // rise by one second.
        monitor.graph->data()->set(points, true);
        ++m;
    }
    // The clock moves past the last stored sample, so each tick below adds a new second rather
    // than one already present.
    now = start.addSecs(samples);

    std::vector<double> tick;
    QElapsedTimer timer;
    for (int i = 0; i < 60; ++i) {
        // Stepping one second per tick gives every sampled value its own time.
        now = now.addSecs(1);
        timer.start();
        page.sampleMonitors();
        tick.push_back(timer.nsecsElapsed() / 1e6);
    }

    QTemporaryDir dir;
    TimeSeriesSaveTask task;
    task.path = dir.path();
    task.form = &page;
    task.day = 6;
    task.month = 3;
    task.year = 2024;
    task.mode_word = QStringLiteral("Scope");
    std::vector<double> save;
    for (int i = 0; i < 7; ++i) {
        timer.start();
        // The same file name every run, so each run replaces the record the previous run wrote.
        page.saveTimeSeriesCsv(task, QStringLiteral("SIM0001-Scope-TimeSeries-bench"));
        save.push_back(timer.nsecsElapsed() / 1e6);
    }
    const qint64 size = QFileInfo(dir.path() + QStringLiteral("/data/SIM0001-Scope-TimeSeries-bench.csv")).size();

    std::printf("timeseries_tick_ms: %.3f ms\n", median(tick));
    std::printf("timeseries_save_ms: %.1f ms\n", median(save));
    std::fprintf(stderr, "record size %lld bytes, %d samples per monitor\n", size,
                 page.monitors().first().values.size());
    // Restores the system clock before now, which the lambda holds by reference, goes out of
    // scope.
    AppClock::setNowForTesting({});
    return 0;
}
