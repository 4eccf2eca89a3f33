/*
 * Exercises radiometric calibration under Qt Test. It covers reading lamp tables, computing
 * per-pixel coefficients and rejecting bad input, the calibration page's dark, S0, lamp, compute
 * and save buttons with their signals, and the info page's table model, delegate and CSV/.cal
 * import and export. It ends with a simulator run whose saved calibration is loaded back to
 * measure power. Before every test slot, init points AppPaths at a fresh temporary directory;
 * cleanup clears the UiSeam box and file handlers, resets the root and deletes the directory. No
 * test therefore sees another's files or dialog answers. Dialogs are never shown: tests install
 * UiSeam handlers that record the request and return a chosen path or button, and log output is
 * compared as "level|text" lines gathered by LogRecorder.
 */
#include "acquisition/driver/wrapper.h"
#include "acquisition/informationitemdelegate.h"
#include "acquisition/informationtableview.h"
#include "acquisition/radiometriccalibrationform.h"
#include "acquisition/radiometriccalibrationinfoform.h"
#include "acquisition/spectrumworker.h"
#include "common/apppaths.h"
#include "common/numerichelpers.h"
#include "common/regularfile.h"
#include "common/uiseam.h"
#include "common/xcustomplot.h"
#include "mainwindow/referencedata.h"
#include "tests/fulldisk.h"
#include "tests/sizedfile.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

#include <cmath>

using Form = RadiometricCalibrationForm;
using Params = RadiometricCalibrationForm::radiation_calibrating_params;
using ParamsMap = QMap<double, RadiometricCalibrationForm::radiation_calibrating_params>;

namespace {

// Evenly spaced values from first to last inclusive, n of them; n must be at least 2 because the
// step divides by n - 1. Example: grid(400, 700, 31) gives 400, 410, ..., 700.
QVector<double> grid(double first, double last, int n)
{
    QVector<double> w(n);
    for (int i = 0; i < n; ++i)
        w[i] = first + (last - first) * i / (n - 1);
    return w;
}

// Lamp table with the same power every 10 nm from first up to last, both ends included when last -
// first is a multiple of 10; flatLamp(400, 700, 2.0) has 31 entries. Adding the step repeatedly
// stays exact for the whole-number ends used here.
QMap<double, double> flatLamp(double first, double last, double power)
{
    QMap<double, double> lamp;
    for (double w = first; w <= last; w += 10)
        lamp.insert(w, power);
    return lamp;
}

// Device record in the shape the page's spectrum slot receives: serial, wavelengths, raw counts
// and integration time in ms, with every other field left default. The page compares the serial
// with its own and ignores records from other devices.
SpectrumCommon::device_info record(const QString &serial, const QVector<double> &w,
                                   const QVector<double> &raw, double ms)
{
    SpectrumCommon::device_info info;
    info.serial_number = serial;
    info.wavelengths = w;
    info.raw_spectrum = raw;
    info.integration_time = ms;
    return info;
}

// Log lines of a page as "level|text".
struct LogRecorder
{
    // One entry per logMessage emission, in emission order; tests clear it between steps so they
    // compare only the lines of one action.
    QStringList lines;
    void attach(Form *form)
    {
        // The middle string argument of the signal is dropped; only the level number and the
        // message text are kept.
        QObject::connect(form, &Form::logMessage,
                         [this](SpectrumCommon::LOG_LEVEL level, QString, QString msg) {
                             lines << QString::number(level) + "|" + msg;
                         });
    }
};

void click(QWidget *parent, const char *name)
{
    // Finds a tool button by object name; on a missing button QVERIFY2 returns from this helper
    // with the test marked failed, and nothing is clicked.
    QToolButton *b = parent->findChild<QToolButton *>(name);
    QVERIFY2(b, name);
    // click() emits clicked synchronously, so the page's handler, with its log lines and signals,
    // has finished by the time this returns.
    b->click();
}

// A coefficient CSV of exactly `size` bytes: rows "100000,1e-3", "100001,1e-3", ...
// `rows` gets their number.
QByteArray coefficientCsvOfSize(qint64 size, int *rows)
{
    // The result must be exactly size bytes, since the import tests place it just below, at or one
    // byte above RegularFile::kGuiReadLimit and check the size with QFileInfo.
    return numberedLinesOfSize(size, QByteArray(), QByteArrayLiteral("1e-3"), rows);
}

// A well-formed .cal of exactly `size` bytes: as many (zero) pairs as fit, then the
// bytes left over, which the reader does not look at. `pairs` gets their number.
bool writeCalOfSize(const QString &path, qint64 size, int *pairs)
{
    // Layout: a quint32 count, n wavelength doubles, a second quint32 count, n coefficient
    // doubles, 8 + 16n bytes. n is what fits: for 4 MiB + 1 (4194305) it is 262143 pairs in
    // 4194296 bytes, leaving 9 bytes that resize pads.
    const quint32 n = quint32((size - 8) / 16);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&file);
    out << n;
    // Seeking past the end and writing the second count leaves the skipped wavelength area as zero
    // bytes, so every wavelength reads as 0.0; the coefficient area after it is zero-filled by
    // resize likewise.
    if (!file.seek(4 + qint64(n) * 8))
        return false;
    out << n;
    *pairs = int(n);
    // Succeeds only if the final length is exactly size; the bytes after the last pair are the
    // spare ones the reader skips.
    return file.resize(size) && file.size() == size;
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name without that suffix.
class TestCalibration : public QObject
{
    Q_OBJECT

private:
    // Owned per test: created in init and deleted in cleanup, which also removes the directory and
    // everything written into it.
    QTemporaryDir *tmp = nullptr;

    // Writes bytes to a file named name in the test's temporary directory, replacing any earlier
    // content, and returns its full path.
    QString writeText(const QString &name, const QByteArray &bytes)
    {
        const QString path = tmp->filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }
    // Whole content, or empty bytes when the file cannot be opened, so a missing file compares as
    // empty.
    QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        tmp = new QTemporaryDir;
        QVERIFY(tmp->isValid());
        // Every path the code under test builds through AppPaths, such as the config folder
        // holding calibration.cal, now lands inside this test's directory.
        AppPaths::setRootForTesting(tmp->path());
    }
    void cleanup()
    {
        // The handlers are process-wide and the tests' lambdas capture locals by reference;
        // clearing them keeps a finished test's lambdas from being called.
        UiSeam::setBoxHandler(nullptr);
        UiSeam::setFileHandler(nullptr);
        AppPaths::setRootForTesting(QString());
        delete tmp;
        tmp = nullptr;
    }

