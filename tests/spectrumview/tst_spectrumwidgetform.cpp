/*
 * Drives SpectrumWidgetForm through its public accessors, its named child widgets, slots invoked
 * by name and mouse events sent straight to the plot, then checks axes, graphs, plot items and
 * emitted signals. View builds a form at a fixed size, shows it and replots, so that converting
 * between pixels and coordinates matches what is drawn. feed calls onUpdateData by name as the
 * main window's string connections would. Stored curves are built with storedCurve, inserted into
 * the form's map and drawn with replotStoredCurves. cleanup clears the menu handler after every
 * test so that a fake menu never outlives its test.
 */
#include "common/uiseam.h"
#include "common/xcustomplot.h"
#include "spectrumview/spectrumwidgetform.h"
#include "tests/spectrumview/syntheticspectrum.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <limits>
#include <memory>

// Lets MEASURE_MODE be a test column and be read back from spied signal arguments with value<>().
Q_DECLARE_METATYPE(SpectrumCommon::MEASURE_MODE)

namespace {

// The serial passed to the form. Tests expect it as the cursor list's second entry, as the second
// argument of logMessage and in front of => in cursor labels.
const QString kSerial = QStringLiteral("SIM0001");
// Expected back as the first argument of every dataProcessed answer.
const QString kAppName = QStringLiteral("光谱");
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Object names of the mode buttons; the array index is the measureType value the button selects,
// so the order must stay scope, scope dark, absorbance, transmission, reflection, power.
const char *const kModeButtons[6] = {"toolButtonScope",          "toolButtonScopeDark",
                                     "toolButtonAbsorbance",     "toolButtonTransmissivity",
                                     "toolButtonReflection",     "toolButtonPower"};

// A view the size of the page, shown offscreen so the plot has its layout.
struct View
{
    // Defaults to the synthetic device's wavelengths; tests that need exact sample positions pass
    // fiveWavelengths() instead.
    explicit View(const QVector<double> &wl = SyntheticSpectrum::wavelengths())
        : wavelengths(wl)
        , form(new SpectrumWidgetForm(nullptr, kSerial, kAppName, wl))
    {
        // A fixed size keeps the hard-coded pixel offsets in the drag tests, such as r.left() +
        // 300, inside the axis rect.
        form->resize(1200, 700);
        form->show();
        // Only warns if the window never becomes exposed; the pixel-based checks that follow may
        // then fail on their own.
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("view not exposed");
        // Replotting lays out the axis rect, so that coordToPixel, pixelToCoord and axisRect()
        // give real values before any test uses them.
        plot()->replot();
    }

    QCustomPlot *plot() const { return form->plot(); }
    // Looks a child up by object name and type; a wrong name or type gives null and the test
    // crashes on the dereference.
    template<typename T> T *child(const char *name) const
    {
        return form->findChild<T *>(QString::fromLatin1(name));
    }
    // There is no bounds check, so mode must be 0..5.
    QToolButton *modeButton(int mode) const { return child<QToolButton>(kModeButtons[mode]); }
    QComboBox *cursorList() const { return child<QComboBox>("toolsCursorComboBox"); }

    // Invoking by name with a direct connection means the slot has finished when feed returns. A
    // missing or renamed slot fails the QVERIFY, which returns only from this helper but still
    // marks the test failed.
    void feed(const SpectrumCommon::device_info &info)
    {
        QVERIFY(QMetaObject::invokeMethod(form.get(), "onUpdateData", Qt::DirectConnection,
                                          Q_ARG(SpectrumCommon::device_info, info)));
    }
    // Only scope is filled; dark, reference, calibration and the derived vectors stay
    // default-constructed.
    void feed(const QVector<double> &scope)
    {
        SpectrumCommon::device_info info;
        info.scope = scope;
        feed(info);
    }

    // pos is in plot-widget coordinates. sendEvent delivers synchronously without going through
    // the window system, so the form's mouse handling has run by the time this returns.
    void mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, pos, plot()->mapToGlobal(pos.toPoint()), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(plot(), &event);
    }
    void press(QPointF pos) { mouse(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton); }
    // The default LeftButton makes this a drag step; pass Qt::NoButton for a hover.
    void move(QPointF pos, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        mouse(QEvent::MouseMove, pos, Qt::NoButton, buttons);
    }
    void release(QPointF pos, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
    }

    // These conversions use the current axis ranges, so compute them after any range change they
    // depend on.
    double xPixel(double x) const { return plot()->xAxis->coordToPixel(x); }
    double yPixel(double y) const { return plot()->yAxis->coordToPixel(y); }
    double middleY() const { return plot()->axisRect()->center().y(); }
    double middleX() const { return plot()->axisRect()->center().x(); }

    QVector<double> wavelengths;
    // Owns the form, which is deleted together with the View at the end of each test.
    std::unique_ptr<SpectrumWidgetForm> form;
};

// Five samples 10 nm apart; in these tests the cursor first lands on the middle one, 420 at index
// 2.
QVector<double> fiveWavelengths()
{
    return {400.0, 410.0, 420.0, 430.0, 440.0};
}

// Reads back the graph's sorted data container, so keys come out in ascending order whatever order
// they were given in.
QVector<double> graphKeys(const QCPGraph *graph)
{
    QVector<double> keys;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        keys.append(it->key);
    return keys;
}

QVector<double> graphValues(const QCPGraph *graph)
{
    QVector<double> values;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        values.append(it->value);
    return values;
}

// Creates a plot graph with a red pen of width 1 but no data; data appears only after
// replotStoredCurves or an explicit setData. The returned copy and the copy a test inserts into
// storedCurves() share the same graph pointer, so checks through the local copy see what the form
// drew.
SpectrumCurve storedCurve(QCustomPlot *plot, const QString &key, const QVector<double> &wl,
                          const QVector<double> &scope, const QVector<double> &absorbance)
{
    SpectrumCurve curve;
    curve.name = key;
    curve.objectName = key;
    curve.visible = true;
    curve.graph = plot->addGraph();
    curve.graph->setName(key);
    curve.graph->setObjectName(key);
    curve.wavelengths = wl;
    curve.scope = scope;
    curve.absorbance = absorbance;
    curve.color = Qt::red;
    curve.width = 1;
    curve.graph->setPen(QPen(curve.color, curve.width));
    return curve;
}

} // namespace

class TestSpectrumWidgetForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void mainWindowConnectionsResolveByName();
    void startsInScopeModeWithDefaultRanges();

    void modeSwitch_data();
    void modeSwitch();
    void clickingTheCurrentModeChangesNothing();

    void liveUpdate_data();
    void liveUpdate();

    void liveCurveIsRedrawnOnScreen();
    void raggedAndEmptyInputStayInBounds();
    void yAuto_data();
    void yAuto();

    void defaultVersusCustomView_data();
    void defaultVersusCustomView();
    void backwardDragRestoresDefaultView();
    void forwardDragZooms();

    void rangeSettersApplyAndReportBack();

    void storedCurvesFollowTheMode();
    void curveColourAndWidth();

    void baseLineAtMiddleWithLabel();
    void baseLineDragIsClamped();
    void grabReach_data();
    void grabReach();
    void equalDistancesCheckTheBaseLine();
    void hoverShowsWhichLineWouldBeTaken_data();
    void hoverShowsWhichLineWouldBeTaken();
    void collapseButtonFoldsTheRibbon();

    void cursorFollowsTheLiveCurve();
    void cursorReadOutFollowsModeSwitch();
    void cursorDragShowsMouseWavelength();
    void cursorListWithoutData_data();
    void cursorListWithoutData();
    void tracerMonitor_data();
    void tracerMonitor();
    void monitorLabelFollowsLiveUpdates();

    void contextMenuEntriesAndNoLeak();
    void selectingAGraphSelectsItsLegendItem();
};

