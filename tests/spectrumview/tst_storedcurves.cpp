/*
 * Tests how SpectrumWidgetForm imports stored curves from files, draws them beside the live curve,
 * lists them in the cursor combo box, redraws them on a measure-mode switch, and how the graph
 * settings and preset scale dialogs change the view. View opens a shown form over given
 * wavelengths and feeds live data into it through onUpdateData. fileData builds the
 * wavelength-to-value maps that addHistorySpectra takes, keyed by file name. DebugLines collects
 * qDebug output so a test can check what an import reported. cleanup clears the UiSeam colour and
 * menu handlers that a test may set.
 */
#include "common/numerichelpers.h"
#include "common/uiseam.h"
#include "common/xcustomplot.h"
#include "spectrumview/graphpresetsettingsdialog.h"
#include "spectrumview/graphsettingsdialog.h"
#include "spectrumview/spectrumwidgetform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Appears in the cursor list as the live curve's entry, right after "None".
const QString kSerial = QStringLiteral("SIM0001");
using Entries = QMap<QString, QMap<double, double>>;

// Five live wavelengths. An imported file with another point count is refused.
QVector<double> wavelengths()
{
    return {400.0, 410.0, 420.0, 430.0, 440.0};
}

// A file's values over the live wavelengths (or others of the same count).
QMap<double, double> fileData(const QVector<double> &values,
                              const QVector<double> &wl = wavelengths())
{
    QMap<double, double> data;
    for (int i = 0; i < values.size(); ++i)
        data.insert(wl.at(i), values.at(i));
    return data;
}

// QCPGraph keeps its data sorted by key, so the values come back in wavelength order.
QVector<double> graphValues(const QCPGraph *graph)
{
    QVector<double> values;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        values.append(it->value);
    return values;
}

QStringList comboItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Debug lines written while it lives.
struct DebugLines
{
    // The message handler is a capture-free lambda, so it reaches this object through the static
    // current(). Only one DebugLines can be active at a time. Non-debug messages are dropped, not
    // passed on to the previous handler.
    DebugLines()
    {
        current() = this;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
            if (type == QtDebugMsg)
                current()->lines << msg;
        });
    }
    // Restores the earlier handler before clearing current(), so no message reaches a null
    // pointer.
    ~DebugLines()
    {
        qInstallMessageHandler(previous);
        current() = nullptr;
    }
    static DebugLines *&current()
    {
        static DebugLines *instance = nullptr;
        return instance;
    }
    QStringList lines;
    QtMessageHandler previous = nullptr;
};

struct View
{
    // Waits for the window to be exposed so that the widgets have real sizes. A failure only
    // warns.
    explicit View(const QVector<double> &wl = wavelengths())
        : form(new SpectrumWidgetForm(nullptr, kSerial, QStringLiteral("光谱"), wl))
    {
        form->resize(1000, 600);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("view not exposed");
    }
    // The slot is invoked directly by name, so the form has handled the data when this returns.
    // With references, dark, reference and calibration are all ones and every mode vector equals
    // scope.
    void feed(const QVector<double> &scope, bool withReferences = false)
    {
        SpectrumCommon::device_info info;
        info.scope = scope;
        if (withReferences) {
            const QVector<double> ones(scope.size(), 1.0);
            info.dark = info.reference = info.calibration = ones;
            info.scope_dark = info.absorbance = info.transmission = info.reflection = info.power
                = scope;
        }
        QVERIFY(QMetaObject::invokeMethod(form.get(), "onUpdateData", Qt::DirectConnection,
                                          Q_ARG(SpectrumCommon::device_info, info)));
    }
    QCustomPlot *plot() const { return form->plot(); }
    QComboBox *cursorList() const
    {
        return form->findChild<QComboBox *>(QStringLiteral("toolsCursorComboBox"));
    }
    // The key must be present in the stored set.
    const SpectrumCurve &stored(const QString &key) const
    {
        return *form->storedCurves().constFind(key);
    }
    // Clicking the legend button creates the dialog as a child of the form, which is how findChild
    // locates it.
    GraphSettingsDialog *openSettings()
    {
        form->findChild<QToolButton *>(QStringLiteral("toolButtonLegend"))->click();
        return form->findChild<GraphSettingsDialog *>();
    }
    std::unique_ptr<SpectrumWidgetForm> form;
};

