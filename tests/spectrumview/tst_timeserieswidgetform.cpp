/*
 * Tests the time-series page on its own, without a main window. The Page helper builds it on a
 * fixed clock with a spy on its log messages. Tests drive it through its buttons, direct calls of
 * onUpdateData, and sampleMonitors() as the timer tick, then read its state back from widget
 * enablement and texts. Records come from record(), whose values follow a fixed formula, so each
 * expected number can be worked out. The tests cover layout, adding and removing monitors, mode
 * preconditions, the idle/sampling/paused states, Y scaling, the CSV text of
 * TimeSeriesRecord::text, and saveTimeSeriesCsv under folder and disk failures.
 */
#include "spectrumview/timeserieswidgetform.h"

#include "common/appclock.h"
#include "common/filenamedialog.h"
#include "common/numerichelpers.h"
#include "common/uiseam.h"
#include "common/xcustomplot.h"
#include "tests/fulldisk.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <qcustomplot.h>

#include <cmath>
#include <limits>
#include <memory>

// Registers these types with the meta-type system so they can serve as QTest data columns and be
// read with QFETCH.
Q_DECLARE_METATYPE(SpectrumCommon::MEASURE_MODE)
Q_DECLARE_METATYPE(TimeSeriesMonitorPoint)
Q_DECLARE_METATYPE(QCPRange)

namespace QTest {
// Lets QCOMPARE print both ends of a QCPRange with 12 significant digits when it fails; QTest
// frees the returned string with delete[], hence qstrdup.
template <> char *toString(const QCPRange &r)
{
    return qstrdup((QByteArray::number(r.lower, 'g', 12) + " .. " + QByteArray::number(r.upper, 'g', 12))
                       .constData());
}
} // namespace QTest

namespace {

// Six pixels; the tests refer to them by index, for example 400.25 is pixel 1 and 800 is pixel 4.
const QVector<double> kWavelengths = {350.0, 400.25, 532.1234, 600.5, 800.0, 1000.0};
const double kNan = std::numeric_limits<double>::quiet_NaN();

// A record whose mode m holds base + 10 m + pixel at every pixel.
SpectrumCommon::device_info record(double base, int pixels = kWavelengths.size())
{
    SpectrumCommon::device_info info;
    info.measure_mode = SpectrumCommon::MM_CONTINUE;
    // The six vectors are in the order of mode ids 0 to 5, the same order modeButton uses.
    QVector<double> *modes[6] = {&info.scope,        &info.scope_dark, &info.absorbance,
                                 &info.transmission, &info.reflection, &info.power};
    for (int m = 0; m < 6; ++m) {
        for (int p = 0; p < pixels; ++p)
            modes[m]->append(base + 10 * m + p);
    }
    return info;
}

// Splits the file on CRLF and returns that line, or an empty string when the file is shorter.
QString modeWordLine(const QByteArray &file, int line)
{
    return QString::fromUtf8(file).split(QStringLiteral("\r\n")).value(line);
}

// One page on a fixed clock, its reports recorded.
struct Page
{
    // The constructor's clock hook captures this, so a Page must stay where it was built; every
    // Page in these tests is a local.
    QDateTime now{QDate(2024, 3, 5), QTime(9, 6, 58)};
    std::unique_ptr<TimeSeriesWidgetForm> page;
    std::unique_ptr<QSignalSpy> logs;

    explicit Page(const QVector<double> &wl = kWavelengths,
                  const QString &serial = QStringLiteral("SN0001"))
    {
        // Installed before the page is built, so the initial X range the constructor sets comes
        // from this time.
        AppClock::setNowForTesting([this]() { return now; });
        // The third argument is the name the page sends back in dataProcessed, as
        // answersEveryRecord checks.
        page.reset(new TimeSeriesWidgetForm(nullptr, serial, QStringLiteral("时许"), wl));
        logs.reset(new QSignalSpy(page.get(), &TimeSeriesWidgetForm::logMessage));
    }
    // Open dialogs are deleted first, then the page while the hook still points at this Page, and
    // the hook is cleared last.
    ~Page()
    {
        closeDialogs();
        page.reset();
        AppClock::setNowForTesting({});
    }

    // Returns null when the page has no child of that type and object name.
    template <class T> T *w(const char *name) const
    {
        return page->findChild<T *>(QString::fromLatin1(name));
    }
    QToolButton *button(const char *name) const { return w<QToolButton>(name); }
    QLineEdit *edit() const { return w<QLineEdit>("lineEditMonitor"); }
    QCustomPlot *plot() const { return page->plot(); }

    // Leaves the entry's text alone; the page itself selects the text after a successful add and
    // clears it after a refusal.
    void add(const QString &text)
    {
        edit()->setText(text);
        button("toolButtonAddMonitor")->click();
    }
    void update(const SpectrumCommon::device_info &info)
    {
        // A direct connection runs the slot at once, so the record is in place before the next
        // line runs.
        QVERIFY(QMetaObject::invokeMethod(page.get(), "onUpdateData", Qt::DirectConnection,
                                          Q_ARG(SpectrumCommon::device_info, info)));
    }
    void startStop() { button("toolButtonStartMonitor")->click(); }
    void pause() { button("toolButtonPauseMonitor")->click(); }
    // Sets the time of day and keeps the clock's date, then samples; this is how several ticks are
    // placed within one second.
    void tickAt(const QTime &time)
    {
        now = QDateTime(now.date(), time);
        page->sampleMonitors();
    }
    // Moves the clock by ms, one second by default, then samples as the page's timer would.
    void tick(int ms = 1000)
    {
        now = now.addMSecs(ms);
        page->sampleMonitors();
    }
    // Each monitor's check box has the monitor name as its object name.
    QCheckBox *box(const QString &name) const { return w<QCheckBox>(name.toLatin1().constData()); }
    QRadioButton *modeButton(int id) const
    {
        static const char *names[6] = {"radioButtonScopeMode",        "radioButtonScopeDarkMode",
                                       "radioButtonAbsorbanceMode",   "radioButtonTransmissionMode",
                                       "radioButtonReflectanceMode",  "radioButtonPowerMode"};
        return w<QRadioButton>(names[id]);
    }
    // Returns the text of each logged message; a marker goes before any that is not a warning from
    // this page's serial, so a wrong level or source shows in the comparison.
    QStringList messages() const
    {
        QStringList out;
        for (const QList<QVariant> &args : *logs) {
            if (args.at(0).value<SpectrumCommon::LOG_LEVEL>() != SpectrumCommon::LL_WARNING
                || args.at(1).toString() != page->serialNumber())
                out << QStringLiteral("(bad level or source)");
            out << args.at(2).toString();
        }
        return out;
    }
    // Idle, sampling or paused as the controls show it.
    QString state() const
    {
        auto on = [](const QWidget *w) { return w->isEnabled() ? QStringLiteral("1") : QStringLiteral("0"); };
        const QTimer *timer = page->findChild<QTimer *>(QStringLiteral("timerSampleMonitors"));
        return QStringLiteral("input:%1%2 start:%3%4 pause:%5%6 modes:%7 timer:%8")
            .arg(on(edit()), on(button("toolButtonAddMonitor")),
                 button("toolButtonStartMonitor")->text(), on(button("toolButtonStartMonitor")),
                 button("toolButtonPauseMonitor")->text(), on(button("toolButtonPauseMonitor")),
                 on(modeButton(0)), QString::number(timer->isActive() ? timer->interval() : 0));
    }
    // Lists every top-level FileNameDialog, visible or not.
    static QList<FileNameDialog *> dialogs()
    {
        QList<FileNameDialog *> out;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<FileNameDialog *>(top))
                out << d;
        }
        return out;
    }
    // Deletes them directly, so a dialog left open by one test never reaches the next.
    static void closeDialogs()
    {
        for (FileNameDialog *d : dialogs())
            delete d;
    }
};

