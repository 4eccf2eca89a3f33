#ifndef SPECTRUMCURVE_H
#define SPECTRUMCURVE_H

#include <QColor>
#include <QMap>
#include <QString>
#include <QVector>

class QCPGraph;

// One plotted spectrum: the live curve of the spectrum view, each stored curve,
// and each monitored curve of the time-series page. Copied by value.
struct SpectrumCurve
{
    QString name;
    QString objectName;
    bool visible = false;
    QCPGraph *graph = nullptr;
    QVector<double> wavelengths;
    QVector<double> dark;
    QVector<double> reference;
    int measureType = 0;
    int previousMeasureType = 0;
    QVector<double> calibration;
    QVector<double> scope;
    QVector<double> scopeDark;
    QVector<double> absorbance;
    QVector<double> transmission;
    QVector<double> reflection;
    QVector<double> power;
    QColor color;
    int width = 1;
    // Used by the time-series page only; the spectrum view just copies them.
    int pixelIndex = -1;
    QMap<QString, double> timeValues;
    QVector<double> series;

    QVector<double> values() const { return valuesForMode(measureType); }
    QVector<double> valuesForMode(int mode) const;
    QVector<double> getWavelengths() const { return wavelengths; }
    QString suffix() const { return suffixForMode(measureType); }

    static QString suffixForMode(int mode);
};

#endif // SPECTRUMCURVE_H