void TestSpectrumWidgetForm::initTestCase()
{
    // Registers the project's types before any test, so that QSignalSpy and queued connections can
    // hold arguments of these types.
    SpectrumCommon::registerMetaTypes();
    qRegisterMetaType<SpectrumCommon::MEASURE_MODE>();
}

void TestSpectrumWidgetForm::cleanup()
{
    // Qt Test runs this after every test function. It drops the handler installed in
    // contextMenuEntriesAndNoLeak, whose lambda captures that test's locals by reference.
    UiSeam::setMenuHandler(nullptr);
}

void TestSpectrumWidgetForm::mainWindowConnectionsResolveByName()
{
    // The main window connects in string form; a renamed signal or slot only shows at run time.
    View v(fiveWavelengths());
    // The signatures must be written in normalized form for indexOfSignal and indexOfSlot to find
    // them.
    const char *const signalNames[] = {
        "dataProcessed(QString,SpectrumCommon::MEASURE_MODE)",
        "logMessage(SpectrumCommon::LOG_LEVEL,QString,QString)",
        "saveWavelengthRangeChanged(double,double)",
        "saveMeasureModeRangeChanged(double,double,double,double,double,double,double,double,"
        "double,double,double,double)"};
    for (const char *name : signalNames)
        QVERIFY2(v.form->metaObject()->indexOfSignal(name) >= 0, name);
    const char *const slotNames[] = {"onUpdateData(SpectrumCommon::device_info)",
                                     "onWavelengthNumberPrecisionChanged(int)",
                                     "onSpectrumNumberPrecisionChanged(int)",
                                     "onAutoSaveSpectraPeriodicallyChanged(bool,int,QString)",
                                     "onAutoSave()"};
    for (const char *name : slotNames)
        QVERIFY2(v.form->metaObject()->indexOfSlot(name) >= 0, name);
    // A queued answer must be able to carry its arguments.
    QObject peer;
    QVERIFY(QObject::connect(v.form.get(),
                             SIGNAL(dataProcessed(QString, SpectrumCommon::MEASURE_MODE)), &peer,
                             SLOT(deleteLater()), Qt::QueuedConnection));
    QCOMPARE(v.form->property("serialNumber").toString(), kSerial);
    QCOMPARE(v.form->property("measureType").toInt(), 0);

    // With no connection type given, invokeMethod from the same thread runs the slot directly, so
    // the precision getters can be checked right away.
    QVERIFY(QMetaObject::invokeMethod(v.form.get(), "onWavelengthNumberPrecisionChanged",
                                      Q_ARG(int, 5)));
    QVERIFY(QMetaObject::invokeMethod(v.form.get(), "onSpectrumNumberPrecisionChanged",
                                      Q_ARG(int, 1)));
    QCOMPARE(v.form->wavelengthPrecision(), 5);
    QCOMPARE(v.form->spectrumPrecision(), 1);
}

void TestSpectrumWidgetForm::startsInScopeModeWithDefaultRanges()
{
    View v;
    QCOMPARE(v.form->measureType(), 0);
    QVERIFY(v.modeButton(0)->isDown());
    // Before any spectrum the x axis spans the device's first to last wavelength, and y starts at
    // the scope preset 0..200000.
    QCOMPARE(v.plot()->xAxis->range().lower, v.wavelengths.first());
    QCOMPARE(v.plot()->xAxis->range().upper, v.wavelengths.last());
    QCOMPARE(v.plot()->yAxis->range().lower, 0.0);
    QCOMPARE(v.plot()->yAxis->range().upper, 200000.0);
    QCOMPARE(v.plot()->xAxis->label(), QStringLiteral("Wavelengths [nm]"));
    QCOMPARE(v.plot()->yAxis->label(), QStringLiteral("Scope[ADC Counts]"));
    // The ranges only the experiment sets start at the fixed ones, never undefined.
    const double expected[6][2] = {{0, 200000}, {-3000, 200000}, {-0.1, 3},
                                   {-10, 120},  {-10, 120},      {0, 100}};
    for (int mode = 0; mode < 6; ++mode) {
        QCOMPARE(v.form->presetRangeMin(mode), expected[mode][0]);
        QCOMPARE(v.form->presetRangeMax(mode), expected[mode][1]);
    }
    // The cursor list offers None and the live curve under the device serial; stored curves are
    // added to it separately.
    QCOMPARE(v.cursorList()->count(), 2);
    QCOMPARE(v.cursorList()->itemText(0), QStringLiteral("None"));
    QCOMPARE(v.cursorList()->itemText(1), kSerial);
    // The tracer monitor group stays hidden until a cursor is shown.
    QVERIFY(v.child<QGroupBox>("groupBoxTracerMonitor")->isHidden());
    QVERIFY(v.child<QCheckBox>("checkBoxGrid")->isChecked());
    QVERIFY(v.plot()->xAxis->grid()->visible());
    QVERIFY(!v.plot()->legend->visible());
    QCOMPARE(v.child<QDoubleSpinBox>("doubleSpinBoxTracerMonitor")->value(), 200.0);
}

// dark, reference and calibration choose which vectors SyntheticSpectrum::record puts in the fed
// record. The rows show the order of checks: dark first, then the white reference for absorbance,
// transmission and reflection, then calibration for power, which needs no reference. Before any
// record every mode except scope reports missing dark, and scope is always accepted. An empty
// message means the switch succeeds.
void TestSpectrumWidgetForm::modeSwitch_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("fed");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("reference");
    QTest::addColumn<bool>("calibration");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("yTitle");

    const QString noDark = QStringLiteral("未发现暗背景数据");
    const QString noRef = QStringLiteral("未发现白参考数据");
    const QString noCal = QStringLiteral("未发现辐射校准系数");
    QTest::newRow("scope dark with dark") << 1 << true << true << false << false << QString()
                                          << "Scope Corrected for Dark[ADC Counts]";
    QTest::newRow("scope dark without dark") << 1 << true << false << false << false << noDark << "";
    QTest::newRow("absorbance, dark only") << 2 << true << true << false << true << noRef << "";
    QTest::newRow("absorbance, nothing: dark checked first")
        << 2 << true << false << false << false << noDark << "";
    QTest::newRow("absorbance with both") << 2 << true << true << true << false << QString()
                                          << "Absorbance[A.U.]";
    QTest::newRow("transmission with both") << 3 << true << true << true << false << QString()
                                            << "Transmission[%]";
    QTest::newRow("reflection, dark only") << 4 << true << true << false << false << noRef << "";
    QTest::newRow("reflection with both") << 4 << true << true << true << false << QString()
                                          << "Reflection[%]";
    QTest::newRow("power needs no reference") << 5 << true << true << false << true << QString()
                                              << "Power[uW]";
    QTest::newRow("power without calibration") << 5 << true << true << true << false << noCal << "";
    QTest::newRow("power, nothing") << 5 << true << false << false << false << noDark << "";
    QTest::newRow("before any record: scope dark") << 1 << false << true << true << true << noDark << "";
    QTest::newRow("before any record: power") << 5 << false << true << true << true << noDark << "";
    QTest::newRow("scope always") << 0 << false << false << false << false << QString() << "";
}

