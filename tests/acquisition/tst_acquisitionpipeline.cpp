/*
 * Drives the acquisition pipeline end to end against a simulated spectrometer. A
 * SpectrumDeviceManage and a SpectrumWorker each run on their own thread. Each test sets a
 * simulated light, acquires a raw spectrum through the manager and processes it through the
 * worker. Results are checked against values computed here: the transmission of a half-strength
 * lamp, the power and colour of an LED from analytic colour-matching functions, and the colour of
 * the default source. Test slots run in declaration order and share the device record that
 * discovery and earlier tests fill, so discovery must come first.
 */
#include "acquisition/driver/wrapper.h"
#include "acquisition/spectrumdevicemanage.h"
#include "acquisition/spectrumworker.h"
#include "common/apppaths.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>

using Vec = QVector<double>;
using DeviceMap = QMap<QString, SpectrumCommon::device_info>;

namespace {

// White point used for both x and y by the slope tables and the dominant-wavelength search.
constexpr double kWhite = 0.3333;

// Piecewise Gaussian of the analytic CIE 1931 fit (Wyman, Sloan, Shirley 2013).
double g(double l, double mu, double s1, double s2)
{
    // Uses a different width on each side of mu; for example, l = mu - s1 gives t = -1 and a value
    // of exp(-0.5), about 0.607.
    const double t = (l - mu) / (l < mu ? s1 : s2);
    return std::exp(-0.5 * t * t);
}
double xbar(double l)
{
    return 1.056 * g(l, 599.8, 37.9, 31.0) + 0.362 * g(l, 442.0, 16.0, 26.7)
           - 0.065 * g(l, 501.1, 20.4, 26.2);
}
double ybar(double l) { return 0.821 * g(l, 568.8, 46.9, 40.5) + 0.286 * g(l, 530.9, 16.3, 31.1); }
double zbar(double l) { return 1.217 * g(l, 437.0, 11.8, 36.0) + 0.681 * g(l, 459.0, 26.0, 13.8); }

// Emission of an LED of the given peak and full width at half maximum.
double ledShape(double l, double peak, double fwhm)
{
    const double u = (l - peak) / fwhm;
    // Reaches 0.5 at u = ±0.5, so the half maximum lies fwhm/2 from the peak: with peak 530 and
    // fwhm 30, the value at 545 is 0.5.
    return std::exp(-4.0 * std::log(2.0) * u * u);
}

// Chromaticity of a spectrum by Simpson's rule on a fine grid.
template <typename F>
QPointF chromaticityOf(F spectrum, double from, double to)
{
    // Simpson's weights 1,4,2,...,4,1 need an even count. The common factor h/3 is left out
    // because it cancels in the ratios.
    const int n = 8000;  // even
    const double h = (to - from) / n;
    double X = 0, Y = 0, Z = 0;
    for (int i = 0; i <= n; ++i) {
        const double l = from + i * h;
        const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
        const double s = spectrum(l);
        X += w * s * xbar(l);
        Y += w * s * ybar(l);
        Z += w * s * zbar(l);
    }
    return QPointF(X / (X + Y + Z), Y / (X + Y + Z));
}

QPointF locus(double l)
{
    // Chromaticity of monochromatic light at l, the point of the spectral locus.
    const double s = xbar(l) + ybar(l) + zbar(l);
    return QPointF(xbar(l) / s, ybar(l) / s);
}

// Dominant wavelength found geometrically: the spectral colour in the direction
// from the white point through (x, y).
double dominantByAngle(QPointF c)
{
    const double target = std::atan2(c.y() - kWhite, c.x() - kWhite);
    // Any wrapped angle difference is at most pi, so the starting bestDiff of 10 is beaten by the
    // first sample.
    double best = 0, bestDiff = 10;
    // Scans 380 to 700 nm in 0.05 nm steps; the best direction found sets the result.
    for (double l = 380; l <= 700; l += 0.05) {
        const QPointF p = locus(l);
        double diff = std::fabs(std::atan2(p.y() - kWhite, p.x() - kWhite) - target);
        diff = std::min(diff, 2 * M_PI - diff);
        if (diff < bestDiff) {
            bestDiff = diff;
            best = l;
        }
    }
    return best;
}

int nearestPixel(const Vec &w, double nm)
{
    // Index of the value closest to nm; on ties min_element keeps the first.
    return int(std::min_element(w.begin(), w.end(), [nm](double a, double b) {
                   return std::fabs(a - nm) < std::fabs(b - nm);
               }) - w.begin());
}

double median(Vec v)
{
    // v is taken by value, so sorting leaves the caller's data unchanged. For even sizes this
    // picks the upper middle element.
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

class TestAcquisitionPipeline : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // Points the application's file paths at the temporary folder for this run.
        AppPaths::setRootForTesting(tmp.path());
        SimulationConfig config;
        config.speed_factor = 0.02;
        SimulatedDevice dev;
        dev.serial = QStringLiteral("SIMPIPE");
        dev.scans_to_average = 4;
        dev.noise_seed = 7;
        config.devices = {dev};
        Wrapper::setSimulationConfig(config);

        // Created without parents and moved before their threads start, so their queued slots run
        // on those threads.
        manager = new SpectrumDeviceManage;
        manager->moveToThread(&deviceThread);
        deviceThread.start();
        worker = new SpectrumWorker;
        worker->moveToThread(&workerThread);
        workerThread.start();
    }

