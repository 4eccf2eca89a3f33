/*
 * Simulates a CCD spectrometer behind the driver calls of Wrapper. A set-up shared by the whole
 * process, read from simulator.ini or set in code, describes each device's calibration, light,
 * noise and fault switches. Each Wrapper call first copies that set-up through currentConfig, then
 * locks its own per-device state (settings and call counters) only briefly. openAllSpectrometers
 * must run first, because it sizes that state from the set-up; an index it did not create answers
 * empty or zero. getSpectrum builds counts from the light shape, the dark level and Gaussian
 * noise, then sleeps until the scaled exposure time has passed.
 */
#include "acquisition/driver/wrapper.h"

#include "common/apppaths.h"
#include "common/regularfile.h"

#include <QDebug>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <random>
#include <thread>

namespace {

// Counts are clamped to 0..kSaturation, the largest 16-bit value, which is also the upper bound
// accepted for dark_offset.
constexpr double kSaturation = 65535.0;
// Calibration polynomials keep at most this many coefficients, c0 to c3.
constexpr int kMaxCalibrationCoefficients = 4;
// Upper bound for pixels and leading_zero_wavelengths, and for the size of spectrum_length_delta
// either way, in the INI.
constexpr int kMaxPixels = 100000;

// Gaussian normalised to 1 at its peak and given by its FWHM: at x = peak ± fwhm/2, u = 0.5 and
// exp(-4 ln2 · 0.25) = 0.5, half the maximum.
double gaussian(double x, double peak, double fwhm)
{
    // A zero, negative or NaN width gives a line of zero width: 1 exactly at the peak, 0
    // everywhere else.
    if (!(fwhm > 0))
        return x == peak ? 1.0 : 0.0;
    const double u = (x - peak) / fwhm;
    return std::exp(-4.0 * std::log(2.0) * u * u);
}

// Planck's law up to a constant factor (lambda in nm, T in K).
double planck(double lambda_nm, double t_k)
{
    const double c2 = 1.438776877e7;  // second radiation constant in nm K
    // A wavelength or temperature that is not positive, including NaN, yields 0 before pow or
    // expm1 ever sees it.
    if (!(lambda_nm > 0) || !(t_k > 0))
        return 0.0;
    // expm1 keeps precision when c2/(lambda T) is small, that is at long wavelengths or high
    // temperatures.
    return 1.0 / (std::pow(lambda_nm, 5) * std::expm1(c2 / (lambda_nm * t_k)));
}

// The simulation set-up shared by every driver object of the process.
struct GlobalSetup
{
    // Guards config and programmatic, and is held only while the set-up is copied or changed.
    QMutex mutex;
    std::optional<SimulationConfig> config;  // empty = not read yet
    bool programmatic = false;
};

GlobalSetup &setup()
{
    // A function-local static, so the set-up is built on first use and its construction is
    // thread-safe under C++11.
    static GlobalSetup s;
    return s;
}

// A missing or unopenable file gives the defaults without a message. A file with no key line logs
// a warning and also gives the defaults.
SimulationConfig loadedConfig()
{
    QFile file(AppPaths::configFile(QStringLiteral("simulator.ini")));
    if (RegularFile::open(file)) {
        bool ok = false;
        SimulationConfig c = SimulationConfig::fromIni(QString::fromUtf8(file.readAll()), &ok);
        if (ok)
            return c;
        qWarning("simulator.ini unusable, using the default spectrometer");
    }
    return SimulationConfig();
}

// Copy of the current set-up; reads the file on first use.
SimulationConfig currentConfig()
{
    GlobalSetup &s = setup();
    QMutexLocker lock(&s.mutex);
    if (!s.config)
        s.config = loadedConfig();
    // Returned by value, so each caller works on its own snapshot without the lock while other
    // threads change the set-up; a change reaches a call only when that call takes its next copy.
    return *s.config;
}

// One key of simulator.ini: a value outside its documented range, or one that does not
// parse, is refused with one log line naming the key, and the default stays.
struct KeyReader
{
    // Held by reference, so the map must outlive the reader, as the local maps in fromIni do.
    const QMap<QString, QString> &values;
    QString section;

    bool has(const char *key) const { return values.contains(QLatin1String(key)); }
    QString text(const char *key) const { return values.value(QLatin1String(key)).trimmed(); }