// Modes are numbered 0 to 5, in the order of the suffixes in importOneFile_data.
QVector<double> modeVector(const SpectrumCurve &c, int mode)
{
    return c.valuesForMode(mode);
}

} // namespace

class TestStoredCurves : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void importOneFile_data();
    void importOneFile();
    void importSkipsAndReports();
    void importColoursAndReplacement();
    void emptyImportClearsTheStoredSet();
    void modeSwitchShowsStoredValuesOrZeros();
    void removeFollowsTheCursorList();

    void settingsDialogDrivesTheView();
    void presetDialogSetsTheCustomView();
};

void TestStoredCurves::initTestCase()
{
    SpectrumCommon::registerMetaTypes();
}

void TestStoredCurves::cleanup()
{
    UiSeam::setColorHandler(nullptr);
    UiSeam::setMenuHandler(nullptr);
}

// The suffix after the last dot selects the vector: sc 0, scd 1, abs 2, trm 3, rfl 4, pow 5.
// Matching is case-sensitive, so "SC" and unknown suffixes give all zeros. The name is the text
// before the first dot, and the key is the name with '+' and '-' removed: "led+3" becomes "led3".
void TestStoredCurves::importOneFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("mode"); // vector holding the values; -1: none

    QTest::newRow("sc") << "a.sc" << "a" << "a" << 0;
    QTest::newRow("scd") << "a.scd" << "a" << "a" << 1;
    QTest::newRow("abs") << "a.abs" << "a" << "a" << 2;
    QTest::newRow("trm") << "a.trm" << "a" << "a" << 3;
    QTest::newRow("rfl") << "a.rfl" << "a" << "a" << 4;
    QTest::newRow("pow") << "a.pow" << "a" << "a" << 5;
    QTest::newRow("capitals") << "a.SC" << "a" << "a" << -1;
    QTest::newRow("unknown") << "a.csv" << "a" << "a" << -1;
    QTest::newRow("several dots") << "led.2024.05.abs" << "led" << "led" << 2;
    QTest::newRow("signs") << "led+3.5V-2.sc" << "led+3" << "led3" << 0;
    QTest::newRow("signs, suffix after the last dot") << "+5-1.2.trm" << "+5-1" << "51" << 3;
}

void TestStoredCurves::importOneFile()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(int, mode);

    View v;
    const QVector<double> values{5.0, 40.0, 90.0, 30.0, 1.0};
    // Each entry maps a file name to its data.
    v.form->addHistorySpectra(Entries{{file, fileData(values)}});

    QCOMPARE(v.form->storedCurves().keys(), QStringList{key});
    const SpectrumCurve &c = v.stored(key);
    QCOMPARE(c.name, name);
    QCOMPARE(c.objectName, key);
    QVERIFY(c.visible);
    QCOMPARE(c.wavelengths, wavelengths());
    QCOMPARE(c.width, 0);
    QCOMPARE(c.measureType, 0);
    QVERIFY(c.dark.isEmpty() && c.reference.isEmpty() && c.calibration.isEmpty());
    // Only the vector chosen by the suffix holds the file's values; every other vector is five
    // zeros.
    for (int m = 0; m < 6; ++m)
        QCOMPARE(modeVector(c, m), m == mode ? values : QVector<double>(5, 0.0));

    // Graph 0 is the live curve, so the first stored curve is graph 1.
    QCOMPARE(v.plot()->graphCount(), 2);
    QCPGraph *graph = v.plot()->graph(1);
    QCOMPARE(c.graph, graph);
    QCOMPARE(graph->name(), name);
    QCOMPARE(graph->objectName(), key);
    QCOMPARE(graph->pen().color(), c.color);
    QCOMPARE(graph->pen().width(), 1);
    // In mode 0 the graph draws the sc vector, so a file with another suffix is drawn as zeros.
    QCOMPARE(graphValues(graph), modeVector(c, 0));
    // The colour comes from the graph's index, here 1.
    const PresetRgb first = presetCurveColor(1);
    QCOMPARE(c.color, QColor(first.red, first.green, first.blue));
    QCOMPARE(comboItems(v.cursorList()), (QStringList{"None", kSerial, key}));
}

