// Continuous measurement through the real main window on the simulated
// spectrometer: 10 ms integration, 1 scan, 10 ms interval, every page registered.
#include "acquisition/driver/wrapper.h"
#include "acquisition/spectrumdevicemanage.h"
#include "acquisition/spectrumdevicepanelform.h"
#include "common/apppaths.h"
#include "common/uiseam.h"
#include "mainwindow/globaloptionssettingsdialog.h"
#include "mainwindow/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    QTemporaryDir dir;
    AppPaths::setRootForTesting(dir.path());
    QDir().mkpath(dir.path() + QStringLiteral("/config"));
    // The shipped tables, so processing does its full work.
    const QDir shipped(QStringLiteral(TAVIMOR_SOURCE_DIR "/config"));
    for (const QString &name : shipped.entryList(QDir::Files))
        QFile::copy(shipped.filePath(name), dir.path() + QStringLiteral("/config/") + name);
    QFile conf(dir.path() + QStringLiteral("/config/sys.conf"));
    conf.remove();
    if (conf.open(QIODevice::WriteOnly))
        conf.write("[Default]\nName=\n");
    conf.close();

    SimulationConfig config;
    config.speed_factor = 1.0;
    Wrapper::setSimulationConfig(config);
    UiSeam::setBoxHandler([](const UiSeam::BoxRequest &) { return QMessageBox::Ok; });

    MainWindow window;
    window.startDevices(nullptr, nullptr);
    MainWindow::device_entry *active = window.activatedDeviceEntry();
    if (!active) {
        fprintf(stderr, "no simulated spectrometer\n");
        return 1;
    }
    // The activation reaches the device manager queued; measure only once it has.
    while (window.deviceManager()->activatedSerialNumber().isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QString serial = active->info.serial_number;
    const double integrationMs = 10.0;
    const int intervalMs = 10;
    emit active->panel->integrationTimeChanged(serial, integrationMs);
    emit active->panel->averagingTimeChanged(serial, 1);
    emit window.globalOptionsDialog()->cycleSpanceTimeChanged(intervalMs);

    const int warmup = 20;
    const int cycles = 320;
    std::vector<qint64> requests;
    requests.reserve(cycles + warmup + 10);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&window, &MainWindow::measureModeChanged, &window,
                     [&](SpectrumCommon::MEASURE_MODE) { requests.push_back(clock.nsecsElapsed()); });
    std::vector<qint64> spectra, processed, acked;
    QObject::connect(window.deviceManager(), &SpectrumDeviceManage::spectrumDataChanged, &window,
                     [&](SpectrumCommon::device_info) { spectra.push_back(clock.nsecsElapsed()); });
    QObject::connect(&window, &MainWindow::updateData, &window,
                     [&](SpectrumCommon::device_info) { processed.push_back(clock.nsecsElapsed()); });
    QObject::connect(&window, &MainWindow::measuredCountChanged, &window,
                     [&](SpectrumCommon::MEASURE_MODE) { acked.push_back(clock.nsecsElapsed()); });
    window.clickMeasure();
    while (int(requests.size()) < cycles + warmup + 1)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    window.clickMeasure();
    while (window.measureStatus() != SpectrumCommon::MS_IDLE)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    std::vector<double> periods;
    for (int i = warmup + 1; i <= warmup + cycles; ++i)
        periods.push_back((requests[size_t(i)] - requests[size_t(i - 1)]) / 1e6);
    double total = 0.0;
    for (double p : periods)
        total += p;
    const double meanPeriod = total / periods.size();
    std::vector<double> sorted = periods;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double nominal = integrationMs + intervalMs;

    printf("cycle_efficiency: %.3f ratio\n", nominal / meanPeriod);
    printf("cycle_overhead_ms: %.3f ms\n", median - nominal);
    printf("cycle_period_ms: %.3f ms\n", meanPeriod);
    printf("cycle_count: %d cycles\n", int(periods.size()));
    // Where a cycle's time goes (medians): request to spectrum in the GUI thread,
    // processing, the pages, and the pause to the next request.
    auto segment = [&](const std::vector<qint64> &from, const std::vector<qint64> &to, int shift) {
        std::vector<double> d;
        for (int i = warmup; i < warmup + cycles; ++i)
            d.push_back((to[size_t(i + shift)] - from[size_t(i)]) / 1e6);
        std::sort(d.begin(), d.end());
        return d[d.size() / 2];
    };
    printf("cycle_acquisition_ms: %.3f ms\n", segment(requests, spectra, 0));
    printf("cycle_processing_ms: %.3f ms\n", segment(spectra, processed, 0));
    printf("cycle_pages_ms: %.3f ms\n", segment(processed, acked, 0));
    printf("cycle_pause_ms: %.3f ms\n", segment(acked, requests, 1));
    fflush(stdout);
    UiSeam::setBoxHandler(nullptr);
    AppPaths::setRootForTesting(QString());
    // The device threads live until the process ends, as in the program.
    _exit(0);
}