// Idle: entry, add and start enabled, pause disabled, mode buttons enabled, timer off. Sampling:
// input and modes locked, timer every 1000 ms. Paused: start disabled, pause shows its other text,
// timer stopped.
const QString kIdle = QStringLiteral("input:11 start:开始1 pause:暂停0 modes:1 timer:0");
const QString kSampling = QStringLiteral("input:00 start:停止1 pause:暂停1 modes:0 timer:1000");
const QString kPaused = QStringLiteral("input:00 start:停止0 pause:继续1 modes:0 timer:0");

// Returns a marker instead of empty bytes, so a failed comparison tells a missing file apart from
// an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// A failing QVERIFY here returns only from this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Fixed stop-time fields; the header writes them unpadded, day first. form stays null when only
// the text is built.
TimeSeriesSaveTask task(const QString &path, TimeSeriesWidgetForm *form = nullptr)
{
    TimeSeriesSaveTask t;
    t.path = path;
    t.form = form;
    t.day = 5;
    t.month = 3;
    t.year = 2024;
    t.hour = 9;
    t.minute = 7;
    t.second = 4;
    t.mode_word = QStringLiteral("Scope");
    return t;
}

// Keys each sample by its timestamp text, one second apart, starting at firstSecond; keys of this
// form sort in time order within a day.
TimeSeriesMonitorPoint monitor(const QString &name, const QVector<double> &values,
                               int firstSecond = 58)
{
    TimeSeriesMonitorPoint m;
    m.name = name;
    QDateTime t(QDate(2024, 3, 5), QTime(9, 6, firstSecond));
    for (double v : values) {
        m.values.insert(t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), v);
        t = t.addSecs(1);
    }
    return m;
}

} // namespace

// Each slot builds its own Page, so no state passes from one test to the next.
class TestTimeSeriesWidgetForm : public QObject
{
    Q_OBJECT

private slots:
    void formAndPlot();
    void placeholder_data();
    void placeholder();
    void answersEveryRecord_data();
    void answersEveryRecord();
    void mainWindowConnectionsResolveByName();

    void addMonitor_data();
    void addMonitor();
    void curveColoursFollowEveryCurveAdded();

    void modeSwitch_data();
    void modeSwitch();

    void startPauseResumeStop();
    void startAndStopRefusals();
    void monitorMenuOnlyWhileIdle();

    void tickRecordsNothing_data();
    void tickRecordsNothing();
    void tickSamplesEveryMonitor();

    void autoScale_data();
    void autoScale();
    void defaultScale_data();
    void defaultScale();

    void recordText_data();
    void recordText();
    void numbersAsTextStreamWritesThem_data();
    void numbersAsTextStreamWritesThem();
    void stopOffersRecordDialog();
    void savedRecordOfARun();
    void saveFailures_data();
    void saveFailures();
    void writeFailingMidwayKeepsEarlierFile_data();
    void writeFailingMidwayKeepsEarlierFile();
};

void TestTimeSeriesWidgetForm::formAndPlot()
{
    Page p;
    TimeSeriesWidgetForm *page = p.page.get();
    // Fixed sizes; main() sets font DPI to 96 so that font-based layout gives the same numbers on
    // any screen.
    QCOMPARE(page->size(), QSize(1148, 623));
    QCOMPARE(page->windowTitle(), QStringLiteral("Form"));
    const QList<QPair<const char *, QString>> texts = {
        {"toolButtonAddMonitor", "添加"},         {"toolButtonStartMonitor", "开始"},
        {"toolButtonPauseMonitor", "暂停"},       {"toolButtonTimeSeriesYScaleAuto", "Y轴自适应"},
        {"toolButtonTimeSeriesYScaleDefault", "默认"}};
    for (const auto &t : texts)
        QCOMPARE(p.button(t.first)->text(), t.second);
    // The add button answers the keypad Enter key.
    QCOMPARE(p.button("toolButtonAddMonitor")->shortcut(), QKeySequence(Qt::Key_Enter));
    const QStringList modeTexts = {"光谱值", "扣暗", "吸光度", "透射率", "反射率", "光功率"};
    for (int id = 0; id < 6; ++id) {
        QCOMPARE(p.modeButton(id)->text(), modeTexts.at(id));
        QCOMPARE(p.modeButton(id)->isChecked(), id == 0);
    }
    QCOMPARE(p.state(), kIdle);

    // Toolbar order: input, buttons, modes, scale buttons.
    auto *bar = p.w<QFrame>("frameTimeSeriesFuncs");
    QVERIFY(bar);
    QStringList order;
    for (int i = 0; i < bar->layout()->count(); ++i) {
        QLayoutItem *item = bar->layout()->itemAt(i);
        // Spacer items have no widget and appear as "~".
        order << (item->widget() ? item->widget()->objectName() : QStringLiteral("~"));
    }
    QCOMPARE(order, QStringList({"lineEditMonitor", "toolButtonAddMonitor", "toolButtonStartMonitor",
                                 "toolButtonPauseMonitor", "~", "radioButtonScopeMode",
                                 "radioButtonScopeDarkMode", "radioButtonAbsorbanceMode",
                                 "radioButtonTransmissionMode", "radioButtonReflectanceMode",
                                 "radioButtonPowerMode", "~", "toolButtonTimeSeriesYScaleAuto",
                                 "toolButtonTimeSeriesYScaleDefault"}));

    auto *table = p.w<QTableWidget>("tableWidgetWatchedPoint");
    QCOMPARE(table->columnCount(), 1);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("已监测波长"));
    QCOMPARE(table->width(), 120);
    QVERIFY(!table->verticalHeader()->isVisibleTo(page));
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(table->contextMenuPolicy(), Qt::CustomContextMenu);

    QCustomPlot *plot = p.plot();
    QCOMPARE(plot->objectName(), QStringLiteral("TimeSeriesPlot"));
    QCOMPARE(plot->yAxis->label(), QStringLiteral("Scope[ADC Counts]"));
    QCOMPARE(plot->yAxis->range(), QCPRange(-3000, 200000));
    // The X axis holds seconds since the epoch; at construction it spans the 30 s before the
    // clock's time.
    const double constructed = p.now.toMSecsSinceEpoch() / 1000.0;
    QCOMPARE(plot->xAxis->range(), QCPRange(constructed - 30, constructed));
    auto ticker = plot->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    QVERIFY(ticker);
    QCOMPARE(ticker->dateTimeFormat(), QStringLiteral("HH:mm:ss"));
    QCOMPARE(ticker->dateTimeSpec(), Qt::LocalTime);
    QCOMPARE(ticker->tickCount(), 24);
    QCOMPARE(ticker->tickStepStrategy(), QCPAxisTicker::tssMeetTickCount);
    QCOMPARE(plot->xAxis->tickLabelRotation(), 40.0);
    QVERIFY(plot->interactions().testFlag(QCP::iRangeZoom));
    QVERIFY(plot->interactions().testFlag(QCP::iSelectPlottables));
    QVERIFY(!plot->interactions().testFlag(QCP::iRangeDrag));
    QCOMPARE(plot->selectionRectMode(), QCP::srmZoom);
    QCOMPARE(plot->selectionRect()->pen().style(), Qt::DashLine);
    QCOMPARE(plot->selectionRect()->brush().color(), QColor(0, 0, 100, 50));
}

