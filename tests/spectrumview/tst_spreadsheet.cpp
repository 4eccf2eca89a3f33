/*
 * Tests the spreadsheet layer and the spectrum workbook writers by writing .xlsx files into
 * temporary folders and reading them back through a Python script that prints the first sheet as
 * JSON. readWorkbook runs that script and fills a ReadBack, which the tests query by cell address.
 * The fsync defined here records every synced path while SyncRecorder is started, so a test can
 * see which file was synced and under what name. Each test runs with AppClock pinned to the
 * fixture's time, and cleanup restores the clock and the application-creation seam. One test
 * reruns this same executable as a child process under a file-size limit.
 */
#include "spectrumview/spectrumworkbooks.h"
#include "spectrumview/spectrumwidgetform.h"
#include "spectrumview/spreadsheet/spreadsheet.h"
#include "spectrumview/spreadsheet/xlsxcheck.h"
#include "common/appclock.h"
#include "tests/spectrumview/spectrumfilesfixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <QMutex>

#include <csignal>
#include <cstdio>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace FilesFixture;

namespace {

// The first sheet as openpyxl reads it back.
struct ReadBack
{
    // Set only when the script exits with code 0 within the timeout; otherwise problem holds what
    // it wrote to stderr.
    bool ok = false;
    QString problem;
    int rows = 0;
    int columns = 0;
    // Maps an address such as "B1" to a two-element array of type letter and value; cells that
    // were left empty are absent, which is what has() checks.
    QJsonObject cells;

    // Index 0 is the type letter: the tests expect "n" for numbers and "s" for strings. An absent
    // address yields an empty string rather than an error.
    QString type(const char *address) const { return cells.value(QLatin1String(address)).toArray().at(0).toString(); }
    QJsonValue value(const char *address) const { return cells.value(QLatin1String(address)).toArray().at(1); }
    bool has(const char *address) const { return cells.contains(QLatin1String(address)); }
};

// Waits up to 60 seconds. On a timeout or a nonzero exit it returns ok false with stderr. Output
// that is not valid JSON still gives ok true, with zero rows and no cells.
ReadBack readWorkbook(const QString &path)
{
    ReadBack r;
    QProcess py;
    py.start(debianPython(),
             {QStringLiteral(TAVIMOR_SOURCE_DIR "/tests/spectrumview/readxlsx.py"), path});
    if (!py.waitForFinished(60000) || py.exitCode() != 0) {
        r.problem = QString::fromUtf8(py.readAllStandardError());
        return r;
    }
    const QJsonObject doc = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    r.ok = true;
    r.rows = doc.value(QStringLiteral("rows")).toInt();
    r.columns = doc.value(QStringLiteral("columns")).toInt();
    r.cells = doc.value(QStringLiteral("cells")).toObject();
    return r;
}

// Builds n evenly spaced values starting at 340 in steps of 0.1853; for n = 3648 the last is 340 +
// 3647 × 0.1853 = 1015.7891. Sizes like this make a workbook large enough for the file-size and
// concurrency tests.
QVector<double> manyWavelengths(int n)
{
    QVector<double> wl;
    for (int i = 0; i < n; ++i)
        wl << 340.0 + i * 0.1853;
    return wl;
}

// The files this program syncs while recording, by the name each had at the time: a
// temporary file synced before its rename shows under its temporary name.
namespace SyncRecorder {
// Guards recording and paths, because fsync can be called from worker threads such as the
// QtConcurrent writers.
QMutex mutex;
bool recording = false;
QStringList paths;

// Clears the paths from any earlier recording, so one save sees only its own syncs.
void start()
{
    QMutexLocker lock(&mutex);
    paths.clear();
    recording = true;
}
// Returns the list by value while still holding the lock, so a late fsync from another thread
// cannot change it halfway.
QStringList stop()
{
    QMutexLocker lock(&mutex);
    recording = false;
    return paths;
}
} // namespace SyncRecorder

} // namespace

// Stands in for the C library's fsync in this program, so a test sees what is synced.
extern "C" int fsync(int fd)
{
    using Real = int (*)(int);
    // RTLD_NEXT looks up the next fsync after this one in symbol order, which is the C library's.
    // The function-local static resolves it once. If the lookup fails, every call returns -1.
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fsync"));
    char link[64];
    // On Linux, /proc/self/fd/<fd> is a symlink to the file open on fd. Reading it at sync time
    // gives the name the file has then, so a temporary file shows under its temporary name.
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    // readlink does not add a terminating NUL, so the returned length n bounds the QByteArray. One
    // byte is held back from the buffer, and longer paths are cut short.
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n > 0) {
        QMutexLocker lock(&SyncRecorder::mutex);
        // Paths are recorded only between start() and stop(). The real fsync is called either way.
        if (SyncRecorder::recording)
            SyncRecorder::paths << QFile::decodeName(QByteArray(target, int(n)));
    }
    return real ? real(fd) : -1;
}

