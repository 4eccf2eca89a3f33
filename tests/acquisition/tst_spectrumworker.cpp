/*
 * Drives SpectrumWorker's static processSpectrum and its queued slot with small hand-made spectra,
 * and checks the free colour helpers computeChromaticity, nearestSlopeWavelength and
 * dominantWavelength. Each case builds a device_info with request(), adds the dark, reference,
 * calibration or colour inputs it needs, runs it, then compares the derived vectors element by
 * element with COMPARE_VEC, which counts not-a-number as a matching gap. Members that request()
 * pre-fills with kUntouched and that come back unchanged show that a step was skipped for lack of
 * input. Each data-driven slot pairs a _data table with a test of the same name, and QtTest runs
 * the test once per row.
 */
#include "acquisition/spectrumworker.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <limits>

using Vec = QVector<double>;
using Table = QMap<double, double>;

namespace {

// Expected gaps in derived spectra; sameValues matches a NaN only with another NaN.
const double NaN = std::numeric_limits<double>::quiet_NaN();
// Expected where a division by zero or a logarithm of zero runs through plain IEEE arithmetic, as
// in the zero-integration-time row.
const double Inf = std::numeric_limits<double>::infinity();

// Equal, counting not-a-number as equal to itself.
bool sameValues(const Vec &a, const Vec &b, QString *why)
{
    // why must be non-null and is written only on a mismatch; a size difference is reported before
    // any element is read.
    if (a.size() != b.size()) {
        *why = QStringLiteral("size %1 vs %2").arg(a.size()).arg(b.size());
        return false;
    }
    for (int i = 0; i < a.size(); ++i) {
        const bool nanA = std::isnan(a[i]), nanB = std::isnan(b[i]);
        // The exact == test comes first so that equal infinities pass, since Inf - Inf is NaN and
        // fails any <= test. Otherwise the tolerance is 1e-9 of the expected value b, so an
        // expected 0 needs an exact 0 and an expected 400 allows about 4e-7.
        if (nanA != nanB || (!nanA && !(a[i] == b[i] || std::fabs(a[i] - b[i]) <= 1e-9 * std::fabs(b[i])))) {
            *why = QStringLiteral("index %1: %2 vs %3").arg(i).arg(a[i]).arg(b[i]);
            return false;
        }
    }
    return true;
}

// do/while(0) makes it one statement after if or else; QVERIFY2 returns from the calling test on
// failure, and the message starts with the text of the actual expression, such as info.power:
// index 1: ...
#define COMPARE_VEC(actual, expected)                                                    \
    do {                                                                                 \
        QString why;                                                                     \
        QVERIFY2(sameValues(actual, expected, &why), qPrintable(#actual ": " + why));    \
    } while (0)

// Marker contents showing that a member came back as it was sent.
const Vec kUntouched{-7.0};

// Sets only raw_spectrum, an integration time of 500 and the four kUntouched markers; dark,
// reference, calibration and the colour fields are left as constructed, so each test adds just the
// inputs it uses. scope and scope_dark are not pre-filled, so every row expects them to be
// produced.
SpectrumCommon::device_info request(const Vec &raw)
{
    SpectrumCommon::device_info info;
    info.raw_spectrum = raw;
    info.integration_time = 500;
    info.absorbance = kUntouched;
    info.transmission = kUntouched;
    info.reflection = kUntouched;
    info.power = kUntouched;
    return info;
}

} // namespace

class TestSpectrumWorker : public QObject
{
    Q_OBJECT
private slots:
    // Each row: inputs and the six derived spectra expected back.
    void derivedSpectra_data()
    {
        QTest::addColumn<Vec>("raw");
        QTest::addColumn<Vec>("dark");
        QTest::addColumn<Vec>("reference");
        QTest::addColumn<Vec>("calibration");
        QTest::addColumn<double>("integration");
        QTest::addColumn<Vec>("scope");
        QTest::addColumn<Vec>("scopeDark");
        QTest::addColumn<Vec>("power");
        QTest::addColumn<Vec>("transmission");
        QTest::addColumn<Vec>("absorbance");

        // An empty table stands for an input that was not supplied.
        const Vec none;
        QTest::newRow("raw only") << Vec{100, 200, 300} << none << none << none << 500.0
                                  << Vec{100, 200, 300} << Vec{100, 200, 300} << kUntouched
                                  << kUntouched << kUntouched;
        // Traced for pixel 0: scope_dark = 110 - 10 = 100, power = 100 × 2 × 1000 / 500 = 400,
        // transmission = 100 / (60 - 10) × 100 = 200, absorbance = log10(50 / 100). The first
        // three relations fit every row below.
        QTest::newRow("all references") << Vec{110, 220} << Vec{10, 20} << Vec{60, 120} << Vec{2, 2}
                                        << 500.0 << Vec{110, 220} << Vec{100, 200} << Vec{400, 800}
                                        << Vec{200, 200} << Vec{std::log10(0.5), std::log10(0.5)};
        // Dark alone is enough for scope_dark; without calibration power keeps the marker, and
        // without reference so do transmission and absorbance.
        QTest::newRow("dark without calibration")
            << Vec{110, 220} << Vec{10, 20} << none << none << 500.0 << Vec{110, 220}
            << Vec{100, 200} << kUntouched << kUntouched << kUntouched;
        // Without dark nothing is subtracted: scope_dark repeats raw, and power, transmission and
        // absorbance keep their markers although reference and calibration are present.
        QTest::newRow("reference without dark")
            << Vec{110, 220} << none << Vec{60, 120} << Vec{2, 2} << 500.0 << Vec{110, 220}
            << Vec{110, 220} << kUntouched << kUntouched << kUntouched;
        // Reference equal to dark leaves a gap in all three ratio spectra.
        QTest::newRow("reference equals dark")
            << Vec{110, 50, 30, 220} << Vec{10, 0, 25, 20} << Vec{60, 0, 25, 120} << none << 500.0
            << Vec{110, 50, 30, 220} << Vec{100, 50, 5, 200} << kUntouched
            << Vec{200, NaN, NaN, 200} << Vec{std::log10(0.5), NaN, NaN, std::log10(0.5)};
        // A reference only 0.5 above dark still divides, 2 / 0.5 × 100 = 400, so only exact
        // equality with dark makes a gap.
        QTest::newRow("nearly equal is still a ratio")
            << Vec{12} << Vec{10} << Vec{10.5} << none << 500.0 << Vec{12} << Vec{2}
            << kUntouched << Vec{400} << Vec{std::log10(0.25)};
        // With integration time 0, power is 0 / 0 = NaN at pixel 0 and 10 / 0 = Inf at pixel 1;
        // the zero signal at pixel 0 gives transmission 0 and infinite absorbance rather than a
        // gap.
        QTest::newRow("IEEE: zero time, zero signal")
            << Vec{10, 20} << Vec{10, 10} << Vec{30, 30} << Vec{1, 1} << 0.0 << Vec{10, 20}
            << Vec{0, 10} << Vec{NaN, Inf} << Vec{0, 50} << Vec{Inf, std::log10(2.0)};
        // Raw below dark stays negative: scope_dark -5, power -5 × 1 × 1000 / 1000 = -5,
        // transmission -5 / 20 × 100 = -25, while absorbance is expected as log10(4).
        QTest::newRow("negative counts") << Vec{5} << Vec{10} << Vec{30} << Vec{1} << 1000.0
                                         << Vec{5} << Vec{-5} << Vec{-5} << Vec{-25}
                                         << Vec{std::log10(4.0)};
        // Shorter tables: pixels they do not cover get a gap, nothing outside is read.
        QTest::newRow("short dark")
            << Vec{110, 220, 330} << Vec{10} << Vec{60, 120, 180} << Vec{1, 1, 1} << 1000.0
            << Vec{110, 220, 330} << Vec{100, NaN, NaN} << Vec{100, NaN, NaN}
            << Vec{200, NaN, NaN} << Vec{std::log10(0.5), NaN, NaN};
        // Reference covers two pixels and calibration one, so power has a value only at pixel 0
        // (100 × 2 × 1000 / 1000 = 200) and transmission only at pixels 0 and 1.
        QTest::newRow("short reference and calibration")
            << Vec{110, 220, 330} << Vec{10, 20, 30} << Vec{60, 120} << Vec{2} << 1000.0
            << Vec{110, 220, 330} << Vec{100, 200, 300} << Vec{200, NaN, NaN}
            << Vec{200, 200, NaN} << Vec{std::log10(0.5), std::log10(0.5), NaN};
        // Tables longer than raw are read only as far as raw reaches; every output has raw's
        // length.
        QTest::newRow("long tables")
            << Vec{110} << Vec{10, 1, 1, 1} << Vec{60, 5, 5, 5} << Vec{2, 9, 9} << 1000.0
            << Vec{110} << Vec{100} << Vec{200} << Vec{200} << Vec{std::log10(0.5)};
    }
    void derivedSpectra()
    {
        QFETCH(Vec, raw);
        QFETCH(Vec, dark);
        QFETCH(Vec, reference);
        QFETCH(Vec, calibration);
        QFETCH(double, integration);
        SpectrumCommon::device_info info = request(raw);
        info.dark = dark;
        info.reference = reference;
        info.calibration = calibration;
        info.integration_time = integration;
        // processSpectrum writes its results into info in place and must report success for every
        // row.
        QVERIFY(SpectrumWorker::processSpectrum(info));
        QFETCH(Vec, scope);
        QFETCH(Vec, scopeDark);
        QFETCH(Vec, power);
        QFETCH(Vec, transmission);
        QFETCH(Vec, absorbance);
        COMPARE_VEC(info.scope, scope);
        COMPARE_VEC(info.scope_dark, scopeDark);
        COMPARE_VEC(info.power, power);
        COMPARE_VEC(info.transmission, transmission);
        // Each row expects reflection to equal transmission, so both are checked against the same
        // column.
        COMPARE_VEC(info.reflection, transmission);
        COMPARE_VEC(info.absorbance, absorbance);
        COMPARE_VEC(info.raw_spectrum, raw);
        // the same request gives the same answer every time
        SpectrumCommon::device_info again = request(raw);
        again.dark = dark;
        again.reference = reference;
        again.calibration = calibration;
        again.integration_time = integration;
        // The return value is not checked here; a fresh request with the same inputs must give
        // identical transmission values, gaps included.
        SpectrumWorker::processSpectrum(again);
        COMPARE_VEC(again.transmission, info.transmission);
    }

    void smoothingAppliesToAllSix()
    {
        SpectrumCommon::device_info info = request({0, 0, 90, 0, 0});
        info.dark = {0, 0, 0, 0, 0};
        info.reference = {10, 10, 10, 10, 10};
        info.calibration = {1, 1, 1, 1, 1};
        info.integration_time = 1000;
        // A smoothing_time of 1 averages each pixel with one neighbour on each side: the 90 at
        // pixel 2 becomes 90 / 3 = 30 at pixels 1 to 3, and its transmission of 900 becomes 300.
        info.smoothing_time = 1;
        QVERIFY(SpectrumWorker::processSpectrum(info));
        COMPARE_VEC(info.scope, (Vec{0, 30, 30, 30, 0}));
        COMPARE_VEC(info.scope_dark, (Vec{0, 30, 30, 30, 0}));
        COMPARE_VEC(info.power, (Vec{0, 30, 30, 30, 0}));
        COMPARE_VEC(info.transmission, (Vec{0, 300, 300, 300, 0}));
        COMPARE_VEC(info.reflection, (Vec{0, 300, 300, 300, 0}));
        // absorbance of zero signal is infinite; its window spreads it
        COMPARE_VEC(info.absorbance, (Vec{Inf, Inf, Inf, Inf, Inf}));

        SpectrumCommon::device_info plain = request({1, 2, 3, 4, 5});
        // power starts empty and no dark is given; after smoothing with 2 it must still be empty,
        // and scope must come back as the unchanged ramp.
        plain.power.clear();
        plain.smoothing_time = 2;
        QVERIFY(SpectrumWorker::processSpectrum(plain));
        QVERIFY(plain.power.isEmpty());
        COMPARE_VEC(plain.scope, (Vec{1, 2, 3, 4, 5}));
    }

    // A gap pixel spoils only the windows that contain it, as the direct sum would.
    void smoothingAroundAGap()
    {
        const int n = 40;
        SpectrumCommon::device_info info = request(Vec(n, 50.0));
        info.dark = Vec(n, 10.0);
        info.reference = Vec(n, 20.0);
        info.reference[20] = 10.0;  // equal to dark: a gap
        // A radius of 3 puts the gap at pixel 20 inside the windows of pixels 17 to 23, which must
        // be NaN; every other pixel is (50 - 10) / (20 - 10) × 100 = 400 exactly.
        info.smoothing_time = 3;
        QVERIFY(SpectrumWorker::processSpectrum(info));
        for (int i = 0; i < n; ++i) {
            const bool inWindow = std::abs(i - 20) <= 3;
            QVERIFY2(std::isnan(info.transmission[i]) == inWindow, qPrintable(QString::number(i)));
            if (!inWindow)
                QCOMPARE(info.transmission[i], 400.0);
        }
    }

    void emptyRawGivesNoAnswer()
    {
        SpectrumWorker worker;
        QSignalSpy spy(&worker, &SpectrumWorker::retDataprocess);
        SpectrumCommon::device_info info = request({});
        info.dark = {1, 2};
        // onReqDataProcess emits retDataprocess only for a non-empty raw spectrum; the dark sent
        // with the empty one does not change that.
        worker.onReqDataProcess(info);
        QCOMPARE(spy.count(), 0);
        worker.onReqDataProcess(request({1, 2}));
        QCOMPARE(spy.count(), 1);
        // The signal's first argument carries the processed device_info back to the caller.
        const auto back = spy.at(0).at(0).value<SpectrumCommon::device_info>();
        COMPARE_VEC(back.scope, (Vec{1, 2}));
    }

    void workerInItsThread()
    {
        SpectrumWorker *worker = new SpectrumWorker;
        QThread thread;
        worker->moveToThread(&thread);
        // deleteLater on finished deletes the worker in its own thread once that thread's loop
        // stops.
        connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        thread.start();
        QSignalSpy spy(worker, &SpectrumWorker::retDataprocess);
        SpectrumCommon::device_info info = request({110, 220});
        info.dark = {10, 20};
        // A queued call runs the slot in the worker's thread; passing device_info through Q_ARG
        // needs the type to be known to Qt's meta-type system.
        QMetaObject::invokeMethod(worker, "onReqDataProcess", Qt::QueuedConnection,
                                  Q_ARG(SpectrumCommon::device_info, info));
        // wait spins this thread's event loop until the signal is recorded or 5 s pass.
        QVERIFY(spy.wait(5000));
        COMPARE_VEC(spy.at(0).at(0).value<SpectrumCommon::device_info>().scope_dark, (Vec{100, 200}));
        // quit and then wait, so the thread has finished before the local QThread is destroyed.
        thread.quit();
        QVERIFY(thread.wait(5000));
    }

    // Colour values only for a window with a non-zero start below its end.
    void colourGating_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("computed");
        QTest::newRow("start 0") << 0 << 3 << false;
        QTest::newRow("start equals end") << 2 << 2 << false;
        QTest::newRow("start after end") << 3 << 1 << false;
        QTest::newRow("window 1..2") << 1 << 2 << true;
        QTest::newRow("negative start") << -2 << 2 << true;
        QTest::newRow("end beyond the data") << 1 << 50 << true;
    }
    void colourGating()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(bool, computed);
        // With dark 0, calibration 1 and time 1000 the power is 10 at every pixel, so the colour
        // ratios depend on the observer curves alone.
        SpectrumCommon::device_info info = request({10, 10, 10, 10, 10});
        info.dark = {0, 0, 0, 0, 0};
        info.calibration = {1, 1, 1, 1, 1};
        info.integration_time = 1000;
        info.wavelengths = {400, 410, 420, 430, 440};
        info.observer_x = {0, 2, 2, 2, 0};
        info.observer_y = {0, 1, 1, 1, 0};
        info.observer_z = {50, 1, 1, 1, 50};
        info.color_start_index = start;
        info.color_end_index = end;
        // The value 9 marks outputs that must be left alone when the window is rejected.
        info.chromaticity_x = info.chromaticity_y = info.chromaticity_z = 9;
        info.slope_xy = info.slope_yx = info.dominant_wavelength = 9;
        // Only the full yx table is given: -0.5 is 0.1 from -0.6 and 0.3 from -0.2, so a lookup in
        // it answers 600.
        info.slope_yx_all = {{600.0, -0.6}, {650.0, -0.2}};
        QVERIFY(SpectrumWorker::processSpectrum(info));
        if (!computed) {
            for (double v : {info.chromaticity_x, info.chromaticity_y, info.chromaticity_z,
                             info.slope_xy, info.slope_yx, info.dominant_wavelength})
                QCOMPARE(v, 9.0);
            return;
        }
        QVERIFY(std::isfinite(info.chromaticity_x));
        if (start == 1 && end == 2) {
            // samples 1..3 only: X : Y : Z = 2 : 1 : 1
            QCOMPARE(info.chromaticity_x, 0.5);
            QCOMPARE(info.chromaticity_y, 0.25);
            QCOMPARE(info.chromaticity_z, 0.25);
            // slope_yx is (y - 0.3333) / (x - 0.3333), about -0.5 here, and slope_xy is its
            // reciprocal, about -2.
            QCOMPARE(info.slope_yx, (0.25 - 0.3333) / (0.5 - 0.3333));
            QCOMPARE(info.slope_xy, (0.5 - 0.3333) / (0.25 - 0.3333));
            QCOMPARE(info.dominant_wavelength, 600.0);  // slope_yx -0.5 lies outside the sub-table bounds
        } else {
            // the window takes samples 0 or 4, whose z̄ pulls z up
            QVERIFY(info.chromaticity_z > 0.25);
        }
        // Whatever the window, the three chromaticities must be normalised to sum to 1.
        QVERIFY(std::fabs(info.chromaticity_x + info.chromaticity_y + info.chromaticity_z - 1) < 1e-12);
    }

