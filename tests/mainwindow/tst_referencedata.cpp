/*
 * Tests the ReferenceData functions that read and write configuration files under AppPaths.
 * Covered are the CSV reader, the 1 % wavelength comparison, spline resampling of colour tables
 * onto device pixels, dark and reference spectrum files, spectrum capture, colour standard bins,
 * binary .cal files and the calibration import with its dialogs. init points AppPaths at a fresh
 * temporary folder for every test and cleanup resets it and the UiSeam handlers, so tests share no
 * files. Damaged, missing, non-regular and full-disk inputs check that loaders refuse without
 * touching earlier values and that savers keep the file they would replace.
 */
#include "acquisition/spectrumworker.h"
#include "common/apppaths.h"
#include "common/numerichelpers.h"
#include "common/regularfile.h"
#include "common/uiseam.h"
#include "mainwindow/referencedata.h"
#include "tests/common/boxbuttons.h"
#include "tests/fulldisk.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

using namespace ReferenceData;

// Needed so SpectrumKind can be a QTest data column.
Q_DECLARE_METATYPE(ReferenceData::SpectrumKind)

namespace {

// Evenly spaced device wavelengths.
QVector<double> grid(double first, double last, int n)
{
    // Point i lies at first + (last − first)·i/(n − 1), so grid(200, 300, 11) gives 200, 210, …,
    // 300 with both ends included.
    QVector<double> w(n);
    for (int i = 0; i < n; ++i)
        w[i] = first + (last - first) * i / (n - 1);
    return w;
}

// Builds a spectrum file body: the header line "integration_time,<ms>", then one row per pixel
// with the wavelength times scale at 6 significant digits and the value i·10. A scale such as
// 1.005 shifts the file's wavelengths away from the device, and pixel 3 always holds 30.
QByteArray spectrumText(const QVector<double> &w, double scale, int ms = 100)
{
    QByteArray text = "integration_time," + QByteArray::number(ms) + "\n";
    for (int i = 0; i < w.size(); ++i)
        text += QByteArray::number(w[i] * scale, 'g', 6) + "," + QByteArray::number(i * 10) + "\n";
    return text;
}

} // namespace

class TestReferenceData : public QObject
{
    Q_OBJECT

private:
    // Owned by the test object: created in init and deleted in cleanup, which also removes the
    // folder.
    QTemporaryDir *tmp = nullptr;

