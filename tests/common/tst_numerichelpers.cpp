/*
 * Checks the numeric helpers against hand-worked values and against plain reference code in the
 * anonymous namespace: directSmooth sums each window term by term, and fullGrid builds the
 * resampled spline grid point by point with GSL. Randomised rows use fixed seeds so a failure
 * repeats. Smoothing is compared within a tolerance scaled to each window, spline grids bit for
 * bit through sameBits, and delayMs and waitForSignal by elapsed time and by whether a timer or a
 * signal from another thread gets through.
 */
#include "common/numerichelpers.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_spline.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Exists only to own a signal that waitForSignal can be pointed at by its SIGNAL string.
class Pinger : public QObject
{
    Q_OBJECT
signals:
    void ping();
};

// Sum over the window exactly as written down: left to right, then divide.
std::vector<double> directSmooth(const std::vector<double> &in, int w)
{
    // Windows shrink at the ends to the half-width h = min(w, j, n-1-j), so the first and last
    // samples stay. For {3,0,0} with w=3: j=0 gives h=0 and 3, j=1 gives h=1 and (3+0+0)/3 = 1,
    // j=2 gives 0. Empty input, w <= 0 or w above n return the input unchanged; n equal to w still
    // smooths.
    const int n = int(in.size());
    if (n < 1 || w <= 0 || n < w)
        return in;
    std::vector<double> out(n);
    for (int j = 0; j < n; ++j) {
        const int h = std::min(w, std::min(j, n - 1 - j));
        double s = 0;
        for (int k = j - h; k <= j + h; ++k)
            s += in[k];
        out[j] = s / (2 * h + 1);
    }
    return out;
}

// The resampled grid as the loaders once built it, point after point into a map:
// SplineGrid must give the same keys and the same bits.
QMap<double, double> fullGrid(const QMap<double, double> &table, double step)
{
    disableGslAbort();
    const std::vector<double> xs(table.keyBegin(), table.keyEnd());
    const std::vector<double> ys(table.begin(), table.end());
    const double span = xs.back() - xs.front();
    // Points are first + i*step, capped at the last key: span 1 with step 0.3 gives floor(3.33)+1
    // = 4 points. A point not strictly above the previous one, from rounding or the cap, is
    // skipped, and the first failing evaluation ends the grid.
    const long long count = static_cast<long long>(std::floor(span / step)) + 1;
    gsl_interp_accel *acc = gsl_interp_accel_alloc();
    // gsl_interp_cspline is the natural cubic spline and needs at least three points.
    gsl_spline *spline = gsl_spline_alloc(gsl_interp_cspline, xs.size());
    gsl_spline_init(spline, xs.data(), ys.data(), xs.size());
    QMap<double, double> result;
    for (long long i = 0; i < count; ++i) {
        const double f = std::min(xs.front() + double(i) * step, xs.back());
        if (!result.isEmpty() && !(f > result.lastKey()))
            continue;
        double y = 0.0;
        if (gsl_spline_eval_e(spline, f, acc, &y) != GSL_SUCCESS)
            break;
        result.insert(result.cend(), f, y);
    }
    gsl_spline_free(spline);
    gsl_interp_accel_free(acc);
    return result;
}

// memcmp tells -0.0 from 0.0 and lets identical NaNs match, which == would not.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

using DoubleMap = QMap<double, double>;
// The vector type must be registered for addColumn and QFETCH; the DoubleMap alias lets the map
// type pass through those macros, whose arguments would otherwise split at its comma.
Q_DECLARE_METATYPE(std::vector<double>)

