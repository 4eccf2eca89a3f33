/*
 * Exercises the three curve dialogs of the spectrum view: the curve list that emits a chosen name,
 * the preset dialog that emits four axis limits, and the settings table whose rows report colour,
 * visibility, width and removal by curve name. Each test builds a dialog, finds its widgets by
 * object name, drives them as a user would and watches the signals with QSignalSpy. Colour pickers
 * and message boxes go through UiSeam handlers that a test installs and clears before it returns,
 * so nothing modal opens. Settings and ColorAnswer wrap the setup the settings tests share.
 */
#include "common/uiseam.h"
#include "spectrumview/graphlistform.h"
#include "spectrumview/graphpresetsettingsdialog.h"
#include "spectrumview/graphsettingsdialog.h"
#include "tests/spectrumview/presetdialoginput.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

// Lets a data table hold a meta-object pointer as a column, since addColumn and QFETCH need the
// type registered; a pointer to a static meta-object stays valid for the whole run.
Q_DECLARE_METATYPE(const QMetaObject *)

namespace {

// Builds a CurveInfo from the five fields shown; any other field keeps its default.
CurveInfo curve(const QString &name, const QString &objectName, bool visible, QColor color,
                int width)
{
    CurveInfo info;
    info.name = name;
    info.objectName = objectName;
    info.visible = visible;
    info.color = color;
    info.width = width;
    return info;
}

// The colour a button shows in its middle, as drawn.
QColor swatch(QPushButton *button)
{
    // grab renders the button as its style paints it now, stylesheet included, and the middle
    // pixel keeps clear of the button's edges.
    const QImage image = button->grab().toImage();
    return image.pixelColor(image.rect().center());
}

// The style draws a button lighter, in a gradient: the hue tells the colour,
// and an unstyled (grey) button has none.
bool sameHue(const QColor &drawn, const QColor &color)
{
    // hsvHue is -1 for a colour without hue, and a saturation under 64 counts as grey, so an
    // unstyled button never matches. Hues wrap at 360: a drawn hue of 355 against 5 gives d = 350,
    // and qMin(350, 10) = 10 is within 15, a match.
    if (drawn.hsvHue() < 0 || drawn.hsvSaturation() < 64)
        return false;
    const int d = qAbs(drawn.hsvHue() - color.hsvHue());
    return qMin(d, 360 - d) <= 15;
}

// A settings dialog holding the live row and `stored` stored rows named s0, s1, ...
struct Settings
{
    // Row 0 is always the live curve, added first; stored rows follow in the QMap's key order,
    // which for s0 to s4 is numeric order. Even-numbered stored curves start visible, s0 starts at
    // width 0 and the others at 2, and the red part grows by 10 per index. Settings(2) thus gives
    // rows live, s0 (visible, width 0, rgb(0,20,30)) and s1 (hidden, width 2, rgb(10,20,30)), the
    // values the tests below expect. With no stored curves setCurves is not called at all.
    explicit Settings(int stored)
        : dialog(new GraphSettingsDialog)
    {
        dialog->addCurve(curve(QStringLiteral("实时数据"), QStringLiteral("SIM0001"), true,
                               QColor(0, 0, 255), 1));
        QMap<QString, CurveInfo> curves;
        for (int i = 0; i < stored; ++i) {
            const QString key = QStringLiteral("s%1").arg(i);
            curves.insert(key, curve(QStringLiteral("s+%1").arg(i), key, i % 2 == 0,
                                     QColor(10 * i, 20, 30), i == 0 ? 0 : 2));
        }
        if (stored > 0)
            dialog->setCurves(curves);
    }
    // The table the dialog builds, found by its object name; the helpers below read its cell
    // widgets by column.
    QTableWidget *table() const
    {
        return dialog->findChild<QTableWidget *>(QStringLiteral("tableWidgetGraphSettings"));
    }
    // Column 1 holds the colour button; the cast yields null if the cell holds anything else.
    QPushButton *colorButton(int row) const
    {
        return qobject_cast<QPushButton *>(table()->cellWidget(row, 1));
    }
    QCheckBox *visibleBox(int row) const
    {
        return qobject_cast<QCheckBox *>(table()->cellWidget(row, 2));
    }
    // Column 3 wraps the width spin box in another widget, so the box is looked up inside it; the
    // cell must hold a widget, as the result of cellWidget is used directly.
    QSpinBox *widthBox(int row) const { return table()->cellWidget(row, 3)->findChild<QSpinBox *>(); }
    // Column 4 wraps the remove button; the live row has no widget there, so this returns null for
    // row 0.
    QPushButton *removeButton(int row) const
    {
        QWidget *cell = table()->cellWidget(row, 4);
        return cell ? cell->findChild<QPushButton *>() : nullptr;
    }
    // Held with no parent, so the dialog is destroyed with the Settings object at the end of each
    // test.
    std::unique_ptr<GraphSettingsDialog> dialog;
};

// Answers every colour request while it lives: it records the initial colour and title of each
// request and returns the fixed answer, an invalid QColor playing a cancelled choice. The
// destructor removes the handler, so the answer never reaches a later test. The handler captures
// this, so the object must stay where it was built.
struct ColorAnswer
{
    explicit ColorAnswer(QColor answer)
    {
        UiSeam::setColorHandler([this, answer](const QColor &initial, const QString &title) {
            initials.append(initial);
            titles.append(title);
            return answer;
        });
    }
    ~ColorAnswer() { UiSeam::setColorHandler(nullptr); }
    QList<QColor> initials;
    QStringList titles;
};

} // namespace