    void cleanupTestCase()
    {
        // Threads are stopped and joined before the objects are deleted from this thread.
        deviceThread.quit();
        workerThread.quit();
        QVERIFY(deviceThread.wait(10000));
        QVERIFY(workerThread.wait(10000));
        delete manager;  // ends the acquisition thread
        delete worker;
        Wrapper::resetSimulationConfig();
        AppPaths::setRootForTesting(QString());
    }

    void discovery()
    {
        DeviceMap devices;
        bool got = false;
        connect(manager, &SpectrumDeviceManage::devicesfound, this,
                [&](DeviceMap map) {
                    devices = map;
                    got = true;
                });
        // Queued so that run executes on the device thread; both window arguments are null.
        QMetaObject::invokeMethod(manager, "run", Qt::QueuedConnection,
                                  Q_ARG(FramelessWindow *, nullptr), Q_ARG(XProgressWait *, nullptr));
        QVERIFY(waitUntil([&] { return got; }, 10000));
        // One simulated device is configured, and its scans_to_average of 4 must come back as
        // averaging_time.
        QCOMPARE(devices.keys(), QStringList{"SIMPIPE"});
        device = devices.first();
        QCOMPARE(device.wavelengths.size(), 2048);
        QCOMPARE(device.integration_time, 10.0);
        QCOMPARE(device.averaging_time, 4);
        QMetaObject::invokeMethod(manager, "onActivateDevice", Qt::QueuedConnection,
                                  Q_ARG(QString, device.serial_number));
        // Polls until the manager reports the device as active.
        QTRY_COMPARE_WITH_TIMEOUT(manager->activatedSerialNumber(), QString("SIMPIPE"), 5000);
    }

