/*
 * Drives the spectrometer device panel widget through its setters, slots invoked by name, mouse
 * clicks and the modal value popups, then checks the labels, signals and state that result.
 * Helpers in the anonymous namespace find child widgets by object name, locate the popup that is
 * open among top-level windows, and force deferred deletes, so a test can see popups and settings
 * windows being destroyed. Each data-driven test pairs a _data function with its test, covering
 * the conversion and clamping of integration time, popup entry and label formatting. Later tests
 * cover activation and offline handling, the one settings window shared across panels and how its
 * values sync both ways, collapsing the tab widget, and the stylesheet icons.
 */
#include "acquisition/spectrometersettingsform.h"
#include "acquisition/spectrumdevicepanelform.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>


namespace {

// Serial given to most panels. Every signal the panel emits carries it as its first argument, so
// the tests compare against it to prove the value came from this panel.
const QString kSerial = QStringLiteral("USB2G41234");

// Finds a label by object name anywhere under the panel. The assertion stops a debug run at the
// lookup when a name is misspelt, rather than at a later null dereference.
QLabel *label(QWidget *panel, const char *name)
{
    auto *l = panel->findChild<QLabel *>(QString::fromLatin1(name));
    Q_ASSERT(l);
    return l;
}

// Same lookup as label, for the panel's tool buttons (switch, settings, dark, reference, hide).
QToolButton *button(QWidget *panel, const char *name)
{
    auto *b = panel->findChild<QToolButton *>(QString::fromLatin1(name));
    Q_ASSERT(b);
    return b;
}

// Text of the first tab of the panel's tab widget. The panel shows its used, unused or offline
// state there, so the tests read state from this string.
QString tabText(QWidget *panel)
{
    return panel->findChild<QTabWidget *>(QStringLiteral("tabWidgetDevicePannel"))->tabText(0);
}

// The popup opened by the last click, if any is still open.
QDialog *openPopup()
{
    // Walks every top-level widget because the popup is a separate window, not a child of the
    // panel. Only a visible dialog named panelPopup counts, so a popup that was closed but not yet
    // deleted is skipped.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *d = qobject_cast<QDialog *>(w);
        if (d && d->isVisible() && d->objectName() == QLatin1String("panelPopup"))
            return d;
    }
    return nullptr;
}

// Objects given deleteLater stay alive until their DeferredDelete event is handled. Sending those
// events explicitly, then processing the rest, makes a QPointer to a closed popup or settings form
// turn null before the test checks it.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Evenly spaced values that include both ends: element i is first + (last - first) * i / (n - 1).
// For example, ramp(339.554, 1020.006, 2048) starts at 339.554 and ends at 1020.006, standing in
// for a 2048-pixel wavelength axis.
QVector<double> ramp(double first, double last, int n)
{
    QVector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = first + (last - first) * i / (n - 1);
    return v;
}

} // namespace

// QtTest runs each private slot as a test function. initTestCase runs once before all of them, and
// cleanup runs after each one, so no popup outlives the test that opened it.
class TestDevicePanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void integrationEntry_data();
    void integrationEntry();
    void popups_data();
    void popups();
    void popupStartValueAndFocus();
    void popupOnlyOnLeftPress();
    void setters_data();
    void setters();
    void measuredCount();
    void activation();
    void switchBeforeFirstActivation();
    void retTurnOnOffForOtherDevice();
    void offline();
    void captureButtons();
    void settingsWindowOpensOnce();
    void settingsWindowFollowsPopups();
    void settingsWindowEditsReachPanel();
    void settingsWindowOfAnotherPanel();
    void collapse();
    void styleDrawsStates();
};

void TestDevicePanel::initTestCase()
{
    // Registers the measure-mode enum under its qualified name. The invokeMethod calls in
    // measuredCount pass it through Q_ARG by that exact name.
    qRegisterMetaType<SpectrumCommon::MEASURE_MODE>("SpectrumCommon::MEASURE_MODE");
}

void TestDevicePanel::cleanup()
{
    // close hides the dialog, so openPopup no longer finds it and the loop ends once no visible
    // popup is left.
    while (QDialog *d = openPopup())
        d->close();
    flushDeletes();
}

