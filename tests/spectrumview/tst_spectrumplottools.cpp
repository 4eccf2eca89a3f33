/*
 * Table-driven Qt Test cases for the free functions in SpectrumPlotTools and for SpectrumCurve's
 * per-mode accessors, checked without any widget. Each _data method declares typed columns and
 * adds named rows, and the matching test method fetches one row and compares the result of one
 * call. A new case is a row whose values match the addColumn types in order. The cases cover line
 * picking from pixel distances, padded axis ranges, copying finite values, index searches over
 * rising wavelengths and label formatting.
 */
#include "spectrumview/spectrumcurve.h"
#include "spectrumview/spectrumplottools.h"

#include <QtTest>

#include <limits>

using namespace SpectrumPlotTools;
// Lets Grab be held in a QVariant, which addColumn<Grab> and QFETCH(Grab, ...) need.
Q_DECLARE_METATYPE(SpectrumPlotTools::Grab)

namespace {
// Non-finite samples that the range and search helpers are expected to skip, for NaN and for both
// infinities.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
}

class TestSpectrumPlotTools : public QObject
{
    Q_OBJECT

private slots:
    void pickLine_data();
    void pickLine();
    void rangeWithMargin_data();
    void rangeWithMargin();
    void appendFiniteValuesClampsToTheVector();
    void nearestFiniteIndex_data();
    void nearestFiniteIndex();
    void firstIndexNotBelow_data();
    void firstIndexNotBelow();
    void curveValuesAndSuffixPerMode_data();
    void curveValuesAndSuffixPerMode();
    void labelTexts();
};

// Reach is strictly under 3 px: 2.9 grabs and 3.0 does not. A distance a hair below 3.0 by
// round-off is also expected to miss, so the cut is not a plain comparison with 3.0. A hidden
// line's distance is ignored whatever its value.
void TestSpectrumPlotTools::pickLine_data()
{
    QTest::addColumn<bool>("cursorShown");
    QTest::addColumn<double>("cursorDistance");
    QTest::addColumn<bool>("baseShown");
    QTest::addColumn<double>("baseDistance");
    QTest::addColumn<Grab>("expected");

    QTest::newRow("nothing shown") << false << 0.0 << false << 0.0 << Grab::None;
    QTest::newRow("cursor 2.9 px") << true << 2.9 << false << 0.0 << Grab::Cursor;
    QTest::newRow("cursor 3.0 px") << true << 3.0 << false << 0.0 << Grab::None;
    QTest::newRow("cursor 3.0 px less round-off") << true << 3.0 - 1e-12 << false << 0.0 << Grab::None;
    QTest::newRow("base 2.9 px") << false << 0.0 << true << 2.9 << Grab::BaseLine;
    QTest::newRow("base 3.0 px") << false << 0.0 << true << 3.0 << Grab::None;
    QTest::newRow("both, cursor nearer") << true << 1.0 << true << 2.0 << Grab::Cursor;
    QTest::newRow("both, base nearer") << true << 2.0 << true << 1.0 << Grab::BaseLine;
    // Equal distances check the base line only.
    QTest::newRow("both, equal") << true << 1.5 << true << 1.5 << Grab::BaseLine;
    // The nearer line decides, even when it is out of reach.
    QTest::newRow("both, nearer out of reach") << true << 5.0 << true << 6.0 << Grab::None;
    QTest::newRow("hidden cursor ignored") << false << 0.5 << true << 2.0 << Grab::BaseLine;
}

void TestSpectrumPlotTools::pickLine()
{
    QFETCH(bool, cursorShown);
    QFETCH(double, cursorDistance);
    QFETCH(bool, baseShown);
    QFETCH(double, baseDistance);
    QFETCH(Grab, expected);
    QCOMPARE(SpectrumPlotTools::pickLine(cursorShown, cursorDistance, baseShown, baseDistance),
             expected);
}

