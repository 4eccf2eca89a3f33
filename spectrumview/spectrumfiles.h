#ifndef SPECTRUMFILES_H
#define SPECTRUMFILES_H

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVector>

struct SpectrumCurve;

// The spectrum text files of the spectrum view: their names, their bytes
// and the readers of the single-spectrum file. No widget needed.
namespace SpectrumFiles {

// "yyyyMMddhhmmss", the time part of every default file name.
QString defaultTimePart(const QDateTime &time);
// Serial number (made file-name safe), "-" and the time part.
QString defaultFileName(const QString &serialNumber, const QDateTime &time);
// "Scope", "scope_dark", "Absorbance", "Transmission", "Reflection"; empty for
// the power mode and anything else.
QString autoSaveModeWord(int mode);
// "auto-<serial>-<word>-yyyyMMdd_hhmmss.csv".
QString autoSaveFileName(const QString &serialNumber, int mode, const QDateTime &time);
// "yyyy-MM-dd hh:mm:ss" of the "TimeStamp" lines and the workbooks' B2.
QString timeStampText(const QDateTime &time);

// A chosen path without any suffix gets the suffix of the selected filter
// ("CSV(*.csv)" gives ".csv"), or of the first filter when none was reported,
// as the Windows save dialog adds it.
QString withFilterSuffix(const QString &path, const QString &selectedFilter,
                         const QString &filters);

// The values a writer puts beside the wavelengths: missing entries (an empty or
// short vector) become zeros, so no writer reads past a vector's end.
QVector<double> paddedValues(const QVector<double> &values, int count);

// One spectrum: serial, time stamp, "Wavelengths,Values", wavelength,value lines.
QByteArray singleSpectrumText(const QString &serialNumber, const QDateTime &time,
                              const QVector<double> &wavelengths, const QVector<double> &values);
// All modes: wavelength, scope, scope dark, transmission, reflection, absorbance, power.
QByteArray allModesText(const QString &serialNumber, const QDateTime &time,
                        const SpectrumCurve &curve);
// Periodic auto-save: fixed notation, no power column.
QByteArray autoSaveText(const QString &serialNumber, const QDateTime &time,
                        const SpectrumCurve &curve, int wavelengthPrecision,
                        int spectrumPrecision);
// Stored curves side by side, keyed columns in QString order, "\r\n" line ends.
QByteArray combinedTableText(const QVector<double> &wavelengths,
                             const QMap<QString, QVector<double>> &curves);

// What the history-file preview shows of a single-spectrum file.
struct Preview
{
    bool hasSerialNumber = false;
    QString serialNumber;
    bool hasTimeStamp = false;
    QString timeStamp;
    // In the file's order; repeated wavelengths stay.
    QVector<double> keys;
    QVector<double> values;
};

// False when the file cannot be opened, is no regular file (a FIFO would block
// the GUI thread) or is larger than RegularFile::kGuiReadLimit. Lines that are
// not "wavelength,value" and lines whose wavelength is not a finite number are
// skipped; a part that is not a number reads as 0.
bool readPreview(const QString &path, Preview *preview);
// The data lines keyed by wavelength, the last of a repeated wavelength winning;
// refuses the same files as readPreview.
bool readTable(const QString &path, QMap<double, double> *table);

} // namespace SpectrumFiles

#endif // SPECTRUMFILES_H