class TestNumericHelpers : public QObject
{
    Q_OBJECT
private slots:
    // 9 and 10, and 45 and 46, share a colour; 130, 131, -1 and INT_MIN all give black.
    void curveColor_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("b");
        QTest::newRow("first") << 0 << 255 << 192 << 203;
        QTest::newRow("9") << 9 << 255 << 0 << 255;
        QTest::newRow("10 equals 9") << 10 << 255 << 0 << 255;
        QTest::newRow("45") << 45 << 0 << 255 << 255;
        QTest::newRow("46 equals 45") << 46 << 0 << 255 << 255;
        QTest::newRow("59") << 59 << 60 << 179 << 113;
        QTest::newRow("99") << 99 << 255 << 228 << 196;
        QTest::newRow("105") << 105 << 192 << 14 << 235;
        QTest::newRow("123 white") << 123 << 255 << 255 << 255;
        QTest::newRow("last") << 129 << 105 << 105 << 105;
        QTest::newRow("130 black") << 130 << 0 << 0 << 0;
        QTest::newRow("131 black") << 131 << 0 << 0 << 0;
        QTest::newRow("-1 black") << -1 << 0 << 0 << 0;
        QTest::newRow("INT_MIN black") << std::numeric_limits<int>::min() << 0 << 0 << 0;
    }
    void curveColor()
    {
        QFETCH(int, index);
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(int, b);
        const PresetRgb c = presetCurveColor(index);
        QCOMPARE(c.red, r);
        QCOMPARE(c.green, g);
        QCOMPARE(c.blue, b);
    }

    // Ties go to the lower index, targets outside clamp to the ends, and an empty array or NaN
    // target gives 0. In the grid 300 + 0.5i, 555.26 lies 0.26 above index 510 (555.0) and 0.24
    // below index 511 (555.5), so 511.
    void binarySearch_data()
    {
        QTest::addColumn<std::vector<double>>("values");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("expected");
        const std::vector<double> three{400.0, 401.0, 402.0};
        QTest::newRow("nearer to middle") << three << 401.4 << 1;
        QTest::newRow("tie: met first") << three << 401.5 << 1;
        QTest::newRow("above the end") << three << 1000.0 << 2;
        QTest::newRow("below the start") << three << -5.0 << 0;
        QTest::newRow("exact last") << three << 402.0 << 2;
        QTest::newRow("single") << std::vector<double>{7.0} << 100.0 << 0;
        QTest::newRow("empty") << std::vector<double>{} << 1.0 << 0;
        QTest::newRow("nan target") << three << kNaN << 0;
        std::vector<double> grid;
        for (int i = 0; i < 1000; ++i)
            grid.push_back(300.0 + 0.5 * i);
        QTest::newRow("long grid") << grid << 555.26 << 511;
    }
    void binarySearch()
    {
        QFETCH(std::vector<double>, values);
        QFETCH(double, x);
        QFETCH(int, expected);
        QCOMPARE(binarySearchNearest(values.data(), int(values.size()), x), expected);
    }

    // As the row names say, values and target are scaled by the decimals before comparing: at one
    // decimal 1.26, 1.24 and 1.25 all become 12, so the first index wins, as it does in the
    // two-decimal tie. In the huge row 1e30 and 3e9 both clamp to the upper bound and tie at
    // distance 0, beating 2e9, so index 0.
    void nearest_data()
    {
        QTest::addColumn<std::vector<double>>("values");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("expected");
        QTest::newRow("all scale to 12") << std::vector<double>{1.26, 1.24} << 1.25 << 1 << 0;
        QTest::newRow("tie at two decimals") << std::vector<double>{1.26, 1.24} << 1.25 << 2 << 0;
        QTest::newRow("unsorted") << std::vector<double>{5.0, 1.0, 3.1, 3.0} << 3.04 << 1 << 3;
        QTest::newRow("empty") << std::vector<double>{} << 3.0 << 2 << 0;
        QTest::newRow("negative values") << std::vector<double>{-2.0, -1.0, 0.5} << -1.2 << 0 << 1;
        // Values far beyond the int range clamp instead of wrapping round.
        QTest::newRow("huge value clamps high")
            << std::vector<double>{1e30, 2.0e9, 1.0} << 3.0e9 << 0 << 0;
        QTest::newRow("huge target")
            << std::vector<double>{-1e30, 1.0, 2.0e9} << 1e300 << 0 << 2;
        QTest::newRow("minus huge target")
            << std::vector<double>{5.0, -3.0e9, 1.0} << -1e300 << 0 << 1;
        QTest::newRow("infinite target") << std::vector<double>{0.0, 10.0} << kInf << 0 << 1;
        QTest::newRow("nan value never wins")
            << std::vector<double>{kNaN, 4.0} << 4.0 << 0 << 1;
    }
    void nearest()
    {
        QFETCH(std::vector<double>, values);
        QFETCH(double, x);
        QFETCH(int, decimals);
        QFETCH(int, expected);
        QCOMPARE(nearestIndex(values, x, decimals), expected);
    }

    void smoothFixed_data()
    {
        QTest::addColumn<std::vector<double>>("input");
        QTest::addColumn<int>("w");
        QTest::addColumn<std::vector<double>>("expected");
        // w is the half-width, so w=1 averages three samples. In the spike row 9 spreads as
        // (0+0+9)/3 = 3 over indices 1 to 3 while the ends keep 0; the shrinking-ends row gives
        // 5/3 at j=1 from h=1, and 1 at j=2 from (5+0+0+0+0)/5.
        QTest::newRow("line stays, w=1")
            << std::vector<double>{0, 3, 6, 9} << 1 << std::vector<double>{0, 3, 6, 9};
        QTest::newRow("line stays, w=2")
            << std::vector<double>{1, 2, 3, 4, 5} << 2 << std::vector<double>{1, 2, 3, 4, 5};
        QTest::newRow("w larger than n")
            << std::vector<double>{4, -1, 8} << 5 << std::vector<double>{4, -1, 8};
        QTest::newRow("spike")
            << std::vector<double>{0, 0, 9, 0, 0} << 1 << std::vector<double>{0, 3, 3, 3, 0};
        QTest::newRow("w zero") << std::vector<double>{1, 5, 2} << 0 << std::vector<double>{1, 5, 2};
        QTest::newRow("negative w") << std::vector<double>{1, 5, 2} << -3 << std::vector<double>{1, 5, 2};
        QTest::newRow("single sample") << std::vector<double>{7} << 1 << std::vector<double>{7};
        QTest::newRow("n equals w")
            << std::vector<double>{3, 0, 0} << 3 << std::vector<double>{3, 1, 0};
        QTest::newRow("shrinking ends, w=2")
            << std::vector<double>{5, 0, 0, 0, 0, 0, 10}
            << 2 << std::vector<double>{5, 5.0 / 3, 1, 0, 2, 10.0 / 3, 10};
    }
    void smoothFixed()
    {
        QFETCH(std::vector<double>, input);
        QFETCH(int, w);
        QFETCH(std::vector<double>, expected);
        movingAverageSmooth(input.data(), int(input.size()), w);
        QCOMPARE(input.size(), expected.size());
        for (size_t i = 0; i < input.size(); ++i)
            QVERIFY2(std::fabs(input[i] - expected[i]) < 1e-12,
                     qPrintable(QString("sample %1: %2 vs %3").arg(i).arg(input[i]).arg(expected[i])));
    }

    void smoothEmptyIsHarmless()
    {
        // A count of 0 must leave memory alone, whether the pointer is null or valid.
        movingAverageSmooth(nullptr, 0, 3);
        double one = 2.5;
        movingAverageSmooth(&one, 0, 3);
        QCOMPARE(one, 2.5);
    }

    // Random spectra, with and without inf/NaN samples, against the direct form;
    // sizes and widths cover windows that fill one block, straddle two, and the
    // shrinking edge windows.
    void smoothMatchesDirect_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("nonFinite");
        QTest::newRow("spectrum, w=200") << 3648 << 200 << 0;
        QTest::newRow("spectrum with specials, w=200") << 3648 << 200 << 6;
        QTest::newRow("w=1 specials") << 50 << 1 << 4;
        QTest::newRow("w=3 odd n") << 101 << 3 << 3;
        QTest::newRow("n a multiple of the window") << 63 << 10 << 2;
        QTest::newRow("n just above w") << 11 << 10 << 1;
        QTest::newRow("n below one full window") << 17 << 12 << 2;
        QTest::newRow("n equals window") << 21 << 10 << 2;
    }
    void smoothMatchesDirect()
    {
        QFETCH(int, n);
        QFETCH(int, w);
        QFETCH(int, nonFinite);
        // Seeding from n and w gives each row its own data, the same on every run.
        std::mt19937 rng(1234u + unsigned(n * 7 + w));
        std::uniform_real_distribution<double> dist(-100.0, 65535.0);
        std::uniform_int_distribution<int> pos(0, n - 1);
        for (int round = 0; round < 20; ++round) {
            std::vector<double> data(n);
            for (double &v : data)
                v = dist(rng);
            // One huge finite sample: its rounding must not leak into far windows.
            data[pos(rng)] = 1e12;
            const double specials[] = {kInf, -kInf, kNaN};
            // Offsetting by round rotates which special goes where; a later pick may overwrite the
            // 1e12 sample or an earlier special.
            for (int k = 0; k < nonFinite; ++k)
                data[pos(rng)] = specials[(k + round) % 3];
            const std::vector<double> expected = directSmooth(data, w);
            std::vector<double> got = data;
            movingAverageSmooth(got.data(), n, w);
            for (int j = 0; j < n; ++j) {
                const int h = std::min(w, std::min(j, n - 1 - j));
                // Where the direct sum is not finite the result must match it exactly: NaN where
                // the window holds a NaN or both infinities, the signed infinity otherwise.
                if (!std::isfinite(expected[j])) {
                    QVERIFY2(std::isnan(expected[j]) ? std::isnan(got[j]) : got[j] == expected[j],
                             qPrintable(QString("round %1 sample %2: %3 vs %4")
                                            .arg(round).arg(j).arg(got[j]).arg(expected[j])));
                    continue;
                }
                double absSum = 0;
                for (int k = j - h; k <= j + h; ++k)
                    absSum += std::fabs(data[k]);
                // The bound grows with the window length and the window's own sum of magnitudes:
                // for h=200 it is 4*402 epsilon times the mean absolute value of 401 samples.
                // Rounding carried in from the 1e12 sample outside the window would exceed it.
                const double tol = 4.0 * (2 * h + 2) * std::numeric_limits<double>::epsilon()
                                   * absSum / (2 * h + 1);
                QVERIFY2(std::fabs(got[j] - expected[j]) <= tol,
                         qPrintable(QString("round %1 sample %2: %3 vs %4")
                                        .arg(round).arg(j).arg(got[j], 0, 'g', 17)
                                        .arg(expected[j], 0, 'g', 17)));
            }
        }
    }

    void splineLinear()
    {
        // Points on a line give a straight natural spline, so half steps land exactly between:
        // 400.5 gives 1.5.
        QMap<double, double> table{{400, 1}, {401, 2}, {402, 3}};
        const QMap<double, double> r = resampleSpline(table, 0.5);
        QCOMPARE(r.keys(), (QList<double>{400, 400.5, 401, 401.5, 402}));
        const QList<double> expected{1, 1.5, 2, 2.5, 3};
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY(std::fabs(r.values().at(i) - expected.at(i)) < 1e-12);
    }

    void splineNatural()
    {
        // Natural cubic through (0,0), (1,1), (2,0): S(0.5) = 0.6875.
        const QMap<double, double> r = resampleSpline({{0, 0}, {1, 1}, {2, 0}}, 0.25);
        // Span 2 over step 0.25 is 8 intervals, hence 9 points.
        QCOMPARE(r.size(), 9);
        QVERIFY(std::fabs(r.value(0.5) - 0.6875) < 1e-12);
        QVERIFY(std::fabs(r.value(1.0) - 1.0) < 1e-12);
        QVERIFY(std::fabs(r.value(2.0)) < 1e-12);
    }

    void splineGridIsCountedNotAccumulated()
    {
        // 10^5 steps of 0.01 from 1e4: the grid ends on the last key, and each point
        // is first + i * step, so no drift builds up along the table.
        const QMap<double, double> r = resampleSpline({{1e4, 0}, {1e4 + 500, 1}, {1e4 + 1000, 2}}, 0.01);
        // Span 1000 over step 0.01 is 100000 intervals, hence 100001 points.
        QCOMPARE(r.size(), 100001);
        QCOMPARE(r.lastKey(), 1e4 + 1000);
        QCOMPARE((r.constBegin() + 12345).key(), 1e4 + 12345 * 0.01);
    }

    void splineGridStopsAtLastKey()
    {
        // 0.3 does not divide the span: the grid stops below the last key.
        const QMap<double, double> r = resampleSpline({{0, 0}, {0.5, 1}, {1, 2}}, 0.3);
        QCOMPARE(r.size(), 4);
        QVERIFY(r.lastKey() < 1.0);
    }

    void splineGridMatchesFullGrid_data()
    {
        QTest::addColumn<DoubleMap>("table");
        QTest::addColumn<double>("step");
        std::mt19937 random(7);
        std::uniform_real_distribution<double> noise(0.0, 1.0);
        DoubleMap wide, uneven, wavy;
        // wide holds a Gaussian peak on a 5-unit grid up to 5380, uneven has gaps of 0.3 to 4.3
        // and values up to 1e4, wavy crosses zero on a 0.7 grid.
        for (int w = 390; w <= 5380; w += 5)
            wide.insert(w, 1e-3 * std::exp(-std::pow((w - 900) / 400.0, 2)));
        double x = 339.87;
        for (int i = 0; i < 300; ++i, x += 0.3 + 4.0 * noise(random))
            uneven.insert(x, 1e4 * noise(random));
        for (int i = 0; i < 40; ++i)
            wavy.insert(-20.0 + 0.7 * i, std::sin(double(i)));
        QTest::newRow("wide table") << wide << 0.01;
        QTest::newRow("uneven keys and values") << uneven << 0.01;
        QTest::newRow("negative to positive keys") << wavy << 0.01;
        QTest::newRow("step not dividing the span") << DoubleMap{{0, 0}, {0.5, 1}, {1, 2}} << 0.3;
        // floor(1/5)+1 = 1, so the grid is the first key alone.
        QTest::newRow("step wider than the table") << DoubleMap{{0, 0}, {0.5, 1}, {1, 2}} << 5.0;
        // Keys coarse against the step: first + i * step rounds unevenly, and near 1e14
        // onto repeated values that the grid drops.
        QTest::newRow("keys around 3e13") << DoubleMap{{3e13, 1}, {3e13 + 5, 2}, {3e13 + 10, 0}} << 0.01;
        // Near 1e14 doubles lie 2^-6 = 0.015625 apart, wider than the step, so neighbouring points
        // repeat; near 3e13 they lie 2^-8 apart.
        QTest::newRow("keys around 1e14") << DoubleMap{{1e14, 1}, {1e14 + 5, 2}, {1e14 + 10, 0}} << 0.01;
    }
    void splineGridMatchesFullGrid()
    {
        QFETCH(DoubleMap, table);
        QFETCH(double, step);
        const DoubleMap full = fullGrid(table, step);
        const QVector<double> keys(full.keyBegin(), full.keyEnd());
        const QVector<double> values(full.begin(), full.end());
        const SplineGrid grid(table, step);
        // SplineGrid must hold the same points in the same order as fullGrid, compared as raw
        // bits, and resampleSpline must return that same map.
        QCOMPARE(grid.size(), keys.size());
        for (int i = 0; i < keys.size(); ++i) {
            QVERIFY2(sameBits(grid.key(i), keys[i]), qPrintable(QString("key %1").arg(i)));
            QVERIFY2(sameBits(grid.value(i), values[i]), qPrintable(QString("value %1").arg(i)));
        }
        QCOMPARE(resampleSpline(table, step), full);

        // Lookups as the loaders make them: outside the table, on grid points and
        // exactly half-way between two (where the search order decides).
        QVector<double> queries{keys.first() - 1.0, keys.last() + 1.0, keys.first(), keys.last()};
        // On 100000-point grids the stride keeps about a thousand intervals, each probed at its
        // start, its midpoint and 37% along.
        for (int i = 0; i + 1 < keys.size(); i += std::max(1, keys.size() / 997)) {
            queries << keys[i] << (keys[i] + keys[i + 1]) / 2
                    << keys[i] + 0.37 * (keys[i + 1] - keys[i]);
        }
        for (double q : queries)
            QVERIFY2(grid.nearest(q) == binarySearchNearest(keys.constData(), keys.size(), q),
                     qPrintable(QString::number(q, 'g', 17)));
    }

    void splineRefuses_data()
    {
        QTest::addColumn<DoubleMap>("table");
        QTest::addColumn<double>("step");
        // Each row must give an empty map and an empty grid: fewer than three points, a non-finite
        // key or value, a step that is zero, negative or NaN, a step lost in rounding, or a span
        // of 2e5 over 0.01, which is 2e7+1 points.
        QTest::newRow("empty") << QMap<double, double>{} << 0.5;
        QTest::newRow("one point") << QMap<double, double>{{400, 1}} << 0.5;
        QTest::newRow("two points") << QMap<double, double>{{400, 1}, {401, 2}} << 0.5;
        QTest::newRow("nan value") << QMap<double, double>{{400, 1}, {401, kNaN}, {402, 3}} << 0.5;
        QTest::newRow("inf value") << QMap<double, double>{{400, 1}, {401, kInf}, {402, 3}} << 0.5;
        QTest::newRow("inf key") << QMap<double, double>{{400, 1}, {401, 2}, {kInf, 3}} << 0.5;
        QTest::newRow("zero step") << QMap<double, double>{{400, 1}, {401, 2}, {402, 3}} << 0.0;
        QTest::newRow("negative step") << QMap<double, double>{{400, 1}, {401, 2}, {402, 3}} << -1.0;
        QTest::newRow("nan step") << QMap<double, double>{{400, 1}, {401, 2}, {402, 3}} << kNaN;
        // 0.01 added to -1e15 leaves it unchanged: once an endless loop.
        QTest::newRow("step below the keys' resolution")
            << QMap<double, double>{{-1e15, 1}, {-1e15 + 0.5, 2}, {-1e15 + 1, 3}} << 0.01;
        QTest::newRow("grid over 10^7 points") << QMap<double, double>{{0, 1}, {1e5, 2}, {2e5, 3}} << 0.01;
    }
    void splineRefuses()
    {
        QFETCH(DoubleMap, table);
        QFETCH(double, step);
        QVERIFY(resampleSpline(table, step).isEmpty());
        QCOMPARE(SplineGrid(table, step).size(), 0);
    }

    void delayProcessesEvents()
    {
        bool fired = false;
        // A single-shot timer fires only from a running event loop, so fired shows delayMs
        // processed events while waiting.
        QTimer::singleShot(10, [&] { fired = true; });
        QElapsedTimer t;
        t.start();
        delayMs(80);
        QVERIFY(t.elapsed() >= 75);
        QVERIFY(fired);
    }

    void negativeTimesReturnAtOnce()
    {
        Pinger p;
        QElapsedTimer t;
        t.start();
        delayMs(-5);
        // A negative timeout must return false without waiting; the 1000 ms bound catches a hang.
        QVERIFY(!waitForSignal(&p, SIGNAL(ping()), -1));
        QVERIFY(t.elapsed() < 1000);
    }

    void waitSignalFirst()
    {
        Pinger p;
        QTimer::singleShot(30, &p, &Pinger::ping);
        QElapsedTimer t;
        t.start();
        QVERIFY(waitForSignal(&p, SIGNAL(ping()), 5000));
        QVERIFY(t.elapsed() < 2000);
    }

    void waitSignalFromThread()
    {
        Pinger p;
        // The signal comes from another thread on an object living in this one; the wait must
        // still see it.
        QThread *th = QThread::create([&p] {
            QThread::msleep(30);
            emit p.ping();
        });
        th->start();
        QVERIFY(waitForSignal(&p, SIGNAL(ping()), 5000));
        // The thread must finish before it is deleted, and its lambda refers to p on this stack.
        th->wait();
        delete th;
    }

    void waitTimesOut()
    {
        Pinger p;
        QElapsedTimer t;
        t.start();
        QVERIFY(!waitForSignal(&p, SIGNAL(ping()), 100));
        QVERIFY(t.elapsed() >= 90); // coarse timers may fire 5% early
        // The connection ended with the wait: a late signal reaches nothing.
        emit p.ping();
    }

    void waitUnknownSignal()
    {
        Pinger p;
        // Asking to connect nothing() makes Qt warn with No such signal; ignoreMessage declares
        // that warning expected.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No such signal"));
        QElapsedTimer t;
        t.start();
        // The real ping at 10 ms is not the awaited signal, so the wait runs to its full timeout
        // and returns false.
        QTimer::singleShot(10, &p, &Pinger::ping);
        QVERIFY(!waitForSignal(&p, SIGNAL(nothing()), 100));
        QVERIFY(t.elapsed() >= 90); // coarse timers may fire 5% early
    }
};

QTEST_MAIN(TestNumericHelpers)
#include "tst_numerichelpers.moc"
