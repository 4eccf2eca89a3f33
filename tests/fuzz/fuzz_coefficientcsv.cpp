// The CSV import of the coefficient table page. Whatever the bytes, the rows are, in
// order, the first two fields of exactly the lines that hold a comma (the text read
// whole and split apart independently), with no separator inside a field.

#include "acquisition/radiometriccalibrationinfoform.h"
#include "tests/fuzz/fuzzsupport.h"

#include <QFile>
#include <QTextStream>

namespace {

using Form = RadiometricCalibrationInfoForm;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = FuzzSupport::scratchFile(QStringLiteral("coefficients.csv"));
    FuzzSupport::writeFile(path, data, size);

    // Opened as the import opens it: read-only, text mode.
    QVector<QString> wavelengths, coefficients;
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::ReadOnly | QIODevice::Text), "an existing file could not be opened");
        QTextStream in(&file);
        Form::readCsvRows(in, &wavelengths, &coefficients);
    }
    FUZZ_CHECK(wavelengths.size() == coefficients.size(), "wavelength and coefficient columns differ in length");

    QString text;
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::ReadOnly | QIODevice::Text), "an existing file could not be opened");
        QTextStream in(&file);
        text = in.readAll();
    }
    int row = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const int comma = line.indexOf(QLatin1Char(','));
        if (comma < 0)
            continue;
        FUZZ_CHECK(row < wavelengths.size(), "a line with a comma gave no row");
        const int next = line.indexOf(QLatin1Char(','), comma + 1);
        FUZZ_CHECK(wavelengths[row] == line.left(comma), "a wavelength that is not the line's first field");
        FUZZ_CHECK(coefficients[row] == line.mid(comma + 1, next < 0 ? -1 : next - comma - 1),
                   "a coefficient that is not the line's second field");
        ++row;
    }
    FUZZ_CHECK(row == wavelengths.size(), "more rows than lines with a comma");
    return 0;
}
