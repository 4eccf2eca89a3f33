/*
 * Drives the LED life-test page through its widgets and testing hooks: set-point entry, start,
 * pause and stop, the refresh interval, sample ticks, the exported record file and the journal
 * safety copy. A Drive builds a page with a fake instrument, a counted request hook, watched
 * points and its own experiment folder. Tests click buttons, feed readings through the
 * onRetVoltageAndCurrent slot, write per-point figures directly, and then inspect graphs, timers,
 * logMessage emissions and files on disk. SteppingClock fixes the application clock so times and
 * file names are predictable, and setTimeZone fixes how local times print. Two tests start this
 * same binary again in a child mode chosen by main's arguments, then check the journal the child
 * left behind.
 */
#include "lifetestfixture.h"

#include "common/appclock.h"
#include "common/filenamedialog.h"
#include "common/uiseam.h"
#include "lifetest/lifetestjournal.h"

#include <QComboBox>
#include <QProcess>
#include <QThread>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTableWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <limits>

namespace {

// Used as a figure so the tests can check how NaN is written: as "nan" in both the record file and
// the journal.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

void setTimeZone(const QByteArray &tz)
{
    qputenv("TZ", tz);
    // tzset makes the C library reread TZ; without it, local-time formatting keeps the old zone.
    // Every caller clears TZ again or restores it before returning.
    tzset();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a missing file fails a comparison
    // instead of aborting the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A clock that starts at `startMs` (UTC) and moves on by `stepMs` at every read.
struct SteppingClock
{
    // The counter sits in a shared_ptr so every copy of the lambda advances the same value. Each
    // read returns the current time and then adds stepMs: with start 1700000000000 and step 1000,
    // reads give ...000, ...1000, ...2000.
    explicit SteppingClock(qint64 startMs, qint64 stepMs = 0)
    {
        auto now = std::make_shared<qint64>(startMs);
        AppClock::setNowForTesting([now, stepMs] {
            const QDateTime t = QDateTime::fromMSecsSinceEpoch(*now);
            *now += stepMs;
            return t;
        });
    }
    // Clears the override. Tests declare the clock before their Drive, so the Drive is destroyed
    // first and the page never reads a cleared clock.
    ~SteppingClock() { AppClock::setNowForTesting(nullptr); }
};

FileNameDialog *openDialog()
{
    // Returns the first visible FileNameDialog among the top-level widgets, or null if none is
    // shown.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<FileNameDialog *>(w))
            if (d->isVisible())
                return d;
    return nullptr;
}

// Types a name (none keeps the default) and confirms the open file-name dialog.
bool answerDialog(const QString &name = QString())
{
    FileNameDialog *d = openDialog();
    if (!d)
        return false;
    // A null name leaves the line edit as it is, so the dialog's proposed name is used.
    if (!name.isNull())
        QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("lineEditFileName")), name);
    d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    // Flushes deferred deletions so that the dialog, closed by OK, is destroyed before the test
    // goes on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

// State read by a Drive's fake instrument: open answers the is-open query, and accept decides
// whether a command is taken. Only accepted commands are appended to commands.
struct Sent
{
    QList<SMUCommand> commands;
    bool open = true;
    bool accept = true;
};

} // namespace

// Checks the range of time axis 4 within 1e-9 and prints the actual bounds when the check fails.
#define COMPARE_TIME(f, lo, hi)                                                                    \
    QVERIFY2(std::fabs((f).timeAxis(4)->range().lower - (lo)) < 1e-9                              \
                 && std::fabs((f).timeAxis(4)->range().upper - (hi)) < 1e-9,                       \
             qPrintable(QStringLiteral("time axis [%1, %2]")                                       \
                            .arg((f).timeAxis(4)->range().lower)                                   \
                            .arg((f).timeAxis(4)->range().upper)))
// Checks the time range the page itself stores, with the same tolerance as COMPARE_TIME.
#define COMPARE_RANGE_STORED(f, lo, hi)                                                            \
    QVERIFY(std::fabs((f).page->storedTimeRange().lower - (lo)) < 1e-9                             \
            && std::fabs((f).page->storedTimeRange().upper - (hi)) < 1e-9)

// Each slot builds its own page, so no state carries from one test to the next apart from TZ and
// the clock override, which the tests reset themselves.
class TstLifeTestDrive : public QObject
{
    Q_OBJECT

private:
    // A page with an instrument seam, a counted request seam, points at 450 and 480 nm
    // and an experiment folder of its own for the journal.
    struct Drive : LifeTestPage
    {
        // What the fake instrument has been told, and whether it is open and accepting.
        Sent sent;
        // Counts calls to the request hook; the hook performs no measurement.
        int requests = 0;
        // Removed with the Drive. Tests that write elsewhere point the page at their own folder
        // instead.
        QTemporaryDir experiment;
        // points selects how many of the two default points are added (0, 1 or 2). They are named
        // "450.00~460.00" and "480.00~490.00", the keys setFigures uses.
        explicit Drive(int points = 2)
        {
            page->setExperimentPathForTesting(experiment.path());
            // The first lambda answers whether the instrument is open. The second receives each
            // command and records it only when it is accepted.
            page->setInstrumentForTesting([this] { return sent.open; },
                                          [this](SMUCommand c) {
                                              if (sent.accept)
                                                  sent.commands << c;
                                              return sent.accept;
                                          });
            page->setRequestForTesting([this] { ++requests; });
            if (points >= 1)
                addPoint("450", "460");
            if (points >= 2)
                addPoint("480", "490");
        }
        void setReading(double v, double a)
        {
            // Calls the slot by name through the meta-object, so this breaks if the slot is
            // renamed or its (double, double) signature changes.
            QMetaObject::invokeMethod(page.get(), "onRetVoltageAndCurrent", Q_ARG(double, v),
                                      Q_ARG(double, a));
        }
        void setFigures(const QString &name, double l, double r, double e)
        {
            // Writes straight into the page's point map. Through QMap::operator[], a misspelt name
            // adds a new entry instead of failing.
            WatchedPoint &p = page->pointsForTesting()[name];
            p.luminance = l;
            p.radiance = r;
            p.eqe = e;
        }
        QToolButton *start() const { return button("toolButtonStartTest"); }
        // Reads the icon's theme name; startPauseStop expects it to be empty for the svg icons.
        QString iconName() const { return start()->property("icon").value<QIcon>().name(); }
    };

private slots:
    void initTestCase()
    {
        // QSignalSpy can only record logMessage arguments of this enum type once the type is
        // registered.
        qRegisterMetaType<SpectrumCommon::LOG_LEVEL>("SpectrumCommon::LOG_LEVEL");
        // Context menus are answered with no choice at once, so no popup can block a test.
        UiSeam::setMenuHandler([](QMenu *, const QPoint &) { return nullptr; });
    }

