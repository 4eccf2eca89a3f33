/*
 * Tests the spectrometer settings form as a widget. Each case builds the form from a serial
 * string, a wavelength list and three starting settings, then finds its child widgets by object
 * name and reads label texts and editor values back. Signal spies on the three change signals
 * check two things: a user edit emits exactly once with the value held inside the device limits,
 * and the form's own setters update the editors without emitting. The helpers in the anonymous
 * namespace dereference or return the lookup result directly, so every named child they ask for
 * must exist in the form.
 */
#include "acquisition/spectrometersettingsform.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

namespace {

// Builds n evenly spaced values from first to last, both included. For example, ramp(200, 1100,
// 10) gives 200, 300, …, 1100 in steps of 900 / 9 = 100. n must be at least 2, because the step
// divides by n - 1; n == 0 gives an empty vector.
QVector<double> ramp(double first, double last, int n)
{
    QVector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = first + (last - first) * i / (n - 1);
    return v;
}

// Reads the text of the QLabel with this object name; the label must exist, since the lookup
// result is dereferenced at once.
QString labelText(QWidget *form, const char *name)
{
    return form->findChild<QLabel *>(QString::fromLatin1(name))->text();
}

QDoubleSpinBox *integrationEditor(QWidget *form)
{
    return form->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBoxIntegrationTime"));
}

QSpinBox *spin(QWidget *form, const char *name)
{
    return form->findChild<QSpinBox *>(QString::fromLatin1(name));
}

} // namespace

// QtTest runs each private slot as a test function. A slot ending in _data supplies the rows for
// the slot of the same name without the suffix.
class TestSpectrometerSettingsForm : public QObject
{
    Q_OBJECT

private slots:
    void construction_data();
    void construction();
    void layoutNames();
    void stepEmitsAtOnce();
    void editorsStayInDeviceLimits_data();
    void editorsStayInDeviceLimits();
    void blockedSetters();
};

// The first five columns are the constructor inputs. The last four are the expected label texts
// and editor values.
void TestSpectrometerSettingsForm::construction_data()
{
    QTest::addColumn<QVector<double>>("wavelengths");
    QTest::addColumn<double>("integration");
    QTest::addColumn<int>("averaging");
    QTest::addColumn<int>("smoothing");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("pixels");
    QTest::addColumn<double>("shownIntegration");
    QTest::addColumn<int>("shownAveraging");
    QTest::addColumn<int>("shownSmoothing");

    // The range label shows the first and last wavelengths with two decimals: 339.554 becomes
    // 339.55 and 1020.006 becomes 1020.01. The pixel label shows the list length.
    QTest::newRow("typical") << ramp(339.554, 1020.006, 2048) << 12.5 << 3 << 5 << "339.55-1020.01" << "2048"
                             << 12.5 << 3 << 5;
    // Averaging 150 and smoothing 180 are both shown as 99, so each spin box caps at 99.
    QTest::newRow("counts above the editors") << ramp(200, 1100, 3648) << 100.0 << 150 << 180
                                              << "200.00-1100.00" << "3648" << 100.0 << 99 << 99;
    // 12.3456 is shown as 12.35, so the integration editor keeps two decimals and rounds.
    QTest::newRow("integration rounded to 2 decimals") << ramp(200, 1100, 10) << 12.3456 << 1 << 0
                                                       << "200.00-1100.00" << "10" << 12.35 << 1 << 0;
    // Values the device cannot take are shown at the nearest it can.
    QTest::newRow("below device limits") << ramp(200, 1100, 10) << 0.0 << 0 << 0 << "200.00-1100.00" << "10"
                                         << 0.06 << 1 << 0;
    // Integration is capped at 100000 ms. Averaging 10 is inside range and stays unchanged.
    QTest::newRow("above device limits") << ramp(200, 1100, 10) << 5e6 << 10 << 0 << "200.00-1100.00" << "10"
                                         << 100000.0 << 10 << 0;
    // With an empty list the range label is just the dash and the pixel count is 0.
    QTest::newRow("no wavelengths") << QVector<double>() << 10.0 << 1 << 0 << "-" << "0" << 10.0 << 1 << 0;
}