// The expected bounds pad the finite minimum and maximum by a tenth of their span. {5, 1, 11} has
// span 10, so 1 - 1 and 11 + 1 give 0..12, and {-20, -10} gives -21..-9. When there is no finite
// value or the span is zero, the call returns false.
void TestSpectrumPlotTools::rangeWithMargin_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("expectedLower");
    QTest::addColumn<double>("expectedUpper");

    QTest::newRow("plain") << QVector<double>{5, 1, 11} << true << 0.0 << 12.0;
    QTest::newRow("negative") << QVector<double>{-20, -10} << true << -21.0 << -9.0;
    QTest::newRow("empty") << QVector<double>{} << false << 0.0 << 0.0;
    QTest::newRow("all equal") << QVector<double>{7, 7, 7} << false << 0.0 << 0.0;
    QTest::newRow("non-finite skipped") << QVector<double>{kNaN, 0, kInf, 10, -kInf} << true << -1.0
                                        << 11.0;
    QTest::newRow("only non-finite") << QVector<double>{kNaN, kInf} << false << 0.0 << 0.0;
}

void TestSpectrumPlotTools::rangeWithMargin()
{
    QFETCH(QVector<double>, values);
    QFETCH(bool, ok);
    double lower = 0.0, upper = 0.0;
    QCOMPARE(SpectrumPlotTools::rangeWithMargin(values, &lower, &upper), ok);
    // Bounds are compared only on success; in failing rows the bound columns hold placeholders.
    if (ok) {
        QFETCH(double, expectedLower);
        QFETCH(double, expectedUpper);
        QCOMPARE(lower, expectedLower);
        QCOMPARE(upper, expectedUpper);
    }
}

void TestSpectrumPlotTools::appendFiniteValuesClampsToTheVector()
{
    QVector<double> out;
    // The index range -4..99 reaches past both ends of a three-element input and is expected to be
    // clamped to it, so only the two finite values are appended.
    appendFiniteValues({1, kNaN, 3}, -4, 99, &out);
    QCOMPARE(out, (QVector<double>{1, 3}));
    // out is appended to, not cleared, so an empty input must leave its size at 2.
    appendFiniteValues({}, 0, 0, &out);
    QCOMPARE(out.size(), 2);
}

// Among indices whose value is finite, the nearest key wins and a tie goes to the lower index: 415
// is 5 from both 410 and 420, giving 1. With 420's value NaN, 419 picks 410 (9 away) over 430
// (11). With 410 and 420 infinite, 418 picks 430 (12 away) over 400 (18).
void TestSpectrumPlotTools::nearestFiniteIndex_data()
{
    QTest::addColumn<QVector<double>>("keys");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("expected");

    const QVector<double> keys{400, 410, 420, 430};
    QTest::newRow("between, nearer upper") << keys << QVector<double>{1, 2, 3, 4} << 417.0 << 2;
    QTest::newRow("between, nearer lower") << keys << QVector<double>{1, 2, 3, 4} << 412.0 << 1;
    QTest::newRow("tie takes earlier") << keys << QVector<double>{1, 2, 3, 4} << 415.0 << 1;
    QTest::newRow("exact key") << keys << QVector<double>{1, 2, 3, 4} << 420.0 << 2;
    QTest::newRow("below first") << keys << QVector<double>{1, 2, 3, 4} << 100.0 << 0;
    QTest::newRow("above last") << keys << QVector<double>{1, 2, 3, 4} << 900.0 << 3;
    QTest::newRow("NaN value skipped") << keys << QVector<double>{1, 2, kNaN, 4} << 419.0 << 1;
    QTest::newRow("inf value skipped") << keys << QVector<double>{1, kInf, kInf, 4} << 418.0 << 3;
    QTest::newRow("no finite value") << keys << QVector<double>{kNaN, kNaN, kInf, kNaN} << 418.0 << -1;
    QTest::newRow("empty") << QVector<double>{} << QVector<double>{} << 418.0 << -1;
    // Values shorter than keys: never an index past the values' end.
    QTest::newRow("short values") << keys << QVector<double>{1, 2} << 430.0 << 1;
}

