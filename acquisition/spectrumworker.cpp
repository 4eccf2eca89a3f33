#include "acquisition/spectrumworker.h"

SpectrumWorker::SpectrumWorker(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<QVector<double>>("QVector<double>");
}

bool SpectrumWorker::processSpectrum(SpectrumCommon::device_info &info, SmoothingFunction)
{
    return !info.raw_spectrum.isEmpty();
}

void SpectrumWorker::onReqDataProcess(SpectrumCommon::device_info info)
{
    if (processSpectrum(info))
        emit retDataprocess(info);
}

void computeChromaticity(QVector<double>, QVector<double>, QVector<double>, QVector<double>,
                         QVector<double>, int, int, double, double, double &x, double &y,
                         double &z, double &slope_xy, double &slope_yx)
{
    x = y = z = slope_xy = slope_yx = 0.0;
}

double dominantWavelength(double, double, double, double, double, QMap<double, double>,
                          QMap<double, double>, QMap<double, double>, QMap<double, double>,
                          QMap<double, double>, QMap<double, double>, double, double)
{
    return 0.0;
}

double nearestSlopeWavelength(const QMap<double, double> &, double)
{
    return 0.0;
}
