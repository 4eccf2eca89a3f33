// The lamp file: whatever it holds, the calibration computation either refuses the
// table with a message or gives one finite coefficient per pixel.

#include "acquisition/radiometriccalibrationform.h"
#include "tests/fuzz/fuzzsupport.h"

#include <cmath>

using Form = RadiometricCalibrationForm;

// Qt messages are silenced so warnings about malformed lamp files do not flood the fuzzer's
// output.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = FuzzSupport::scratchFile(QStringLiteral("lamp.txt"));
    FuzzSupport::writeFile(path, data, size);

    Form::calibration_input in;
    // The reader's result is not checked: whatever table it leaves is handed to calibrate as it
    // is.
    Form::readLampFile(path, &in.lampTable);
    // The spectra are fixed: 256 wavelengths spaced evenly from 340 to 1017 nm (about 2.655 nm
    // apart), a flat dark of 1000, and a source that climbs from 1000 to 1980 and repeats every 50
    // pixels, so it equals the dark at i = 0, 50, 100 and so on.
    const int pixels = 256;
    for (int i = 0; i < pixels; ++i) {
        in.wavelengths << 340.0 + i * (1017.0 - 340.0) / (pixels - 1);
        in.darkSpectrum << 1000.0;
        in.sourceSpectrum << 1000.0 + 20.0 * (i % 50);
    }
    in.darkIntegrationTime = in.sourceIntegrationTime = 100.0;

    const Form::calibration_result r = Form::calibrate(in);
    // A refusal needs a message and no coefficients; any other outcome must give exactly one
    // finite coefficient per pixel.
    if (!r.ok) {
        FUZZ_CHECK(!r.error.isEmpty(), "a refused calibration without a message");
        FUZZ_CHECK(r.coefficients.isEmpty(), "a refused calibration left coefficients");
        return 0;
    }
    FUZZ_CHECK(r.coefficients.size() == pixels, "not one coefficient per pixel");
    for (double c : r.coefficients)
        FUZZ_CHECK(std::isfinite(c), "a coefficient that is not finite");
    return 0;
}