void TestSpectrumWidgetForm::modeSwitch()
{
    QFETCH(int, mode);
    QFETCH(bool, fed);
    QFETCH(bool, dark);
    QFETCH(bool, reference);
    QFETCH(bool, calibration);
    QFETCH(QString, message);
    QFETCH(QString, yTitle);

    View v;
    // Distinct presets for every mode, so a successful switch can be checked against the right
    // pair.
    v.form->setMeasureModeRange(-1, 1000, -2, 2000, -0.5, 5, -3, 103, -4, 104, -5, 105);
    if (fed)
        v.feed(SyntheticSpectrum::record(v.wavelengths, {dark, reference, calibration}));
    const QCPRange yBefore = v.plot()->yAxis->range();
    QSignalSpy logs(v.form.get(), &SpectrumWidgetForm::logMessage);

    v.modeButton(mode)->click();

    // Success: no log, the new mode, its y title and its preset range.
    if (message.isEmpty()) {
        QCOMPARE(logs.count(), 0);
        QCOMPARE(v.form->measureType(), mode);
        // Mode 0 is already the current mode, so there is no title or range change to check, and
        // the button-state loop below is skipped too.
        if (mode == 0)
            return;
        QCOMPARE(v.plot()->yAxis->label(), yTitle);
        QCOMPARE(v.plot()->yAxis->range().lower, v.form->presetRangeMin(mode));
        QCOMPARE(v.plot()->yAxis->range().upper, v.form->presetRangeMax(mode));
        // The live graph now shows the new mode's vector.
        QCOMPARE(graphValues(v.form->liveCurve().graph), v.form->liveCurve().valuesForMode(mode));
    } else {
        QCOMPARE(logs.count(), 1);
        QCOMPARE(logs.at(0).at(0).value<SpectrumCommon::LOG_LEVEL>(), SpectrumCommon::LL_WARNING);
        QCOMPARE(logs.at(0).at(1).toString(), kSerial);
        QCOMPARE(logs.at(0).at(2).toString(), message);
        // A refused switch leaves the form in scope mode with its title and y range untouched, and
        // sends one warning that carries the serial and the message.
        QCOMPARE(v.form->measureType(), 0);
        QCOMPARE(v.plot()->yAxis->label(), QStringLiteral("Scope[ADC Counts]"));
        QCOMPARE(v.plot()->yAxis->range(), yBefore);
    }
    // Only the button of the current mode is held down.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(v.modeButton(i)->isDown(), i == v.form->measureType());
}

void TestSpectrumWidgetForm::clickingTheCurrentModeChangesNothing()
{
    View v;
    v.feed(SyntheticSpectrum::record(v.wavelengths));
    v.modeButton(3)->click();
    QCOMPARE(v.form->measureType(), 3);
    // A hand-set range that a real mode change would replace with the preset.
    v.plot()->yAxis->setRange(1, 2);
    QSignalSpy logs(v.form.get(), &SpectrumWidgetForm::logMessage);
    QSignalSpy replots(v.plot(), &QCustomPlot::afterReplot);
    v.modeButton(3)->click();
    QCOMPARE(v.form->measureType(), 3);
    QVERIFY(v.modeButton(3)->isDown());
    QCOMPARE(logs.count(), 0);
    // Clicking the current mode again does not even replot.
    QCOMPARE(replots.count(), 0);
    QCOMPARE(v.plot()->yAxis->range(), QCPRange(1, 2));
}

void TestSpectrumWidgetForm::liveUpdate_data()
{
    QTest::addColumn<bool>("withData");
    QTest::addColumn<SpectrumCommon::MEASURE_MODE>("measureMode");
    QTest::newRow("spectrum, continuous") << true << SpectrumCommon::MM_CONTINUE;
    QTest::newRow("spectrum, single") << true << SpectrumCommon::MM_SINGLE;
    QTest::newRow("empty vectors still answered") << false << SpectrumCommon::MM_STOP;
}

void TestSpectrumWidgetForm::liveUpdate()
{
    QFETCH(bool, withData);
    QFETCH(SpectrumCommon::MEASURE_MODE, measureMode);

    View v;
    // The form answers once for every onUpdateData call, echoing the record's measure mode.
    QSignalSpy answers(v.form.get(), &SpectrumWidgetForm::dataProcessed);
    SpectrumCommon::device_info info;
    if (withData) {
        info = SyntheticSpectrum::record(v.wavelengths);
        // The record's wavelengths are not taken: the view keeps the device's.
        info.wavelengths = SyntheticSpectrum::wavelengths(3648, 0.0, 1.0);
    }
    info.measure_mode = measureMode;
    v.feed(info);
    // Fed twice to show that each update gets its own answer.
    v.feed(info);

    QCOMPARE(answers.count(), 2);
    for (const QList<QVariant> &answer : answers) {
        QCOMPARE(answer.at(0).toString(), kAppName);
        QCOMPARE(answer.at(1).value<SpectrumCommon::MEASURE_MODE>(), measureMode);
    }
    const QCPGraph *live = v.form->liveCurve().graph;
    if (withData) {
        // The graph's keys are the device's wavelengths from construction, while its values, dark,
        // reference, calibration and power come from the record.
        QCOMPARE(graphKeys(live), v.wavelengths);
        QCOMPARE(graphValues(live), info.scope);
        QCOMPARE(v.form->liveCurve().dark, info.dark);
        QCOMPARE(v.form->liveCurve().reference, info.reference);
        QCOMPARE(v.form->liveCurve().calibration, info.calibration);
        QCOMPARE(v.form->liveCurve().power, info.power);
    } else {
        QVERIFY(live->data()->isEmpty());
    }
}

// A drawn line of the given pure colour (antialiased) within two pixels of y.
static bool lineNear(const QImage &image, int x, int y, Qt::GlobalColor colour)
{
    // Scans the five pixel rows from y - 2 to y + 2 in column x.
    for (int dy = -2; dy <= 2; ++dy) {
        const QColor c = image.pixelColor(x, y + dy);
        const int r = c.red(), g = c.green(), b = c.blue();
        // A pixel counts as blue when its blue channel exceeds the larger of red and green by more
        // than 60; any colour other than blue gets the same test on red. Antialiased pure blue
        // such as (40, 40, 230) passes, and grey (128, 128, 128) scores 0 and fails.
        if (colour == Qt::blue ? (b - qMax(r, g) > 60) : (r - qMax(g, b) > 60))
            return true;
    }
    return false;
}

void TestSpectrumWidgetForm::liveCurveIsRedrawnOnScreen()
{
    View v(fiveWavelengths());
    SpectrumCurve stored = storedCurve(v.plot(), QStringLiteral("K"), fiveWavelengths(),
                                       QVector<double>(5, 100000), {});
    v.form->storedCurves().insert(stored.name, stored);
    v.form->replotStoredCurves();
    // The pixel rows are worked out before any spectrum is fed, so the test also relies on feeding
    // leaving the y range alone.
    const int x = int(v.middleX());
    const int high = int(v.yPixel(150000));
    const int low = int(v.yPixel(50000));

    v.feed(QVector<double>(5, 150000));
    // Lets any pending paint work run before the widget is grabbed into an image.
    QCoreApplication::processEvents();
    QImage shot = v.plot()->grab().toImage();
    // The live curve is expected to be drawn in blue, and stored curves keep the red pen that
    // storedCurve gives them.
    QVERIFY(lineNear(shot, x, high, Qt::blue));
    QVERIFY(!lineNear(shot, x, low, Qt::blue));

    // The next spectrum replaces the drawn one; the stored curve stays drawn.
    v.feed(QVector<double>(5, 50000));
    QCoreApplication::processEvents();
    shot = v.plot()->grab().toImage();
    QVERIFY(!lineNear(shot, x, high, Qt::blue));
    QVERIFY(lineNear(shot, x, low, Qt::blue));
    QVERIFY(lineNear(shot, x, int(v.yPixel(100000)), Qt::red));
}