// The placeholder shows the first and last wavelength with up to six significant digits, so
// 339.80123456 becomes 339.801; with no wavelengths it stays empty.
void TestTimeSeriesWidgetForm::placeholder_data()
{
    QTest::addColumn<QVector<double>>("wavelengths");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole numbers") << kWavelengths << QStringLiteral("监测点[350~1000]");
    QTest::newRow("six digits") << QVector<double>{339.80123456, 1017.25}
                                << QStringLiteral("监测点[339.801~1017.25]");
    QTest::newRow("no wavelengths") << QVector<double>{} << QString();
}

void TestTimeSeriesWidgetForm::placeholder()
{
    QFETCH(QVector<double>, wavelengths);
    QFETCH(QString, expected);
    Page p(wavelengths);
    QCOMPARE(p.edit()->placeholderText(), expected);
}

void TestTimeSeriesWidgetForm::answersEveryRecord_data()
{
    QTest::addColumn<SpectrumCommon::MEASURE_MODE>("mode");
    QTest::addColumn<bool>("sampling");
    QTest::newRow("continuous, idle") << SpectrumCommon::MM_CONTINUE << false;
    QTest::newRow("single, idle") << SpectrumCommon::MM_SINGLE << false;
    QTest::newRow("continuous, sampling") << SpectrumCommon::MM_CONTINUE << true;
}

// Each record gets exactly one dataProcessed, carrying the page's name and the record's mode,
// whether or not a run is going.
void TestTimeSeriesWidgetForm::answersEveryRecord()
{
    QFETCH(SpectrumCommon::MEASURE_MODE, mode);
    QFETCH(bool, sampling);
    Page p;
    if (sampling) {
        p.add(QStringLiteral("600.5"));
        p.startStop();
    }
    QSignalSpy answers(p.page.get(), &TimeSeriesWidgetForm::dataProcessed);
    QSignalSpy replots(p.plot(), &QCustomPlot::afterReplot);
    SpectrumCommon::device_info info = record(100);
    info.measure_mode = mode;
    for (int i = 0; i < 3; ++i)
        p.update(info);
    QCOMPARE(answers.count(), 3);
    for (const QList<QVariant> &answer : answers) {
        QCOMPARE(answer.at(0).toString(), QStringLiteral("时许"));
        QCOMPARE(answer.at(1).value<SpectrumCommon::MEASURE_MODE>(), mode);
    }
    QCOMPARE(replots.count(), 0); // an update plots nothing
}

void TestTimeSeriesWidgetForm::mainWindowConnectionsResolveByName()
{
    Page p;
    // The main window connects by signature string, so these exact normalized signatures with
    // namespace-qualified types must be in the meta-object; the connect call proves that the macro
    // form resolves.
    const QMetaObject *meta = p.page->metaObject();
    QVERIFY(meta->indexOfSignal("dataProcessed(QString,SpectrumCommon::MEASURE_MODE)") >= 0);
    QVERIFY(meta->indexOfSignal("logMessage(SpectrumCommon::LOG_LEVEL,QString,QString)") >= 0);
    QVERIFY(meta->indexOfSlot("onUpdateData(SpectrumCommon::device_info)") >= 0);
    QObject peer;
    QVERIFY(QObject::connect(p.page.get(), SIGNAL(dataProcessed(QString, SpectrumCommon::MEASURE_MODE)),
                             &peer, SLOT(deleteLater()), Qt::QueuedConnection));
}

// Inputs are added in order; names are the map keys that result; messages are the warnings logged.
// Non-numbers, nan and inf get one warning, wavelengths outside 350 to 1000 the other. 532.12 and
// 532.13 both land on pixel 2, so the second is refused. 400.3 resolves to pixel 1, named 400.250,
// and keys sort as text, so "1000.000" comes first.
void TestTimeSeriesWidgetForm::addMonitor_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("messages");
    const QString notNumber = QStringLiteral("输入错误,请重新输入");
    const QString badPoint = QStringLiteral("监测点错误,请重新输入");
    QTest::newRow("not a number") << QStringList{"abc"} << QStringList{} << QStringList{notNumber};
    QTest::newRow("nan") << QStringList{"nan"} << QStringList{} << QStringList{notNumber};
    QTest::newRow("infinity") << QStringList{"inf"} << QStringList{} << QStringList{notNumber};
    QTest::newRow("below the first") << QStringList{"349.999"} << QStringList{} << QStringList{badPoint};
    QTest::newRow("above the last") << QStringList{"1000.001"} << QStringList{} << QStringList{badPoint};
    QTest::newRow("first and last exactly")
        << QStringList{"350", "1000"} << QStringList{"1000.000", "350.000"} << QStringList{};
    QTest::newRow("two inputs on one pixel")
        << QStringList{"532.12", "532.13"} << QStringList{"532.123"} << QStringList{badPoint};
    QTest::newRow("names in text order")
        << QStringList{"532.1234", "1000", "400.3"}
        << QStringList{"1000.000", "400.250", "532.123"} << QStringList{};
}

void TestTimeSeriesWidgetForm::addMonitor()
{
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, names);
    QFETCH(QStringList, messages);
    Page p;
    for (const QString &input : inputs) {
        const int before = p.page->monitors().size();
        p.add(input);
        // After a successful add the text is selected so the next input replaces it; a refused
        // input is cleared.
        if (p.page->monitors().size() > before)
            QCOMPARE(p.edit()->selectedText(), input); // typed over next time
        else
            QCOMPARE(p.edit()->text(), QString());
    }
    QCOMPARE(p.messages(), messages);
    // Keys come back in text order, not in the order they were added.
    QCOMPARE(p.page->monitors().keys(), names);

    auto *table = p.w<QTableWidget>("tableWidgetWatchedPoint");
    QCOMPARE(table->rowCount(), names.size());
    QCOMPARE(p.plot()->graphCount(), names.size());
    for (const QString &name : names) {
        const TimeSeriesMonitorPoint &m = p.page->monitors().value(name);
        // The name is the pixel's wavelength to three decimals, not the typed text.
        QCOMPARE(QString::number(kWavelengths.at(m.pixel_index), 'f', 3), name);
        QVERIFY(m.visible);
        QVERIFY(m.graph);
        QCOMPARE(m.width, 1);
        QCheckBox *box = p.box(name);
        QVERIFY(box);
        QCOMPARE(box->text(), name);
        QVERIFY(box->isChecked());
        // The box's parent widget also carries the monitor name.
        QCOMPARE(box->parentWidget()->objectName(), name);
    }
}