    // Dark, then a halogen reference, then the same lamp at half strength.
    void transmissionOfAHalfFilter()
    {
        SimulatedLight light;
        light.kind = SimulatedLight::Dark;
        Wrapper::setSimulatedLight(0, light);
        // Dark and reference are stored in device, so every later process request carries them.
        device.dark = acquire();
        QCOMPARE(device.dark.size(), 2048);

        light.kind = SimulatedLight::Halogen;
        light.temperature_k = 3000;
        light.intensity = 4000;
        Wrapper::setSimulatedLight(0, light);
        device.reference = acquire();

        light.intensity = 2000;
        Wrapper::setSimulatedLight(0, light);
        // Half the reference intensity gives 50 % transmission and reflection and absorbance
        // log10(100/50) = log10 2 ≈ 0.301.
        SpectrumCommon::device_info result = process(acquire());
        const int from = nearestPixel(device.wavelengths, 650);
        const int to = nearestPixel(device.wavelengths, 950);
        // mid(from, to - from) covers 650 nm up to, but not including, the 950 nm pixel; medians
        // over it tolerate the simulated noise.
        const Vec t = result.transmission.mid(from, to - from);
        const Vec a = result.absorbance.mid(from, to - from);
        const Vec r = result.reflection.mid(from, to - from);
        QVERIFY2(std::fabs(median(t) - 50.0) < 0.5, qPrintable(QString::number(median(t))));
        QVERIFY2(std::fabs(median(r) - 50.0) < 0.5, qPrintable(QString::number(median(r))));
        QVERIFY2(std::fabs(median(a) - std::log10(2.0)) < 0.005, qPrintable(QString::number(median(a))));
        QVERIFY(result.power.isEmpty());  // no calibration
        for (int i = 0; i < 2048; ++i)
            QCOMPARE(result.scope_dark[i], result.raw_spectrum[i] - device.dark[i]);
    }

    // A 530 nm LED: power and colour values against an independent calculation.
    void colourOfAnLed()
    {
        SimulatedLight light;
        light.kind = SimulatedLight::Led;
        light.peak_nm = 530;
        light.fwhm_nm = 30;
        light.intensity = 3000;  // counts per ms at the peak
        Wrapper::setSimulatedLight(0, light);

        const Vec &w = device.wavelengths;
        // Calibration of 1 everywhere makes power a plain counts-per-second figure, which the peak
        // check relies on.
        device.calibration = Vec(w.size(), 1.0);
        device.observer_x.resize(w.size());
        device.observer_y.resize(w.size());
        device.observer_z.resize(w.size());
        for (int i = 0; i < w.size(); ++i) {
            device.observer_x[i] = xbar(w[i]);
            device.observer_y[i] = ybar(w[i]);
            device.observer_z[i] = zbar(w[i]);
        }
        device.color_start_index = nearestPixel(w, 380);
        // The colour range ends one pixel before 780 nm; the expected chromaticity integrates up
        // to the pixel after that end index.
        device.color_end_index = nearestPixel(w, 780) - 1;
        // colour-standard slopes of the spectral locus, 1 nm apart
        for (int l = 380; l <= 780; ++l) {
            const QPointF p = locus(l);
            const double sxy = (p.x() - kWhite) / (p.y() - kWhite);
            const double syx = (p.y() - kWhite) / (p.x() - kWhite);
            device.slope_xy_all.insert(l, sxy);
            device.slope_yx_all.insert(l, syx);
            if (l <= 477)
                device.slope_xy_380_477.insert(l, sxy);
            if (l >= 569 && l <= 579)
                device.slope_xy_569_579.insert(l, sxy);
            if (l >= 476 && l <= 494)
                device.slope_yx_476_494.insert(l, syx);
            if (l >= 578 && l <= 699)
                device.slope_yx_578_699.insert(l, syx);
        }

        const SpectrumCommon::device_info result = process(acquire());

        // counts per second at the peak: intensity x 1000 ms
        const int peak = nearestPixel(w, 530);
        // 3000 counts per ms over 1000 ms gives 3e6 at the peak, within 1 %.
        QVERIFY2(std::fabs(result.power[peak] / 3.0e6 - 1.0) < 0.01,
                 qPrintable(QString::number(result.power[peak])));

        const QPointF expected = chromaticityOf([](double l) { return ledShape(l, 530, 30); },
                                                w[device.color_start_index],
                                                w[device.color_end_index + 1]);
        QVERIFY2(std::fabs(result.chromaticity_x - expected.x()) < 0.002,
                 qPrintable(QString("%1 vs %2").arg(result.chromaticity_x).arg(expected.x())));
        QVERIFY2(std::fabs(result.chromaticity_y - expected.y()) < 0.002,
                 qPrintable(QString("%1 vs %2").arg(result.chromaticity_y).arg(expected.y())));
        QVERIFY(std::fabs(result.chromaticity_z - (1 - expected.x() - expected.y())) < 0.003);
        // slope_xy must equal the ratio of the result's own chromaticity offsets from the white
        // point almost exactly.
        QVERIFY(std::fabs(result.slope_xy - (result.chromaticity_x - kWhite)
                                                / (result.chromaticity_y - kWhite)) < 1e-12);
        // The worker's dominant wavelength must lie within 1.5 nm of the geometric search.
        const double dominant = dominantByAngle(expected);
        QVERIFY2(std::fabs(result.dominant_wavelength - dominant) <= 1.5,
                 qPrintable(QString("%1 vs %2").arg(result.dominant_wavelength).arg(dominant)));
    }