    void refuse(const char *key, const QString &why) const
    {
        qWarning().noquote() << QStringLiteral("simulator.ini [%1] %2 = \"%3\" refused (%4), default kept")
                                    .arg(section, QLatin1String(key), text(key).left(80), why);
    }

    // The bounds are inclusive; on refusal out keeps what it held before, normally the default.
    void number(const char *key, double min, double max, double &out) const
    {
        if (!has(key))
            return;
        bool ok = false;
        const double d = text(key).toDouble(&ok);
        if (!ok || !std::isfinite(d) || d < min || d > max)
            refuse(key, QStringLiteral("a number from %1 to %2").arg(min).arg(max));
        else
            out = d;
    }

    void integer(const char *key, qint64 min, qint64 max, int &out) const
    {
        if (!has(key))
            return;
        bool ok = false;
        // Parsed as 64-bit and range-checked before narrowing to int, so an oversized value is
        // refused instead of wrapping.
        const qint64 i = text(key).toLongLong(&ok);
        if (!ok || i < min || i > max)
            refuse(key, QStringLiteral("a whole number from %1 to %2").arg(min).arg(max));
        else
            out = int(i);
    }

    void flag(const char *key, bool &out) const
    {
        if (!has(key))
            return;
        // The match ignores case, so "On" and "TRUE" are accepted, while anything else, such as
        // "2", is refused.
        const QString t = text(key).toLower();
        if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes")
            || t == QLatin1String("on"))
            out = true;
        else if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("no")
                 || t == QLatin1String("off"))
            out = false;
        else
            refuse(key, QStringLiteral("true or false"));
    }
};

// A wavelength calibration is a polynomial of at most third degree whose
// wavelengths over all pixels are finite, rising and within 1..100000 nm.
bool plausibleCalibration(const QVector<double> &coefficients, int pixels)
{
    if (coefficients.isEmpty() || coefficients.size() > kMaxCalibrationCoefficients)
        return false;
    SimulatedDevice probe;
    // Keeps at least one pixel, so at least one wavelength is range-checked.
    probe.pixels = std::max(pixels, 1);
    probe.wavelength_coefficients = coefficients;
    const QVector<double> w = probe.wavelengths();
    for (int p = 0; p < w.size(); ++p) {
        if (!std::isfinite(w[p]) || w[p] < 1.0 || w[p] > 100000.0)
            return false;
        // !(a > b) also rejects equal neighbours and NaN, so only strictly rising wavelengths
        // pass.
        if (p > 0 && !(w[p] > w[p - 1]))
            return false;
    }
    return true;
}

// A slow device answers late; never called with a lock held.
void callLatency(const SimulationConfig &config, int index)
{
    // An out-of-range index does not sleep; the caller's own index check follows.
    if (index >= 0 && index < config.devices.size() && config.devices.at(index).call_latency_ms > 0)
        QThread::msleep(static_cast<unsigned long>(config.devices.at(index).call_latency_ms));
}

} // namespace

double SimulatedLight::shape(double lambda_nm) const
{
    switch (kind) {
    case Dark:
        return 0.0;
    case Led:
        return gaussian(lambda_nm, peak_nm, fwhm_nm);
    case Halogen: {
        // A temperature that is not positive, or NaN, falls back to 3000 K.
        const double t = temperature_k > 0 ? temperature_k : 3000.0;
        // At 3000 K the peak lies near 965.9 nm, so the shape is 1 there and smaller everywhere
        // else.
        const double peak = 2897771.955 / t;  // Wien's displacement law, nm
        return planck(lambda_nm, t) / planck(peak, t);
    }
    case WarmWhiteLed:
        // Blue chip plus a broad phosphor band: about 3000 K, x 0.44, y 0.40.
        return 0.6 * gaussian(lambda_nm, 450.0, 20.0) + gaussian(lambda_nm, 600.0, 140.0);
    }
    // Reached only for a kind value outside the enum.
    return 0.0;
}

