// Output files of the EQE page inside the real main window: the automatic set,
// the export and the report, and what happens when they cannot be written.
#include "../mainwindow/mainwindowfixture.h"

#include "common/appclock.h"
#include "eqe/eqetableview.h"
#include "eqe/spectrumeqeform.h"
#include "tests/fulldisk.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>

namespace {
const QDateTime kMoment(QDate(2026, 3, 4), QTime(5, 6, 7));

struct FilesFixture : MainWindowFixture
{
    SpectrumEQEForm *page = nullptr;
    QStringList fileRequests;
    QString fileAnswer;
    std::unique_ptr<QSignalSpy> logs;

    FilesFixture()
    {
        page = window->eqePage();
        AppClock::setNowForTesting([] { return kMoment; });
        UiSeam::setFileHandler([this](const UiSeam::FileRequest &r) {
            fileRequests << r.caption + QLatin1Char('|') + r.dir + QLatin1Char('|') + r.filter;
            return fileAnswer;
        });
        logs.reset(new QSignalSpy(page, &SpectrumEQEForm::logMessage));
    }
    ~FilesFixture()
    {
        AppClock::setNowForTesting(nullptr);
        UiSeam::setFileHandler(nullptr);
    }
    QString data() const { return window->experimentPath() + QStringLiteral("/data/"); }
    QStringList messages() const
    {
        QStringList m;
        for (const QList<QVariant> &args : *logs)
            m << args.at(2).toString();
        return m;
    }
    // Two points of figures from a fixed spectrum and two readings.
    void twoPoints()
    {
        const QVector<double> lambda{500, 501, 502, 503, 504};
        const QVector<double> power{1, 2, 3, 2, 1};
        const QVector<double> v{0.3, 0.5, 0.6, 0.5, 0.3};
        for (int k = 1; k <= 2; ++k) {
            page->onRetVoltageAndCurrent(2.0 + 0.5 * k, 0.001 * k);
            page->computePoint(0, 4, 4, lambda, power, v);
            page->appendResultRow();
        }
    }
    // Result rows and two spectral curves of `pixels` wavelengths: the sizes of
    // the results and spectra files follow them.
    void fill(int rows, int pixels)
    {
        QVector<double> wavelengths;
        for (int i = 0; i < pixels; ++i)
            wavelengths << 380.0 + 0.25 * i;
        page->setWavelengths(wavelengths);
        for (double level : {0.1, 0.2}) {
            SpectrumCommon::device_info info;
            for (int i = 0; i < pixels; ++i)
                info.power << level * (1 + i % 97) * 0.00125;
            page->onUpdateData(info);
            page->addSpectrumCurve(level);
        }
        const QVector<double> lambda{500, 501, 502, 503, 504};
        const QVector<double> power{1, 2, 3, 2, 1};
        const QVector<double> v{0.3, 0.5, 0.6, 0.5, 0.3};
        for (int k = 1; k <= rows; ++k) {
            page->onRetVoltageAndCurrent(2.0 + 0.01 * k, 0.0001 * k);
            page->computePoint(0, 4, 4, lambda, power, v);
            page->appendResultRow();
        }
    }
};

// A report's bytes apart from the second it was made in.
QByteArray withoutCreationDate(QByteArray pdf)
{
    const int start = pdf.indexOf("/CreationDate (");
    const int end = start < 0 ? -1 : pdf.indexOf(')', start);
    if (end > start)
        pdf.remove(start, end - start);
    return pdf;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

class TestEqeFiles : public QObject
{
    Q_OBJECT
private slots:
    void resultsCsv_data();
    void resultsCsv();
    void spectraCsv();
    void emptyExport();
    void sameSecond();
    void missingFolders();
    void unwritableTargets_data();
    void unwritableTargets();
    void pictureWithTableInFront();
    void reportPages();
    void fullDiskAutomaticSet_data();
    void fullDiskAutomaticSet();
    void fullDiskKeepsEarlierFile_data();
    void fullDiskKeepsEarlierFile();
};

void TestEqeFiles::resultsCsv_data()
{
    QTest::addColumn<bool>("voltageMode");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("voltage sweep")
        << true
        << QByteArray("Volt(V),Curr(mA),J(mA/cm\xc2\xb2),L(cd/m\xc2\xb2),I(W/m\xc2\xb2),EQE(%),x,y,Peak(nm),\n"
                      "2.50000,1.00000,25.000000000,222.84,2.00,0.32,0.00,0.00,502.00,\n"
                      "3.00000,2.00000,50.000000000,222.84,2.00,0.16,0.00,0.00,502.00,\n");
    QTest::newRow("current sweep")
        << false
        << QByteArray("Curr(mA),Volt(V),J(mA/cm\xc2\xb2),L(cd/m\xc2\xb2),I(W/m\xc2\xb2),EQE(%),x,y,Peak(nm),\n"
                      "1.000000000,2.50000,25.000000000,222.84,2.00,0.32,0.00,0.00,502.00,\n"
                      "2.000000000,3.00000,50.000000000,222.84,2.00,0.16,0.00,0.00,502.00,\n");
}

void TestEqeFiles::resultsCsv()
{
    QFETCH(bool, voltageMode);
    QFETCH(QByteArray, expected);
    FilesFixture f;
    f.page->findChild<QRadioButton *>(QString::fromLatin1(voltageMode ? "rbJV" : "rbVJ"))->setChecked(true);
    f.logs->clear(); // the mode switch's warning: no SMU is open
    f.twoPoints();
    f.page->autoSaveResults();
    const QString base = f.data() + QStringLiteral("20260304-050607");
    QCOMPARE(readAll(base + QStringLiteral(".csv")), expected);
    QVERIFY(QFile::exists(base + QStringLiteral(".png")));
    QVERIFY(QFile::exists(base + QStringLiteral("-power.csv")));
    // The export has the ninth column's own heading.
    f.fileAnswer = f.data() + QStringLiteral("export"); // no suffix: ".csv" added
    f.page->on_toolButtonEQESaveAs_clicked();
    QCOMPARE(f.fileRequests.value(0), QStringLiteral("导出测量结果|") + f.data()
                                          + QStringLiteral("eqe_measured.csv|CSV文件 (*.csv)"));
    QByteArray exported = expected;
    exported.replace("Peak(nm)", "CWL(nm)");
    QCOMPARE(readAll(f.fileAnswer + QStringLiteral(".csv")), exported);
    QCOMPARE(f.logs->count(), 0);
}

void TestEqeFiles::spectraCsv()
{
    FilesFixture f;
    f.page->setWavelengths({500, 501.5, 502});
    auto feed = [&](const QVector<double> &power) {
        SpectrumCommon::device_info info;
        info.power = power;
        f.page->onUpdateData(info);
    };
    feed({1, 2, 3});
    f.page->addSpectrumCurve(0.1);
    feed({4.25, 5, 1234567});
    f.page->addSpectrumCurve(0.2);
    feed({7, 8}); // a shorter curve
    f.page->addSpectrumCurve(0.3);
    QVERIFY(f.page->saveSpectraCsv(f.data() + QStringLiteral("s")));
    QCOMPARE(readAll(f.data() + QStringLiteral("s-power.csv")),
             QByteArray(",0.10,0.20,0.30,\n"
                        "500,1,4.25,7,\n"
                        "501.5,2,5,8,\n"
                        "502,3,1.23457e+06,,\n"));
    // No curve at all: the comma alone.
    f.page->spectraPlotWidget()->clearGraphs();
    QVERIFY(f.page->saveSpectraCsv(f.data() + QStringLiteral("t")));
    QCOMPARE(readAll(f.data() + QStringLiteral("t-power.csv")), QByteArray(",\n"));
}

void TestEqeFiles::emptyExport()
{
    FilesFixture f;
    f.fileAnswer = f.data() + QStringLiteral("empty.csv");
    f.page->on_toolButtonEQESaveAs_clicked();
    QCOMPARE(readAll(f.fileAnswer),
             QByteArray("Curr(mA),Volt(V),J(mA/cm\xc2\xb2),L(cd/m\xc2\xb2),I(W/m\xc2\xb2),EQE(%),x,y,CWL(nm),\n"));
    // A refused dialog writes nothing.
    f.fileAnswer.clear();
    f.page->on_toolButtonEQESaveAs_clicked();
    QCOMPARE(QDir(f.data()).entryList(QDir::Files), QStringList{QStringLiteral("empty.csv")});
}

void TestEqeFiles::sameSecond()
{
    FilesFixture f;
    f.twoPoints();
    f.page->autoSaveResults();
    f.page->autoSaveResults();
    f.page->autoSaveResults();
    const QStringList names = QDir(f.data()).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    QCOMPARE(names, (QStringList{"20260304-050607-1-power.csv", "20260304-050607-1.csv",
                                 "20260304-050607-2-power.csv", "20260304-050607-2.csv",
                                 "20260304-050607-power.csv", "20260304-050607.csv"}));
    QCOMPARE(readAll(f.data() + QStringLiteral("20260304-050607-2.csv")),
             readAll(f.data() + QStringLiteral("20260304-050607.csv")));
}

void TestEqeFiles::missingFolders()
{
    FilesFixture f;
    // The data folder is made when missing.
    QDir(f.data()).removeRecursively();
    f.page->autoSaveResults();
    QVERIFY(QFile::exists(f.data() + QStringLiteral("20260304-050607.csv")));
    // A file where the data folder should be: it cannot be made.
    QDir(f.data()).removeRecursively();
    QFile blocker(f.window->experimentPath() + QStringLiteral("/data"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    f.page->autoSaveResults();
    f.fileAnswer = QStringLiteral("/tmp/never.csv");
    f.page->on_toolButtonEQESaveAs_clicked();
    QCOMPARE(f.messages(), (QStringList{"创建数据文件夹失败", "创建数据文件夹失败"}));
    QVERIFY(f.fileRequests.isEmpty());
    // The experiment folder itself gone.
    blocker.remove();
    QDir(f.window->experimentPath()).removeRecursively();
    f.logs->clear();
    f.page->on_toolButtonEQEExportReport_clicked();
    QCOMPARE(f.messages(), QStringList{QStringLiteral("未发现工程文件夹")});
    QVERIFY(f.fileRequests.isEmpty());
}

void TestEqeFiles::unwritableTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("a directory in its place") << QStringLiteral("dir.csv");
    QTest::newRow("a full device") << QStringLiteral("/dev/full");
}

void TestEqeFiles::unwritableTargets()
{
    QFETCH(QString, target);
    FilesFixture f;
    if (!target.startsWith(QLatin1Char('/'))) {
        target = f.data() + target;
        QVERIFY(QDir().mkpath(target));
    }
    f.fileAnswer = target;
    f.page->on_toolButtonEQESaveAs_clicked();
    QCOMPARE(f.messages(), QStringList{QStringLiteral("保存失败:") + target});
    QCOMPARE(f.logs->at(0).at(0).value<SpectrumCommon::LOG_LEVEL>(), SpectrumCommon::LL_WARNING);
    QVERIFY(QFileInfo(target).isDir() || !QFileInfo(target).isFile()); // the target is untouched
    // An existing export is replaced whole.
    const QString good = f.data() + QStringLiteral("ok.csv");
    QFile old(good);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(5000, 'z'));
    old.close();
    f.fileAnswer = good;
    f.page->on_toolButtonEQESaveAs_clicked();
    QVERIFY(readAll(good).startsWith("Curr(mA),"));
    QVERIFY(!readAll(good).contains('z'));
}

void TestEqeFiles::pictureWithTableInFront()
{
    FilesFixture f;
    f.window->resize(1400, 1000);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QCOMPARE(f.page->findChild<QTabWidget *>(QStringLiteral("tabWidgetEQE"))->currentIndex(), 1);
    f.twoPoints();
    f.page->autoSaveResults();
    QImage png(f.data() + QStringLiteral("20260304-050607.png"));
    QVERIFY(!png.isNull());
    QCOMPARE(png.size(), f.page->plotFrame()->size());
    QVERIFY2(png.width() > 300 && png.height() > 100, qPrintable(QStringLiteral("%1x%2").arg(png.width()).arg(png.height())));
    // Plots drawn: white plot backgrounds and the blue of the result points.
    int white = 0, blue = 0;
    for (int y = 0; y < png.height(); y += 2)
        for (int x = 0; x < png.width(); x += 2) {
            const QRgb c = png.pixel(x, y);
            white += c == qRgb(255, 255, 255);
            blue += qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
        }
    QVERIFY2(white > png.width() * png.height() / 16, qPrintable(QString::number(white)));
    QVERIFY2(blue > 20, qPrintable(QString::number(blue)));
    QCOMPARE(f.page->findChild<QTabWidget *>(QStringLiteral("tabWidgetEQE"))->currentIndex(), 1);
    if (qEnvironmentVariableIsSet("EQE_KEEP_REPORT"))
        png.save(QDir::temp().filePath(QStringLiteral("eqe-frame-test.png")));
}

void TestEqeFiles::reportPages()
{
    FilesFixture f;
    f.page->setReportOperator(QStringLiteral("张工"));
    QTableView *view = f.page->findChild<QTableView *>(QStringLiteral("tableViewEQERecords"));
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 9; ++c)
            f.page->setTableCell(view, r, c, QString::number(r * 10 + c));
    const QString pdf = QDir::temp().filePath(QStringLiteral("eqe-report-test.pdf"));
    QFile::remove(pdf);
    f.fileAnswer = pdf;
    f.page->on_toolButtonEQEExportReport_clicked();
    QCOMPARE(f.fileRequests.value(0), QStringLiteral("保存文件|") + f.data()
                                          + QStringLiteral("SIM1-20260304050607|PDF(*.pdf)"));
    const QByteArray bytes = readAll(pdf);
    QVERIFY(bytes.startsWith("%PDF"));
    // The table goes on past the first page.
    QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 2);
    QCOMPARE(f.logs->count(), 0);
    if (!qEnvironmentVariableIsSet("EQE_KEEP_REPORT"))
        QFile::remove(pdf);
}