void TestDevicePanel::integrationEntry_data()
{
    // Columns: the number typed, the unit picked in the popup, and the integration time in ms that
    // the conversion must return.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("expectedMs");

    // Worked rows: 2.5 sec is 2500000 us, giving 2500 ms. 1.0 us is raised to the 60 us floor,
    // giving 0.06 ms. 5000 sec and 1e12 us are both cut to the 100 s ceiling, giving 100000 ms.
    QTest::newRow("seconds") << 2.5 << "sec" << 2500.0;
    QTest::newRow("raised to 60 us") << 0.06 << "us" << 0.06;
    QTest::newRow("below 60 us") << 1.0 << "us" << 0.06;
    QTest::newRow("limited to 100 s") << 5000.0 << "sec" << 100000.0;
    QTest::newRow("huge us") << 1e12 << "us" << 100000.0;
    // Fractions of a microsecond are dropped. 60.9 us becomes 60 us, giving 0.06 ms, and 12.3456
    // ms is 12345.6 us, which becomes 12345 us, giving 12.345 ms.
    QTest::newRow("truncated to whole us") << 60.9 << "us" << 0.06;
    QTest::newRow("ms fraction of a us dropped") << 12.3456 << "ms" << 12.345;
    // 1.001 * 1000 is 1000.9999999999999 in binary: must still be 1001 us.
    QTest::newRow("1.001 ms keeps 1001 us") << 1.001 << "ms" << 1.001;
    // Like the 1.001 row, these check that the whole-microsecond step holds for inputs whose
    // product with 1000 or 1000000 may land just under a whole number. 0.000123 sec is 123 us,
    // giving 0.123 ms.
    QTest::newRow("2.01 ms keeps 2010 us") << 2.01 << "ms" << 2.01;
    QTest::newRow("1.005 sec keeps 1005000 us") << 1.005 << "sec" << 1005.0;
    QTest::newRow("0.29 ms") << 0.29 << "ms" << 0.29;
    QTest::newRow("4.35 sec") << 4.35 << "sec" << 4350.0;
    QTest::newRow("0.000123 sec") << 0.000123 << "sec" << 0.123;
}

void TestDevicePanel::integrationEntry()
{
    // Calls the static conversion directly, with no widget, so the rules for units, floor, ceiling
    // and truncation are tested apart from the popup.
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(double, expectedMs);
    // Exact comparison on purpose: the value must be the whole number of us / 1000.
    QCOMPARE(SpectrumDevicePanelForm::integrationTimeFromEntry(value, unit), expectedMs);
}