    void setpoint_data()
    {
        QTest::addColumn<QString>("model");
        // mode is the combo index (0 volts, 1 amps), or -1 for a typed text the combo does not
        // list.
        QTest::addColumn<int>("mode");
        // unit is the index in the unit combo: 0 gives the base unit and 1 milli, and "7 aV" shows
        // index 6 scales by 1e-18.
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");     // -1: nothing sent
        QTest::addColumn<QString>("value"); // the command's value, or the warning
        // A valid level goes out as command code 7 in volt mode and 5 in amp mode, with its value
        // in two-decimal scientific notation.
        QTest::newRow("2.5 V") << "2636" << 0 << 0 << "2.5" << 7 << "2.50e+00";
        QTest::newRow("3 mV") << "2636" << 0 << 1 << "3" << 7 << "3.00e-03";
        QTest::newRow("7 aV") << "2636" << 0 << 6 << "7" << 7 << "7.00e-18";
        QTest::newRow("20 mA") << "2636" << 1 << 1 << "20" << 5 << "2.00e-02";
        QTest::newRow("1.5 nA") << "2636" << 1 << 3 << "1.5" << 5 << "1.50e-09";
        // An unknown mode text sends nothing and logs nothing, which is why value is empty.
        QTest::newRow("other mode text") << "2636" << -1 << 0 << "2.5" << -1 << "";

        // Each model's range edge goes out. The level is judged as it is sent, with two
        // decimals: a value that rounds onto the edge goes out as the edge, one that
        // rounds past it (1515 mA on a 2636 would be 1.52 A) goes nowhere.
        const QString beyond = QStringLiteral("输入值超出源表量程,请重新输入");
        struct Level
        {
            const char *model;
            int mode; // 0 volts, 1 amps
            int unit;
            const char *text;
            const char *sent; // null: refused as beyond the range
        };
        // Edges per model as the rows show them: 2400 and 2450 at 210 V and 1.05 A (the 2450 rows
        // are negative), 2636 at 202 V and 1.515 A, and 2902 at 210 V and 3.03 A. For example,
        // 210.04 V rounds to 2.10e+02 and is sent, while 210.6 rounds to 2.11e+02 and is refused.
        const Level levels[] = {
            {"2400", 0, 0, "210", "2.10e+02"},
            {"2400", 0, 0, "210.04", "2.10e+02"},
            {"2400", 0, 0, "210.6", nullptr},
            {"2400", 1, 1, "1050", "1.05e+00"},
            {"2400", 1, 1, "1050.4", "1.05e+00"},
            {"2400", 1, 1, "1056", nullptr},
            {"2450", 0, 0, "-210", "-2.10e+02"},
            {"2450", 0, 0, "-210.04", "-2.10e+02"},
            {"2450", 0, 0, "-210.6", nullptr},
            {"2450", 1, 1, "-1050", "-1.05e+00"},
            {"2450", 1, 1, "-1056", nullptr},
            {"2636", 0, 0, "202", "2.02e+02"},
            {"2636", 0, 0, "202.04", "2.02e+02"},
            {"2636", 0, 0, "202.6", nullptr},
            {"2636", 1, 1, "1514", "1.51e+00"},
            {"2636", 1, 1, "1514.9", "1.51e+00"},
            {"2636", 1, 1, "1515", nullptr},
            {"2636", 1, 0, "1.515", "1.51e+00"}, // 1.5149999... in binary
            {"2636", 1, 1, "-1515", nullptr},
            {"2902", 0, 1, "210000", "2.10e+02"},
            {"2902", 0, 1, "210040", "2.10e+02"},
            {"2902", 0, 1, "210600", nullptr},
            {"2902", 1, 0, "3.03", "3.03e+00"},
            {"2902", 1, 0, "3.0304", "3.03e+00"},
            {"2902", 1, 0, "3.036", nullptr},
        };
        for (const Level &l : levels) {
            // Builds the unit label for the row name only; the unit index itself goes into the
            // row.
            const char *unit = l.unit == 0 ? (l.mode == 0 ? "V" : "A") : (l.mode == 0 ? "mV" : "mA");
            // Accepted rows expect the mode's code; refused rows expect no command (-1) and the
            // beyond-range warning.
            QTest::addRow("%s %s %s", l.model, l.text, unit)
                << l.model << l.mode << l.unit << l.text << (l.sent ? (l.mode == 0 ? 7 : 5) : -1)
                << (l.sent ? QString::fromLatin1(l.sent) : beyond);
        }

        const QString wrong = QStringLiteral("输入错误,请重新输入");
        for (int mode : {0, 1}) {
            const char *m = mode == 0 ? "V" : "A";
            // "1e309" overflows a double to infinity, so it is treated like "inf" and "nan": the
            // input-error warning, not the range warning.
            for (const char *text : {"abc", "", "nan", "inf", "-inf", "1e309"})
                QTest::addRow("%s \"%s\"", m, text) << "2636" << mode << 0 << text << -1 << wrong;
            // A 26-digit integer parses to a finite value near 1e26, so it gets the beyond-range
            // warning instead.
            QTest::addRow("%s 1e26", m) << "2636" << mode << 0 << "99999999999999999999999999" << -1 << beyond;
            // 1e300 in mV is a finite number far past any range.
            QTest::addRow("%s 1e300 milli", m) << "2636" << mode << 1 << "1e300" << -1 << beyond;
        }
    }