class TestSpreadsheet : public QObject
{
    Q_OBJECT

private slots:
    // Pins the clock so that the timestamp cells the writers produce can be compared with fixed
    // text.
    void init() { AppClock::setNowForTesting([] { return fixedTime(); }); }
    // Resets both seams even after a failed test, so a forced creation failure cannot leak into
    // the next test.
    void cleanup()
    {
        AppClock::setNowForTesting(nullptr);
        Spreadsheet::Application::setCreationFailsForTesting(false);
    }

    void addresses_data();
    void addresses();
    void cellValues();
    void spectrumWorkbook();
    void allModesWorkbook();
    void truncatedWorkbookIsRefused();
    void failedSaveKeepsEarlierWorkbook();
    void workbookIsSyncedBeforeItsRename();
    void twoExportsToOnePath();
    void applicationThatCannotBeMade();
};

// Rows and columns are zero-based. Column letters count in base 26 with no zero digit: AA is 1×26
// + 1 − 1 = 26, and XFD is 24×676 + 6×26 + 4 − 1 = 16383. Rows for invalid cases are placeholders
// and are never checked.
void TestSpreadsheet::addresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("A1") << "A1" << true << 0 << 0;
    QTest::newRow("G3651") << "G3651" << true << 3650 << 6;
    QTest::newRow("AA10") << "AA10" << true << 9 << 26;
    QTest::newRow("last cell") << "XFD1048576" << true << 1048575 << 16383;
    QTest::newRow("column past the last") << "XFE1" << false << 0 << 0;
    QTest::newRow("row past the last") << "A1048577" << false << 0 << 0;
    QTest::newRow("row 0") << "A0" << false << 0 << 0;
    QTest::newRow("leading zero") << "A01" << false << 0 << 0;
    QTest::newRow("lower case") << "a1" << false << 0 << 0;
    QTest::newRow("no row") << "A" << false << 0 << 0;
    QTest::newRow("no column") << "12" << false << 0 << 0;
    QTest::newRow("empty") << "" << false << 0 << 0;
    QTest::newRow("trailing blank") << "A1 " << false << 0 << 0;
    QTest::newRow("range") << "A1:B2" << false << 0 << 0;
}

void TestSpreadsheet::addresses()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    int row = -1, column = -1;
    // The outputs start at -1 and are compared only for valid addresses.
    QCOMPARE(Spreadsheet::Worksheet::parseAddress(address, &row, &column), valid);
    if (valid) {
        QTEST(row, "row");
        QTEST(column, "column");
    }
    // setValue must accept exactly the addresses that parseAddress accepts.
    Spreadsheet::Worksheet sheet;
    QCOMPARE(sheet.setValue(address, 1.0), valid);
}

// NaN and infinity are accepted but write no cell, and NaN over an earlier string (E1) empties
// that cell. A date is refused. That leaves only A1 and B1 in the file, hence the count of 2.
void TestSpreadsheet::cellValues()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cells.xlsx"));
    auto app = Spreadsheet::Application::create();
    QVERIFY(app);
    Spreadsheet::Workbook *book = app->addWorkbook();
    Spreadsheet::Worksheet *sheet = book->worksheet(1);
    QVERIFY(sheet);
    // A new workbook has one sheet, numbered from 1.
    QVERIFY(!book->worksheet(2));
    QVERIFY(sheet->setValue(QStringLiteral("A1"), 0.1 + 0.2));
    QVERIFY(sheet->setValue(QStringLiteral("B1"), QStringLiteral("光谱 ü")));
    QVERIFY(sheet->setValue(QStringLiteral("C1"), std::numeric_limits<double>::quiet_NaN()));
    QVERIFY(sheet->setValue(QStringLiteral("D1"), std::numeric_limits<double>::infinity()));
    QVERIFY(sheet->setValue(QStringLiteral("E1"), QStringLiteral("old")));
    QVERIFY(sheet->setValue(QStringLiteral("E1"), std::numeric_limits<double>::quiet_NaN()));
    QVERIFY(!sheet->setValue(QStringLiteral("F1"), QVariant(QDate(2026, 1, 1))));
    QVERIFY(book->saveAs(path));
    // Nothing but the workbook is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cells.xlsx"});

    const ReadBack r = readWorkbook(path);
    QVERIFY2(r.ok, qPrintable(r.problem));
    QCOMPARE(r.cells.size(), 2);
    QCOMPARE(r.type("A1"), QStringLiteral("n"));
    QCOMPARE(r.value("A1").toDouble(), 0.1 + 0.2); // unrounded
    QCOMPARE(r.type("B1"), QStringLiteral("s"));
    QCOMPARE(r.value("B1").toString(), QStringLiteral("光谱 ü"));
}