QVector<double> SimulatedDevice::wavelengths() const
{
    // A negative pixel count gives an empty vector.
    QVector<double> w(std::max(pixels, 0));
    for (int p = 0; p < w.size(); ++p) {
        double value = 0.0;
        // Horner's scheme, starting from the highest coefficient. With the defaults, p = 1000
        // gives 339.8 + 352.1 − 10.2 − 0.1 = 681.6 nm. With no coefficients every pixel reads 0.
        for (int k = wavelength_coefficients.size() - 1; k >= 0; --k)
            value = value * p + wavelength_coefficients.at(k);
        w[p] = value;
    }
    return w;
}

SimulationConfig SimulationConfig::fromIni(const QString &text, bool *ok)
{
    // Plain "[section]" / "key = value" text; ';' and '#' start comments.
    QMap<QString, QMap<QString, QString>> sections;
    QString section;
    bool any = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        // A header switches the target section. Keys that come before any header land in section
        // "", which is never read.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Lines without '=' or with an empty key, such as "= x", are skipped.
        if (eq <= 0)
            continue;
        QString value = line.mid(eq + 1);
        // Only ';' ends a value, since '#' starts a comment only at line start. So "a = 5 # x"
        // keeps "5 # x", which then fails to parse.
        const int comment = value.indexOf(QLatin1Char(';'));
        if (comment >= 0)
            value.truncate(comment);
        // Section and key names are lower-cased, and a repeated key overwrites the earlier value.
        sections[section][line.left(eq).trimmed().toLower()] = value.trimmed();
        // Any key line, known or not, makes the text count as usable.
        any = true;
    }

    SimulationConfig config;
    const QMap<QString, QString> generalValues = sections.value(QStringLiteral("simulator"));
    const KeyReader general{generalValues, QStringLiteral("simulator")};
    general.number("speed_factor", 0.0, 1000.0, config.speed_factor);
    // device_count defaults to 1 and may be 0, which gives no devices at all.
    int count = 1;
    general.integer("device_count", 0, 16, count);

    config.devices.clear();
    for (int i = 0; i < count; ++i) {
        SimulatedDevice dev;
        // Default serials count up: device1 gets USB2+H16385, device2 gets USB2+H16386.
        dev.serial = QStringLiteral("USB2+H%1").arg(16385 + i);
        // Sections are one-based (device1, device2, ...), while the device list is zero-based.
        const QString name = QStringLiteral("device%1").arg(i + 1);
        const QMap<QString, QString> values = sections.value(name);
        const KeyReader r{values, name};
        if (r.has("serial"))
            dev.serial = r.text("serial");
        if (r.has("name"))
            dev.name = r.text("name");
        // Read before the calibration, because plausibleCalibration checks the wavelengths over
        // this many pixels.
        r.integer("pixels", 1, kMaxPixels, dev.pixels);
        if (r.has("wavelength_coefficients")) {
            QVector<double> coefficients;
            bool good = true;
            for (const QString &part : r.text("wavelength_coefficients").split(QLatin1Char(','))) {
                const double c = part.trimmed().toDouble(&good);
                if (!good || !std::isfinite(c))
                    break;
                coefficients.append(c);
            }
            if (good && plausibleCalibration(coefficients, dev.pixels))
                dev.wavelength_coefficients = coefficients;
            else
                r.refuse("wavelength_coefficients",
                         QStringLiteral("1 to 4 numbers giving rising wavelengths of 1 to 100000 nm"));
        }
        // The kept default calibration bends back beyond some tens of thousands of pixels.
        if (!plausibleCalibration(dev.wavelength_coefficients, dev.pixels)) {
            // Checked whether or not the key was given. A large pixels value with the default
            // calibration fails here, and pixels falls back to the default while the calibration
            // stays.
            r.refuse("pixels", QStringLiteral("no more pixels than the wavelength calibration keeps rising over"));
            dev.pixels = SimulatedDevice().pixels;
        }
        // Integration time may be up to 65 s. These two values are what openAllSpectrometers
        // copies into each device's live state.
        r.integer("integration_time_us", 1, 65000000, dev.integration_time_us);
        r.integer("scans_to_average", 1, 10000, dev.scans_to_average);
        if (r.has("source")) {
            // The source name is matched without regard to case.
            const QString source = r.text("source").toLower();
            if (source == QLatin1String("dark"))
                dev.light.kind = SimulatedLight::Dark;
            else if (source == QLatin1String("halogen"))
                dev.light.kind = SimulatedLight::Halogen;
            else if (source == QLatin1String("led"))
                dev.light.kind = SimulatedLight::Led;
            else if (source == QLatin1String("warm_white_led"))
                dev.light.kind = SimulatedLight::WarmWhiteLed;
            else
                r.refuse("source", QStringLiteral("dark, halogen, led or warm_white_led"));
        }
        r.number("led_peak_nm", 100.0, 10000.0, dev.light.peak_nm);
        r.number("led_fwhm_nm", 0.1, 10000.0, dev.light.fwhm_nm);
        r.number("lamp_temperature_k", 500.0, 10000.0, dev.light.temperature_k);
        r.number("intensity", 0.0, 1.0e6, dev.light.intensity);
        r.number("dark_offset", 0.0, kSaturation, dev.dark_offset);
        r.number("dark_current", 0.0, 1.0e5, dev.dark_current);
        r.number("read_noise", 0.0, 1.0e4, dev.read_noise);
        r.flag("shot_noise", dev.shot_noise);
        if (r.has("noise_seed")) {
            bool good = false;
            // toUInt covers the full 32-bit range, so negative or larger values are refused.
            const uint seed = r.text("noise_seed").toUInt(&good);
            if (good)
                dev.noise_seed = seed;
            else
                r.refuse("noise_seed", QStringLiteral("a whole number from 0 to 4294967295"));
        }
        // 0 turns each of these fault switches off. For example, name_empty_from_read = 3 lets
        // reads 1 and 2 answer and empties every later read.
        r.integer("name_empty_from_read", 0, 1000000000, dev.name_empty_from_read);
        r.integer("serial_empty_from_read", 0, 1000000000, dev.serial_empty_from_read);
        r.flag("integration_time_zero", dev.integration_time_zero);
        r.flag("scans_zero", dev.scans_zero);
        r.integer("leading_zero_wavelengths", 0, kMaxPixels, dev.leading_zero_wavelengths);
        r.flag("empty_wavelengths", dev.empty_wavelengths);
        r.integer("spectrum_empty_at_call", 0, 1000000000, dev.spectrum_empty_at_call);
        r.integer("offline_from_call", 0, 1000000000, dev.offline_from_call);
        // A negative value makes the spectrum shorter than the wavelength list, a positive one
        // longer.
        r.integer("spectrum_length_delta", -kMaxPixels, kMaxPixels, dev.spectrum_length_delta);
        r.integer("call_latency_ms", 0, 10000, dev.call_latency_ms);
        config.devices.append(dev);
    }
    if (ok)
        *ok = any;
    return config;
}