void TestSpectrumWidgetForm::raggedAndEmptyInputStayInBounds()
{
    {
        // Fewer values than pixels: only the common length is drawn or read.
        View v(fiveWavelengths());
        v.feed(QVector<double>{10, 20, 30});
        QCOMPARE(graphKeys(v.form->liveCurve().graph), (QVector<double>{400, 410, 420}));
        v.cursorList()->setCurrentText(kSerial);
        QVERIFY(v.form->cursorShown());
        // With three drawn samples the cursor takes the middle one, index 1, rather than an index
        // among the five wavelengths.
        QCOMPARE(v.form->cursorIndex(), 1);
        v.child<QDoubleSpinBox>("doubleSpinBoxTracerMonitor")->setValue(440.0);
        v.child<QToolButton>("toolButtonTracerMonitor")->click();
        // 440 has a wavelength but no value, so the tracer must not move the cursor past the drawn
        // data.
        QCOMPARE(v.form->cursorIndex(), 1);
        v.child<QToolButton>("toolButtonScaleYAuto")->click();
        // Autoscale sees only 10, 20 and 30: span 20, margin 2, giving 8..32.
        QCOMPARE(v.plot()->yAxis->range(), QCPRange(8, 32));
    }
    {
        // Falling wavelengths are still drawn in rising order, each value at its own wavelength.
        View v(QVector<double>{440, 430, 420, 410, 400});
        v.feed(QVector<double>{1, 2, 3, 4, 5});
        QCOMPARE(graphKeys(v.form->liveCurve().graph), (QVector<double>{400, 410, 420, 430, 440}));
        QCOMPARE(graphValues(v.form->liveCurve().graph), (QVector<double>{5, 4, 3, 2, 1}));
    }
    {
        // A device without wavelengths still answers the cycle.
        View v(QVector<double>{});
        QSignalSpy answers(v.form.get(), &SpectrumWidgetForm::dataProcessed);
        v.feed(QVector<double>{1, 2, 3});
        // dataProcessed is still emitted although there are no wavelengths and nothing is drawn.
        QCOMPARE(answers.count(), 1);
        QVERIFY(v.form->liveCurve().graph->data()->isEmpty());
        // These clicks only have to run without a crash or an out-of-range read on empty data.
        v.child<QToolButton>("toolButtonScaleYAuto")->click();
        v.child<QToolButton>("toolButtonScaleDefault")->click();
        v.cursorList()->setCurrentText(kSerial);
        QVERIFY(!v.form->cursorShown());
    }
}

void TestSpectrumWidgetForm::yAuto_data()
{
    QTest::addColumn<bool>("freeFunction");
    QTest::addColumn<QVector<double>>("scope");
    QTest::addColumn<double>("xLower");
    QTest::addColumn<double>("xUpper");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<double>("yLower");
    QTest::addColumn<double>("yUpper");

    const QVector<double> scope{100, 300, 200, 600, 500};
    for (bool freeFunction : {false, true}) {
        // The prefix makes each row name unique across the two passes.
        const QByteArray tag = freeFunction ? "autoScaleYAxis: " : "button: ";
        QTest::newRow(QByteArray(tag + "whole range").constData()) << freeFunction << scope << 400.0 << 440.0 << true
                                           << 50.0 << 650.0;
        QTest::newRow(QByteArray(tag + "zoomed to 408..421").constData()) << freeFunction << scope << 408.0 << 421.0 << true
                                                  << 190.0 << 310.0;
        QTest::newRow(QByteArray(tag + "x range beyond the data").constData())
            << freeFunction << scope << 0.0 << 5000.0 << true << 50.0 << 650.0;
        QTest::newRow(QByteArray(tag + "no data").constData()) << freeFunction << QVector<double>() << 400.0 << 440.0
                                       << false << 0.0 << 0.0;
        QTest::newRow(QByteArray(tag + "all values equal").constData()) << freeFunction << QVector<double>(5, 7.0) << 400.0
                                                << 440.0 << false << 0.0 << 0.0;
        QTest::newRow(QByteArray(tag + "non-finite skipped").constData())
            << freeFunction << QVector<double>{kNaN, 10, 20, kNaN, 0} << 400.0 << 440.0 << true
            << -2.0 << 22.0;
        QTest::newRow(QByteArray(tag + "only non-finite").constData()) << freeFunction << QVector<double>(5, kNaN) << 400.0
                                               << 440.0 << false << 0.0 << 0.0;
    }
}

void TestSpectrumWidgetForm::yAuto()
{
    QFETCH(bool, freeFunction);
    QFETCH(QVector<double>, scope);
    QFETCH(double, xLower);
    QFETCH(double, xUpper);
    QFETCH(bool, changes);
    QFETCH(double, yLower);
    QFETCH(double, yUpper);

    View v(fiveWavelengths());
    v.feed(scope);
    // An empty visible graph and a hidden one with huge values must not count.
    QCPGraph *empty = v.plot()->addGraph();
    empty->setName(QStringLiteral("empty"));
    QCPGraph *hidden = v.plot()->addGraph();
    hidden->setName(QStringLiteral("hidden"));
    hidden->setData(fiveWavelengths(), QVector<double>(5, 1e9));
    hidden->setVisible(false);

    v.plot()->xAxis->setRange(xLower, xUpper);
    // A known starting y range, so that a no-change row can be told apart from a recomputed one.
    v.plot()->yAxis->setRange(-1, 1);
    if (freeFunction)
        autoScaleYAxis(v.plot());
    else
        v.child<QToolButton>("toolButtonScaleYAuto")->click();

    const QCPRange y = v.plot()->yAxis->range();
    if (changes) {
        QVERIFY2(qAbs(y.lower - yLower) < 1e-9, qPrintable(QString::number(y.lower)));
        QVERIFY2(qAbs(y.upper - yUpper) < 1e-9, qPrintable(QString::number(y.upper)));
    } else {
        QCOMPARE(y, QCPRange(-1, 1));
    }
}

void TestSpectrumWidgetForm::defaultVersusCustomView_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("defaultLower");
    QTest::addColumn<double>("defaultUpper");
    QTest::addColumn<QString>("yTitle");
    QTest::newRow("scope") << 0 << -3000.0 << 200000.0 << "Scope[ADC Counts]";
    QTest::newRow("absorbance") << 2 << -0.1 << 3.0 << "Absorbance[A.U.]";
    QTest::newRow("transmission") << 3 << -10.0 << 120.0 << "Transmission[%]";
    QTest::newRow("power") << 5 << 0.0 << 100.0 << "Power[uW]";
}

void TestSpectrumWidgetForm::defaultVersusCustomView()
{
    QFETCH(int, mode);
    QFETCH(double, defaultLower);
    QFETCH(double, defaultUpper);
    QFETCH(QString, yTitle);

    View v;
    // Presets that differ from the fixed defaults, so the Default and Custom buttons give
    // different answers.
    v.form->setMeasureModeRange(-1, 1000, -2, 2000, -0.5, 5, -3, 103, -4, 104, -5, 105);
    v.form->setWavelengthRange(300, 900);
    v.feed(SyntheticSpectrum::record(v.wavelengths));
    v.modeButton(mode)->click();
    QCOMPARE(v.form->measureType(), mode);

    v.plot()->xAxis->setRange(500, 510);
    v.plot()->yAxis->setRange(7, 8);
    // A cleared title checks that Default also restores the y title of the current mode.
    v.plot()->yAxis->setLabel(QString());
    // Default gives x the range from setWavelengthRange and y the fixed range of the mode; for
    // scope that is -3000..200000, not the initial 0..200000 preset.
    v.child<QToolButton>("toolButtonScaleDefault")->click();
    QCOMPARE(v.plot()->xAxis->range(), QCPRange(300, 900));
    QCOMPARE(v.plot()->yAxis->range(), QCPRange(defaultLower, defaultUpper));
    QCOMPARE(v.plot()->yAxis->label(), yTitle);

    v.plot()->xAxis->setRange(500, 510);
    // Custom also resets x to the wavelength range, but y takes the mode's presets.
    v.child<QToolButton>("toolButtonScaleCustom")->click();
    QCOMPARE(v.plot()->xAxis->range(), QCPRange(300, 900));
    QCOMPARE(v.plot()->yAxis->range(),
             QCPRange(v.form->presetRangeMin(mode), v.form->presetRangeMax(mode)));
}

