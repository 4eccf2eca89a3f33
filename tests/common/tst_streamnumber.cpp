/*
 * Checks that StreamNumber's appendGeneral and appendFixed write exactly the bytes QTextStream
 * writes for the same double at the same precision, in general and in fixed notation. The two
 * helpers format through a QTextStream into a QString and give the reference bytes. The
 * data-driven slots sweep precision and feed every value through both paths. Most values are exact
 * ties at the last kept digit, or just beside one, where rounding rules differ most.
 */
#include "common/streamnumber.h"

#include <QTextStream>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Leaves QTextStream's default SmartNotation, which chooses fixed or exponent form much like %g.
QByteArray streamGeneral(double v, int precision)
{
    QString s;
    QTextStream out(&s);
    out.setRealNumberPrecision(precision);
    out << v;
    out.flush();
    // Number output is ASCII, so Latin-1 keeps each character as a single byte.
    return s.toLatin1();
}

QByteArray streamFixed(double v, int precision)
{
    QString s;
    QTextStream out(&s);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(precision);
    out << v;
    out.flush();
    return s.toLatin1();
}

// Exact ties at `decimals` decimals and their neighbours, across magnitudes.
QVector<double> tiesAndNeighbours(int decimals)
{
    QVector<double> values;
    // For d = 2, half is 0.125, and 7258 + 5 * 0.125 = 7258.625 is exact in binary and halfway
    // between 7258.62 and 7258.63. The two nextafter values then sit just below and just above
    // that tie.
    const double half = std::ldexp(1.0, -(decimals + 1)); // v * 2^(d+1) odd: a tie
    for (double whole : {0.0, 1.0, 2.0, 7.0, 19202.0, 123456.0, 7258.0, 65535.0, 999999.0, 1e9 + 7})
        for (double odd : {1.0, 3.0, 5.0, 7.0, 9.0, 11.0, 13.0}) {
            const double v = whole + odd * half;
            for (double x : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)}) {
                values << x << -x;
            }
        }
    return values;
}

} // namespace

class TestStreamNumber : public QObject
{
    Q_OBJECT
private slots:
    void generalAsTheStream_data()
    {
        QTest::addColumn<int>("precision");
        // From 1 to 17 significant digits, 17 being enough to show any double exactly.
        for (int p = 1; p <= 17; ++p)
            QTest::addRow("%d digits", p) << p;
    }

    // Every value whose last kept digit is an exact tie, at each precision, and a spread
    // of ordinary, tiny, huge and special values.
    void generalAsTheStream()
    {
        QFETCH(int, precision);
        QVector<double> values{0.0, -0.0, std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), 1e-300, 5e-324, 1e300,
                               1.0 / 3, 2.0 / 3, 0.1, 99999.95, 999999.5, 1e21, 1.5e20};
        for (int e = -8; e <= 24; ++e) {
            // Dyadic values whose decimal expansion ends in 5 at many positions.
            for (int k = 1; k <= 12; ++k)
                values << std::ldexp(std::pow(10.0, e) + 1.0, -k) << std::pow(10.0, e) * (1.0 + std::ldexp(1.0, -k));
        }
        // m steps by 7 up to 4089, giving about 585 mantissas at five binary shifts each.
        for (int m = 1; m < 4096; m += 7)
            for (int shift : {0, 2, 4, 10, 20})
                values << std::ldexp(double(m) * 1000003.0, -shift) << double(m) * 10000000.0 + 5.0 * std::pow(10.0, m % 7);
        for (double v : values) {
            QByteArray got;
            StreamNumber::appendGeneral(got, v, precision);
            QCOMPARE(got, streamGeneral(v, precision));
        }
    }

    void ties_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("expected");
        // Averages of 4 or 8 scans land on exact ties often.
        QTest::newRow("19202.25") << 19202.25 << QByteArray("19202.3");
        QTest::newRow("123456.5") << 123456.5 << QByteArray("123457");
        QTest::newRow("7258.625") << 7258.625 << QByteArray("7258.63");
        QTest::newRow("-7258.625") << -7258.625 << QByteArray("-7258.63");
        // Seven integer digits need more than six significant digits, so general notation switches
        // to exponent form, and the tie rounds up to 1.23457e+06.
        QTest::newRow("1234565") << 1234565.0 << QByteArray("1.23457e+06");
        QTest::newRow("below a tie") << std::nextafter(19202.25, 0.0) << QByteArray("19202.2");
    }
    void ties()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, expected);
        QByteArray got;
        // Called without a precision; the comparison with a six-digit stream shows that the
        // default behaves as six.
        StreamNumber::appendGeneral(got, value);
        QCOMPARE(got, expected);
        QCOMPARE(got, streamGeneral(value, 6));
    }

    void fixedAsTheStream_data()
    {
        QTest::addColumn<int>("precision");
        for (int p = 0; p <= 15; ++p)
            QTest::addRow("%d decimals", p) << p;
    }
    void fixedAsTheStream()
    {
        QFETCH(int, precision);
        // The tie values are built for exactly this number of decimals, so each row tests ties at
        // its own rounding position.
        QVector<double> values = tiesAndNeighbours(precision);
        // The list adds 2.5 and -2.5, ties at zero decimals, and 1e15 and -1e16, which have many
        // integer digits.
        values << 0.0 << -0.0 << std::numeric_limits<double>::quiet_NaN() << 1e15 << -1e16 << 1.0 / 3
               << 65535.0 << 0.5 << 2.5 << -2.5 << 1e-7;
        for (double v : values) {
            QByteArray got;
            StreamNumber::appendFixed(got, v, precision);
            QCOMPARE(got, streamFixed(v, precision));
        }
    }
};

QTEST_GUILESS_MAIN(TestStreamNumber)
#include "tst_streamnumber.moc"