    // The set-point row: a valid level is sent as typed, anything else only warns.
    void setpoint()
    {
        QFETCH(QString, model);
        QFETCH(int, mode);
        QFETCH(int, unit);
        QFETCH(QString, text);
        QFETCH(int, code);
        QFETCH(QString, value);
        // No watched points are needed: a set-point is sent without a running test.
        Drive f(0);
        f.page->setInstrumentModelForTesting(model);
        auto *combo = f.child<QComboBox>("comboBoxSMUMode");
        if (mode >= 0) {
            combo->setCurrentIndex(mode);
        } else {
            // An editable combo showing text it does not list stands in for a mode the page does
            // not handle.
            combo->setEditable(true);
            combo->setEditText(QStringLiteral("其他"));
        }
        // Both unit combos are set because only the one belonging to the mode is read.
        f.child<QComboBox>("comboBoxOutputVoltageUnit")->setCurrentIndex(unit);
        f.child<QComboBox>("comboBoxOutputCurrentUnit")->setCurrentIndex(unit);
        f.edit("lineEditSMUValue")->setText(text);
        QSignalSpy log(f.page.get(), &LEDLifeTestForm::logMessage);
        // The send is triggered by the tool button embedded in the line edit.
        f.edit("lineEditSMUValue")->findChild<QToolButton *>()->click();
        if (code < 0) {
            QVERIFY(f.sent.commands.isEmpty());
            QCOMPARE(log.size(), value.isEmpty() ? 0 : 1);
            if (!value.isEmpty())
                QCOMPARE(log.first().at(2).toString(), value);
            // A refused or ignored set-point must not start the test or its sampling timer.
            QCOMPARE(f.start()->text(), QStringLiteral("开始"));
            QVERIFY(!f.page->samplingTimerForTesting()->isActive());
            return;
        }
        QVERIFY(log.isEmpty());
        QCOMPARE(f.sent.commands.size(), 1);
        QCOMPARE(f.sent.commands.first().code, code);
        QCOMPARE(f.sent.commands.first().value.toString(), value);
    }

    void modeComboPlaceholders()
    {
        Drive f(0);
        auto *combo = f.child<QComboBox>("comboBoxSMUMode");
        combo->setCurrentIndex(1);
        QCOMPARE(f.edit("lineEditSMUValue")->placeholderText(), QStringLiteral("请输入电流值"));
        QVERIFY(f.child<QComboBox>("comboBoxOutputVoltageUnit")->isHidden());
        QVERIFY(!f.child<QComboBox>("comboBoxOutputCurrentUnit")->isHidden());
        combo->setCurrentIndex(0);
        QCOMPARE(f.edit("lineEditSMUValue")->placeholderText(), QStringLiteral("请输入电压值"));
        QVERIFY(!f.child<QComboBox>("comboBoxOutputVoltageUnit")->isHidden());
        QVERIFY(f.child<QComboBox>("comboBoxOutputCurrentUnit")->isHidden());
        // isHidden is true only for a widget that was explicitly hidden, so this shows the page
        // itself keeps the mode combo hidden even though the combo still drives the placeholder
        // and unit combos.
        QVERIFY(combo->isHidden()); // the row stays hidden
    }

