/*
 * Checks the spectrum file writers and readers of SpectrumFiles byte for byte, along with the
 * whole-file replacement done by FileReplace. Data-driven rows build the text of each writer
 * (single spectrum, all modes, auto-save, combined table) and compare it with literal expected
 * bytes. The number tests compare auto-save formatting with what a QTextStream in fixed notation
 * prints. Reader tests write raw content through FileReplace into a QTemporaryDir, then parse it
 * with readPreview and readTable. They cover odd lines, repeated wavelengths, missing files and
 * the GUI read limit. The last tests fill the disk through FullDisk to show that a failed
 * replacement leaves the earlier file and the folder unchanged.
 */
#include "common/filereplace.h"
#include "common/regularfile.h"
#include "spectrumview/spectrumfiles.h"
#include "tests/fulldisk.h"
#include "tests/spectrumview/spectrumfilesfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace FilesFixture;


// Each slot ending in _data feeds rows to the slot of the same name without that suffix.
class TestSpectrumFiles : public QObject
{
    Q_OBJECT

private slots:
    void layouts_data();
    void layouts();
    void autoSaveNumbers_data();
    void autoSaveNumbers();
    void autoSaveNumbersOverASweep();
    void names_data();
    void names();
    void filterSuffix_data();
    void filterSuffix();
    void preview_data();
    void preview();
    void tableKeepsLastOfRepeatedWavelength();
    void unreadableFiles();
    void readLimit_data();
    void readLimit();
    void replacingKeepsEarlierFileWhenTargetIsADirectory();
    void writeFailingMidwayKeepsEarlierFile_data();
    void writeFailingMidwayKeepsEarlierFile();
};