// Each slot with a _data twin runs once per row of its table; the settings tests share the
// Settings layout, with the live curve in row 0 and stored curves after it.
class TestCurveDialogs : public QObject
{
    Q_OBJECT

private slots:
    void metaObjectInterfaces_data();
    void metaObjectInterfaces();

    void presetDialogShowsAndAnswers_data();
    void presetDialogShowsAndAnswers();
    void presetDialogCancelEmitsNothing();
    void presetDialogRefusesEmptyRanges_data();
    void presetDialogRefusesEmptyRanges();

    void curveList_data();
    void curveList();

    void settingsRowsAndWidths();
    void settingsSignalsCarryTheSendersName_data();
    void settingsSignalsCarryTheSendersName();
    void settingsColourChooser_data();
    void settingsColourChooser();
    void settingsSwatchShowsTheColour_data();
    void settingsSwatchShowsTheColour();
    void settingsRemoveTakesTheRowUnderTheButton();
    void settingsCloseAll_data();
    void settingsCloseAll();
};

void TestCurveDialogs::metaObjectInterfaces_data()
{
    // Pages connect to these by name, some in string form.
    QTest::addColumn<const QMetaObject *>("meta");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("access");
    QTest::addColumn<QByteArrayList>("parameters");

    // Method type and access go into the table as plain ints and are compared with the enum values
    // cast the same way.
    const int sig = QMetaMethod::Signal, slot = QMetaMethod::Slot;
    const int pub = QMetaMethod::Public, priv = QMetaMethod::Private;
    const QMetaObject *list = &GraphListForm::staticMetaObject;
    const QMetaObject *preset = &GraphPresetSettingsDialog::staticMetaObject;
    const QMetaObject *settings = &GraphSettingsDialog::staticMetaObject;
    QTest::newRow("selectedGraph") << list << QByteArray("selectedGraph(QString)") << sig << pub
                                   << QByteArrayList{"name"};
    QTest::newRow("list OK") << list << QByteArray("on_toolButtonGraphSelectedOK_clicked()")
                             << slot << priv << QByteArrayList{};
    QTest::newRow("list cancel") << list
                                 << QByteArray("on_toolButtonGraphSelectedCancel_clicked()")
                                 << slot << priv << QByteArrayList{};
    QTest::newRow("graphPresetSettingChanged")
        << preset << QByteArray("graphPresetSettingChanged(double,double,double,double)") << sig
        << pub << QByteArrayList{"x_min", "x_max", "y_min", "y_max"};
    QTest::newRow("preset OK") << preset << QByteArray("on_toolButtonPresetScaleOK_clicked()")
                               << slot << priv << QByteArrayList{};
    QTest::newRow("preset cancel") << preset
                                   << QByteArray("on_toolButtonPresetScaleCancel_clicked()") << slot
                                   << priv << QByteArrayList{};
    QTest::newRow("colorChanged") << settings << QByteArray("colorChanged(QString,QColor)") << sig
                                  << pub << QByteArrayList{"name", "color"};
    QTest::newRow("visibleChanged") << settings << QByteArray("visibleChanged(QString,bool)")
                                    << sig << pub << QByteArrayList{"name", "visible"};
    QTest::newRow("widthChanged") << settings << QByteArray("widthChanged(QString,int)") << sig
                                  << pub << QByteArrayList{"name", "width"};
    QTest::newRow("removeChanged") << settings << QByteArray("removeChanged(QString)") << sig << pub
                                   << QByteArrayList{"name"};
    QTest::newRow("colorClicked") << settings << QByteArray("colorClicked()") << slot << pub
                                  << QByteArrayList{};
    QTest::newRow("visibleClicked") << settings << QByteArray("visibleClicked(bool)") << slot << pub
                                    << QByteArrayList{"visible"};
    QTest::newRow("widthClicked") << settings << QByteArray("widthClicked(int)") << slot << pub
                                  << QByteArrayList{"width"};
    QTest::newRow("removeClicked") << settings << QByteArray("removeClicked()") << slot << pub
                                   << QByteArrayList{};
    QTest::newRow("close all") << settings << QByteArray("on_toolButtonCloseAllGraph_clicked()")
                               << slot << priv << QByteArrayList{};
}