// Expected layout: the serial on row 1, the timestamp on row 2, the column titles on row 3, then
// one row per wavelength. That gives wavelengths().size() + 3 rows in two columns.
void TestSpreadsheet::spectrumWorkbook()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("single.xlsx"));
    QCOMPARE(SpectrumWorkbooks::writeSpectrum(path, QStringLiteral("SIM0001"), wavelengths(), awkward()),
             SpectrumWorkbooks::Result::Written);
    const ReadBack r = readWorkbook(path);
    QVERIFY2(r.ok, qPrintable(r.problem));
    QCOMPARE(r.rows, wavelengths().size() + 3);
    QCOMPARE(r.columns, 2);
    const struct { const char *cell; const char *text; } texts[] = {
        {"A1", "SerialNumber"}, {"B1", "SIM0001"}, {"A2", "TimeStamp"}, {"B2", "2026-03-04 05:06:07"},
        {"A3", "Wavelengths"},  {"B3", "Values"}};
    for (const auto &t : texts) {
        QCOMPARE(r.type(t.cell), QStringLiteral("s"));
        QCOMPARE(r.value(t.cell).toString(), QString::fromUtf8(t.text));
    }
    for (int i = 0; i < 6; ++i) {
        // Data point i sits on spreadsheet row i + 4, below the three header rows.
        const QByteArray a = "A" + QByteArray::number(i + 4);
        const QByteArray b = "B" + QByteArray::number(i + 4);
        QCOMPARE(r.type(a.constData()), QStringLiteral("n"));
        QCOMPARE(r.value(a.constData()).toDouble(), wavelengths().at(i));
        if (i == 5) {
            QVERIFY(!r.has(b.constData())); // NaN: an empty cell
        } else {
            QCOMPARE(r.type(b.constData()), QStringLiteral("n"));
            QCOMPARE(r.value(b.constData()).toDouble(), awkward().at(i));
        }
    }
}

// Nine rows means three header rows plus six data rows. A column letter is built as 'A' + c, which
// works only up to 26 columns.
void TestSpreadsheet::allModesWorkbook()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("all.xlsx"));
    QCOMPARE(SpectrumWorkbooks::writeAllModes(path, QStringLiteral("SIM0001"), beforeReference()),
             SpectrumWorkbooks::Result::Written);
    const ReadBack r = readWorkbook(path);
    QVERIFY2(r.ok, qPrintable(r.problem));
    QCOMPARE(r.rows, 9);
    QCOMPARE(r.columns, 7);
    const char *const titles[7] = {"Wavelengths", "Scope", "ScopeDark", "Transmittance",
                                   "Reflectance", "Absorbance", "OpticalPower"};
    for (int c = 0; c < 7; ++c) {
        const QByteArray cell = QByteArray(1, char('A' + c)) + "3";
        QCOMPARE(r.value(cell.constData()).toString(), QString::fromLatin1(titles[c]));
    }
    QCOMPARE(r.value("B2").toString(), QStringLiteral("2026-03-04 05:06:07"));
    for (int i = 0; i < 6; ++i) {
        const QByteArray row = QByteArray::number(i + 4);
        QCOMPARE(r.value(("C" + row).constData()).toDouble(), beforeReference().scopeDark.at(i));
        // No reference and no calibration: zeros, as numbers.
        for (const char *column : {"D", "E", "F", "G"}) {
            QCOMPARE(r.type((column + row).constData()), QStringLiteral("n"));
            QCOMPARE(r.value((column + row).constData()).toDouble(), 0.0);
        }
    }

    // With every mode the columns follow the header: transmission and reflection first.
    QCOMPARE(SpectrumWorkbooks::writeAllModes(path, QStringLiteral("SIM0001"), allModes()),
             SpectrumWorkbooks::Result::Written);
    // The second write replaces the file at the same path, and row 5 holds the second data point.
    const ReadBack all = readWorkbook(path);
    QCOMPARE(all.value("D5").toDouble(), 20.0);
    QCOMPARE(all.value("E5").toDouble(), 21.0);
    QCOMPARE(all.value("F5").toDouble(), 0.5);
    QCOMPARE(all.value("G5").toDouble(), 0.002);
}

