// The simulator configuration: whatever simulator.ini holds, each device has a
// calibration of at most four coefficients giving finite rising wavelengths, and an
// acquisition gives a bounded number of finite counts within the detector's scale.

#include "acquisition/driver/wrapper.h"
#include "tests/fuzz/fuzzsupport.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    SimulationConfig config = SimulationConfig::fromIni(text);
    FUZZ_CHECK(config.devices.size() <= 16, "more devices than the range allows");
    FUZZ_CHECK(std::isfinite(config.speed_factor) && config.speed_factor >= 0, "bad speed factor");
    for (SimulatedDevice &dev : config.devices) {
        FUZZ_CHECK(dev.pixels >= 1 && dev.pixels <= 100000, "pixel count out of range");
        FUZZ_CHECK(!dev.wavelength_coefficients.isEmpty() && dev.wavelength_coefficients.size() <= 4,
                   "calibration polynomial of a degree no device uses");
        const QVector<double> w = dev.wavelengths();
        for (int p = 0; p < w.size(); ++p)
            FUZZ_CHECK(std::isfinite(w[p]) && (p == 0 || w[p] > w[p - 1]), "wavelengths not finite and rising");
        FUZZ_CHECK(dev.integration_time_us >= 1 && dev.scans_to_average >= 1, "exposure out of range");
        FUZZ_CHECK(std::abs(dev.spectrum_length_delta) <= 100000, "length delta out of range");
        dev.call_latency_ms = 0; // the acquisition below must not sleep
    }
    if (config.devices.isEmpty())
        return 0;

    // One acquisition of the first device, without the exposure's wait.
    config.speed_factor = 0;
    config.devices = {config.devices.first()};
    Wrapper::setSimulationConfig(config);
    Wrapper wrapper;
    FUZZ_CHECK(wrapper.openAllSpectrometers() == 1, "the device did not open");
    const DoubleArray counts = wrapper.getSpectrum(0);
    FUZZ_CHECK(counts.getLength() <= 200000, "more counts than pixels and delta allow");
    for (int i = 0; i < counts.getLength(); ++i) {
        const double v = counts.getDoubleValues()[i];
        FUZZ_CHECK(std::isfinite(v) && v >= 0 && v <= 65535, "a count outside the detector's scale");
    }
    return 0;
}
