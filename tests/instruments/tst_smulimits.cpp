/*
 * Exercises the SmuLimits checkers, which turn typed text times a scale into a value and return a
 * Verdict for a given model and quantity. The level table pins each model's edge of range, puts
 * non-numbers in NotANumber, and shows the out-value is written only on Accepted. The limit table
 * adds the rule that a limit must be strictly above zero. A rounding table judges the value as
 * asSent would round it, and checks that the Value variants, which take an already scaled double,
 * agree. The last case checks that SMUDeviceForm lets one test object hold the panel at a time.
 */
#include "instruments/smudeviceform.h"
#include "instruments/smulimits.h"

#include <QtTest>

using namespace SmuLimits;

class TestSmuLimits : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the model, the quantity, the typed text and its scale (1e-3 for milli-units),
    // then the expected verdict and the value expected back on Accepted. For example, "1050" at
    // 1e-3 gives 1.05, which is accepted as the 2450's current edge, while "1.0501" at scale 1 is
    // just past it.
    void levels_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<double>("value");

        // Quantity values are stored as plain ints so the column type stays simple; levels() casts
        // them back with Quantity(quantity).
        const int V = Voltage, I = Current;
        QTest::newRow("2400 edge volts") << "2400" << V << "210" << 1.0 << int(Accepted) << 210.0;
        QTest::newRow("2400 negative edge") << "2400" << V << "-210" << 1.0 << int(Accepted) << -210.0;
        QTest::newRow("2400 past volts") << "2400" << V << "210.001" << 1.0 << int(BeyondRange) << 0.0;
        QTest::newRow("2450 edge amps in mA") << "2450" << I << "1050" << 1e-3 << int(Accepted) << 1.05;
        QTest::newRow("2450 past amps") << "2450" << I << "1.0501" << 1.0 << int(BeyondRange) << 0.0;
        QTest::newRow("2636 edge volts") << "2636" << V << "202" << 1.0 << int(Accepted) << 202.0;
        QTest::newRow("2636 past volts") << "2636" << V << "203" << 1.0 << int(BeyondRange) << 0.0;
        QTest::newRow("2636 edge amps") << "2636" << I << "1515" << 1e-3 << int(Accepted) << 1.515;
        QTest::newRow("2902 edge amps") << "2902" << I << "3.03" << 1.0 << int(Accepted) << 3.03;
        QTest::newRow("2902 past amps") << "2902" << I << "3.04" << 1.0 << int(BeyondRange) << 0.0;
        QTest::newRow("zero level") << "2400" << V << "0" << 1.0 << int(Accepted) << 0.0;
        // A finite value far past the range is BeyondRange, not NotANumber.
        QTest::newRow("huge") << "2400" << V << "99999999999999999999999999" << 1.0 << int(BeyondRange) << 0.0;
        QTest::newRow("empty") << "2400" << V << "" << 1.0 << int(NotANumber) << 0.0;
        QTest::newRow("text") << "2400" << V << "abc" << 1.0 << int(NotANumber) << 0.0;
        QTest::newRow("nan") << "2400" << V << "nan" << 1.0 << int(NotANumber) << 0.0;
        QTest::newRow("inf") << "2400" << V << "inf" << 1.0 << int(NotANumber) << 0.0;
        // 1e309 is past the largest double, and the row expects it to be classed with nan and inf
        // as NotANumber, not with the finite huge value's BeyondRange.
        QTest::newRow("overflow") << "2400" << V << "1e309" << 1.0 << int(NotANumber) << 0.0;
        // A model name the table does not know refuses even a 1 V level.
        QTest::newRow("unknown model") << "2401" << V << "1" << 1.0 << int(BeyondRange) << 0.0;
    }
    void levels()
    {
        QFETCH(QString, model);
        QFETCH(int, quantity);
        QFETCH(QString, text);
        QFETCH(double, scale);
        QFETCH(int, verdict);
        QFETCH(double, value);
        // -1 is a sentinel that no accepted row expects, so finding it after a refusal shows that
        // the out-value was left untouched.
        double got = -1.0;
        QCOMPARE(int(checkLevel(model, Quantity(quantity), text, scale, &got)), verdict);
        if (verdict == Accepted)
            QCOMPARE(got, value);
        else
            QCOMPARE(got, -1.0);
    }

    // checkLimit on 2450 current with the text in mA. Zero, negatives and every non-number,
    // including 1e309, give NotAboveZero here, whereas checkLevel gives NotANumber for them. 1050
    // mA is the edge, and 1051 or a huge finite value is BeyondRange.
    void limits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("verdict");
        QTest::newRow("typical") << "5" << int(Accepted);
        QTest::newRow("edge") << "1050" << int(Accepted);
        QTest::newRow("zero") << "0" << int(NotAboveZero);
        QTest::newRow("negative") << "-5" << int(NotAboveZero);
        QTest::newRow("empty") << "" << int(NotAboveZero);
        QTest::newRow("text") << "abc" << int(NotAboveZero);
        QTest::newRow("nan") << "nan" << int(NotAboveZero);
        QTest::newRow("inf") << "inf" << int(NotAboveZero);
        QTest::newRow("overflow") << "1e309" << int(NotAboveZero);
        QTest::newRow("huge") << "99999999999999999999999999" << int(BeyondRange);
        QTest::newRow("past") << "1051" << int(BeyondRange);
    }
    void limits()
    {
        QFETCH(QString, text);
        QFETCH(int, verdict);
        // The out-pointer is null, so only the verdict is compared and the call must accept having
        // no destination.
        QCOMPARE(int(checkLimit(QStringLiteral("2450"), Current, text, 1e-3, nullptr)), verdict);
    }

    // The check judges the number as it goes out, after the sender's rounding.
    void roundedAsSent_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("limit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("scale");
        // -1 means no rounding. Otherwise the value is rounded to that many mantissa digits in
        // exponent form before it is judged. For example, 1.515 A on the 2636 becomes 1.52 at 2
        // digits, past the 1.515 edge, but stays 1.515 at 4.
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<double>("value");
        QTest::newRow("2636 1515 mA unrounded") << "2636" << false << "1515" << 1e-3 << -1 << int(Accepted) << 1.515;
        QTest::newRow("2636 1515 mA as e2") << "2636" << false << "1515" << 1e-3 << 2 << int(BeyondRange) << 0.0;
        QTest::newRow("2636 1515 mA as e4") << "2636" << false << "1515" << 1e-3 << 4 << int(Accepted) << 1.515;
        QTest::newRow("2636 limit 1515 mA as e2") << "2636" << true << "1515" << 1e-3 << 2 << int(BeyondRange) << 0.0;
        QTest::newRow("2400 1050 mA as e2") << "2400" << false << "1050" << 1e-3 << 2 << int(Accepted) << 1.05;
        QTest::newRow("2400 rounds down into range") << "2400" << false << "1.0549" << 1.0 << 2 << int(Accepted) << 1.05;
        QTest::newRow("2400 rounds up past range") << "2400" << false << "-1.0551" << 1.0 << 2 << int(BeyondRange) << 0.0;
        QTest::newRow("2902 level rounded") << "2902" << false << "2.8571" << 1.0 << 2 << int(Accepted) << 2.86;
        // Rounding in exponent form keeps small values: 0.000123 becomes 1.23e-04, not 0.00, so
        // the limit is still above zero.
        QTest::newRow("tiny limit stays above 0") << "2450" << true << "0.000123" << 1.0 << 2 << int(Accepted) << 1.23e-4;
    }
    void roundedAsSent()
    {
        QFETCH(QString, model);
        QFETCH(bool, limit);
        QFETCH(QString, text);
        QFETCH(double, scale);
        QFETCH(int, decimals);
        QFETCH(int, verdict);
        QFETCH(double, value);
        double got = -1.0;
        // Every row is a current; the limit flag picks which checker the row runs.
        const Verdict v = limit ? checkLimit(model, Current, text, scale, &got, decimals)
                                : checkLevel(model, Current, text, scale, &got, decimals);
        QCOMPARE(int(v), verdict);
        if (verdict == Accepted) {
            QCOMPARE(got, value);
            // What the caller then writes is what was judged.
            QCOMPARE(asSent(got, decimals), got);
            // The Value variants take the scaled double instead of text and must reach the same
            // verdict at the same rounding.
            QCOMPARE(int(limit ? checkLimitValue(model, Current, text.toDouble() * scale, decimals)
                               : checkLevelValue(model, Current, text.toDouble() * scale, decimals)),
                     verdict);
        }
    }

    // claimForTest succeeds again for the current holder and refuses any other object.
    // releaseFromTest from an object that is not the holder changes nothing.
    void oneTestHoldsThePanel()
    {
        SMUDeviceForm panel;
        QObject sweep, lifeTest;
        QVERIFY(panel.claimForTest(&sweep));
        // A repeated claim by the holder is still granted.
        QVERIFY(panel.claimForTest(&sweep));
        QVERIFY(!panel.claimForTest(&lifeTest));
        panel.releaseFromTest(&lifeTest); // not the holder: nothing changes
        QCOMPARE(panel.testHolder(), &sweep);
        panel.releaseFromTest(&sweep);
        QVERIFY(panel.claimForTest(&lifeTest));
        {
            // gone is destroyed at the end of this block while still holding the panel, so the
            // claim after the block shows that a destroyed holder no longer blocks anyone.
            QObject gone;
            panel.releaseFromTest(&lifeTest);
            QVERIFY(panel.claimForTest(&gone));
        }
        // A holder that no longer exists holds nothing.
        QVERIFY(panel.claimForTest(&sweep));
    }
};

QTEST_MAIN(TestSmuLimits)
#include "tst_smulimits.moc"
