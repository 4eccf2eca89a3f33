// Output files of the EQE page inside the real main window: the automatic set,
// the export and the report, and what happens when they cannot be written.
#include "../mainwindow/mainwindowfixture.h"

#include "common/appclock.h"
#include "eqe/eqetableview.h"
#include "eqe/spectrumeqeform.h"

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
};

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

QTEST_MAIN(TestEqeFiles)
#include "tst_eqefiles.moc"
