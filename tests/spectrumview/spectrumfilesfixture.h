#ifndef SPECTRUMFILESFIXTURE_H
#define SPECTRUMFILESFIXTURE_H

#include "spectrumview/spectrumcurve.h"
#include "tests/sizedfile.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QVector>

#include <limits>

// The small record the file tests share: awkward numbers for the default
// formatting (rounding, exponent form, negative, zero, NaN) and a fixed time.
namespace FilesFixture {

inline QDateTime fixedTime()
{
    return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
}

inline QVector<double> wavelengths()
{
    return {345.6789, 400.25, 500.0, 650.5, 800.0, 1017.5};
}

inline QVector<double> awkward()
{
    return {345.6789, 65535.0, 0.0, -0.5, 1234567.0, std::numeric_limits<double>::quiet_NaN()};
}

// Scope and dark-corrected scope only, as before any reference or calibration.
inline SpectrumCurve beforeReference()
{
    SpectrumCurve curve;
    curve.wavelengths = wavelengths();
    curve.scope = awkward();
    curve.scopeDark = {1.5, 2.5, 3.5, 4.5, 5.5, 6.5};
    return curve;
}

inline SpectrumCurve allModes()
{
    SpectrumCurve curve = beforeReference();
    curve.absorbance = {0.25, 0.5, 0.75, 1, 1.25, 1.5};
    curve.transmission = {10, 20, 30, 40, 50, 60};
    curve.reflection = {11, 21, 31, 41, 51, 61};
    curve.power = {0.001, 0.002, 0.003, 0.004, 0.005, 0.006};
    return curve;
}

// A single-spectrum file of exactly `size` bytes (at least about 100): a real head,
// then "wavelength,1" lines with the wavelengths 100000, 100001, ... `points` gets the
// number of data lines: every one of them is read when the file is read at all.
inline QByteArray spectrumFileOfSize(qint64 size, int *points)
{
    return numberedLinesOfSize(size,
                               QByteArrayLiteral("SerialNumber,BIG\nTimeStamp,2026-03-04 05:06:07\n"
                                                 "Wavelengths,Values\n"),
                               QByteArrayLiteral("1"), points);
}

// Debian's interpreter, which has python3-openpyxl, even when another python3
// comes first on the PATH.
inline QString debianPython()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                           : QStringLiteral("python3");
}

} // namespace FilesFixture

#endif // SPECTRUMFILESFIXTURE_H
