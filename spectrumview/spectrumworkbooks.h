#ifndef SPECTRUMWORKBOOKS_H
#define SPECTRUMWORKBOOKS_H

#include <QString>
#include <QVector>

struct SpectrumCurve;

// The two workbooks of the spectrum view, written through the spreadsheet layer.
// They run in pool threads and work only on the copies handed to them.
namespace SpectrumWorkbooks {

enum class Result {
    Written,
    NoApplication, // the spreadsheet application could not be made
    SaveFailed,    // the workbook was not written; an earlier file stays as it was
};

// A1 "SerialNumber", B1 serial, A2 "TimeStamp", B2 time, A3 "Wavelengths",
// B3 "Values", then wavelength and value per pixel from row 4.
Result writeSpectrum(const QString &path, const QString &serialNumber,
                     const QVector<double> &wavelengths, const QVector<double> &values,
                     QString *error = nullptr);
// The same head, titles in A3 to G3, then wavelength, scope, scope dark,
// transmission, reflection, absorbance and power per pixel.
Result writeAllModes(const QString &path, const QString &serialNumber, const SpectrumCurve &curve,
                     QString *error = nullptr);

} // namespace SpectrumWorkbooks

#endif // SPECTRUMWORKBOOKS_H