// The set after a sweep on a disk that fills up before the last byte of one of its
// files: each file that does not fit is reported and absent, never cut, and no
// temporary file is left. The set never writes over a file (a set of the same
// second takes a new name), so there is no earlier file to keep here. Qt keeps up
// to 16 KiB buffered until commit, so a small file fails only in that last write.
void TestEqeFiles::fullDiskAutomaticSet_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("large");
    // Never under 16 KiB: a picture of the plots.
    QTest::newRow("picture") << ".png" << 20 << 300 << true;
    QTest::newRow("results, under 16 KiB") << ".csv" << 20 << 300 << false;
    QTest::newRow("results, over 16 KiB") << ".csv" << 400 << 300 << true;
    QTest::newRow("spectra, under 16 KiB") << "-power.csv" << 20 << 300 << false;
    QTest::newRow("spectra, over 16 KiB") << "-power.csv" << 20 << 2000 << true;
}

void TestEqeFiles::fullDiskAutomaticSet()
{
    QFETCH(QString, failing);
    QFETCH(int, rows);
    QFETCH(int, pixels);
    QFETCH(bool, large);
    FilesFixture f;
    f.fill(rows, pixels);
    const QStringList suffixes{".png", ".csv", "-power.csv"};
    const QString base = f.data() + QStringLiteral("20260304-050607");

    // With room: the whole set.
    f.page->autoSaveResults();
    QCOMPARE(f.messages(), QStringList());
    QMap<QString, QByteArray> whole;
    for (const QString &suffix : suffixes) {
        whole[suffix] = fileBytes(base + suffix);
        QVERIFY(QFile::remove(base + suffix));
    }
    QVERIFY(whole[".csv"].startsWith("Curr(mA),Volt(V),"));
    QCOMPARE(whole[".csv"].count('\n'), 1 + rows);
    QCOMPARE(whole["-power.csv"].count('\n'), 1 + pixels);
    const qint64 size = whole[failing].size();
    QVERIFY2((size > 16 * 1024) == large, qPrintable(QString::number(size)));

    const QStringList entries = folderEntries(f.data());
    {
        FullDisk disk(size - 1);
        QVERIFY(disk.isSet());
        f.page->autoSaveResults();
    }
    QStringList failed;
    QStringList written = entries;
    for (const QString &suffix : suffixes) {
        if (whole[suffix].size() > size - 1) {
            failed << QStringLiteral("保存失败:") + base + suffix;
            QVERIFY2(!QFileInfo::exists(base + suffix), qPrintable(suffix));
        } else {
            QVERIFY2(fileBytes(base + suffix) == whole[suffix], qPrintable(suffix));
            written << QFileInfo(base + suffix).fileName();
        }
    }
    QCOMPARE(f.messages(), failed);
    written.sort();
    QCOMPARE(folderEntries(f.data()), written);
}