void TestSpectrumWidgetForm::backwardDragRestoresDefaultView()
{
    View v;
    v.feed(SyntheticSpectrum::record(v.wavelengths));
    v.plot()->xAxis->setRange(500, 510);
    v.plot()->yAxis->setRange(7, 8);
    const QRect r = v.plot()->axisRect()->rect();
    // Right to left, slightly downwards.
    const QPointF from(r.right() - 50, r.top() + 50), to(r.left() + 50, r.top() + 150);
    v.press(from);
    // A small first step starts the drag before the move to the end point.
    v.move(QPointF(from.x() - 10, from.y() + 5));
    v.move(to);
    v.release(to);
    // A right-to-left drag restores the full wavelength span and the fixed scope range instead of
    // zooming.
    QCOMPARE(v.plot()->xAxis->range(), QCPRange(v.wavelengths.first(), v.wavelengths.last()));
    QCOMPARE(v.plot()->yAxis->range(), QCPRange(-3000, 200000));
}

void TestSpectrumWidgetForm::forwardDragZooms()
{
    View v;
    const QRect r = v.plot()->axisRect()->rect();
    const QPointF from(r.left() + 100, r.top() + 50), to(r.left() + 300, r.top() + 200);
    // Expected bounds are worked out before the drag, because the zoom changes the mapping between
    // pixels and coordinates.
    const double expectedLower = v.plot()->xAxis->pixelToCoord(from.x());
    const double expectedUpper = v.plot()->xAxis->pixelToCoord(to.x());
    v.press(from);
    v.move(QPointF(from.x() + 10, from.y() + 5));
    v.move(to);
    v.release(to);
    QVERIFY(qAbs(v.plot()->xAxis->range().lower - expectedLower) < 1.0);
    QVERIFY(qAbs(v.plot()->xAxis->range().upper - expectedUpper) < 1.0);
}

void TestSpectrumWidgetForm::rangeSettersApplyAndReportBack()
{
    View v;
    v.feed(SyntheticSpectrum::record(v.wavelengths));
    v.modeButton(3)->click();
    v.form->setWavelengthRange(350.5, 800.25);
    QCOMPARE(v.plot()->xAxis->range(), QCPRange(350.5, 800.25));
    // Applied to the y axis as the scope pair, whatever the mode shown.
    v.form->setMeasureModeRange(-11, 1011, -12, 1012, -13, 1013, -14, 1014, -15, 1015, -16, 1016);
    // (-11, 1011) is the scope pair; the form is in transmission mode here.
    QCOMPARE(v.plot()->yAxis->range(), QCPRange(-11, 1011));
    for (int mode = 0; mode < 6; ++mode) {
        QCOMPARE(v.form->presetRangeMin(mode), -11.0 - mode);
        QCOMPARE(v.form->presetRangeMax(mode), 1011.0 + mode);
    }

    QSignalSpy wavelengthSaves(v.form.get(), &SpectrumWidgetForm::saveWavelengthRangeChanged);
    QSignalSpy rangeSaves(v.form.get(), &SpectrumWidgetForm::saveMeasureModeRangeChanged);
    QMenu *menu = v.child<QToolButton>("toolButtonScaleCustom")->menu();
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("编辑"));
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("保存到配置文件"));
    // The second entry, save to configuration file, emits both save signals with the current
    // wavelength range and all twelve presets.
    menu->actions().at(1)->trigger();
    QCOMPARE(wavelengthSaves.count(), 1);
    QCOMPARE(wavelengthSaves.at(0).at(0).toDouble(), 350.5);
    QCOMPARE(wavelengthSaves.at(0).at(1).toDouble(), 800.25);
    QCOMPARE(rangeSaves.count(), 1);
    for (int i = 0; i < 12; ++i) {
        // Arguments alternate min and max by mode: i = 4 is mode 2's min, -13, and i = 5 is mode
        // 2's max, 1013.
        const double expected = (i % 2 == 0) ? -11.0 - i / 2 : 1011.0 + i / 2;
        QCOMPARE(rangeSaves.at(0).at(i).toDouble(), expected);
    }
}

void TestSpectrumWidgetForm::storedCurvesFollowTheMode()
{
    View v(fiveWavelengths());
    v.feed(SyntheticSpectrum::record(fiveWavelengths()));
    // Stored curves read from files keep their own wavelengths.
    const QVector<double> ownWl{500, 501, 502};
    SpectrumCurve withAbs = storedCurve(v.plot(), QStringLiteral("A"), ownWl, {1, 2, 3}, {0.1, 0.2, 0.3});
    SpectrumCurve scopeOnly = storedCurve(v.plot(), QStringLiteral("B"), ownWl, {4, 5, 6}, {});
    SpectrumCurve hidden = storedCurve(v.plot(), QStringLiteral("C"), ownWl, {7, 8, 9}, {0.7, 0.8, 0.9});
    hidden.visible = false;
    hidden.graph->setVisible(false);
    // Hand-set data on the hidden curve must survive mode switches, because hidden curves are not
    // redrawn.
    hidden.graph->setData(ownWl, {7, 8, 9});
    v.form->storedCurves().insert(withAbs.name, withAbs);
    v.form->storedCurves().insert(scopeOnly.name, scopeOnly);
    v.form->storedCurves().insert(hidden.name, hidden);

    v.form->replotStoredCurves();
    QCOMPARE(graphKeys(withAbs.graph), ownWl);
    QCOMPARE(graphValues(withAbs.graph), (QVector<double>{1, 2, 3}));
    QCOMPARE(graphValues(scopeOnly.graph), (QVector<double>{4, 5, 6}));

    v.modeButton(2)->click();
    QCOMPARE(v.form->measureType(), 2);
    QCOMPARE(graphKeys(withAbs.graph), ownWl);
    QCOMPARE(graphValues(withAbs.graph), (QVector<double>{0.1, 0.2, 0.3}));
    // A stored curve with no absorbance vector is drawn empty in absorbance mode rather than
    // keeping its scope values.
    QVERIFY(scopeOnly.graph->data()->isEmpty());
    QCOMPARE(graphValues(hidden.graph), (QVector<double>{7, 8, 9}));
    // The live curve switches to its own absorbance vector as well.
    QCOMPARE(graphValues(v.form->liveCurve().graph), v.form->liveCurve().absorbance);

    v.modeButton(0)->click();
    // Going back to scope mode fills the emptied curve again from its scope vector.
    QCOMPARE(graphValues(scopeOnly.graph), (QVector<double>{4, 5, 6}));
    QCOMPARE(graphValues(hidden.graph), (QVector<double>{7, 8, 9}));
}