void TestCurveDialogs::metaObjectInterfaces()
{
    QFETCH(const QMetaObject *, meta);
    QFETCH(QByteArray, signature);
    QFETCH(int, type);
    QFETCH(int, access);
    QFETCH(QByteArrayList, parameters);
    // indexOfMethod wants a normalized signature, as written in the table, and gives -1 when there
    // is none. Requiring the index to reach methodOffset also fails a method found only in a base
    // class, so every entry must be declared by the class itself.
    const int index = meta->indexOfMethod(signature.constData());
    QVERIFY2(index >= meta->methodOffset(), signature.constData());
    const QMetaMethod method = meta->method(index);
    QCOMPARE(int(method.methodType()), type);
    QCOMPARE(int(method.access()), access);
    // Parameter names are compared as well as types, so renaming a parameter fails its row.
    QCOMPARE(method.parameterNames(), parameters);
}

// The label shows the live wavelength range with two decimals, 1017.456 giving 1017.46. The boxes
// hold two decimals too, so a typed 1.234 is emitted as 1.23 and 2.345 as 2.35, and they stop at
// plus or minus 999999, so -5e6 is emitted as -999999.
void TestCurveDialogs::presetDialogShowsAndAnswers_data()
{
    QTest::addColumn<double>("wlMin");
    QTest::addColumn<double>("wlMax");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QList<double>>("typed");
    QTest::addColumn<QList<double>>("emitted");

    QTest::newRow("plain") << 339.8 << 1017.456 << "波长范围:339.80-1017.46"
                           << QList<double>{400.0, 700.0, -100.0, 60000.0}
                           << QList<double>{400.0, 700.0, -100.0, 60000.0};
    QTest::newRow("no live wavelengths") << 0.0 << 0.0 << "波长范围:0.00-0.00"
                                         << QList<double>{1.234, 2.345, 3.0, 4.0}
                                         << QList<double>{1.23, 2.35, 3.0, 4.0};
    // Values beyond the range are held at its ends.
    QTest::newRow("clamped") << 200.0 << 1100.0 << "波长范围:200.00-1100.00"
                             << QList<double>{300.0, 900.0, -5e6, 5e6}
                             << QList<double>{300.0, 900.0, -999999.0, 999999.0};
}

void TestCurveDialogs::presetDialogShowsAndAnswers()
{
    QFETCH(double, wlMin);
    QFETCH(double, wlMax);
    QFETCH(QString, label);
    QFETCH(QList<double>, typed);
    QFETCH(QList<double>, emitted);

    // The first two arguments are the live wavelength range for the label; the last four are the x
    // minimum, x maximum, y minimum and y maximum the boxes start with, in the order of preset
    // below.
    GraphPresetSettingsDialog dialog(wlMin, wlMax, 350.0, 900.0, -5.0, 65000.0);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("labelWavelengthRange"))->text(), label);
    const double preset[4] = {350.0, 900.0, -5.0, 65000.0};
    for (int i = 0; i < 4; ++i) {
        // presetBox returns the box for argument i of graphPresetSettingChanged, so box i and
        // emitted value i line up.
        QDoubleSpinBox *box = presetBox(&dialog, i);
        QVERIFY(box);
        QCOMPARE(box->value(), preset[i]);
        QCOMPARE(box->decimals(), 2);
        box->setValue(typed[i]);
    }

    // The spy is attached after typing, so its count covers the OK click alone.
    QSignalSpy spy(&dialog, &GraphPresetSettingsDialog::graphPresetSettingChanged);
    dialog.show();
    dialog.findChild<QToolButton *>(QStringLiteral("toolButtonPresetScaleOK"))->click();
    QCOMPARE(spy.count(), 1);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(spy.at(0).at(i).toDouble(), emitted[i]);
    // One OK click emits once, accepts and hides the dialog.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