// The 导出 CSV and the PDF report over an earlier file, on a disk that fills up
// before the last byte: the failure is reported, the earlier file stays byte for
// byte and no temporary file is left.
void TestEqeFiles::fullDiskKeepsEarlierFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("large");
    QTest::newRow("export, under 16 KiB") << "export.csv" << 100 << false;
    QTest::newRow("export, over 16 KiB") << "export.csv" << 400 << true;
    // Never under 16 KiB: it holds the picture of the plots.
    QTest::newRow("report, two pages") << "report.pdf" << 60 << true;
}

void TestEqeFiles::fullDiskKeepsEarlierFile()
{
    QFETCH(QString, target);
    QFETCH(int, rows);
    QFETCH(bool, large);
    FilesFixture f;
    // On view, as when the user asks for the report: a page never shown lays its
    // picture out on the first report only.
    f.window->resize(1400, 1000);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.fill(rows, 100);
    const bool report = target.endsWith(QLatin1String(".pdf"));
    const QString path = f.data() + target;
    f.fileAnswer = path;
    auto save = [&] {
        if (report)
            f.page->on_toolButtonEQEExportReport_clicked();
        else
            f.page->on_toolButtonEQESaveAs_clicked();
    };

    const QByteArray earlier = earlierFileBytes();
    QVERIFY(putFileBytes(path, earlier));
    save();
    QCOMPARE(f.messages(), QStringList());
    const QByteArray whole = fileBytes(path);
    QVERIFY2((whole.size() > 16 * 1024) == large, qPrintable(QString::number(whole.size())));
    QVERIFY(whole.size() > 4096);
    if (report) {
        QVERIFY(whole.startsWith("%PDF"));
        QVERIFY(whole.trimmed().endsWith("%%EOF"));
    } else {
        QVERIFY(whole.startsWith("Curr(mA),Volt(V),"));
        QCOMPARE(whole.count('\n'), 1 + rows);
    }

    for (const qint64 limit : {qint64(whole.size() - 1), qint64(4096)}) {
        QVERIFY(putFileBytes(path, earlier));
        const QStringList entries = folderEntries(f.data());
        f.logs->clear();
        {
            FullDisk disk(limit);
            QVERIFY(disk.isSet());
            save();
        }
        QCOMPARE(f.messages(), QStringList{QStringLiteral("保存失败:") + path});
        QVERIFY2(fileBytes(path) == earlier, qPrintable(QStringLiteral("limit %1").arg(limit)));
        QCOMPARE(folderEntries(f.data()), entries);
    }

    // Room again: the earlier file is replaced whole.
    f.logs->clear();
    save();
    QCOMPARE(f.messages(), QStringList());
    QVERIFY(withoutCreationDate(fileBytes(path)) == withoutCreationDate(whole));
}

QTEST_MAIN(TestEqeFiles)
#include "tst_eqefiles.moc"