// Builds one form per row and checks the four information labels and the three editors. In every
// row the sensor-mode label is expected to be empty.
void TestSpectrometerSettingsForm::construction()
{
    QFETCH(QVector<double>, wavelengths);
    QFETCH(double, integration);
    QFETCH(int, averaging);
    QFETCH(int, smoothing);
    QFETCH(QString, range);
    QFETCH(QString, pixels);
    QFETCH(double, shownIntegration);
    QFETCH(int, shownAveraging);
    QFETCH(int, shownSmoothing);

    SpectrometerSettingsForm form(QStringLiteral("USB2G41234"), wavelengths, integration, averaging, smoothing);
    QCOMPARE(labelText(&form, "labelSerialNumber"), QStringLiteral("USB2G41234"));
    QCOMPARE(labelText(&form, "labelWavelengthRange"), range);
    QCOMPARE(labelText(&form, "labelSensorPixelNum"), pixels);
    QCOMPARE(labelText(&form, "labelSensorMode"), QString());
    QCOMPARE(integrationEditor(&form)->value(), shownIntegration);
    QCOMPARE(spin(&form, "spinBoxAveragingTime")->value(), shownAveraging);
    QCOMPARE(spin(&form, "spinBoxSmoothingTime")->value(), shownSmoothing);
}

