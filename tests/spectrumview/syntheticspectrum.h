/*
 * Builds a synthetic processed spectrometer record: evenly spaced wavelengths, a rippled dark
 * floor, two Gaussian peaks at 532 and 650 nm, and a broad reference lamp centred at 600 nm.
 * record() always fills the raw scope. Parts switches off dark, reference or calibration, and
 * reference and calibration are applied only when dark is on, so each derived spectrum appears
 * only with the parts it needs.
 */
#ifndef SYNTHETICSPECTRUM_H
#define SYNTHETICSPECTRUM_H

#include "common/spectrumcommon.h"

#include <QtMath>

// A processed record like the simulated spectrometer's: two emission peaks on a
// dark floor, with the derived spectra the processing worker would add.
namespace SyntheticSpectrum {

inline QVector<double> wavelengths(int pixels = 3648, double first = 200.0, double last = 1100.0)
{
    QVector<double> wl(pixels);
    for (int i = 0; i < pixels; ++i)
        wl[i] = first + (last - first) * i / (pixels - 1);
    return wl;
}

struct Parts
{
    bool dark = true;
    bool reference = true;
    bool calibration = true;
};

inline SpectrumCommon::device_info record(const QVector<double> &wl, Parts parts = Parts(),
                                          double gain = 1.0)
{
    SpectrumCommon::device_info info;
    info.serial_number = QStringLiteral("SIM0001");
    info.measure_mode = SpectrumCommon::MM_CONTINUE;
    info.wavelengths = wl;
    const int n = wl.size();
    QVector<double> dark(n), scope(n), ref(n), cal(n);
    for (int i = 0; i < n; ++i) {
        const double x = wl[i];
        dark[i] = 1200.0 + 30.0 * qSin(i * 0.37);
        const double peaks = 42000.0 * qExp(-qPow((x - 532.0) / 18.0, 2))
                             + 23000.0 * qExp(-qPow((x - 650.0) / 35.0, 2));
        // The gain scales only the peaks and not the dark floor: a gain of 0.4 puts the 532 nm
        // peak 16800 counts above the dark.
        scope[i] = gain * peaks + dark[i];
        ref[i] = dark[i] + 50000.0 * qExp(-qPow((x - 600.0) / 260.0, 2)) + 500.0;
        cal[i] = 1e-4 * (1.0 + (x - 200.0) / 900.0);
    }
    info.scope = scope;
    if (parts.dark) {
        info.dark = dark;
        QVector<double> sd(n);
        for (int i = 0; i < n; ++i)
            sd[i] = scope[i] - dark[i];
        info.scope_dark = sd;
        if (parts.reference) {
            info.reference = ref;
            QVector<double> trm(n), abs(n);
            for (int i = 0; i < n; ++i) {
                // ref − dark equals 500 plus a positive Gaussian, so the divisor is at least 500
                // and transmission comes out as a percentage.
                trm[i] = 100.0 * sd[i] / (ref[i] - dark[i]);
                // Transmission is clamped at 0.001 %, which caps absorbance at −log10(1e-5) = 5.
                abs[i] = -std::log10(qMax(trm[i], 1e-3) / 100.0);
            }
            info.transmission = trm;
            info.reflection = trm;
            info.absorbance = abs;
        }
        if (parts.calibration) {
            info.calibration = cal;
            QVector<double> pw(n);
            for (int i = 0; i < n; ++i)
                pw[i] = sd[i] * cal[i];
            info.power = pw;
        }
    }
    return info;
}

} // namespace SyntheticSpectrum

#endif // SYNTHETICSPECTRUM_H