namespace {

// Appends the line end after every string, the last one included, so lines({"a"}) gives "a\n"; the
// combined-table rows pass "\r\n".
QByteArray lines(const QStringList &l, const char *end = "\n")
{
    QByteArray out;
    for (const QString &s : l)
        out += s.toUtf8() + end;
    return out;
}

// Head that the single, all-modes and auto-save texts start with, for the serial and fixed time
// the fixture supplies; the combined table has no head.
const QByteArray kHead = "SerialNumber,SIM0001\nTimeStamp,2026-03-04 05:06:07\n";
// Column row of the auto-save text: scope, dark, absorbance, transmission, reflection, with no
// power column.
const QByteArray kAutoHead = "Wavelengths,Scope,scope_dark,Absorbance,Transmission,Reflection\n";

// How a text stream writes a number in fixed notation: the auto-save's bytes.
QByteArray streamFixed(double v, int precision)
{
    QString text;
    QTextStream out(&text);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(precision);
    out << v;
    // QTextStream buffers its writes, so without flush the text could still be empty when it is
    // converted.
    out.flush();
    return text.toLatin1();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // Returns a marker text instead of empty bytes on failure, so a comparison shows that the file
    // could not be read.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

void TestSpectrumFiles::layouts_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("expected");
    const QString serial = QStringLiteral("SIM0001");
    const QDateTime t = fixedTime();

    // The scope values are chosen to hit formatting edges: a non-round value printed as 345.679,
    // 65535, 0, -0.5, 1234567 (printed as 1.23457e+06 with six significant digits) and NaN.
    SpectrumCurve all = allModes();
    QTest::newRow("single, scope") << SpectrumFiles::singleSpectrumText(serial, t, all.wavelengths, all.scope)
                                   << kHead + lines({"Wavelengths,Values", "345.679,345.679", "400.25,65535",
                                                     "500,0", "650.5,-0.5", "800,1.23457e+06", "1017.5,nan"});
    // Mode 2 selects the absorbance values, as the 0.25 to 1.5 column shows.
    QTest::newRow("single, absorbance")
        << SpectrumFiles::singleSpectrumText(serial, t, all.wavelengths, all.valuesForMode(2))
        << kHead + lines({"Wavelengths,Values", "345.679,0.25", "400.25,0.5", "500,0.75", "650.5,1",
                          "800,1.25", "1017.5,1.5"});
    // Values are padded with 0 up to the wavelength count: two values for six wavelengths give
    // four zero rows.
    QTest::newRow("single, empty and short vectors give zeros")
        << SpectrumFiles::singleSpectrumText(serial, t, all.wavelengths, {7.5, 8.5})
        << kHead + lines({"Wavelengths,Values", "345.679,7.5", "400.25,8.5", "500,0", "650.5,0", "800,0",
                          "1017.5,0"});
    // Slash and backslash stay in the text; only the file-name functions replace them.
    QTest::newRow("single, serial kept unchanged in the file")
        << SpectrumFiles::singleSpectrumText(QStringLiteral("USB/1\\x"), t, {1.0}, {2.0})
        << lines({"SerialNumber,USB/1\\x", "TimeStamp,2026-03-04 05:06:07", "Wavelengths,Values", "1,2"});

    // Before a reference only scope and dark hold data, so the four derived columns print 0.
    QTest::newRow("all modes before any reference")
        << SpectrumFiles::allModesText(serial, t, beforeReference())
        << kHead + lines({"Wavelengths,Scope,ScopeDark,Transmittance,Reflectance,Absorbance,OpticalPower",
                          "345.679,345.679,1.5,0,0,0,0", "400.25,65535,2.5,0,0,0,0", "500,0,3.5,0,0,0,0",
                          "650.5,-0.5,4.5,0,0,0,0", "800,1.23457e+06,5.5,0,0,0,0", "1017.5,nan,6.5,0,0,0,0"});
    // The column order differs from the auto-save layout: transmittance and reflectance come
    // before absorbance, and optical power is last.
    QTest::newRow("all modes, transmission and reflection before absorbance")
        << SpectrumFiles::allModesText(serial, t, all)
        << kHead + lines({"Wavelengths,Scope,ScopeDark,Transmittance,Reflectance,Absorbance,OpticalPower",
                          "345.679,345.679,1.5,10,11,0.25,0.001", "400.25,65535,2.5,20,21,0.5,0.002",
                          "500,0,3.5,30,31,0.75,0.003", "650.5,-0.5,4.5,40,41,1,0.004",
                          "800,1.23457e+06,5.5,50,51,1.25,0.005", "1017.5,nan,6.5,60,61,1.5,0.006"});

    // Same row as kAutoHead without its line end, because lines() appends one.
    const QByteArray autoHead = "Wavelengths,Scope,scope_dark,Absorbance,Transmission,Reflection";
    // The first precision applies to the wavelength column and the second to every value column:
    // 400.25 becomes 400.250 and 1234567 becomes 1234567.000.
    QTest::newRow("auto-save, precisions 3")
        << SpectrumFiles::autoSaveText(serial, t, all, 3, 3)
        << kHead + lines({autoHead, "345.679,345.679,1.500,0.250,10.000,11.000",
                          "400.250,65535.000,2.500,0.500,20.000,21.000",
                          "500.000,0.000,3.500,0.750,30.000,31.000",
                          "650.500,-0.500,4.500,1.000,40.000,41.000",
                          "800.000,1234567.000,5.500,1.250,50.000,51.000",
                          "1017.500,nan,6.500,1.500,60.000,61.000"});
    // With wavelength precision 1 and value precision 0, halves round away from zero: 400.25 gives
    // 400.3, 1.5 gives 2, 2.5 gives 3 and -0.5 gives -1. Absent derived modes still print 0.
    QTest::newRow("auto-save, precisions 0 and 1, missing modes as zeros")
        << SpectrumFiles::autoSaveText(serial, t, beforeReference(), 1, 0)
        << kHead + lines({autoHead, "345.7,346,2,0,0,0", "400.3,65535,3,0,0,0", "500.0,0,4,0,0,0",
                          "650.5,-1,5,0,0,0", "800.0,1234567,6,0,0,0", "1017.5,nan,7,0,0,0"});
    SpectrumCurve power = all;
    // Measure type 5 must not add a column; the expected bytes are those of the unchanged curve.
    power.measureType = 5;
    QTest::newRow("auto-save in power mode has no power column")
        << SpectrumFiles::autoSaveText(serial, t, power, 3, 3)
        << SpectrumFiles::autoSaveText(serial, t, all, 3, 3);

    // QMap orders keys by code point, so Alpha comes before a,b, which comes before beta. The
    // comma in a,b is written as is, so the header reads as five names.
    QMap<QString, QVector<double>> stored;
    stored.insert(QStringLiteral("beta"), {1, 2, 3, 4, 5, 6});
    stored.insert(QStringLiteral("Alpha"), {0.5, 65535, 0, -0.5, 1234567, std::numeric_limits<double>::quiet_NaN()});
    stored.insert(QStringLiteral("a,b"), {7, 8, 9});
    // The row count follows Alpha, the first key with six values. The shorter a,b leaves empty
    // cells after its third row.
    QTest::newRow("combined, keys in order, short curve, comma key")
        << SpectrumFiles::combinedTableText(all.wavelengths, stored)
        << lines({"Wavelengths,Alpha,a,b,beta", "345.679,0.5,7,1", "400.25,65535,8,2", "500,0,9,3",
                  "650.5,-0.5,,4", "800,1.23457e+06,,5", "1017.5,nan,,6"},
                 "\r\n");
    QMap<QString, QVector<double>> shortFirst;
    shortFirst.insert(QStringLiteral("a"), {1, 2});
    shortFirst.insert(QStringLiteral("b"), {3, 4, 5});
    // Only the first key in order sets the row count: a has two values, so the third value of b is
    // never written.
    QTest::newRow("combined, rows of the first curve")
        << SpectrumFiles::combinedTableText(all.wavelengths, shortFirst)
        << lines({"Wavelengths,a,b", "345.679,1,3", "400.25,2,4"}, "\r\n");
    QMap<QString, QVector<double>> longFirst;
    longFirst.insert(QStringLiteral("a"), {1, 2, 3, 4});
    // Rows also stop at the wavelength count: four values and two wavelengths give two rows.
    QTest::newRow("combined, stops at the live wavelengths")
        << SpectrumFiles::combinedTableText({400.0, 500.0}, longFirst)
        << lines({"Wavelengths,a", "400,1", "500,2"}, "\r\n");
    QMap<QString, QVector<double>> emptyFirst;
    emptyFirst.insert(QStringLiteral("a"), {});
    emptyFirst.insert(QStringLiteral("b"), {1, 2});
    // An empty first curve gives no rows at all, even though b has values.
    QTest::newRow("combined, empty first curve: header only")
        << SpectrumFiles::combinedTableText(all.wavelengths, emptyFirst) << lines({"Wavelengths,a,b"}, "\r\n");
}

void TestSpectrumFiles::layouts()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, expected);
    QCOMPARE(written, expected);
    // Carriage returns belong to the combined table only.
    QCOMPARE(written.contains('\r'), expected.startsWith("Wavelengths,"));
}