// Checks the fixed layout: the form's own object name, a tab widget with two tabs, the first one
// selected, and the two tab titles as literal strings.
void TestSpectrometerSettingsForm::layoutNames()
{
    SpectrometerSettingsForm form(QStringLiteral("S"), ramp(200, 1100, 10), 10, 1, 0);
    QCOMPARE(form.objectName(), QStringLiteral("SpectrometerSettingsForm"));
    auto *tabs = form.findChild<QTabWidget *>(QStringLiteral("tabWidgetSpectrometerSettings"));
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(0), QStringLiteral("测量设置"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("光源控制"));
    // Present but inert.
    QVERIFY(form.findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBoxWavelengthMin")));
    QVERIFY(form.findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBoxWavelengthMax")));
}

// One Up key on each editor must emit that editor's signal once, with the value one step up.
// Integration goes from 10.0 to 10.1, so its step is 0.1. Averaging goes from 1 to 2 and smoothing
// from 0 to 1.
void TestSpectrometerSettingsForm::stepEmitsAtOnce()
{
    SpectrometerSettingsForm form(QStringLiteral("S"), ramp(200, 1100, 10), 10.0, 1, 0);
    QSignalSpy integration(&form, &SpectrometerSettingsForm::integrationTimeChanged);
    QSignalSpy averaging(&form, &SpectrometerSettingsForm::averagingTimeChanged);
    QSignalSpy smoothing(&form, &SpectrometerSettingsForm::smoothingTimeChanged);

    QTest::keyClick(integrationEditor(&form), Qt::Key_Up);
    QCOMPARE(integration.count(), 1);
    QCOMPARE(integration.at(0).at(0).toDouble(), 10.1);

    QTest::keyClick(spin(&form, "spinBoxAveragingTime"), Qt::Key_Up);
    QCOMPARE(averaging.count(), 1);
    QCOMPARE(averaging.at(0).at(0).toInt(), 2);

    QTest::keyClick(spin(&form, "spinBoxSmoothingTime"), Qt::Key_Up);
    QCOMPARE(smoothing.count(), 1);
    QCOMPARE(smoothing.at(0).at(0).toInt(), 1);
    // Stepping smoothing must not re-emit the earlier signals.
    QCOMPARE(integration.count(), 1);
    QCOMPARE(averaging.count(), 1);
}

// startFrom sets both the starting averaging count and the starting smoothing count. sent is the
// value expected in the signal; in the two step rows it is -1 and is never read.
void TestSpectrometerSettingsForm::editorsStayInDeviceLimits_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<int>("startFrom");
    QTest::addColumn<double>("entered");
    QTest::addColumn<double>("sent");

    // Integration rows: any entry is held within [0.06, 100000] ms, and out-of-range entries land
    // on the nearest bound.
    QTest::newRow("integration zero") << "integration" << 0 << 0.0 << 0.06;
    QTest::newRow("integration below 60 us") << "integration" << 0 << 0.01 << 0.06;
    QTest::newRow("integration at 60 us") << "integration" << 0 << 0.06 << 0.06;
    QTest::newRow("integration negative") << "integration" << 0 << -5.0 << 0.06;
    QTest::newRow("integration at 100 s") << "integration" << 0 << 100000.0 << 100000.0;
    QTest::newRow("integration above 100 s") << "integration" << 0 << 99999999.0 << 100000.0;
    // Averaging starts at 5 so that entering 0, -3 or 1 is a change. Each of these lands on the
    // minimum of 1 and emits once.
    QTest::newRow("averaging zero") << "averaging" << 5 << 0.0 << 1.0;
    QTest::newRow("averaging negative") << "averaging" << 5 << -3.0 << 1.0;
    QTest::newRow("averaging one") << "averaging" << 5 << 1.0 << 1.0;
    // Smoothing accepts 0, so its minimum is 0 rather than 1.
    QTest::newRow("smoothing zero") << "smoothing" << 5 << 0.0 << 0.0;
    // The two step rows start an editor at its minimum and press Down.
    QTest::newRow("stepping down from the least scan") << "averagingStep" << 1 << 0.0 << -1.0;
    QTest::newRow("stepping down from 60 us") << "integrationStep" << 0 << 0.0 << -1.0;
}

// Forms start with integration 50.0, or 0.06 for the integrationStep row so that its Down key
// starts at the floor. Starting at 50.0 means that entering 0.06 still counts as a change and
// emits.
void TestSpectrometerSettingsForm::editorsStayInDeviceLimits()
{
    QFETCH(QString, editor);
    QFETCH(int, startFrom);
    QFETCH(double, entered);
    QFETCH(double, sent);

    const double startIntegration = editor.startsWith(QLatin1String("integrationStep")) ? 0.06 : 50.0;
    SpectrometerSettingsForm form(QStringLiteral("S"), ramp(200, 1100, 10), startIntegration, startFrom,
                                  startFrom);
    QSignalSpy integration(&form, &SpectrometerSettingsForm::integrationTimeChanged);
    QSignalSpy averaging(&form, &SpectrometerSettingsForm::averagingTimeChanged);
    QSignalSpy smoothing(&form, &SpectrometerSettingsForm::smoothingTimeChanged);

    if (editor == QLatin1String("integration")) {
        // QDoubleSpinBox::setValue clamps to the editor's range. Both the emitted value and the
        // value shown afterwards are therefore the clamped one.
        integrationEditor(&form)->setValue(entered);
        QCOMPARE(integration.count(), 1);
        QCOMPARE(integration.at(0).at(0).toDouble(), sent);
        QCOMPARE(integrationEditor(&form)->value(), sent);
    } else if (editor == QLatin1String("averaging")) {
        // int() truncates the row's double. For example, -3.0 becomes -3, which the spin box then
        // raises to 1.
        spin(&form, "spinBoxAveragingTime")->setValue(int(entered));
        QCOMPARE(averaging.count(), 1);
        QCOMPARE(averaging.at(0).at(0).toInt(), int(sent));
    } else if (editor == QLatin1String("smoothing")) {
        spin(&form, "spinBoxSmoothingTime")->setValue(int(entered));
        QCOMPARE(smoothing.count(), 1);
        QCOMPARE(smoothing.at(0).at(0).toInt(), int(sent));
    } else if (editor == QLatin1String("averagingStep")) {
        // Already at the least: stepping further down sends nothing.
        QTest::keyClick(spin(&form, "spinBoxAveragingTime"), Qt::Key_Down);
        QCOMPARE(averaging.count(), 0);
        QCOMPARE(spin(&form, "spinBoxAveragingTime")->value(), 1);
    } else {
        QTest::keyClick(integrationEditor(&form), Qt::Key_Down);
        QCOMPARE(integration.count(), 0);
        QCOMPARE(integrationEditor(&form)->value(), 0.06);
    }
}

// The form's setters must change the editors silently. Afterwards they must leave each editor's
// signal blocking as it was before the call.
void TestSpectrometerSettingsForm::blockedSetters()
{
    SpectrometerSettingsForm form(QStringLiteral("S"), ramp(200, 1100, 10), 10.0, 1, 0);
    QSignalSpy integration(&form, &SpectrometerSettingsForm::integrationTimeChanged);
    QSignalSpy averaging(&form, &SpectrometerSettingsForm::averagingTimeChanged);
    QSignalSpy smoothing(&form, &SpectrometerSettingsForm::smoothingTimeChanged);

    // 33.3 fits the two-decimal editor exactly, so the comparisons below need no rounding.
    form.setIntegrationTime(33.3);
    form.setAveragingTime(7);
    form.setSmoothingTime(4);
    QCOMPARE(integrationEditor(&form)->value(), 33.3);
    QCOMPARE(spin(&form, "spinBoxAveragingTime")->value(), 7);
    QCOMPARE(spin(&form, "spinBoxSmoothingTime")->value(), 4);
    QCOMPARE(integration.count() + averaging.count() + smoothing.count(), 0);

    // The editors speak again afterwards ...
    integrationEditor(&form)->setValue(40.0);
    spin(&form, "spinBoxAveragingTime")->setValue(8);
    QCOMPARE(integration.count(), 1);
    QCOMPARE(averaging.count(), 1);

    // ... and an editor someone else had silenced stays silenced.
    integrationEditor(&form)->blockSignals(true);
    form.setIntegrationTime(41.0);
    QVERIFY(integrationEditor(&form)->signalsBlocked());
    // Unblocks again so the editor is left as it was found.
    integrationEditor(&form)->blockSignals(false);
}

// Generates main(), which creates the application object and runs every private slot. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSpectrometerSettingsForm)
#include "tst_spectrometersettingsform.moc"