// A range whose minimum is not below its maximum would be drawn and saved, and then
// refused at the next start: OK refuses it with a box and the dialog stays open.
void TestCurveDialogs::presetDialogRefusesEmptyRanges_data()
{
    QTest::addColumn<QList<double>>("typed");
    QTest::addColumn<QString>("text");
    QTest::newRow("x reversed") << QList<double>{900.0, 400.0, 0.0, 100.0} << "X轴最小值必须小于最大值";
    QTest::newRow("y empty") << QList<double>{400.0, 900.0, 5.0, 5.0} << "Y轴最小值必须小于最大值";
    QTest::newRow("x empty") << QList<double>{400.0, 400.0, 0.0, 100.0} << "X轴最小值必须小于最大值";
    QTest::newRow("y reversed") << QList<double>{400.0, 900.0, 100.0, -100.0} << "Y轴最小值必须小于最大值";
    QTest::newRow("both") << QList<double>{900.0, 400.0, 5.0, 5.0} << "X轴最小值必须小于最大值";
}

void TestCurveDialogs::presetDialogRefusesEmptyRanges()
{
    QFETCH(QList<double>, typed);
    QFETCH(QString, text);
    QStringList boxes;
    // Every box is recorded as its title, a bar and its text, and dismissed with Ok so none
    // blocks. The handler captures boxes by reference and must be gone before this function
    // returns.
    UiSeam::setBoxHandler([&](const UiSeam::BoxRequest &r) {
        boxes << r.title + "|" + r.text;
        return QMessageBox::Ok;
    });
    // Removes the handler on every way out of the function, including the early return a failed
    // QCOMPARE makes, so no later test calls into a lambda whose captures are gone.
    struct ClearBoxes
    {
        ~ClearBoxes() { UiSeam::setBoxHandler(nullptr); }
    } clear;

    GraphPresetSettingsDialog dialog(200.0, 1100.0, 350.0, 900.0, -5.0, 65000.0);
    typePreset(&dialog, typed);
    QSignalSpy spy(&dialog, &GraphPresetSettingsDialog::graphPresetSettingChanged);
    dialog.show();
    auto *ok = dialog.findChild<QToolButton *>(QStringLiteral("toolButtonPresetScaleOK"));
    ok->click();
    // Exactly one box per click, even in the both row, where the x check comes first and its text
    // is the one shown.
    QCOMPARE(boxes, QStringList{"警告|" + text});
    QCOMPARE(spy.count(), 0);
    QVERIFY(dialog.isVisible());

    // Put right, the same dialog takes it.
    typePreset(&dialog, {400.0, 900.0, -100.0, 100.0});
    ok->click();
    // The second, valid click adds no box and emits once.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

// Editing a box and ending the edit emits nothing; only OK does. Cancel rejects and hides without
// emitting.
void TestCurveDialogs::presetDialogCancelEmitsNothing()
{
    GraphPresetSettingsDialog dialog(200.0, 1100.0, 200.0, 1100.0, 0.0, 100.0);
    QSignalSpy spy(&dialog, &GraphPresetSettingsDialog::graphPresetSettingChanged);
    dialog.show();
    auto *box = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBoxWavelengthMin"));
    box->setValue(500.0);
    // editingFinished is sent by hand, since setValue from code does not send it.
    emit box->editingFinished();
    QCOMPARE(spy.count(), 0);
    dialog.findChild<QToolButton *>(QStringLiteral("toolButtonPresetScaleCancel"))->click();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

// With one name the row starts selected and OK emits it; with more, none is, and OK with no
// selection emits nothing and leaves the form open. A duplicate name is emitted once, from the
// selected row; an empty list gives an empty table.
void TestCurveDialogs::curveList_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("selectRow"); // -1: leave the selection as it starts
    QTest::addColumn<QStringList>("emitted");

    QTest::newRow("one name is preselected") << QStringList{"实时数据"} << -1
                                             << QStringList{"实时数据"};
    QTest::newRow("two names, none selected") << QStringList{"实时数据", "a+1"} << -1
                                              << QStringList{};
    QTest::newRow("two names, second chosen") << QStringList{"实时数据", "a+1"} << 1
                                              << QStringList{"a+1"};
    QTest::newRow("same name twice") << QStringList{"x", "x"} << 0 << QStringList{"x"};
    QTest::newRow("empty") << QStringList{} << -1 << QStringList{};
}

void TestCurveDialogs::curveList()
{
    QFETCH(QStringList, names);
    QFETCH(int, selectRow);
    QFETCH(QStringList, emitted);

    // Callers holding a QList<QString> pass it unchanged.
    const QList<QString> asList = names;
    GraphListForm form(asList);
    auto *table = form.findChild<QTableWidget *>(QStringLiteral("tableWidgetGraphList"));
    QCOMPARE(table->rowCount(), names.size());
    QCOMPARE(table->columnCount(), 1);
    for (int row = 0; row < names.size(); ++row)
        QCOMPARE(table->item(row, 0)->text(), names.at(row));
    // Only a single-name list starts with its row selected.
    QCOMPARE(table->selectedItems().size(), names.size() == 1 ? 1 : 0);
    if (selectRow >= 0)
        table->selectRow(selectRow);

    QSignalSpy spy(&form, &GraphListForm::selectedGraph);
    form.show();
    form.findChild<QToolButton *>(QStringLiteral("toolButtonGraphSelectedOK"))->click();
    QCOMPARE(spy.count(), emitted.size());
    // An emission accepts and closes the form; without one the form stays open, and Cancel then
    // rejects it.
    if (!emitted.isEmpty()) {
        QCOMPARE(spy.at(0).at(0).toString(), emitted.first());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!form.isVisible());
    } else {
        QVERIFY(form.isVisible()); // stays open for a choice
        form.findChild<QToolButton *>(QStringLiteral("toolButtonGraphSelectedCancel"))->click();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(!form.isVisible());
    }
}