    void chromaticityEdgeCases()
    {
        // Every output starts at 1, so the zeroes below prove they were written.
        double x = 1, y = 1, z = 1, sxy = 1, syx = 1;
        // With no wavelengths, all five outputs are set to 0.
        computeChromaticity({}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, 0, 0, 0.3333, 0.3333, x, y, z, sxy, syx);
        QCOMPARE(x, 0.0);
        QCOMPARE(y, 0.0);
        QCOMPARE(z, 0.0);
        QCOMPARE(sxy, 0.0);
        QCOMPARE(syx, 0.0);
        // no light in the window: non-numbers, not a crash
        computeChromaticity({1, 2, 3}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0, 1, 0.3333,
                            0.3333, x, y, z, sxy, syx);
        QVERIFY(std::isnan(x) && std::isnan(y) && std::isnan(z));
        // an observer vector shorter than the window limits the window
        computeChromaticity({400, 410, 420, 430}, {1, 1, 1, 1}, {1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1},
                            0, 2, 0.3333, 0.3333, x, y, z, sxy, syx);
        // Every curve value is 1, so X, Y and Z are equal and x is 1/3 however many samples the
        // shortened window keeps.
        QCOMPARE(x, 1.0 / 3);
    }

    void nearestSlope_data()
    {
        QTest::addColumn<Table>("table");
        QTest::addColumn<double>("slope");
        QTest::addColumn<double>("wavelength");
        // 470 and 500 share the value 0.9, and the 0.5 and 0.3 entries lie on either side of 0.4.
        const Table t{{470.0, 0.9}, {480.0, 0.5}, {490.0, 0.3}, {500.0, 0.9}};
        QTest::newRow("exact") << t << 0.3 << 490.0;
        QTest::newRow("nearest") << t << 0.45 << 480.0;
        // 0.4 is 0.1 from both 0.5 and 0.3; the smaller key, 480, wins.
        QTest::newRow("tie takes the smaller wavelength") << t << 0.4 << 480.0;
        // 1.5 is equally far from the 0.9 entries at 470 and 500; 470 wins.
        QTest::newRow("tie of equal values") << t << 1.5 << 470.0;
        // An answer of 0.0 means no entry was chosen: an empty table, a NaN or infinite slope, or
        // entries that are all NaN.
        QTest::newRow("empty table") << Table() << 0.4 << 0.0;
        QTest::newRow("slope not a number") << t << NaN << 0.0;
        QTest::newRow("values not numbers") << Table{{480.0, NaN}, {490.0, NaN}} << 0.4 << 0.0;
        // A NaN entry is skipped rather than treated as distant, so the only numeric entry wins
        // even though it is far off.
        QTest::newRow("skips a non-number") << Table{{480.0, NaN}, {490.0, 7.0}} << 0.4 << 490.0;
        QTest::newRow("infinite slope") << t << Inf << 0.0;
    }
    void nearestSlope()
    {
        QFETCH(Table, table);
        QFETCH(double, slope);
        QFETCH(double, wavelength);
        QCOMPARE(nearestSlopeWavelength(table, slope), wavelength);
    }