void TestSpectrumWidgetForm::curveColourAndWidth()
{
    View v(fiveWavelengths());
    SpectrumCurve stored = storedCurve(v.plot(), QStringLiteral("K"), fiveWavelengths(), {}, {});
    v.form->storedCurves().insert(stored.name, stored);
    const QCPGraph *live = v.form->liveCurve().graph;

    // The width is set before the colour, so the live curve keeps width 4 in its record while its
    // pen is replaced.
    v.form->setCurveWidth(kSerial, 4);
    v.form->setCurveColor(kSerial, Qt::green);
    QCOMPARE(live->pen().color(), QColor(Qt::green));
    QCOMPARE(live->pen().width(), 1); // a new pen drops the drawn width
    QCOMPARE(v.form->liveCurve().width, 4);

    v.form->setCurveColor(QStringLiteral("K"), Qt::magenta);
    // Here the width comes after the colour, so the stored curve's pen keeps both.
    v.form->setCurveWidth(QStringLiteral("K"), 3);
    QCOMPARE(stored.graph->pen().color(), QColor(Qt::magenta));
    QCOMPARE(stored.graph->pen().width(), 3);
    QCOMPARE(v.form->storedCurves().value(QStringLiteral("K")).color, QColor(Qt::magenta));

    const QPen before = live->pen();
    // Names that match no curve must leave every pen as it was.
    v.form->setCurveColor(QStringLiteral("nobody"), Qt::red);
    v.form->setCurveWidth(QStringLiteral("nobody"), 9);
    QCOMPARE(live->pen(), before);
    QCOMPARE(stored.graph->pen().color(), QColor(Qt::magenta));
}

void TestSpectrumWidgetForm::baseLineAtMiddleWithLabel()
{
    View v;
    // The scope pair -3000..200000 is also applied to the y axis, so the base line starts at the
    // midpoint, (-3000 + 200000) / 2 = 98500, with a two-decimal label.
    v.form->setMeasureModeRange(-3000, 200000, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1);
    v.child<QCheckBox>("checkBoxBaseLine")->click();
    XCPItemStraightLine *base = v.form->baseLine();
    QVERIFY(base->visible());
    QCOMPARE(base->objectName(), QStringLiteral("BaseLine"));
    QCOMPARE(base->point1->coords().y(), 98500.0);
    QCOMPARE(base->point2->coords().y(), 98500.0);
    QCOMPARE(base->text(), QStringLiteral("98500.00"));
    QCOMPARE(base->textPlacement(), 0);
    QVERIFY(base->textOffset() > 0);
    v.child<QCheckBox>("checkBoxBaseLine")->click();
    QVERIFY(!base->visible());
}

void TestSpectrumWidgetForm::baseLineDragIsClamped()
{
    View v;
    v.form->setMeasureModeRange(-3000, 200000, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1);
    v.child<QCheckBox>("checkBoxBaseLine")->click();
    const double x = v.middleX();
    // Pressing 1 px off the line is within reach and starts a base line drag.
    v.press(QPointF(x, v.yPixel(98500.0) + 1.0));
    QVERIFY(v.form->baseLineDragging());
    // Rubber-band zoom is switched off during the drag, so the press does not also start a zoom.
    QCOMPARE(v.plot()->selectionRectMode(), QCP::srmNone);

    v.move(QPointF(x, v.yPixel(120000.0)));
    QVERIFY(qAbs(v.form->baseLine()->point1->coords().y() - 120000.0) < 1.0);
    // Above the top of the plot: held at the upper limit.
    v.move(QPointF(x, v.plot()->axisRect()->top() - 40));
    // The line is clamped to the top of the current y range, and its label follows.
    QCOMPARE(v.form->baseLine()->point1->coords().y(), 200000.0);
    QCOMPARE(v.form->baseLine()->text(), QStringLiteral("200000.00"));
    // The release also moves the line, here clamped to the lower bound -3000.
    v.release(QPointF(x, v.plot()->axisRect()->bottom() + 40));
    QVERIFY(!v.form->baseLineDragging());
    QCOMPARE(v.form->baseLine()->point1->coords().y(), -3000.0);
    QCOMPARE(v.form->baseLine()->text(), QStringLiteral("-3000.00"));
}

// Reach is under 3 px on either side of a line: ±2.9 grabs and ±3.0 misses, as in pickLine.
void TestSpectrumWidgetForm::grabReach_data()
{
    QTest::addColumn<bool>("cursorLine");
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("grabbed");
    QTest::newRow("cursor 0 px") << true << 0.0 << true;
    QTest::newRow("cursor 2.9 px") << true << 2.9 << true;
    QTest::newRow("cursor -2.9 px") << true << -2.9 << true;
    QTest::newRow("cursor 3.0 px") << true << 3.0 << false;
    QTest::newRow("cursor 20 px") << true << 20.0 << false;
    QTest::newRow("base line 2.9 px") << false << 2.9 << true;
    QTest::newRow("base line 3.0 px") << false << 3.0 << false;
    QTest::newRow("base line -3.0 px") << false << -3.0 << false;
}

void TestSpectrumWidgetForm::grabReach()
{
    QFETCH(bool, cursorLine);
    QFETCH(double, offset);
    QFETCH(bool, grabbed);

    View v;
    v.feed(SyntheticSpectrum::record(v.wavelengths));
    QPointF at;
    if (cursorLine) {
        v.cursorList()->setCurrentText(kSerial);
        QVERIFY(v.form->cursorShown());
        at = QPointF(v.xPixel(v.form->cursorPosition()) + offset, v.middleY());
    } else {
        v.child<QCheckBox>("checkBoxBaseLine")->click();
        at = QPointF(v.middleX(), v.yPixel(v.form->baseLine()->point1->coords().y()) + offset);
    }
    v.press(at);
    QCOMPARE(cursorLine ? v.form->cursorDragging() : v.form->baseLineDragging(), grabbed);
    // A grab switches off the selection rect, and a miss keeps zoom on.
    QCOMPARE(v.plot()->selectionRectMode(), grabbed ? QCP::srmNone : QCP::srmZoom);
    v.release(at);
    QVERIFY(!v.form->cursorDragging());
    QVERIFY(!v.form->baseLineDragging());
}

void TestSpectrumWidgetForm::equalDistancesCheckTheBaseLine()
{
    View v;
    v.feed(SyntheticSpectrum::record(v.wavelengths));
    v.cursorList()->setCurrentText(kSerial);
    v.child<QCheckBox>("checkBoxBaseLine")->click();
    const double cx = v.xPixel(v.form->cursorPosition());
    double by = v.yPixel(v.form->baseLine()->point1->coords().y());
    // Both lines are 1.5 px away; at equal distances the base line is taken.
    v.press(QPointF(cx + 1.5, by + 1.5));
    QVERIFY(v.form->baseLineDragging());
    QVERIFY(!v.form->cursorDragging());
    // Updated to where the release left the base line, so the next press is measured from its new
    // place.
    v.release(QPointF(cx + 1.5, by + 1.5)); // the base line follows the release
    const double movedBy = v.yPixel(v.form->baseLine()->point1->coords().y());
    QVERIFY(qAbs(movedBy - (by + 1.5)) < 1e-6);
    by = movedBy;

    // Cursor nearer: the cursor line is taken even though the base line is within reach too.
    v.press(QPointF(cx + 1.0, by + 2.0));
    QVERIFY(v.form->cursorDragging());
    QVERIFY(!v.form->baseLineDragging());
    v.release(QPointF(cx + 1.0, by + 2.0));
}

void TestSpectrumWidgetForm::hoverShowsWhichLineWouldBeTaken_data()
{
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<int>("shape");
    // SplitH marks the cursor line, which moves horizontally; SplitV marks the base line; Arrow
    // means nothing would be taken.
    QTest::newRow("on the cursor line") << 1.0 << 40.0 << int(Qt::SplitHCursor);
    QTest::newRow("on the base line") << 40.0 << 1.0 << int(Qt::SplitVCursor);
    QTest::newRow("near both, cursor nearer") << 0.5 << 2.0 << int(Qt::SplitHCursor);
    QTest::newRow("away from both") << 30.0 << 30.0 << int(Qt::ArrowCursor);
}