// The 6-point file is refused for its length, and the debug output reports both lengths. The
// 2-point file is refused as well. The shifted file is kept with its own wavelengths even though a
// mismatch is logged: 4.5 / 430 ≈ 1.05 % is reported, while 1 / 440 ≈ 0.23 % is not.
void TestStoredCurves::importSkipsAndReports()
{
    View v;
    const QVector<double> values{1.0, 2.0, 3.0, 2.0, 1.0};
    // 430 against 434.5 differs by just over 1 %; 441 against 440 by less.
    const QVector<double> shifted{400.0, 410.0, 420.0, 434.5, 441.0};
    DebugLines debug;
    v.form->addHistorySpectra(Entries{{"longer.sc", fileData({1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6})},
                                      {"shifted.sc", fileData(values, shifted)},
                                      {"shorter.sc", fileData({1, 2})}});
    QCOMPARE(v.form->storedCurves().keys(), QStringList{"shifted"});
    QCOMPARE(v.stored("shifted").wavelengths, shifted);
    QCOMPARE(v.plot()->graphCount(), 2);
    QCOMPARE(comboItems(v.cursorList()), (QStringList{"None", kSerial, "shifted"}));

    const QStringList mismatch = debug.lines.filter(QStringLiteral("当前设备波长:"));
    QCOMPARE(mismatch, QStringList{"当前设备波长:430.000000, 新增历史数据文件数据波长:434.500000"});
    // Only one line of this text appears across the whole import.
    QCOMPARE(debug.lines.filter(QStringLiteral("此文件不属于该设备")).size(), 1);
    QVERIFY(debug.lines.contains("当前设备波长范围:5, 新增历史数据文件数据长度:6"));
    QVERIFY(debug.lines.contains("新增原始光谱历史数据文件"));
}

// The live graph plus 129 added ones makes 130, so the import gets index 130, which has no preset
// colour and is drawn black.
void TestStoredCurves::importColoursAndReplacement()
{
    View v;
    // 130 graphs before the import: the new one is the 131st and takes index 130, black.
    for (int i = 0; i < 129; ++i)
        v.plot()->addGraph();
    v.form->addHistorySpectra(Entries{{"late.sc", fileData({1, 2, 3, 4, 5})}});
    QCOMPARE(v.stored("late").color, QColor(Qt::black));
    QCOMPARE(v.stored("late").graph->pen().color(), QColor(Qt::black));

    // Two names on one key: the later file wins and the earlier graph goes.
    View w;
    // QMap visits "a+b.sc" before "ab.sc" because '+' sorts before 'b'. The later file replaces
    // the graph of the first, but the cursor list keeps one entry per file, so "ab" appears twice.
    w.form->addHistorySpectra(Entries{{"a+b.sc", fileData({1, 1, 1, 1, 1})},
                                      {"ab.sc", fileData({2, 2, 2, 2, 2})},
                                      {"c.abs", fileData({3, 3, 3, 3, 3})}});
    QCOMPARE(w.form->storedCurves().keys(), (QStringList{"ab", "c"}));
    QCOMPARE(w.stored("ab").name, QStringLiteral("ab"));
    QCOMPARE(w.plot()->graphCount(), 3);
    QStringList drawn;
    for (int i = 0; i < w.plot()->graphCount(); ++i)
        drawn << w.plot()->graph(i)->name();
    QCOMPARE(drawn, (QStringList{"实时数据", "ab", "c"}));
    QCOMPARE(comboItems(w.cursorList()), (QStringList{"None", kSerial, "ab", "ab", "c"}));

    // A new import replaces the whole set.
    w.form->addHistorySpectra(Entries{{"d.sc", fileData({4, 4, 4, 4, 4})}});
    QCOMPARE(w.form->storedCurves().keys(), QStringList{"d"});
    QCOMPARE(w.plot()->graphCount(), 2);
    QCOMPARE(comboItems(w.cursorList()), (QStringList{"None", kSerial, "d"}));
}