    void startPauseStop_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("starts");
        QTest::newRow("starts") << 2 << true << true << "" << true;
        QTest::newRow("no point") << 0 << true << true << "未发现检测点" << false;
        QTest::newRow("no instrument") << 2 << false << true << "源表串口异常" << false;
        // An instrument that refuses the output-on command blocks the start with no warning.
        QTest::newRow("output-on refused") << 2 << true << false << "" << false;
    }

    void startPauseStop()
    {
        QFETCH(int, points);
        QFETCH(bool, open);
        QFETCH(bool, accept);
        QFETCH(QString, warning);
        QFETCH(bool, starts);
        Drive f(points);
        f.sent.open = open;
        f.sent.accept = accept;
        QSignalSpy log(f.page.get(), &LEDLifeTestForm::logMessage);
        // Start checks for points, then for the instrument, then sends the output-on command. Any
        // failure leaves the page idle with at most one warning.
        f.start()->click();
        QCOMPARE(log.size(), warning.isEmpty() ? 0 : 1);
        if (!warning.isEmpty())
            QCOMPARE(log.first().at(2).toString(), warning);
        QTimer *timer = f.page->samplingTimerForTesting();
        if (!starts) {
            QCOMPARE(f.start()->text(), QStringLiteral("开始"));
            QVERIFY(!timer->isActive());
            QVERIFY(f.button("toolButtonWavelengthOK")->isEnabled());
            QCOMPARE(f.requests, 0);
            return;
        }
        QCOMPARE(f.start()->text(), QStringLiteral("暂停"));
        QCOMPARE(f.iconName(), QString()); // svg icons carry no theme name
        QVERIFY(!f.start()->property("icon").value<QIcon>().isNull());
        QVERIFY(timer->isActive());
        // 1000 ms is the default refresh interval.
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(!f.button("toolButtonWavelengthOK")->isEnabled());
        QVERIFY(!f.edit("lineEditAddWatchedPoint")->isEnabled());
        QCOMPARE(f.sent.commands.size(), 1);
        // Start sends exactly one command, code 2, with an empty value, and makes one immediate
        // request.
        QCOMPARE(f.sent.commands.first().code, 2);
        QVERIFY(f.sent.commands.first().value.toString().isEmpty());
        QCOMPARE(f.requests, 1);

        // Pause stops the timer but keeps the wavelength controls locked and sends no command.
        f.start()->click(); // pause
        QCOMPARE(f.start()->text(), QStringLiteral("开始"));
        QVERIFY(!timer->isActive());
        QVERIFY(!f.button("toolButtonWavelengthOK")->isEnabled());
        QCOMPARE(f.sent.commands.size(), 1);

        // Resume repeats the output-on command, so a second command is recorded.
        f.start()->click(); // resume: output on again
        QCOMPARE(f.sent.commands.size(), 2);
        QVERIFY(timer->isActive());

        log.clear();
        // Stop unlocks the controls. Since no tick ran, the export step only logs that there is no
        // data.
        f.button("toolButtonStopTest")->click();
        QCOMPARE(f.start()->text(), QStringLiteral("开始"));
        QVERIFY(!timer->isActive());
        QVERIFY(f.button("toolButtonWavelengthOK")->isEnabled());
        QCOMPARE(f.sent.commands.size(), 2); // stop sends nothing
        // No tick ran: the export finds no data.
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().at(2).toString(), QStringLiteral("未发现监测数据"));
    }

    void interval_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("warned");
        // Only whole numbers of at least 100 ms change the interval. Non-numbers, decimals and
        // empty text warn and keep 1000; 0, -5 and 99 keep 1000 with no warning.
        QTest::newRow("500") << "500" << 500 << false;
        QTest::newRow("abc") << "abc" << 1000 << true;
        QTest::newRow("1.5") << "1.5" << 1000 << true;
        QTest::newRow("empty") << "" << 1000 << true;
        QTest::newRow("0") << "0" << 1000 << false;
        QTest::newRow("-5") << "-5" << 1000 << false;
        QTest::newRow("99") << "99" << 1000 << false;
        QTest::newRow("100") << "100" << 100 << false;
    }

    void interval()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QFETCH(bool, warned);
        // Each row runs twice: with the timer running the new interval applies at once, and while
        // paused it must apply on resume.
        for (bool running : {true, false}) {
            Drive f;
            f.start()->click();
            // A second click pauses the test just started.
            if (!running)
                f.start()->click();
            QSignalSpy log(f.page.get(), &LEDLifeTestForm::logMessage);
            f.edit("lineEditSetFrequency")->setText(text);
            f.edit("lineEditSetFrequency")->findChild<QToolButton *>()->click();
            QCOMPARE(log.size(), warned ? 1 : 0);
            if (warned)
                QCOMPARE(log.first().at(2).toString(), QStringLiteral("输入错误,请重新输入"));
            QCOMPARE(f.page->refreshIntervalMs(), expected);
            QTimer *timer = f.page->samplingTimerForTesting();
            QCOMPARE(timer->isActive(), running);
            if (running)
                QCOMPARE(timer->interval(), expected);
            else {
                // Resumes, so the paused case can check the interval the restarted timer uses.
                f.start()->click();
                QCOMPARE(timer->interval(), expected);
            }
            // Leaves the test paused, so the Drive is destroyed with no running timer.
            f.start()->click();
        }
    }

    void tick()
    {
        // The clock advances one second per read, so sample times differ between ticks.
        SteppingClock clock(1700000000000LL, 1000);
        Drive f;
        f.setReading(3.1, 0.02);
        f.setFigures("450.00~460.00", 100, 1, 0.5);
        f.setFigures("480.00~490.00", 200, 2, 0.7);
        // Each tick makes one request, then plots the reading and every point's figures.
        f.page->runSampleTick();
        f.page->runSampleTick();
        QCOMPARE(f.requests, 2);
        QCOMPARE(f.page->voltageGraph()->dataCount(), 2);
        // Current is plotted in mA: 0.02 A becomes 20.
        QCOMPARE((f.page->currentGraph()->data()->constEnd() - 1)->value, 20.0);
        // Graph keys count ticks, not seconds: the second tick plots at key 1.
        QCOMPARE((f.page->voltageGraph()->data()->constEnd() - 1)->key, 1.0);
        const WatchedPoint b = f.page->points().value("480.00~490.00");
        QCOMPARE(b.samples.size(), 2);
        QCOMPARE(b.samples.last().luminance, 200.0);
        QCOMPARE(b.samples.last().current, 0.02);
        // Sample times come from the clock and differ by about the step (1000 ms), so the gap is
        // well over 0.5 s.
        QVERIFY(b.samples.last().time - b.samples.first().time > 0.5);
        QCOMPARE((b.eqeGraph->data()->constEnd() - 1)->value, 0.7);
        // The window is 30 keys wide and ends at the newest key: key 1 gives [-29, 1].
        COMPARE_TIME(f, 1.0 - 30, 1.0);
        COMPARE_RANGE_STORED(f, 1.0 - 30, 1.0);

        // A point added later that sorts first makes the index 0 again.
        f.addPoint("400", "410");
        // The index is the first point's sample count. "400.00~410.00" sorts first and has no
        // samples, so the tick plots at key 0 again, while the older points keep counting.
        f.page->runSampleTick();
        QCOMPARE(f.page->voltageGraph()->dataCount(), 3);
        QCOMPARE(f.page->voltageGraph()->data()->at(0)->key, 0.0);
        QCOMPARE(f.page->voltageGraph()->data()->at(1)->key, 0.0);
        QCOMPARE(f.page->points().first().samples.size(), 1);
        QCOMPARE(f.page->points().value("450.00~460.00").samples.size(), 3);

        // Deleting the first point: the index falls back to the new first point's count.
        f.child<QTableWidget>("tableWidgetWatchedPoint")->setCurrentCell(2, 0);
        f.page->deleteSelectedWatchedPoint();
        f.page->runSampleTick();
        QCOMPARE((f.page->voltageGraph()->data()->constEnd() - 1)->key, 3.0);
        QCOMPARE(f.requests, 4);

        // No points: a tick does nothing at all, not even a request.
        f.page->deleteAllWatchedPoints();
        // With no points a tick returns before requesting, so the request count and data count
        // stay the same.
        f.page->runSampleTick();
        QCOMPARE(f.requests, 4);
        QCOMPARE(f.page->voltageGraph()->dataCount(), 4);
    }

    void tickHoldTracersAndReset()
    {
        SteppingClock clock(1700000000000LL, 1000);
        Drive f(1);
        // Forty ticks give keys 0 to 39, and the window follows to [9, 39]; voltage climbs 0.01
        // per tick.
        for (int i = 0; i < 40; ++i) {
            f.setReading(3.0 + i * 0.01, 0.02);
            f.page->runSampleTick();
        }
        COMPARE_TIME(f, 9, 39);
        // Hold: the axes stay where they are.
        f.timeAxis(0)->setRange(0, 10);
        // While the hold timer runs, a tick adds data but leaves the axes where the user put them.
        f.page->holdTimerForTesting()->start(5000);
        f.page->runSampleTick();
        COMPARE_TIME(f, 0, 10);
        f.page->holdTimerForTesting()->stop();

        // Tracers on: a tracer left of the window follows to its first sample.
        f.child<QCheckBox>("checkBoxTracer")->click();
        // Two more ticks (keys 40 and 41) put the window at 11..41. The tracers move to key 12,
        // whose voltage is 3.0 + 12 × 0.01 = 3.12.
        f.page->runSampleTick(); // window 11..41
        QCOMPARE(f.page->voltageTracer()->position->key(), 12.0);
        QCOMPARE(f.page->voltageTracerLabel()->text(), QStringLiteral("(3.12)"));
        QCOMPARE(f.page->markerLine(0)->point1->key(), 12.0);
        QCOMPARE(f.page->points().first().luminanceTracer->position->key(), 12.0);

        // Reset during the test: data gone, the next tick plots at 0 again.
        f.start()->click();
        // Reset empties every graph and sample list and puts the window back to [-30, 0], but
        // keeps the timer running.
        f.button("toolButtonResetTest")->click();
        QCOMPARE(f.page->voltageGraph()->dataCount(), 0);
        QVERIFY(f.page->points().first().samples.isEmpty());
        COMPARE_TIME(f, -30, 0);
        QVERIFY(f.page->samplingTimerForTesting()->isActive());
        f.page->runSampleTick();
        QCOMPARE(f.page->voltageGraph()->data()->at(0)->key, 0.0);
        // Pauses, so the Drive is destroyed with no running timer.
        f.start()->click();
    }

    void requestsNeverNest()
    {
        Drive f(1);
        int ticksInside = 0;
        // The hook spins a nested event loop for 200 ms, as a modal box would. The 100 ms timer
        // fires inside it, and ticks must neither request again nor record.
        f.page->setRequestForTesting([&] {
            ++f.requests;
            // A modal box held open inside the request: its loop keeps the timer firing.
            QEventLoop loop;
            QTimer::singleShot(200, &loop, &QEventLoop::quit);
            loop.exec();
            ticksInside = f.page->points().first().samples.size();
        });
        f.edit("lineEditSetFrequency")->setText("100");
        f.edit("lineEditSetFrequency")->findChild<QToolButton *>()->click();
        f.start()->click(); // start's own request holds for 200 ms
        QCOMPARE(f.requests, 1);
        QCOMPARE(ticksInside, 0);
        // Pauses before swapping the hook, so no timer tick interferes with the direct calls
        // below.
        f.start()->click();
        // A direct second request while one runs returns at once.
        int nested = 0;
        // The hook calls requestMeasurement again from inside a request. nested staying at 1 shows
        // the inner call returned without reaching the hook.
        f.page->setRequestForTesting([&] {
            ++nested;
            f.page->requestMeasurement();
        });
        f.page->requestMeasurement();
        QCOMPARE(nested, 1);
    }

    void failedWaits()
    {
        // No main window, no SMU worker: both waits run out.
        LifeTestPage f;
        f.addPoint("450", "460");
        // Shortens both waits to 10 ms so the timeouts happen quickly.
        f.page->setWaitBoundsForTesting(10, 10);
        QMetaObject::invokeMethod(f.page.get(), "onRetVoltageAndCurrent", Q_ARG(double, 3.0),
                                  Q_ARG(double, 0.02));
        // After the waits time out, the readings and the point figures are set to NaN, wiping the
        // reading given just before.
        f.page->requestMeasurement();
        QVERIFY(std::isnan(f.page->voltageReading()));
        QVERIFY(std::isnan(f.page->currentReading()));
        QVERIFY(std::isnan(f.page->points().first().luminance));
        QVERIFY(std::isnan(f.page->points().first().eqe));
        // The next reading replaces them.
        QMetaObject::invokeMethod(f.page.get(), "onRetVoltageAndCurrent", Q_ARG(double, 3.2),
                                  Q_ARG(double, 0.021));
        // NaN is not sticky: the next slot call stores its values normally.
        QCOMPARE(f.page->voltageReading(), 3.2);
    }

    // ---- record file ----
    void recordFile_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QString>("clock");
        QTest::newRow("UTC") << QByteArray("UTC0") << QStringLiteral("00");
        // In POSIX TZ syntax "CST-8" means eight hours ahead of UTC. The clock column only picks
        // the expected hour and day below.
        QTest::newRow("UTC+8") << QByteArray("CST-8") << QStringLiteral("08");
    }

    void recordFile()
    {
        QFETCH(QByteArray, tz);
        QFETCH(QString, clock);
        // Saves TZ so the process's zone can be restored after the row.
        const QByteArray oldTz = qgetenv("TZ");
        setTimeZone(tz);
        {
            Drive f(0);
            // Points are added in reverse order; the columns still come out sorted by name.
            f.addPoint("480", "490");
            f.addPoint("450", "460");
            // Three ticks one second apart from 2023-11-14 22:13:20.250 UTC.
            const double t0 = 1700000000.25;
            // The third current, 0.00002 A, prints as 0.02 mA.
            const double readings[3][2] = {{3.1, 0.02}, {3.15, 0.0201}, {3.2, 0.00002}};
            for (int i = 0; i < 3; ++i) {
                f.setReading(readings[i][0], readings[i][1]);
                f.setFigures("450.00~460.00", 1234.5 + i, 0.0398 * (i + 1), 2.5e-5);
                // 1234567 × (i + 1) prints with six significant digits (1.23457e+06), and the NaN
                // radiance prints as "nan".
                f.setFigures("480.00~490.00", 1234567.0 * (i + 1), kNaN, 12);
                // recordSample takes seconds; the .25 fraction still gives whole SecondPassed
                // values 0, 1 and 2.
                f.page->recordSample(t0 + i);
            }
            // Integral time prints with six decimals (10.000000), followed by the average and
            // smooth counts.
            LEDLifeTestForm::AcquisitionSettings acq{true, 10.0, 3, 2};
            const QDateTime exportTime = QDateTime::fromMSecsSinceEpoch(1700000100000LL);
            const QByteArray text = LEDLifeTestForm::lifeTestRecordText(
                QStringLiteral("USB2+H16385"), exportTime, acq, f.page->points());
            // Eight hours ahead of UTC moves the 22 o'clock stamps to 06 on the following day.
            const QString day = clock == QStringLiteral("00") ? QStringLiteral("2023-11-14 22") : QStringLiteral("2023-11-15 06");
            const QByteArray fixture = QStringLiteral(
                "Timestamp:,%1:15:00\n"
                "Serial number:,USB2+H16385\n"
                "Integral time(ms):,10.000000\n"
                "Average time:,3\n"
                "Smooth time:,2\n"
                "Start time:,%1:13:20\n"
                "End time:,%1:13:22\n"
                "SecondPassed(s),Voltage(V),Current(mA),Area(mm^2),450.00~460.00-Luminance,480.00~490.00-Luminance,,450.00~460.00-Radiance,480.00~490.00-Radiance,,450.00~460.00-EQE,480.00~490.00-EQE,\n"
                "0,3.1,20,4,1234.5,1.23457e+06,,0.0398,nan,,2.5e-05,12,\n"
                "1,3.15,20.1,4,1235.5,2.46913e+06,,0.0796,nan,,2.5e-05,12,\n"
                "2,3.2,0.02,4,1236.5,3.7037e+06,,0.1194,nan,,2.5e-05,12,\n").arg(day).toUtf8();
            QCOMPARE(text, fixture);
        }
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
    }

    void recordFileEdges()
    {
        // UTC fixes every printed local time below.
        setTimeZone("UTC0");
        Drive f(0);
        f.addPoint("480", "490");
        const double t0 = 1700000000.0;
        f.setReading(3.0, 0.02);
        f.setFigures("480.00~490.00", 1, 2, 3);
        f.page->recordSample(t0);
        // The second sample is 999999.9 s after the first.
        f.page->recordSample(t0 + 999999.9);
        // A point added later, sorting first: the start and end come from it;
        // the older point's cells follow it by tick time.
        f.addPoint("450", "460");
        f.setFigures("450.00~460.00", 7, 8, 9);
        f.page->recordSample(t0 + 1000000.0);
        f.page->recordSample(t0 + 1000001.0);
        QMap<QString, WatchedPoint> points = f.page->points();
        // A tick of the first point that the other one lacks leaves its cells empty.
        points["480.00~490.00"].samples.removeLast();
        const QByteArray text = LEDLifeTestForm::lifeTestRecordText(
            QStringLiteral("S"), QDateTime::fromSecsSinceEpoch(0), {}, points);
        const QByteArray fixture =
            "Timestamp:,1970-01-01 00:00:00\n"
            "Serial number:,S\n"
            "Integral time(ms):,\n"
            "Average time:,\n"
            "Smooth time:,\n"
            "Start time:,2023-11-26 12:00:00\n"
            "End time:,2023-11-26 12:00:01\n"
            "SecondPassed(s),Voltage(V),Current(mA),Area(mm^2),450.00~460.00-Luminance,480.00~490.00-Luminance,,450.00~460.00-Radiance,480.00~490.00-Radiance,,450.00~460.00-EQE,480.00~490.00-EQE,\n"
            "0,3,20,4,7,1,,8,2,,9,3,\n"
            "1,3,20,4,7,,,8,,,9,,\n";
        QCOMPARE(text, fixture);

        // Seconds past 999,999 stay whole numbers.
        Drive g(1);
        g.setReading(1, 0.001);
        // Sample times 0, 999999, 1000000 and 1000001 s become data rows 9 to 12 of the text.
        for (double dt : {0.0, 999999.0, 1000000.0, 1000001.0})
            g.page->recordSample(t0 + dt);
        const QList<QByteArray> lines = LEDLifeTestForm::lifeTestRecordText(
            QStringLiteral("S"), QDateTime::fromSecsSinceEpoch(0), {}, g.page->points()).split('\n');
        QCOMPARE(lines.at(9).split(',').first(), QByteArray("999999"));
        // Six significant digits would print 1e+06 here, so SecondPassed must be written as a
        // whole number.
        QCOMPARE(lines.at(10).split(',').first(), QByteArray("1000000"));
        QCOMPARE(lines.at(11).split(',').first(), QByteArray("1000001"));

        // Exact ties round away from zero, as the text stream writes them.
        Drive h(0);
        h.addPoint("480", "490");
        // 0.005 A prints as 5 mA. Each figure is exact in binary, so the values below are true
        // ties at six significant digits.
        h.setReading(2.5625, 0.005);
        h.setFigures("480.00~490.00", 19202.25, 123456.5, -7258.625);
        h.page->recordSample(t0);
        const QList<QByteArray> tie = LEDLifeTestForm::lifeTestRecordText(
            QStringLiteral("S"), QDateTime::fromSecsSinceEpoch(0), {}, h.page->points()).split('\n');
        // 19202.25 becomes 19202.3, 123456.5 becomes 123457 and -7258.625 becomes -7258.63; 2.5625
        // fits and prints unchanged.
        QCOMPARE(tie.at(8), QByteArray("0,2.5625,5,4,19202.3,,123457,,-7258.63,"));
        qunsetenv("TZ");
        tzset();
    }

    void exportAndSave()
    {
        setTimeZone("UTC0");
        QTemporaryDir dir;
        // A step of 0 fixes the clock, so the proposed name and Timestamp use one known time.
        SteppingClock clock(1700000100000LL);
        Drive f(1);
        // Replaces the Drive's own folder so the test knows where the file lands.
        f.page->setExperimentPathForTesting(dir.path());
        f.setReading(3.0, 0.02);
        f.page->recordSample(1700000000.0);
        QSignalSpy log(f.page.get(), &LEDLifeTestForm::logMessage);
        // Stop with recorded samples opens the save dialog instead of logging that there is no
        // data.
        f.button("toolButtonStopTest")->click();
        FileNameDialog *d = openDialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("保存时序数据"));
        QCOMPARE(d->windowModality(), Qt::ApplicationModal);
        QVERIFY(d->testAttribute(Qt::WA_DeleteOnClose));
        // The proposed name joins the serial number, the fixed text and the clock time as a
        // 14-digit stamp.
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("label"))->text(),
                 QStringLiteral("SIM1-led-life-test-20231114221500"));
        QVERIFY(answerDialog(QStringLiteral("run7")));
        // The file goes into a data subfolder, named from the serial number, the fixed text and
        // the typed name.
        const QString path = dir.path() + QStringLiteral("/data/SIM1-led-life-test-run7.csv");
        const QByteArray first = readAll(path);
        QVERIFY(first.startsWith("Timestamp:,2023-11-14 22:15:00\nSerial number:,SIM1\n"));
        // The point's figures were never set and print as 0; its blank cells separate the groups.
        QVERIFY(first.endsWith("\n0,3,20,4,0,,0,,0,\n"));
        QVERIFY(log.isEmpty());

        // An existing file is replaced; a cancelled dialog writes nothing and the
        // next stop offers the export again.
        f.page->recordSample(1700000001.0);
        f.button("toolButtonStopTest")->click();
        // Closing the dialog cancels it: the file stays byte for byte the same, and the samples
        // stay for the next stop.
        openDialog()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(readAll(path), first);
        f.button("toolButtonStopTest")->click();
        // Same name again: the file is replaced and now holds both samples.
        QVERIFY(answerDialog(QStringLiteral("run7")));
        QVERIFY(readAll(path).endsWith("\n0,3,20,4,0,,0,,0,\n1,3,20,4,0,,0,,0,\n"));
        qunsetenv("TZ");
        tzset();
    }

    void saveFailures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("warning");
        // kind 0 points at a folder that does not exist, kind 1 puts a plain file where the data
        // folder goes, and kind 2 puts a directory where the csv goes.
        QTest::newRow("missing experiment folder") << 0 << "未发现工程文件夹";
        QTest::newRow("file where the data folder goes") << 1 << "创建数据文件夹失败";
        QTest::newRow("directory with the target's name") << 2 << "LED寿命测试数据保存失败";
    }

    void saveFailures()
    {
        QFETCH(int, kind);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        const QString experiment = dir.path() + QStringLiteral("/exp");
        QDir().mkpath(experiment);
        Drive f(1);
        f.setReading(3.0, 0.02);
        f.page->recordSample(1700000000.0);
        if (kind == 0) {
            f.page->setExperimentPathForTesting(dir.path() + QStringLiteral("/gone"));
        } else if (kind == 1) {
            QFile file(experiment + QStringLiteral("/data"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            f.page->setExperimentPathForTesting(experiment);
        } else {
            QVERIFY(QDir().mkpath(experiment + QStringLiteral("/data/SIM1-led-life-test-x.csv")));
            f.page->setExperimentPathForTesting(experiment);
        }
        QSignalSpy log(f.page.get(), &LEDLifeTestForm::logMessage);
        f.button("toolButtonStopTest")->click();
        QVERIFY(answerDialog(QStringLiteral("x")));
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().at(2).toString(), warning);
        // A failed save keeps the samples, so the data can still be saved later.
        QCOMPARE(f.page->points().first().samples.size(), 1);
        if (kind == 2)
            QVERIFY(QFileInfo(experiment + QStringLiteral("/data/SIM1-led-life-test-x.csv")).isDir());
    }

    // ---- safety copy ----
    void journal()
    {
        setTimeZone("UTC0");
        QTemporaryDir dir;
        // Each clock read advances 1500 ms: start reads 1700000000000 for the name, and the two
        // ticks read 1700000001500 and 1700000003000.
        SteppingClock clock(1700000000000LL, 1500);
        Drive f;
        f.page->setExperimentPathForTesting(dir.path());
        f.setReading(3.1, 0.02);
        f.setFigures("450.00~460.00", 100, 0.5, kNaN);
        f.setFigures("480.00~490.00", 200, 1, 0.25);
        f.start()->click(); // clock read 1: the journal's name
        const QString path = f.page->journalPath();
        QCOMPARE(path, dir.path() + QStringLiteral("/data/SIM1-life-test-journal-20231114221320.txt"));
        f.page->runSampleTick();
        // Removes the point in row 0, the 450 point, so the journal starts a new header block with
        // only the remaining columns.
        f.child<QTableWidget>("tableWidgetWatchedPoint")->setCurrentCell(0, 0);
        f.page->deleteSelectedWatchedPoint();
        f.setReading(3.2, 0.021);
        f.page->runSampleTick();
        // Pausing keeps the same journal file open.
        f.start()->click(); // pause keeps it open
        QCOMPARE(f.page->journalPath(), path);
        // Stop closes the journal and clears its path; the save dialog it opens is simply closed.
        f.button("toolButtonStopTest")->click();
        if (FileNameDialog *d = openDialog())
            d->close();
        QVERIFY(f.page->journalPath().isEmpty());
        const QByteArray expected =
            "Time(ms),Voltage(V),Current(A),450.00~460.00-Luminance,450.00~460.00-Radiance,450.00~460.00-EQE,480.00~490.00-Luminance,480.00~490.00-Radiance,480.00~490.00-EQE\n"
            "1700000001500,3.1000000000000001,0.02,100,0.5,nan,200,1,0.25\n"
            "Time(ms),Voltage(V),Current(A),480.00~490.00-Luminance,480.00~490.00-Radiance,480.00~490.00-EQE\n"
            "1700000003000,3.2000000000000002,0.021000000000000001,200,1,0.25\n";
        // Voltage and current are written with enough digits to round-trip (3.1 becomes
        // 3.1000000000000001), and NaN is written as "nan".
        QCOMPARE(readAll(path), expected);
        qunsetenv("TZ");
        tzset();
    }

    void journalNotPossible_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("empty experiment path") << "empty";
        QTest::newRow("experiment folder gone") << "gone";
        QTest::newRow("file where the data folder goes") << "data is a file";
    }

    // No journal: one warning at the start, the test samples all the same, and
    // a gone experiment folder is not made again.
    void journalNotPossible()
    {
        QFETCH(QString, setup);
        QTemporaryDir dir;
        QString experiment = dir.path() + QStringLiteral("/exp");
        // An empty path, a folder never created, and a plain file named data each make the journal
        // impossible.
        if (setup == QLatin1String("empty"))
            experiment.clear();
        if (setup == QLatin1String("data is a file")) {
            QDir().mkpath(experiment);
            QFile file(experiment + QStringLiteral("/data"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Drive f(1);
        f.page->setExperimentPathForTesting(experiment);
        QSignalSpy log(f.page.get(), &LEDLifeTestForm::logMessage);
        // The journal failure warns once but does not stop the test from starting.
        f.start()->click();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().at(2).toString(), QStringLiteral("无法创建寿命测试备份文件"));
        QCOMPARE(f.start()->text(), QStringLiteral("暂停"));
        QVERIFY(f.page->journalPath().isEmpty());
        f.page->runSampleTick();
        f.start()->click(); // pause
        // Resume tries to open the journal again, but a second failure logs nothing.
        f.start()->click(); // a resume tries quietly
        f.page->runSampleTick();
        // Both ticks are still sampled without a journal.
        QCOMPARE(f.page->points().first().samples.size(), 2);
        QCOMPARE(log.size(), 1);
        f.start()->click();
        // The page creates no folders: the "gone" and "empty" cases leave the temporary folder
        // empty, and the file case leaves only exp.
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 setup == QLatin1String("data is a file") ? QStringList{"exp"} : QStringList());
    }

    // A file-size limit stands in for a full disk: rows are whole or absent, the
    // next sample after the limit is lifted writes again, one warning per run of failures.
    void journalOnAFullDisk()
    {
        QTemporaryDir dir;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child runs headless; the offscreen platform needs no display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--journal-limit-child"), dir.path()});
        // The child's ten ticks end well before 60 s. A hang fails here instead of blocking the
        // run.
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        const QByteArray err = child.readAllStandardError();
        // Stderr carries the child's qWarning text for any unexpected log message, shown when the
        // exit code is not 0.
        QVERIFY2(child.exitCode() == 0, err.constData());
        // The child's report: the warnings so far after every tick.
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(),
                 QStringLiteral("0 0 0 1 1 1 1 1 2 2"));
        const QStringList files = QDir(dir.path() + QStringLiteral("/data")).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QByteArray text = readAll(dir.path() + QStringLiteral("/data/") + files.first());
        QVERIFY(text.endsWith('\n'));
        QList<QByteArray> lines = text.split('\n');
        lines.removeLast();
        QCOMPARE(lines.first(), QByteArray("Time(ms),Voltage(V),Current(A),450.00~460.00-Luminance,"
                                           "450.00~460.00-Radiance,450.00~460.00-EQE"));
        QList<QByteArray> voltages;
        // A whole row is a 13-digit millisecond time, the integer voltage that numbers the tick,
        // current 0.02, and exactly three more fields.
        const QRegularExpression wholeRow(QStringLiteral("^\\d{13},\\d+,0\\.02(,[^,]+){3}$"));
        for (const QByteArray &row : lines.mid(1)) {
            QVERIFY2(wholeRow.match(QString::fromUtf8(row)).hasMatch(), row.constData());
            voltages << row.split(',').at(1);
        }
        // Ticks 4 to 6 and 9 met the limit.
        QCOMPARE(voltages, QList<QByteArray>({"1", "2", "3", "7", "8", "10"}));
    }

    // A test killed outright keeps every row it had recorded.
    void journalSurvivesSigkill()
    {
        QTemporaryDir dir;
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--journal-child"), dir.path()});
        child.start();
        QVERIFY(child.waitForStarted());
        int reported = 0;
        QString journal;
        QElapsedTimer t;
        t.start();
        // Reads the child's lines until it reports five recorded ticks, or 30 s pass.
        while (reported < 5 && t.elapsed() < 30000) {
            child.waitForReadyRead(100);
            while (child.canReadLine()) {
                const QString line = QString::fromUtf8(child.readLine()).trimmed();
                if (line.startsWith(QStringLiteral("journal ")))
                    journal = line.mid(8);
                else if (line.startsWith(QStringLiteral("recorded ")))
                    reported = line.mid(9).toInt();
            }
        }
        QVERIFY(reported >= 5);
        ::kill(child.processId(), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        const QList<QByteArray> lines = readAll(journal).split('\n');
        int rows = 0;
        for (const QByteArray &l : lines)
            rows += !l.isEmpty() && !l.startsWith("Time(ms)");
        // The child prints "recorded" only after each tick, so every reported row must already be
        // in the file.
        QVERIFY2(rows >= reported, qPrintable(QStringLiteral("%1 rows, %2 reported").arg(rows).arg(reported)));
    }
};

