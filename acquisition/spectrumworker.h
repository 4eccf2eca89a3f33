#ifndef SPECTRUMWORKER_H
#define SPECTRUMWORKER_H

#include "common/spectrumcommon.h"

#include <QMap>
#include <QObject>
#include <QVector>

// Turns a raw record into the derived spectra and colour values. Stateless; lives
// in the processing thread.
class SpectrumWorker : public QObject
{
    Q_OBJECT
public:
    explicit SpectrumWorker(QObject *parent = nullptr);

    using SmoothingFunction = void (*)(double *data, int n, int halfWidth);

    // The whole processing of one record, in the caller's thread. False (record
    // untouched) when the raw spectrum is empty.
    static bool processSpectrum(SpectrumCommon::device_info &info,
                                SmoothingFunction smooth = nullptr);

signals:
    void retDataprocess(SpectrumCommon::device_info info);

public slots:
    void onReqDataProcess(SpectrumCommon::device_info info);
};

// CIE 1931 chromaticity of the power spectrum over the pixel window start..end
// (trapezoids from sample start to end + 1), white point (wx, wy).
void computeChromaticity(QVector<double> wavelengths, QVector<double> power,
                         QVector<double> observer_x, QVector<double> observer_y,
                         QVector<double> observer_z, int start_index, int end_index,
                         double wx, double wy, double &x, double &y, double &z,
                         double &slope_xy, double &slope_yx);

// Dominant wavelength in nm from the colour values and the colour-standard slope tables.
double dominantWavelength(double x, double y, double z, double slope_xy, double slope_yx,
                          QMap<double, double> slope_xy_all,
                          QMap<double, double> slope_xy_380_477,
                          QMap<double, double> slope_xy_569_579,
                          QMap<double, double> slope_yx_all,
                          QMap<double, double> slope_yx_476_494,
                          QMap<double, double> slope_yx_578_699, double wx, double wy);

// Key of the entry whose value is nearest to slope; the smallest key of equals
// wins; 0 for an empty table or one without a comparable value.
double nearestSlopeWavelength(const QMap<double, double> &table, double slope);

#endif // SPECTRUMWORKER_H