// The y axis is rescaled to the visible data, whose peak of 9000 puts the upper bound between 9000
// and 11000, while the x range is kept. The empty import then hides the cursor, drops every stored
// curve, and leaves the manually set y range of -1 to 1 as it was.
void TestStoredCurves::emptyImportClearsTheStoredSet()
{
    View v;
    v.feed({100, 200, 300, 200, 100});
    v.form->addHistorySpectra(Entries{{"a.sc", fileData({1000, 5000, 9000, 3000, 10})}});
    // The y axis fits the visible data; the x axis stays.
    const QCPRange x = v.plot()->xAxis->range();
    QVERIFY(v.plot()->yAxis->range().upper > 9000.0 && v.plot()->yAxis->range().upper < 11000.0);
    QCOMPARE(v.plot()->xAxis->range(), x);

    v.cursorList()->setCurrentText(QStringLiteral("a"));
    QVERIFY(v.form->cursorShown());
    v.plot()->yAxis->setRange(-1.0, 1.0);
    v.form->addHistorySpectra(Entries());
    QVERIFY(v.form->storedCurves().isEmpty());
    QCOMPARE(v.plot()->graphCount(), 1);
    QCOMPARE(comboItems(v.cursorList()), (QStringList{"None", kSerial}));
    QVERIFY(!v.form->cursorShown());
    QVERIFY(!v.form->cursorLine()->visible());
    QVERIFY(!v.form->cursorGraph());
    QCOMPARE(v.plot()->yAxis->range(), QCPRange(-1.0, 1.0));
}

// The live feed carries all mode vectors. After the switch to mode 2, each stored curve draws its
// absorbance vector, so the sc file shows zeros. A curve imported while in mode 2 records that
// mode.
void TestStoredCurves::modeSwitchShowsStoredValuesOrZeros()
{
    View v;
    v.feed({1, 2, 3, 4, 5}, true);
    const QVector<double> scope{10, 20, 30, 20, 10};
    const QVector<double> absorbance{0.1, 0.2, 0.3, 0.2, 0.1};
    v.form->addHistorySpectra(
        Entries{{"s.sc", fileData(scope)}, {"t.abs", fileData(absorbance)}});
    const QVector<double> zeros(5, 0.0);
    QCOMPARE(graphValues(v.stored("s").graph), scope);
    QCOMPARE(graphValues(v.stored("t").graph), zeros);

    v.form->changeMeasureMode(2);
    QCOMPARE(v.form->measureType(), 2);
    QCOMPARE(graphValues(v.stored("s").graph), zeros);
    QCOMPARE(graphValues(v.stored("t").graph), absorbance);

    // An import made in this mode draws the mode's vector.
    v.form->addHistorySpectra(Entries{{"u.abs", fileData(absorbance)}});
    QCOMPARE(v.stored("u").measureType, 2);
    QCOMPARE(graphValues(v.stored("u").graph), absorbance);
}

// Removing a curve other than the cursor's keeps the cursor. An unknown key changes nothing.
// Removing the cursor's curve resets the list to "None" and hides the cursor, but the list entries
// stay.
void TestStoredCurves::removeFollowsTheCursorList()
{
    View v;
    v.feed({1, 2, 3, 4, 5});
    v.form->addHistorySpectra(Entries{{"a.sc", fileData({1, 2, 3, 2, 1})},
                                      {"b.sc", fileData({3, 2, 1, 2, 3})}});
    v.cursorList()->setCurrentText(QStringLiteral("a"));
    QVERIFY(v.form->cursorShown());

    v.form->removeStoredCurve(QStringLiteral("b")); // not the cursor's curve
    QCOMPARE(v.cursorList()->currentText(), QStringLiteral("a"));
    QVERIFY(v.form->cursorShown());
    QCOMPARE(v.plot()->graphCount(), 2);

    v.form->removeStoredCurve(QStringLiteral("nothing"));
    QCOMPARE(v.form->storedCurves().size(), 1);

    v.form->removeStoredCurve(QStringLiteral("a"));
    QVERIFY(v.form->storedCurves().isEmpty());
    QCOMPARE(v.plot()->graphCount(), 1);
    QCOMPARE(v.cursorList()->currentText(), QStringLiteral("None"));
    QVERIFY(!v.form->cursorShown());
    QVERIFY(!v.form->cursorGraph());
    // The list keeps the entries of removed curves.
    QCOMPARE(comboItems(v.cursorList()), (QStringList{"None", kSerial, "a", "b"}));
}

