// Life-test running costs for long tests:
//   lifetest_bytes_per_point_sample  resident growth per point and sample after 10^6
//                                    recordings with four points (own process)
//   lifetest_tick_small_ms           one tick with two points after 10^3 samples
//   lifetest_tick_ms                 the same after 10^6 samples
//   lifetest_csv_write_s             the record file for 10^6 ticks and four points
#include "procstatus.h"

#include "common/xcustomplot.h"
#include "lifetest/ledlifetestform.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 2048 wavelengths from 339.8 in steps of 0.3521, so the last is 339.8 + 0.3521 * 2047 ≈ 1060.55.
QVector<double> wavelengths()
{
    QVector<double> w;
    for (int i = 0; i < 2048; ++i)
        w << 339.8 + 0.3521 * i;
    return w;
}

void addPoints(LEDLifeTestForm &page, int count)
{
    // Points are 300 pixels apart, e.g. i = 3 gives 1100 to 1130.
    for (int i = 0; i < count; ++i)
        page.addWatchedPoint(200 + 300 * i, 230 + 300 * i, 4.0);
}

void record(LEDLifeTestForm &page, int ticks, double firstTime)
{
    QMap<QString, WatchedPoint> &points = page.pointsForTesting();
    for (int i = 0; i < ticks; ++i) {
        int k = 0;
        // k sets each point apart by a constant offset, and the values cycle with periods 97, 13
        // and 7 ticks, so consecutive samples differ.
        for (auto it = points.begin(); it != points.end(); ++it, ++k) {
            it->luminance = 1800.0 + k + (i % 97) * 0.01;
            it->radiance = 9.0 + (i % 13) * 0.001;
            it->eqe = 2.5 + (i % 7) * 0.0001;
        }
        // Samples are stamped one unit apart from firstTime, in the order recorded.
        page.recordSample(firstTime + i);
    }
}

// Runs only in the forked child, so the peak size read here is this recording's alone and not
// raised by the other figures.
int memoryFigure()
{
    LEDLifeTestForm page(nullptr, QStringLiteral("SIM1"), QStringLiteral("LED寿命测试"));
    page.setWavelengths(wavelengths());
    addPoints(page, 4);
    QMetaObject::invokeMethod(&page, "onRetVoltageAndCurrent", Q_ARG(double, 3.1),
                              Q_ARG(double, 0.02));
    const long before = statusBytes("VmRSS:");
    record(page, 1000000, 1.7e9);
    const long peak = statusBytes("VmHWM:");
    // Peak minus the size before, spread over 4 points times 10^6 samples, e.g. a growth of
    // 400,000,000 bytes prints 100.0 bytes.
    std::printf("lifetest_bytes_per_point_sample: %.1f bytes\n", (peak - before) / 4e6);
    return 0;
}

double tickMs(int samples)
{
    LEDLifeTestForm page(nullptr, QStringLiteral("SIM1"), QStringLiteral("LED寿命测试"));
    page.setWavelengths(wavelengths());
    addPoints(page, 2);
    page.setRequestForTesting([] {});
    QMetaObject::invokeMethod(&page, "onRetVoltageAndCurrent", Q_ARG(double, 3.1),
                              Q_ARG(double, 0.02));
    page.resize(1600, 600);
    page.show();
    QApplication::processEvents();
    record(page, samples, 1.7e9);
    page.findChild<QCheckBox *>(QStringLiteral("checkBoxTracer"))->click();
    std::vector<double> times;
    for (int i = 0; i < 100; ++i) {
        QElapsedTimer t;
        t.start();
        page.runSampleTick();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Anything still buffered in stdout is written now, so the fork does not leave a copy in both
    // processes to be printed twice.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        QApplication app(argc, argv);
        // The child leaves through std::exit with memoryFigure's result and never reaches the
        // parent's code below.
        std::exit(memoryFigure());
    }
    // When fork fails it returns a negative value, so the memory figure is skipped and the other
    // figures still run.
    if (child > 0)
        waitpid(child, nullptr, 0);

    // The parent builds its own application only after the child has finished.
    QApplication app(argc, argv);
    const double small = tickMs(1000);
    // Same setup as the small case; only the number of recorded samples differs, so the two
    // figures show how the tick grows with history.
    const double large = tickMs(1000000);
    std::printf("lifetest_tick_small_ms: %.3f ms\n", small);
    std::printf("lifetest_tick_ms: %.3f ms\n", large);

    {
        LEDLifeTestForm page(nullptr, QStringLiteral("SIM1"), QStringLiteral("LED寿命测试"));
        page.setWavelengths(wavelengths());
        addPoints(page, 4);
        QMetaObject::invokeMethod(&page, "onRetVoltageAndCurrent", Q_ARG(double, 3.1),
                                  Q_ARG(double, 0.02));
        record(page, 1000000, 1.7e9);
        QTemporaryDir dir;
        page.setExperimentPathForTesting(dir.path());
        page.setAcquisitionSettingsForTesting({true, 10.0, 1, 0});
        LEDLifeTestForm::ExportRecord target{dir.path(), &page, QDateTime::currentDateTime()};
        QElapsedTimer t;
        t.start();
        page.saveLifeTestCsv(target, QStringLiteral("record"));
        // An empty record ends the run with exit code 1 and prints no write time.
        if (QFile(dir.path() + QStringLiteral("/data/record.csv")).size() == 0)
            return 1;
        // Nanoseconds divided by 1e9 give seconds.
        std::printf("lifetest_csv_write_s: %.2f s\n", t.nsecsElapsed() / 1e9);
    }
    return 0;
}