// Live state of each opened device; guarded by mutex, which is never held
// while an exposure sleeps.
struct Wrapper::Private
{
    // Holds the settings a client can change and the call counters that drive the fault switches;
    // openAllSpectrometers resets all of them.
    struct DeviceState
    {
        int integration_us = 0;
        int scans = 1;
        int name_reads = 0;
        int serial_reads = 0;
        int spectrum_calls = 0;
    };
    QMutex mutex;
    // Indexed like the set-up's devices at the last openAllSpectrometers. The set-up may have
    // changed its device count since then, so calls check the index against both.
    QVector<DeviceState> states;
};

Wrapper::Wrapper()
    : d(new Private)
{
}

Wrapper::~Wrapper() = default;

int Wrapper::openAllSpectrometers()
{
    // The config copy is taken before this lock, so the set-up mutex and d->mutex are never held
    // together.
    const SimulationConfig config = currentConfig();
    QMutexLocker lock(&d->mutex);
    // Clearing also zeroes every read and call counter, which restarts the fault switches.
    d->states.clear();
    for (const SimulatedDevice &dev : config.devices) {
        Private::DeviceState st;
        st.integration_us = dev.integration_time_us;
        st.scans = dev.scans_to_average;
        d->states.append(st);
    }
    return d->states.size();
}

// Serial number and name share the fault switch "empty from the Nth read on".
JString Wrapper::readText(int index, bool serial)
{
    const SimulationConfig config = currentConfig();
    // Latency is served before the lock, so a slow device does not block other threads' calls.
    callLatency(config, index);
    QMutexLocker lock(&d->mutex);
    if (index < 0 || index >= d->states.size() || index >= config.devices.size())
        return JString();
    const SimulatedDevice &dev = config.devices.at(index);
    Private::DeviceState &st = d->states[index];
    // The counter rises even when the answer turns out empty.
    const int read = serial ? ++st.serial_reads : ++st.name_reads;
    const int emptyFrom = serial ? dev.serial_empty_from_read : dev.name_empty_from_read;
    if (emptyFrom > 0 && read >= emptyFrom)
        return JString();
    return JString((serial ? dev.serial : dev.name).toUtf8());
}