    // Which slope table the dominant wavelength comes from.
    void dominantTableChoice_data()
    {
        // Across the rows, |slope_yx| at most |slope_xy| selects the yx tables and a larger
        // |slope_yx| selects the xy tables; x at or below the white point 0.3333 selects the left
        // sub-table, and a slope outside a sub-table's bounds falls back to the full table.
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("slopeXy");
        QTest::addColumn<double>("slopeYx");
        QTest::addColumn<double>("expected");
        // each table answers with its own wavelength
        QTest::newRow("flat, left, inside") << 0.2 << 2.0 << 0.5 << 485.0;
        QTest::newRow("flat, right, inside") << 0.5 << 2.0 << 0.5 << 600.0;
        QTest::newRow("flat, upper bound inclusive") << 0.2 << 2.0 << 1.0515 << 485.0;
        QTest::newRow("flat, lower bound inclusive") << 0.5 << -6.0 << -0.1785 << 600.0;
        QTest::newRow("flat, outside") << 0.2 << -3.0 << -0.3 << 520.0;
        QTest::newRow("equal slopes count as flat") << 0.5 << 1.0 << 1.0 << 600.0;
        QTest::newRow("steep, left, inside") << 0.2 << 0.5 << 2.0 << 420.0;
        QTest::newRow("steep, right, inside") << 0.5 << 1.0788 << 1.2 << 575.0;
        QTest::newRow("steep, outside") << 0.5 << 0.2 << 5.0 << 540.0;
        // NaN slopes pick a full table, whose lookup then finds no entry and returns 0.
        QTest::newRow("not a number goes to the full table") << 0.5 << NaN << NaN << 0.0;
        QTest::newRow("white point counts as left") << 0.3333 << 2.0 << 0.5 << 485.0;
    }
    void dominantTableChoice()
    {
        QFETCH(double, x);
        QFETCH(double, slopeXy);
        QFETCH(double, slopeYx);
        QFETCH(double, expected);
        // Each table has one entry, so any numeric lookup returns its key, and the expected value
        // names the table that was used.
        const Table xyAll{{540.0, 0.0}}, xy380{{420.0, 0.0}}, xy569{{575.0, 0.0}};
        const Table yxAll{{520.0, 0.0}}, yx476{{485.0, 0.0}}, yx578{{600.0, 0.0}};
        QCOMPARE(dominantWavelength(x, 0.3, 0.3, slopeXy, slopeYx, xyAll, xy380, xy569, yxAll,
                                    yx476, yx578, 0.3333, 0.3333),
                 expected);
    }

    void dominantFromEmptyTable()
    {
        // The slopes match the flat-left row, so the empty left yx sub-table is used and 0 comes
        // back, although the full yx table holds an exact 0.5 match: there is no fallback from an
        // empty sub-table.
        QCOMPARE(dominantWavelength(0.2, 0.3, 0.5, 2.0, 0.5, {}, {}, {}, {{520.0, 0.5}}, {}, {},
                                    0.3333, 0.3333),
                 0.0);
    }
};

// Supplies main(); the event loop it provides is what spy.wait and the queued call rely on.
QTEST_MAIN(TestSpectrumWorker)
#include "tst_spectrumworker.moc"