// Settings(0) holds the live row only in a 500-wide dialog; stored rows widen it to 750.
void TestCurveDialogs::settingsRowsAndWidths()
{
    {
        Settings s(0);
        // CurveInfo must be registered under its type name, so a lookup by string gives the same
        // id as the template.
        QCOMPARE(QMetaType::type("CurveInfo"), qMetaTypeId<CurveInfo>());
        QCOMPARE(s.dialog->width(), 500);
        QCOMPARE(s.table()->rowCount(), 1);
        QCOMPARE(s.table()->columnCount(), 5);
        // The live label has a space after the colon and the stored labels have none; both forms
        // are pinned exactly.
        QCOMPARE(s.table()->item(0, 0)->text(), QStringLiteral("通道: 实时数据"));
        QVERIFY(!s.table()->cellWidget(0, 4));
        QCOMPARE(s.table()->styleSheet(),
                 QStringLiteral("QTableWidget::item#tableWidgetGraphSettings "
                                "{color:rgb(8,88,184);border:0px solid rgb(255,0,0);"
                                "border-bottom:1px solid rgb(8,88,184);}"));
        // The colour is set by a stylesheet whose id selector is the curve's object name.
        QCOMPARE(s.colorButton(0)->styleSheet(),
                 QStringLiteral("QPushButton#SIM0001 {background-color: rgb(0,0,255);}"));
        // Only stored rows carry a name property, set to their key.
        QVERIFY(s.colorButton(0)->property("name").isNull());
    }

    Settings s(2);
    QCOMPARE(s.dialog->width(), 750);
    QCOMPARE(s.table()->rowCount(), 3);
    QCOMPARE(s.table()->item(1, 0)->text(), QStringLiteral("通道:s+0"));
    QCOMPARE(s.table()->item(2, 0)->text(), QStringLiteral("通道:s+1"));
    QCOMPARE(s.colorButton(2)->styleSheet(),
             QStringLiteral("QPushButton#s1 {background-color: rgb(10,20,30);}"));
    QCOMPARE(s.colorButton(2)->property("name").toString(), QStringLiteral("s1"));
    QCOMPARE(s.colorButton(2)->text(), QString());
    QCOMPARE(s.colorButton(2)->width(), 80);
    QVERIFY(s.visibleBox(1)->isChecked());
    QVERIFY(!s.visibleBox(2)->isChecked());
    QCOMPARE(s.visibleBox(2)->text(), QStringLiteral("可见性"));
    // s1 was built with width 2; the box allows 1 to 99.
    QCOMPARE(s.widthBox(2)->value(), 2);
    QCOMPARE(s.widthBox(2)->minimum(), 1);
    QCOMPARE(s.widthBox(2)->maximum(), 99);
    QCOMPARE(s.removeButton(2)->text(), QStringLiteral("移除"));
    // All four widgets of a stored row carry the curve's key as object name, the name their
    // signals report.
    for (QWidget *w : {static_cast<QWidget *>(s.colorButton(2)), static_cast<QWidget *>(s.visibleBox(2)),
                       static_cast<QWidget *>(s.widthBox(2)), static_cast<QWidget *>(s.removeButton(2))})
        QCOMPARE(w->objectName(), QStringLiteral("s1"));
}