// Colours follow the count of curves ever added. The first 130 take presets 0 to 129, the 131st is
// black, and the 132nd starts again at preset 0.
void TestTimeSeriesWidgetForm::curveColoursFollowEveryCurveAdded()
{
    QVector<double> wl;
    for (int i = 0; i < 140; ++i)
        wl << 400.0 + i;
    Page p(wl);
    for (int i = 0; i < 132; ++i)
        p.add(QString::number(400 + i));
    QCOMPARE(p.page->monitors().size(), 132);
    // Monitors added as 400 + i are named with three decimals, for example "529.000".
    auto colourOf = [&](int added) { return p.page->monitors().value(QString::number(400 + added) + ".000").color; };
    auto preset = [](int index) {
        const PresetRgb c = presetCurveColor(index);
        return QColor(c.red, c.green, c.blue);
    };
    QCOMPARE(colourOf(0), preset(0));
    QCOMPARE(colourOf(1), preset(1));
    QCOMPARE(colourOf(129), preset(129));
    QCOMPARE(colourOf(130), QColor(0, 0, 0)); // the 131st
    QCOMPARE(colourOf(131), preset(0));       // the 132nd starts again
    const TimeSeriesMonitorPoint &m = p.page->monitors().value(QStringLiteral("401.000"));
    QCOMPARE(m.graph->pen().color(), preset(1));
    QCOMPARE(m.graph->pen().width(), 1);
    QCOMPARE(m.graph->pen().style(), Qt::SolidLine);

    // A removed monitor's colour is not handed out again at once.
    UiSeam::setMenuHandler([](QMenu *menu, const QPoint &) { return menu->actions().value(0); });
    auto *table = p.w<QTableWidget>("tableWidgetWatchedPoint");
    table->setCurrentCell(0, 0);
    emit table->customContextMenuRequested(QPoint(5, 5));
    UiSeam::setMenuHandler(nullptr);
    QCOMPARE(p.page->monitors().size(), 131);
    p.add(QStringLiteral("535"));
    // Removing a curve does not rewind the count: this is the 133rd curve added, so it takes
    // preset 1.
    QCOMPARE(p.page->monitors().value(QStringLiteral("535.000")).color, preset(1));
}

// dark, reference and calibration say which record vectors are filled; clicks are mode ids clicked
// in order. Mode 1 needs dark; 2 to 4 need dark and reference, with dark reported first; 5 needs
// reference and calibration. A refused click logs one warning and leaves mode 0, even after a mode
// 2 that was accepted.
void TestTimeSeriesWidgetForm::modeSwitch_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("reference");
    QTest::addColumn<bool>("calibration");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("messages");
    const QString noDark = QStringLiteral("未发现暗背景数据");
    const QString noRef = QStringLiteral("未发现白参考数据");
    const QString noCal = QStringLiteral("未发现辐射校准系数");
    const QString scope = QStringLiteral("Scope[ADC Counts]");
    QTest::newRow("1 without dark") << false << true << true << QList<int>{1} << 0 << scope << QStringList{noDark};
    QTest::newRow("1 with dark") << true << false << false << QList<int>{1} << 1
                                 << QStringLiteral("Scope Corrected for Dark[ADC Counts]") << QStringList{};
    QTest::newRow("2 without reference") << true << false << true << QList<int>{2} << 0 << scope << QStringList{noRef};
    QTest::newRow("2 without dark") << false << true << false << QList<int>{2} << 0 << scope << QStringList{noDark};
    QTest::newRow("2") << true << true << false << QList<int>{2} << 2 << QStringLiteral("Absorbance[A.U.]") << QStringList{};
    QTest::newRow("3") << true << true << false << QList<int>{3} << 3 << QStringLiteral("Transmission[%]") << QStringList{};
    QTest::newRow("4") << true << true << false << QList<int>{4} << 4 << QStringLiteral("Reflection[%]") << QStringList{};
    QTest::newRow("4 without dark") << false << false << false << QList<int>{4} << 0 << scope << QStringList{noDark};
    QTest::newRow("5 without coefficients") << true << true << false << QList<int>{5} << 0 << scope << QStringList{noCal};
    QTest::newRow("5 without reference") << true << false << true << QList<int>{5} << 0 << scope << QStringList{noRef};
    QTest::newRow("5") << true << true << true << QList<int>{5} << 5 << QStringLiteral("Power[uW]") << QStringList{};
    QTest::newRow("2 then 5 refused") << true << true << false << QList<int>{2, 5} << 0 << scope << QStringList{noCal};
    QTest::newRow("current mode again") << false << false << false << QList<int>{0} << 0 << scope << QStringList{};
    QTest::newRow("3 then 3 again") << true << true << false << QList<int>{3, 3} << 3
                                    << QStringLiteral("Transmission[%]") << QStringList{};
    QTest::newRow("3 back to 0") << true << true << false << QList<int>{3, 0} << 0 << scope << QStringList{};
}

void TestTimeSeriesWidgetForm::modeSwitch()
{
    QFETCH(bool, dark);
    QFETCH(bool, reference);
    QFETCH(bool, calibration);
    QFETCH(QList<int>, clicks);
    QFETCH(int, mode);
    QFETCH(QString, title);
    QFETCH(QStringList, messages);
    Page p;
    SpectrumCommon::device_info info = record(10);
    // The flags fill the record's dark, reference and calibration vectors, which the page checks
    // when a mode is chosen.
    if (dark)
        info.dark = QVector<double>(kWavelengths.size(), 1.0);
    if (reference)
        info.reference = QVector<double>(kWavelengths.size(), 2.0);
    if (calibration)
        info.calibration = QVector<double>(kWavelengths.size(), 3.0);
    p.update(info);
    // An odd range, to show that changing the mode leaves the Y range alone.
    p.plot()->yAxis->setRange(5, 6);
    for (int id : clicks)
        p.modeButton(id)->click();
    // measureType() reports the mode id actually in force, which may differ from the last button
    // clicked.
    QCOMPARE(p.page->measureType(), mode);
    for (int id = 0; id < 6; ++id)
        QCOMPARE(p.modeButton(id)->isChecked(), id == mode);
    QCOMPARE(p.plot()->yAxis->label(), title);
    QCOMPARE(p.messages(), messages);
    QCOMPARE(p.plot()->yAxis->range(), QCPRange(5, 6)); // the default button applies ranges
}