    // The default source is a warm-white LED: its colour is a warm white.
    void defaultSourceIsWarmWhite()
    {
        // The observer, calibration and slope tables set by the LED test stay in device and are
        // used here too.
        Wrapper::setSimulatedLight(0, SimulatedLight());
        const Vec raw = acquire();
        QCOMPARE(raw.size(), 2048);
        const SpectrumCommon::device_info result = process(raw);
        QCOMPARE(result.raw_spectrum, raw);
        QVERIFY2(result.chromaticity_x > 0.40 && result.chromaticity_x < 0.48,
                 qPrintable(QString::number(result.chromaticity_x)));
        QVERIFY2(result.chromaticity_y > 0.37 && result.chromaticity_y < 0.43,
                 qPrintable(QString::number(result.chromaticity_y)));
        QVERIFY(result.dominant_wavelength > 570 && result.dominant_wavelength < 590);
    }

private:
    // Waits, processing events, until done() or ms have passed.
    static bool waitUntil(const std::function<bool()> &done, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms)
            QTest::qWait(2);
        return done();
    }

    // One measurement through the manager and the acquisition thread; the answer
    // is queued to this thread like the main window's slot.
    Vec acquire()
    {
        Vec raw;
        bool got = false;
        // Connected before the request so an early answer is not missed. The lambda writes to
        // locals by reference, so it is disconnected before they go out of scope.
        const auto c = connect(manager, &SpectrumDeviceManage::spectrumDataChanged, this,
                               [&](SpectrumCommon::device_info info) {
                                   raw = info.raw_spectrum;
                                   got = true;
                               });
        manager->measureSpectrum(device.serial_number, SpectrumCommon::MM_SINGLE);
        waitUntil([&] { return got; }, 10000);
        disconnect(c);
        return raw;
    }

    // One record through the processing thread.
    SpectrumCommon::device_info process(const Vec &raw)
    {
        // A copy of device with only raw replaced, so every setting from earlier tests goes with
        // the request.
        SpectrumCommon::device_info request = device;
        request.raw_spectrum = raw;
        SpectrumCommon::device_info answer;
        bool got = false;
        const auto c = connect(worker, &SpectrumWorker::retDataprocess, this,
                               [&](SpectrumCommon::device_info info) {
                                   answer = info;
                                   got = true;
                               });
        // Queued so processing runs on the worker thread.
        QMetaObject::invokeMethod(worker, "onReqDataProcess", Qt::QueuedConnection,
                                  Q_ARG(SpectrumCommon::device_info, request));
        waitUntil([&] { return got; }, 10000);
        disconnect(c);
        return answer;
    }

    // The temporary folder lives as long as the test object, so the path given to AppPaths stays
    // valid for every test.
    QTemporaryDir tmp;
    QThread deviceThread;
    QThread workerThread;
    SpectrumDeviceManage *manager = nullptr;
    SpectrumWorker *worker = nullptr;
    SpectrumCommon::device_info device;
};

QTEST_MAIN(TestAcquisitionPipeline)
#include "tst_acquisitionpipeline.moc"
