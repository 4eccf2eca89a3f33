// The CSV loaders: the same bytes as dark and reference spectrum and as the three
// colour tables. Every table ends up absent or one finite value per device pixel;
// the colour-standard maps hold finite numbers only.

#include "mainwindow/referencedata.h"
#include "tests/fuzz/fuzzsupport.h"

#include <QFile>

#include <cmath>

using namespace ReferenceData;

namespace {

void checkPerPixel(const QVector<double> &values, int pixels, const char *what)
{
    FUZZ_CHECK(values.isEmpty() || values.size() == pixels, what);
    for (double v : values)
        FUZZ_CHECK(std::isfinite(v), what);
}

void checkFinite(const QMap<double, double> &map, const char *what)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        FUZZ_CHECK(std::isfinite(it.key()) && std::isfinite(it.value()), what);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One file written per input; the five table names are links to it.
    static const QString input = [] {
        const QString path = FuzzSupport::scratchFile("config/input.csv");
        for (const char *name : {"dark.csv", "reference.csv", "luminous efficiency.csv",
                                 "1931 col observer.csv", "color standard result.csv"})
            if (!QFile::link(QStringLiteral("input.csv"), FuzzSupport::scratchFile(QStringLiteral("config/") + name)))
                std::abort();
        return path;
    }();
    FuzzSupport::writeFile(input, data, size);

    // A device like the simulated default: 512 pixels over about 340-1017 nm.
    static const QVector<double> wavelengths = [] {
        QVector<double> w;
        for (int p = 0; p < 512; ++p)
            w << 339.8 + 1.3225 * p - 1e-5 * p * p;
        return w;
    }();
    SpectrumCommon::device_info info;
    info.wavelengths = wavelengths;
    const StartupTables t = loadAll(&info);
    const int n = wavelengths.size();
    checkPerPixel(info.dark, n, "dark spectrum");
    checkPerPixel(info.reference, n, "reference spectrum");
    checkPerPixel(info.luminous_efficiency, n, "luminous efficiency");
    checkPerPixel(info.observer_x, n, "observer x");
    checkPerPixel(info.observer_y, n, "observer y");
    checkPerPixel(info.observer_z, n, "observer z");
    FUZZ_CHECK(info.observer_x.size() == info.observer_y.size()
                   && info.observer_y.size() == info.observer_z.size(),
               "observer tables of different lengths");
    checkFinite(info.slope_xy_all, "colour standard");
    checkFinite(info.slope_yx_all, "colour standard");
    FUZZ_CHECK(info.slope_xy_all.size() == info.slope_xy_380_477.size() + info.slope_xy_569_579.size()
                                               + info.slope_xy_other.size(),
               "colour standard split lost entries");
    FUZZ_CHECK(t.darkLoaded == !info.dark.isEmpty(), "dark loaded flag disagrees with the data");
    return 0;
}