void TestTimeSeriesWidgetForm::startPauseResumeStop()
{
    Page p;
    p.add(QStringLiteral("600.5"));
    p.update(record(100));
    // Adding a monitor and taking a record do not start anything.
    QCOMPARE(p.state(), kIdle);

    p.startStop();
    QCOMPARE(p.state(), kSampling);
    QCOMPARE(p.page->monitors().first().values.size(), 0); // the first sample comes with a tick
    p.tick();

    p.pause();
    QCOMPARE(p.state(), kPaused);
    p.startStop(); // disabled: a paused run is resumed first
    QCOMPARE(p.state(), kPaused);
    QVERIFY(Page::dialogs().isEmpty());
    p.tick(); // no sampling while paused
    QCOMPARE(p.page->monitors().first().values.size(), 1);

    p.pause();
    QCOMPARE(p.state(), kSampling);
    p.tick();
    QCOMPARE(p.page->monitors().first().values.size(), 2);

    // Stopping from sampling returns to idle and opens exactly one name dialog, which Page's
    // destructor deletes.
    p.startStop();
    QCOMPARE(p.state(), kIdle);
    QCOMPARE(Page::dialogs().size(), 1);
    QCOMPARE(p.page->monitors().first().values.size(), 2); // kept for the record
    p.pause(); // does nothing while idle
    QCOMPARE(p.state(), kIdle);

    // A new run empties the samples and curves of the last one.
    p.startStop();
    QCOMPARE(p.page->monitors().first().values.size(), 0);
    // The graph is emptied together with the sample map.
    QCOMPARE(p.page->monitors().first().graph->dataCount(), 0);
    QCOMPARE(p.messages(), QStringList());
}

// Start is refused with a warning, and the page stays idle, when there is no monitor and when
// every monitor is unticked. Stop is refused in the same way when all boxes are unticked mid-run.
void TestTimeSeriesWidgetForm::startAndStopRefusals()
{
    Page p;
    p.startStop();
    QCOMPARE(p.messages(), QStringList{"未发现监测点"});
    QCOMPARE(p.state(), kIdle);

    p.add(QStringLiteral("600.5"));
    p.add(QStringLiteral("800"));
    p.box(QStringLiteral("600.500"))->click();
    p.box(QStringLiteral("800.000"))->click();
    p.startStop();
    QCOMPARE(p.messages().last(), QStringLiteral("未选择监测点"));
    QCOMPARE(p.state(), kIdle);

    p.box(QStringLiteral("800.000"))->click();
    p.startStop();
    QCOMPARE(p.state(), kSampling);
    p.box(QStringLiteral("800.000"))->click(); // every monitor unticked while sampling
    p.startStop();
    QCOMPARE(p.messages().last(), QStringLiteral("未选择监测点"));
    QCOMPARE(p.state(), kSampling); // the run goes on
    QVERIFY(Page::dialogs().isEmpty());
    p.box(QStringLiteral("600.500"))->click();
    p.startStop();
    QCOMPARE(p.state(), kIdle);
    // Three warnings in all: no monitor, none ticked at start, none ticked at stop.
    QCOMPARE(p.messages().size(), 3);
}

void TestTimeSeriesWidgetForm::monitorMenuOnlyWhileIdle()
{
    Page p;
    for (const char *wl : {"400.25", "600.5", "800"})
        p.add(QString::fromLatin1(wl));
    auto *table = p.w<QTableWidget>("tableWidgetWatchedPoint");
    QStringList shown;
    QString choice;
    // Stands in for the menu's exec: records the menu texts, with separators as "|", and returns
    // the action whose text equals choice, or null.
    UiSeam::setMenuHandler([&](QMenu *menu, const QPoint &) -> QAction * {
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
        shown << texts.join(QLatin1Char(' '));
        for (QAction *a : menu->actions()) {
            if (a->text() == choice)
                return a;
        }
        return nullptr;
    });
    auto rightClick = [&](const QString &action) {
        choice = action;
        emit table->customContextMenuRequested(QPoint(5, 5));
    };

    p.update(record(100));
    p.startStop();
    table->setCurrentCell(1, 0);
    rightClick(QStringLiteral("删除"));
    p.pause();
    rightClick(QStringLiteral("全删"));
    QVERIFY(shown.isEmpty()); // neither while sampling nor while paused
    QCOMPARE(p.page->monitors().size(), 3);
    p.pause();
    p.tick();
    // Resume, take one sample, stop: back to idle with the dialog still open.
    p.startStop();

    // Row 1 is "600.500", the middle name in text order.
    table->setCurrentCell(1, 0);
    rightClick(QStringLiteral("删除"));
    QCOMPARE(shown, QStringList{"删除 | 全删"});
    QCOMPARE(p.page->monitors().keys(), QStringList({"400.250", "800.000"}));
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(p.plot()->graphCount(), 2);
    for (int i = 0; i < p.plot()->graphCount(); ++i)
        QVERIFY(p.plot()->graph(i)->name() != QStringLiteral("600.500"));

    rightClick(QStringLiteral("全删"));
    QVERIFY(p.page->monitors().isEmpty());
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(p.plot()->graphCount(), 0);
    UiSeam::setMenuHandler(nullptr);
}

// A tick must record nothing when no record has come yet, when the chosen mode's vector is empty,
// or when no run has started. It must also record nothing when the record has 4 values although
// the page has 6 wavelengths: even pixel 1 is not sampled.
void TestTimeSeriesWidgetForm::tickRecordsNothing_data()
{
    QTest::addColumn<bool>("withSpectrum");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("started");
    QTest::newRow("before any spectrum") << false << 6 << 0 << true;
    QTest::newRow("mode without values") << true << 6 << 5 << true;
    QTest::newRow("live vector too short") << true << 4 << 0 << true;
    QTest::newRow("not sampling") << true << 6 << 0 << false;
}

void TestTimeSeriesWidgetForm::tickRecordsNothing()
{
    QFETCH(bool, withSpectrum);
    QFETCH(int, pixels);
    QFETCH(int, mode);
    QFETCH(bool, started);
    Page p;
    p.add(QStringLiteral("400.25")); // pixel 1
    p.add(QStringLiteral("800"));    // pixel 4
    SpectrumCommon::device_info info = record(100, pixels);
    // Filled so that mode 5 can be chosen; its power vector is emptied afterwards.
    info.dark = info.reference = info.calibration = QVector<double>(6, 1.0);
    if (mode == 5)
        info.power.clear();
    if (withSpectrum)
        p.update(info);
    if (mode)
        p.modeButton(mode)->click();
    QCOMPARE(p.page->measureType(), mode);
    if (started)
        p.startStop();
    // The X range is saved before the ticks; a tick that records nothing must not replot or move
    // it.
    const QCPRange xRange = p.plot()->xAxis->range();
    QSignalSpy replots(p.plot(), &QCustomPlot::afterReplot);
    p.tick();
    p.tick();
    for (const TimeSeriesMonitorPoint &m : p.page->monitors()) {
        QCOMPARE(m.values.size(), 0);
        QCOMPARE(m.graph->dataCount(), 0);
    }
    QCOMPARE(replots.count(), 0);
    QCOMPARE(p.plot()->xAxis->range(), xRange);
}