// What libxlsxwriter hands over after a temporary part was cut short: an archive
// that unpacks, holding an incomplete sheet.
void TestSpreadsheet::truncatedWorkbookIsRefused()
{
    // First confirms that the untouched bytes pass checkXlsx, so the later refusals come from the
    // damage alone.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("whole.xlsx"));
    QCOMPARE(SpectrumWorkbooks::writeSpectrum(path, QStringLiteral("S"), wavelengths(), awkward()),
             SpectrumWorkbooks::Result::Written);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    QString error;
    QVERIFY2(Spreadsheet::checkXlsx(whole, &error), qPrintable(error));

    // The same archive with its sheet cut inside a cell, repacked stored.
    QProcess py;
    // Every archive member whose name contains "sheet1" keeps only its first half. The other
    // members are copied as they are, with zipfile's default stored compression, so the archive
    // still unpacks.
    py.start(debianPython(),
             {QStringLiteral("-c"),
              QStringLiteral("import sys,zipfile\n"
                             "src=zipfile.ZipFile(sys.argv[1]); dst=zipfile.ZipFile(sys.argv[2],'w')\n"
                             "for i in src.infolist():\n"
                             "  d=src.read(i.filename)\n"
                             "  dst.writestr(i.filename, d[:len(d)//2] if 'sheet1' in i.filename else d)\n"
                             "dst.close()"),
              path, dir.filePath(QStringLiteral("cut.xlsx"))});
    QVERIFY(py.waitForFinished(60000));
    QCOMPARE(py.exitCode(), 0);
    QVERIFY(!Spreadsheet::checkXlsxFile(dir.filePath(QStringLiteral("cut.xlsx")), &error));
    QVERIFY(error.contains(QLatin1String("sheet1")));

    // The flipped byte overwrites the byte a third of the way in with 0x01. The error text is
    // reused across cases and only the refusal is checked.
    const struct { const char *name; QByteArray bytes; } broken[] = {
        {"empty", QByteArray()},
        {"cut archive", whole.left(whole.size() / 2)},
        {"flipped byte", QByteArray(whole).replace(whole.size() / 3, 1, "\x01")},
        {"not a zip", QByteArray(4096, 'x')}};
    for (const auto &b : broken)
        QVERIFY2(!Spreadsheet::checkXlsx(b.bytes, &error), b.name);
}

// In a child process under a file-size limit the save fails midway; the earlier
// workbook stays whole, and the view warns.
void TestSpreadsheet::failedSaveKeepsEarlierWorkbook()
{
    // The same test function runs twice. The parent writes an earlier workbook and starts this
    // executable with the variable set to its path and the test name as argument. The child takes
    // this branch, where the 8192-byte RLIMIT_FSIZE makes writes past that size fail.
    const QByteArray target = qgetenv("TAVIMOR_FSIZE_CHILD");
    if (!target.isEmpty()) {
        struct rlimit limit = {8192, 8192};
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        // With SIGXFSZ ignored, writing past the limit returns an error instead of killing the
        // child, so the export can report the failure.
        std::signal(SIGXFSZ, SIG_IGN);
        SpectrumCurve curve = allModes();
        // 3648 wavelengths make the workbook larger than the 8192-byte limit.
        curve.wavelengths = manyWavelengths(3648);
        SpectrumWidgetForm view(nullptr, QStringLiteral("SIM0001"), QStringLiteral("光谱"), curve.wavelengths);
        QSignalSpy log(&view, &SpectrumWidgetForm::logMessage);
        QVERIFY(!view.exportAllModesToExcel(QString::fromUtf8(target), curve));
        QCOMPARE(log.size(), 1);
        // The third argument of logMessage carries the message text.
        QCOMPARE(log.at(0).at(2).toString(), QStringLiteral("保存文件错误"));
        return;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.xlsx"));
    QCOMPARE(SpectrumWorkbooks::writeSpectrum(path, QStringLiteral("EARLIER"), {1.0}, {2.0}),
             SpectrumWorkbooks::Result::Written);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVIMOR_FSIZE_CHILD"), path);
    child.setProcessEnvironment(env);
    // Merged channels put the child's test output into the failure message below.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("failedSaveKeepsEarlierWorkbook")});
    QVERIFY(child.waitForFinished(60000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAll().constData());

    const ReadBack r = readWorkbook(path);
    QVERIFY2(r.ok, qPrintable(r.problem));
    QCOMPARE(r.value("B1").toString(), QStringLiteral("EARLIER"));
    // The failed save must leave neither a partial workbook nor a temporary file beside the
    // earlier one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.xlsx"});
}

// As every other save, the workbook's bytes are on the disk before it replaces the
// earlier file: a crash right after the rename must not leave an empty workbook.
void TestSpreadsheet::workbookIsSyncedBeforeItsRename()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("synced.xlsx"));
    // The loop covers a first save, where the target is absent, and a save over an existing file.
    for (int save = 0; save < 2; ++save) { // a new file, then over the earlier one
        SyncRecorder::start();
        const auto result = SpectrumWorkbooks::writeSpectrum(path, QStringLiteral("S"), {1.0}, {2.0});
        const QStringList synced = SyncRecorder::stop();
        QCOMPARE(result, SpectrumWorkbooks::Result::Written);
        // Uses the canonical path because the /proc link resolves symlinks in the folder path. The
        // temporary name is the target's name with a leading dot, followed by a suffix.
        const QString temporary = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/.synced.xlsx.");
        QVERIFY2(synced.size() == 1 && synced.first().startsWith(temporary), qPrintable(synced.join('|')));
        // Exactly one sync, made while the file still had its temporary name, which is gone after
        // the rename.
        QVERIFY(!QFileInfo::exists(synced.first()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"synced.xlsx"});
        QVERIFY(readWorkbook(path).ok);
    }
}