void TestSpectrumFiles::autoSaveNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("precision");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *name;
        double value;
        int precision;
    };
    // 0.0625 and 0.125 are exact binary ties at precisions 3 and 2, and the nextafter rows sit one
    // step either side. 0.0005 and 1.0005 are decimal ties that binary cannot hold exactly, so
    // they round by their stored value.
    const Case cases[] = {
        {"zero", 0.0, 3},
        {"negative zero", -0.0, 3},
        {"negative zero, precision 0", -0.0, 0},
        {"tiny, rounds to zero", 0.0004, 3},
        {"smallest denormal", 5e-324, 3},
        {"half of precision 3 rounds away from zero", 0.0625, 3},
        {"half of precision 2", 0.125, 2},
        {"half of precision 0", 2.5, 0},
        {"odd half of precision 0", 3.5, 0},
        {"just below a half", std::nextafter(0.0625, 0.0), 3},
        {"just above a half", std::nextafter(0.0625, 1.0), 3},
        {"decimal half, not exact in binary", 0.0005, 3},
        {"decimal half above one", 1.0005, 3},
        {"rounding carries into the integer part", 9.9996, 3},
        {"spectrum count", 65535.0, 3},
        {"wavelength", 345.6789, 3},
        {"precision 15", 0.1, 15},
        {"precision 16, past the fast path", 0.1, 16},
        {"precision 17", 1.0 / 3.0, 17},
        {"large, below 1e15", 999999999999999.9, 3},
        {"1e15", 1e15, 3},
        {"1e20", 1e20, 3},
        {"huge", 1e300, 2},
        {"infinity", inf, 3},
        {"not a number", nan, 3},
        {"negative not a number", -nan, 3},
    };
    for (const Case &c : cases)
        QTest::newRow(c.name) << c.value << c.precision;
}