// The 800.000 box is unticked before the start. At :00.200 record(100) gives 101 and 104; at
// :00.700 record(200) gives 201 and 204 under the same second; at :01.100 the last record is read
// again. The map keeps one value per second, the graph one point per tick.
void TestTimeSeriesWidgetForm::tickSamplesEveryMonitor()
{
    Page p;
    p.add(QStringLiteral("400.25")); // pixel 1
    p.add(QStringLiteral("800"));    // pixel 4
    p.box(QStringLiteral("800.000"))->click();
    p.update(record(100));
    p.startStop();

    p.tickAt(QTime(9, 7, 0, 200));
    p.update(record(200));
    p.tickAt(QTime(9, 7, 0, 700));
    p.tickAt(QTime(9, 7, 1, 100)); // no new spectrum: the last one again

    const TimeSeriesMonitorPoint shown = p.page->monitors().value(QStringLiteral("400.250"));
    const TimeSeriesMonitorPoint hidden = p.page->monitors().value(QStringLiteral("800.000"));
    const QMap<QString, double> expectShown{{"2024-03-05 09:07:00", 201}, {"2024-03-05 09:07:01", 201}};
    const QMap<QString, double> expectHidden{{"2024-03-05 09:07:00", 204}, {"2024-03-05 09:07:01", 204}};
    QCOMPARE(shown.values, expectShown); // the later value of a second
    QCOMPARE(hidden.values, expectHidden); // hidden monitors are sampled too
    QCOMPARE(shown.graph->dataCount(), 3); // but every tick is a point
    QCOMPARE(hidden.graph->dataCount(), 3);
    QVERIFY(shown.graph->visible());
    QVERIFY(!hidden.graph->visible());

    // Graph keys are seconds since the epoch with the milliseconds kept.
    const double t = QDateTime(p.now.date(), QTime(9, 7, 1, 100)).toMSecsSinceEpoch() / 1000.0;
    QCOMPARE(shown.graph->data()->at(2)->key, t);
    QCOMPARE(shown.graph->data()->at(0)->value, 101.0);
    // After a tick the X axis shows the 60 s that end at that tick's time.
    QCOMPARE(p.plot()->xAxis->range(), QCPRange(t - 60, t));

    // Ticked again: shown from the next tick on.
    p.box(QStringLiteral("800.000"))->click();
    QVERIFY(!hidden.graph->visible());
    p.tick();
    QVERIFY(hidden.graph->visible());
}

// Autoscale takes the minimum and maximum over every sample of the visible monitors, skips NaN,
// and pads each side by a tenth of the span: 10 to 110 becomes 0 to 120, and 10 to 20 becomes 9 to
// 21. With nothing visible to measure, the range stays as it was.
void TestTimeSeriesWidgetForm::autoScale_data()
{
    QTest::addColumn<QVector<double>>("first");  // samples of 400.250, one per second
    QTest::addColumn<QVector<double>>("second"); // samples of 800.000
    QTest::addColumn<bool>("secondVisible");
    QTest::addColumn<bool>("firstVisible");
    QTest::addColumn<QCPRange>("expected");
    const QCPRange unchanged(5, 6);
    QTest::newRow("both monitors") << QVector<double>{10, 20} << QVector<double>{30, 110} << true << true
                                   << QCPRange(0, 120);
    QTest::newRow("hidden monitor ignored") << QVector<double>{10, 20} << QVector<double>{30, 110} << false
                                            << true << QCPRange(9, 21);
    QTest::newRow("nan sample ignored") << QVector<double>{10, kNan, 20} << QVector<double>{20, 20, 20}
                                        << true << true << QCPRange(9, 21);
    QTest::newRow("no visible monitor") << QVector<double>{10, 20} << QVector<double>{30, 110} << false
                                        << false << unchanged;
    QTest::newRow("no samples") << QVector<double>{} << QVector<double>{} << true << true << unchanged;
    QTest::newRow("only nan samples") << QVector<double>{kNan} << QVector<double>{kNan} << true << true
                                      << unchanged;
}

void TestTimeSeriesWidgetForm::autoScale()
{
    QFETCH(QVector<double>, first);
    QFETCH(QVector<double>, second);
    QFETCH(bool, secondVisible);
    QFETCH(bool, firstVisible);
    QFETCH(QCPRange, expected);
    Page p;
    p.add(QStringLiteral("400.25"));
    p.add(QStringLiteral("800"));
    p.startStop();
    for (int i = 0; i < first.size(); ++i) {
        SpectrumCommon::device_info info = record(0);
        // Pixel 1 is 400.250 and pixel 4 is 800.000; the other pixels keep their record(0) values.
        info.scope[1] = first.at(i);
        info.scope[4] = second.at(i);
        p.update(info);
        p.tick(90 * 1000); // older than the 60 s shown: still counted
    }
    if (!secondVisible)
        p.box(QStringLiteral("800.000"))->click();
    if (!firstVisible)
        p.box(QStringLiteral("400.250"))->click();
    // Set first, so an autoscale that does nothing leaves this range for the comparison.
    p.plot()->yAxis->setRange(5, 6);
    p.button("toolButtonTimeSeriesYScaleAuto")->click();
    QCOMPARE(p.plot()->yAxis->range(), expected);
}

// Default Y range for each mode id; modes 3 to 5 share -10 to 120.
void TestTimeSeriesWidgetForm::defaultScale_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QCPRange>("expected");
    QTest::newRow("scope") << 0 << QCPRange(-3000, 200000);
    QTest::newRow("scope dark") << 1 << QCPRange(-3000, 200000);
    QTest::newRow("absorbance") << 2 << QCPRange(-0.1, 3);
    QTest::newRow("transmission") << 3 << QCPRange(-10, 120);
    QTest::newRow("reflection") << 4 << QCPRange(-10, 120);
    QTest::newRow("power") << 5 << QCPRange(-10, 120);
}

void TestTimeSeriesWidgetForm::defaultScale()
{
    QFETCH(int, mode);
    QFETCH(QCPRange, expected);
    Page p;
    SpectrumCommon::device_info info = record(0);
    // All three are filled so that every mode can be chosen.
    info.dark = info.reference = info.calibration = QVector<double>(6, 1.0);
    p.update(info);
    p.modeButton(mode)->click();
    QCOMPARE(p.page->measureType(), mode);
    p.plot()->yAxis->setRange(5, 6);
    p.button("toolButtonTimeSeriesYScaleDefault")->click();
    QCOMPARE(p.plot()->yAxis->range(), expected);

    // A backward rubber band restores the same view.
    p.plot()->yAxis->setRange(5, 6);
    // The plot's reverse-zoom signal, raised by a backward rubber band, applies the same default
    // range as the button.
    emit static_cast<XCustomPlot *>(p.plot())->reverseReplot();
    QCOMPARE(p.plot()->yAxis->range(), expected);

    // A page with no wavelengths: the default button leaves the range as it is.
    Page empty(QVector<double>{});
    empty.plot()->yAxis->setRange(5, 6);
    empty.button("toolButtonTimeSeriesYScaleDefault")->click();
    QCOMPARE(empty.plot()->yAxis->range(), QCPRange(5, 6));
}

