#include "common/numerichelpers.h"

#include <QEventLoop>
#include <QTimer>

#include <gsl/gsl_spline.h>

#include <cmath>

// Placeholder implementations; the complete versions replace these.
PresetRgb presetCurveColor(int)
{
    return PresetRgb{0, 0, 0};
}

int binarySearchNearest(const double *values, int n, double x)
{
    if (n <= 0)
        return 0;
    int lo = 0, hi = n - 1, bestIndex = 0;
    double best = values[0];
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const double v = values[mid];
        if (std::fabs(best - x) > std::fabs(v - x)) {
            best = v;
            bestIndex = mid;
        }
        if (v > x)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return bestIndex;
}

int nearestIndex(std::vector<double> values, double x, int decimals)
{
    if (values.empty())
        return 0;
    const double scale = std::pow(10.0, decimals);
    const long long target = static_cast<long long>(x * scale);
    int best = 0;
    for (int i = 1; i < int(values.size()); ++i) {
        if (std::llabs(static_cast<long long>(values[i] * scale) - target)
            < std::llabs(static_cast<long long>(values[best] * scale) - target))
            best = i;
    }
    return best;
}

void movingAverageSmooth(double *data, int n, int halfWidth)
{
    if (halfWidth <= 0 || n <= 0)
        return;
    std::vector<double> out(n);
    for (int j = 0; j < n; ++j) {
        const int h = std::min(halfWidth, std::min(j, n - 1 - j));
        double sum = 0;
        for (int k = j - h; k <= j + h; ++k)
            sum += data[k];
        out[j] = sum / (2 * h + 1);
    }
    std::copy(out.begin(), out.end(), data);
}

QMap<double, double> resampleSpline(QMap<double, double> table, double step)
{
    QMap<double, double> result;
    if (table.size() < 3 || !(step > 0))
        return result;
    const std::vector<double> xs(table.keyBegin(), table.keyEnd());
    const std::vector<double> ys(table.begin(), table.end());
    gsl_interp_accel *acc = gsl_interp_accel_alloc();
    gsl_spline *spline = gsl_spline_alloc(gsl_interp_cspline, xs.size());
    gsl_spline_init(spline, xs.data(), ys.data(), xs.size());
    for (double f = xs.front(); f <= xs.back(); f += step)
        result.insert(f, gsl_spline_eval(spline, f, acc));
    gsl_spline_free(spline);
    gsl_interp_accel_free(acc);
    return result;
}

void delayMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitForSignal(QObject *sender, const char *signal, int ms)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, SLOT(quit()));
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(ms);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return timer.isActive();
}
