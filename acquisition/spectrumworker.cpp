/*
 * Derives per-pixel spectra from one raw record: dark-subtracted counts, calibrated power,
 * transmission, reflection and absorbance, then optional smoothing of each, then chromaticity and
 * dominant wavelength over a pixel window. processSpectrum does all of it in the caller's thread,
 * and onReqDataProcess wraps it for a queued request and emits the result. computeChromaticity's
 * slopes are what dominantWavelength uses to pick a slope table, which nearestSlopeWavelength
 * searches. No state is kept between calls.
 */
#include "acquisition/spectrumworker.h"

#include "common/numerichelpers.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Passed as both white-point coordinates, wx and wy, to the chromaticity and dominant-wavelength
// steps.
constexpr double kWhitePoint = 0.3333;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Qt's fuzzy equality, written out so that two zeros count as equal.
bool fuzzyEqual(double a, double b)
{
    // The tolerance is one part in 10^12 of the smaller magnitude. 0 and 0 give 0 <= 0, so they
    // are equal. 0 and 1e-300 give a positive left side against 0, so they are not equal.
    return std::fabs(a - b) * 1000000000000. <= std::min(std::fabs(a), std::fabs(b));
}

void smoothInPlace(QVector<double> &v, int halfWidth, SpectrumWorker::SmoothingFunction smooth)
{
    // A spectrum not derived for this record can be empty, and the smoothing function is then not
    // called.
    if (v.isEmpty())
        return;
    smooth(v.data(), v.size(), halfWidth);
}

bool insideInclusive(double v, double low, double high)
{
    return v >= low && v <= high;  // false for not-a-number
}

} // namespace

SpectrumWorker::SpectrumWorker(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<QVector<double>>("QVector<double>");
}

bool SpectrumWorker::processSpectrum(SpectrumCommon::device_info &info, SmoothingFunction smooth)
{
    if (info.raw_spectrum.isEmpty())
        return false;
    if (!smooth)
        smooth = movingAverageSmooth;

    const QVector<double> &raw = info.raw_spectrum;
    const int n = raw.size();
    info.scope = raw;
    // Without a dark spectrum, scope_dark stays a copy of the raw counts. Power, transmission,
    // reflection and absorbance then keep whatever the record came in with.
    info.scope_dark = info.scope;

    // Every derived spectrum has one entry per raw pixel; a pixel whose dark,
    // reference or calibration entry is missing gets a not-a-number.
    if (!info.dark.isEmpty()) {
        const QVector<double> &dark = info.dark;
        // A shorter dark vector leaves the tail as NaN. With 4 raw pixels and 3 dark entries,
        // pixel 3 is NaN.
        const int nd = std::min(n, int(dark.size()));
        QVector<double> scopeDark(n, kNaN);
        const double *r = raw.constData();
        const double *dk = dark.constData();
        double *sd = scopeDark.data();
        for (int i = 0; i < nd; ++i)
            sd[i] = r[i] - dk[i];
        info.scope_dark = scopeDark;

        if (!info.calibration.isEmpty()) {
            const QVector<double> &cal = info.calibration;
            const int nc = std::min(n, int(cal.size()));
            // Integration time arrives in ms. Power is counts per second times calibration: 500
            // counts at 100 ms is 5000 per second before the factor. Pixels past the dark vector
            // stay NaN through sd.
            const double seconds = info.integration_time * 0.001;
            QVector<double> power(n, kNaN);
            double *p = power.data();
            const double *c = cal.constData();
            for (int i = 0; i < nc; ++i)
                p[i] = sd[i] / seconds * c[i];
            info.power = power;
        }

        if (!info.reference.isEmpty()) {
            const QVector<double> &ref = info.reference;
            // Also bounded by nd, because the loop reads dk[i].
            const int nr = std::min(nd, int(ref.size()));
            const double *rf = ref.constData();
            QVector<double> transmission(n, kNaN);
            QVector<double> reflection(n, kNaN);
            QVector<double> absorbance(n, kNaN);
            double *t = transmission.data();
            double *rl = reflection.data();
            double *a = absorbance.data();
            for (int i = 0; i < nr; ++i) {
                // Reference equal to dark: no defined ratio, so a gap.
                if (fuzzyEqual(rf[i], dk[i]))
                    continue;
                const double d = rf[i] - dk[i];
                // Raw 300, dark 100 and reference 500 give sd 200 and d 400. Transmission and
                // reflection are then 50, and absorbance is log10(400/200), about 0.301.
                t[i] = sd[i] / d * 100.0;
                rl[i] = t[i];
                a[i] = std::log10(std::fabs(d / sd[i]));
            }
            info.transmission = transmission;
            info.reflection = reflection;
            info.absorbance = absorbance;
        }
    }

    // Smoothing runs after every derivation, so the ratios and power come from unsmoothed counts.
    // smoothing_time is passed as the half width.
    if (info.smoothing_time != 0) {
        const int w = info.smoothing_time;
        smoothInPlace(info.scope, w, smooth);
        smoothInPlace(info.scope_dark, w, smooth);
        smoothInPlace(info.transmission, w, smooth);
        smoothInPlace(info.reflection, w, smooth);
        smoothInPlace(info.absorbance, w, smooth);
        smoothInPlace(info.power, w, smooth);
    }

    // A start index of 0, or a start not below the end, leaves the colour fields untouched.
    if (info.color_start_index != 0 && info.color_start_index < info.color_end_index) {
        info.chromaticity_x = info.chromaticity_y = info.chromaticity_z = 0.0;
        info.slope_xy = info.slope_yx = info.dominant_wavelength = 0.0;
        computeChromaticity(info.wavelengths, info.power, info.observer_x, info.observer_y,
                            info.observer_z, info.color_start_index, info.color_end_index,
                            kWhitePoint, kWhitePoint, info.chromaticity_x, info.chromaticity_y,
                            info.chromaticity_z, info.slope_xy, info.slope_yx);
        info.dominant_wavelength = dominantWavelength(
            info.chromaticity_x, info.chromaticity_y, info.chromaticity_z, info.slope_xy,
            info.slope_yx, info.slope_xy_all, info.slope_xy_380_477, info.slope_xy_569_579,
            info.slope_yx_all, info.slope_yx_476_494, info.slope_yx_578_699, kWhitePoint,
            kWhitePoint);
    }
    return true;
}

