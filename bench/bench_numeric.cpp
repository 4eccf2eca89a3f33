// Timing of the smoothing and spline helpers on spectrum-sized data.
#include "common/numerichelpers.h"

#include <QMap>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The smoothing written out directly: O(n * halfWidth).
void directSmooth(double *data, int n, int w, std::vector<double> &out)
{
    // The half-width shrinks near both ends so the window stays symmetric and in range. With n =
    // 3648 and w = 200: j = 3 averages 7 samples, j = 1000 averages 401.
    for (int j = 0; j < n; ++j) {
        const int h = std::min(w, std::min(j, n - 1 - j));
        double s = 0;
        for (int k = j - h; k <= j + h; ++k)
            s += data[k];
        out[j] = s / (2 * h + 1);
    }
    // Results go to a separate buffer first; smoothing in place would feed already-smoothed values
    // into later windows.
    std::copy(out.begin(), out.end(), data);
}

template<typename F>
double bestOfMicros(int repeats, F &&f)
{
    // Keeps the fastest of the repeats, so a single slow run caused by outside noise does not
    // raise the figure.
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = Clock::now();
        f();
        const auto t1 = Clock::now();
        best = std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    return best;
}

} // namespace

int main()
{
    const int n = 3648;
    const int halfWidth = 200;
    // Fixed seed, so every run smooths the same data.
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> dist(0.0, 65535.0);
    std::vector<double> spectrum(n);
    for (double &v : spectrum)
        v = dist(rng);

    std::vector<double> work(n);
    std::vector<double> scratch(n);
    // Volatile writes cannot be removed, so the smoothed result counts as used and the work cannot
    // be optimised away.
    volatile double sink = 0;

    const double fast = bestOfMicros(200, [&] {
        // A fresh copy each repeat, so every run smooths unsmoothed data rather than its own
        // previous output.
        std::copy(spectrum.begin(), spectrum.end(), work.begin());
        movingAverageSmooth(work.data(), n, halfWidth);
        sink = sink + work[n / 2];
    });
    const double direct = bestOfMicros(20, [&] {
        std::copy(spectrum.begin(), spectrum.end(), work.begin());
        directSmooth(work.data(), n, halfWidth, scratch);
        sink = sink + work[n / 2];
    });

    // A 95-point table from 360 to 830 nm, resampled onto 0.01 nm.
    QMap<double, double> table;
    for (int i = 0; i < 95; ++i) {
        // Steps of 5 nm: i = 94 gives 360 + 470 = 830 nm.
        const double wl = 360.0 + 5.0 * i;
        table.insert(wl, std::exp(-std::pow((wl - 555.0) / 80.0, 2)));
    }
    std::size_t points = 0;
    const double splineUs = bestOfMicros(20, [&] {
        const QMap<double, double> r = resampleSpline(table, 0.01);
        points = std::size_t(r.size());
    });

    std::printf("smoothing_us: %.1f us\n", fast);
    std::printf("smoothing_direct_us: %.1f us\n", direct);
    std::printf("spline_ms: %.2f ms\n", splineUs / 1000.0);
    // Exit status 1 if resampling returned no points.
    return points > 0 ? 0 : 1;
}
