#include "tests/mainwindow/mainwindowfixture.h"

#include "common/appclock.h"
#include "common/filenamedialog.h"
#include "common/numerichelpers.h"
#include "spectrumview/timeserieswidgetform.h"

#include <QApplication>
#include <QLineEdit>
#include <QStatusBar>
#include <QTextStream>
#include <QtTest>

// The time-series page inside the real main window, fed by the simulated
// spectrometer's measurement cycle.
class TestTimeSeriesOnMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void recordOfAContinuousRun();
};

void TestTimeSeriesOnMainWindow::recordOfAContinuousRun()
{
    QDateTime now(QDate(2024, 3, 5), QTime(9, 6, 58));
    AppClock::setNowForTesting([&now]() { return now; });
    struct RestoreClock
    {
        ~RestoreClock() { AppClock::setNowForTesting({}); }
    } restore;

    MainWindowFixture f;
    MainWindow *w = f.window.get();
    TimeSeriesWidgetForm *page = w->timeSeriesPage();
    QVERIFY(page);
    const QVector<double> wl = w->activatedDeviceEntry()->info.wavelengths;
    QVERIFY(wl.size() > 1500);
    const int pixels[2] = {1400, 500};

    auto *edit = page->findChild<QLineEdit *>(QStringLiteral("lineEditMonitor"));
    for (int pixel : pixels) {
        edit->setText(QString::number(wl.at(pixel), 'f', 6));
        page->findChild<QToolButton *>(QStringLiteral("toolButtonAddMonitor"))->click();
    }
    const QStringList names = page->monitors().keys();
    QCOMPARE(names.size(), 2);
    for (int pixel : pixels)
        QVERIFY(page->monitors().value(QString::number(wl.at(pixel), 'f', 3)).pixel_index == pixel);

    QSignalSpy updates(w, &MainWindow::updateData);
    QSignalSpy answers(page, &TimeSeriesWidgetForm::dataProcessed);
    auto *start = page->findChild<QToolButton *>(QStringLiteral("toolButtonStartMonitor"));
    start->click();
    w->clickMeasure();

    // Each tick samples the record delivered last: the expected row is taken from it.
    QStringList expectedRows;
    for (int second = 0; second < 4; ++second) {
        QVERIFY(waitForSignal(w, SIGNAL(updateData(SpectrumCommon::device_info)), 30000));
        const auto info = updates.last().at(0).value<SpectrumCommon::device_info>();
        now = now.addSecs(1);
        page->sampleMonitors();
        QString row;
        QTextStream out(&row);
        out << now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) << ',';
        // Columns in name order: the names sort as text.
        for (const QString &name : names)
            out << info.scope.at(page->monitors().value(name).pixel_index) << ',';
        expectedRows << row;
    }
    w->clickMeasure();
    QVERIFY(f.waitIdle());
    QTRY_COMPARE(answers.count(), updates.count()); // every record answered once
    for (const QList<QVariant> &answer : answers)
        QCOMPARE(answer.at(0).toString(), QStringLiteral("时许"));

    now = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 4));
    start->click();
    FileNameDialog *dialog = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<FileNameDialog *>(top))
            dialog = d;
    }
    QVERIFY(dialog);
    QVERIFY(QMetaObject::invokeMethod(dialog, "on_buttonBox_accepted"));

    const QString serial = page->serialNumber();
    const QString path = w->experimentPath() + QStringLiteral("/data/") + serial
                         + QStringLiteral("-Scope-TimeSeries-20240305090704.csv");
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.mid(0, 4),
             QStringList({"Timestamp:,5-3-2024 9:7:4", "Serial Number:," + serial,
                          "Measure Mode:,Scope", "time," + names.join(',') + ","}));
    QCOMPARE(lines.mid(4), expectedRows + QStringList{QString()});
    QCOMPARE(w->mainStatusBar()->currentMessage(), QStringLiteral("时序数据已保存..."));
    QVERIFY(f.boxes.isEmpty());
}

QTEST_MAIN(TestTimeSeriesOnMainWindow)
#include "tst_timeseriesonmainwindow.moc"