void TestCurveDialogs::settingsSignalsCarryTheSendersName_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    // Row 0 is the live curve, reported by its serial SIM0001; row 2 is stored curve s1.
    QTest::newRow("live row (functors)") << 0 << "SIM0001";
    QTest::newRow("stored row (slots)") << 2 << "s1";
}

void TestCurveDialogs::settingsSignalsCarryTheSendersName()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    Settings s(2);
    QSignalSpy visible(s.dialog.get(), &GraphSettingsDialog::visibleChanged);
    QSignalSpy width(s.dialog.get(), &GraphSettingsDialog::widthChanged);
    QSignalSpy removed(s.dialog.get(), &GraphSettingsDialog::removeChanged);

    // A click toggles the box, so the reported value is the opposite of its state before.
    const bool wasChecked = s.visibleBox(row)->isChecked();
    s.visibleBox(row)->click();
    QCOMPARE(visible.count(), 1);
    QCOMPARE(visible.at(0).at(0).toString(), name);
    QCOMPARE(visible.at(0).at(1).toBool(), !wasChecked);

    // Setting the value from code sends valueChanged, which is reported at once as widthChanged.
    s.widthBox(row)->setValue(7);
    QCOMPARE(width.count(), 1);
    QCOMPARE(width.at(0).at(0).toString(), name);
    QCOMPARE(width.at(0).at(1).toInt(), 7);
    // Nothing done here removes a row.
    QCOMPARE(removed.count(), 0);

    // Width 0 of the first stored curve shows as 1 and was not reported.
    QCOMPARE(s.widthBox(1)->value(), 1);
    QCOMPARE(width.count(), 1);
}

void TestCurveDialogs::settingsColourChooser_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QColor>("answer");
    QTest::addColumn<QColor>("initial");
    QTest::addColumn<QString>("sheet");

    // The live row's chooser starts at the colour the curve was added with, a stored row's at
    // white. An invalid answer acts as a cancel: no signal, and s1's sheet keeps its built colour
    // rgb(10,20,30).
    QTest::newRow("live row starts at its colour")
        << 0 << QColor(1, 2, 3) << QColor(0, 0, 255)
        << "QPushButton#SIM0001 {background-color: rgb(1,2,3);}";
    QTest::newRow("stored row starts at white")
        << 2 << QColor(200, 100, 50) << QColor(Qt::white)
        << "QPushButton#s1 {background-color: rgb(200,100,50);}";
    QTest::newRow("cancelled") << 2 << QColor() << QColor(Qt::white)
                               << "QPushButton#s1 {background-color: rgb(10,20,30);}";
}

void TestCurveDialogs::settingsColourChooser()
{
    QFETCH(int, row);
    QFETCH(QColor, answer);
    QFETCH(QColor, initial);
    QFETCH(QString, sheet);

    Settings s(2);
    ColorAnswer chooser(answer);
    QSignalSpy spy(s.dialog.get(), &GraphSettingsDialog::colorChanged);
    s.colorButton(row)->click();
    // One request per click, with the chooser's fixed title.
    QCOMPARE(chooser.titles, QStringList{QStringLiteral("颜色选择")});
    QCOMPARE(chooser.initials.first(), initial);
    QCOMPARE(s.colorButton(row)->styleSheet(), sheet);
    QCOMPARE(spy.count(), answer.isValid() ? 1 : 0);
    if (answer.isValid()) {
        // The reported name is the button's object name: SIM0001 on the live row, s1 on the stored
        // one.
        QCOMPARE(spy.at(0).at(0).toString(), s.colorButton(row)->objectName());
        QCOMPARE(spy.at(0).at(1).value<QColor>(), answer);
    }
    // The live row keeps starting from the colour it was added with.
    if (row == 0) {
        s.colorButton(row)->click();
        QCOMPARE(chooser.initials.last(), QColor(0, 0, 255));
    }
}