void SpectrumWorker::onReqDataProcess(SpectrumCommon::device_info info)
{
    // The record is a copy, processed and emitted whole. An empty one is logged and nothing is
    // emitted.
    if (!processSpectrum(info)) {
        qDebug("光谱数据为空");
        return;
    }
    emit retDataprocess(info);
}

void computeChromaticity(QVector<double> wavelengths, QVector<double> power,
                         QVector<double> observer_x, QVector<double> observer_y,
                         QVector<double> observer_z, int start_index, int end_index,
                         double wx, double wy, double &x, double &y, double &z,
                         double &slope_xy, double &slope_yx)
{
    // Any empty input zeroes every output.
    if (wavelengths.isEmpty() || power.isEmpty() || observer_x.isEmpty() || observer_y.isEmpty()
        || observer_z.isEmpty()) {
        std::fputs("params error\r\n", stdout);
        std::fflush(stdout);
        x = y = z = slope_xy = slope_yx = 0.0;
        return;
    }
    // Intervals i .. i+1 that every vector holds; the rest of the window is left out.
    const int length = std::min({wavelengths.size(), power.size(), observer_x.size(),
                                 observer_y.size(), observer_z.size()});
    const int first = std::max(start_index, 0);
    // The window is clamped so that i + 1 stays inside the shortest vector. End 10 with 8 samples
    // gives last 6, which reads samples up to 7.
    const int last = std::min(end_index, length - 2);

    double X = 0.0, Y = 0.0, Z = 0.0;
    for (int i = first; i <= last; ++i) {
        // Trapezoid rule: the mean of two neighbouring samples times the wavelength step.
        const double p = (power.at(i) + power.at(i + 1)) / 2.0;
        const double dw = wavelengths.at(i + 1) - wavelengths.at(i);
        X += p * ((observer_x.at(i) + observer_x.at(i + 1)) / 2.0) * dw;
        Y += p * ((observer_y.at(i) + observer_y.at(i + 1)) / 2.0) * dw;
        Z += p * ((observer_z.at(i) + observer_z.at(i + 1)) / 2.0) * dw;
    }
    // Scaling to Y = 100 leaves x, y and z unchanged, since they are ratios of the sums.
    const double k = 100.0 / Y;
    X *= k;
    Y *= k;
    Z *= k;
    const double sum = X + Y + Z;
    x = X / sum;
    y = Y / sum;
    z = Z / sum;
    // These are the slopes of the line from the white point to (x, y), each the reciprocal of the
    // other.
    slope_xy = (x - wx) / (y - wy);
    slope_yx = (y - wy) / (x - wx);
}

double dominantWavelength(double x, double y, double z, double slope_xy, double slope_yx,
                          QMap<double, double> slope_xy_all,
                          QMap<double, double> slope_xy_380_477,
                          QMap<double, double> slope_xy_569_579,
                          QMap<double, double> slope_yx_all,
                          QMap<double, double> slope_yx_476_494,
                          QMap<double, double> slope_yx_578_699, double wx, double wy)
{
    // Only x, the slopes and wx decide the result. With x <= wx, slope_yx_476_494 or
    // slope_xy_380_477 is used; otherwise the other sub-table of the pair.
    Q_UNUSED(y)
    Q_UNUSED(z)
    Q_UNUSED(wy)
    if (std::fabs(slope_xy) >= std::fabs(slope_yx)) {
        // Nearer to horizontal: look the line up by dy/dx.
        const QMap<double, double> &sub = wx >= x ? slope_yx_476_494 : slope_yx_578_699;
        // The sub-table is used only when the slope lies inside this closed range. Outside it, and
        // for a NaN slope, the full table is searched.
        const bool inside = insideInclusive(slope_yx, -0.1785, 1.0515);
        return nearestSlopeWavelength(inside ? sub : slope_yx_all, slope_yx);
    }
    const QMap<double, double> &sub = wx >= x ? slope_xy_380_477 : slope_xy_569_579;
    const bool inside = insideInclusive(slope_xy, 0.4544, 1.0788);
    return nearestSlopeWavelength(inside ? sub : slope_xy_all, slope_xy);
}

double nearestSlopeWavelength(const QMap<double, double> &table, double slope)
{
    double best = std::numeric_limits<double>::max();
    double wavelength = 0.0;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const double distance = std::fabs(it.value() - slope);
        // Strict less-than keeps the first of equal distances, and QMap iterates by ascending key.
        // A NaN distance never compares less, so such a table yields 0.
        if (distance < best) {
            best = distance;
            wavelength = it.key();
        }
    }
    return wavelength;
}