// Three header lines, a column line of "time" and the names, then one row per sample, each field
// followed by a comma and each line ending in CRLF. Columns follow the map's text order.
void TestTimeSeriesWidgetForm::recordText_data()
{
    QTest::addColumn<QList<TimeSeriesMonitorPoint>>("monitors");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray head = "Timestamp:,5-3-2024 9:7:4\r\nSerial Number:,SN0001\r\nMeasure Mode:,Scope\r\n";
    QTest::newRow("stopped before the first tick")
        << QList<TimeSeriesMonitorPoint>{monitor("532.123", {})} << head + "time,532.123,\r\n";
    QTest::newRow("one monitor, three seconds")
        << QList<TimeSeriesMonitorPoint>{monitor("532.123", {1.5, 2, -3.25})}
        << head + "time,532.123,\r\n2024-03-05 09:06:58,1.5,\r\n2024-03-05 09:06:59,2,\r\n"
                  "2024-03-05 09:07:00,-3.25,\r\n";
    QTest::newRow("columns in text order")
        << QList<TimeSeriesMonitorPoint>{monitor("532.123", {88.125, 90}), monitor("1000.000", {1523.4, 1600})}
        << head + "time,1000.000,532.123,\r\n2024-03-05 09:06:58,1523.4,88.125,\r\n"
                  "2024-03-05 09:06:59,1600,90,\r\n";
    // Six significant digits, with exponent form as QTextStream prints it: 1234567 becomes
    // 1.23457e+06.
    QTest::newRow("six significant digits")
        << QList<TimeSeriesMonitorPoint>{monitor("600.500", {12345.678, 1234567, 0.000012345})}
        << head + "time,600.500,\r\n2024-03-05 09:06:58,12345.7,\r\n2024-03-05 09:06:59,1.23457e+06,\r\n"
                  "2024-03-05 09:07:00,1.2345e-05,\r\n";
    // Fields are filled by position in each monitor's sample list, not matched by timestamp. The
    // 800.000 sample keyed :59 lands in the :58 row, and its later fields stay empty. Here the row
    // times follow 400.250.
    QTest::newRow("shorter monitor leaves its field empty")
        << QList<TimeSeriesMonitorPoint>{monitor("400.250", {1, 2, 3}), monitor("800.000", {7}, 59)}
        << head + "time,400.250,800.000,\r\n2024-03-05 09:06:58,1,7,\r\n2024-03-05 09:06:59,2,,\r\n"
                  "2024-03-05 09:07:00,3,,\r\n";
}

void TestTimeSeriesWidgetForm::recordText()
{
    QFETCH(QList<TimeSeriesMonitorPoint>, monitors);
    QFETCH(QByteArray, expected);
    QMap<QString, TimeSeriesMonitorPoint> map;
    for (const TimeSeriesMonitorPoint &m : monitors)
        map.insert(m.name, m);
    // The path is empty: only the header fields of the task are read.
    QCOMPARE(TimeSeriesRecord::text(task(QString()), QStringLiteral("SN0001"), map), expected);
}

// Each row is named by the value's 17-digit form. Ties at six digits, infinities and NaN are
// included, and for each value the record's text must match QTextStream's default output.
void TestTimeSeriesWidgetForm::numbersAsTextStreamWritesThem_data()
{
    QTest::addColumn<double>("value");
    for (double v : {0.0, -0.0, 1.0, -1.5, 0.1, 1e-4, 1.23456789e-5, 99999.95, 999999.4, 999999.5,
                     123456.0, 1e6, 1e21, -2.5e-300, 65535.0, 1.0 / 3, 12345.678, 1234567.0,
                     // exact ties at six digits (averages of 4 scans): away from zero
                     19202.25, 123456.5, 7258.625, -7258.625, 1234565.0, 19202.25000000001,
                     std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     kNan})
        QTest::newRow(QByteArray::number(v, 'g', 17).constData()) << v;
}

void TestTimeSeriesWidgetForm::numbersAsTextStreamWritesThem()
{
    QFETCH(double, value);
    QString expected;
    // The expected field is whatever a default QTextStream prints for the value.
    QTextStream(&expected) << value;
    QMap<QString, TimeSeriesMonitorPoint> map{{"1.000", monitor("1.000", {value})}};
    const QByteArray text = TimeSeriesRecord::text(task(QString()), QStringLiteral("S"), map);
    QCOMPARE(modeWordLine(text, 4), QStringLiteral("2024-03-05 09:06:58,%1,").arg(expected));
}

void TestTimeSeriesWidgetForm::stopOffersRecordDialog()
{
    // A device serial number must not steer the file name.
    Page p(kWavelengths, QStringLiteral("SN/01\\\x01x"));
    SpectrumCommon::device_info info = record(100);
    info.dark = info.reference = QVector<double>(6, 1.0);
    p.update(info);
    p.modeButton(3)->click();
    p.add(QStringLiteral("600.5"));
    // Mode 3 is chosen before the start, so the file name uses its mode word.
    p.startStop();
    p.tick();
    p.now = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 4));
    p.startStop();

    QCOMPARE(Page::dialogs().size(), 1);
    FileNameDialog *dialog = Page::dialogs().first();
    // The dialog has no parent and deletes itself on close; Page::closeDialogs removes it if it is
    // still open.
    QCOMPARE(dialog->parent(), nullptr);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("保存时序数据"));
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->windowFlags().testFlag(Qt::WindowTitleHint));
    QVERIFY(dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QStringList labels;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        labels << label->text();
    // '/', the backslash and the control character each become '_', giving "SN_01__x", then the
    // mode word, "TimeSeries" and the stop time.
    QVERIFY2(labels.contains(QStringLiteral("SN_01__x-Transmission-TimeSeries-20240305090704")),
             qPrintable(labels.join(QLatin1Char('|'))));

    // Without a main window there is no experiment folder: an empty path warns
    // rather than making a "data" folder at the root.
    QMetaObject::invokeMethod(dialog, "on_buttonBox_accepted");
    QCOMPARE(p.messages(), QStringList{"未发现工程文件夹"});
    QVERIFY(!QFileInfo::exists(QStringLiteral("/data/SN_01__x-Transmission-TimeSeries-20240305090704.csv")));
}

