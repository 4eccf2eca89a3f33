// The ".cal" reader: a file is either refused or read as two equally long vectors of
// finite numbers that encode back to the file's leading bytes; the start-up check
// and the import take it or refuse it whole.

#include "mainwindow/referencedata.h"
#include "tests/fuzz/fuzzsupport.h"

#include <QMap>
#include <QStringList>

#include <cmath>

using namespace ReferenceData;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = FuzzSupport::scratchFile(QStringLiteral("config/calibration.cal"));
    FuzzSupport::writeFile(path, data, size);
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    QVector<double> wavelengths, coefficients;
    const CalReadStatus status = readCalFile(path, &wavelengths, &coefficients);
    FUZZ_CHECK(status != CalReadStatus::CannotOpen, "an existing file could not be opened");
    if (status == CalReadStatus::Damaged) {
        FUZZ_CHECK(wavelengths.isEmpty() && coefficients.isEmpty(), "a damaged file left values behind");
    } else {
        FUZZ_CHECK(!wavelengths.isEmpty() && wavelengths.size() == coefficients.size(),
                   "vectors of different lengths were accepted");
        for (int i = 0; i < wavelengths.size(); ++i)
            FUZZ_CHECK(std::isfinite(wavelengths[i]) && std::isfinite(coefficients[i]),
                       "a number that is not finite was accepted");
        FUZZ_CHECK(bytes.startsWith(encodeCal(wavelengths, coefficients)),
                   "the values read do not encode back to the file");
    }

    QStringList log;
    const QMap<double, double> table = loadCalibration(&log);
    FUZZ_CHECK(table.size() == wavelengths.size(), "loadCalibration disagrees with the reader");
    FUZZ_CHECK(log.size() == 1, "loadCalibration wrote other than one log line");

    // The start-up check against a device of the file's own length and against one of
    // 16 pixels: either the whole table or nothing.
    QVector<double> device(16);
    for (int i = 0; i < device.size(); ++i)
        device[i] = 400.0 + i;
    for (const QVector<double> &w : {wavelengths, device}) {
        const QMap<double, double> checked = checkCalibration(table, w, &log);
        FUZZ_CHECK(checked.isEmpty() || checked.size() == w.size(), "the check kept part of a table");
    }
    return 0;
}
