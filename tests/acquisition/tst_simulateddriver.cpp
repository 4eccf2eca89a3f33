/*
 * Tests a simulated spectrometer reached through Wrapper. The checks cover the default device,
 * reading and checking simulator.ini text through SimulationConfig::fromIni, and the physics of
 * the counts: dark level, scaling with integration time, noise cut by averaging, saturation and
 * the Planck shape. They also cover the fault switches, exposure timing under the speed factor,
 * and calls from several threads. The simulation configuration is shared state set through
 * Wrapper's static functions, so init and cleanup reset it around every test and point AppPaths at
 * the temporary directory. Most tests install one device in code, then construct Wrapper, open it
 * and read index 0.
 */
#include "acquisition/driver/wrapper.h"
#include "common/apppaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <cmath>
#include <limits>
#include <numeric>

#include <sys/stat.h>

namespace {

// The zero-length check returns before getDoubleValues is touched, because an empty wavelength
// array can carry a null pointer, as faultSwitches checks.
QVector<double> toVector(const DoubleArray &a)
{
    if (a.getLength() == 0)
        return {};
    return QVector<double>(a.getDoubleValues(), a.getDoubleValues() + a.getLength());
}

// Mean over the half-open range [from, to); an empty range divides by zero.
double mean(const QVector<double> &v, int from, int to)
{
    double s = 0;
    for (int i = from; i < to; ++i)
        s += v.at(i);
    return s / (to - from);
}

// Sample standard deviation over [from, to) with the n−1 divisor, so the range needs at least two
// values; for 1 and 3 the mean is 2, the squares sum to 2, and the result is sqrt(2/1).
double stddev(const QVector<double> &v, int from, int to)
{
    const double m = mean(v, from, to);
    double s = 0;
    for (int i = from; i < to; ++i)
        s += (v.at(i) - m) * (v.at(i) - m);
    return std::sqrt(s / (to - from - 1));
}

// Tests that measure elapsed time pass a speed of 1.0 explicitly; the others take the default of
// 0.
SimulationConfig oneDevice(const SimulatedDevice &dev, double speed = 0.0)
{
    SimulationConfig c;
    c.speed_factor = speed;
    c.devices = {dev};
    return c;
}

const double kInf = std::numeric_limits<double>::infinity();

// Every setting of a simulated device as one text, to compare devices whole.
QString describe(const SimulatedDevice &d)
{
    // Seventeen significant digits print distinct doubles as distinct text, so a coefficient
    // changed by parsing shows up in the comparison.
    QStringList coefficients;
    for (double c : d.wavelength_coefficients)
        coefficients << QString::number(c, 'g', 17);
    // The two-argument arg fills %1 and %2, and each later arg replaces the lowest remaining
    // marker, so the calls must stay in field order; a field left out here is not compared.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11|%12|%13|%14|%15|%16|%17|%18|%19|%20|%21|"
                          "%22|%23|%24|%25|%26")
        .arg(d.serial, d.name)
        .arg(d.pixels)
        .arg(coefficients.join(','))
        .arg(d.integration_time_us)
        .arg(d.scans_to_average)
        .arg(int(d.light.kind))
        .arg(d.light.peak_nm)
        .arg(d.light.fwhm_nm)
        .arg(d.light.temperature_k)
        .arg(d.light.intensity)
        .arg(d.dark_offset)
        .arg(d.dark_current)
        .arg(d.read_noise)
        .arg(d.shot_noise)
        .arg(d.noise_seed)
        .arg(d.name_empty_from_read)
        .arg(d.serial_empty_from_read)
        .arg(d.integration_time_zero)
        .arg(d.scans_zero)
        .arg(d.leading_zero_wavelengths)
        .arg(d.empty_wavelengths)
        .arg(d.spectrum_empty_at_call)
        .arg(d.offline_from_call)
        .arg(d.spectrum_length_delta)
        .arg(d.call_latency_ms);
}

// With the light off, counts come only from dark offset, dark current and noise.
SimulatedDevice darkDevice()
{
    SimulatedDevice dev;
    dev.light.kind = SimulatedLight::Dark;
    return dev;
}

} // namespace