// 532.123 is pixel 2 and 1000.000 is pixel 5, so they read base + 2 and base + 5. The :58 tick
// reads record(1000), giving 1002 and 1005. The two ticks in :59 read 2002/2005 and then
// 3002/3005, and the later pair is kept.
void TestTimeSeriesWidgetForm::savedRecordOfARun()
{
    QTemporaryDir dir;
    Page p;
    p.add(QStringLiteral("532.1234"));
    p.add(QStringLiteral("1000"));
    p.update(record(1000));
    p.startStop();
    p.tickAt(QTime(9, 6, 58, 100));
    p.update(record(2000));
    p.tickAt(QTime(9, 6, 59, 100));
    p.update(record(3000));
    p.tickAt(QTime(9, 6, 59, 900));
    p.now = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 4));
    p.startStop();

    // Called directly with a temporary experiment path; the file goes into its data subfolder
    // under the given base name plus ".csv".
    p.page->saveTimeSeriesCsv(task(dir.path(), p.page.get()), QStringLiteral("SN0001-Scope-TimeSeries-x"));
    QCOMPARE(p.messages(), QStringList());
    QCOMPARE(readAll(dir.path() + QStringLiteral("/data/SN0001-Scope-TimeSeries-x.csv")),
             QByteArray("Timestamp:,5-3-2024 9:7:4\r\nSerial Number:,SN0001\r\nMeasure Mode:,Scope\r\n"
                        "time,1000.000,532.123,\r\n"
                        "2024-03-05 09:06:58,1005,1002,\r\n"
                        "2024-03-05 09:06:59,3005,3002,\r\n"));
    QCOMPARE(QDir(dir.path() + QStringLiteral("/data")).entryList(QDir::Files),
             QStringList{"SN0001-Scope-TimeSeries-x.csv"}); // no temporary file left
}

// setup prepares the experiment folder; message is the single expected warning. It is empty when
// the save must succeed and replace an earlier file.
void TestTimeSeriesWidgetForm::saveFailures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::newRow("earlier file replaced") << "earlier file" << QString();
    QTest::newRow("experiment folder missing") << "no experiment" << "未发现工程文件夹";
    QTest::newRow("empty experiment path") << "empty path" << "未发现工程文件夹";
    QTest::newRow("data folder cannot be made") << "data is a file" << "创建数据文件夹失败";
    QTest::newRow("target is a directory") << "target is a directory" << "保存文件错误";
}

void TestTimeSeriesWidgetForm::saveFailures()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QString experiment = dir.path() + QStringLiteral("/exp");
    QDir().mkpath(experiment + QStringLiteral("/data"));
    const QString target = experiment + QStringLiteral("/data/rec.csv");
    if (setup == QLatin1String("earlier file"))
        writeFile(target, "earlier");
    // Names a folder that does not exist; the last check shows the save does not create it.
    if (setup == QLatin1String("no experiment"))
        experiment = dir.path() + QStringLiteral("/gone");
    if (setup == QLatin1String("empty path"))
        experiment.clear();
    if (setup == QLatin1String("data is a file")) {
        QDir(experiment + QStringLiteral("/data")).removeRecursively();
        writeFile(experiment + QStringLiteral("/data"), "x");
    }
    if (setup == QLatin1String("target is a directory"))
        QDir().mkpath(target);

    Page p;
    p.add(QStringLiteral("600.5"));
    p.update(record(7));
    p.startStop();
    // One tick of record(7) stores 10 at pixel 3 (600.5) under :59, the row checked at the end of
    // the file.
    p.tick();
    p.startStop();
    p.page->saveTimeSeriesCsv(task(experiment, p.page.get()), QStringLiteral("rec"));
    QCOMPARE(p.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    if (message.isEmpty()) {
        QVERIFY(readAll(target).startsWith("Timestamp:,5-3-2024 9:7:4\r\n"));
        QVERIFY(readAll(target).endsWith("2024-03-05 09:06:59,10,\r\n"));
    }
    if (setup == QLatin1String("target is a directory")) {
        QVERIFY(QFileInfo(target).isDir());
        // With a directory in the target's place the save fails and leaves no file in the data
        // folder.
        QCOMPARE(QDir(experiment + QStringLiteral("/data")).entryList(QDir::Files), QStringList());
    }
    if (setup == QLatin1String("no experiment"))
        QVERIFY(!QFileInfo::exists(experiment));
}

// A disk that fills up before the record's last byte: the warning and nothing
// else, the earlier record byte for byte and no temporary file beside it. Qt keeps
// up to 16 KiB buffered until commit, so a small record fails only in that last write.
void TestTimeSeriesWidgetForm::writeFailingMidwayKeepsEarlierFile_data()
{
    // ticks sets the record length; large says whether it passes 16 KiB, which is checked against
    // the real size.
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("large");
    QTest::newRow("under 16 KiB") << 200 << false;
    QTest::newRow("over 16 KiB") << 1000 << true;
}

void TestTimeSeriesWidgetForm::writeFailingMidwayKeepsEarlierFile()
{
    QFETCH(int, ticks);
    QFETCH(bool, large);
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/data");
    QVERIFY(QDir().mkpath(data));
    const QString target = data + QStringLiteral("/rec.csv");
    Page p;
    p.add(QStringLiteral("600.5"));
    p.add(QStringLiteral("800"));
    p.update(record(7));
    p.startStop();
    for (int i = 0; i < ticks; ++i)
        p.tick();
    p.startStop();
    auto save = [&] { p.page->saveTimeSeriesCsv(task(dir.path(), p.page.get()), QStringLiteral("rec")); };

    // With room: the whole record.
    save();
    QCOMPARE(p.messages(), QStringList());
    const QByteArray whole = readAll(target);
    // The file on disk equals the text built from the same monitors and stop time.
    QCOMPARE(whole, TimeSeriesRecord::text(task(dir.path()), QStringLiteral("SN0001"), p.page->monitors()));
    // Three header lines plus the column line, then one row per tick.
    QCOMPARE(whole.count("\r\n"), 4 + ticks);
    QVERIFY2((whole.size() > 16 * 1024) == large, qPrintable(QString::number(whole.size())));
    QVERIFY(whole.size() > 4096);

    // Each limit starts from the same earlier file bytes and compares against the folder listing
    // taken just before the save.
    const QByteArray earlier = earlierFileBytes();
    // whole - 1 leaves the last byte without room; 4096 cuts the write off much sooner.
    for (const qint64 limit : {qint64(whole.size() - 1), qint64(4096)}) {
        QVERIFY(putFileBytes(target, earlier));
        const QStringList entries = folderEntries(data);
        p.logs->clear();
        {
            // The limit holds only inside this block; isSet() confirms it took effect.
            FullDisk disk(limit);
            QVERIFY(disk.isSet());
            save();
        }
        QCOMPARE(p.messages(), QStringList{"保存文件错误"});
        QVERIFY2(readAll(target) == earlier, qPrintable(QStringLiteral("limit %1").arg(limit)));
        // Same entries as before: no temporary file is left beside the target.
        QCOMPARE(folderEntries(data), entries);
    }

    // Room again: the record replaces the earlier file whole.
    p.logs->clear();
    save();
    QCOMPARE(p.messages(), QStringList());
    // With room again, the earlier file is replaced by the whole record.
    QCOMPARE(readAll(target), whole);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Fixes font DPI at 96, so font-based sizes do not follow the screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestTimeSeriesWidgetForm tc;
    // Records this source file's folder as the base for locating test data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_timeserieswidgetform.moc"