// Each round runs two writers on one path at the same time. Both must report Written, and the file
// read back must come whole from one of them: the serial in B1 and the scope values in column B
// belong to the same writer.
void TestSpreadsheet::twoExportsToOnePath()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("both.xlsx"));
    SpectrumCurve first = allModes();
    first.wavelengths = manyWavelengths(3648);
    SpectrumCurve second = first;
    second.scope = QVector<double>(3648, 222.0);
    first.scope = QVector<double>(3648, 111.0);
    for (int round = 0; round < 3; ++round) {
        // The lambdas capture by reference, which holds because both futures are waited on before
        // the round ends.
        QFuture<SpectrumWorkbooks::Result> a = QtConcurrent::run([&] {
            return SpectrumWorkbooks::writeAllModes(path, QStringLiteral("ONE"), first);
        });
        QFuture<SpectrumWorkbooks::Result> b = QtConcurrent::run([&] {
            return SpectrumWorkbooks::writeAllModes(path, QStringLiteral("TWO"), second);
        });
        a.waitForFinished();
        b.waitForFinished();
        QCOMPARE(a.result(), SpectrumWorkbooks::Result::Written);
        QCOMPARE(b.result(), SpectrumWorkbooks::Result::Written);
        const ReadBack r = readWorkbook(path);
        QVERIFY2(r.ok, qPrintable(r.problem));
        QCOMPARE(r.rows, 3648 + 3);
        // One of the two, whole: its serial and its values agree.
        const QString serial = r.value("B1").toString();
        QVERIFY(serial == QLatin1String("ONE") || serial == QLatin1String("TWO"));
        const double expected = serial == QLatin1String("ONE") ? 111.0 : 222.0;
        QCOMPARE(r.value("B4").toDouble(), expected);
        // B3651 is the last data row: 3648 data rows after 3 header rows.
        QCOMPARE(r.value("B3651").toDouble(), expected);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"both.xlsx"});
}

// When the application cannot be created, the writer reports NoApplication, the view logs exactly
// one message, and no file appears at the path.
void TestSpreadsheet::applicationThatCannotBeMade()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("none.xlsx"));
    Spreadsheet::Application::setCreationFailsForTesting(true);
    QCOMPARE(SpectrumWorkbooks::writeSpectrum(path, QStringLiteral("S"), {1.0}, {2.0}),
             SpectrumWorkbooks::Result::NoApplication);
    SpectrumWidgetForm view(nullptr, QStringLiteral("SIM0001"), QStringLiteral("光谱"), {1.0});
    QSignalSpy log(&view, &SpectrumWidgetForm::logMessage);
    QVERIFY(!view.exportSpectrumToExcel(path, allModes()));
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.at(0).at(2).toString(), QStringLiteral("创建Excel失败"));
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