void TestDevicePanel::popups_data()
{
    // Columns: which value label to click, the expected popup title, the entry and unit to type,
    // the label text after confirming, and the value the change signal must carry.
    QTest::addColumn<QString>("labelName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("entry");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("emitted");

    // Integration labels show three decimals after a popup edit, so 2.5 sec shows as 2500.000. The
    // unit rows reuse the limits from integrationEntry.
    QTest::newRow("integration sec") << "labelIntegrationTimeValue" << "设置积分时间" << 2.5 << "sec"
                                     << "2500.000" << 2500.0;
    QTest::newRow("integration us raised") << "labelIntegrationTimeValue" << "设置积分时间" << 0.06 << "us"
                                           << "0.060" << 0.06;
    QTest::newRow("integration sec limited") << "labelIntegrationTimeValue" << "设置积分时间" << 5000.0
                                             << "sec" << "100000.000" << 100000.0;
    QTest::newRow("integration ms binary") << "labelIntegrationTimeValue" << "设置积分时间" << 1.001 << "ms"
                                           << "1.001" << 1.001;
    QTest::newRow("integration us truncated") << "labelIntegrationTimeValue" << "设置积分时间" << 60.5
                                              << "us" << "0.060" << 0.06;
    // Averaging is held between 1 and 255: 300 shows 255 and 0 shows 1. Smoothing allows 0 and is
    // capped at 200. These popups take no unit, so the unit column is empty.
    QTest::newRow("averaging") << "labelAveragingTimeValue" << "设置平均次数" << 12.0 << "" << "12" << 12.0;
    QTest::newRow("averaging above 255") << "labelAveragingTimeValue" << "设置平均次数" << 300.0 << ""
                                         << "255" << 255.0;
    QTest::newRow("averaging at least 1") << "labelAveragingTimeValue" << "设置平均次数" << 0.0 << ""
                                          << "1" << 1.0;
    QTest::newRow("smoothing zero") << "labelSmoothingTimeValue" << "设置平滑次数" << 0.0 << "" << "0" << 0.0;
    QTest::newRow("smoothing above 200") << "labelSmoothingTimeValue" << "设置平滑次数" << 250.0 << ""
                                         << "200" << 200.0;
}

void TestDevicePanel::popups()
{
    QFETCH(QString, labelName);
    QFETCH(QString, title);
    QFETCH(double, entry);
    QFETCH(QString, unit);
    QFETCH(QString, shown);
    QFETCH(double, emitted);

    // Different starting values (10, 3, 5) make sure a confirmed edit really changes the shown
    // value and the getter.
    SpectrumDevicePanelForm panel;
    panel.setSerialNumber(kSerial);
    panel.setIntegrationTime(10);
    panel.setAveragingTime(3);
    panel.setSmoothingTime(5);
    panel.show();
    QSignalSpy integration(&panel, &SpectrumDevicePanelForm::integrationTimeChanged);
    QSignalSpy averaging(&panel, &SpectrumDevicePanelForm::averagingTimeChanged);
    QSignalSpy smoothing(&panel, &SpectrumDevicePanelForm::smoothingTimeChanged);

    // The object name is Latin-1 because the helpers take a const char *.
    QLabel *value = label(&panel, labelName.toLatin1().constData());
    QTest::mouseClick(value, Qt::LeftButton);
    // Held in a QPointer because confirming deletes the popup. The pointer turning null is how the
    // test proves the popup destroyed itself.
    QPointer<QDialog> popup = openPopup();
    QVERIFY(popup);
    QCOMPARE(popup->windowTitle(), title);
    QVERIFY(popup->isModal());

    // An integration popup holds a double spin box plus a unit combo box. The averaging and
    // smoothing popups hold only an integer spin box, so the widget type found picks the branch.
    if (auto *d = popup->findChild<QDoubleSpinBox *>()) {
        d->setValue(entry);
        popup->findChild<QComboBox *>()->setCurrentText(unit);
    } else {
        popup->findChild<QSpinBox *>()->setValue(int(entry));
    }
    // Clicking the popup's only push button confirms the entry. The deferred-delete flush that
    // follows must leave the QPointer null.
    QTest::mouseClick(popup->findChild<QPushButton *>(), Qt::LeftButton);
    flushDeletes();
    QVERIFY(!popup);

    QCOMPARE(value->text(), shown);
    // Chooses the spy from the label's name. The sum check then requires that only that one signal
    // fired, once, with the serial and the clamped value.
    QSignalSpy *spy = labelName.contains(QLatin1String("Integration"))
                          ? &integration
                          : (labelName.contains(QLatin1String("Averaging")) ? &averaging : &smoothing);
    QCOMPARE(integration.count() + averaging.count() + smoothing.count(), 1);
    QCOMPARE(spy->count(), 1);
    QCOMPARE(spy->at(0).at(0).toString(), kSerial);
    QCOMPARE(spy->at(0).at(1).toDouble(), emitted);
    // The getter must agree with the emitted value. Averaging and smoothing are compared as ints
    // because their getters return int.
    if (spy == &integration)
        QCOMPARE(panel.integrationTime(), emitted);
    else if (spy == &averaging)
        QCOMPARE(panel.averagingTime(), int(emitted));
    else
        QCOMPARE(panel.smoothingTime(), int(emitted));
}

void TestDevicePanel::popupStartValueAndFocus()
{
    SpectrumDevicePanelForm panel;
    // 12.3456789 shows as 12.3457, so the popup must start from the shown figure, not the stored
    // one.
    panel.setIntegrationTime(12.3456789);
    panel.show();
    QTest::mouseClick(label(&panel, "labelIntegrationTimeValue"), Qt::LeftButton);
    QDialog *popup = openPopup();
    QVERIFY(popup);
    auto *spin = popup->findChild<QDoubleSpinBox *>();
    // Starts from the shown value rounded to 2 decimals, then edits with 3.
    QCOMPARE(spin->value(), 12.35);
    QCOMPARE(spin->decimals(), 3);
    // With no unit chosen, the popup opens in ms, the unit the panel keeps its integration time
    // in.
    QCOMPARE(popup->findChild<QComboBox *>()->currentText(), QStringLiteral("ms"));
    auto *edit = spin->findChild<QLineEdit *>();
    // All of the editor's text is selected on open, so typing replaces the old value rather than
    // adding to it.
    QCOMPARE(edit->selectedText(), edit->text());
    popup->close();

    // Closing without confirming changes nothing.
    flushDeletes();
    // The label still shows 12.3457, six significant digits, matching the setter's formatting
    // checked in setters.
    QCOMPARE(label(&panel, "labelIntegrationTimeValue")->text(), QStringLiteral("12.3457"));
}

void TestDevicePanel::popupOnlyOnLeftPress()
{
    SpectrumDevicePanelForm panel;
    panel.show();
    QTest::mouseClick(label(&panel, "labelAveragingTimeValue"), Qt::RightButton);
    QVERIFY(!openPopup());
    QTest::mouseClick(label(&panel, "labelSerialNumberValue"), Qt::LeftButton);
    QVERIFY(!openPopup());
}

void TestDevicePanel::setters_data()
{
    // The setter column picks which setter the test calls. A QVariant value lets one column carry
    // a double, an int, a string or a vector of wavelengths.
    QTest::addColumn<QString>("setter");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("labelName");
    QTest::addColumn<QString>("shown");

    // Integration values are shown with six significant digits and no trailing zeros: 12.3456789
    // shows 12.3457 and 100.0 shows 100.
    QTest::newRow("integration 6 digits") << "integration" << QVariant(12.3456789)
                                          << "labelIntegrationTimeValue" << "12.3457";
    QTest::newRow("integration whole") << "integration" << QVariant(100.0) << "labelIntegrationTimeValue"
                                       << "100";
    QTest::newRow("averaging") << "averaging" << QVariant(42) << "labelAveragingTimeValue" << "42";
    QTest::newRow("smoothing") << "smoothing" << QVariant(7) << "labelSmoothingTimeValue" << "7";
    // The wavelength range shows first~last with two decimals: 339.554~1020.006 shows
    // 339.55~1020.01. One value shows itself twice, and an empty vector shows the distinct 0.0-0.0
    // form.
    QTest::newRow("wavelengths") << "wavelengths" << QVariant::fromValue(ramp(339.554, 1020.006, 2048))
                                 << "labelWavelengthRangeValue" << "339.55~1020.01";
    QTest::newRow("one wavelength") << "wavelengths" << QVariant::fromValue(QVector<double>{500.0})
                                    << "labelWavelengthRangeValue" << "500.00~500.00";
    QTest::newRow("no wavelengths") << "wavelengths" << QVariant::fromValue(QVector<double>())
                                    << "labelWavelengthRangeValue" << "0.0-0.0";
    QTest::newRow("serial") << "serial" << QVariant(kSerial) << "labelSerialNumberValue" << kSerial;
    // Dark and reference states are free strings shown as given.
    QTest::newRow("dark") << "dark" << QVariant(QStringLiteral("已采集")) << "labelDarkMeasuredValue"
                          << "已采集";
    QTest::newRow("reference") << "reference" << QVariant(QStringLiteral("已采集"))
                               << "labelReferenceMeasuredValue" << "已采集";
}

void TestDevicePanel::setters()
{
    QFETCH(QString, setter);
    QFETCH(QVariant, value);
    QFETCH(QString, labelName);
    QFETCH(QString, shown);

    SpectrumDevicePanelForm panel;
    // Spies on every outgoing signal, so the final check can prove a setter only updates the
    // display.
    QSignalSpy integration(&panel, &SpectrumDevicePanelForm::integrationTimeChanged);
    QSignalSpy averaging(&panel, &SpectrumDevicePanelForm::averagingTimeChanged);
    QSignalSpy smoothing(&panel, &SpectrumDevicePanelForm::smoothingTimeChanged);
    QSignalSpy activate(&panel, &SpectrumDevicePanelForm::activateStateChanged);

    if (setter == QLatin1String("integration")) {
        panel.setIntegrationTime(value.toDouble());
        // The integration getter must return the rounded figure (12.3457 for 12.3456789), so it is
        // compared with the shown text parsed back to a double rather than with the input.
        QCOMPARE(panel.integrationTime(), shown.toDouble());
    } else if (setter == QLatin1String("averaging")) {
        panel.setAveragingTime(value.toInt());
        QCOMPARE(panel.averagingTime(), value.toInt());
    } else if (setter == QLatin1String("smoothing")) {
        panel.setSmoothingTime(value.toInt());
        QCOMPARE(panel.smoothingTime(), value.toInt());
    } else if (setter == QLatin1String("wavelengths")) {
        // The wavelength vector must round-trip through the getter unchanged, even though the
        // label shows only its two ends.
        panel.setWavelengths(value.value<QVector<double>>());
        QCOMPARE(panel.wavelengths(), value.value<QVector<double>>());
    } else if (setter == QLatin1String("serial")) {
        panel.setSerialNumber(value.toString());
        QCOMPARE(panel.serialNumber(), value.toString());
    } else if (setter == QLatin1String("dark")) {
        panel.setDarkState(value.toString());
        QCOMPARE(panel.darkState(), value.toString());
    } else {
        panel.setReferenceState(value.toString());
        QCOMPARE(panel.referenceState(), value.toString());
    }
    QCOMPARE(label(&panel, labelName.toLatin1().constData())->text(), shown);
    // Setters only show a value; they never send it back out.
    QCOMPARE(integration.count() + averaging.count() + smoothing.count() + activate.count(), 0);
}

void TestDevicePanel::measuredCount()
{
    SpectrumDevicePanelForm panel;
    QSignalSpy cycles(&panel, &SpectrumDevicePanelForm::cycleTimeChanged);
    QLabel *count = label(&panel, "labelMeasuredCountValue");
    // onMeasuredCountChanged is called by name through the meta-object system, as a signal
    // connection would deliver it.
    auto notify = [&](SpectrumCommon::MEASURE_MODE mode) {
        QMetaObject::invokeMethod(&panel, "onMeasuredCountChanged", Q_ARG(SpectrumCommon::MEASURE_MODE, mode));
    };

    struct Step
    {
        SpectrumCommon::MEASURE_MODE mode;
        const char *shown;
        int emitted;
    };
    // Trace: each continue step adds one to the count, shows it and emits it. Single shows 1 and
    // emits 0. After it, continue restarts at 1. Idle shows 1 (here matching the figure already on
    // show) and emits 0. Every step emits cycleTimeChanged exactly once.
    const Step steps[] = {
        {SpectrumCommon::MM_CONTINUE, "1", 1}, {SpectrumCommon::MM_CONTINUE, "2", 2},
        {SpectrumCommon::MM_CONTINUE, "3", 3}, {SpectrumCommon::MM_SINGLE, "1", 0},
        {SpectrumCommon::MM_CONTINUE, "1", 1}, {SpectrumCommon::MM_CONTINUE, "2", 2},
        // A stop restarts the count but leaves the last figure on show.
        {SpectrumCommon::MM_STOP, "2", 0},     {SpectrumCommon::MM_CONTINUE, "1", 1},
        {SpectrumCommon::MM_IDLE, "1", 0},
    };
    for (const Step &s : steps) {
        // Cleared each step, so the count of 1 and the argument belong to the notification just
        // sent.
        cycles.clear();
        notify(s.mode);
        QCOMPARE(count->text(), QString::fromLatin1(s.shown));
        QCOMPARE(cycles.count(), 1);
        QCOMPARE(cycles.at(0).at(0).toInt(), s.emitted);
    }
}

void TestDevicePanel::activation()
{
    SpectrumDevicePanelForm panel;
    panel.setSerialNumber(kSerial);
    // A new panel starts in the unused state.
    QCOMPARE(tabText(&panel), QStringLiteral("测量设备-未使用"));
    QSignalSpy activate(&panel, &SpectrumDevicePanelForm::activateStateChanged);
    QSignalSpy request(&panel, &SpectrumDevicePanelForm::reqTurnOnOff);
    QToolButton *sw = button(&panel, "toolButtonSwitch");

    panel.setActivated(true);
    QVERIFY(panel.activated());
    QCOMPARE(tabText(&panel), QStringLiteral("测量设备-使用中"));
    // The switch's state property is the reverse of activation: false while activated. The
    // stylesheet uses it to pick the switch icon.
    QCOMPARE(sw->property("state").toBool(), false);
    QCOMPARE(activate.count(), 1);
    // setActivated emits activateStateChanged with the serial and the new state, unlike the value
    // setters, which emit nothing.
    QCOMPARE(activate.at(0), (QList<QVariant>{kSerial, true}));

    // An activated device asks to be switched off.
    sw->click();
    QCOMPARE(request.count(), 1);
    QCOMPARE(request.at(0), (QList<QVariant>{kSerial, false}));
    QVERIFY(panel.activated()); // the answer decides, not the click

    // onRetTurnOnOff carries the reply. Only then do activation, tab text, switch state and the
    // activation signal change.
    QMetaObject::invokeMethod(&panel, "onRetTurnOnOff", Q_ARG(QString, kSerial), Q_ARG(bool, false));
    QVERIFY(!panel.activated());
    QCOMPARE(tabText(&panel), QStringLiteral("测量设备-未使用"));
    QCOMPARE(sw->property("state").toBool(), true);
    QCOMPARE(activate.count(), 2);
    QCOMPARE(activate.at(1), (QList<QVariant>{kSerial, false}));

    sw->click();
    // The click always asks for the opposite of the current activation, so after the reply it asks
    // to turn on.
    QCOMPARE(request.at(1), (QList<QVariant>{kSerial, true}));

    // The property system writes through the same setter.
    QVERIFY(panel.setProperty("activated", true));
    QVERIFY(panel.property("activated").toBool());
    QCOMPARE(activate.count(), 3);
}

void TestDevicePanel::switchBeforeFirstActivation()
{
    SpectrumDevicePanelForm panel;
    panel.setSerialNumber(kSerial);
    QSignalSpy request(&panel, &SpectrumDevicePanelForm::reqTurnOnOff);
    // A panel never activated counts as off, so its first click asks to turn on.
    button(&panel, "toolButtonSwitch")->click();
    QCOMPARE(request.count(), 1);
    QCOMPARE(request.at(0), (QList<QVariant>{kSerial, true}));
}

void TestDevicePanel::retTurnOnOffForOtherDevice()
{
    SpectrumDevicePanelForm panel;
    panel.setSerialNumber(kSerial);
    panel.setActivated(true);
    QSignalSpy activate(&panel, &SpectrumDevicePanelForm::activateStateChanged);
    // A reply carrying another serial must leave this panel alone: no state change and no signal.
    QMetaObject::invokeMethod(&panel, "onRetTurnOnOff", Q_ARG(QString, QStringLiteral("OTHER")),
                              Q_ARG(bool, false));
    QVERIFY(panel.activated());
    QCOMPARE(tabText(&panel), QStringLiteral("测量设备-使用中"));
    QCOMPARE(activate.count(), 0);
}

void TestDevicePanel::offline()
{
    SpectrumDevicePanelForm panel;
    panel.setSerialNumber(kSerial);
    panel.setActivated(true);

    // Status changes are matched by serial too. Another device's notice leaves this panel online
    // with its switch enabled.
    QMetaObject::invokeMethod(&panel, "onDeviceStatusChanged", Q_ARG(QString, QStringLiteral("OTHER")));
    QVERIFY(!panel.isOffline());
    QVERIFY(button(&panel, "toolButtonSwitch")->isEnabled());

    QMetaObject::invokeMethod(&panel, "onDeviceStatusChanged", Q_ARG(QString, kSerial));
    QVERIFY(panel.isOffline());
    QCOMPARE(tabText(&panel), QStringLiteral("测量设备-已离线"));
    // Offline disables the settings and switch buttons but leaves capture buttons such as dark
    // enabled.
    QVERIFY(!button(&panel, "toolButtonDevicePannelSettings")->isEnabled());
    QVERIFY(!button(&panel, "toolButtonSwitch")->isEnabled());
    QVERIFY(button(&panel, "toolButtonDark")->isEnabled());

    // Offline lasts for the rest of the run.
    panel.setActivated(false);
    QCOMPARE(tabText(&panel), QStringLiteral("测量设备-已离线"));
    QVERIFY(!button(&panel, "toolButtonSwitch")->isEnabled());
}

void TestDevicePanel::captureButtons()
{
    SpectrumDevicePanelForm panel;
    panel.setSerialNumber(kSerial);
    QSignalSpy dark(&panel, &SpectrumDevicePanelForm::measureDark);
    QSignalSpy reference(&panel, &SpectrumDevicePanelForm::measureReference);
    // Each capture button emits only its own signal with the serial. The other spy's count stays
    // as it was.
    button(&panel, "toolButtonDark")->click();
    QCOMPARE(dark.count(), 1);
    QCOMPARE(dark.at(0).at(0).toString(), kSerial);
    QCOMPARE(reference.count(), 0);
    button(&panel, "toolButtonReference")->click();
    QCOMPARE(reference.count(), 1);
    QCOMPARE(reference.at(0).at(0).toString(), kSerial);
    QCOMPARE(dark.count(), 1);
}

void TestDevicePanel::settingsWindowOpensOnce()
{
    // The panel gets a parent here because the settings form is created as a child of the panel's
    // window and found through host.findChildren.
    QWidget host;
    auto *panel = new SpectrumDevicePanelForm(&host);
    panel->setSerialNumber(kSerial);
    panel->setWavelengths(ramp(339.554, 1020.006, 2048));
    panel->setIntegrationTime(12.5);
    panel->setAveragingTime(4);
    panel->setSmoothingTime(2);
    host.show();

    QToolButton *settings = button(panel, "toolButtonDevicePannelSettings");
    settings->click();
    // Opens from the settings button as a non-modal top-level window with a fixed object name and
    // a title that carries the serial.
    QList<SpectrometerSettingsForm *> forms = host.findChildren<SpectrometerSettingsForm *>();
    QCOMPARE(forms.size(), 1);
    SpectrometerSettingsForm *form = forms.first();
    QCOMPARE(form->objectName(), QStringLiteral("SpectrometerSettings"));
    QCOMPARE(form->windowTitle(), QStringLiteral("光谱仪设置-%1").arg(kSerial));
    QVERIFY(form->isWindow());
    QVERIFY(form->isVisible());
    QCOMPARE(form->windowModality(), Qt::NonModal);
    QCOMPARE(panel->settingsForm(), form);
    // The form starts from the panel's values. The pixel count is the length of the wavelength
    // vector, 2048 here.
    QCOMPARE(form->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBoxIntegrationTime"))->value(), 12.5);
    QCOMPARE(form->findChild<QSpinBox *>(QStringLiteral("spinBoxAveragingTime"))->value(), 4);
    QCOMPARE(form->findChild<QSpinBox *>(QStringLiteral("spinBoxSmoothingTime"))->value(), 2);
    QCOMPARE(form->findChild<QLabel *>(QStringLiteral("labelSensorPixelNum"))->text(), QStringLiteral("2048"));

    // A second click must reuse the open window, not create another.
    settings->click();
    QCOMPARE(host.findChildren<SpectrometerSettingsForm *>().size(), 1);

    // Closing deletes it; the next click opens a fresh one.
    QPointer<SpectrometerSettingsForm> closed(form);
    // Closing must delete the form and clear the panel's settingsForm pointer, so the next click
    // builds a new one.
    form->close();
    flushDeletes();
    QVERIFY(!closed);
    QVERIFY(!panel->settingsForm());
    settings->click();
    QCOMPARE(host.findChildren<SpectrometerSettingsForm *>().size(), 1);
}

void TestDevicePanel::settingsWindowFollowsPopups()
{
    QWidget host;
    auto *panel = new SpectrumDevicePanelForm(&host);
    panel->setSerialNumber(kSerial);
    panel->setIntegrationTime(10);
    panel->setAveragingTime(3);
    host.show();
    button(panel, "toolButtonDevicePannelSettings")->click();
    SpectrometerSettingsForm *form = panel->settingsForm();
    QVERIFY(form);
    // Spies on the form's own change signals, to prove that pushing values into the form does not
    // echo them back.
    QSignalSpy formIntegration(form, &SpectrometerSettingsForm::integrationTimeChanged);
    QSignalSpy formAveraging(form, &SpectrometerSettingsForm::averagingTimeChanged);
    QSignalSpy panelIntegration(panel, &SpectrumDevicePanelForm::integrationTimeChanged);

    QTest::mouseClick(label(panel, "labelIntegrationTimeValue"), Qt::LeftButton);
    QDialog *popup = openPopup();
    QVERIFY(popup);
    popup->findChild<QDoubleSpinBox *>()->setValue(25.5);
    QTest::mouseClick(popup->findChild<QPushButton *>(), Qt::LeftButton);
    // Confirming a popup on the panel must also update the open settings window's matching spin
    // box.
    QCOMPARE(form->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBoxIntegrationTime"))->value(), 25.5);

    QTest::mouseClick(label(panel, "labelAveragingTimeValue"), Qt::LeftButton);
    popup = openPopup();
    QVERIFY(popup);
    popup->findChild<QSpinBox *>()->setValue(9);
    QTest::mouseClick(popup->findChild<QPushButton *>(), Qt::LeftButton);
    QCOMPARE(form->findChild<QSpinBox *>(QStringLiteral("spinBoxAveragingTime"))->value(), 9);

    // Nothing loops back through the window.
    QCOMPARE(formIntegration.count(), 0);
    QCOMPARE(formAveraging.count(), 0);
    // The panel emitted its integration change exactly once, from the popup, and the form emitted
    // nothing, so panel and form do not trigger each other in a loop.
    QCOMPARE(panelIntegration.count(), 1);
}

void TestDevicePanel::settingsWindowEditsReachPanel()
{
    QWidget host;
    auto *panel = new SpectrumDevicePanelForm(&host);
    panel->setSerialNumber(kSerial);
    panel->setIntegrationTime(10);
    panel->setAveragingTime(3);
    panel->setSmoothingTime(1);
    host.show();
    button(panel, "toolButtonDevicePannelSettings")->click();
    SpectrometerSettingsForm *form = panel->settingsForm();
    QVERIFY(form);
    QSignalSpy integration(panel, &SpectrumDevicePanelForm::integrationTimeChanged);
    QSignalSpy averaging(panel, &SpectrumDevicePanelForm::averagingTimeChanged);
    QSignalSpy smoothing(panel, &SpectrumDevicePanelForm::smoothingTimeChanged);

    auto *spin = form->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBoxIntegrationTime"));
    spin->setFocus();
    auto *edit = spin->findChild<QLineEdit *>();
    // Selecting everything first means the typed keys replace the starting 10.
    spin->selectAll();
    // Typing digit by digit: each step reaches the panel, and the editor keeps
    // what is being typed.
    QTest::keyClicks(spin, QStringLiteral("7.25"));
    // The suffix stays on while typing, and each keystroke may emit an intermediate value, so only
    // the last emission is pinned to 7.25.
    QCOMPARE(edit->text(), QStringLiteral("7.25 ms"));
    QCOMPARE(spin->value(), 7.25);
    QVERIFY(integration.count() >= 1);
    QCOMPARE(integration.last(), (QList<QVariant>{kSerial, 7.25}));
    // The label follows the form with the same six-significant-digit formatting used by the
    // setter.
    QCOMPARE(label(panel, "labelIntegrationTimeValue")->text(), QStringLiteral("7.25"));
    QCOMPARE(panel->integrationTime(), 7.25);

    // Averaging and smoothing edits in the form each reach the panel as exactly one signal.
    // Smoothing may be set to 0, which the popup also accepts.
    form->findChild<QSpinBox *>(QStringLiteral("spinBoxAveragingTime"))->setValue(20);
    QCOMPARE(averaging.count(), 1);
    QCOMPARE(averaging.at(0), (QList<QVariant>{kSerial, 20}));
    QCOMPARE(panel->averagingTime(), 20);

    form->findChild<QSpinBox *>(QStringLiteral("spinBoxSmoothingTime"))->setValue(0);
    QCOMPARE(smoothing.count(), 1);
    QCOMPARE(smoothing.at(0), (QList<QVariant>{kSerial, 0}));
    QCOMPARE(panel->smoothingTime(), 0);
}

void TestDevicePanel::settingsWindowOfAnotherPanel()
{
    QWidget host;
    auto *first = new SpectrumDevicePanelForm(&host);
    // Two panels under one host share the single settings window that the first panel opened.
    first->setSerialNumber(QStringLiteral("DEV-A"));
    first->setIntegrationTime(10);
    auto *second = new SpectrumDevicePanelForm(&host);
    second->setSerialNumber(QStringLiteral("DEV-B"));
    second->setIntegrationTime(50);
    host.show();

    button(first, "toolButtonDevicePannelSettings")->click();
    SpectrometerSettingsForm *form = first->settingsForm();
    QVERIFY(form);
    // One settings window at a time: the second panel brings up the open one.
    button(second, "toolButtonDevicePannelSettings")->click();
    QCOMPARE(host.findChildren<SpectrometerSettingsForm *>().size(), 1);
    // The second panel does not own the window, so its settingsForm stays null.
    QVERIFY(!second->settingsForm());

    // A value confirmed on the second panel must not show in the first device's window.
    QTest::mouseClick(label(second, "labelIntegrationTimeValue"), Qt::LeftButton);
    QDialog *popup = openPopup();
    QVERIFY(popup);
    popup->findChild<QDoubleSpinBox *>()->setValue(75);
    QTest::mouseClick(popup->findChild<QPushButton *>(), Qt::LeftButton);
    QCOMPARE(second->integrationTime(), 75.0);
    // The window still shows the first device's 10 ms after the second panel is set to 75.
    QCOMPARE(form->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBoxIntegrationTime"))->value(), 10.0);
}

void TestDevicePanel::collapse()
{
    SpectrumDevicePanelForm panel;
    panel.show();
    // The collapse button sits in a frame set as the tab widget's top-right corner widget.
    auto *tabs = panel.findChild<QTabWidget *>(QStringLiteral("tabWidgetDevicePannel"));
    auto *hide = panel.findChild<QToolButton *>(QStringLiteral("hideDevicePanelBtn"));
    QVERIFY(hide);
    QCOMPARE(tabs->cornerWidget(Qt::TopRightCorner)->objectName(), QStringLiteral("rightButtonGroupFrame"));
    QCOMPARE(hide->property("state").toBool(), true);
    // Expanded, the tab widget's maximum height is 100000. Its state property is true.
    QCOMPARE(tabs->maximumHeight(), 100000);

    hide->click();
    QCOMPARE(hide->property("state").toBool(), false);
    // Collapsed, the maximum height shrinks to the tab bar's own height, leaving only the tabs,
    // and the vertical policy becomes Minimum. A second click restores 100000.
    QCOMPARE(tabs->maximumHeight(), tabs->tabBar()->height());
    QVERIFY(tabs->maximumHeight() > 0);
    QCOMPARE(tabs->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);

    hide->click();
    QCOMPARE(hide->property("state").toBool(), true);
    QCOMPARE(tabs->maximumHeight(), 100000);
}

void TestDevicePanel::styleDrawsStates()
{
    // Every file the rules name must be shipped in the resources.
    const QString source = QStringLiteral(TAVIMOR_SOURCE_DIR "/resources/");
    QFile sourceQss(source + QStringLiteral("stylesheet/devicepanel.qss"));
    QVERIFY(sourceQss.open(QIODevice::ReadOnly));
    QString rules = QString::fromUtf8(sourceQss.readAll());
    QVERIFY(QFile::exists(QStringLiteral(":/stylesheet/devicepanel.qss")));
    // Captures each path after url(:/ that starts with images/. Every one must exist both in the
    // resources and under the source tree.
    const QRegularExpression url(QStringLiteral(R"(url\(:/(images/[^)]+)\))"));
    int urls = 0;
    for (auto it = url.globalMatch(rules); it.hasNext(); ++urls) {
        const QString file = it.next().captured(1);
        QVERIFY2(QFile::exists(QStringLiteral(":/") + file), qPrintable(file));
        QVERIFY2(QFile::exists(source + file), qPrintable(file));
    }
    // At least seven image references are required, so a rule that silently lost its url would
    // fail the count.
    QVERIFY(urls >= 7);

    // Use the compiled-in copy when the executable carries the resources.
    if (QFile::exists(QStringLiteral(":/images/options.svg"))) {
        QFile qss(QStringLiteral(":/stylesheet/devicepanel.qss"));
        QVERIFY(qss.open(QIODevice::ReadOnly));
        rules = QString::fromUtf8(qss.readAll());
    } else {
        rules.replace(QStringLiteral("url(:/"), QStringLiteral("url(") + source);
    }
    SpectrumDevicePanelForm panel;
    panel.setStyleSheet(rules);
    panel.show();
    // Lets the stylesheet be polished into the buttons before their icons are read.
    QCoreApplication::processEvents();

    for (const char *name : {"toolButtonDevicePannelSettings", "toolButtonDark", "toolButtonReference",
                             "toolButtonSwitch", "hideDevicePanelBtn"}) {
        QToolButton *b = button(&panel, name);
        // Each button needs an icon that renders a 25x25 pixmap. The switch must also be sized to
        // 25x25.
        QVERIFY2(!b->icon().isNull(), name);
        QVERIFY2(!b->icon().pixmap(25, 25).isNull(), name);
    }
    QCOMPARE(button(&panel, "toolButtonSwitch")->iconSize(), QSize(25, 25));

    auto image = [](QToolButton *b) { return b->icon().pixmap(25, 25).toImage(); };
    QToolButton *sw = button(&panel, "toolButtonSwitch");
    const QImage off = image(sw);
    // The switch's rendered image must change on activation and return to exactly the off image
    // when deactivated, showing that the state property drives the icon.
    panel.setActivated(true);
    const QImage on = image(sw);
    QVERIFY(on != off);
    panel.setActivated(false);
    QCOMPARE(image(sw), off);

    QToolButton *hide = button(&panel, "hideDevicePanelBtn");
    const QImage expanded = image(hide);
    // Collapsing and expanding must likewise swap the hide button's image and then restore it.
    panel.toggleTabWidgetCollapse();
    QVERIFY(image(hide) != expanded);
    panel.toggleTabWidgetCollapse();
    QCOMPARE(image(hide), expanded);
}

QTEST_MAIN(TestDevicePanel)
#include "tst_devicepanel.moc"