// autoSaveText must print every value exactly as a QTextStream would, including the sign of zero,
// ties, denormals, precisions past 15 digits and non-finite values.
void TestSpectrumFiles::autoSaveNumbers()
{
    QFETCH(double, value);
    QFETCH(int, precision);
    SpectrumCurve curve;
    // The value is written as wavelength at precision 1, as scope negated and as reflection. Dark,
    // absorbance and transmission stay empty.
    curve.wavelengths = {value};
    curve.scope = {-value};
    curve.reflection = {value};
    // Missing modes print as zero at the value precision, for example 0.000 for precision 3.
    const QByteArray zero = streamFixed(0.0, precision);
    const QByteArray expected = kHead + kAutoHead + streamFixed(value, 1) + ',' + streamFixed(-value, precision)
                                + ',' + zero + ',' + zero + ',' + zero + ',' + streamFixed(value, precision)
                                + '\n';
    QCOMPARE(SpectrumFiles::autoSaveText(QStringLiteral("SIM0001"), fixedTime(), curve, 1, precision),
             expected);
}

void TestSpectrumFiles::autoSaveNumbersOverASweep()
{
    // Every exact half of the low precisions with its neighbours, and values
    // of the sizes a spectrum holds.
    QVector<double> values;
    // ldexp(k, -5) is k/32, so the values step by 0.03125 from -125 to 125 and hold every exact
    // tie for precisions 0 to 4. k*0.0005 adds decimal ties stored inexactly, and k*16.384+0.1
    // reaches about ±65536. That gives 8001 × 5 rows per precision.
    for (int k = -4000; k <= 4000; ++k) {
        const double half = std::ldexp(double(k), -5);
        values << half << std::nextafter(half, -1e9) << std::nextafter(half, 1e9) << k * 0.0005
               << k * 16.384 + 0.1;
    }
    // Both precisions are equal here, so the wavelength and scope columns must print identically.
    for (int precision = 0; precision <= 5; ++precision) {
        SpectrumCurve curve;
        curve.wavelengths = values;
        curve.scope = values;
        QByteArray expected = kHead + kAutoHead;
        const QByteArray zeros = ',' + streamFixed(0.0, precision);
        for (double v : values)
            expected += streamFixed(v, precision) + ',' + streamFixed(v, precision) + zeros + zeros + zeros
                        + zeros + '\n';
        const QByteArray written =
            SpectrumFiles::autoSaveText(QStringLiteral("SIM0001"), fixedTime(), curve, precision, precision);
        // On a mismatch, comparing line by line names the first differing row instead of dumping
        // two large arrays. The final compare still fails when only the line count differs.
        if (written != expected) {
            const QList<QByteArray> got = written.split('\n');
            const QList<QByteArray> want = expected.split('\n');
            for (int i = 0; i < std::min(got.size(), want.size()); ++i)
                QCOMPARE(got.at(i), want.at(i));
            QCOMPARE(written, expected);
        }
    }
}

