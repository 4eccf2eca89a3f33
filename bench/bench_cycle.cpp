// Continuous measurement through the real main window on the simulated
// spectrometer: 10 ms integration, 1 scan, 10 ms interval, every page registered.
#include "acquisition/driver/wrapper.h"
#include "acquisition/spectrumdevicemanage.h"
#include "acquisition/spectrumdevicepanelform.h"
#include "acquisition/spectrumworker.h"
#include "common/apppaths.h"
#include "common/uiseam.h"
#include "mainwindow/globaloptionssettingsdialog.h"
#include "mainwindow/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Stamps each page's answer as the page sends it, so the pages' share of a
// cycle can be told apart page by page.
class AnswerStamps : public QObject
{
    Q_OBJECT
public:
    AnswerStamps(const QElapsedTimer &clock, const std::vector<QObject *> &pages) : clock(clock), pages(pages)
    {
        stamps.resize(pages.size());
        for (QObject *page : pages)
            QObject::connect(page, SIGNAL(dataProcessed(QString, SpectrumCommon::MEASURE_MODE)), this,
                             SLOT(stamp()), Qt::DirectConnection);
    }
    const QElapsedTimer &clock;
    std::vector<QObject *> pages;
    std::vector<std::vector<qint64>> stamps;

public slots:
    void stamp()
    {
        for (size_t i = 0; i < pages.size(); ++i) {
            if (pages[i] == sender())
                stamps[i].push_back(clock.nsecsElapsed());
        }
    }
};
} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    // The processing worker writes a line to standard output for every record it
    // cannot compute colour values for; keep the figures apart from it.
    fflush(stdout);
    const int figures = dup(STDOUT_FILENO);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    close(devnull);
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

    QElapsedTimer clock;
    clock.start();
    MainWindow window;
    // Connected before the pages are: stamps the record's arrival in the GUI
    // thread, before any page has handled it.
    std::vector<qint64> processed;
    QObject::connect(&window, &MainWindow::updateData, &window,
                     [&](SpectrumCommon::device_info) { processed.push_back(clock.nsecsElapsed()); });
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
    // An integration time in ms may be given as the first argument (default 10).
    const double integrationMs = argc > 1 ? std::max(1.0, atof(argv[1])) : 10.0;
    const int intervalMs = 10;
    emit active->panel->integrationTimeChanged(serial, integrationMs);
    emit active->panel->averagingTimeChanged(serial, 1);
    emit window.globalOptionsDialog()->cycleSpanceTimeChanged(intervalMs);

    const int warmup = 20;
    const int cycles = 320;
    std::vector<qint64> requests;
    requests.reserve(cycles + warmup + 10);
    processed.clear();
    QObject::connect(&window, &MainWindow::measureModeChanged, &window,
                     [&](SpectrumCommon::MEASURE_MODE) { requests.push_back(clock.nsecsElapsed()); });
    // Time stamps of each hop: "Sent" ones are taken in the sending thread at the
    // moment of the emit, the others when the GUI thread receives the signal.
    std::vector<qint64> spectraSent, spectra, processedSent, pagesDone, acked;
    QObject::connect(window.deviceManager(), &SpectrumDeviceManage::spectrumDataChanged, window.deviceManager(),
                     [&](SpectrumCommon::device_info) { spectraSent.push_back(clock.nsecsElapsed()); },
                     Qt::DirectConnection);
    QObject::connect(window.deviceManager(), &SpectrumDeviceManage::spectrumDataChanged, &window,
                     [&](SpectrumCommon::device_info) { spectra.push_back(clock.nsecsElapsed()); });
    QObject::connect(window.processingWorker(), &SpectrumWorker::retDataprocess, window.processingWorker(),
                     [&](SpectrumCommon::device_info) { processedSent.push_back(clock.nsecsElapsed()); },
                     Qt::DirectConnection);
    QObject::connect(&window, &MainWindow::updateData, &window,
                     [&](SpectrumCommon::device_info) { pagesDone.push_back(clock.nsecsElapsed()); });
    QObject::connect(&window, &MainWindow::measuredCountChanged, &window,
                     [&](SpectrumCommon::MEASURE_MODE) { acked.push_back(clock.nsecsElapsed()); });
    // The pages in the order they take each record.
    std::vector<QObject *> pages;
    std::vector<QString> pageNames;
    for (QObject *o : window.findChildren<QObject *>()) {
        if (o->metaObject()->indexOfSignal("dataProcessed(QString,SpectrumCommon::MEASURE_MODE)") >= 0) {
            pages.push_back(o);
            pageNames.push_back(QString::fromLatin1(o->metaObject()->className()).toLower());
        }
    }
    AnswerStamps answerStamps(clock, pages);
    // The GUI stays responsive: the longest wait of a 5 ms timer in the GUI thread.
    qint64 lastTick = -1, longestTick = 0;
    QTimer responsiveness;
    responsiveness.setTimerType(Qt::PreciseTimer);
    QObject::connect(&responsiveness, &QTimer::timeout, &window, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0)
            longestTick = std::max(longestTick, now - lastTick);
        lastTick = now;
    });
    responsiveness.start(5);
    // The run is waited for in a blocking event loop, as the program's own loop
    // waits: processEvents with a time limit never blocks and would keep the GUI
    // thread spinning, which hides the cost of its wake-ups.
    QEventLoop run;
    QObject::connect(&window, &MainWindow::measureModeChanged, &run, [&](SpectrumCommon::MEASURE_MODE) {
        if (int(requests.size()) >= cycles + warmup + 1)
            run.quit();
    });
    window.clickMeasure();
    run.exec();
    responsiveness.stop();
    window.clickMeasure();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &run, [&] {
        if (window.measureStatus() == SpectrumCommon::MS_IDLE)
            run.quit();
    });
    poll.start(20);
    run.exec();

    std::vector<double> periods;
    for (int i = warmup + 1; i <= warmup + cycles; ++i)
        periods.push_back((requests[size_t(i)] - requests[size_t(i - 1)]) / 1e6);
    double total = 0.0;
    for (double p : periods)
        total += p;
    const double meanPeriod = total / periods.size();
    std::vector<double> sorted = periods;
    std::sort(sorted.begin(), sorted.end());
    // Nearest-rank percentile of sorted values.
    const auto percentile = [](const std::vector<double> &v, double p) {
        const size_t rank = size_t(std::ceil(p / 100.0 * v.size()));
        return v[std::min(v.size() - 1, rank > 0 ? rank - 1 : 0)];
    };
    const double median = percentile(sorted, 50);
    const double nominal = integrationMs + intervalMs;

    // The figures go to the real standard output; what the program itself writes
    // there during the run was sent elsewhere (see above).
    FILE *out = fdopen(figures, "w");
    fprintf(out, "cycle_efficiency: %.3f ratio\n", nominal / meanPeriod);
    fprintf(out, "cycle_overhead_ms: %.3f ms\n", median - nominal);
    fprintf(out, "cycle_period_ms: %.3f ms\n", meanPeriod);
    fprintf(out, "cycle_period_p90_ms: %.3f ms\n", percentile(sorted, 90));
    fprintf(out, "cycle_period_p99_ms: %.3f ms\n", percentile(sorted, 99));
    fprintf(out, "cycle_count: %d cycles\n", int(periods.size()));
    // Where a cycle's time goes: request to spectrum in the GUI thread,
    // processing, the pages, and the pause to the next request; then the
    // thread hand-overs inside the first two.
    auto segment = [&](const char *name, const std::vector<qint64> &from, const std::vector<qint64> &to,
                       int shift) {
        std::vector<double> d;
        for (int i = warmup; i < warmup + cycles; ++i)
            d.push_back((to[size_t(i + shift)] - from[size_t(i)]) / 1e6);
        std::sort(d.begin(), d.end());
        fprintf(out, "cycle_%s_ms: %.3f ms\n", name, percentile(d, 50));
        fprintf(out, "cycle_%s_p99_ms: %.3f ms\n", name, percentile(d, 99));
    };
    segment("acquisition", requests, spectra, 0);
    segment("processing", spectra, processed, 0);
    segment("pages", processed, acked, 0);
    segment("pages_answer", processed, pagesDone, 0);
    segment("pause", acked, requests, 1);
    // Each page's answer, from the record's arrival: the later pages include the earlier ones.
    for (size_t i = 0; i < pages.size(); ++i) {
        if (answerStamps.stamps[i].size() >= size_t(warmup + cycles))
            segment(qPrintable(QStringLiteral("answer_") + pageNames[i]), processed, answerStamps.stamps[i], 0);
    }
    segment("hop_device_to_gui", spectraSent, spectra, 0);
    segment("hop_worker_to_gui", processedSent, processed, 0);
    fprintf(out, "cycle_gui_timer_longest_wait_ms: %.3f ms\n", longestTick / 1e6);
    fflush(out);
    UiSeam::setBoxHandler(nullptr);
    AppPaths::setRootForTesting(QString());
    // The device threads live until the process ends, as in the program.
    _exit(0);
}

#include "bench_cycle.moc"
