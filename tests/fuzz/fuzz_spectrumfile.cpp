// The single-spectrum file as the history dialog reads it. Whatever the bytes, the
// preview keeps each usable data line as one finite wavelength and its value, and the
// table holds exactly those lines keyed by wavelength, the last repeat winning.

#include "spectrumview/spectrumfiles.h"
#include "tests/fuzz/fuzzsupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool sameValue(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

void checkHeadField(bool present, const QString &text, const char *what)
{
    FUZZ_CHECK(present || text.isEmpty(), what);
    FUZZ_CHECK(!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('\n')), what);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = FuzzSupport::scratchFile(QStringLiteral("spectrum.csv"));
    FuzzSupport::writeFile(path, data, size);

    SpectrumFiles::Preview preview;
    FUZZ_CHECK(SpectrumFiles::readPreview(path, &preview), "the preview refused a readable file");
    QMap<double, double> table;
    FUZZ_CHECK(SpectrumFiles::readTable(path, &table), "the table refused a readable file");

    checkHeadField(preview.hasSerialNumber, preview.serialNumber, "serial number field");
    checkHeadField(preview.hasTimeStamp, preview.timeStamp, "time stamp field");
    FUZZ_CHECK(preview.keys.size() == preview.values.size(), "wavelengths and values of different lengths");
    // Data begin on the fourth line; no line gives more than one point.
    const int lines = int(std::count(data, data + size, uint8_t('\n'))) + 1;
    FUZZ_CHECK(preview.keys.size() <= std::max(0, lines - 3), "more points than data lines");
    for (double k : preview.keys)
        FUZZ_CHECK(std::isfinite(k), "a wavelength that is not finite");

    QMap<double, double> keyed;
    for (int i = 0; i < preview.keys.size(); ++i)
        keyed.insert(preview.keys[i], preview.values[i]);
    FUZZ_CHECK(keyed.size() == table.size(), "the table and the preview hold different wavelengths");
    for (auto a = keyed.cbegin(), b = table.cbegin(); a != keyed.cend(); ++a, ++b) {
        FUZZ_CHECK(a.key() == b.key(), "the table and the preview hold different wavelengths");
        FUZZ_CHECK(sameValue(a.value(), b.value()), "the table keeps another value than the last line's");
    }
    return 0;
}