class TestSimulatedDriver : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test: resetting first drops any configuration set or read by an earlier
    // test, and the root makes the configuration file resolve under tmp/config.
    void init()
    {
        Wrapper::resetSimulationConfig();
        QVERIFY(tmp.isValid());
        AppPaths::setRootForTesting(tmp.path());
    }
    // Removing the file keeps one test's simulator.ini from configuring the next; a folder of that
    // name is left to the test that made it.
    void cleanup()
    {
        QFile::remove(tmp.filePath(QStringLiteral("config/simulator.ini")));
        Wrapper::resetSimulationConfig();
        AppPaths::setRootForTesting(QString());
    }

    // With no file and nothing set in code, one default device opens with 2048 pixels and strictly
    // rising wavelengths from about 340 to about 1015 nm.
    void defaultDeviceWithoutConfiguration()
    {
        Wrapper w;
        QCOMPARE(w.openAllSpectrometers(), 1);
        QVERIFY(!QString::fromUtf8(w.getSerialNumber(0).getASCII()).isEmpty());
        QVERIFY(!QString::fromUtf8(w.getName(0).getASCII()).isEmpty());
        const QVector<double> wl = toVector(w.getWavelengths(0));
        QCOMPARE(wl.size(), 2048);
        QVERIFY(wl.first() > 330 && wl.first() < 350);
        QVERIFY(wl.last() > 1000 && wl.last() < 1030);
        for (int i = 1; i < wl.size(); ++i)
            QVERIFY(wl.at(i) > wl.at(i - 1));
        QVERIFY(w.getIntegrationTime(0) > 0);
        QVERIFY(w.getScansToAverage(0) >= 1);
        // no other index answers
        QCOMPARE(w.getSpectrum(1).getLength(), 0);
        // A negative index also answers with an empty result rather than failing.
        QCOMPARE(QByteArray(w.getSerialNumber(-1).getASCII()), QByteArray());

        // A warm-white LED: a narrow blue peak and a broad, stronger phosphor band.
        Wrapper::setSpeedFactor(0);
        const QVector<double> counts = toVector(w.getSpectrum(0));
        QCOMPARE(counts.size(), 2048);
        // Returns the count at the pixel whose wavelength is nearest nm, by a linear search; on a
        // tie the lower index is kept.
        auto at = [&](double nm) {
            int best = 0;
            for (int i = 0; i < wl.size(); ++i)
                if (std::fabs(wl[i] - nm) < std::fabs(wl[best] - nm))
                    best = i;
            return counts[best];
        };
        QVERIFY(at(450) > at(480));  // the blue chip stands out of the valley
        QVERIFY(at(600) > at(500));
        QVERIFY(at(600) > at(450));
        QVERIFY(at(600) > 2 * at(900));
        // At the default settings the phosphor peak stays below full scale, so the comparisons
        // above are not flattened by clipping.
        QVERIFY(at(600) < 65535);
    }

    void configurationFileIsRead()
    {
        QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("config")));
        QFile f(tmp.filePath(QStringLiteral("config/simulator.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Device1 gets coefficients 400 and 2, so pixel 3 lies at 400 + 2·3 = 406 nm. Device2 goes
        // offline from its second spectrum call. Serial B2 stays at index 0 although A1 sorts
        // first.
        f.write("; two devices\n[simulator]\nspeed_factor = 0\ndevice_count = 2\n"
                "[device1]\nserial = B2\nname = Alpha\npixels = 16\n"
                "wavelength_coefficients = 400, 2\n"
                "[device2]\nserial = A1\nname = Beta\nsource = led\nled_peak_nm = 530\n"
                "led_fwhm_nm = 25\nintegration_time_us = 3000\nscans_to_average = 4\n"
                "offline_from_call = 2\n");
        f.close();
        Wrapper w;
        QCOMPARE(w.openAllSpectrometers(), 2);
        QCOMPARE(QByteArray(w.getSerialNumber(0).getASCII()), QByteArray("B2"));
        QCOMPARE(QByteArray(w.getName(1).getASCII()), QByteArray("Beta"));
        QCOMPARE(toVector(w.getWavelengths(0)).size(), 16);
        QCOMPARE(toVector(w.getWavelengths(0)).at(3), 406.0);
        QCOMPARE(w.getIntegrationTime(1), 3000);
        QCOMPARE(w.getScansToAverage(1), 4);
        QCOMPARE(w.getSpectrum(1).getLength(), 2048);
        // Second call on device 1 answers empty because offline_from_call is 2.
        QCOMPARE(w.getSpectrum(1).getLength(), 0);
        // The file's "source = led" is read into the Led kind.
        const SimulationConfig c = Wrapper::simulationConfig();
        QCOMPARE(c.devices.at(1).light.kind, SimulatedLight::Led);
        QCOMPARE(c.devices.at(1).light.peak_nm, 530.0);
    }

    void iniTextParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("devices");
        QTest::addColumn<double>("speed");
        // Empty text reports failure but still yields one default device at speed 1.0; the other
        // rows parse, and each refused value falls back to its default.
        QTest::newRow("empty text") << QString() << false << 1 << 1.0;
        QTest::newRow("no device") << "[simulator]\ndevice_count=0\n" << true << 0 << 1.0;
        QTest::newRow("speed only") << "[simulator]\nspeed_factor=0.25\n" << true << 1 << 0.25;
        QTest::newRow("bad numbers keep defaults")
            << "[simulator]\nspeed_factor=fast\ndevice_count=many\n" << true << 1 << 1.0;
        QTest::newRow("negative speed keeps the default") << "[simulator]\nspeed_factor=-2\n" << true << 1 << 1.0;
        QTest::newRow("too many devices keeps one") << "[simulator]\ndevice_count=17\n" << true << 1 << 1.0;
    }
    void iniTextParsing()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, devices);
        QFETCH(double, speed);
        // Starting at true makes the empty-text row prove that fromIni writes false rather than
        // leaving the flag alone.
        bool parsed = true;
        const SimulationConfig c = SimulationConfig::fromIni(text, &parsed);
        QCOMPARE(parsed, ok);
        QCOMPARE(c.devices.size(), devices);
        QCOMPARE(c.speed_factor, speed);
    }

    // A value outside its documented range is refused with one warning naming the
    // key, and the device keeps every default.
    void outOfRangeValuesKeepDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // One million tiny coefficients make a list far longer than any accepted one; the row name
        // keeps only the first 40 characters of the value.
        QStringList many;
        for (int i = 0; i < 1000000; ++i)
            many << QStringLiteral("1e-12");
        // Each row pairs one key with a value fromIni must refuse: overflowing or negative
        // integers, unusable polynomials, non-numeric entries, a temperature near zero or
        // infinite, a pixel count of zero or past the limit, and an unknown source name.
        const QList<QPair<QString, QString>> rows{
            {"spectrum_length_delta", "3000000000"},
            {"spectrum_length_delta", "-200000"},
            {"wavelength_coefficients", "339.8," + many.join(',')},
            {"wavelength_coefficients", "339.8, 0.35, 0, 0, 1e-20"},
            {"wavelength_coefficients", "1000, -0.1"},
            {"wavelength_coefficients", "1e300, 1e300"},
            {"wavelength_coefficients", "400, 1, nope"},
            {"lamp_temperature_k", "1e-300"},
            {"lamp_temperature_k", "inf"},
            {"pixels", "0"},
            {"pixels", "100001"},
            {"integration_time_us", "0"},
            {"scans_to_average", "-1"},
            {"intensity", "nan"},
            {"led_fwhm_nm", "0"},
            {"dark_offset", "70000"},
            {"call_latency_ms", "100000"},
            {"source", "laser"},
            {"shot_noise", "maybe"},
            {"noise_seed", "-1"},
        };
        for (const auto &row : rows)
            QTest::newRow(qPrintable(row.first + " = " + row.second.left(40))) << row.first << row.second;
    }
    void outOfRangeValuesKeepDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // The handler must be a captureless lambda to convert to QtMessageHandler, so the list it
        // fills is static rather than captured, and it is cleared for each row.
        static QStringList warnings;
        warnings.clear();
        // The handler is installed only around fromIni and restored at once, so only warnings from
        // parsing are counted and test failures print normally.
        const QtMessageHandler old = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &msg) {
                if (type == QtWarningMsg)
                    warnings << msg;
            });
        const SimulationConfig c =
            SimulationConfig::fromIni("[device1]\n" + key + " = " + value + "\nserial = S1\n");
        qInstallMessageHandler(old);
        QCOMPARE(warnings.size(), 1);
        // The warning must name both the section and the key, for example "[device1] pixels".
        QVERIFY2(warnings.first().contains("[device1] " + key), qPrintable(warnings.first()));
        QCOMPARE(c.devices.size(), 1);
        SimulatedDevice expected;
        expected.serial = "S1";
        QCOMPARE(describe(c.devices.first()), describe(expected));
    }

    void valuesAtTheirLimitsAreTaken()
    {
        // Each value sits on its inclusive bound: 100000 pixels, delta −100000, four coefficients
        // and 500 K.
        const SimulationConfig c = SimulationConfig::fromIni(
            "[device1]\npixels = 100000\nspectrum_length_delta = -100000\n"
            "wavelength_coefficients = 200, 0.01, 0, 1e-12\nlamp_temperature_k = 500\n");
        const SimulatedDevice &d = c.devices.first();
        QCOMPARE(d.pixels, 100000);
        QCOMPARE(d.spectrum_length_delta, -100000);
        QCOMPARE(d.wavelength_coefficients.size(), 4);
        QCOMPARE(d.light.temperature_k, 500.0);
    }

    // Whatever the set-up (also one made in code, past the file's ranges), counts
    // are finite and within the detector's scale.
    void countsAreAlwaysFinite_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("temperature");
        QTest::addColumn<double>("intensity");
        QTest::newRow("halogen near 0 K") << int(SimulatedLight::Halogen) << 1e-300 << 400.0;
        QTest::newRow("infinite intensity") << int(SimulatedLight::WarmWhiteLed) << 3000.0 << kInf;
        QTest::newRow("intensity not a number") << int(SimulatedLight::Led) << 3000.0 << std::nan("");
    }
    void countsAreAlwaysFinite()
    {
        QFETCH(int, kind);
        QFETCH(double, temperature);
        QFETCH(double, intensity);
        SimulatedDevice dev;
        dev.light.kind = SimulatedLight::Kind(kind);
        dev.light.temperature_k = temperature;
        dev.light.intensity = intensity;
        Wrapper::setSimulationConfig(oneDevice(dev));
        Wrapper w;
        QCOMPARE(w.openAllSpectrometers(), 1);
        const QVector<double> counts = toVector(w.getSpectrum(0));
        QCOMPARE(counts.size(), 2048);
        // Every count must be finite and between 0 and 65535, with NaN failing the isfinite check.
        for (double v : counts)
            QVERIFY(std::isfinite(v) && v >= 0 && v <= 65535);
    }

    // A folder or FIFO named simulator.ini is no configuration: the default device,
    // at once.
    void simulatorIniThatIsNotAFile_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("folder") << false;
        QTest::newRow("fifo") << true;
    }
    void simulatorIniThatIsNotAFile()
    {
        QFETCH(bool, fifo);
        QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("config")));
        const QString path = tmp.filePath(QStringLiteral("config/simulator.ini"));
        // Opening a FIFO for reading blocks until a writer appears, so this row would hang if the
        // loader tried to read it.
        if (fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkdir(path));
        // The result must equal a default device in every field.
        const SimulationConfig c = Wrapper::simulationConfig();
        QCOMPARE(c.devices.size(), 1);
        QCOMPARE(describe(c.devices.first()), describe(SimulatedDevice()));
        if (!fifo)
            QVERIFY(QDir().rmdir(path));
    }

    void darkCountsGrowWithIntegrationTime()
    {
        SimulatedDevice dev = darkDevice();
        dev.dark_offset = 1000;
        dev.dark_current = 5;  // counts per ms
        dev.shot_noise = false;
        dev.read_noise = 4;
        Wrapper::setSimulationConfig(oneDevice(dev));
        Wrapper w;
        QCOMPARE(w.openAllSpectrometers(), 1);
        // At 10 ms the mean is 1000 + 5·10 = 1050, and at 200 ms it is 1000 + 5·200 = 2000;
        // averaging over 2048 pixels keeps read noise 4 well inside the tolerance of 5.
        w.setIntegrationTime(0, 10000);
        const double short_mean = mean(toVector(w.getSpectrum(0)), 0, 2048);
        w.setIntegrationTime(0, 200000);
        const double long_mean = mean(toVector(w.getSpectrum(0)), 0, 2048);
        QVERIFY2(std::fabs(short_mean - 1050) < 5, qPrintable(QString::number(short_mean)));
        QVERIFY2(std::fabs(long_mean - 2000) < 5, qPrintable(QString::number(long_mean)));
    }

    void signalProportionalToIntegrationTime()
    {
        SimulatedDevice dev;
        dev.light.kind = SimulatedLight::Led;
        dev.light.peak_nm = 600;
        dev.light.fwhm_nm = 40;
        dev.light.intensity = 1000;
        dev.read_noise = 0;
        dev.shot_noise = false;
        dev.dark_current = 0;
        Wrapper::setSimulationConfig(oneDevice(dev));
        Wrapper w;
        w.openAllSpectrometers();
        const QVector<double> wl = toVector(w.getWavelengths(0));
        // At 5 ms the peak pixel rises 1000·5 = 5000 counts above dark; at 20 ms the net signal
        // must be exactly four times that.
        w.setIntegrationTime(0, 5000);
        const QVector<double> a = toVector(w.getSpectrum(0));
        w.setIntegrationTime(0, 20000);
        const QVector<double> b = toVector(w.getSpectrum(0));
        SimulatedLight off = dev.light;
        off.kind = SimulatedLight::Dark;
        // Turning the light off on the open device keeps every other setting, so this spectrum
        // carries the same dark pattern and subtracting it leaves only the light.
        Wrapper::setSimulatedLight(0, off);
        const QVector<double> dark = toVector(w.getSpectrum(0));  // same fixed pattern
        int peak = 0;
        for (int i = 0; i < wl.size(); ++i)
            if (std::fabs(wl[i] - 600) < std::fabs(wl[peak] - 600))
                peak = i;
        QVERIFY(std::fabs((a.at(peak) - dark.at(peak)) - 5000.0) < 10.0);
        QVERIFY(std::fabs((b.at(peak) - dark.at(peak)) / (a.at(peak) - dark.at(peak)) - 4.0) < 1e-6);
        // Pixel 0 lies near 340 nm, far outside a 40 nm wide peak at 600 nm, and with noise off
        // the two spectra match exactly.
        QCOMPARE(b.at(0), dark.at(0));  // far from the peak only the dark level remains
    }

    void averagingReducesNoise()
    {
        SimulatedDevice dev = darkDevice();
        dev.read_noise = 20;
        Wrapper::setSimulationConfig(oneDevice(dev));
        Wrapper w;
        w.openAllSpectrometers();
        w.setScansToAverage(0, 1);
        const QVector<double> one1 = toVector(w.getSpectrum(0));
        const QVector<double> one2 = toVector(w.getSpectrum(0));
        w.setScansToAverage(0, 16);
        const QVector<double> many1 = toVector(w.getSpectrum(0));
        const QVector<double> many2 = toVector(w.getSpectrum(0));
        // differences of two exposures cancel the fixed dark pattern
        QVector<double> d1(2048), d16(2048);
        for (int i = 0; i < 2048; ++i) {
            d1[i] = one1[i] - one2[i];
            d16[i] = many1[i] - many2[i];
        }
        // Averaging 16 scans should cut noise by sqrt(16) = 4; the bounds 3.0 to 5.3 allow for
        // sampling spread.
        const double ratio = stddev(d1, 0, 2048) / stddev(d16, 0, 2048);
        QVERIFY2(ratio > 3.0 && ratio < 5.3, qPrintable(QString::number(ratio)));
        // The difference of two independent single scans with read noise 20 has a spread of 20·√2
        // ≈ 28.3.
        QVERIFY(std::fabs(stddev(d1, 0, 2048) - 20 * std::sqrt(2.0)) < 4);
    }

    void saturatesAtFullScale()
    {
        SimulatedDevice dev;
        dev.light.kind = SimulatedLight::Led;
        dev.light.peak_nm = 550;
        dev.light.fwhm_nm = 50;
        dev.light.intensity = 50000;  // far beyond full scale at 10 ms
        Wrapper::setSimulationConfig(oneDevice(dev));
        Wrapper w;
        w.openAllSpectrometers();
        const QVector<double> c = toVector(w.getSpectrum(0));
        const double top = *std::max_element(c.begin(), c.end());
        // The top is clamped to exactly 65535, and noise never pushes any pixel below zero.
        QCOMPARE(top, 65535.0);
        QVERIFY(*std::min_element(c.begin(), c.end()) >= 0.0);
    }

    void halogenFollowsPlanck()
    {
        SimulatedDevice dev;
        dev.light.kind = SimulatedLight::Halogen;
        dev.light.temperature_k = 2800;
        dev.light.intensity = 3000;
        dev.read_noise = 0;
        dev.shot_noise = false;
        dev.dark_current = 0;
        dev.dark_offset = 0;
        Wrapper::setSimulationConfig(oneDevice(dev));
        Wrapper w;
        w.openAllSpectrometers();
        const QVector<double> wl = toVector(w.getWavelengths(0));
        const QVector<double> c = toVector(w.getSpectrum(0));
        // Planck's spectral radiance without its constant factor; 0.014387769 m·K is the second
        // radiation constant hc/k.
        auto planck = [](double nm, double t) {
            const double l = nm * 1e-9;
            return 1.0 / (std::pow(l, 5) * (std::exp(0.014387769 / (l * t)) - 1.0));
        };
        const int i = 300, j = 1500;
        // With noise, dark current and offset all off, the device's scale factor cancels in the
        // ratio of two pixels, which must match Planck to 1e-6.
        QVERIFY(std::fabs(c[i] / c[j] - planck(wl[i], 2800) / planck(wl[j], 2800)) < 1e-6);
        // the brightest pixel is near Wien's peak, 2898 µm K / 2800 K = 1035 nm: the red end
        QVERIFY(c.last() > c.at(1000));
        // The brightest pixel lands near intensity times integration time in ms, 3000 · 10 =
        // 30000, as the LED test's 1000 · 5 = 5000 does.
        QVERIFY(std::fabs(c.last() - 30000) < 300);
    }

    void faultSwitches()
    {
        SimulatedDevice dev;
        // The name empties on read 2 and the serial on read 3. Spectra lose 10 pixels, 2048 − 10 =
        // 2038. Only call 2 answers empty, and the device is offline from call 4.
        dev.name_empty_from_read = 2;
        dev.serial_empty_from_read = 3;
        dev.integration_time_zero = true;
        dev.scans_zero = true;
        dev.leading_zero_wavelengths = 5;
        dev.spectrum_empty_at_call = 2;
        dev.offline_from_call = 4;
        dev.spectrum_length_delta = -10;
        Wrapper::setSimulationConfig(oneDevice(dev));
        Wrapper w;
        w.openAllSpectrometers();
        QVERIFY(QByteArray(w.getName(0).getASCII()).size() > 0);
        QCOMPARE(QByteArray(w.getName(0).getASCII()), QByteArray());
        QVERIFY(QByteArray(w.getSerialNumber(0).getASCII()).size() > 0);
        QVERIFY(QByteArray(w.getSerialNumber(0).getASCII()).size() > 0);
        QCOMPARE(QByteArray(w.getSerialNumber(0).getASCII()), QByteArray());
        QCOMPARE(w.getIntegrationTime(0), 0);
        QCOMPARE(w.getScansToAverage(0), 0);
        const QVector<double> wl = toVector(w.getWavelengths(0));
        QCOMPARE(wl.size(), 2048);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(wl.at(i), 0.0);
        QVERIFY(wl.at(5) > 300);
        // The calls below are spectrum calls 1 to 5 in order.
        QCOMPARE(w.getSpectrum(0).getLength(), 2038);
        QCOMPARE(w.getSpectrum(0).getLength(), 0);     // empty once
        QCOMPARE(w.getSpectrum(0).getLength(), 2038);
        QCOMPARE(w.getSpectrum(0).getLength(), 0);     // offline from call 4 on
        QCOMPARE(w.getSpectrum(0).getLength(), 0);

        dev = SimulatedDevice();
        dev.empty_wavelengths = true;
        Wrapper::setSimulationConfig(oneDevice(dev));
        Wrapper w2;
        w2.openAllSpectrometers();
        QCOMPARE(w2.getWavelengths(0).getLength(), 0);
        // An empty wavelength array must also give a null pointer, which toVector's length check
        // keeps from being used.
        QVERIFY(w2.getWavelengths(0).getDoubleValues() == nullptr);
    }

    void exposureTakesIntegrationTimesScans()
    {
        SimulatedDevice dev;
        dev.integration_time_us = 40000;
        dev.scans_to_average = 3;
        Wrapper::setSimulationConfig(oneDevice(dev, 1.0));
        Wrapper w;
        w.openAllSpectrometers();
        QElapsedTimer t;
        t.start();
        QCOMPARE(w.getSpectrum(0).getLength(), 2048);
        // Three scans of 40 ms take 120 ms at speed 1; the bound of 115 allows for timer
        // granularity.
        QVERIFY2(t.elapsed() >= 115, qPrintable(QString::number(t.elapsed())));
        Wrapper::setSpeedFactor(0.1);
        t.restart();
        // The new speed applies to the already open device: 120 · 0.1 ≈ 12 ms, well under the
        // bound.
        QCOMPARE(w.getSpectrum(0).getLength(), 2048);
        QVERIFY2(t.elapsed() < 115, qPrintable(QString::number(t.elapsed())));
    }

    // Settings and names stay available while another thread sleeps through an exposure.
    void noLockDuringExposure()
    {
        SimulatedDevice dev;
        // The exposure lasts 1.5 s. The calls below must finish within 500 ms while it is still
        // running, which shows they do not wait on it.
        dev.integration_time_us = 1500000;
        Wrapper::setSimulationConfig(oneDevice(dev, 1.0));
        Wrapper w;
        w.openAllSpectrometers();
        QFuture<int> exposure = QtConcurrent::run([&w] { return w.getSpectrum(0).getLength(); });
        QThread::msleep(100);
        QElapsedTimer t;
        t.start();
        QVERIFY(QByteArray(w.getSerialNumber(0).getASCII()).size() > 0);
        // Changing the integration time mid-exposure must not disturb the running exposure's
        // result.
        w.setIntegrationTime(0, 20000);
        QCOMPARE(w.getIntegrationTime(0), 20000);
        QCOMPARE(w.getWavelengths(0).getLength(), 2048);
        QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!exposure.isFinished());
        exposure.waitForFinished();
        QCOMPARE(exposure.result(), 2048);
    }

    void concurrentCallers()
    {
        SimulatedDevice dev;
        dev.integration_time_us = 1000;
        Wrapper::setSimulationConfig(oneDevice(dev, 0.0));
        Wrapper w;
        w.openAllSpectrometers();
        QVector<QFuture<int>> jobs;
        // Odd-numbered jobs change settings and read wavelengths while even-numbered jobs take
        // spectra, 50 times each; each job counts wrong lengths, which must be zero.
        for (int k = 0; k < 4; ++k) {
            jobs.append(QtConcurrent::run([&w, k] {
                int bad = 0;
                for (int i = 0; i < 50; ++i) {
                    if (k % 2) {
                        w.setIntegrationTime(0, 1000 + i);
                        w.setScansToAverage(0, 1 + i % 3);
                        bad += w.getWavelengths(0).getLength() != 2048;
                    } else {
                        bad += w.getSpectrum(0).getLength() != 2048;
                    }
                }
                return bad;
            }));
        }
        for (auto &j : jobs)
            QCOMPARE(j.result(), 0);
    }

private:
    // One directory serves every test slot and lives as long as the test object.
    QTemporaryDir tmp;
};

// QTEST_MAIN provides main; the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestSimulatedDriver)
#include "tst_simulateddriver.moc"