void TestSpectrumPlotTools::nearestFiniteIndex()
{
    QFETCH(QVector<double>, keys);
    QFETCH(QVector<double>, values);
    QFETCH(double, x);
    QFETCH(int, expected);
    QCOMPARE(SpectrumPlotTools::nearestFiniteIndex(keys, values, x), expected);
}

// A lower-bound search: the first index whose key is at least x, or -1 when x lies outside
// first..last on either side, even by 0.01.
void TestSpectrumPlotTools::firstIndexNotBelow_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("expected");
    QTest::newRow("between samples: next higher") << 405.5 << 1;
    QTest::newRow("exact sample") << 420.0 << 2;
    QTest::newRow("first") << 400.0 << 0;
    QTest::newRow("exactly the last") << 430.0 << 3;
    QTest::newRow("above the last") << 430.01 << -1;
    QTest::newRow("below the first") << 399.99 << -1;
}

void TestSpectrumPlotTools::firstIndexNotBelow()
{
    QFETCH(double, x);
    QFETCH(int, expected);
    QCOMPARE(SpectrumPlotTools::firstIndexNotBelow({400, 410, 420, 430}, x), expected);
}

// Modes 0 to 5 select scope, scope dark, absorbance, transmission, reflection and power. first is
// the one value stored in that mode's vector. -1 marks modes outside 0..5, which give an empty
// vector and an empty suffix.
void TestSpectrumPlotTools::curveValuesAndSuffixPerMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("first");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("scope") << 0 << 10.0 << ".sc";
    QTest::newRow("scope dark") << 1 << 11.0 << ".scd";
    QTest::newRow("absorbance") << 2 << 12.0 << ".abs";
    QTest::newRow("transmission") << 3 << 13.0 << ".trm";
    QTest::newRow("reflection") << 4 << 14.0 << ".rfl";
    QTest::newRow("power") << 5 << 15.0 << ".pow";
    QTest::newRow("outside") << 6 << -1.0 << "";
    QTest::newRow("negative") << -1 << -1.0 << "";
}

void TestSpectrumPlotTools::curveValuesAndSuffixPerMode()
{
    QFETCH(int, mode);
    QFETCH(double, first);
    QFETCH(QString, suffix);
    SpectrumCurve curve;
    // Each vector holds a different single value, so a wrong mode-to-vector mapping shows up as a
    // wrong number.
    curve.scope = {10};
    curve.scopeDark = {11};
    curve.absorbance = {12};
    curve.transmission = {13};
    curve.reflection = {14};
    curve.power = {15};
    curve.measureType = mode;
    const QVector<double> values = curve.values();
    if (first < 0)
        QVERIFY(values.isEmpty());
    else
        QCOMPARE(values, QVector<double>{first});
    // valuesForMode(mode) must agree with values(), which follows measureType, including the empty
    // result outside 0..5.
    QCOMPARE(curve.valuesForMode(mode), values);
    QCOMPARE(curve.suffix(), suffix);
}

void TestSpectrumPlotTools::labelTexts()
{
    // Wavelength and value use three decimals, so 532.1234 becomes 532.123. The cursor label puts
    // the curve name and => in front, and the base line label uses two decimals.
    QCOMPARE(cursorLabelText(QStringLiteral("SN1"), 532.1234, 1520.45),
             QStringLiteral("SN1=>波长:532.123值:1520.450"));
    QCOMPARE(monitorLabelText(532.1234, -0.5), QStringLiteral("波长:532.123值:-0.500"));
    QCOMPARE(baseLineLabelText(98500.0), QStringLiteral("98500.00"));
}

QTEST_GUILESS_MAIN(TestSpectrumPlotTools)
#include "tst_spectrumplottools.moc"
