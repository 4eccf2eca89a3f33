/*
 * Writes spectra into a spreadsheet workbook through the Spreadsheet wrapper. The shared write
 * template creates the application and a workbook, takes its first sheet and fills three head
 * rows: serial number, timestamp and column titles. It then lets the caller's fill function put
 * data from row 4 on, saves under native separators and closes the book. writeSpectrum fills
 * wavelength and value columns. writeAllModes fills a wavelength column plus six mode columns,
 * each brought to the wavelength count with paddedValues so every row has a value.
 */
#include "spectrumview/spectrumworkbooks.h"

#include "common/appclock.h"
#include "spectrumview/spectrumcurve.h"
#include "spectrumview/spectrumfiles.h"
#include "spectrumview/spreadsheet/spreadsheet.h"

#include <QDir>

namespace SpectrumWorkbooks {

namespace {

// Single-letter columns only; ('C', 5) gives C5.
QString address(char column, int row)
{
    return QLatin1Char(column) + QString::number(row);
}

// Application, workbook, first sheet; the head rows; the caller's rows; save.
template<typename Fill>
Result write(const QString &path, const QString &serialNumber, const char *const titles[],
             int titleCount, Fill fill, QString *error)
{
    std::unique_ptr<Spreadsheet::Application> app = Spreadsheet::Application::create();
    // No application means no workbook at all; error is left untouched in that case.
    if (!app)
        return Result::NoApplication;
    Spreadsheet::Workbook *book = app->addWorkbook();
    Spreadsheet::Worksheet *sheet = book ? book->worksheet(1) : nullptr;
    if (!sheet) {
        if (error)
            *error = QStringLiteral("no worksheet");
        return Result::SaveFailed;
    }
    sheet->setValue(QStringLiteral("A1"), QStringLiteral("SerialNumber"));
    sheet->setValue(QStringLiteral("B1"), serialNumber);
    sheet->setValue(QStringLiteral("A2"), QStringLiteral("TimeStamp"));
    sheet->setValue(QStringLiteral("B2"), SpectrumFiles::timeStampText(AppClock::now()));
    // Titles fill row 3 from column A; seven titles reach A3 to G3.
    for (int c = 0; c < titleCount; ++c)
        sheet->setValue(address(char('A' + c), 3), QString::fromLatin1(titles[c]));
    fill(sheet);
    // saveAs fills error on failure; the book is closed whether or not the save worked.
    const bool saved = book->saveAs(QDir::toNativeSeparators(path), error);
    book->close();
    return saved ? Result::Written : Result::SaveFailed;
}

} // namespace

Result writeSpectrum(const QString &path, const QString &serialNumber,
                     const QVector<double> &wavelengths, const QVector<double> &values,
                     QString *error)
{
    static const char *const titles[] = {"Wavelengths", "Values"};
    const int n = wavelengths.size();
    // The row count comes from the wavelengths; values are sized to it so v.at(i) exists for every
    // row.
    const QVector<double> v = SpectrumFiles::paddedValues(values, n);
    return write(path, serialNumber, titles, 2,
                 [&](Spreadsheet::Worksheet *sheet) {
                     for (int i = 0; i < n; ++i) {
                         // Row i+4 sits below the three head rows: i = 0 writes A4 and B4.
                         sheet->setValue(address('A', i + 4), wavelengths.at(i));
                         sheet->setValue(address('B', i + 4), v.at(i));
                     }
                 },
                 error);
}

Result writeAllModes(const QString &path, const QString &serialNumber, const SpectrumCurve &curve,
                     QString *error)
{
    static const char *const titles[] = {"Wavelengths", "Scope",       "ScopeDark",   "Transmittance",
                                         "Reflectance", "Absorbance", "OpticalPower"};
    const QVector<double> &wl = curve.wavelengths;
    const int n = wl.size();
    // Column order matches the titles B to G: scope, scopeDark, transmission, reflection,
    // absorbance, power.
    const QVector<double> columns[6] = {
        SpectrumFiles::paddedValues(curve.scope, n),
        SpectrumFiles::paddedValues(curve.scopeDark, n),
        SpectrumFiles::paddedValues(curve.transmission, n),
        SpectrumFiles::paddedValues(curve.reflection, n),
        SpectrumFiles::paddedValues(curve.absorbance, n),
        SpectrumFiles::paddedValues(curve.power, n)};
    return write(path, serialNumber, titles, 7,
                 [&](Spreadsheet::Worksheet *sheet) {
                     for (int i = 0; i < n; ++i) {
                         sheet->setValue(address('A', i + 4), wl.at(i));
                         for (int c = 0; c < 6; ++c)
                             sheet->setValue(address(char('B' + c), i + 4), columns[c].at(i));
                     }
                 },
                 error);
}

} // namespace SpectrumWorkbooks
