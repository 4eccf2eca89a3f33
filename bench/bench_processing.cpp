// Processing of one 3648-pixel record: dark, reference, calibration, smoothing
// half-width 200 and a colour window over 380-780 nm.
#include "acquisition/spectrumworker.h"

#include <QVector>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Centred moving average summed window by window: O(n h).
void directSmooth(double *data, int n, int w)
{
    // Returns with the data untouched when n < 1, n < w or w <= 0.
    if (n < 1 || n < w || w <= 0)
        return;
    std::vector<double> out(n);
    for (int j = 0; j < n; ++j) {
        // Near the ends the window shrinks to fit. With w = 200: j = 0 keeps only the sample
        // itself, and j = 5 averages 11 samples.
        const int h = std::min(w, std::min(j, n - 1 - j));
        double sum = 0;
        for (int k = j - h; k <= j + h; ++k)
            sum += data[k];
        out[j] = sum / (2 * h + 1);
    }
    std::copy(out.begin(), out.end(), data);
}

SpectrumCommon::device_info makeRecord()
{
    const int n = 3648;
    SpectrumCommon::device_info info;
    info.integration_time = 10.0;
    info.smoothing_time = 200;
    info.wavelengths.resize(n);
    info.raw_spectrum.resize(n);
    info.dark.resize(n);
    info.reference.resize(n);
    info.calibration.resize(n);
    info.observer_x.resize(n);
    info.observer_y.resize(n);
    info.observer_z.resize(n);
    for (int i = 0; i < n; ++i) {
        const double l = 200.0 + i * 0.2384;  // about 200 .. 1070 nm
        info.wavelengths[i] = l;
        info.dark[i] = 1500 + (i % 7);
        info.reference[i] = 1500 + 30000 * std::exp(-std::pow((l - 650) / 250, 2));
        info.raw_spectrum[i] = 1500 + 20000 * std::exp(-std::pow((l - 560) / 60, 2)) + (i % 5);
        info.calibration[i] = 1e-3 * (1 + 0.0001 * i);
        info.observer_x[i] = std::exp(-std::pow((l - 600) / 40, 2));
        info.observer_y[i] = std::exp(-std::pow((l - 555) / 45, 2));
        info.observer_z[i] = std::exp(-std::pow((l - 450) / 30, 2));
    }
    // (380 - 200) / 0.2384 = 755.03, which rounds to 755.
    info.color_start_index = int(std::lround((380.0 - 200.0) / 0.2384));
    // (780 - 200) / 0.2384 = 2432.89, which rounds to 2433; minus 1 gives 2432.
    info.color_end_index = int(std::lround((780.0 - 200.0) / 0.2384)) - 1;
    // 401 integer wavelength keys, 380 through 780.
    for (int l = 380; l <= 780; ++l) {
        info.slope_xy_all.insert(l, std::sin(l * 0.01));
        info.slope_yx_all.insert(l, std::cos(l * 0.01));
    }
    return info;
}

double medianMicroseconds(const SpectrumCommon::device_info &record,
                          SpectrumWorker::SmoothingFunction smooth, int runs)
{
    std::vector<double> times;
    double sink = 0;
    for (int r = 0; r < runs; ++r) {
        SpectrumCommon::device_info info = record;  // as it arrives by value
        // The copy above happens before t0, so it is not part of the timed call.
        const auto t0 = std::chrono::steady_clock::now();
        SpectrumWorker::processSpectrum(info, smooth);
        const auto t1 = std::chrono::steady_clock::now();
        // Reading a result each run keeps the call's output in use; the NaN check below only warns
        // and still returns the time.
        sink += info.chromaticity_x;
        times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(times.begin(), times.end());
    if (std::isnan(sink))
        std::fprintf(stderr, "colour values are not numbers\n");
    // The median: for 301 runs, index 150 of the sorted times.
    return times[times.size() / 2];
}

} // namespace

int main()
{
    const SpectrumCommon::device_info record = makeRecord();
    // The result is discarded; these runs only warm up before the timed ones.
    medianMicroseconds(record, nullptr, 20);  // warm-up
    // Odd run counts (301 and 31) give a single middle sample for the median.
    const double fast = medianMicroseconds(record, nullptr, 301);
    const double direct = medianMicroseconds(record, directSmooth, 31);
    std::printf("processing_us: %.1f us\n", fast);
    std::printf("processing_direct_us: %.1f us\n", direct);
    return 0;
}