void TestSpectrumWidgetForm::hoverShowsWhichLineWouldBeTaken()
{
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(int, shape);
    View v;
    v.feed(SyntheticSpectrum::record(v.wavelengths));
    v.cursorList()->setCurrentText(kSerial);
    v.child<QCheckBox>("checkBoxBaseLine")->click();
    const QPointF at(v.xPixel(v.form->cursorPosition()) + dx,
                     v.yPixel(v.form->baseLine()->point1->coords().y()) + dy);
    // A move with no button held is a hover and must not start a drag.
    v.move(at, Qt::NoButton);
    QCOMPARE(int(v.plot()->cursor().shape()), shape);
    QVERIFY(!v.form->cursorDragging());
    QVERIFY(!v.form->baseLineDragging());
}

void TestSpectrumWidgetForm::collapseButtonFoldsTheRibbon()
{
    View v(fiveWavelengths());
    auto *tabs = v.child<QTabWidget>("tabWidgetSpectrum");
    auto *button = v.child<QToolButton>("hideSpectrumWidgetBtn");
    QVERIFY(button);
    QCOMPARE(tabs->cornerWidget(Qt::TopRightCorner)->objectName(),
             QStringLiteral("rightButtonGroupFrame"));
    // The button's state property is true while the ribbon is expanded.
    QCOMPARE(button->property("state").toBool(), true);
    button->click();
    QCOMPARE(button->property("state").toBool(), false);
    // Folded, the tab widget is capped at its tab bar's height; unfolded, the cap is 100000.
    QCOMPARE(tabs->maximumHeight(), tabs->tabBar()->height());
    button->click();
    QCOMPARE(button->property("state").toBool(), true);
    QCOMPARE(tabs->maximumHeight(), 100000);
}

void TestSpectrumWidgetForm::cursorFollowsTheLiveCurve()
{
    View v(fiveWavelengths());
    v.feed(QVector<double>{10, 20, 30, 40, 50});
    QSignalSpy logs(v.form.get(), &SpectrumWidgetForm::logMessage);
    v.cursorList()->setCurrentText(kSerial);
    QCOMPARE(logs.count(), 0);
    QVERIFY(v.form->cursorShown());
    QVERIFY(v.form->cursorLabel()->visible());
    QVERIFY(v.form->cursorLine()->visible());
    QCOMPARE(v.form->cursorGraph(), v.form->liveCurve().graph);
    // The cursor lands on the middle sample, 420 at index 2, and the label reads that sample's
    // value, 30, with three decimals.
    QCOMPARE(v.form->cursorPosition(), 420.0);
    QCOMPARE(v.form->cursorIndex(), 2);
    QCOMPARE(v.form->cursorLine()->point1->coords().x(), 420.0);
    QCOMPARE(v.form->cursorLabel()->text(), QStringLiteral("SIM0001=>波长:420.000值:30.000"));
    // The tracer monitor group is shown only while a cursor is shown.
    QVERIFY(!v.child<QGroupBox>("groupBoxTracerMonitor")->isHidden());

    v.cursorList()->setCurrentText(QStringLiteral("None"));
    QVERIFY(!v.form->cursorShown());
    QVERIFY(!v.form->cursorLabel()->visible());
    QVERIFY(!v.form->cursorLine()->visible());
    QVERIFY(v.child<QGroupBox>("groupBoxTracerMonitor")->isHidden());
}

void TestSpectrumWidgetForm::cursorReadOutFollowsModeSwitch()
{
    View v(fiveWavelengths());
    const SpectrumCommon::device_info info = SyntheticSpectrum::record(fiveWavelengths());
    v.feed(info);
    v.cursorList()->setCurrentText(kSerial);
    QCOMPARE(v.form->cursorIndex(), 2);
    v.modeButton(3)->click();
    QCOMPARE(v.form->measureType(), 3);
    // A mode switch keeps the cursor index, and the label reads the new mode's vector at that
    // index.
    QCOMPARE(v.form->cursorIndex(), 2);
    QCOMPARE(v.form->cursorLabel()->text(),
             QStringLiteral("SIM0001=>波长:420.000值:%1").arg(info.transmission.at(2), 0, 'f', 3));
}

void TestSpectrumWidgetForm::cursorDragShowsMouseWavelength()
{
    View v(fiveWavelengths());
    v.feed(QVector<double>{10, 20, 30, 40, 50});
    v.cursorList()->setCurrentText(kSerial);
    v.press(QPointF(v.xPixel(420.0), v.middleY()));
    QVERIFY(v.form->cursorDragging());

    // 413.7 lies between samples. The label shows the mouse wavelength itself, with the value of
    // the nearest sample, 410 at index 1, which is 20.
    const double px = v.xPixel(413.7);
    v.move(QPointF(px, v.middleY()));
    const double mouseX = v.plot()->xAxis->pixelToCoord(px);
    QCOMPARE(v.form->cursorIndex(), 1);
    QCOMPARE(v.form->cursorLabel()->text(),
             QStringLiteral("SIM0001=>波长:%1值:20.000").arg(mouseX, 0, 'f', 3));

    const double releasePx = v.xPixel(436.0);
    v.release(QPointF(releasePx, v.middleY()));
    QVERIFY(!v.form->cursorDragging());
    QCOMPARE(v.form->cursorIndex(), 4);
    // After release the line sits at the release coordinate, not snapped to 440, but the index
    // picks the nearest sample, 4.
    QCOMPARE(v.form->cursorLine()->point1->coords().x(), v.plot()->xAxis->pixelToCoord(releasePx));
    QCOMPARE(v.plot()->selectionRectMode(), QCP::srmZoom);
}

// Cases where the chosen curve has nothing to show: no spectrum yet, only NaN values, or a stored
// curve that is hidden.
void TestSpectrumWidgetForm::cursorListWithoutData_data()
{
    QTest::addColumn<bool>("hiddenCurve");
    QTest::addColumn<bool>("nanOnly");
    QTest::newRow("live curve before any spectrum") << false << false;
    QTest::newRow("live curve holding only NaN") << false << true;
    QTest::newRow("hidden stored curve") << true << false;
}

void TestSpectrumWidgetForm::cursorListWithoutData()
{
    QFETCH(bool, hiddenCurve);
    QFETCH(bool, nanOnly);

    View v(fiveWavelengths());
    if (nanOnly)
        v.feed(QVector<double>(5, kNaN));
    QString key = kSerial;
    if (hiddenCurve) {
        v.feed(QVector<double>{1, 2, 3, 4, 5});
        SpectrumCurve stored = storedCurve(v.plot(), QStringLiteral("K"), fiveWavelengths(),
                                           {1, 2, 3, 4, 5}, {});
        stored.graph->setVisible(false);
        stored.visible = false;
        v.form->storedCurves().insert(stored.name, stored);
        v.cursorList()->addItem(stored.name);
        key = stored.name;
    }
    QSignalSpy logs(v.form.get(), &SpectrumWidgetForm::logMessage);
    v.cursorList()->setCurrentText(key);

    QVERIFY(!v.form->cursorShown());
    QVERIFY(!v.form->cursorGraph());
    QVERIFY(v.child<QGroupBox>("groupBoxTracerMonitor")->isHidden());
    // A hidden stored curve is refused silently and stays selected in the list; the live curve
    // without data logs no data and the list falls back to None.
    if (hiddenCurve) {
        QCOMPARE(logs.count(), 0);
        QCOMPARE(v.cursorList()->currentText(), key);
    } else {
        QCOMPARE(v.cursorList()->currentText(), QStringLiteral("None"));
        QCOMPARE(logs.count(), 1);
        QCOMPARE(logs.at(0).at(0).value<SpectrumCommon::LOG_LEVEL>(), SpectrumCommon::LL_WARNING);
        QCOMPARE(logs.at(0).at(2).toString(), QStringLiteral("未发现数据"));
    }
}

