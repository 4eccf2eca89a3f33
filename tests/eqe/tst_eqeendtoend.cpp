// An EQE sweep from end to end: the real main window and measurement cycle on the
// simulated spectrometer, the real SMU panel on a simulated 2636 driving a simulated
// LED, the LED's light reaching the spectrometer in proportion to the current.
#include "ledtie.h"
#include "sweepfixture.h"

#include "mainwindow/referencedata.h"

#include <cmath>

namespace {
// The LED: 20 % of the electrons become photons in a narrow line at 530 nm.
constexpr double kEqe = 0.2;
constexpr double kPeakNm = 530.0;
constexpr double kFwhmNm = 2.0;
// Counts per ms at the line's peak per ampere: 400 per ms at 1 mA, 40000 counts in
// an exposure of 100 ms, clear of the detector's 65535.
constexpr double kCountsPerMsPerAmp = 4.0e5;

constexpr double kElectron = 1.602176634e-19; // C
constexpr double kPlanck = 6.62607015e-34;    // J s
constexpr double kLight = 299792458.0;        // m/s
// Area under the line's shape (1 at its peak) per nm of FWHM: sqrt(pi / (4 ln 2)).
const double kShapeArea = std::sqrt(M_PI / (4.0 * std::log(2.0)));

// Emitted power per nm at the line's peak, in µW/nm, for a current in A. Every photon
// is counted with the energy at the line's centre, so the line carries exactly
// kEqe electrons' worth of photons (the line is symmetric about its centre).
double peakPowerPerNm(double amps)
{
    const double photonsPerSecond = kEqe * amps / kElectron;
    const double watts = photonsPerSecond * kPlanck * kLight / (kPeakNm * 1e-9);
    return watts * 1e6 / (kShapeArea * kFwhmNm);
}

// µW/nm per dark-corrected count per second, the same at every pixel: what makes the
// processed power of this LED its emitted power per nm.
double calibrationCoefficient()
{
    return peakPowerPerNm(1.0) / (kCountsPerMsPerAmp * 1000.0);
}

SimulatedLight ledLine()
{
    SimulatedLight light;
    light.kind = SimulatedLight::Led;
    light.peak_nm = kPeakNm;
    light.fwhm_nm = kFwhmNm;
    return light;
}

// The shipped photopic table, read by the test itself, linear between its rows.
QMap<double, double> luminousTable()
{
    QMap<double, double> table;
    QFile f(QStringLiteral(TAVIMOR_SOURCE_DIR "/config/luminous efficiency.csv"));
    if (!f.open(QIODevice::ReadOnly))
        return table;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() == 2)
            table.insert(fields.at(0).toDouble(), fields.at(1).toDouble());
    }
    return table;
}

double interpolate(const QMap<double, double> &table, double x)
{
    auto upper = table.lowerBound(x);
    if (upper == table.end() || upper == table.begin())
        return 0.0;
    auto lower = std::prev(upper);
    const double t = (x - lower.key()) / (upper.key() - lower.key());
    return lower.value() + t * (upper.value() - lower.value());
}

// Prepares each fixture's folder: the shipped tables and a calibration for the LED.
void prepareRoot(const QString &root)
{
    for (const char *name : {"luminous efficiency.csv", "1931 col observer.csv", "color standard result.csv"})
        QFile::copy(QStringLiteral(TAVIMOR_SOURCE_DIR "/config/") + QLatin1String(name),
                    root + QStringLiteral("/config/") + QLatin1String(name));
    const QVector<double> w = Wrapper::simulationConfig().devices.value(0).wavelengths();
    ReferenceData::writeCalFile(root + QStringLiteral("/config/calibration.cal"), w,
                                QVector<double>(w.size(), calibrationCoefficient()));
}
} // namespace

class TestEqeEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { prepareFixtureRoot = prepareRoot; }
    void cleanupTestCase() { prepareFixtureRoot = nullptr; }

    // The default current sweep on an LED of 20 % EQE: every lit point shows 20 %,
    // the peak at 530 nm and the luminance of its own spectrum.
    void defaultCurrentSweep()
    {
        SweepFixture f;
        QVERIFY(f.smu->isOpened());
        f.sim.clearReading(); // readings from the LED
        LedTie tie(f.sim, 0, ledLine(), kCountsPerMsPerAmp);
        f.edit("lineEditSMUStableTime", "200"); // as shipped
        // The brightest point stays below saturation over the dark offset.
        QVERIFY(f.panel()->integrationTime() * kCountsPerMsPerAmp * 1e-3 < 60000);

        // The calibration from the start-up load; the dark from the panel, output off.
        QCOMPARE(f.window->activatedDeviceEntry()->info.calibration.size(), f.page->wavelengthList().size());
        QVERIFY(!f.sim.outputOn());
        f.window->clickMeasureSingle();
        QVERIFY(f.waitIdle());
        f.panel()->findChild<QAbstractButton *>(QStringLiteral("toolButtonDark"))->click();
        QCOMPARE(f.panel()->darkState(), QStringLiteral("已采集"));

        f.startButton()->click();
        QVERIFY(f.idle());
        QVERIFY(f.boxes.isEmpty());

        const QVector<double> &lambda = f.page->wavelengthList();
        const int a = f.page->windowStartIndex();
        const int e = f.page->windowEndIndex();
        const double area = f.page->areaValue();
        const QMap<double, double> v = luminousTable();
        QVERIFY(!v.isEmpty());
        const int peakPixel = int(std::min_element(lambda.begin(), lambda.end(),
                                                   [](double x, double y) {
                                                       return std::fabs(x - kPeakNm) < std::fabs(y - kPeakNm);
                                                   })
                                  - lambda.begin());

        EQETableView *table = f.page->resultsModel();
        QCOMPARE(table->rowCount(), 11);
        QCPGraph *eqeGraph = f.page->eqePlotWidget()->graph(0);
        QCPGraph *luminanceGraph = f.page->luminancePlotWidget()->graph(0);
        QCPGraph *peakGraph = f.page->peakPlotWidget()->graph(0);
        QCustomPlot *spectra = f.page->spectraPlotWidget();
        QCOMPARE(eqeGraph->dataCount(), 11);
        QCOMPARE(spectra->graphCount(), 11);
        for (int k = 1; k <= 10; ++k) {
            const QString level = QString::number(k * 0.1, 'f', 2);
            QCOMPARE(table->data(table->index(k, 0)).toString(), QString::number(k * 0.1, 'f', 9));

            const double eqe = (eqeGraph->data()->begin() + k)->value;
            QVERIFY2(std::fabs(eqe - kEqe * 100) <= kEqe * 100 * 0.02,
                     qPrintable(QString("%1 mA: EQE %2 %").arg(level).arg(eqe)));

            const double peak = (peakGraph->data()->begin() + k)->value;
            const int pixel = int(std::lower_bound(lambda.begin(), lambda.end(), peak) - lambda.begin());
            QVERIFY2(std::abs(pixel - peakPixel) <= 1,
                     qPrintable(QString("%1 mA: peak %2 nm").arg(level).arg(peak)));

            // The point's recorded spectrum, integrated by the test over the same window.
            QCPGraph *curve = spectra->graph(k);
            QCOMPARE(curve->name(), level);
            QVector<double> p;
            for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it)
                p << it->value;
            QCOMPARE(p.size(), lambda.size());
            double s2 = 0.0;
            for (int i = a + 1; i <= e; ++i)
                s2 += 0.5 * (p[i] * interpolate(v, lambda[i]) + p[i - 1] * interpolate(v, lambda[i - 1]))
                      * (lambda[i] - lambda[i - 1]);
            const double expectedLuminance = 683.0 / (area * M_PI) * s2;
            const double luminance = (luminanceGraph->data()->begin() + k)->value;
            QVERIFY2(std::fabs(luminance - expectedLuminance) <= expectedLuminance * 0.02,
                     qPrintable(QString("%1 mA: luminance %2, own integration %3")
                                    .arg(level).arg(luminance).arg(expectedLuminance)));
            // The spectrum itself is the LED's: its whole power and its peak within 2 %
            // of what the LED emits.
            const double amps = k * 1e-4;
            const double exitance = (f.page->exitancePlotWidget()->graph(0)->data()->begin() + k)->value;
            const double emitted = peakPowerPerNm(amps) * kShapeArea * kFwhmNm / area; // µW/mm² = W/m²
            QVERIFY2(std::fabs(exitance / emitted - 1) <= 0.02,
                     qPrintable(QString("%1 mA: exitance %2, emitted %3").arg(level).arg(exitance).arg(emitted)));
            QVERIFY2(std::fabs(p[peakPixel] / peakPowerPerNm(amps)
                               / std::exp(-4 * std::log(2.0) * std::pow((lambda[peakPixel] - kPeakNm) / kFwhmNm, 2))
                               - 1)
                         <= 0.02,
                     qPrintable(QString("%1 mA: %2 µW/nm at the peak").arg(level).arg(p[peakPixel])));
        }
        QTRY_VERIFY(!f.sim.outputOn());
    }
};

QTEST_MAIN(TestEqeEndToEnd)
#include "tst_eqeendtoend.moc"