JString Wrapper::getSerialNumber(int index)
{
    return readText(index, true);
}

JString Wrapper::getName(int index)
{
    return readText(index, false);
}

int Wrapper::getIntegrationTime(int index)
{
    const SimulationConfig config = currentConfig();
    callLatency(config, index);
    QMutexLocker lock(&d->mutex);
    if (index < 0 || index >= d->states.size() || index >= config.devices.size())
        return 0;
    // The fault switch hides the stored value but keeps it, and setIntegrationTime still changes
    // it.
    if (config.devices.at(index).integration_time_zero)
        return 0;
    return d->states.at(index).integration_us;
}

void Wrapper::setIntegrationTime(int index, int usec)
{
    callLatency(currentConfig(), index);
    QMutexLocker lock(&d->mutex);
    // Zero or negative times are ignored and the previous value stays. This check does not consult
    // the set-up's device list.
    if (index < 0 || index >= d->states.size() || usec <= 0)
        return;
    d->states[index].integration_us = usec;
}

int Wrapper::getScansToAverage(int index)
{
    const SimulationConfig config = currentConfig();
    callLatency(config, index);
    QMutexLocker lock(&d->mutex);
    if (index < 0 || index >= d->states.size() || index >= config.devices.size())
        return 0;
    if (config.devices.at(index).scans_zero)
        return 0;
    return d->states.at(index).scans;
}

void Wrapper::setScansToAverage(int index, int scans)
{
    callLatency(currentConfig(), index);
    QMutexLocker lock(&d->mutex);
    // A scan count below 1 is ignored and the previous count stays.
    if (index < 0 || index >= d->states.size() || scans < 1)
        return;
    d->states[index].scans = scans;
}

DoubleArray Wrapper::getWavelengths(int index)
{
    const SimulationConfig config = currentConfig();
    callLatency(config, index);
    {
        // The lock covers only the index check; the wavelengths come from the local config copy.
        QMutexLocker lock(&d->mutex);
        if (index < 0 || index >= d->states.size() || index >= config.devices.size())
            return DoubleArray();
    }
    const SimulatedDevice &dev = config.devices.at(index);
    if (dev.empty_wavelengths)
        return DoubleArray();
    QVector<double> w = dev.wavelengths();
    // Fault switch: the first N entries read 0, capped at the array length.
    for (int i = 0; i < std::min(dev.leading_zero_wavelengths, int(w.size())); ++i)
        w[i] = 0.0;
    return DoubleArray(w);
}