void TestSpectrumFiles::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5));
    // The default name is the serial, a dash and the time as yyyyMMddhhmmss, with no suffix.
    QTest::newRow("default") << SpectrumFiles::defaultFileName(QStringLiteral("SIM0001"), t)
                             << "SIM0001-20260102030405";
    // Slash, backslash and tab each become an underscore.
    QTest::newRow("default, serial made safe")
        << SpectrumFiles::defaultFileName(QStringLiteral("a/b\\c\td"), t) << "a_b_c_d-20260102030405";
    // Auto-save names add a mode label, an underscore between date and time and a .csv suffix.
    // Mode 5 has no label, which leaves two dashes in a row.
    const char *const expected[6] = {"auto-SIM0001-Scope-20260102_030405.csv",
                                     "auto-SIM0001-scope_dark-20260102_030405.csv",
                                     "auto-SIM0001-Absorbance-20260102_030405.csv",
                                     "auto-SIM0001-Transmission-20260102_030405.csv",
                                     "auto-SIM0001-Reflection-20260102_030405.csv",
                                     "auto-SIM0001--20260102_030405.csv"};
    for (int mode = 0; mode < 6; ++mode)
        QTest::newRow(qPrintable(QStringLiteral("auto-save, mode %1").arg(mode)))
            << SpectrumFiles::autoSaveFileName(QStringLiteral("SIM0001"), mode, t) << expected[mode];
    QTest::newRow("auto-save, serial made safe")
        << SpectrumFiles::autoSaveFileName(QStringLiteral("x/y"), 0, t) << "auto-x_y-Scope-20260102_030405.csv";
}

void TestSpectrumFiles::names()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(name, expected);
}

void TestSpectrumFiles::filterSuffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("expected");
    // A path keeps any suffix it already has, in any case. Otherwise the pattern of the selected
    // filter is appended, or that of the first filter when none is reported. A dot in a folder
    // name does not count as a suffix.
    QTest::newRow("typed suffix stays") << "/d/x.txt" << "CSV(*.csv)" << "/d/x.txt";
    QTest::newRow("no suffix, selected filter") << "/d/x" << "XLSX(*.xlsx)" << "/d/x.xlsx";
    QTest::newRow("no suffix, nothing reported: first filter") << "/d/x" << "" << "/d/x.csv";
    QTest::newRow("dot in folder only") << "/d.e/x" << "TXT(*.txt)" << "/d.e/x.txt";
    QTest::newRow("capital suffix is a suffix") << "/d/x.CSV" << "CSV(*.csv)" << "/d/x.CSV";
}

void TestSpectrumFiles::filterSuffix()
{
    QFETCH(QString, path);
    QFETCH(QString, selected);
    QFETCH(QString, expected);
    QCOMPARE(SpectrumFiles::withFilterSuffix(path, selected, QStringLiteral("CSV(*.csv);;TXT(*.txt);;XLSX(*.xlsx)")),
             expected);
}

void TestSpectrumFiles::preview_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("hasSerial");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("hasTime");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QVector<double>>("keys");
    QTest::addColumn<QVector<double>>("values");
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Text written by the program reads back with six significant digits, so 1234567 returns as
    // 1.23457e+06, and a NaN value is kept.
    QTest::newRow("written by the program")
        << SpectrumFiles::singleSpectrumText(QStringLiteral("SIM0001"), fixedTime(), wavelengths(), awkward())
        << true << "SIM0001" << true << "2026-03-04 05:06:07"
        << QVector<double>{345.679, 400.25, 500, 650.5, 800, 1017.5}
        << QVector<double>{345.679, 65535, 0, -0.5, 1.23457e+06, nan};
    // The first three lines are heads whatever they hold; one without a comma, or with extra
    // fields, sets no serial or time. In the data, 2,20 is kept, 1,2,3 is dropped, abc,5 gives key
    // 0, the nan and inf keys and the empty line are dropped, 3,x gives value 0, and the carriage
    // return after 1,10 is ignored.
    QTest::newRow("head lines without comma, odd data lines")
        << QByteArray("SerialNumber\nTimeStamp,a,b\nWavelengths,Values\n2,20\n1,2,3\nabc,5\nnan,7\n"
                      "inf,8\n\n3,x\n1,10\r\n")
        << false << "" << false << ""
        << QVector<double>{2, 0, 3, 1} << QVector<double>{20, 5, 0, 10};
    // Headers only, or an empty file, still count as a successful read with empty vectors.
    QTest::newRow("headers only") << QByteArray("SerialNumber,S\nTimeStamp,T\nWavelengths,Values\n") << true
                                  << "S" << true << "T" << QVector<double>{} << QVector<double>{};
    QTest::newRow("empty file") << QByteArray() << false << "" << false << "" << QVector<double>{}
                                << QVector<double>{};
}