    // ---- lamp file ----
    // A file is taken whole or not at all: what the table held (300 nm) stays either way.
    void lampFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<double>>("keys");
        QTest::addColumn<int>("badLine"); // 0: read to its end
        QTest::newRow("plain") << QByteArray("400\t1.5\n\n500\t2\r\n600\t3e-3\n") << QList<double>{300, 400, 500, 600} << 0;
        QTest::newRow("header line") << QByteArray("wavelength\tpower\n400\t1\n") << QList<double>{300} << 1;
        QTest::newRow("three fields on line 5")
            << QByteArray("1\t1\n2\t1\n3\t1\n4\t1\n5\t1\t1\n6\t1\n") << QList<double>{300} << 5;
        QTest::newRow("comma separated") << QByteArray("400,1\n") << QList<double>{300} << 1;
        QTest::newRow("empty field") << QByteArray("400\t1\n500\t\n") << QList<double>{300} << 2;
        QTest::newRow("empty lines count") << QByteArray("400\t1\n\n\n500\tx\n") << QList<double>{300} << 4;
        QTest::newRow("infinite power") << QByteArray("400\t1\n500\tinf\n600\t1\n") << QList<double>{300} << 2;
        QTest::newRow("wavelength not a number") << QByteArray("nan\t1\n") << QList<double>{300} << 1;
        QTest::newRow("power overflows") << QByteArray("400\t1e999\n") << QList<double>{300} << 1;
    }
    void lampFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QList<double>, keys);
        QFETCH(int, badLine);
        QMap<double, double> table{{300, 7}};
        int reported = 0;
        // readLampFile returns true only when the whole file was read, and the reported line must
        // then still be 0. The pre-seeded 300 nm entry checks that a refused file adds nothing and
        // a good one merges rather than replaces.
        QCOMPARE(Form::readLampFile(writeText("lamp.txt", content), &table, &reported), badLine == 0);
        QCOMPARE(table.keys(), keys);
        QCOMPARE(table.value(300), 7.0);
        QCOMPARE(reported, badLine);
    }

    // A folder or FIFO chosen as the lamp file reads as a file that cannot be
    // opened: nothing added, no wait.
    void lampFileNotAFile_data()
    {
        // Both kinds are created at the path the lamp reader is given. The FIFO has no writer, and
        // a plain POSIX open for reading would wait for one; the test finishing shows the reader
        // does not.
        QTest::addColumn<bool>("fifo");
        QTest::newRow("folder") << false;
        QTest::newRow("fifo") << true;
    }
    void lampFileNotAFile()
    {
        QFETCH(bool, fifo);
        const QString path = tmp->filePath("lamp.txt");
        if (fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkdir(path));
        QMap<double, double> table{{400, 1}};
        // The call still reports success, with nothing read: the 400 nm entry is the only key
        // afterwards.
        QVERIFY(Form::readLampFile(path, &table));
        QCOMPARE(table.keys(), QList<double>{400});
    }

    void lampImportThroughPage()
    {
        Form form("SIM001");
        auto *lampTable = form.findChild<QTableWidget *>("tableWidgetLampFile");
        QVERIFY(lampTable);
        QString pick = writeText("a.txt", "400\t1\n500\t2\n600\t3\n");
        QStringList captions;
        // Stands in for the open-file dialog. It records caption and filter and returns whatever
        // pick holds at click time, so reassigning pick below chooses the next file.
        UiSeam::setFileHandler([&](const UiSeam::FileRequest &r) {
            captions << r.caption + "|" + r.filter;
            return pick;
        });
        click(&form, "toolButtonRadiometricCalibrationImportLampFile");
        // Exactly one dialog request per click, with this caption and the .txt filter.
        QCOMPARE(captions, QStringList{"打开一个文件|文本文件(*.txt)"});
        QCOMPARE(lampTable->rowCount(), 3);
        // Columns are the 1-based row number, the wavelength and the power in three-digit exponent
        // form: row 1 holds 500 nm with power 2 shown as "2.000e+00".
        QCOMPARE(lampTable->item(1, 0)->text(), QString("2"));
        QCOMPARE(lampTable->item(1, 1)->text(), QString("500"));
        QCOMPARE(lampTable->item(1, 2)->text(), QString("2.000e+00"));

        // A second file adds to the first; later powers win.
        pick = writeText("b.txt", "550\t9\n600\t4\n");
        click(&form, "toolButtonRadiometricCalibrationImportLampFile");
        // The merge keeps 400 and 500 from a.txt and adds 550, and 600 takes b.txt's 4 over
        // a.txt's 3; keys come back ascending, as QMap keeps them.
        QCOMPARE(form.lampTable().keys(), (QList<double>{400, 500, 550, 600}));
        QCOMPARE(form.lampTable().value(600), 4.0);
        QCOMPARE(lampTable->rowCount(), 4);

        // A bad line: nothing of that file is taken, the table keeps its rows, and the
        // page says which file and line.
        LogRecorder log;
        log.attach(&form);
        pick = writeText("c.txt", "700\t1\n800\t1\t1\n");
        click(&form, "toolButtonRadiometricCalibrationImportLampFile");
        QCOMPARE(form.lampTable().keys(), (QList<double>{400, 500, 550, 600}));
        QCOMPARE(lampTable->rowCount(), 4);
        QCOMPARE(log.lines, QStringList{"1|灯文件数据错误: c.txt, 第2行"});
    }

    // A lamp file read up to a bad last line used to put its powers into the computation
    // while the table went on showing the earlier file: the computed power must come
    // from the lamp the table shows.
    void rejectedLampFileChangesNoPower()
    {
        Form form("SIM001");
        // 31 pixels from 339.8 to 700 nm, about 12.0 nm apart, so the first pixel lies between the
        // lamp's 320 and 340 nm entries.
        const QVector<double> w = grid(339.8, 700, 31);
        form.setWavelengths(w);
        auto *lampTable = form.findChild<QTableWidget *>("tableWidgetLampFile");
        LogRecorder log;
        log.attach(&form);
        // Lamp text from 300 to 800 nm every 20 nm, 26 lines, with power scale * (61.57 + 0.01 *
        // (nm - 340)). At 340 nm and scale 1 that is 61.57, shown as "6.157e+01" in row 2 after
        // 300 and 320.
        auto lampText = [](double scale, const QByteArray &tail) {
            QByteArray t;
            for (int nm = 300; nm <= 800; nm += 20)
                t += QByteArray::number(nm) + "\t" + QByteArray::number(scale * (61.57 + 0.01 * (nm - 340)), 'g', 10) + "\n";
            return t + tail;
        };
        QString pick = writeText("lamp.txt", lampText(1, ""));
        UiSeam::setFileHandler([&](const UiSeam::FileRequest &) { return pick; });
        click(&form, "toolButtonRadiometricCalibrationImportLampFile");
        const QMap<double, double> first = form.lampTable();
        QCOMPARE(first.size(), 26);
        QCOMPARE(lampTable->item(2, 1)->text(), QString("340"));
        QCOMPARE(lampTable->item(2, 2)->text(), QString("6.157e+01"));

        // Same wavelengths at a thousand times the power, plus a three-field 27th line. The whole
        // file must be refused, so the table and the powers used later stay the first file's.
        pick = writeText("lamp1000.txt", lampText(1000, "810\t1\t1\n"));
        click(&form, "toolButtonRadiometricCalibrationImportLampFile");
        QCOMPARE(log.lines, QStringList{"1|灯文件数据错误: lamp1000.txt, 第27行"});
        QCOMPARE(form.lampTable(), first);
        QCOMPARE(lampTable->rowCount(), 26);
        QCOMPARE(lampTable->item(2, 2)->text(), QString("6.157e+01"));

        // 暗背景, 保存S0, 计算: the powers are the first file's.
        form.onSpectrumDataChanged(record("SIM001", w, QVector<double>(31, 100), 10));
        click(&form, "toolButtonRadiometricCalibrationDark");
        // Dark 100 and S0 1100 counts at 10 ms give 1000 counts of signal on every pixel.
        form.onSpectrumDataChanged(record("SIM001", w, QVector<double>(31, 1100), 10));
        click(&form, "toolButtonRadiometricCalibrationSaveS0");
        click(&form, "toolButtonRadiometricCalibrationMake");
        QVERIFY2(log.lines.contains("0|辐射校准已完成"), qPrintable(log.lines.join('\n')));
        const ParamsMap params = form.calibratingParams();
        QCOMPARE(params.size(), 31);
        // Power at 339.8 nm on the first file's curve is 61.57 + 0.01 * (339.8 - 340) = 61.568.
        // The scaled file would give about 61568, far outside the 0.01 tolerance.
        const double power = params.value(w.first()).lampPower;
        QVERIFY2(std::fabs(power - 61.568) < 0.01, qPrintable(QString::number(power, 'e', 4)));
        // Over 339.8 to 700 nm the first file's power runs from about 61.57 to 65.17, inside 60 to
        // 66; the scaled file would be above 60000 everywhere.
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            QVERIFY2(it.value().lampPower > 60 && it.value().lampPower < 66, qPrintable(QString::number(it.key())));
        auto *model = qobject_cast<InformationTableView *>(form.detailTable()->model());
        // Column 3 of the detail table shows the same power as a four-decimal exponent.
        QCOMPARE(model->text(0, 3), QString::number(power, 'e', 4));
    }

    // ---- computation ----
    void coefficientFixture()
    {
        // Lamp flat at 2.0 from 400 to 700 nm and 1 nm pixels from 200 to 1000 nm. Every pixel has
        // 4000 counts of signal except index 500 (700 nm), where S0 equals the dark.
        Form::calibration_input in;
        in.lampTable = flatLamp(400, 700, 2.0);
        in.wavelengths = grid(200, 1000, 801); // 1 nm pixels
        in.darkSpectrum = QVector<double>(801, 100.0);
        in.sourceSpectrum = QVector<double>(801, 4100.0);
        in.sourceSpectrum[500] = 100.0; // 700 nm: S0 equal to dark
        in.darkIntegrationTime = in.sourceIntegrationTime = 100.0;
        const Form::calibration_result r = Form::calibrate(in);
        QVERIFY(r.ok);
        QCOMPARE(r.coefficients.size(), 801);
        QCOMPARE(r.calibratingParams.size(), 801);
        // Pixels below 400 or from 700 up get no coefficient. At 700 the lamp still covers the
        // pixel, but zero signal gives a zero coefficient.
        for (int i = 0; i < 801; ++i) {
            const double w = in.wavelengths[i];
            const double c = r.coefficients.value(w);
            if (w < 400 || w >= 700) {
                QCOMPARE(c, 0.0);
                const Params p = r.calibratingParams.value(w);
                // A pixel without a coefficient has all four parameters zero, dark included, since
                // its dark of 100 would otherwise make this sum nonzero.
                QCOMPARE(p.dark + p.lampPower + p.sourceCounts + p.coefficient, 0.0);
            } else {
                // 100 ms * 0.001 * 2.0 / 4000 counts
                QVERIFY2(std::fabs(c - 5e-5) < 1e-12, qPrintable(QString::number(w)));
                const Params p = r.calibratingParams.value(w);
                QCOMPARE(p.dark, 100.0);
                QCOMPARE(p.sourceCounts, 4100.0);
                // The lamp power is interpolated, so it is compared within 1e-12 rather than
                // exactly.
                QVERIFY(std::fabs(p.lampPower - 2.0) < 1e-12);
            }
        }
    }

    void coefficientsUseTheNearestGridPoint()
    {
        // A lamp table as wide as any (390-5380 nm) and a 2048-pixel device: each pixel's
        // lamp power is the spline at the 0.01 nm grid point nearest to it, bit for bit.
        Form::calibration_input in;
        // 999 lamp points from 390 to 5380 nm every 5 nm: a Gaussian around 900 nm with a 10 %
        // ripple, so neighbouring resampled points differ and the wrong grid point would show.
        for (int w = 390; w <= 5380; w += 5)
            in.lampTable.insert(w, 1e-3 * std::exp(-std::pow((w - 900) / 400.0, 2)) * (1.0 + 0.1 * std::sin(w)));
        // Quadratic pixel wavelengths: pixel 0 at 339.8 nm, pixel 2047 at 339.8 + 720.75 - 42.74,
        // about 1017.8 nm.
        for (int i = 0; i < 2048; ++i)
            in.wavelengths << 339.8 + 0.3521 * i - 1.02e-5 * i * i;
        in.darkSpectrum = QVector<double>(2048, 1500.0);
        in.sourceSpectrum = QVector<double>(2048, 30000.0);
        in.darkIntegrationTime = in.sourceIntegrationTime = 10.0;
        const Form::calibration_result r = Form::calibrate(in);
        QVERIFY(r.ok);
        // The diagnostics give the interpolated lamp range with two decimals, spanning the whole
        // table rather than only the device's range.
        QVERIFY(r.diagnostics.contains("灯文件插值后波长的起止范围:390.00<--->5380.00"));

        // Rebuilds the expected powers on its own: a spline resampled at 0.01 nm steps, then for
        // each pixel the value at the nearest resampled key.
        const QMap<double, double> resampled = resampleSpline(in.lampTable, 0.01);
        const QVector<double> keys(resampled.keyBegin(), resampled.keyEnd());
        const QVector<double> values(resampled.begin(), resampled.end());
        // From the pixel nearest the table's start, which may lie just below it.
        const int firstUsed = binarySearchNearest(in.wavelengths.constData(), in.wavelengths.size(), 390.0);
        QVERIFY(firstUsed > 100);
        int used = 0;
        for (int i = 0; i < in.wavelengths.size(); ++i) {
            const double w = in.wavelengths[i];
            const Params p = r.calibratingParams.value(w);
            if (i < firstUsed) {
                QCOMPARE(p.lampPower, 0.0);
                continue;
            }
            const double lamp = values[binarySearchNearest(keys.constData(), keys.size(), w)];
            // Plain == rather than QCOMPARE or a tolerance: the computation must land on the same
            // grid point and so the same double.
            QVERIFY2(p.lampPower == lamp, qPrintable(QString::number(w, 'g', 17)));
            // The coefficient is 10 ms * 0.001 * lamp / (30000 - 1500) counts.
            QCOMPARE(r.coefficients.value(w), 10.0 * 0.001 * (lamp / 28500.0));
            ++used;
        }
        // 2048 - 143 = 1905 pixels, from 389.94 to about 1017.8 nm, are checked; the bound keeps
        // the loop from passing while checking almost nothing.
        QVERIFY(used > 1800);
    }

    void checkOrder_data()
    {
        // breakage picks how the good input is damaged. message is the error both checkInput and
        // calibrate must report, with empty meaning none.
        QTest::addColumn<int>("breakage");
        QTest::addColumn<QString>("message");
        QTest::newRow("fine") << 0 << "";
        QTest::newRow("no lamp") << 1 << "灯文件数据错误";
        QTest::newRow("no wavelengths") << 2 << "波长数据错误";
        QTest::newRow("no S0, no dark") << 3 << "定标光源数据错误";
        QTest::newRow("no dark") << 4 << "暗背景数据错误";
        QTest::newRow("lengths differ") << 5 << "定标光源数据或暗背景数据长度错误";
        QTest::newRow("two lamp points") << 6 << "灯文件数据错误";
        QTest::newRow("lamp NaN") << 7 << "灯文件数据错误";
        QTest::newRow("absurd lamp span") << 8 << "灯文件数据错误";
        QTest::newRow("integration times differ") << 9 << "暗背景与S0积分时间不一致(100.00ms / 200.00ms)";
        QTest::newRow("no overlap") << 10 << "灯文件波长范围与光谱仪波长范围无重叠";
        QTest::newRow("lamp powers overflow the spline") << 11 << "灯文件数据错误";
    }
    void checkOrder()
    {
        QFETCH(int, breakage);
        QFETCH(QString, message);
        Form::calibration_input in;
        in.lampTable = flatLamp(400, 700, 1.0);
        in.wavelengths = grid(300, 800, 101);
        in.darkSpectrum = QVector<double>(101, 1.0);
        in.sourceSpectrum = QVector<double>(101, 2.0);
        in.darkIntegrationTime = in.sourceIntegrationTime = 100;
        switch (breakage) {
        // Several rows break two inputs at once to pin which check runs first. With lamp and
        // wavelengths both gone the lamp error wins, with wavelengths and S0 gone the wavelength
        // error, and with S0 and dark gone the S0 error.
        case 1: in.lampTable.clear(); in.wavelengths.clear(); break;
        case 2: in.wavelengths.clear(); in.sourceSpectrum.clear(); break;
        case 3: in.sourceSpectrum.clear(); in.darkSpectrum.clear(); break;
        case 4: in.darkSpectrum.clear(); break;
        case 5: in.darkSpectrum.removeLast(); break;
        // Two lamp points are refused, while four-point tables pass elsewhere. A NaN power, a 1e9
        // nm key and differing integration times are each already reported by checkInput.
        case 6: in.lampTable = {{400, 1}, {700, 1}}; break;
        case 7: in.lampTable[500] = std::nan(""); break;
        case 8: in.lampTable.insert(1e9, 1); break;
        case 9: in.sourceIntegrationTime = 200; break;
        // A lamp from 900 to 1000 nm misses the 300 to 800 nm pixels entirely.
        case 10: in.lampTable = flatLamp(900, 1000, 1.0); break;
        // Alternating ±1e308 powers are all finite and pass checkInput; only the spline through
        // them overflows, so calibrate alone reports the lamp error.
        case 11: in.lampTable = {{400, 1e308}, {500, -1e308}, {600, 1e308}, {700, -1e308}}; break;
        }
        if (breakage != 11) // found only by the computation
            QCOMPARE(Form::checkInput(in), message);
        const Form::calibration_result r = Form::calibrate(in);
        QCOMPARE(r.ok, message.isEmpty());
        QCOMPARE(r.error, message);
        // A failed calibration carries no partial coefficients.
        if (!r.ok)
            QVERIFY(r.coefficients.isEmpty());
    }

    // ---- the page ----
    void pageFlow()
    {
        const QVector<double> w = grid(400, 700, 31);
        Form form("SIM001");
        form.setWavelengths(w);
        form.setInitialIntegrationTime(50);
        LogRecorder log;
        log.attach(&form);
        QSignalSpy coefficientsSpy(&form, &Form::radiometricCalibrationChanged);
        QSignalSpy paramsSpy(&form, &Form::radiometricCalibratingChanged);

        // With no spectrum received yet, the dark button and the save button each log one warning.
        click(&form, "toolButtonRadiometricCalibrationDark");
        click(&form, "toolButtonRadiometricCalibrationSave");
        QCOMPARE(log.lines, (QStringList{"1|未发现测量数据", "1|未发现辐射定标系数"}));
        log.lines.clear();

        // Another device's spectrum is not taken.
        form.onSpectrumDataChanged(record("OTHER", w, QVector<double>(31, 9), 50));
        // Lets any queued handling of the OTHER record run before checking that the dark button
        // still finds no data.
        QCoreApplication::processEvents();
        click(&form, "toolButtonRadiometricCalibrationDark");
        QCOMPARE(log.lines, QStringList{"1|未发现测量数据"});
        log.lines.clear();

        // Dark 100 and S0 1100 counts at 50 ms, with the lamp below flat at 4.0 from 300 to 800
        // nm, give 550 nm a coefficient of 50 * 0.001 * 4.0 / 1000 = 2e-4.
        form.onSpectrumDataChanged(record("SIM001", w, QVector<double>(31, 100), 50));
        click(&form, "toolButtonRadiometricCalibrationDark");
        form.onSpectrumDataChanged(record("SIM001", w, QVector<double>(31, 1100), 50));
        click(&form, "toolButtonRadiometricCalibrationSaveS0");
        QMap<double, double> lamp = flatLamp(300, 800, 4.0);
        QString lampPath = writeText("lamp.txt", [&] {
            QByteArray t;
            for (auto it = lamp.begin(); it != lamp.end(); ++it)
                t += QByteArray::number(it.key()) + "\t" + QByteArray::number(it.value()) + "\n";
            return t;
        }());
        UiSeam::setFileHandler([&](const UiSeam::FileRequest &) { return lampPath; });
        click(&form, "toolButtonRadiometricCalibrationImportLampFile");
        click(&form, "toolButtonRadiometricCalibrationMake");
        QCOMPARE(log.lines, (QStringList{"0|辐射校准暗背景已采集", "0|辐射校准S0已采集", "0|辐射定标计算中...",
                                         "0|辐射校准已完成"}));
        QCOMPARE(coefficientsSpy.count(), 0); // only a save publishes
        QCOMPARE(form.coefficients().size(), 31);
        QVERIFY(std::fabs(form.coefficients().value(550) - 50 * 0.001 * 4.0 / 1000) < 1e-12);

        // Row 0 is 400 nm: wavelength, dark and S0 with two decimals, then power and coefficient
        // as four-digit exponents.
        auto *model = qobject_cast<InformationTableView *>(form.detailTable()->model());
        QCOMPARE(model->rowCount(), 31);
        QCOMPARE(model->text(0, 0), QString("400.00"));
        QCOMPARE(model->text(0, 1), QString("100.00"));
        QCOMPARE(model->text(0, 2), QString("1100.00"));
        QCOMPARE(model->text(0, 3), QString("4.0000e+00"));
        QCOMPARE(model->text(0, 4), QString("2.0000e-04"));

        // Save: new file, then over a longer one after the question.
        log.lines.clear();
        QStringList boxes;
        QMessageBox::StandardButton answer = QMessageBox::Cancel;
        // Records each box as "title|text" and answers with answer, which is Cancel until it is
        // set to Yes further down.
        UiSeam::setBoxHandler([&](const UiSeam::BoxRequest &r) {
            boxes << r.title + "|" + r.text;
            return answer;
        });
        click(&form, "toolButtonRadiometricCalibrationSave");
        const QString cal = AppPaths::configFile("calibration.cal");
        // No file existed, so it is written without a question: two 4-byte counts plus 16 bytes
        // per pixel, 504 bytes for 31 pixels.
        QCOMPARE(readFile(cal).size(), 8 + 16 * 31);
        QVERIFY(boxes.isEmpty());
        QCOMPARE(log.lines, QStringList{"0|辐射定标系数已保存"});
        QCOMPARE(coefficientsSpy.count(), 1);
        QCOMPARE(paramsSpy.count(), 1);
        // The save emits both signals once, with the page's serial as the first argument and the
        // saved map as the second.
        QCOMPARE(coefficientsSpy.at(0).at(0).toString(), QString("SIM001"));
        using CoefficientMap = QMap<double, double>;
        QCOMPARE(coefficientsSpy.at(0).at(1).value<CoefficientMap>(), form.coefficients());
        QCOMPARE(paramsSpy.at(0).at(1).value<ParamsMap>().size(), 31);

        // A 100-pair file at the target makes the next save ask before replacing it. Declining
        // leaves its 1608 bytes in place and emits nothing.
        QVERIFY(ReferenceData::writeCalFile(cal, grid(1, 2, 100), QVector<double>(100, 1)));
        click(&form, "toolButtonRadiometricCalibrationSave"); // question declined
        QCOMPARE(boxes, QStringList{"警告|辐射定标系数已存在\n继续保存?"});
        QCOMPARE(readFile(cal).size(), 8 + 16 * 100);
        QCOMPARE(coefficientsSpy.count(), 1);

        answer = QMessageBox::Yes;
        click(&form, "toolButtonRadiometricCalibrationSave");
        QCOMPARE(readFile(cal).size(), 8 + 16 * 31);
        QVector<double> fw, fc;
        QCOMPARE(ReferenceData::readCalFile(cal, &fw, &fc), ReferenceData::CalReadStatus::Ok);
        // The file holds the page's pixels, and its coefficients are in ascending wavelength
        // order, as QMap::values returns them.
        QCOMPARE(fw, w);
        QCOMPARE(fc, form.coefficients().values().toVector());
        QCOMPARE(coefficientsSpy.count(), 2);

        // The target cannot be replaced: warned, nothing published.
        QFile::remove(cal);
        // A folder at the calibration path cannot be replaced by a file: the save logs a warning
        // and the emission count stays at 2.
        QDir().mkpath(cal);
        log.lines.clear();
        boxes.clear();
        click(&form, "toolButtonRadiometricCalibrationSave");
        QCOMPARE(log.lines, QStringList{"1|保存辐射定标系数错误"});
        QCOMPARE(coefficientsSpy.count(), 2);
    }

    void saveFailureOnNewFile()
    {
        Form form("SIM001");
        const QVector<double> w = grid(400, 700, 31);
        form.setWavelengths(w);
        form.onSpectrumDataChanged(record("SIM001", w, QVector<double>(31, 10), 20));
        click(&form, "toolButtonRadiometricCalibrationDark");
        form.onSpectrumDataChanged(record("SIM001", w, QVector<double>(31, 20), 20));
        click(&form, "toolButtonRadiometricCalibrationSaveS0");
        QString lampPath = writeText("lamp.txt", "400\t1\n500\t1\n600\t1\n700\t1\n");
        UiSeam::setFileHandler([&](const UiSeam::FileRequest &) { return lampPath; });
        click(&form, "toolButtonRadiometricCalibrationImportLampFile");
        click(&form, "toolButtonRadiometricCalibrationMake");
        QCOMPARE(form.coefficients().size(), 31);

        // A plain file where the config folder should be: the save cannot happen.
        QFile blocker(AppPaths::configDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QStringList boxes;
        UiSeam::setBoxHandler([&](const UiSeam::BoxRequest &r) {
            boxes << r.title + "|" + r.text;
            return QMessageBox::Yes;
        });
        QSignalSpy spy(&form, &Form::radiometricCalibrationChanged);
        click(&form, "toolButtonRadiometricCalibrationSave");
        QCOMPARE(boxes, QStringList{"警告|保存辐射定标系数错误"});
        QCOMPARE(spy.count(), 0);
    }

    void pageRefusals()
    {
        const QVector<double> w = grid(400, 700, 31);
        Form form("SIM001");
        form.setWavelengths(w);
        LogRecorder log;
        log.attach(&form);
        QString lampPath = writeText("lamp.txt", "400\t1\n500\t1\n600\t1\n700\t1\n");
        UiSeam::setFileHandler([&](const UiSeam::FileRequest &) { return lampPath; });
        click(&form, "toolButtonRadiometricCalibrationImportLampFile");

        // Lamp loaded but no dark or S0: the S0 error is logged, then the level-0 line that closes
        // a failed computation.
        click(&form, "toolButtonRadiometricCalibrationMake");
        QCOMPARE(log.lines, (QStringList{"1|定标光源数据错误", "0|辐射校准异常"}));

        // Dark at 20 ms, S0 at 40 ms: the computation is refused.
        log.lines.clear();
        form.onSpectrumDataChanged(record("SIM001", w, QVector<double>(31, 10), 20));
        click(&form, "toolButtonRadiometricCalibrationDark");
        form.onSpectrumDataChanged(record("SIM001", w, QVector<double>(31, 20), 40));
        click(&form, "toolButtonRadiometricCalibrationSaveS0");
        click(&form, "toolButtonRadiometricCalibrationMake");
        // mid(2) skips the two capture lines. The refusal names both times with two decimals, dark
        // first.
        QCOMPARE(log.lines.mid(2), (QStringList{"1|暗背景与S0积分时间不一致(20.00ms / 40.00ms)", "0|辐射校准异常"}));
        QVERIFY(form.coefficients().isEmpty());
    }

    // A computation that gives no pixel a coefficient is no calibration: it is refused,
    // and what was computed before (and what a save would write) stays.
    void noCoefficientIsRefused_data()
    {
        // Two ways to get no coefficient anywhere: S0 of 10 against a dark of 10, or an all-zero
        // lamp. The import accepts the all-zero lamp, and its warning only comes after the
        // computation's start line.
        QTest::addColumn<QByteArray>("lamp");
        QTest::addColumn<double>("s0");
        QTest::addColumn<QString>("warning");
        const QByteArray flat("400\t1\n500\t1\n600\t1\n700\t1\n");
        QTest::newRow("S0 equal to the dark") << flat << 10.0 << "S0与暗背景无差异,未得到辐射定标系数";
        QTest::newRow("lamp powers all zero") << QByteArray("400\t0\n500\t0\n600\t0\n700\t0\n") << 30.0
                                              << "灯文件数据错误";
    }
    void noCoefficientIsRefused()
    {
        QFETCH(QByteArray, lamp);
        QFETCH(double, s0);
        QFETCH(QString, warning);
        const QVector<double> w = grid(400, 700, 31);
        const QString cal = AppPaths::configFile("calibration.cal");
        QVERIFY(QDir().mkpath(AppPaths::configDir()));
        // A known good calibration.cal with 0.25 coefficients, whose bytes must survive a refused
        // computation.
        QVERIFY(ReferenceData::writeCalFile(cal, w, QVector<double>(31, 0.25)));
        const QByteArray good = readFile(cal);
        int boxes = 0;
        UiSeam::setBoxHandler([&](const UiSeam::BoxRequest &) {
            ++boxes;
            return QMessageBox::Yes;
        });

        Form form("SIM001");
        form.setWavelengths(w);
        LogRecorder log;
        log.attach(&form);
        const QString badLamp = writeText("bad-lamp.txt", lamp);
        const QString goodLamp = writeText("lamp.txt", "400\t1\n500\t1\n600\t1\n700\t1\n");
        form.onSpectrumDataChanged(record("SIM001", w, QVector<double>(31, 10), 20));
        click(&form, "toolButtonRadiometricCalibrationDark");
        // Loads the lamp file (over what was loaded), records S0 and computes; the log lines.
        auto compute = [&](const QString &lampPath, double counts) {
            // The handler captures lampPath by value, so it stays valid after the compute call
            // returns.
            UiSeam::setFileHandler([lampPath](const UiSeam::FileRequest &) { return lampPath; });
            click(&form, "toolButtonRadiometricCalibrationImportLampFile");
            form.onSpectrumDataChanged(record("SIM001", w, QVector<double>(31, counts), 20));
            click(&form, "toolButtonRadiometricCalibrationSaveS0");
            log.lines.clear();
            click(&form, "toolButtonRadiometricCalibrationMake");
            return log.lines;
        };
        // A refused computation logs the start line, the row's warning, then the failure line.
        const QStringList refused{"0|辐射定标计算中...", "1|" + warning, "0|辐射校准异常"};

        QCOMPARE(compute(badLamp, s0), refused);
        QVERIFY(form.coefficients().isEmpty());
        log.lines.clear();
        // After a refusal there is nothing to save: the existing file keeps its bytes and no
        // overwrite question is asked.
        click(&form, "toolButtonRadiometricCalibrationSave");
        QCOMPARE(log.lines, QStringList{"1|未发现辐射定标系数"});
        QCOMPARE(readFile(cal), good);
        QCOMPARE(boxes, 0);

        // A good S0 over a good lamp: 20 ms * 0.001 * 1 / 20 counts.
        QCOMPARE(compute(goodLamp, 30), (QStringList{"0|辐射定标计算中...", "0|辐射校准已完成"}));
        const QMap<double, double> computed = form.coefficients();
        QCOMPARE(computed.size(), 31);
        for (double c : computed)
            QVERIFY2(std::fabs(c - 1e-3) < 1e-12, qPrintable(QString::number(c)));
        auto *model = qobject_cast<InformationTableView *>(form.detailTable()->model());
        // Row 15 is 550 nm, the middle of the 31 pixels: 20 ms * 0.001 * 1 / (30 - 10) = 1e-3.
        QCOMPARE(model->text(15, 4), QString("1.0000e-03"));

        // The refused computation again: the good result stays, in the table and on saving.
        QCOMPARE(compute(badLamp, s0), refused);
        // The bad lamp is imported over the good one here, so for the all-zero row the lamp table
        // itself holds zeros. Only the computed result and the detail table must stay.
        QCOMPARE(form.coefficients(), computed);
        QCOMPARE(model->text(15, 4), QString("1.0000e-03"));
        QSignalSpy published(&form, &Form::radiometricCalibrationChanged);
        click(&form, "toolButtonRadiometricCalibrationSave");
        // The earlier file exists, so the save asks once; the file then holds the kept result, not
        // the 0.25 coefficients.
        QCOMPARE(boxes, 1); // the overwrite question
        QVector<double> fw, fc;
        QCOMPARE(ReferenceData::readCalFile(cal, &fw, &fc), ReferenceData::CalReadStatus::Ok);
        QCOMPARE(fc, computed.values().toVector());
        QCOMPARE(published.count(), 1);
    }

    void clicksIgnoredWhileComputing()
    {
        const QVector<double> w = grid(400, 700, 31);
        Form form("SIM001");
        form.setWavelengths(w);
        QString lampPath = writeText("lamp.txt", "400\t1\n500\t1\n600\t1\n700\t1\n");
        UiSeam::setFileHandler([&](const UiSeam::FileRequest &) { return lampPath; });
        click(&form, "toolButtonRadiometricCalibrationImportLampFile");
        form.onSpectrumDataChanged(record("SIM001", w, QVector<double>(31, 10), 20));
        click(&form, "toolButtonRadiometricCalibrationDark");
        form.onSpectrumDataChanged(record("SIM001", w, QVector<double>(31, 20), 20));
        click(&form, "toolButtonRadiometricCalibrationSaveS0");

        LogRecorder log;
        log.attach(&form);
        bool reentered = false;
        // Connected after LogRecorder, so the recorder takes the start line first; the nested
        // clicks then run inside that same emit while the computation is in progress.
        connect(&form, &Form::logMessage, [&](SpectrumCommon::LOG_LEVEL, QString, QString msg) {
            if (msg == "辐射定标计算中..." && !reentered) {
                reentered = true;
                QVERIFY(form.isComputing());
                // Neither nested click may act. A save now would find no coefficients and log that
                // warning, and a second computation would log its own start line, yet only two
                // lines appear.
                click(&form, "toolButtonRadiometricCalibrationMake");
                click(&form, "toolButtonRadiometricCalibrationSave");
            }
        });
        QSignalSpy spy(&form, &Form::radiometricCalibrationChanged);
        click(&form, "toolButtonRadiometricCalibrationMake");
        QCOMPARE(log.lines, (QStringList{"0|辐射定标计算中...", "0|辐射校准已完成"}));
        // No save went through, so nothing was published.
        QCOMPARE(spy.count(), 0);
        QVERIFY(!form.isComputing());
    }

    void livePlotAndDefaultView()
    {
        const QVector<double> w = grid(400, 700, 4);
        Form form("SIM001");
        form.setWavelengths(w);
        auto *plot = form.findChild<XCustomPlot *>("widgetRadiometricCalibrationPlot");
        QVERIFY(plot);
        // The x axis takes the first and last wavelength as soon as wavelengths are set.
        QCOMPARE(plot->xAxis->range().lower, 400.0);
        QCOMPARE(plot->xAxis->range().upper, 700.0);

        form.onSpectrumDataChanged(record("SIM001", w, {10, 20, 30, 40}, 20));
        QCOMPARE(plot->graph(0)->data()->size(), 4);
        QCOMPARE(plot->graph(0)->data()->at(3)->value, 40.0);
        // Once a dark is held, the plot shows counts minus dark and relabels the y axis.
        click(&form, "toolButtonRadiometricCalibrationDark");
        QCOMPARE(plot->yAxis->label(), QString("Scope - Dark[ADC Counts]"));
        // A spectrum with one extra pixel: the extra one is not read.
        form.onSpectrumDataChanged(record("SIM001", w, {15, 30, 45, 60, 75}, 20));
        // Dark 10, 20, 30, 40 subtracted from 15, 30, 45, 60 leaves 10 at pixel 1 and 20 at pixel
        // 3; the fifth count is dropped.
        QCOMPARE(plot->graph(0)->data()->size(), 4);
        QCOMPARE(plot->graph(0)->data()->at(1)->value, 10.0);
        QCOMPARE(plot->graph(0)->data()->at(3)->value, 20.0);

        // After zooming away, reverseReplot restores the default view: x over the wavelength span
        // and y from -3000 to 200000.
        plot->xAxis->setRange(450, 500);
        plot->yAxis->setRange(0, 10);
        emit plot->reverseReplot();
        QCOMPARE(plot->xAxis->range().lower, 400.0);
        QCOMPARE(plot->xAxis->range().upper, 700.0);
        QCOMPARE(plot->yAxis->range().lower, -3000.0);
        QCOMPARE(plot->yAxis->range().upper, 200000.0);

        // A page given no wavelengths falls back to an x range ending at 2048.
        Form empty("X");
        auto *emptyPlot = empty.findChild<XCustomPlot *>("widgetRadiometricCalibrationPlot");
        emit emptyPlot->reverseReplot();
        QCOMPARE(emptyPlot->xAxis->range().upper, 2048.0);
    }

    // The simulator looks at its halogen lamp: a calibration made from the lamp's
    // table turns a later exposure, at another integration time, into that power.
    void endToEndHalogen()
    {
        SimulatedDevice device;
        // The configuration is installed before the Wrapper is created, so the one device opened
        // below uses it, averaging 16 scans.
        device.scans_to_average = 16;
        SimulationConfig config;
        config.speed_factor = 0;
        config.devices = {device};
        Wrapper::setSimulationConfig(config);
        SimulatedLight halogen;
        halogen.kind = SimulatedLight::Halogen;
        halogen.temperature_k = 3000;
        halogen.intensity = 2000;
        SimulatedLight dark;
        dark.kind = SimulatedLight::Dark;

        Wrapper driver;
        QCOMPARE(driver.openAllSpectrometers(), 1);
        const QString serial = driver.getSerialNumber(0).getASCII();
        const DoubleArray wArray = driver.getWavelengths(0);
        const QVector<double> w(wArray.getDoubleValues(), wArray.getDoubleValues() + wArray.getLength());
        // Sets the light and the integration time, passed to the driver as ms * 1000, takes one
        // spectrum and wraps it with the device's wavelengths and the time in ms.
        auto expose = [&](const SimulatedLight &light, int ms) {
            Wrapper::setSimulatedLight(0, light);
            driver.setIntegrationTime(0, ms * 1000);
            const DoubleArray a = driver.getSpectrum(0);
            return record(serial, w, QVector<double>(a.getDoubleValues(), a.getDoubleValues() + a.getLength()), ms);
        };

        // Lamp table: 1.5e-3 W/nm at the shape's maximum, 5 nm steps.
        QByteArray lampText;
        // The lamp table follows the simulated halogen's own shape scaled by 1.5e-3, from 380 to
        // 1050 nm every 5 nm, so the true power at each wavelength is known.
        for (int l = 380; l <= 1050; l += 5)
            lampText += QByteArray::number(l) + "\t" + QByteArray::number(1.5e-3 * halogen.shape(l), 'g', 10) + "\n";
        const QString lampPath = writeText("halogen.txt", lampText);
        UiSeam::setFileHandler([&](const UiSeam::FileRequest &) { return lampPath; });

        Form form(serial);
        form.setWavelengths(w);
        form.setInitialIntegrationTime(10);
        LogRecorder log;
        log.attach(&form);
        click(&form, "toolButtonRadiometricCalibrationImportLampFile");
        form.onSpectrumDataChanged(expose(dark, 10));
        click(&form, "toolButtonRadiometricCalibrationDark");
        form.onSpectrumDataChanged(expose(halogen, 10));
        click(&form, "toolButtonRadiometricCalibrationSaveS0");
        // Calibrated at 10 ms; the save writes calibration.cal under the test's AppPaths root,
        // which loadAll reads next.
        click(&form, "toolButtonRadiometricCalibrationMake");
        click(&form, "toolButtonRadiometricCalibrationSave");
        QVERIFY2(log.lines.endsWith("0|辐射定标系数已保存"), qPrintable(log.lines.join("; ")));

        // What the main window loads at the next start.
        SpectrumCommon::device_info info = expose(halogen, 25);
        info.dark = expose(dark, 25).raw_spectrum;
        const ReferenceData::StartupTables tables = ReferenceData::loadAll(&info);
        QVERIFY2(tables.log.contains("已加载辐射定标系数"), qPrintable(tables.log.join("; ")));
        QCOMPARE(info.calibration.size(), w.size());
        // Fills info.power from the raw spectrum, dark and loaded coefficients, one value per
        // pixel.
        QVERIFY(SpectrumWorker::processSpectrum(info));
        QCOMPARE(info.power.size(), w.size());

        int checked = 0;
        double worst = 0;
        for (int i = 0; i < w.size(); ++i) {
            // Only 420 to 1000 nm is checked, inside the 380 to 1050 nm lamp table with room at
            // both ends.
            if (w[i] < 420 || w[i] > 1000)
                continue;
            const double truth = 1.5e-3 * halogen.shape(w[i]);
            worst = std::max(worst, std::fabs(info.power[i] / truth - 1));
            ++checked;
        }
        // worst is the largest |measured / truth - 1| over the checked pixels, so 0.03 means
        // within 3 %.
        QVERIFY(checked > 1000);
        QVERIFY2(worst < 0.03, qPrintable(QString("worst relative error %1").arg(worst)));
        // Outside the lamp table there is no calibration.
        QCOMPARE(info.calibration.first(), 0.0);
        // Restores the default simulation so later tests do not open this configuration.
        Wrapper::resetSimulationConfig();
    }

    // ---- coefficient table model, delegate and page ----
    void tableModel()
    {
        InformationTableView model;
        QTableView view;
        view.setModel(&model);
        // Writing row 2 grows the model to 3 rows; cells never written read as empty strings.
        Form::setTableCell(&view, 2, 4, "x");
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.data(model.index(2, 4)).toString(), QString("x"));
        QCOMPARE(model.data(model.index(0, 4)).toString(), QString(""));
        // Column 5 lies beyond the model's 5 columns, so the write is dropped. The model is flat,
        // with no child rows.
        Form::setTableCell(&view, 0, 5, "ignored");
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);

        QStringList headers, tips;
        for (int c = 0; c < 5; ++c) {
            headers << model.headerData(c, Qt::Horizontal).toString();
            tips << model.data(model.index(0, c), Qt::ToolTipRole).toString();
        }
        // Headers are short labels; the cells' tooltips carry longer ones.
        QCOMPARE(headers, (QStringList{"波长", "暗背景", "光强度", "光功率", "系数"}));
        QCOMPARE(tips, (QStringList{"波长", "暗背景", "定标光源相对强", "定标光源光功率", "辐射定标系数"}));
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        // The model is read-only: nothing is editable, setData is refused for both roles and for a
        // row that does not exist, and that row's data is invalid.
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(!model.setData(model.index(0, 0), "y", Qt::DisplayRole));
        QVERIFY(!model.setData(model.index(9, 0), "y", Qt::EditRole));
        QVERIFY(!model.data(model.index(9, 0)).isValid());
    }

    void delegateSquare()
    {
        InformationTableView model;
        model.ensureRowCount(1);
        InformationItemDelegate delegate;
        QStyleOptionViewItem option;
        // A 120 x 30 cell at (100, 50).
        option.rect = QRect(100, 50, 120, 30);
        const QModelIndex index = model.index(0, 0);
        auto send = [&](QEvent::Type type, QPoint pos) {
            QMouseEvent e(type, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            return delegate.editorEvent(&e, &model, option, index);
        };
        // A left-button release at (120, 60), 20 px into the cell, and a move at (134, 74) are
        // taken. A press at the same point and a release at (200, 60), 100 px in, are not.
        QVERIFY(send(QEvent::MouseButtonRelease, QPoint(120, 60)));
        QVERIFY(send(QEvent::MouseMove, QPoint(134, 74)));
        QVERIFY(!send(QEvent::MouseButtonPress, QPoint(120, 60)));
        QVERIFY(!send(QEvent::MouseButtonRelease, QPoint(200, 60)));
    }

    void infoPageFillAndRefill()
    {
        RadiometricCalibrationInfoForm page;
        ParamsMap data;
        for (int i = 0; i < 5; ++i)
            data.insert(400 + i * 0.5, Params{100.4 + i, 2.5e-3, 4000.6, 6.25e-5});
        page.setCalibratingData(data);
        InformationTableView *model = page.model();
        QCOMPARE(model->rowCount(), 5);
        QStringList row1;
        for (int c = 0; c < 5; ++c)
            row1 << model->text(1, c);
        // Dark and S0 are rounded to whole counts (101.4 to "101", 4000.6 to "4001"), the
        // wavelength has two decimals, and power and coefficient are four-digit exponents.
        QCOMPARE(row1, (QStringList{"400.50", "101", "4001", "2.5000e-03", "6.2500e-05"}));

        // A shorter calibration leaves no stale rows behind.
        // lastKey() refers into the node that remove() frees: take a copy first.
        for (int i = 0; i < 2; ++i) {
            const double last = data.lastKey();
            data.remove(last);
        }
        // Refilled with 400, 400.5 and 401 nm; the model shrinks to 3 rows instead of keeping the
        // old last two.
        page.setCalibratingData(data);
        QCOMPARE(model->rowCount(), 3);
    }

    void infoPageFiles()
    {
        RadiometricCalibrationInfoForm page;
        ParamsMap data;
        for (int i = 0; i < 3; ++i)
            data.insert(400 + i * 1.25, Params{1, 2, 3, 1.234567e-4 * (i + 1)});
        page.setCalibratingData(data);

        const QString csv = tmp->filePath("out.csv");
        QVERIFY(page.exportFile(csv));
        // Each CSV line is the wavelength with two decimals, the coefficient as the table shows
        // it, then a trailing comma: 1.234567e-4 becomes 1.2346e-04.
        QCOMPARE(readFile(csv), QByteArray("400.00,1.2346e-04,\n401.25,2.4691e-04,\n402.50,3.7037e-04,\n"));
        const QString cal = tmp->filePath("out.cal");
        QVERIFY(page.exportFile(cal));
        // The .cal holds the rounded table values, not the full-precision coefficients the data
        // started with.
        QCOMPARE(readFile(cal), ReferenceData::encodeCal({400, 401.25, 402.5}, {1.2346e-04, 2.4691e-04, 3.7037e-04}));

        RadiometricCalibrationInfoForm other;
        // Each file replaces a 4-row table with 3 rows. Only wavelength and coefficient come back,
        // so the dark column is empty.
        for (const QString &path : {csv, cal}) {
            other.setCalibratingData({{1, Params{}}, {2, Params{}}, {3, Params{}}, {4, Params{}}});
            QVERIFY(other.importFile(path));
            QCOMPARE(other.model()->rowCount(), 3);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(other.model()->text(i, 0), page.model()->text(i, 0));
                QCOMPARE(other.model()->text(i, 4), page.model()->text(i, 4));
                QCOMPARE(other.model()->text(i, 1), QString());
            }
        }

        // Blank and one-field CSV lines are skipped.
        QVERIFY(other.importFile(writeText("gaps.csv", "500.00,1e-3,\n\nnoise\n600.00,2e-3\n")));
        // "500.00,1e-3," and "600.00,2e-3" are taken, the second without a trailing comma. The
        // coefficient cell keeps the file's text "2e-3" instead of reformatting it.
        QCOMPARE(other.model()->rowCount(), 2);
        QCOMPARE(other.model()->text(1, 4), QString("2e-3"));

        // Refused imports leave the table as it was.
        QFile::copy(cal, tmp->filePath("upper.CAL"));
        // The suffix check is case-sensitive: the same bytes named .CAL are refused.
        QVERIFY(!other.importFile(tmp->filePath("upper.CAL")));
        QVERIFY(!other.importFile(writeText("bad.cal", "\xff\xff\xff\xff\x00")));
        // A missing file is refused too, and all three refusals leave the two rows from gaps.csv.
        QVERIFY(!other.importFile(tmp->filePath("missing.csv")));
        QCOMPARE(other.model()->rowCount(), 2);

        // Empty table.
        RadiometricCalibrationInfoForm empty;
        QVERIFY(empty.exportFile(tmp->filePath("e.cal")));
        // An empty .cal is just its two zero counts, 8 bytes; an empty CSV has no bytes at all.
        QCOMPARE(readFile(tmp->filePath("e.cal")), QByteArray(8, '\0'));
        QVERIFY(empty.exportFile(tmp->filePath("e.csv")));
        QCOMPARE(readFile(tmp->filePath("e.csv")), QByteArray());
    }

    // A table imported from CSV shows its cells as text. Exported as .cal, a cell that
    // is no finite number would become 0, NaN or inf, and the import would then refuse
    // the file: such an export writes nothing and says so.
    void infoPageCalExportRefusesNonNumbers_data()
    {
        // Each row puts one unusable cell into the middle line of an otherwise good CSV; the
        // import accepts it because CSV cells are kept as text.
        QTest::addColumn<QByteArray>("row"); // the second CSV line
        QTest::newRow("wavelength is text") << QByteArray("abc,2.0000e-04,");
        QTest::newRow("coefficient is text") << QByteArray("401.00,n/a,");
        QTest::newRow("coefficient nan") << QByteArray("401.00,nan,");
        QTest::newRow("wavelength inf") << QByteArray("inf,2.0000e-04,");
        QTest::newRow("coefficient overflows") << QByteArray("401.00,1e999,");
        QTest::newRow("empty coefficient") << QByteArray("401.00,,");
    }
    void infoPageCalExportRefusesNonNumbers()
    {
        QFETCH(QByteArray, row);
        RadiometricCalibrationInfoForm page;
        QVERIFY(page.importFile(writeText("in.csv", "400.00,1.0000e-04,\n" + row + "\n402.00,3.0000e-04,\n")));
        QCOMPARE(page.model()->rowCount(), 3);
        QDir().mkpath(tmp->filePath("out"));
        const QString cal = tmp->filePath("out/table.cal");
        QStringList boxes;
        UiSeam::setBoxHandler([&](const UiSeam::BoxRequest &r) {
            boxes << r.title + "|" + r.text;
            return QMessageBox::Ok;
        });
        UiSeam::setFileHandler([&](const UiSeam::FileRequest &) { return cal; });
        click(&page, "toolButtonCalibrationExport");
        // The export warns with the target path and leaves the out folder empty, with no partial
        // or temporary file.
        QCOMPARE(boxes, QStringList{"警告|导出辐射定标系数失败\n" + cal});
        QCOMPARE(folderEntries(tmp->filePath("out")), QStringList());
    }

    // Only a regular file up to the GUI read limit (4 MiB) is imported: a FIFO would
    // block the program, a huge table freeze it. Each is refused at once and the table
    // stays as it was.
    void infoPageImportRefusesNonFiles_data()
    {
        // Six rows: a FIFO, a folder and a file one byte over the limit, each under a .csv and a
        // .cal name so both import paths are covered.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("suffix");
        for (const char *kind : {"fifo", "folder", "one byte over the limit"})
            for (const char *suffix : {"csv", "cal"})
                QTest::newRow(qPrintable(QStringLiteral("%1 .%2").arg(kind, suffix))) << kind << suffix;
    }
    void infoPageImportRefusesNonFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, suffix);
        const QString path = tmp->filePath("table." + suffix);
        if (kind == "fifo") {
            // The FIFO has no writer, and opening it for reading would wait for one; the refusal
            // must not wait on it.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkdir(path));
        } else if (suffix == "csv") {
            // Good rows to the end: the file would import if it were read at all.
            int rows = 0;
            writeText("table.csv", coefficientCsvOfSize(RegularFile::kGuiReadLimit + 1, &rows));
            QCOMPARE(QFileInfo(path).size(), RegularFile::kGuiReadLimit + 1);
        } else {
            int pairs = 0;
            // The .cal is well formed, 262143 pairs with 9 spare bytes; only its size puts it
            // over.
            QVERIFY(writeCalOfSize(path, RegularFile::kGuiReadLimit + 1, &pairs));
        }
        RadiometricCalibrationInfoForm page;
        // Two known rows; after each refusal the second must still be 500 nm with coefficient 5.
        page.setCalibratingData({{400, Params{1, 2, 3, 4}}, {500, Params{1, 2, 3, 5}}});
        QVERIFY(!page.importFile(path));
        QCOMPARE(page.model()->rowCount(), 2);
        QCOMPARE(page.model()->text(1, 0), QString("500.00"));
        QCOMPARE(page.model()->text(1, 4), QString("5.0000e+00"));
    }

    // Up to the limit a table is imported whole, to its last row.
    void infoPageImportUpToTheLimit_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<qint64>("size");
        // Pins the limit at 4 MiB, 4194304 bytes, which the sizes below are built from.
        QCOMPARE(RegularFile::kGuiReadLimit, qint64(4) * 1024 * 1024);
        for (const char *suffix : {"csv", "cal"}) {
            QTest::newRow(qPrintable(QStringLiteral("just below, .%1").arg(suffix)))
                << suffix << RegularFile::kGuiReadLimit - 1;
            QTest::newRow(qPrintable(QStringLiteral("at the limit, .%1").arg(suffix)))
                << suffix << RegularFile::kGuiReadLimit;
        }
    }
    void infoPageImportUpToTheLimit()
    {
        QFETCH(QString, suffix);
        QFETCH(qint64, size);
        const QString path = tmp->filePath("table." + suffix);
        int rows = 0;
        if (suffix == "csv")
            writeText("table.csv", coefficientCsvOfSize(size, &rows));
        else
            QVERIFY(writeCalOfSize(path, size, &rows));
        QCOMPARE(QFileInfo(path).size(), size);
        RadiometricCalibrationInfoForm page;
        QVERIFY(page.importFile(path));
        QCOMPARE(page.model()->rowCount(), rows);
        if (suffix == "csv") {
            // The last CSV row is numbered 100000 + rows - 1, showing that the table took every
            // row to the file's end.
            QCOMPARE(page.model()->text(rows - 1, 0), QString::number(100000 + rows - 1));
            QCOMPARE(page.model()->text(rows - 1, 4).trimmed(), QString("1e-3"));
        } else {
            // Every .cal pair is zero, so the last row shows 0.00 and 0.0000e+00.
            QCOMPARE(page.model()->text(rows - 1, 0), QString("0.00"));
            QCOMPARE(page.model()->text(rows - 1, 4), QString("0.0000e+00"));
        }
    }

    void infoPageButtons()
    {
        RadiometricCalibrationInfoForm page;
        page.setCalibratingData({{500, Params{1, 2, 3, 4}}});
        QStringList boxes;
        UiSeam::setBoxHandler([&](const UiSeam::BoxRequest &r) {
            boxes << r.title;
            return QMessageBox::Ok;
        });
        // A pick without a suffix is exported as CSV with ".csv" appended, matching the first
        // filter in the list.
        QString pick = tmp->filePath("noext");
        QStringList requests;
        UiSeam::setFileHandler([&](const UiSeam::FileRequest &r) {
            requests << r.caption + "|" + r.filter;
            return pick;
        });
        click(&page, "toolButtonCalibrationExport");
        QCOMPARE(requests, QStringList{"导出文件|CSV文件 (*.csv);;文本文件 (*.cal)"});
        QCOMPARE(readFile(pick + ".csv"), QByteArray("500.00,4.0000e+00,\n"));
        QVERIFY(boxes.isEmpty());

        // A failed export is reported.
        pick = tmp->filePath("folder.csv");
        // A folder named folder.csv blocks the write, and the failure is shown in a warning box.
        QDir().mkpath(pick);
        click(&page, "toolButtonCalibrationExport");
        QCOMPARE(boxes, QStringList{"警告"});

        pick = writeText("in.csv", "1.00,2.0000e+00,\n3.00,4.0000e+00,\n");
        requests.clear();
        // Import uses its own caption and lists .cal first; the two CSV rows replace the single
        // 500 nm row.
        click(&page, "toolButtonCalibrationImport");
        QCOMPARE(requests, QStringList{"打开文件|CAL 文件 (*.cal);;CSV (*.csv)"});
        QCOMPARE(page.model()->rowCount(), 2);
        QCOMPARE(page.model()->text(1, 0), QString("3.00"));
    }

    // 导出 onto a disk that fills up: the warning, and the earlier table stays whole.
    void infoPageExportOnAFullDisk_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("rows");
        // 300 rows stay under 16 KiB and 1500 rows go over in both formats: 19-byte CSV lines give
        // 5700 and 28500 bytes, and .cal gives 4808 and 24008.
        for (const char *suffix : {"csv", "cal"})
            for (int rows : {300, 1500})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 rows").arg(suffix).arg(rows))) << suffix << rows;
    }
    void infoPageExportOnAFullDisk()
    {
        QFETCH(QString, suffix);
        QFETCH(int, rows);
        RadiometricCalibrationInfoForm page;
        ParamsMap data;
        for (int i = 0; i < rows; ++i)
            data.insert(380 + i * 0.25, Params{1, 2, 3, 1.234567e-4 * (i + 1)});
        page.setCalibratingData(data);
        QStringList boxes;
        UiSeam::setBoxHandler([&](const UiSeam::BoxRequest &r) {
            boxes << r.text;
            return QMessageBox::Ok;
        });
        const QString path = tmp->filePath("table." + suffix);
        UiSeam::setFileHandler([&](const UiSeam::FileRequest &) { return path; });

        click(&page, "toolButtonCalibrationExport");
        const QByteArray whole = fileBytes(path);
        QCOMPARE(whole.size() > 16 * 1024, rows == 1500);
        const QByteArray earlier(20000, '5');
        // The 20000 bytes of '5' are what each failed export must leave untouched.
        QVERIFY(putFileBytes(path, earlier));
        const QStringList entries = folderEntries(tmp->path());
        // Two limits are tried, one byte short of the whole export and 4096 bytes; FullDisk is in
        // force only inside the inner braces.
        for (qint64 limit : {qint64(whole.size() - 1), qint64(4096)}) {
            {
                FullDisk disk(limit);
                QVERIFY(disk.isSet());
                click(&page, "toolButtonCalibrationExport");
            }
            // Each failure gives one box with the path. The earlier bytes are intact and the
            // folder lists the same entries, so no partial file is left behind.
            QCOMPARE(boxes, QStringList{"导出辐射定标系数失败\n" + path});
            boxes.clear();
            QVERIFY(fileBytes(path) == earlier);
            QCOMPARE(folderEntries(tmp->path()), entries);
        }
        // With the limit gone, the same export succeeds and writes the whole table again.
        click(&page, "toolButtonCalibrationExport");
        QVERIFY(boxes.isEmpty());
        QVERIFY(fileBytes(path) == whole);
    }
};

// QTEST_MAIN provides main: it creates the application object and runs each private slot as a
// test, with init before and cleanup after each one.
QTEST_MAIN(TestCalibration)
#include "tst_calibration.moc"