// The swatch shows the curve's colour whatever the object name holds: the live
// curve's is its serial number, in which a "+" would read as a selector's
// combinator; a stored curve's comes from a file name.
void TestCurveDialogs::settingsSwatchShowsTheColour_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::newRow("plain") << "SIM0001";
    QTest::newRow("serial with +") << "USB2+H16385";
    QTest::newRow("file name with space and CJK") << "样品 1";
}

void TestCurveDialogs::settingsSwatchShowsTheColour()
{
    QFETCH(QString, objectName);
    const QColor red(220, 30, 40), green(30, 200, 60);
    GraphSettingsDialog dialog;
    // The live row and the stored row get the same object name, and each button must still show
    // the colour it was given.
    dialog.addCurve(curve(QStringLiteral("实时数据"), objectName, true, red, 1));
    dialog.setCurves({{objectName, curve(objectName, objectName, true, red, 1)}});
    dialog.show();
    // The window must be exposed for grab to paint the buttons as the style draws them.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("tableWidgetGraphSettings"));
    for (int row = 0; row < 2; ++row) {
        auto *button = qobject_cast<QPushButton *>(table->cellWidget(row, 1));
        QCOMPARE(button->objectName(), objectName);
        QVERIFY2(sameHue(swatch(button), red), qPrintable(swatch(button).name()));
        // A colour chosen later shows as well.
        ColorAnswer chooser(green);
        // chooser is destroyed at the end of each pass, removing its handler before the next row.
        button->click();
        QVERIFY2(sameHue(swatch(button), green), qPrintable(swatch(button).name()));
    }
}

// Settings(3) gives rows live, s0, s1 and s2. Removing row 2 reports s1 and drops it, leaving
// three rows with s2 moved up to row 2. The next click on row 2 must report s2, so each button
// finds its row when clicked instead of keeping the index it was built with.
void TestCurveDialogs::settingsRemoveTakesTheRowUnderTheButton()
{
    Settings s(3);
    s.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.dialog.get()));
    QSignalSpy spy(s.dialog.get(), &GraphSettingsDialog::removeChanged);
    s.removeButton(2)->click();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("s1"));
    QCOMPARE(s.table()->rowCount(), 3);
    QCOMPARE(s.table()->item(2, 0)->text(), QStringLiteral("通道:s+2"));

    // Rows below moved up; their buttons still remove their own rows.
    s.removeButton(2)->click();
    QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("s2"));
    QCOMPARE(s.table()->rowCount(), 2);
    QCOMPARE(s.table()->item(1, 0)->text(), QStringLiteral("通道:s+0"));
}

// Close all keeps the first four rows and removes the rest, reporting each removed key in row
// order: five stored curves make six rows and lose s3 and s4, while four rows or fewer lose
// nothing.
void TestCurveDialogs::settingsCloseAll_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QStringList>("removed");
    QTest::newRow("six rows") << 5 << QStringList{"s3", "s4"};
    QTest::newRow("four rows") << 3 << QStringList{};
    QTest::newRow("live row only") << 0 << QStringList{};
}

void TestCurveDialogs::settingsCloseAll()
{
    QFETCH(int, stored);
    QFETCH(QStringList, removed);
    Settings s(stored);
    QSignalSpy spy(s.dialog.get(), &GraphSettingsDialog::removeChanged);
    s.dialog->findChild<QToolButton *>(QStringLiteral("toolButtonCloseAllGraph"))->click();
    QStringList names;
    for (const auto &args : spy)
        names.append(args.at(0).toString());
    QCOMPARE(names, removed);
    // The table keeps stored + 1 rows, at most four: 5 stored gives 4, 0 stored gives 1.
    QCOMPARE(s.table()->rowCount(), qMin(stored + 1, 4));
    // With four rows kept, the last one is stored curve s2.
    if (stored >= 3)
        QCOMPARE(s.table()->item(3, 0)->text(), QStringLiteral("通道:s+2"));
}

// QTEST_MAIN builds the application object the widgets need and runs every private slot; the moc
// include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestCurveDialogs)
#include "tst_curvedialogs.moc"