DoubleArray Wrapper::getSpectrum(int index)
{
    const SimulationConfig config = currentConfig();
    int integration_us = 0;
    int scans = 1;
    int call = 0;
    {
        QMutexLocker lock(&d->mutex);
        if (index < 0 || index >= d->states.size() || index >= config.devices.size())
            return DoubleArray();
        Private::DeviceState &st = d->states[index];
        // Counted before the fault checks, so failed calls still advance the count. The first call
        // is 1, so spectrum_empty_at_call = 0 never matches.
        call = ++st.spectrum_calls;
        // Uses at least 1 µs and 1 scan, whatever the state holds.
        integration_us = std::max(st.integration_us, 1);
        scans = std::max(st.scans, 1);
    }
    const SimulatedDevice &dev = config.devices.at(index);
    if ((dev.offline_from_call > 0 && call >= dev.offline_from_call)
        || dev.spectrum_empty_at_call == call)
        return DoubleArray();

    // The exposure takes integration time x scans, outside every lock. The counts are
    // computed while it runs, as a detector's read-out overlaps its integration.
    const auto exposureStart = std::chrono::steady_clock::now();
    // Example: 10000 µs × 1 scan × speed 1 gives 10 ms, while speed 0 gives 0 and no sleep.
    const double exposure_us = double(integration_us) * scans * config.speed_factor;

    const QVector<double> wavelengths = dev.wavelengths();
    // A negative total length gives an empty spectrum.
    const int n = std::max(dev.pixels + dev.spectrum_length_delta, 0);
    const double t_ms = integration_us / 1000.0;
    // The seed mixes noise_seed, the call number and the index. Each call of each device draws new
    // noise, and the same set-up repeats it across runs.
    std::mt19937 rng(dev.noise_seed * 2654435761u + quint32(call) * 40503u + quint32(index));
    std::normal_distribution<double> normal(0.0, 1.0);
    // Fixed per-pixel pattern of the dark level, the same in every exposure.
    std::mt19937 pattern_rng(dev.noise_seed ^ 0x5bd1e995u);
    // The dark level varies by up to ±1% per pixel around dark_offset. The pattern is seeded from
    // noise_seed alone.
    std::uniform_real_distribution<double> pattern(-0.01, 0.01);

    QVector<double> counts(n);
    for (int p = 0; p < n; ++p) {
        // Pixels beyond the calibration reuse its last wavelength, or 0 when there is none.
        const double lambda = p < wavelengths.size() ? wavelengths.at(p) : wavelengths.value(
                                  wavelengths.size() - 1, 0.0);
        const double dark_level = dev.dark_offset * (1.0 + pattern(pattern_rng));
        const double dark_signal = dev.dark_current * t_ms;
        // Example: intensity 400 at shape 1 with 10 ms integration gives 4000 counts; a negative
        // product is cut to 0.
        const double signal = std::max(dev.light.intensity * dev.light.shape(lambda), 0.0) * t_ms;
        double variance = dev.read_noise * dev.read_noise;
        if (dev.shot_noise)
            variance += signal + dark_signal;
        // Averaging divides the variance by scans. Read noise 8 over 4 scans without shot noise
        // gives sigma 4.
        const double sigma = std::sqrt(variance / scans);
        const double value = dark_level + dark_signal + signal + sigma * normal(rng);
        // clamp lets a NaN through; a detector reads 0 or saturates, never "not a number".
        counts[p] = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, kSaturation);
    }
    // Sleeps only for what is left of the exposure after the counts are computed, capped at 3.6e9
    // µs, one hour.
    if (exposure_us >= 1.0)
        std::this_thread::sleep_until(
            exposureStart
            + std::chrono::microseconds(static_cast<long long>(std::min(exposure_us, 3.6e9))));
    return DoubleArray(counts);
}

void Wrapper::setSimulationConfig(const SimulationConfig &config)
{
    GlobalSetup &s = setup();
    QMutexLocker lock(&s.mutex);
    // Replaces the set-up for every Wrapper object. Their device states keep their size until
    // openAllSpectrometers runs again.
    s.config = config;
    s.programmatic = true;
}

bool Wrapper::setSimulationConfigText(const QString &iniText)
{
    bool ok = false;
    const SimulationConfig config = SimulationConfig::fromIni(iniText, &ok);
    // Text without any key line leaves the current set-up untouched.
    if (ok)
        setSimulationConfig(config);
    return ok;
}

void Wrapper::resetSimulationConfig()
{
    GlobalSetup &s = setup();
    QMutexLocker lock(&s.mutex);
    // Emptied again, so the next currentConfig rereads simulator.ini.
    s.config.reset();
    s.programmatic = false;
}

SimulationConfig Wrapper::simulationConfig()
{
    return currentConfig();
}

void Wrapper::setSpeedFactor(double factor)
{
    GlobalSetup &s = setup();
    QMutexLocker lock(&s.mutex);
    // The file is loaded first, so this change applies on top of it and is not lost when the file
    // is read later.
    if (!s.config)
        s.config = loadedConfig();
    // NaN or infinity gives 1, and a negative factor gives 0, which means no sleep.
    s.config->speed_factor = std::isfinite(factor) ? std::max(factor, 0.0) : 1.0;
}

void Wrapper::setSimulatedLight(int device, const SimulatedLight &light)
{
    GlobalSetup &s = setup();
    QMutexLocker lock(&s.mutex);
    if (!s.config)
        s.config = loadedConfig();
    // A device index outside the set-up is ignored without a message.
    if (device >= 0 && device < s.config->devices.size())
        s.config->devices[device].light = light;
}