    // Creates the config folder first because each test starts from an empty root.
    void writeConfig(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(AppPaths::configDir());
        QFile f(AppPaths::configFile(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A file that cannot be opened reads as an empty array, the same as an empty file.
    QByteArray readConfig(const QString &name)
    {
        QFile f(AppPaths::configFile(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Copies the three colour tables from the source tree's config folder. QFile::copy refuses to
    // overwrite, so this can run only once per test, before those files are written in any other
    // way.
    void copyShippedTables()
    {
        QDir().mkpath(AppPaths::configDir());
        for (const char *name : {"luminous efficiency.csv", "1931 col observer.csv",
                                 "color standard result.csv"}) {
            const QString src = QString(TAVIMOR_SOURCE_DIR) + "/config/" + name;
            QVERIFY2(QFile::copy(src, AppPaths::configFile(name)), name);
        }
    }

private slots:
    // A fresh root for each test means no file from an earlier test can affect the loaders.
    void init()
    {
        tmp = new QTemporaryDir;
        QVERIFY(tmp->isValid());
        AppPaths::setRootForTesting(tmp->path());
    }
    // Handlers and the root are reset before the folder is deleted, so no later code writes into a
    // removed path or calls a dangling lambda.
    void cleanup()
    {
        UiSeam::setBoxHandler(nullptr);
        UiSeam::setFileHandler(nullptr);
        AppPaths::setRootForTesting(QString());
        delete tmp;
        tmp = nullptr;
    }

    // ---- readCsv ----
    void readCsvSplitsEveryComma()
    {
        // The input mixes a CRLF ending, a blank line, an empty field, a non-number and spaces
        // around fields. Three rows result: the trailing newline adds none, while the blank line
        // in the middle becomes one row holding a single 0.
        writeConfig("t.csv", "1,2,,3\r\n\n a , 2.5 ,-1e3,nan\n");
        const auto table = readCsv(AppPaths::configFile("t.csv"));
        QCOMPARE(table.size(), 3);
        QCOMPARE(table[0].toVector(), (QVector<double>{1, 2, 0, 3}));
        QCOMPARE(table[1].toVector(), QVector<double>{0});
        // Numbers as QString::toDouble reads them: blanks around them allowed.
        QCOMPARE(table[2].size(), 4);
        QCOMPARE(table[2].toVector().mid(0, 3), (QVector<double>{0, 2.5, -1000}));
        QVERIFY(std::isnan(table[2][3]));
        QVERIFY(readCsv(AppPaths::configFile("missing.csv")).isEmpty());
    }

    // ---- fuzzyEqualDigits ----
    void fuzzyEqual_data()
    {
        // digits = 2 allows a difference of 1 % of the smaller magnitude. For 500 and 505 the
        // difference is 5, which equals 1 % of 500 and so counts as equal, while 505.1 is over the
        // limit.
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("exactly 1 %") << 500.0 << 505.0 << true;
        QTest::newRow("0.5 %") << 500.0 << 502.5 << true;
        QTest::newRow("over 1 %") << 500.0 << 505.1 << false;
        QTest::newRow("2 %") << 500.0 << 510.0 << false;
        QTest::newRow("smaller one decides") << 505.0 << 500.0 << true;
        QTest::newRow("zeros") << 0.0 << 0.0 << true;
        // 1 % of zero is zero, so zero equals only zero.
        QTest::newRow("zero and small") << 0.0 << 1e-6 << false;
        QTest::newRow("negatives") << -500.0 << -504.0 << true;
    }
    void fuzzyEqual()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(bool, equal);
        // Values are compared as float, as the function takes them.
        QCOMPARE(fuzzyEqualDigits(float(a), float(b), 2), equal);
    }

    // ---- csvColumnsToMap ----
    void columnsToMapOnPixelGrid()
    {
        // A linear table is reproduced exactly by the natural spline.
        QMap<double, double> table;
        // The table rises linearly (2·w every 5 nm from 380 to 780 nm), and a natural spline
        // reproduces it exactly. Each 1 nm pixel inside the table should read 2·w, and each pixel
        // outside should read 0.
        for (int w = 380; w <= 780; w += 5)
            table.insert(w, 2.0 * w);
        const QVector<double> device = grid(200, 1100, 901); // 1 nm pixels
        const QMap<double, double> m = csvColumnsToMap(device, table, 0.01);
        QCOMPARE(m.size(), device.size());
        // QMap iterates in key order, so values[i] belongs to device[i] because grid ascends.
        const QVector<double> values = m.values().toVector();
        for (int i = 0; i < device.size(); ++i) {
            const double w = device[i];
            if (w < 380 || w > 780)
                QCOMPARE(values[i], 0.0);
            else
                QVERIFY2(std::fabs(values[i] - 2.0 * w) < 0.03, qPrintable(QString::number(w)));
        }
    }

    // The expected value for each pixel is computed independently: resample the whole table onto
    // the 0.01 nm grid, find the grid key nearest the pixel by binary search, and take that value.
    // The result must match bit for bit.
    void columnsToMapUsesTheNearestGridPoint()
    {
        // A table as wide as any (390-5380 nm) on a 2048-pixel device: every pixel gets
        // the spline at the 0.01 nm grid point nearest to it, bit for bit.
        QMap<double, double> table;
        for (int w = 390; w <= 5380; w += 5)
            table.insert(w, std::exp(-std::pow((w - 555) / 80.0, 2)) + 1e-3 * std::cos(w));
        QVector<double> device(2048);
        // A slightly curved axis that still rises everywhere: pixel 0 is 400 nm and pixel 2047 is
        // 400 + 720.75 − 42.74 ≈ 1078 nm.
        for (int i = 0; i < device.size(); ++i)
            device[i] = 400.0 + 0.3521 * i - 1.02e-5 * i * i;
        const QMap<double, double> m = csvColumnsToMap(device, table, 0.01);
        QCOMPARE(m.size(), device.size());

        const QMap<double, double> resampled = resampleSpline(table, 0.01);
        const QVector<double> keys(resampled.keyBegin(), resampled.keyEnd());
        const QVector<double> values(resampled.begin(), resampled.end());
        for (double w : device) {
            const double expected = values[binarySearchNearest(keys.constData(), keys.size(), w)];
            QVERIFY2(m.value(w) == expected, qPrintable(QString::number(w, 'g', 17)));
        }
    }

    // Rows out of order, repeated wavelengths (the later row wins), -0 beside 0 and a
    // wavelength that is not a number: the loaders give what a map filled row by row gives.
    void colourTablesAsAMapFilledInFileOrder_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::newRow("ascending") << QByteArray("380,0.1\n500,0.5\n555,1\n600,0.6\n780,0.01\n");
        QTest::newRow("shuffled") << QByteArray("555,1\n380,0.1\n780,0.01\n500,0.5\n600,0.6\n");
        QTest::newRow("repeats") << QByteArray("380,0.1\n500,0.5\n555,1\n500,0.7\n600,0.6\n555,0.9\n780,0.01\n");
        // In a QMap -0 and 0 are one key, because neither compares less than the other, so the
        // later 0 row's value replaces the -0 one.
        QTest::newRow("minus zero") << QByteArray("-0,0.2\n0,0.3\n500,0.5\n600,0.6\n780,0.01\n");
        // The expected map receives the nan row through the same inserts, so whatever QMap does
        // with a nan key is what the loaders must also do.
        QTest::newRow("not a number") << QByteArray("380,0.1\nnan,0.4\n500,0.5\n600,0.6\n780,0.01\n");
    }
    // Builds expected maps from the same rows in file order: luminous and x take v, y takes 2v and
    // z takes v + 1. The observer file is written with 17 significant digits so that every value
    // reads back exactly.
    void colourTablesAsAMapFilledInFileOrder()
    {
        QFETCH(QByteArray, rows);
        const QVector<double> w = grid(350, 800, 91);
        QMap<double, double> lum, x, y, z;
        QByteArray observer;
        for (const QByteArray &line : rows.split('\n')) {
            const QList<QByteArray> f = line.split(',');
            // The empty piece after the final newline, and any line without two fields, are
            // skipped.
            if (f.size() != 2)
                continue;
            const double key = f[0].toDouble(), v = f[1].toDouble();
            lum.insert(key, v);
            x.insert(key, v);
            y.insert(key, 2 * v);
            z.insert(key, v + 1);
            observer += f[0] + ',' + QByteArray::number(v, 'g', 17) + ',' + QByteArray::number(2 * v, 'g', 17) + ','
                        + QByteArray::number(v + 1, 'g', 17) + '\n';
        }
        writeConfig("luminous efficiency.csv", rows);
        writeConfig("1931 col observer.csv", observer);
        QStringList log;
        // Each loader must equal csvColumnsToMap applied to a map filled row by row.
        QCOMPARE(loadLuminousEfficiency(w, &log), csvColumnsToMap(w, lum, 0.01));
        ObserverTables obs;
        loadColorObserver(w, &obs, &log);
        QCOMPARE(obs.x, csvColumnsToMap(w, x, 0.01));
        QCOMPARE(obs.y, csvColumnsToMap(w, y, 0.01));
        QCOMPARE(obs.z, csvColumnsToMap(w, z, 0.01));
    }

    void columnsToMapEdges_data()
    {
        QTest::addColumn<QVector<double>>("device");
        QTest::addColumn<QVector<double>>("keys");
        QTest::addColumn<int>("size");          // expected result size
        QTest::addColumn<int>("nonZeroPixels"); // pixels with a value
        // Each row gives the device axis, the table wavelengths (every value 1.0), the expected
        // map size and how many pixels get a non-zero value.
        QTest::newRow("empty device") << QVector<double>{} << QVector<double>{400, 500, 600} << 0 << 0;
        QTest::newRow("empty table") << grid(200, 300, 11) << QVector<double>{} << 0 << 0;
        // A table that starts exactly at the last pixel (300 nm) gives an empty map, while one
        // that ends at the first pixel (next rows) gives all 11 pixels with only 200 nm set.
        QTest::newRow("table above device") << grid(200, 300, 11) << QVector<double>{300, 400, 500} << 0 << 0;
        QTest::newRow("table below device") << grid(200, 300, 11) << QVector<double>{100, 120, 150} << 0 << 0;
        QTest::newRow("table far below device")
            << grid(200, 300, 11) << QVector<double>{-1e15, -1e15 + 0.5, -1e15 + 1} << 0 << 0;
        QTest::newRow("table ends at the first pixel")
            << grid(200, 300, 11) << QVector<double>{100, 150, 200} << 11 << 1;
        // Two points are not enough for the spline, so the map stays empty.
        QTest::newRow("two points only") << grid(200, 300, 11) << QVector<double>{200, 300} << 0 << 0;
        // Covering 0 to 2e9 nm at 0.01 nm would need about 2e11 grid points, so this table is
        // refused.
        QTest::newRow("absurd span") << grid(200, 300, 11) << QVector<double>{0, 1e9, 2e9} << 0 << 0;
        // Pixels 230, 240, 250, 260 and 270 lie inside the table, which gives 5 non-zero values
        // among 11 entries.
        QTest::newRow("inside") << grid(200, 300, 11) << QVector<double>{230, 250, 270} << 11 << 5;
    }
    void columnsToMapEdges()
    {
        QFETCH(QVector<double>, device);
        QFETCH(QVector<double>, keys);
        QFETCH(int, size);
        QFETCH(int, nonZeroPixels);
        QMap<double, double> table;
        for (double k : keys)
            table.insert(k, 1.0);
        const QMap<double, double> m = csvColumnsToMap(device, table, 0.01);
        QCOMPARE(m.size(), size);
        int nonZero = 0;
        for (double v : m)
            nonZero += v != 0.0;
        QCOMPARE(nonZero, nonZeroPixels);
    }

    // ---- dark.csv / reference.csv ----
    void spectrumFileWriterFormat()
    {
        // The header's integration time is rounded (99.6 becomes 100), and wavelengths and values
        // keep 6 significant digits: 345.6789 is written as 345.679 and 1234567 as 1.23457e+06.
        const QVector<double> w{345.6789, 400.0, 1000.5};
        QCOMPARE(saveSpectrumFile(SpectrumKind::Dark, w, {65535, 1234567, 0.5}, 99.6), SaveStatus::Saved);
        QCOMPARE(readConfig("dark.csv"),
                 QByteArray("integration_time,100\n345.679,65535\n400,1.23457e+06\n1000.5,0.5\n"));

        // Empty values are written as zeros; a missing config folder is created.
        QDir(AppPaths::configDir()).removeRecursively();
        QCOMPARE(saveSpectrumFile(SpectrumKind::Reference, w, {}, 20), SaveStatus::Saved);
        QCOMPARE(readConfig("reference.csv"),
                 QByteArray("integration_time,20\n345.679,0\n400,0\n1000.5,0\n"));

        // No wavelengths: the old file stays.
        QCOMPARE(saveSpectrumFile(SpectrumKind::Reference, {}, {1, 2}, 30), SaveStatus::NoWavelengths);
        QCOMPARE(readConfig("reference.csv").left(20), QByteArray("integration_time,20\n"));
    }

    void spectrumFileSaveFailure()
    {
        // The target is a folder: nothing is claimed saved.
        QDir().mkpath(AppPaths::configFile("dark.csv"));
        // A folder at the target path makes the write fail, and the saver must report that.
        QCOMPARE(saveSpectrumFile(SpectrumKind::Dark, {1, 2, 3}, {1, 2, 3}, 10), SaveStatus::WriteFailed);
        // The config folder cannot be made: a file stands in its way.
        QDir(AppPaths::configDir()).removeRecursively();
        // A plain file where the config folder should be keeps mkpath from creating it.
        QFile blocker(AppPaths::configDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QCOMPARE(saveSpectrumFile(SpectrumKind::Reference, {1, 2, 3}, {}, 10), SaveStatus::WriteFailed);
    }

    // A full disk fails a save part-way: the file it replaces stays as it was, no
    // temporary file is left, and the save reports the failure. Small files are the
    // dangerous ones: they sit in one buffer until the very end.
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("lastByteOnly");
        // Four savers × two sizes × two fill points gives 16 rows. "import" goes through
        // replaceCalibrationFile and "calibration" through writeCalFile.
        for (const char *kind : {"dark", "reference", "calibration", "import"}) {
            for (int pixels : {600, 3000}) {
                for (bool lastByteOnly : {true, false}) {
                    const QByteArray name = QByteArray(kind) + ", " + QByteArray::number(pixels)
                                            + " pixels, " + (lastByteOnly ? "last byte fails" : "4 KiB fit");
                    QTest::newRow(name.constData()) << QString::fromLatin1(kind) << pixels << lastByteOnly;
                }
            }
        }
    }

    // Each row saves once with room to learn the full size, puts a distinct old file in place,
    // saves again while the disk is limited, and expects failure with the old bytes and the folder
    // listing unchanged. A final save after the limit is lifted must reproduce the first file.
    void fullDiskKeepsTheOldFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, pixels);
        QFETCH(bool, lastByteOnly);
        const QVector<double> w = grid(339.8, 1017.3, pixels);
        QVector<double> v(pixels);
        for (int i = 0; i < pixels; ++i)
            v[i] = 1500.25 + i * 3.125;
        const QString chosen = tmp->filePath(QStringLiteral("chosen.cal"));
        // The chosen source file is used only by the "import" rows.
        QVERIFY(writeCalFile(chosen, w, v));
        const bool spectrum = kind == QLatin1String("dark") || kind == QLatin1String("reference");
        const QString target = AppPaths::configFile(kind == QLatin1String("dark")        ? "dark.csv"
                                                    : kind == QLatin1String("reference") ? "reference.csv"
                                                                                         : "calibration.cal");
        // Gives every kind a boolean result: spectrum savers succeed only on SaveStatus::Saved.
        const auto save = [&] {
            if (spectrum)
                return saveSpectrumFile(kind == QLatin1String("dark") ? SpectrumKind::Dark : SpectrumKind::Reference,
                                        w, v, 100)
                       == SaveStatus::Saved;
            if (kind == QLatin1String("calibration"))
                return writeCalFile(target, w, v);
            return replaceCalibrationFile(chosen, target, true);
        };

        // With room: the whole new file, whose size sets where the disk fills up.
        QVERIFY(save());
        const QByteArray whole = fileBytes(target);
        // The new file is larger than 4096 bytes, so a 4096 limit always stops it part-way.
        QVERIFY(whole.size() > 4096);
        // 3000 pixels give more than 16 KiB and 600 pixels give less, which exercises both the
        // small and the large file case.
        QCOMPARE(whole.size() > 16 * 1024, pixels == 3000);

        // Content that no save produces, about 20 KB, so an overwritten or truncated file shows at
        // once.
        const QByteArray before = QByteArray("integration_time,50\n") + QByteArray(20000, '7');
        QVERIFY(putFileBytes(target, before));
        // Taken before the limited save, so a leftover temporary file would show as an extra
        // entry.
        const QStringList entries = folderEntries(AppPaths::configDir());
        bool saved;
        {
            // The limit applies only inside this block: either just the last byte fails or the
            // disk fills after 4096 bytes.
            FullDisk disk(lastByteOnly ? whole.size() - 1 : 4096);
            QVERIFY(disk.isSet());
            saved = save();
        }
        QVERIFY(!saved);
        QVERIFY(fileBytes(target) == before);
        QCOMPARE(folderEntries(AppPaths::configDir()), entries);

        QVERIFY(save());
        QVERIFY(fileBytes(target) == whole);
    }

    // 2048 pixels at 6 significant digits must read back within a relative error of 1e-5, with the
    // integration time and a single log line.
    void spectrumFileRoundTrip()
    {
        const QVector<double> w = grid(200.123456, 1100.987654, 2048);
        QVector<double> v(w.size());
        for (int i = 0; i < v.size(); ++i)
            v[i] = 1000.0 + i * 31.4159 + (i % 7) * 0.001;
        QCOMPARE(saveSpectrumFile(SpectrumKind::Dark, w, v, 250), SaveStatus::Saved);
        QStringList log;
        const SpectrumFile f = loadSpectrumFile(SpectrumKind::Dark, w, &log);
        QVERIFY(f.loaded);
        QCOMPARE(log, QStringList{"已加载暗背景数据文件"});
        QCOMPARE(f.integrationTime, 250.0);
        QCOMPARE(f.values.size(), v.size());
        for (int i = 0; i < v.size(); ++i)
            QVERIFY(std::fabs(f.values[i] - v[i]) <= 1e-5 * std::fabs(v[i]));
    }

    void spectrumFileChecks_data()
    {
        QTest::addColumn<SpectrumKind>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("log");
        const QVector<double> w = grid(400, 900, 50);
        const QStringList darkBad{"加载暗背景数据文件错误"};
        const QStringList refBad{"加载白参考数据文件错误"};
        QTest::newRow("same device") << SpectrumKind::Dark << spectrumText(w, 1.0) << true
                                     << QStringList{"已加载暗背景数据文件"};
        // 0.5 % off is inside the 1 % comparison, so the file is accepted; 2 % off is refused for
        // both kinds with the kind's own log line.
        QTest::newRow("0.5 % off") << SpectrumKind::Dark << spectrumText(w, 1.005) << true
                                   << QStringList{"已加载暗背景数据文件"};
        QTest::newRow("2 % off") << SpectrumKind::Dark << spectrumText(w, 1.02) << false << darkBad;
        QTest::newRow("reference 2 % off") << SpectrumKind::Reference << spectrumText(w, 1.02) << false << refBad;
        QTest::newRow("other pixel count") << SpectrumKind::Dark << spectrumText(w.mid(1), 1.0) << false << darkBad;
        QTest::newRow("only the first line") << SpectrumKind::Dark << QByteArray("integration_time,100\n")
                                             << false << darkBad;
        // A spectrum body followed by an extra empty line is refused.
        QTest::newRow("trailing blank line") << SpectrumKind::Dark << spectrumText(w, 1.0) + "\n" << false << darkBad;
        QByteArray truncated = spectrumText(w, 1.0);
        // Cuts at the last comma so that the final row keeps only its wavelength and has no value
        // or newline.
        truncated.chop(truncated.size() - truncated.lastIndexOf(',', truncated.size() - 1));
        QTest::newRow("truncated last row") << SpectrumKind::Reference << truncated << false << refBad;
        // mid(21) drops the 21-byte header "integration_time,100\n", so only the header changes.
        // This refusal, like the empty file, writes no log line.
        QTest::newRow("three-field first line") << SpectrumKind::Dark
                                                << "integration_time,100,x\n" + spectrumText(w, 1.0).mid(21)
                                                << false << QStringList{};
        QTest::newRow("empty file") << SpectrumKind::Reference << QByteArray() << false << QStringList{};
    }
    void spectrumFileChecks()
    {
        QFETCH(SpectrumKind, kind);
        QFETCH(QByteArray, content);
        QFETCH(bool, loaded);
        QFETCH(QStringList, log);
        writeConfig(spectrumFileName(kind), content);
        QStringList got;
        const SpectrumFile f = loadSpectrumFile(kind, grid(400, 900, 50), &got);
        QCOMPARE(f.loaded, loaded);
        QCOMPARE(got, log);
        if (loaded) {
            QCOMPARE(f.values.size(), 50);
            // Pixel 3 holds 3·10 from spectrumText.
            QCOMPARE(f.values[3], 30.0);
            QCOMPARE(f.integrationTime, 100.0);
        } else {
            QVERIFY(f.values.isEmpty());
        }
    }

    // An absent file is refused without any log line.
    void missingSpectrumFileIsSilent()
    {
        QStringList log;
        QVERIFY(!loadSpectrumFile(SpectrumKind::Dark, grid(400, 900, 50), &log).loaded);
        QVERIFY(log.isEmpty());
    }

    // ---- capture ----
    void capture()
    {
        QStringList none;
        // No device info gives NoDevice with one system log line.
        CaptureOutcome out = captureSpectrum(SpectrumKind::Dark, nullptr, 100);
        QCOMPARE(out.status, CaptureOutcome::NoDevice);
        QCOMPARE(out.systemLog.size(), 1);

        SpectrumCommon::device_info info;
        info.serial_number = "SIM001";
        info.wavelengths = {400, 500, 600};
        // Wavelengths without a raw spectrum give NoSpectrum: nothing is stored in info and no
        // file is written.
        out = captureSpectrum(SpectrumKind::Dark, &info, 100);
        QCOMPARE(out.status, CaptureOutcome::NoSpectrum);
        QCOMPARE(out.systemLog, QStringList{"未发现光谱数据"});
        QVERIFY(info.dark.isEmpty());
        QVERIFY(!QFile::exists(AppPaths::configFile("dark.csv")));

        info.raw_spectrum = {10, 20, 30};
        // A successful capture copies the raw spectrum into the matching field of info, leaves the
        // other field alone and writes the file with 45.4 rounded to 45.
        out = captureSpectrum(SpectrumKind::Reference, &info, 45.4);
        QCOMPARE(out.status, CaptureOutcome::Saved);
        QCOMPARE(out.deviceLog, QStringList{"白参考已采集"});
        QCOMPARE(info.reference, info.raw_spectrum);
        QVERIFY(info.dark.isEmpty());
        QCOMPARE(readConfig("reference.csv"), QByteArray("integration_time,45\n400,10\n500,20\n600,30\n"));

        // A folder at dark.csv makes the save fail, and the saved-status text must then be absent
        // from the log.
        QDir().mkpath(AppPaths::configFile("dark.csv"));
        out = captureSpectrum(SpectrumKind::Dark, &info, 45);
        QCOMPARE(out.status, CaptureOutcome::SaveFailed);
        QVERIFY(!out.systemLog.contains(savedStatusText(SpectrumKind::Dark)));
    }

    // ---- colour tables ----
    void colorStandardBins_data()
    {
        // The rows show every bin bound as inclusive: xy bins 380–477 and 569–579, yx bins 476–494
        // and 578–699, with every other wavelength going to "other". 477.5 falls outside 380–477.
        QTest::addColumn<double>("wavelength");
        QTest::addColumn<QString>("xyBin");
        QTest::addColumn<QString>("yxBin");
        QTest::newRow("380") << 380.0 << "380_477" << "other";
        QTest::newRow("476") << 476.0 << "380_477" << "476_494";
        QTest::newRow("477") << 477.0 << "380_477" << "476_494";
        QTest::newRow("477.5") << 477.5 << "other" << "476_494";
        QTest::newRow("494") << 494.0 << "other" << "476_494";
        QTest::newRow("569") << 569.0 << "569_579" << "other";
        QTest::newRow("578") << 578.0 << "569_579" << "578_699";
        QTest::newRow("579") << 579.0 << "569_579" << "578_699";
        QTest::newRow("699") << 699.0 << "other" << "578_699";
        QTest::newRow("700") << 700.0 << "other" << "other";
    }
    // All ten wavelengths are written with sxy = w/10 and syx = −w, so each value identifies its
    // row. The loops then require the row's wavelength in its expected bin and in no other bin.
    void colorStandardBins()
    {
        QFETCH(double, wavelength);
        QFETCH(QString, xyBin);
        QFETCH(QString, yxBin);
        QByteArray text;
        for (double w : {380.0, 476.0, 477.0, 477.5, 494.0, 569.0, 578.0, 579.0, 699.0, 700.0})
            text += QByteArray::number(w) + "," + QByteArray::number(w / 10) + "," + QByteArray::number(-w) + "\n";
        writeConfig("color standard result.csv", text);
        ColorStandard s;
        QStringList log;
        QVERIFY(loadColorStandard(&s, &log));
        QCOMPARE(log, QStringList{"已加载颜色测量标准文件"});
        QCOMPARE(s.slope_xy_all.size(), 10);
        QCOMPARE(s.slope_xy_all.value(wavelength), wavelength / 10);
        QCOMPARE(s.slope_yx_all.value(wavelength), -wavelength);
        const QMap<QString, QMap<double, double>> xy{{"380_477", s.slope_xy_380_477},
                                                     {"569_579", s.slope_xy_569_579},
                                                     {"other", s.slope_xy_other}};
        const QMap<QString, QMap<double, double>> yx{{"476_494", s.slope_yx_476_494},
                                                     {"578_699", s.slope_yx_578_699},
                                                     {"other", s.slope_yx_other}};
        for (auto it = xy.begin(); it != xy.end(); ++it)
            QCOMPARE(it.value().contains(wavelength), it.key() == xyBin);
        for (auto it = yx.begin(); it != yx.end(); ++it)
            QCOMPARE(it.value().contains(wavelength), it.key() == yxBin);
    }

    // Each row breaks a table's shape: wrong field count, a blank line in the middle or a
    // truncated last row.
    void colourTablesRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("observer, first row short") << "1931 col observer.csv" << QByteArray("400,1,2\n410,1,2,3\n");
        QTest::newRow("observer, blank line") << "1931 col observer.csv"
                                              << QByteArray("400,1,2,3\n410,1,2,3\n\n420,1,2,3\n");
        QTest::newRow("standard, truncated") << "color standard result.csv"
                                             << QByteArray("400,1,2\n410,1,2\n420,1");
        QTest::newRow("luminous, three fields") << "luminous efficiency.csv"
                                                << QByteArray("400,1,2\n410,1,2\n420,1,2\n");
        QTest::newRow("luminous, short row") << "luminous efficiency.csv"
                                             << QByteArray("400,1\n410\n420,1\n");
    }
    // Only one file is written per row, but all three loaders run: the other two are missing. Each
    // loader must refuse, keep the earlier values and add no log line, which differs from the
    // damaged tables below, where a line is logged.
    void colourTablesRefused()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        writeConfig(file, content);
        const QVector<double> w = grid(380, 780, 401);
        QStringList log;
        ObserverTables obs;
        obs.x.insert(1, 1); // kept when the file is refused
        ColorStandard s;
        QVERIFY(!loadColorObserver(w, &obs, &log));
        QCOMPARE(obs.x.size(), 1);
        QVERIFY(!loadColorStandard(&s, &log));
        QVERIFY(loadLuminousEfficiency(w, &log).isEmpty());
        QVERIFY(log.isEmpty());
    }