// The table has one row per curve, the live one first. Its columns are: label, colour button named
// after the key, visibility box, width spin box, and remove button. A width of 0 shows as 1 while
// the stored width stays 0.
void TestStoredCurves::settingsDialogDrivesTheView()
{
    View v;
    v.feed({1, 2, 3, 4, 5});
    v.form->addHistorySpectra(Entries{{"a+1.sc", fileData({1, 2, 3, 2, 1})},
                                      {"b.sc", fileData({3, 2, 1, 2, 3})}});
    GraphSettingsDialog *dialog = v.openSettings();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("图表设置"));
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->width(), 750);
    auto *table = dialog->findChild<QTableWidget *>();
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("通道: 实时数据"));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("通道:a+1"));
    QCOMPARE(table->cellWidget(1, 1)->objectName(), QStringLiteral("a1"));
    // Width 0 of an imported curve shows as 1.
    QCOMPARE(table->cellWidget(1, 3)->findChild<QSpinBox *>()->value(), 1);
    QCOMPARE(v.stored("a1").width, 0);

    // Visibility of a stored and of the live curve.
    qobject_cast<QCheckBox *>(table->cellWidget(1, 2))->click();
    QVERIFY(!v.stored("a1").visible);
    QVERIFY(!v.stored("a1").graph->visible());
    qobject_cast<QCheckBox *>(table->cellWidget(0, 2))->click();
    QVERIFY(!v.form->liveCurve().visible);
    QVERIFY(!v.form->liveCurve().graph->visible());

    // Width and colour reach the graph's pen.
    table->cellWidget(2, 3)->findChild<QSpinBox *>()->setValue(4);
    QCOMPARE(v.stored("b").width, 4);
    QCOMPARE(v.stored("b").graph->pen().width(), 4);
    // The colour handler stands in for the colour picker, so the button click applies a fixed
    // colour.
    UiSeam::setColorHandler([](const QColor &, const QString &) { return QColor(9, 8, 7); });
    qobject_cast<QPushButton *>(table->cellWidget(2, 1))->click();
    QCOMPARE(v.stored("b").color, QColor(9, 8, 7));
    QCOMPARE(v.stored("b").graph->pen().color(), QColor(9, 8, 7));

    // Removing a row removes the curve.
    table->cellWidget(2, 4)->findChild<QPushButton *>()->click();
    QCOMPARE(v.form->storedCurves().keys(), QStringList{"a1"});
    QCOMPARE(v.plot()->graphCount(), 2);
    dialog->close();
    // WA_DeleteOnClose defers the deletion, and sending the posted DeferredDelete events finishes
    // it, so findChild then finds no dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!v.form->findChild<GraphSettingsDialog *>());

    // A hidden curve shown again carries the current mode's values.
    View w;
    w.feed({1, 2, 3, 4, 5}, true);
    w.form->addHistorySpectra(Entries{{"c.abs", fileData({7, 7, 7, 7, 7})}});
    GraphSettingsDialog *again = w.openSettings();
    auto *box = qobject_cast<QCheckBox *>(again->findChild<QTableWidget *>()->cellWidget(1, 2));
    box->click();
    w.form->changeMeasureMode(2);
    box->click();
    QVERIFY(w.stored("c").graph->visible());
    QCOMPARE(graphValues(w.stored("c").graph), QVector<double>(5, 7.0));
}