// Child mode of journalSurvivesSigkill: runs a test with a journal and reports
// every recorded tick until it is killed.
static int journalChild(const QString &folder)
{
    LifeTestPage f;
    // The instrument is always open and accepts everything, and requests do nothing, so ticks run
    // on the page's stored figures.
    f.page->setInstrumentForTesting([] { return true; }, [](SMUCommand) { return true; });
    f.page->setRequestForTesting([] {});
    f.page->setExperimentPathForTesting(folder);
    f.addPoint(QStringLiteral("450"), QStringLiteral("460"));
    f.button("toolButtonStartTest")->click();
    std::printf("journal %s\n", qPrintable(f.page->journalPath()));
    for (int i = 1;; ++i) {
        f.page->runSampleTick();
        std::printf("recorded %d\n", i);
        // Flushes each line at once; the parent reads them through a pipe while the child runs.
        std::fflush(stdout);
        // Paces the loop so the file does not grow needlessly before the kill. The loop never
        // ends, so this function never returns.
        QThread::msleep(20);
    }
}

// Child mode of journalOnAFullDisk: ten ticks, the voltage numbering them, with the
// file size limited to just past the last whole row during ticks 4 to 6 and 9.
static int journalLimitChild(const QString &folder)
{
    LifeTestPage f;
    int warnings = 0;
    // Counts journal write warnings. Any other message goes to stderr, where the parent shows it
    // on failure.
    QObject::connect(f.page.get(), &LEDLifeTestForm::logMessage,
                     [&](SpectrumCommon::LOG_LEVEL, QString, QString text) {
                         if (text == QStringLiteral("寿命测试备份文件写入失败"))
                             ++warnings;
                         else
                             qWarning("unexpected: %s", qPrintable(text));
                     });
    f.page->setInstrumentForTesting([] { return true; }, [](SMUCommand) { return true; });
    f.page->setRequestForTesting([] {});
    f.page->setExperimentPathForTesting(folder);
    f.addPoint(QStringLiteral("450"), QStringLiteral("460"));
    f.button("toolButtonStartTest")->click();
    const QString path = f.page->journalPath();
    // Exit codes 10 to 13 name the setup step that failed; the parent accepts only 0.
    if (path.isEmpty())
        return 10;
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of killing the
    // process.
    signal(SIGXFSZ, SIG_IGN);
    rlimit unlimited;
    // Saves the current limits so each tick can restore them.
    if (getrlimit(RLIMIT_FSIZE, &unlimited) != 0)
        return 11;
    QStringList report;
    for (int tick = 1; tick <= 10; ++tick) {
        const bool full = (tick >= 4 && tick <= 6) || tick == 9;
        // Room for a few bytes more: a row that does not fit is half written.
        rlimit limit = unlimited;
        if (full)
            limit.rlim_cur = QFileInfo(path).size() + 10;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 12;
        QMetaObject::invokeMethod(f.page.get(), "onRetVoltageAndCurrent", Q_ARG(double, tick),
                                  Q_ARG(double, 0.02));
        f.page->runSampleTick();
        // Lifts the limit again before the next tick, so ticks 7, 8 and 10 can write.
        if (setrlimit(RLIMIT_FSIZE, &unlimited) != 0)
            return 13;
        report << QString::number(warnings);
    }
    // Pauses the test before printing the warning counts, one per tick.
    f.button("toolButtonStartTest")->click();
    std::printf("%s\n", qPrintable(report.join(QLatin1Char(' '))));
    return 0;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The child modes are chosen before QTest parses arguments, so the parent's extra arguments
    // never reach qExec.
    if (argc == 3 && qstrcmp(argv[1], "--journal-child") == 0)
        return journalChild(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "--journal-limit-child") == 0)
        return journalLimitChild(QString::fromLocal8Bit(argv[2]));
    TstLifeTestDrive test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_lifetestdrive.moc"