void TestSpectrumFiles::preview()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.sc"));
    // replaceContents stores the raw bytes, so the reader sees exactly the row's content.
    QVERIFY(FileReplace::replaceContents(path, content));

    SpectrumFiles::Preview p;
    QVERIFY(SpectrumFiles::readPreview(path, &p));
    QTEST(p.hasSerialNumber, "hasSerial");
    QTEST(p.serialNumber, "serial");
    QTEST(p.hasTimeStamp, "hasTime");
    QTEST(p.timeStamp, "time");
    QFETCH(QVector<double>, keys);
    QFETCH(QVector<double>, values);
    QCOMPARE(p.keys, keys);
    QCOMPARE(p.values.size(), values.size());
    for (int i = 0; i < values.size(); ++i) {
        if (std::isnan(values.at(i)))
            QVERIFY(std::isnan(p.values.at(i)));
        else
            QCOMPARE(p.values.at(i), values.at(i));
    }

    // The open path reads the same lines into a table keyed by wavelength.
    QMap<double, double> table;
    // readTable fills a QMap keyed by wavelength, so repeated keys collapse and its size equals
    // the number of distinct keys.
    QVERIFY(SpectrumFiles::readTable(path, &table));
    QCOMPARE(table.size(), QSet<double>(keys.begin(), keys.end()).size());
}

void TestSpectrumFiles::tableKeepsLastOfRepeatedWavelength()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.sc"));
    // The three head lines are skipped whatever they contain. Of the two rows for wavelength 3 the
    // later value, 31, wins, and the NaN wavelength is dropped.
    QVERIFY(FileReplace::replaceContents(path, "a,b\nc,d\nh\n3,30\n1,10\n3,31\nnan,99\n"));
    QMap<double, double> table;
    QVERIFY(SpectrumFiles::readTable(path, &table));
    QCOMPARE(table.keys(), (QList<double>{1, 3}));
    QCOMPARE(table.value(3), 31.0);
}

void TestSpectrumFiles::unreadableFiles()
{
    QTemporaryDir dir;
    SpectrumFiles::Preview p;
    QMap<double, double> table;
    // A file that cannot be opened makes both readers return false.
    QVERIFY(!SpectrumFiles::readPreview(dir.filePath(QStringLiteral("missing.sc")), &p));
    QVERIFY(!SpectrumFiles::readTable(dir.filePath(QStringLiteral("missing.sc")), &table));
}

// The preview and 打开 read a file up to RegularFile::kGuiReadLimit (4 MiB) whole,
// to its last line, and refuse a larger one before reading it, as a file that
// cannot be opened.
void TestSpectrumFiles::readLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("read");
    // Checked here because the three rows below are built on this exact value.
    QCOMPARE(RegularFile::kGuiReadLimit, qint64(4) * 1024 * 1024);
    QTest::newRow("just below") << RegularFile::kGuiReadLimit - 1 << true;
    QTest::newRow("at the limit") << RegularFile::kGuiReadLimit << true;
    QTest::newRow("one byte over") << RegularFile::kGuiReadLimit + 1 << false;
}