// Runs once with the live wavelengths and once with none. The label gives the range to two
// decimals, or 0.00-0.00 when there are no wavelengths. The dialog starts from the current axis
// ranges. OK applies the new values to the axes and to the preset, entry 0 for the y range.
void TestStoredCurves::presetDialogSetsTheCustomView()
{
    struct Case
    {
        const char *what;
        QVector<double> wl;
        QString label;
    };
    const Case cases[] = {{"live wavelengths", wavelengths(), "波长范围:400.00-440.00"},
                          {"none", {}, "波长范围:0.00-0.00"}};
    for (const Case &c : cases) {
        View v(c.wl);
        v.plot()->xAxis->setRange(405.0, 435.0);
        v.plot()->yAxis->setRange(-3.0, 70.0);
        QAction *edit = nullptr;
        // The edit action is found by its text in the menu of the custom-scale button.
        for (QAction *action : v.form->findChild<QToolButton *>(QStringLiteral("toolButtonScaleCustom"))
                                   ->menu()
                                   ->actions()) {
            if (action->text() == QStringLiteral("编辑"))
                edit = action;
        }
        QVERIFY(edit);
        edit->trigger();
        auto *dialog = v.form->findChild<GraphPresetSettingsDialog *>();
        QVERIFY2(dialog, c.what);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("更改图形预设比例"));
        QVERIFY(dialog->isModal());
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("labelWavelengthRange"))->text(), c.label);
        auto box = [&dialog](const char *name) {
            return dialog->findChild<QDoubleSpinBox *>(QString::fromLatin1(name));
        };
        QCOMPARE(box("doubleSpinBoxWavelengthMin")->value(), 405.0);
        QCOMPARE(box("doubleSpinBoxWavelengthMax")->value(), 435.0);
        QCOMPARE(box("doubleSpinBoxYAxisMin")->value(), -3.0);
        QCOMPARE(box("doubleSpinBoxYAxisMax")->value(), 70.0);
        box("doubleSpinBoxWavelengthMin")->setValue(410.0);
        box("doubleSpinBoxWavelengthMax")->setValue(430.0);
        box("doubleSpinBoxYAxisMin")->setValue(-5.0);
        box("doubleSpinBoxYAxisMax")->setValue(500.0);
        dialog->findChild<QToolButton *>(QStringLiteral("toolButtonPresetScaleOK"))->click();

        QCOMPARE(v.plot()->xAxis->range(), QCPRange(410.0, 430.0));
        QCOMPARE(v.plot()->yAxis->range(), QCPRange(-5.0, 500.0));
        QCOMPARE(v.form->presetWavelengthMin(), 410.0);
        QCOMPARE(v.form->presetWavelengthMax(), 430.0);
        QCOMPARE(v.form->presetRangeMin(0), -5.0);
        QCOMPARE(v.form->presetRangeMax(0), 500.0);

        // Default leaves the preset values; Custom brings them back.
        v.form->findChild<QToolButton *>(QStringLiteral("toolButtonScaleDefault"))->click();
        QVERIFY(v.plot()->yAxis->range() != QCPRange(-5.0, 500.0));
        v.form->findChild<QToolButton *>(QStringLiteral("toolButtonScaleCustom"))->click();
        QCOMPARE(v.plot()->xAxis->range(), QCPRange(410.0, 430.0));
        QCOMPARE(v.plot()->yAxis->range(), QCPRange(-5.0, 500.0));

        // Cancel changes nothing.
        edit->trigger();
        // The first dialog must be deleted before the lookup, or findChild could return it instead
        // of the new one. The box lambda captures dialog by reference, so it follows the
        // reassigned pointer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dialog = v.form->findChild<GraphPresetSettingsDialog *>();
        QVERIFY(dialog);
        box("doubleSpinBoxYAxisMax")->setValue(1.0);
        // Cancel leaves both the axis and the stored preset unchanged.
        dialog->findChild<QToolButton *>(QStringLiteral("toolButtonPresetScaleCancel"))->click();
        QCOMPARE(v.plot()->yAxis->range(), QCPRange(-5.0, 500.0));
        QCOMPARE(v.form->presetRangeMax(0), 500.0);
    }
}

QTEST_MAIN(TestStoredCurves)
#include "tst_storedcurves.moc"