    // Damaged tables are refused with a line in the operation log; the loader
    // answers at once (a table around -1e15 nm once spun the resampling for ever).
    void damagedColourTables_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        const QString lum = "luminous efficiency.csv";
        const QString obs = "1931 col observer.csv";
        const QString std = "color standard result.csv";
        const QString lumBad = "加载光谱光视效能文件错误";
        const QString obsBad = "加载颜色测量文件错误";
        // Three points just below −1e15 nm sit 0.5 nm apart, far below the 380–780 nm device axis,
        // and must be refused at once.
        QTest::newRow("luminous far below the device")
            << lum << QByteArray("-1e15,0.1\n-999999999999999.5,0.2\n-999999999999999,0.3\n") << lumBad;
        QTest::newRow("luminous below the device")
            << lum << QByteArray("100,0.1\n150,0.2\n200,0.3\n") << lumBad;
        QTest::newRow("luminous above the device")
            << lum << QByteArray("900,0.1\n950,0.2\n1000,0.3\n") << lumBad;
        QTest::newRow("luminous value not a number")
            << lum << QByteArray("400,0.1\n500,nan\n600,0.3\n") << lumBad;
        QTest::newRow("luminous infinite wavelength")
            << lum << QByteArray("400,0.1\n500,0.2\ninf,0.3\n") << lumBad;
        // Spanning 400 nm to 1e9 nm at a 0.01 nm step needs too many points, so the table is
        // refused.
        QTest::newRow("luminous grid too fine")
            << lum << QByteArray("400,0.1\n500,0.2\n1e9,0.3\n") << lumBad;
        QTest::newRow("luminous two points") << lum << QByteArray("400,0.1\n500,0.2\n") << lumBad;
        QTest::newRow("observer far below the device")
            << obs << QByteArray("-1e15,1,1,1\n-999999999999999.5,1,1,1\n-999999999999999,1,1,1\n") << obsBad;
        QTest::newRow("observer one column not finite")
            << obs << QByteArray("400,1,1,1\n500,1,-inf,1\n600,1,1,1\n") << obsBad;
        QTest::newRow("standard not finite")
            << std << QByteArray("400,1,2\nnan,1,2\n") << "加载颜色测量标准文件错误";
    }
    // Exactly one log line with the file's message, and the values placed in obs and standard
    // beforehand stay as they were.
    void damagedColourTables()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        writeConfig(file, content);
        const QVector<double> w = grid(380, 780, 401);
        QStringList log;
        ObserverTables obs;
        obs.x.insert(1, 1); // kept when the file is refused
        ColorStandard standard;
        standard.slope_xy_all.insert(1, 1);
        if (file.startsWith("luminous"))
            QVERIFY(loadLuminousEfficiency(w, &log).isEmpty());
        else if (file.startsWith("1931"))
            QVERIFY(!loadColorObserver(w, &obs, &log));
        else
            QVERIFY(!loadColorStandard(&standard, &log));
        QCOMPARE(log, QStringList{message});
        QCOMPARE(obs.x.size(), 1);
        QCOMPARE(standard.slope_xy_all.size(), 1);
    }

    // A folder or FIFO in place of a file reads as a missing file: nothing blocks,
    // nothing is read, and the log says what it says for a missing file.
    void nonRegularFilesReadAsMissing_data()
    {
        // Each of the six files appears twice, once as a folder and once as a FIFO.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("fifo");
        for (const char *name : {"calibration.cal", "dark.csv", "reference.csv", "luminous efficiency.csv",
                                 "1931 col observer.csv", "color standard result.csv"}) {
            QTest::newRow(qPrintable(QString("%1, folder").arg(name))) << QString(name) << false;
            QTest::newRow(qPrintable(QString("%1, fifo").arg(name))) << QString(name) << true;
        }
    }
    // Writes a complete valid set, deletes one file and records loadAll's log and values as the
    // "missing" baseline. It then puts a folder or FIFO at that path and expects exactly the
    // baseline.
    void nonRegularFilesReadAsMissing()
    {
        QFETCH(QString, file);
        QFETCH(bool, fifo);
        copyShippedTables();
        SpectrumCommon::device_info info;
        info.wavelengths = grid(340, 1017, 2048);
        writeConfig("dark.csv", spectrumText(info.wavelengths, 1.0));
        writeConfig("reference.csv", spectrumText(info.wavelengths, 1.0));
        writeConfig("calibration.cal", encodeCal(info.wavelengths, QVector<double>(2048, 1.0)));

        const QString path = AppPaths::configFile(file);
        QVERIFY(QFile::remove(path));
        SpectrumCommon::device_info missingInfo = info;
        const QStringList missingLog = loadAll(&missingInfo).log;

        // Opening a FIFO for reading blocks until a writer appears, so a loader that opened it
        // would hang the test.
        if (fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkdir(path));
        const StartupTables t = loadAll(&info);
        QCOMPARE(t.log, missingLog);
        QCOMPARE(info.calibration, missingInfo.calibration);
        QCOMPARE(info.dark, missingInfo.dark);
        QCOMPARE(info.luminous_efficiency, missingInfo.luminous_efficiency);
        QCOMPARE(info.observer_x, missingInfo.observer_x);
        QCOMPARE(info.slope_xy_all, missingInfo.slope_xy_all);
        QVERIFY(readCsv(path).isEmpty());

        // A chosen calibration file that is not a regular file is never copied.
        const ImportOutcome import = importCalibrationFrom(path, info.wavelengths);
        QVERIFY(!import.ok);
        QCOMPARE(import.log.first(), QString("未发现选择的辐射定标系数文件"));
    }

    // The header row reads as wavelength 0 with zero slopes, so it becomes an extra entry at key 0
    // and lands in the "other" bin.
    void nonNumericFieldReadsAsZero()
    {
        writeConfig("color standard result.csv", "lambda,sxy,syx\n400,1,2\n");
        ColorStandard s;
        QStringList log;
        QVERIFY(loadColorStandard(&s, &log));
        QCOMPARE(s.slope_xy_all.keys(), (QList<double>{0, 400}));
        QVERIFY(s.slope_xy_other.contains(0));
    }

    // The shipped tables load onto a 2048-pixel axis from 200 to 1100 nm. No calibration, dark or
    // reference file exists, so the log begins with the two calibration lines and both spectra
    // stay unloaded.
    void shippedTablesLoad()
    {
        copyShippedTables();
        SpectrumCommon::device_info info;
        info.wavelengths = grid(200, 1100, 2048);
        const StartupTables t = loadAll(&info);
        QCOMPARE(t.log, (QStringList{"未发现辐射定标系数文件", "辐射校准系数文件异常", "已加载光谱光视效能文件",
                                     "已加载颜色测量文件", "已加载颜色测量标准文件"}));
        QVERIFY(info.calibration.isEmpty());
        QVERIFY(!t.darkLoaded && !t.referenceLoaded);
        QCOMPARE(info.luminous_efficiency.size(), 2048);
        QCOMPARE(info.observer_x.size(), 2048);
        QCOMPARE(info.observer_z.size(), 2048);
        // V(555) = 1 and the pixel nearest 555 nm carries almost that.
        const int i555 = int(std::lround((555.0 - 200.0) / 900.0 * 2047));
        QVERIFY(std::fabs(info.luminous_efficiency[i555] - 1.0) < 0.01);
        // The standard covers 380–780 nm in 1 nm steps: 401 rows. The yx bins hold 494 − 476 + 1 =
        // 19 and 699 − 578 + 1 = 122 rows.
        QCOMPARE(info.slope_xy_all.size(), 401);
        QCOMPARE(info.slope_xy_all.firstKey(), 380.0);
        QCOMPARE(info.slope_xy_all.lastKey(), 780.0);
        QCOMPARE(info.slope_xy_380_477.size() + info.slope_xy_569_579.size() + info.slope_xy_other.size(), 401);
        QCOMPARE(info.slope_yx_476_494.size(), 19);
        QCOMPARE(info.slope_yx_578_699.size(), 122);
        // The shipped locus matches the observer it came from: at 530 nm.
        const double xb = 0.1655, yb = 0.862, zb = 0.04216;
        const double x = xb / (xb + yb + zb), y = yb / (xb + yb + zb);
        // The stored xy slope at 530 nm must equal (x − 0.3333)/(y − 0.3333), the slope from the
        // point (0.3333, 0.3333) that the colour functions also use.
        QVERIFY(std::fabs(info.slope_xy_all.value(530) - (x - 0.3333) / (y - 0.3333)) < 1e-6);
    }

    // The shipped tables through the worker's own colour functions.
    void shippedTablesGiveColour_data()
    {
        QTest::addColumn<double>("peak"); // 0: flat spectrum
        QTest::newRow("flat") << 0.0;
        QTest::newRow("LED 470 nm") << 470.0;
        QTest::newRow("LED 530 nm") << 530.0;
        QTest::newRow("LED 590 nm") << 590.0;
        QTest::newRow("LED 620 nm") << 620.0;
    }
    // Runs the loaded tables through computeChromaticity and dominantWavelength. A flat spectrum
    // must land within 0.005 of (0.3333, 0.3333), and a narrow Gaussian LED (σ = 2 nm) must give a
    // dominant wavelength within 2 nm of its peak.
    void shippedTablesGiveColour()
    {
        QFETCH(double, peak);
        copyShippedTables();
        SpectrumCommon::device_info info;
        info.wavelengths = grid(300.17, 1099.6, 2048);
        loadAll(&info);
        QVector<double> power(info.wavelengths.size(), 1.0);
        if (peak > 0)
            for (int i = 0; i < power.size(); ++i)
                power[i] = std::exp(-0.5 * std::pow((info.wavelengths[i] - peak) / 2.0, 2));
        const QVector<double> &w = info.wavelengths;
        // start is the first pixel at or above 380 nm and end the last pixel below 780 nm.
        const int start = int(std::lower_bound(w.begin(), w.end(), 380.0) - w.begin());
        const int end = int(std::lower_bound(w.begin(), w.end(), 780.0) - w.begin()) - 1;
        double x, y, z, sxy, syx;
        computeChromaticity(w, power, info.observer_x, info.observer_y, info.observer_z, start, end,
                            0.3333, 0.3333, x, y, z, sxy, syx);
        if (peak == 0) {
            QVERIFY2(std::fabs(x - 0.3333) < 0.005 && std::fabs(y - 0.3333) < 0.005,
                     qPrintable(QString("x=%1 y=%2").arg(x).arg(y)));
            return;
        }
        const double dominant = dominantWavelength(x, y, z, sxy, syx, info.slope_xy_all, info.slope_xy_380_477,
                                                   info.slope_xy_569_579, info.slope_yx_all,
                                                   info.slope_yx_476_494, info.slope_yx_578_699, 0.3333, 0.3333);
        QVERIFY2(std::fabs(dominant - peak) <= 2.0, qPrintable(QString::number(dominant)));
    }

    // ---- .cal files ----
    void calLayout()
    {
        const QVector<double> w{400.5, 401.25, 402};
        const QVector<double> c{1e-5, 2.5e-5, 0};
        const QByteArray bytes = encodeCal(w, c);
        // Two 4-byte counts plus 8 bytes for each of the three wavelengths and three coefficients:
        // 8 + 48 = 56 bytes. The second count sits at 4 + 3·8 = 28.
        QCOMPARE(bytes.size(), 8 + 16 * 3);
        QCOMPARE(bytes.left(4), QByteArray("\x00\x00\x00\x03", 4));
        QCOMPARE(bytes.mid(28, 4), QByteArray("\x00\x00\x00\x03", 4));
        QCOMPARE(bytes.mid(4, 8), QByteArray("\x40\x79\x08\x00\x00\x00\x00\x00", 8)); // 400.5 big-endian

        // A file written by a plain data stream reads back.
        QDir().mkpath(AppPaths::configDir());
        QFile f(AppPaths::configFile("calibration.cal"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QDataStream ds(&f);
        ds << w << c;
        f.close();
        QStringList log;
        const QMap<double, double> m = loadCalibration(&log);
        QCOMPARE(log, QStringList{"已加载辐射定标系数"});
        QCOMPARE(m.keys(), (QList<double>{400.5, 401.25, 402}));
        QCOMPARE(m.values(), (QList<double>{1e-5, 2.5e-5, 0}));

        // writeCalFile produces exactly encodeCal's bytes.
        QVERIFY(writeCalFile(AppPaths::configFile("other.cal"), w, c));
        QCOMPARE(readConfig("other.cal"), bytes);
        // Vectors of unequal length are refused and no file is created.
        QVERIFY(!writeCalFile(AppPaths::configFile("bad.cal"), w, c.mid(1)));
        QVERIFY(!QFile::exists(AppPaths::configFile("bad.cal")));
    }

    void calDamaged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        const QByteArray good = encodeCal({1, 2, 3}, {4, 5, 6});
        QTest::newRow("good") << good << true;
        // Each damaged row breaks one part of the layout: a count far larger than the file, the
        // second count at offset 28, a cut end, a missing second vector, unequal or empty vectors.
        QTest::newRow("huge first count") << QByteArray("\xff\xff\xff\xf0", 4) + good.mid(4) << false;
        QTest::newRow("huge second count") << good.left(28) + QByteArray("\x7f\xff\xff\xff", 4) + good.mid(32) << false;
        QTest::newRow("truncated") << good.left(good.size() - 3) << false;
        QTest::newRow("only the first vector") << good.left(28) << false;
        QTest::newRow("different lengths") << encodeCal({1, 2, 3}, {4, 5}) << false;
        QTest::newRow("empty vectors") << encodeCal({}, {}) << false;
        QTest::newRow("empty file") << QByteArray() << false;
    }
    // On failure readCalFile leaves both vectors empty, and loadCalibration gives an empty map and
    // its error line.
    void calDamaged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        writeConfig("calibration.cal", bytes);
        QVector<double> w, c;
        QCOMPARE(readCalFile(AppPaths::configFile("calibration.cal"), &w, &c) == CalReadStatus::Ok, ok);
        QCOMPARE(w.size(), ok ? 3 : 0);
        QCOMPARE(c.size(), w.size());
        QStringList log;
        const QMap<double, double> m = loadCalibration(&log);
        QCOMPARE(m.size(), ok ? 3 : 0);
        QCOMPARE(log, QStringList{ok ? "已加载辐射定标系数" : "辐射定标系数错误"});
    }

    void calibrationStartupCheck_data()
    {
        QTest::addColumn<QVector<double>>("fileWavelengths");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("size");
        const QVector<double> device{400, 500, 600};
        QTest::newRow("matches") << device << QStringList{"已加载辐射定标系数"} << 3;
        // 502.5 against 500 is within 1 %, so the file is kept; 520 is 4 % off and is dropped as
        // belonging to another device.
        QTest::newRow("0.5 % off") << QVector<double>{400, 502.5, 600} << QStringList{"已加载辐射定标系数"} << 3;
        QTest::newRow("other device")
            << QVector<double>{400, 520, 600} << QStringList{"已加载辐射定标系数", "辐射校准系数文件不属该设备"} << 0;
        QTest::newRow("pixel count")
            << QVector<double>{400, 500} << QStringList{"已加载辐射定标系数", "辐射校准系数文件异常"} << 0;
        QTest::newRow("repeated wavelength")
            << QVector<double>{400, 500, 500, 600} << QStringList{"已加载辐射定标系数", "辐射校准系数文件异常"} << 0;
        // With no file written, the log starts with the missing-file line and then the
        // abnormal-file line.
        QTest::newRow("missing") << QVector<double>{}
                                 << QStringList{"未发现辐射定标系数文件", "辐射校准系数文件异常"} << 0;
    }
    void calibrationStartupCheck()
    {
        QFETCH(QVector<double>, fileWavelengths);
        QFETCH(QStringList, log);
        QFETCH(int, size);
        if (!fileWavelengths.isEmpty())
            QVERIFY(writeCalFile(AppPaths::configFile("calibration.cal"), fileWavelengths,
                                 QVector<double>(fileWavelengths.size(), 0.5)));
        SpectrumCommon::device_info info;
        info.wavelengths = {400, 500, 600};
        const StartupTables t = loadAll(&info);
        // Only the leading calibration lines are compared; loadAll adds more for the other tables.
        QCOMPARE(t.log.mid(0, log.size()), log);
        QCOMPARE(t.calibrationTable.size(), size);
        // An accepted table fills info.calibration with one 0.5 per pixel; a refused one leaves it
        // empty.
        QCOMPARE(info.calibration, QVector<double>(size, 0.5));
    }

    // ---- calibration import ----
    void importChecks_data()
    {
        QTest::addColumn<QVector<double>>("fileWavelengths");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("lastLog");
        QTest::newRow("matching") << QVector<double>{400, 500, 600} << true << "辐射校准系数文件已更新";
        QTest::newRow("other device") << QVector<double>{400, 520, 600} << false << "选择的辐射校准系数文件不属该设备";
        QTest::newRow("wrong length") << QVector<double>{400, 500} << false << "选择的辐射校准系数文件异常";
    }
    void importChecks()
    {
        QFETCH(QVector<double>, fileWavelengths);
        QFETCH(bool, ok);
        QFETCH(QString, lastLog);
        // Existing content that differs from the chosen file, so a refused import can be seen to
        // keep it.
        writeConfig("calibration.cal", encodeCal({1, 2, 3}, {7, 7, 7}));
        const QString chosen = tmp->filePath("chosen.cal");
        QVERIFY(writeCalFile(chosen, fileWavelengths, QVector<double>(fileWavelengths.size(), 2.0)));
        const ImportOutcome out = importCalibrationFrom(chosen, {400, 500, 600});
        QCOMPARE(out.ok, ok);
        QCOMPARE(out.log.last(), lastLog);
        if (ok) {
            QCOMPARE(out.log, (QStringList{"已加载选择的辐射定标系数", "拷贝辐射校准系数文件完成",
                                           "辐射校准系数文件已更新"}));
            QCOMPARE(out.calibration, (QVector<double>{2, 2, 2}));
            // A successful import replaces the config file with the chosen file's bytes.
            QCOMPARE(readConfig("calibration.cal"), encodeCal(fileWavelengths, {2, 2, 2}));
        } else {
            QVERIFY(out.calibration.isEmpty());
            QCOMPARE(readConfig("calibration.cal"), encodeCal({1, 2, 3}, {7, 7, 7}));
        }
    }

    void importEdges()
    {
        const QVector<double> device{400, 500, 600};
        // The config folder's own file: nothing to copy, reported as done.
        QVERIFY(writeCalFile(AppPaths::configFile("calibration.cal"), device, {1, 2, 3}));
        // Importing the config folder's own file succeeds and returns its coefficients.
        ImportOutcome out = importCalibrationFrom(AppPaths::configFile("calibration.cal"), device);
        QVERIFY(out.ok);
        QCOMPARE(out.calibration, (QVector<double>{1, 2, 3}));

        // Missing and damaged chosen files.
        out = importCalibrationFrom(tmp->filePath("nope.cal"), device);
        QCOMPARE(out.log, (QStringList{"未发现选择的辐射定标系数文件", "选择的辐射校准系数文件异常"}));
        QFile damaged(tmp->filePath("damaged.cal"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // Four 0xff bytes cannot hold a valid layout, so reading fails and two lines are logged.
        damaged.write("\xff\xff\xff\xff", 4);
        damaged.close();
        out = importCalibrationFrom(damaged.fileName(), device);
        QCOMPARE(out.log, (QStringList{"选择的辐射定标系数错误", "选择的辐射校准系数文件异常"}));

        // The copy fails (the target is a folder): reported, nothing claimed.
        QFile::remove(AppPaths::configFile("calibration.cal"));
        // A folder at the target path makes the copy fail, and the last log line reports that.
        QDir().mkpath(AppPaths::configFile("calibration.cal"));
        const QString chosen = tmp->filePath("chosen.cal");
        QVERIFY(writeCalFile(chosen, device, {4, 5, 6}));
        out = importCalibrationFrom(chosen, device);
        QVERIFY(!out.ok);
        QCOMPARE(out.log.last(), QString("拷贝辐射校准系数文件异常"));
    }

    // The help menu's import reads the chosen file on the GUI thread: one above 4 MiB
    // (here a valid table padded at its end) is refused as missing, one at 4 MiB is taken.
    void importSizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("ok");
        QTest::newRow("4 MiB") << RegularFile::kGuiReadLimit << true;
        QTest::newRow("4 MiB + 1 byte") << RegularFile::kGuiReadLimit + 1 << false;
    }
    void importSizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, ok);
        const QVector<double> device{400, 500, 600};
        writeConfig("calibration.cal", encodeCal({400, 500, 600}, {7, 7, 7}));
        QByteArray bytes = encodeCal(device, {2, 2, 2});
        // Zero padding after a valid table brings the file to exactly the row's size; the accepted
        // case shows that trailing bytes do not break the read.
        bytes.append(QByteArray(int(size - bytes.size()), '\0'));
        QFile chosen(tmp->filePath("padded.cal"));
        QVERIFY(chosen.open(QIODevice::WriteOnly));
        QCOMPARE(chosen.write(bytes), size);
        chosen.close();
        const ImportOutcome out = importCalibrationFrom(chosen.fileName(), device);
        QCOMPARE(out.ok, ok);
        if (ok) {
            QCOMPARE(out.calibration, (QVector<double>{2, 2, 2}));
            // The whole padded file, padding included, is copied into the config folder.
            QCOMPARE(readConfig("calibration.cal").size(), int(size));
        } else {
            QCOMPARE(out.log, (QStringList{"未发现选择的辐射定标系数文件", "选择的辐射校准系数文件异常"}));
            QCOMPARE(readConfig("calibration.cal"), encodeCal({400, 500, 600}, {7, 7, 7}));
        }
    }

    void importDialogs()
    {
        const QVector<double> device{400, 500, 600};
        QVERIFY(writeCalFile(AppPaths::configFile("calibration.cal"), device, {1, 2, 3}));
        const QString chosen = tmp->filePath("chosen.cal");
        QVERIFY(writeCalFile(chosen, device, {4, 5, 6}));

        QStringList boxes;
        QMessageBox::StandardButton answer = QMessageBox::Cancel;
        // Records each box as "title|text" and builds the real box to check its buttons. Any
        // mismatch is added to the list so that the list comparisons below fail, and the answer
        // set by the test is returned.
        UiSeam::setBoxHandler([&](const UiSeam::BoxRequest &r) {
            boxes << r.title + "|" + r.text;
            // The real box: "确定" with the accept role, added first, and "取消".
            QScopedPointer<QMessageBox> box(UiSeam::buildMessageBox(r));
            const QList<QAbstractButton *> added = box->findChildren<QAbstractButton *>();
            if (boxButtons(r) != QStringList{"取消|reject", "确定|accept"} || added.size() != 2
                || added[0]->text() != "确定")
                boxes << "wrong buttons: " + boxButtons(r).join(',');
            return answer;
        });
        int dialogs = 0;
        QString pick;
        // Counts file dialogs and returns pick, which is empty until the test sets it; an empty
        // pick is treated as no file chosen.
        UiSeam::setFileHandler([&](const UiSeam::FileRequest &r) {
            ++dialogs;
            return pick;
        });

        // Refusing the replace question changes nothing and asks for no file.
        ImportOutcome out = importCalibrationFile(device);
        QCOMPARE(boxes, QStringList{"加载辐射定标文件|辐射定标文件已存在\r\n替换已有辐射定标文件?"});
        QCOMPARE(dialogs, 0);
        QVERIFY(!out.ok && out.log.isEmpty());

        answer = QMessageBox::Ok;
        out = importCalibrationFile(device);
        QCOMPARE(dialogs, 1);
        QCOMPARE(out.log, QStringList{"未选择辐射校准系数文件"});

        pick = chosen;
        out = importCalibrationFile(device);
        QVERIFY(out.ok);
        QCOMPARE(readConfig("calibration.cal"), encodeCal(device, {4, 5, 6}));

        // Without an existing file there is no question.
        boxes.clear();
        QFile::remove(AppPaths::configFile("calibration.cal"));
        QVERIFY(importCalibrationFile(device).ok);
        QVERIFY(boxes.isEmpty());
    }

    void replaceCalibrationFileCases()
    {
        // Covers a missing source, a copy into a folder that does not exist yet, a file copied
        // onto itself with false, and a copy with false onto the target that now exists, which
        // fails. b.cal must still hold the source's bytes.
        const QString src = tmp->filePath("a.cal");
        QVERIFY(writeCalFile(src, {1}, {2}));
        const QString target = tmp->filePath("sub/b.cal");
        QVERIFY(!replaceCalibrationFile(tmp->filePath("missing.cal"), target, true));
        QVERIFY(replaceCalibrationFile(src, target, true));
        QVERIFY(replaceCalibrationFile(src, src, false));
        QVERIFY(!replaceCalibrationFile(src, target, false));
        QFile t(target);
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), encodeCal({1}, {2}));
    }
};

// Same entry point as above: QTEST_MAIN runs the private slots, and the moc include serves the
// Q_OBJECT class declared in this file.
QTEST_MAIN(TestReferenceData)
#include "tst_referencedata.moc"