void TestSpectrumWidgetForm::tracerMonitor_data()
{
    QTest::addColumn<double>("typed");
    QTest::addColumn<bool>("moves");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("lineAt");
    QTest::addColumn<QString>("label");
    // The same lower-bound rule as firstIndexNotBelow: 411.5 moves to 420, index 2. Values outside
    // 400..440 leave the cursor where it was and the monitor label empty.
    QTest::newRow("between samples: next higher") << 411.5 << true << 2 << 420.0
                                                  << "波长:420.000值:30.000";
    QTest::newRow("exactly the last") << 440.0 << true << 4 << 440.0 << "波长:440.000值:50.000";
    QTest::newRow("the first") << 400.0 << true << 0 << 400.0 << "波长:400.000值:10.000";
    QTest::newRow("above the last") << 440.5 << false << 0 << 0.0 << "";
    QTest::newRow("below the first") << 399.0 << false << 0 << 0.0 << "";
}

void TestSpectrumWidgetForm::tracerMonitor()
{
    QFETCH(double, typed);
    QFETCH(bool, moves);
    QFETCH(int, index);
    QFETCH(double, lineAt);
    QFETCH(QString, label);

    View v(fiveWavelengths());
    v.feed(QVector<double>{10, 20, 30, 40, 50});
    v.cursorList()->setCurrentText(kSerial);
    const QString cursorText = v.form->cursorLabel()->text();
    const int indexBefore = v.form->cursorIndex();
    const double lineBefore = v.form->cursorLine()->point1->coords().x();

    v.child<QDoubleSpinBox>("doubleSpinBoxTracerMonitor")->setValue(typed);
    v.child<QToolButton>("toolButtonTracerMonitor")->click();

    auto *monitor = v.child<QLabel>("labelTracerMonitor");
    if (moves) {
        QCOMPARE(v.form->cursorIndex(), index);
        QCOMPARE(v.form->cursorLine()->point1->coords().x(), lineAt);
        QCOMPARE(monitor->text(), label);
    } else {
        QCOMPARE(v.form->cursorIndex(), indexBefore);
        QCOMPARE(v.form->cursorLine()->point1->coords().x(), lineBefore);
        QVERIFY(monitor->text().isEmpty());
    }
    // The tracer changes only the monitor label, never the cursor label's text.
    QCOMPARE(v.form->cursorLabel()->text(), cursorText);
}

void TestSpectrumWidgetForm::monitorLabelFollowsLiveUpdates()
{
    View v(fiveWavelengths());
    v.feed(QVector<double>{10, 20, 30, 40, 50});
    v.cursorList()->setCurrentText(kSerial);
    v.child<QDoubleSpinBox>("doubleSpinBoxTracerMonitor")->setValue(400.0);
    v.child<QToolButton>("toolButtonTracerMonitor")->click();
    auto *monitor = v.child<QLabel>("labelTracerMonitor");
    QCOMPARE(monitor->text(), QStringLiteral("波长:400.000值:10.000"));

    // Pixel 0 is refreshed like any other.
    v.feed(QVector<double>{11.5, 21, 31, 41, 51});
    QCOMPARE(monitor->text(), QStringLiteral("波长:400.000值:11.500"));
    // A shorter or non-finite spectrum leaves the read-out as it was.
    v.feed(QVector<double>{kNaN, 1, 1, 1, 1});
    QCOMPARE(monitor->text(), QStringLiteral("波长:400.000值:11.500"));

    // Not refreshed while the cursor is on a stored curve.
    SpectrumCurve stored = storedCurve(v.plot(), QStringLiteral("K"), fiveWavelengths(),
                                       {1, 2, 3, 4, 5}, {});
    stored.graph->setData(fiveWavelengths(), stored.scope);
    v.form->storedCurves().insert(stored.name, stored);
    v.cursorList()->addItem(stored.name);
    v.cursorList()->setCurrentText(stored.name);
    QVERIFY(v.form->cursorShown());
    v.feed(QVector<double>{99, 99, 99, 99, 99});
    QCOMPARE(monitor->text(), QStringLiteral("波长:400.000值:11.500"));
}

void TestSpectrumWidgetForm::contextMenuEntriesAndNoLeak()
{
    View v(fiveWavelengths());
    QStringList seen;
    QString choose = QStringLiteral("取消");
    // Stands in for the menu's exec. It records every entry, triggers the one whose text matches
    // choose and returns it, or returns null when nothing matches, as a dismissed menu does.
    UiSeam::setMenuHandler([&](QMenu *menu, const QPoint &) -> QAction * {
        seen.clear();
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            seen << action->text();
            if (action->text() == choose)
                chosen = action;
        }
        if (chosen)
            chosen->trigger(); // as a real menu does before it returns
        return chosen;
    });
    const QPointF at(v.middleX(), v.middleY());
    const QCPRange xBefore = v.plot()->xAxis->range();
    // A right press and release opens the menu; choosing 取消 must not zoom or otherwise change x.
    v.mouse(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    v.release(at, Qt::RightButton);
    QCOMPARE(seen, (QStringList{QStringLiteral("取消"), QStringLiteral("寻峰"), QStringLiteral("寻谷"),
                                QStringLiteral("半高峰宽"), QStringLiteral("清除所有")}));
    QCOMPARE(v.plot()->xAxis->range(), xBefore);

    // Runs pending deleteLater calls, so the counts include only objects still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int menusAfterOne = v.form->findChildren<QMenu *>().size();
    const int actionsAfterOne = v.form->findChildren<QAction *>().size();
    // The empty string matches no entry, which covers a dismissed menu. Equal counts afterwards
    // show that each right-click's menu and actions go away.
    for (const QString &entry : {QStringLiteral("寻峰"), QStringLiteral("寻谷"),
                                 QStringLiteral("半高峰宽"), QStringLiteral("清除所有"), QString()}) {
        choose = entry;
        v.mouse(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        v.release(at, Qt::RightButton);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(v.form->findChildren<QMenu *>().size(), menusAfterOne);
    QCOMPARE(v.form->findChildren<QAction *>().size(), actionsAfterOne);
}

void TestSpectrumWidgetForm::selectingAGraphSelectsItsLegendItem()
{
    View v(fiveWavelengths());
    v.feed(QVector<double>{1, 2, 3, 4, 5});
    QCPGraph *live = v.form->liveCurve().graph;
    // Selects a single data point (QCPDataRange's end is exclusive); after the selection handler
    // runs, the whole graph, 0..5, and its legend item are expected to be selected.
    live->setSelection(QCPDataSelection(QCPDataRange(1, 2)));
    v.form->onPlotSelectionChanged();
    QVERIFY(v.plot()->legend->itemWithPlottable(live)->selected());
    QCOMPARE(live->selection().span(), QCPDataRange(0, 5));

    // Selecting the top axis's tick labels is expected to select the axis and tick labels on both
    // x axes, while the y axis stays unselected.
    v.plot()->xAxis2->setSelectedParts(QCPAxis::spTickLabels);
    v.form->onPlotSelectionChanged();
    QCOMPARE(v.plot()->xAxis->selectedParts(), QCPAxis::spAxis | QCPAxis::spTickLabels);
    QCOMPARE(v.plot()->xAxis2->selectedParts(), QCPAxis::spAxis | QCPAxis::spTickLabels);
    QCOMPARE(v.plot()->yAxis->selectedParts(), QCPAxis::SelectableParts(QCPAxis::spNone));
}

QTEST_MAIN(TestSpectrumWidgetForm)
#include "tst_spectrumwidgetform.moc"