void TestSpectrumFiles::readLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.sc"));
    int points = 0;
    // spectrumFileOfSize pads the text to exactly size bytes and reports how many data rows it
    // wrote. Their keys count up from 100000, so the last key is 100000 + points - 1.
    QVERIFY(FileReplace::replaceContents(path, spectrumFileOfSize(size, &points)));
    QCOMPARE(QFileInfo(path).size(), size);

    SpectrumFiles::Preview p;
    // Sentinels show that a refused read leaves both outputs untouched.
    p.serialNumber = QStringLiteral("untouched");
    QMap<double, double> table{{1.0, 2.0}};
    QCOMPARE(SpectrumFiles::readPreview(path, &p), read);
    QCOMPARE(SpectrumFiles::readTable(path, &table), read);
    if (read) {
        QCOMPARE(p.serialNumber, QStringLiteral("BIG"));
        QCOMPARE(p.keys.size(), points);
        QCOMPARE(p.keys.last(), 100000.0 + points - 1);
        QCOMPARE(p.values.last(), 1.0);
        // Exactly points entries means the earlier {1, 2} entry, whose key lies below 100000, was
        // cleared by the successful read.
        QCOMPARE(table.size(), points);
        QCOMPARE(table.lastKey(), 100000.0 + points - 1);
    } else {
        QCOMPARE(p.serialNumber, QStringLiteral("untouched"));
        QCOMPARE(table.size(), 1);
    }
}

void TestSpectrumFiles::replacingKeepsEarlierFileWhenTargetIsADirectory()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.csv"));
    // The second call shows that an existing file is replaced in whole.
    QVERIFY(FileReplace::replaceContents(path, "first"));
    QVERIFY(FileReplace::replaceContents(path, "second"));
    QCOMPARE(readAll(path), QByteArray("second"));

    const QString blocked = dir.filePath(QStringLiteral("blocked.csv"));
    // A directory in the target's place makes the replacement fail with an error text, and the
    // directory stays.
    QVERIFY(QDir().mkdir(blocked));
    QString error;
    QVERIFY(!FileReplace::replaceContents(blocked, "data", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(blocked).isDir());
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A disk that fills up before the last byte: the write is refused with a reason and
// the earlier file stays byte for byte, with no temporary file beside it. Qt keeps
// up to 16 KiB buffered until commit, so a small file fails only in that last write.
void TestSpectrumFiles::writeFailingMidwayKeepsEarlierFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<qint64>("limit"); // 0: one byte short of the new file
    QTest::newRow("under 16 KiB, one byte short") << 10000 << qint64(0);
    QTest::newRow("under 16 KiB, 4096 bytes") << 10000 << qint64(4096);
    QTest::newRow("over 16 KiB, one byte short") << 64 * 1024 << qint64(0);
    QTest::newRow("over 16 KiB, 4096 bytes") << 64 * 1024 << qint64(4096);
}

void TestSpectrumFiles::writeFailingMidwayKeepsEarlierFile()
{
    QFETCH(int, size);
    QFETCH(qint64, limit);
    QByteArray next;
    // Builds exactly size bytes of numbered lines; truncate cuts the last line short.
    while (next.size() < size)
        next += "new line " + QByteArray::number(next.size()) + '\n';
    next.truncate(size);
    const QByteArray earlier = earlierFileBytes();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.csv"));
    QVERIFY(putFileBytes(path, earlier));
    const QStringList entries = folderEntries(dir.path());
    QString error;
    bool written = true;
    {
        // FullDisk caps writes at limit bytes, or one byte less than the new file when limit is 0.
        // The block scope lifts the cap before the checks and the second write.
        FullDisk disk(limit > 0 ? limit : size - 1);
        QVERIFY(disk.isSet());
        written = FileReplace::replaceContents(path, next, &error);
    }
    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    QVERIFY(fileBytes(path) == earlier);
    // Comparing whole folder listings shows that no temporary file was left beside the target.
    QCOMPARE(folderEntries(dir.path()), entries);

    // With room the same bytes go in whole.
    QVERIFY(FileReplace::replaceContents(path, next, &error));
    QVERIFY(fileBytes(path) == next);
    QCOMPARE(folderEntries(dir.path()), entries);
}

QTEST_MAIN(TestSpectrumFiles)
#include "tst_spectrumfiles.moc"
