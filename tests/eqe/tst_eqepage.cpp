// The EQE page on its own (no main window): layout, slots bound by name, fits and
// live-plot axes, the wavelength window, readings, the mode switch and the point
// figures.
#include "common/numerichelpers.h"
#include "common/uiseam.h"
#include "eqe/eqetableview.h"
#include "eqe/spectrumeqeform.h"
#include "spectrumview/graphpresetsettingsdialog.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QMenu>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <limits>

// Lets QCPRange serve as a QTest data column and be fetched with QFETCH, both of which hold row
// values in QVariant.
Q_DECLARE_METATYPE(QCPRange)

namespace {
// The infinity and quiet NaN are fed to the fits rows to check that non-finite keys and values are
// left out of a fit.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Delivers one mouse event at once through sendEvent, so the plot has handled it before the call
// returns. The position is widget-local and its global position is mapped from it; button is the
// one changing state and buttons the set held down.
void sendMouse(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Right to left, as a hand would drag a backward rubber band.
void dragBackward(QCustomPlot *plot)
{
    // The axis rect in the plot's own coordinates, which are valid only after the plot has been
    // laid out and replotted (see showPlots).
    const QRect r = plot->axisRect()->rect();
    // The corners are inset by 10 px so press and release both fall inside the axis rect, from top
    // right to bottom left.
    const QPoint from(r.right() - 10, r.top() + 10), to(r.left() + 10, r.bottom() - 10);
    sendMouse(plot, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Four moves with the left button held, at quarter steps; the fourth lands on the release
    // point.
    for (int i = 1; i <= 4; ++i)
        sendMouse(plot, QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, Qt::LeftButton);
    sendMouse(plot, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Relative tolerance of 1e-9 scaled by |b| once |b| passes 1, otherwise an absolute 1e-9. For b =
// 3.02 the tolerance is 3.02e-9; for b = 0 it is 1e-9. Only b sets the scale.
bool near(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

// Each value is computed as first + i·step rather than by repeated addition, so no rounding builds
// up. For example, ramp(5, 350, 100) gives 350, 450, 550, 650, 750.
QVector<double> ramp(int n, double first, double step)
{
    QVector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = first + i * step;
    return v;
}

// Members are built in declaration order, so the page exists before both spies connect to it. The
// page has no parent and takes "SIM1" as its device name and "EQE" as the name it answers with
// (see updateAnswersWithRecordMode).
struct Page
{
    SpectrumEQEForm page{nullptr, QStringLiteral("SIM1"), QStringLiteral("EQE")};
    QSignalSpy logs{&page, &SpectrumEQEForm::logMessage};
    QSignalSpy windows{&page, &SpectrumEQEForm::colorMeasurementWavelengthChanged};

    // A missing name ends the whole run through qFatal, so a renamed widget fails loudly instead
    // of dereferencing null.
    template <typename T> T *w(const char *name) const
    {
        T *found = page.findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    // The third argument of each recorded logMessage is its text; wavelengthWindow checks that the
    // first is the level and the second the device name.
    QStringList messages() const
    {
        QStringList m;
        for (const QList<QVariant> &args : logs)
            m << args.at(2).toString();
        return m;
    }
    // The "曲线" tab on view, so plots lay out and take mouse events.
    void showPlots()
    {
        // Index 0 is the "曲线" tab; the page opens on index 1, so the plots would otherwise stay
        // hidden.
        w<QTabWidget>("tabWidgetEQE")->setCurrentIndex(0);
        page.show();
        // A failing QVERIFY here returns from this helper only, and the calling test goes on.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Replotting computes each axis rect's geometry, which dragBackward reads.
        for (QCustomPlot *p : page.findChildren<QCustomPlot *>())
            p->replot();
    }
    // Fills only the three spectra of a device_info, leaving every other field at its default, and
    // hands it to the page's update slot.
    void feed(const QVector<double> &scopeValues, const QVector<double> &darkValues,
              const QVector<double> &powerValues)
    {
        SpectrumCommon::device_info info;
        info.scope = scopeValues;
        info.scope_dark = darkValues;
        info.power = powerValues;
        page.onUpdateData(info);
    }
};
} // namespace

class TestEqePage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void defaults();
    void stage2Toggle();
    void slotsBoundByName();
    // Each *_data slot adds rows; QtTest runs the matching test once per row.
    void fits_data();
    void fits();
    void liveAutoScale_data();
    void liveAutoScale();
    void displayModes();
    void defaultAndCustomViews();
    void presetDialog();
    void backwardRubberBands();
    void wavelengthWindow_data();
    void wavelengthWindow();
    void windowWithoutWavelengths();
    void updateAnswersWithRecordMode();
    void reading();
    void modeSwitchWithoutSmu();
    void pointFigures();
    void pointEdges_data();
    void pointEdges();
    void eqeBounds_data();
    void eqeBounds();
    void resultRows_data();
    void resultRows();
    void curveColours();
    void reportTable_data();
    void reportTable();
};

// Registering the enums lets QSignalSpy store signal arguments of these types; wavelengthWindow
// reads the log level back with value<LOG_LEVEL>().
void TestEqePage::initTestCase()
{
    qRegisterMetaType<SpectrumCommon::LOG_LEVEL>("SpectrumCommon::LOG_LEVEL");
    qRegisterMetaType<SpectrumCommon::MEASURE_MODE>("SpectrumCommon::MEASURE_MODE");
    // Every message box the page raises is answered Ok at once, so no modal box halts the run.
    UiSeam::setBoxHandler([](const UiSeam::BoxRequest &) { return QMessageBox::Ok; });
}

void TestEqePage::defaults()
{
    Page p;
    QCOMPARE(p.page.size(), QSize(1155, 809));
    // The table tab, index 1, is the one shown at construction.
    QCOMPARE(p.w<QTabWidget>("tabWidgetEQE")->currentIndex(), 1);
    QCOMPARE(p.w<QTabWidget>("tabWidgetEQE")->tabText(0), QStringLiteral("曲线"));
    QCOMPARE(p.w<QTabWidget>("tabWidgetEQE")->tabText(1), QStringLiteral("表格"));
    QCOMPARE(p.w<QTabWidget>("tabWidget")->tabText(0), QStringLiteral("连续测量"));
    QVERIFY(p.w<QRadioButton>("rbVJ")->isChecked());
    QVERIFY(!p.w<QRadioButton>("rbJV")->isChecked());
    // The checked display button is the plot's mode: raw counts, not 扣暗光谱.
    QVERIFY(p.w<QRadioButton>("radioButtonSpectrum")->isChecked());
    QVERIFY(!p.w<QRadioButton>("radioButtonSpectrumDark")->isChecked());
    QVERIFY(p.w<QRadioButton>("radioButtonSpectrum")->group());
    // The group's button ids are the display-mode values, so the checked id equals
    // liveDisplayMode; displayModes relies on ids 5, 1 and 0.
    QCOMPARE(p.w<QRadioButton>("radioButtonSpectrum")->group()->checkedId(), p.page.liveDisplayMode());
    QCOMPARE(p.page.liveDisplayMode(), int(SpectrumCommon::MT_SCOPE));
    QVERIFY(p.w<QCheckBox>("cbEnableStage1")->isChecked());
    QVERIFY(!p.w<QCheckBox>("cbEnableStage1")->isEnabled());
    QVERIFY(!p.w<QCheckBox>("cbEnableStage2")->isChecked());
    QVERIFY(!p.w<QGroupBox>("gbStep2")->isEnabled());
    QVERIFY(!p.w<QCheckBox>("checkBoxAxisXYAuto")->isChecked());
    QCOMPARE(p.w<QToolButton>("toolButtonScanContinue")->text(), QStringLiteral("连续"));
    const QList<QPair<const char *, const char *>> texts = {
        {"lineEditArea", "4"},           {"lineEditStartWavelength", "400"},
        {"lineEditEndWavelength", "700"}, {"lineEditSMUStableTime", "200"},
        {"leStartVoltOrCurrent", "0.000"}, {"leStep", "0.1"},
        {"leStopVoltOrCurrent", "1"},    {"leLimit", "3.000"},
        {"leStartVoltOrCurrent2", "0.100"}, {"leStep2", "0.010"},
        {"leStopVoltOrCurrent2", "0.300"}, {"leLimit2", "1.000"}};
    for (const auto &t : texts) {
        QLineEdit *edit = p.w<QLineEdit>(t.first);
        QCOMPARE(edit->text(), QString::fromLatin1(t.second));
        // Each edit is a fixed 60 px with no validator and no mask, so the page receives whatever
        // text is typed.
        QCOMPARE(edit->minimumWidth(), 60);
        QCOMPARE(edit->maximumWidth(), 60);
        QVERIFY(!edit->validator());
        QVERIFY(edit->inputMask().isEmpty());
        // Only the sweep edits, whose names begin with "le", are checked for right alignment.
        if (QByteArray(t.first).startsWith("le"))
            QCOMPARE(edit->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    }
    // Current mode labels, set by the construction's mode switch.
    QCOMPARE(p.w<QLabel>("lbStartVoltOrCurrent")->text(), QStringLiteral("起始电流(mA)"));
    QCOMPARE(p.w<QLabel>("lbLimitCurrent2")->text(), QStringLiteral("限制电压(V)"));
    QCOMPARE(p.page.areaValue(), 4.0);
    // rbVJ is on by default, so the results table is in current order, with current first and
    // voltage second.
    QCOMPARE(p.page.resultsModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Curr(mA)"));
    QCOMPARE(p.page.resultsModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Volt(V)"));
    // Plots: the exitance plot is built but never placed.
    QVERIFY(!p.page.exitancePlotWidget()->parent());
    QCOMPARE(p.page.liveGraphItem()->name(), QStringLiteral("实时数据"));
    // The live graph's object name is the device name given to the constructor.
    QCOMPARE(p.page.liveGraphItem()->objectName(), QStringLiteral("SIM1"));
    QCOMPARE(p.page.jvTitleElement()->text(), QStringLiteral("电压vs电流密度"));
    QCOMPARE(p.page.peakTitleElement()->text(), QStringLiteral("峰值vs电流"));
    // The J–V plot has no rubber band, while the EQE plot zooms with one; backwardRubberBands
    // depends on both.
    QCOMPARE(p.page.jvPlotWidget()->selectionRectMode(), QCP::srmNone);
    QCOMPARE(p.page.eqePlotWidget()->selectionRectMode(), QCP::srmZoom);
    QCOMPARE(p.page.luminancePlotWidget()->graph(0)->objectName(), QStringLiteral("LJCurve"));
    // The current-mode peak range; after a switch to voltage it becomes 0..20, as the mode-switch
    // tests show.
    QCOMPARE(p.page.peakPlotWidget()->xAxis->range(), QCPRange(0, 1000));
    QCOMPARE(p.page.livePlotWidget()->xAxis->range(), QCPRange(0, 2048));
    // With no wavelengths yet, the preset x range matches the live plot's 0..2048.
    QCOMPARE(p.page.presetX(), qMakePair(0.0, 2048.0));
    // The first menu action is the one presetThroughDialog triggers to open the preset dialog.
    QCOMPARE(p.page.customMenu()->actions().value(0)->text(), QStringLiteral("编辑"));
    QVERIFY(!p.w<QToolButton>("toolButtonAxisYAuto")->property("icon").value<QIcon>().isNull());
}

void TestEqePage::stage2Toggle()
{
    Page p;
    QCheckBox *stage2 = p.w<QCheckBox>("cbEnableStage2");
    stage2->setChecked(true);
    QVERIFY(p.w<QGroupBox>("gbStep2")->isEnabled());
    p.w<QLineEdit>("leStep2")->setText(QStringLiteral("0.07"));
    // Turning stage 2 off only disables its group; the typed step survives.
    stage2->setChecked(false);
    QVERIFY(!p.w<QGroupBox>("gbStep2")->isEnabled());
    QCOMPARE(p.w<QLineEdit>("leStep2")->text(), QStringLiteral("0.07"));
}

void TestEqePage::slotsBoundByName()
{
    Page p;
    // setText alone reaches the page's slots here, because they are connected by name rather than
    // called.
    p.w<QLineEdit>("lineEditArea")->setText(QStringLiteral("2.5"));
    QCOMPARE(p.page.areaValue(), 2.5);
    p.w<QLineEdit>("leStartVoltOrCurrent")->setText(QStringLiteral("0"));
    p.w<QLineEdit>("leStopVoltOrCurrent")->setText(QStringLiteral("5"));
    // Start 0 and stop 5 in current mode set the J–V x range to 0..5.
    QCOMPARE(p.page.jvPlotWidget()->xAxis->range(), QCPRange(0, 5));
    // setChecked emits toggled, which reaches on_rbJV_toggled by name and relabels the step.
    p.w<QRadioButton>("rbJV")->setChecked(true);
    QCOMPARE(p.w<QLabel>("lbStep")->text(), QStringLiteral("步进电压(V)"));
    p.page.setWavelengths(ramp(11, 395, 10)); // 395..495
    p.w<QLineEdit>("lineEditEndWavelength")->setText(QStringLiteral("450"));
    p.windows.clear();
    // setText does not emit editingFinished, so the signal is emitted by hand to reach the slot.
    emit p.w<QLineEdit>("lineEditEndWavelength")->editingFinished();
    QCOMPARE(p.windows.count(), 1);
    // The third argument is the end index; 450 nm lies halfway between pixel 5 (445) and pixel 6
    // (455), and index 5 comes back.
    QCOMPARE(p.windows.at(0).at(2).toInt(), 5);
}

void TestEqePage::fits_data()
{
    QTest::addColumn<QVector<double>>("keys");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QCPRange>("x");
    QTest::addColumn<QCPRange>("y");
    // Rows that expect ux and uy expect the fit to leave both axes as they were.
    const QCPRange ux(-7, 7), uy(-70, 70); // the ranges before the fit
    // Three points span 2 in x and get 1% of that on each side (0.98..3.02); y spans 10 and gets
    // 10% on each side (9..21).
    QTest::newRow("three points") << QVector<double>{1, 2, 3} << QVector<double>{10, 20, 15}
                                  << QCPRange(0.98, 3.02) << QCPRange(9, 21);
    // A single point gets half its own magnitude on each side: key 4 gives 2..6 and value 6 gives
    // 3..9.
    QTest::newRow("one point") << QVector<double>{4} << QVector<double>{6} << QCPRange(2, 6) << QCPRange(3, 9);
    QTest::newRow("one point at 0") << QVector<double>{0} << QVector<double>{0} << ux << uy;
    // Negative values follow the same rule by magnitude: −4 ± 2 gives −6..−2.
    QTest::newRow("one negative value") << QVector<double>{1} << QVector<double>{-4} << QCPRange(0.5, 1.5)
                                        << QCPRange(-6, -2);
    // Only keys 1 and 4 with values 10 and 20 remain, so x spans 3 plus 0.03 on each side, and y
    // is 9..21 as before.
    QTest::newRow("values not finite left out")
        << QVector<double>{1, 2, 3, 4} << QVector<double>{10, kInf, kNaN, 20} << QCPRange(0.97, 4.03)
        << QCPRange(9, 21);
    QTest::newRow("keys not finite left out")
        << QVector<double>{1, kInf, 3} << QVector<double>{10, 15, 20} << QCPRange(0.98, 3.02) << QCPRange(9, 21);
    QTest::newRow("nothing finite") << QVector<double>{kNaN} << QVector<double>{kInf} << ux << uy;
    QTest::newRow("empty plot") << QVector<double>{} << QVector<double>{} << ux << uy;
}

void TestEqePage::fits()
{
    QFETCH(QVector<double>, keys);
    QFETCH(QVector<double>, values);
    QFETCH(QCPRange, x);
    QFETCH(QCPRange, y);
    Page p;
    // A bare plot outside the page, which shows that fitAxesToData works on whatever plot it is
    // given.
    QCustomPlot plot;
    plot.xAxis->setRange(-7, 7);
    plot.yAxis->setRange(-70, 70);
    // The empty row adds no graph at all, so the fit sees a plot with no graphs.
    if (!keys.isEmpty())
        plot.addGraph()->setData(keys, values);
    p.page.fitAxesToData(&plot, true, true);
    QVERIFY2(near(plot.xAxis->range().lower, x.lower) && near(plot.xAxis->range().upper, x.upper),
             qPrintable(QStringLiteral("x %1 %2").arg(plot.xAxis->range().lower).arg(plot.xAxis->range().upper)));
    QVERIFY2(near(plot.yAxis->range().lower, y.lower) && near(plot.yAxis->range().upper, y.upper),
             qPrintable(QStringLiteral("y %1 %2").arg(plot.yAxis->range().lower).arg(plot.yAxis->range().upper)));
}

void TestEqePage::liveAutoScale_data()
{
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QCPRange>("view");
    QTest::addColumn<QCPRange>("yAuto");
    QTest::addColumn<QCPRange>("xyAuto");
    // The y range set before each scaling; rows that expect it expect no change.
    const QCPRange before(0, 200000);
    // Wavelengths 400..409, values 100 + 10 i (i = 0..9), 900 at i = 7.
    QTest::newRow("empty graph") << true << QCPRange(400, 409) << before << before;
    // Pixels 402..405 hold 120..150; a span of 30 plus 10% on each side gives 117..153.
    QTest::newRow("part in view") << false << QCPRange(402, 405) << QCPRange(117, 153) << QCPRange(117, 153);
    // No key in view: Y auto takes first index 0 and the last index, so it fits
    // to all; XY auto takes the one nearest pixel, a range of no width.
    QTest::newRow("no key in view") << false << QCPRange(1000, 2000) << QCPRange(20, 980) << before;
}

void TestEqePage::liveAutoScale()
{
    QFETCH(bool, empty);
    QFETCH(QCPRange, view);
    QFETCH(QCPRange, yAuto);
    QFETCH(QCPRange, xyAuto);
    Page p;
    // Ten pixels at 400..409 nm, one per nanometre.
    p.page.setWavelengths(ramp(10, 400, 1));
    QVector<double> values = ramp(10, 100, 10);
    values[7] = 900;
    // Clearing the wavelengths again leaves the live graph with no keys for the "empty graph" row.
    if (empty)
        p.page.setWavelengths({});
    // The same array goes into scope, dark and power, so every display mode shows it.
    p.feed(values, values, values);
    QCustomPlot *plot = p.page.livePlotWidget();
    plot->xAxis->setRange(view);
    plot->yAxis->setRange(0, 200000);
    // XY auto is called directly first; y is reset before the Y-auto button so the two results are
    // independent.
    p.page.autoScaleLiveXY(plot);
    QVERIFY(near(plot->yAxis->range().lower, xyAuto.lower) && near(plot->yAxis->range().upper, xyAuto.upper));
    plot->yAxis->setRange(0, 200000);
    QTest::mouseClick(p.w<QToolButton>("toolButtonAxisYAuto"), Qt::LeftButton);
    QVERIFY2(near(plot->yAxis->range().lower, yAuto.lower) && near(plot->yAxis->range().upper, yAuto.upper),
             qPrintable(QStringLiteral("%1 %2").arg(plot->yAxis->range().lower).arg(plot->yAxis->range().upper)));
    // Neither scaling moves x.
    QCOMPARE(plot->xAxis->range(), view);
}

void TestEqePage::displayModes()
{
    Page p;
    p.page.setWavelengths(ramp(4, 500, 1));
    QCPGraph *live = p.page.liveGraphItem();
    auto values = [live] {
        QVector<double> v;
        for (auto it = live->data()->constBegin(); it != live->data()->constEnd(); ++it)
            v << it->value;
        return v;
    };
    QCustomPlot *plot = p.page.livePlotWidget();
    // Each case holds the button to click, the mode id it should set, the y-axis title and the
    // default y range for that mode.
    struct Case
    {
        const char *button;
        int mode;
        QString title;
        QCPRange y;
    };
    const QList<Case> cases = {
        {"radioButtonOpticalPower", 5, QStringLiteral("Power[uW]"), QCPRange(0, 10)},
        {"radioButtonSpectrumDark", 1, QStringLiteral("Scope - Dark[ADC Counts]"), QCPRange(0, 200000)},
        {"radioButtonSpectrum", 0, QStringLiteral("Scope[ADC Counts]"), QCPRange(0, 200000)},
    };
    // Nothing stored yet: zeros over the wavelengths.
    for (const Case &c : cases) {
        QTest::mouseClick(p.w<QRadioButton>(c.button), Qt::LeftButton);
        QCOMPARE(p.page.liveDisplayMode(), c.mode);
        QCOMPARE(plot->yAxis->label(), c.title);
        QCOMPARE(plot->yAxis->range(), c.y);
        QCOMPARE(values(), QVector<double>(4, 0.0));
    }
    // Scope 1..4, dark 5..8 and an empty power spectrum; the spectrum mode from the last case is
    // still selected.
    p.feed({1, 2, 3, 4}, {5, 6, 7, 8}, {});
    QCOMPARE(values(), (QVector<double>{1, 2, 3, 4}));
    QTest::mouseClick(p.w<QRadioButton>("radioButtonSpectrumDark"), Qt::LeftButton);
    // The dark mode shows the dark array exactly as fed.
    QCOMPARE(values(), (QVector<double>{5, 6, 7, 8}));
    // An empty power spectrum shows zeros.
    QTest::mouseClick(p.w<QRadioButton>("radioButtonOpticalPower"), Qt::LeftButton);
    QCOMPARE(values(), QVector<double>(4, 0.0));
}

void TestEqePage::defaultAndCustomViews()
{
    Page p;
    QCustomPlot *plot = p.page.livePlotWidget();
    // Before any wavelength the default view leaves x alone.
    plot->xAxis->setRange(10, 20);
    QTest::mouseClick(p.w<QToolButton>("toolButtonAxisDefault"), Qt::LeftButton);
    QCOMPARE(plot->xAxis->range(), QCPRange(10, 20));
    p.page.setWavelengths(ramp(5, 350, 100)); // 350..750
    // With no user preset, the preset x range follows the new wavelengths.
    QCOMPARE(p.page.presetX(), qMakePair(350.0, 750.0));
    // Each tuple holds a button, the y range of the default view and the y range of the custom
    // view; only the power mode differs between the two, 0..100 against 0..10.
    const QList<std::tuple<const char *, QCPRange, QCPRange>> cases = {
        std::make_tuple("radioButtonSpectrum", QCPRange(0, 200000), QCPRange(0, 200000)),
        std::make_tuple("radioButtonSpectrumDark", QCPRange(0, 200000), QCPRange(0, 200000)),
        std::make_tuple("radioButtonOpticalPower", QCPRange(0, 100), QCPRange(0, 10)),
    };
    for (const auto &c : cases) {
        QTest::mouseClick(p.w<QRadioButton>(std::get<0>(c)), Qt::LeftButton);
        plot->xAxis->setRange(1, 2);
        plot->yAxis->setRange(1, 2);
        QTest::mouseClick(p.w<QToolButton>("toolButtonAxisDefault"), Qt::LeftButton);
        QCOMPARE(plot->xAxis->range(), QCPRange(350, 750));
        QCOMPARE(plot->yAxis->range(), std::get<1>(c));
        plot->xAxis->setRange(1, 2);
        plot->yAxis->setRange(1, 2);
        // The custom view is reached through its by-name slot, called directly.
        p.page.on_toolButtonAxisCustom_clicked();
        QCOMPARE(plot->xAxis->range(), QCPRange(350, 750));
        QCOMPARE(plot->yAxis->range(), std::get<2>(c));
    }
}

namespace {
// Opens the dialog from the menu action, checks how it is shown, enters the
// limits and presses OK.
void presetThroughDialog(Page &p, double x0, double x1, double y0, double y1)
{
    // The first menu action opens the dialog as a child of the page, which is how findChild then
    // finds it.
    p.page.customMenu()->actions().at(0)->trigger();
    auto *dialog = p.page.findChild<GraphPresetSettingsDialog *>();
    // A failure here returns from this helper only; the test that called it goes on.
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("更改图形预设比例"));
    QVERIFY(dialog->isModal());
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    const QList<QPair<const char *, double>> boxes = {{"doubleSpinBoxWavelengthMin", x0},
                                                      {"doubleSpinBoxWavelengthMax", x1},
                                                      {"doubleSpinBoxYAxisMin", y0},
                                                      {"doubleSpinBoxYAxisMax", y1}};
    for (const auto &b : boxes)
        dialog->findChild<QDoubleSpinBox *>(QString::fromLatin1(b.first))->setValue(b.second);
    // The guard turns null once the dialog is deleted after OK closes it.
    QPointer<GraphPresetSettingsDialog> guard(dialog);
    QTest::mouseClick(dialog->findChild<QToolButton *>(QStringLiteral("toolButtonPresetScaleOK")), Qt::LeftButton);
    // The deferred delete needs the event loop, hence QTRY rather than a plain check.
    QTRY_VERIFY(!guard);
}
} // namespace

void TestEqePage::presetDialog()
{
    Page p;
    p.page.setWavelengths(ramp(5, 350, 100));
    QCustomPlot *plot = p.page.livePlotWidget();
    QTest::mouseClick(p.w<QRadioButton>("radioButtonSpectrumDark"), Qt::LeftButton);
    presetThroughDialog(p, 400, 600, 10, 5000);
    // The preset is applied at once to the mode that is shown, here the dark mode.
    QCOMPARE(plot->xAxis->range(), QCPRange(400, 600));
    QCOMPARE(plot->yAxis->range(), QCPRange(10, 5000));
    QTest::mouseClick(p.w<QRadioButton>("radioButtonSpectrum"), Qt::LeftButton);
    // Switching mode restores that mode's own y preset, so y presets are kept per mode.
    QCOMPARE(plot->yAxis->range(), QCPRange(0, 200000));
    presetThroughDialog(p, 420, 620, 20, 3000);
    QTest::mouseClick(p.w<QRadioButton>("radioButtonSpectrumDark"), Qt::LeftButton);
    QCOMPARE(plot->yAxis->range(), QCPRange(10, 5000));
    p.page.on_toolButtonAxisCustom_clicked();
    // The custom view in the dark mode takes the x range set last (from the spectrum mode) but
    // keeps the dark mode's y, so x is shared across modes while y is not.
    QCOMPARE(plot->xAxis->range(), QCPRange(420, 620));
    QCOMPARE(plot->yAxis->range(), QCPRange(10, 5000));
    QTest::mouseClick(p.w<QRadioButton>("radioButtonSpectrum"), Qt::LeftButton);
    p.page.on_toolButtonAxisCustom_clicked();
    QCOMPARE(plot->yAxis->range(), QCPRange(20, 3000));
    // A user preset survives new wavelengths.
    p.page.setWavelengths(ramp(5, 300, 100));
    // Unlike at construction, new wavelengths no longer move the preset x once the user has set
    // one.
    QCOMPARE(p.page.presetX(), qMakePair(420.0, 620.0));
}

void TestEqePage::backwardRubberBands()
{
    Page p;
    p.page.setWavelengths(ramp(5, 350, 100));
    // The plots must be shown and laid out to take the synthetic mouse events.
    p.showPlots();
    // jvPlot has no rubber band: nothing moves.
    QCustomPlot *jv = p.page.jvPlotWidget();
    const QCPRange jvX = jv->xAxis->range(), jvY = jv->yAxis->range();
    p.page.onRetVoltageAndCurrent(2.0, 0.001);
    // A reading plus an empty zero-width point puts data on the J–V graph; the ranges are then put
    // back so that any later move can only come from the drag.
    p.page.computePoint(0, 0, 4, {}, {}, {});
    jv->xAxis->setRange(jvX);
    jv->yAxis->setRange(jvY);
    dragBackward(jv);
    QCOMPARE(jv->xAxis->range(), jvX);
    QCOMPARE(jv->yAxis->range(), jvY);
    // eqePlot fits its data again.
    QCustomPlot *eqe = p.page.eqePlotWidget();
    eqe->graph(0)->setData({1, 2, 3}, {10, 20, 15});
    eqe->xAxis->setRange(-50, 50);
    eqe->yAxis->setRange(-50, 50);
    dragBackward(eqe);
    // The backward drag refits the EQE data with the same padding as the "three points" fits row.
    QVERIFY(near(eqe->xAxis->range().lower, 0.98) && near(eqe->xAxis->range().upper, 3.02));
    QVERIFY(near(eqe->yAxis->range().lower, 9) && near(eqe->yAxis->range().upper, 21));
    // The live plot returns to its default view.
    QCustomPlot *live = p.page.livePlotWidget();
    live->xAxis->setRange(400, 410);
    live->yAxis->setRange(5, 6);
    dragBackward(live);
    // The live plot goes back to the full wavelength range and the spectrum mode's default y.
    QCOMPARE(live->xAxis->range(), QCPRange(350, 750));
    QCOMPARE(live->yAxis->range(), QCPRange(0, 200000));
}

void TestEqePage::wavelengthWindow_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<int>("endIndex");
    // Wavelengths 350, 360, ..., 800 (index i at 350 + 10 i); defaults give 5 and 35.
    QTest::newRow("400 to 650") << "400" << "650" << QString() << 5 << 30;
    // 404 rounds to the 400 nm pixel (5), and 656 to the 660 nm pixel (31).
    QTest::newRow("nearest pixels") << "404" << "656" << QString() << 5 << 31;
    QTest::newRow("reversed") << "650" << "400" << QStringLiteral("输入起始波长应小于终止波长,请重新输入") << 5 << 35;
    QTest::newRow("equal") << "500" << "500" << QStringLiteral("输入起始波长应小于终止波长,请重新输入") << 5 << 35;
    QTest::newRow("start below first") << "300" << "650" << QStringLiteral("输入起始波长应大于波长起始点,请重新输入") << 5 << 35;
    QTest::newRow("end above last") << "400" << "900" << QStringLiteral("输入终止波长应小于波长终止点,请重新输入") << 5 << 35;
    // When both ends are out of range, only the start's warning is given.
    QTest::newRow("both out: start first") << "300" << "900" << QStringLiteral("输入起始波长应大于波长起始点,请重新输入") << 5 << 35;
}

void TestEqePage::wavelengthWindow()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, message);
    QFETCH(int, startIndex);
    QFETCH(int, endIndex);
    Page p;
    // Forty-six pixels, 350..800 nm.
    p.page.setWavelengths(ramp(46, 350, 10));
    QCOMPARE(p.windows.count(), 1);
    // Setting wavelengths emits the window once from the default edits, 400 and 700, which give
    // indices 5 and 35.
    QCOMPARE(p.windows.at(0), (QList<QVariant>{QStringLiteral("SIM1"), 5, 35}));
    p.logs.clear();
    p.w<QLineEdit>("lineEditStartWavelength")->setText(start);
    p.w<QLineEdit>("lineEditEndWavelength")->setText(end);
    // The slot is called directly because setText does not emit editingFinished.
    p.page.on_lineEditEndWavelength_editingFinished();
    if (message.isEmpty()) {
        QCOMPARE(p.logs.count(), 0);
        QCOMPARE(p.windows.count(), 2);
        QCOMPARE(p.windows.at(1), (QList<QVariant>{QStringLiteral("SIM1"), startIndex, endIndex}));
    } else {
        QCOMPARE(p.messages(), QStringList{message});
        QCOMPARE(p.logs.at(0).at(0).value<SpectrumCommon::LOG_LEVEL>(), SpectrumCommon::LL_WARNING);
        QCOMPARE(p.logs.at(0).at(1).toString(), QStringLiteral("SIM1"));
        QCOMPARE(p.windows.count(), 1);
    }
    // After a rejection the indices keep the defaults 5 and 35.
    QCOMPARE(p.page.windowStartIndex(), startIndex);
    QCOMPARE(p.page.windowEndIndex(), endIndex);
    // The window never narrows the plots, which keep the full 350..800.
    QCOMPARE(p.page.spectraPlotWidget()->xAxis->range(), QCPRange(350, 800));
    QCOMPARE(p.page.livePlotWidget()->xAxis->range(), QCPRange(350, 800));
}

void TestEqePage::windowWithoutWavelengths()
{
    Page p;
    p.logs.clear();
    p.page.setWavelengths({});
    p.page.on_lineEditEndWavelength_editingFinished();
    // With no wavelengths, the slot does nothing at all: it emits no window, logs no warning and
    // leaves the axis alone.
    QCOMPARE(p.windows.count(), 0);
    QCOMPARE(p.logs.count(), 0);
    QCOMPARE(p.page.windowStartIndex(), 0);
    QCOMPARE(p.page.livePlotWidget()->xAxis->range(), QCPRange(0, 2048));
}

void TestEqePage::updateAnswersWithRecordMode()
{
    Page p;
    QSignalSpy answers(&p.page, &SpectrumEQEForm::dataProcessed);
    SpectrumCommon::device_info info;
    info.measure_mode = SpectrumCommon::MM_CONTINUE;
    info.chromaticity_x = 0.31;
    p.page.onUpdateData(info);
    info.measure_mode = SpectrumCommon::MM_STOP;
    p.page.onUpdateData(info);
    // Each update answers once, with the page's name and the update's own measure mode.
    QCOMPARE(answers.count(), 2);
    QCOMPARE(answers.at(0).at(0).toString(), QStringLiteral("EQE"));
    QCOMPARE(answers.at(0).at(1).toInt(), int(SpectrumCommon::MM_CONTINUE));
    QCOMPARE(answers.at(1).at(1).toInt(), int(SpectrumCommon::MM_STOP));
}

void TestEqePage::reading()
{
    Page p;
    // ignoreMessage also requires that this exact info line appear; if it does not, the test
    // fails.
    QTest::ignoreMessage(QtInfoMsg, "获取到电压值:2.500V, 电流值:1000.000uA");
    p.page.onRetVoltageAndCurrent(2.5, 0.001);
    // A reading of 2.5 and 0.001 reads back as 2500 and 1.0, and with the default area of 4 the
    // density reads 25.
    QCOMPARE(p.page.pointVoltageValue(), 2500.0);
    QCOMPARE(p.page.pointCurrentValue(), 1.0);
    QCOMPARE(p.page.currentDensityValue(), 25.0);
}

void TestEqePage::modeSwitchWithoutSmu()
{
    Page p;
    p.logs.clear();
    // Checking rbJV also turns rbVJ off, yet only one warning is logged.
    p.w<QRadioButton>("rbJV")->setChecked(true);
    // Only the button switched on acts; it relabels and warns once.
    QCOMPARE(p.messages(), QStringList{QStringLiteral("源表通讯异常")});
    const QList<QPair<const char *, const char *>> labels = {
        {"lbStartVoltOrCurrent", "起始电压(V)"}, {"lbStopVoltOrCurrent", "终止电压(V)"},
        {"lbStep", "步进电压(V)"},               {"lbLimitCurrent", "限制电流(mA)"},
        {"lbStartVoltOrCurrent2", "起始电压(V)"}, {"lbStopVoltOrCurrent2", "终止电压(V)"},
        {"lbStep2", "步进电压(V)"},              {"lbLimitCurrent2", "限制电流(mA)"}};
    for (const auto &l : labels)
        QCOMPARE(p.w<QLabel>(l.first)->text(), QString::fromUtf8(l.second));
    QCOMPARE(p.page.jvTitleElement()->text(), QStringLiteral("电流密度vs电压"));
    QCOMPARE(p.page.peakTitleElement()->text(), QStringLiteral("峰值vs电压"));
    QCOMPARE(p.page.jvPlotWidget()->xAxis->label(), QStringLiteral("Volt(V)"));
    QCOMPARE(p.page.jvPlotWidget()->yAxis->label(), QString::fromUtf8("J(mA/cm\u00b2)"));
    QCOMPARE(p.page.jvPlotWidget()->xAxis->range(), QCPRange(-1, 20));
    QCOMPARE(p.page.peakPlotWidget()->xAxis->label(), QStringLiteral("电压(V)"));
    QCOMPARE(p.page.peakPlotWidget()->xAxis->range(), QCPRange(0, 20));
    QCOMPARE(p.page.resultsModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Volt(V)"));
    QCOMPARE(p.page.resultsModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Curr(mA)"));
    p.logs.clear();
    // An off-toggle called on its own logs nothing, because only the button turned on acts.
    p.page.on_rbVJ_toggled(false);
    QCOMPARE(p.logs.count(), 0);
}

namespace {
// λ 500..504 nm, P 1 2 3 2 1, V .3 .5 .6 .5 .3, window 0..4, area 4, 2.5 V / 1 mA.
struct FigureFixture
{
    Page p;
    QVector<double> lambda{500, 501, 502, 503, 504};
    QVector<double> power{1, 2, 3, 2, 1};
    QVector<double> v{0.3, 0.5, 0.6, 0.5, 0.3};
    // The reading is in place before any computePoint, because the current density and EQE use it.
    FigureFixture() { p.page.onRetVoltageAndCurrent(2.5, 0.001); }
};
} // namespace

void TestEqePage::pointFigures()
{
    FigureFixture f;
    // The arguments are the window's first and end pixels, the area, and then the wavelengths,
    // power and luminous-efficiency arrays.
    f.p.page.computePoint(0, 4, 4, f.lambda, f.power, f.v);
    QCOMPARE(f.p.page.currentDensityValue(), 25.0);
    // 4.1 is the Σ V·P·Δλ the luminance follows from; the formula is 683 / (4π) times that sum.
    QVERIFY(near(f.p.page.luminanceValue(), 683.0 / (4 * 3.141592653589793) * 4.1));
    QVERIFY(std::fabs(f.p.page.luminanceValue() - 222.840793570) < 1e-8);
    QVERIFY(near(f.p.page.radiantExitanceValue(), 2.0));
    // Pixel 2 holds the largest power (3), at 502 nm.
    QCOMPARE(f.p.page.peakWavelengthValue(), 502.0);
    QVERIFY(std::fabs(f.p.page.eqeValue() - 0.324076097) < 1e-8);
    // One point on each result graph; the J–V point in current mode is (J, V).
    QCOMPARE(f.p.page.jvPlotWidget()->graph(0)->dataCount(), 1);
    // In current mode the J–V point is (J, V): key 25, value 2.5.
    QCOMPARE(f.p.page.jvPlotWidget()->graph(0)->data()->at(0)->key, 25.0);
    QCOMPARE(f.p.page.jvPlotWidget()->graph(0)->data()->at(0)->value, 2.5);
    // The peak graph's key is the current reading, 1.0.
    QCOMPARE(f.p.page.peakPlotWidget()->graph(0)->data()->at(0)->key, 1.0);
    QCOMPARE(f.p.page.exitancePlotWidget()->graph(0)->data()->at(0)->value, f.p.page.radiantExitanceValue());
    // The peak range leaves out the window's end.
    f.power[4] = 5;
    f.p.page.computePoint(0, 4, 4, f.lambda, f.power, f.v);
    QCOMPARE(f.p.page.peakWavelengthValue(), 502.0);
    // Each computePoint appends a point, so the second call makes two.
    QCOMPARE(f.p.page.luminancePlotWidget()->graph(0)->dataCount(), 2);
}

void TestEqePage::pointEdges_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("e");
    QTest::addColumn<bool>("emptyPower");
    QTest::addColumn<int>("luminousLength"); // -1: the whole table
    QTest::addColumn<double>("peak");
    QTest::addColumn<int>("peakPoints");
    QTest::addColumn<double>("s2"); // Σ V P Δλ the luminance follows from
    // When e is below a, no pixel counts, so the previous call's 7 nm peak stays.
    QTest::newRow("e below a") << 3 << 1 << false << -1 << 7.0 << 0 << 0.0;
    QTest::newRow("e equal a") << 2 << 2 << false << -1 << 7.0 << 0 << 0.0;
    QTest::newRow("empty power") << 0 << 4 << true << -1 << 7.0 << 0 << 0.0;
    // The peak comes from pixel 3 (503 nm), while the sum 0.3·1 matches pixel 4's V and P.
    QTest::newRow("one-pixel peak range") << 3 << 4 << false << -1 << 503.0 << 1 << 0.3 * 1;
    // Only pixels present in all three arrays count, for the peak as for the sums.
    QTest::newRow("empty luminous table") << 0 << 4 << false << 0 << 7.0 << 0 << 0.0;
    // With V cut to two entries, the peak is taken from pixels 0..1 (501 nm at P = 2), and the sum
    // 0.5·2 matches pixel 1.
    QTest::newRow("luminous table shorter than the peak") << 0 << 4 << false << 2 << 501.0 << 1 << 0.5 * 2;
}

void TestEqePage::pointEdges()
{
    QFETCH(int, a);
    QFETCH(int, e);
    QFETCH(bool, emptyPower);
    QFETCH(int, luminousLength);
    QFETCH(double, peak);
    QFETCH(int, peakPoints);
    QFETCH(double, s2);
    FigureFixture f;
    // A previous peak of 7 nm stays when the range holds no pixel.
    f.p.page.computePoint(0, 1, 4, {7, 8}, {1, 0}, {1, 1});
    f.p.page.computePoint(a, e, 4, f.lambda, emptyPower ? QVector<double>() : f.power,
                          luminousLength < 0 ? f.v : f.v.mid(0, luminousLength));
    // When no pixel counts, the luminance, exitance and EQE all read 0.
    if (peakPoints == 0) {
        QCOMPARE(f.p.page.luminanceValue(), 0.0);
        QCOMPARE(f.p.page.radiantExitanceValue(), 0.0);
        QCOMPARE(f.p.page.eqeValue(), 0.0);
    }
    QVERIFY(near(f.p.page.luminanceValue(), 683.0 / (4 * 3.141592653589793) * s2));
    QCOMPARE(f.p.page.peakWavelengthValue(), peak);
    // The earlier point plus one more for each call that found a peak.
    QCOMPARE(f.p.page.peakPlotWidget()->graph(0)->dataCount(), 1 + peakPoints);
}

void TestEqePage::eqeBounds_data()
{
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("expected");
    // S3 = 1000 * 1 * 1 (one pixel at 1000 nm, 1 µW, Δλ 1): EQE = 0.080656071960579 / I.
    const double k = 8.0656071960579e-7 * 1000 * 100;
    QTest::newRow("exactly 100 stays") << k / 100 << 100.0;
    // An EQE of 100.5 is reported as 0, while exactly 100 is kept.
    QTest::newRow("above 100") << k / 100.5 << 0.0;
    QTest::newRow("negative current") << -0.001 << 0.0;
    QTest::newRow("no current") << 0.0 << 0.0;
    QTest::newRow("ordinary") << k / 20 << 20.0;
}

void TestEqePage::eqeBounds()
{
    QFETCH(double, current);
    QFETCH(double, expected);
    Page p;
    // The reading takes amperes (0.001 reads back as 1.0), so the row's current is divided by
    // 1000.
    p.page.onRetVoltageAndCurrent(1.0, current / 1000);
    // Pixel 0 weighs nothing (P = 0), which leaves one pixel at 1000 nm carrying 1 µW; V is zero
    // throughout, so the luminance is 0.
    p.page.computePoint(0, 1, 1, {999, 1000}, {0, 1}, {0, 0});
    QVERIFY2(near(p.page.eqeValue(), expected), qPrintable(QString::number(p.page.eqeValue(), 'g', 17)));
}

void TestEqePage::resultRows_data()
{
    QTest::addColumn<bool>("voltageMode");
    QTest::addColumn<QStringList>("row");
    QTest::newRow("voltage sweep")
        << true
        << QStringList{"2.50000", "1.00000", "25.000000000", "222.84", "2.00", "0.32", "0.00", "0.00", "502.00"};
    QTest::newRow("current sweep")
        << false
        << QStringList{"1.000000000", "2.50000", "25.000000000", "222.84", "2.00", "0.32", "0.00", "0.00", "502.00"};
}

void TestEqePage::resultRows()
{
    QFETCH(bool, voltageMode);
    QFETCH(QStringList, row);
    FigureFixture f;
    f.p.w<QRadioButton>(voltageMode ? "rbJV" : "rbVJ")->setChecked(true);
    f.p.page.computePoint(0, 4, 4, f.lambda, f.power, f.v);
    f.p.page.appendResultRow();
    // Two rows are appended from the same point, and both must match.
    f.p.page.appendResultRow();
    EQETableView *model = f.p.page.resultsModel();
    QCOMPARE(model->rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        QStringList texts;
        for (int c = 0; c < 9; ++c)
            texts << model->data(model->index(r, c)).toString();
        QCOMPARE(texts, row);
    }
    // A cell in row 3 of an empty table makes rows 0 to 3.
    f.p.page.on_toolButtonEQEClear_clicked();
    // Writing row 3 of an empty table grows it to four rows, and rows 0..2 stay empty.
    f.p.page.setTableCell(f.p.w<QTableView>("tableViewEQERecords"), 3, 2, QStringLiteral("x"));
    // Column 9 is past the nine columns 0..8, so this write adds nothing.
    f.p.page.setTableCell(f.p.w<QTableView>("tableViewEQERecords"), 0, 9, QStringLiteral("ignored"));
    QCOMPARE(model->rowCount(), 4);
    QCOMPARE(model->data(model->index(3, 2)).toString(), QStringLiteral("x"));
    QCOMPARE(model->data(model->index(0, 2)).toString(), QString());
}

void TestEqePage::curveColours()
{
    Page p;
    p.page.setWavelengths({500, 501, 502});
    // The name keeps two decimals, 0.12, and the object name adds "Volt_".
    p.page.addSpectrumCurve(0.1234);
    QCustomPlot *plot = p.page.spectraPlotWidget();
    QCOMPARE(plot->graph(0)->name(), QStringLiteral("0.12"));
    QCOMPARE(plot->graph(0)->objectName(), QStringLiteral("Volt_0.12"));
    // Zeros when the power spectrum is empty.
    QCOMPARE(plot->graph(0)->dataCount(), 3);
    QCOMPARE(plot->graph(0)->data()->at(2)->value, 0.0);
    const PresetRgb c0 = presetCurveColor(0);
    QCOMPARE(plot->graph(0)->pen().color(), QColor(c0.red, c0.green, c0.blue));
    // Adds curves 1..131, for 132 in all.
    for (int i = 1; i < 132; ++i)
        p.page.addSpectrumCurve(i);
    // Index 130 is drawn black, and index 131 starts again at preset colour 0.
    QCOMPARE(plot->graph(130)->pen().color(), QColor(Qt::black));
    QCOMPARE(plot->graph(131)->pen().color(), QColor(c0.red, c0.green, c0.blue));
}

void TestEqePage::reportTable_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("no rows") << 0;
    QTest::newRow("three rows") << 3;
}

void TestEqePage::reportTable()
{
    QFETCH(int, rows);
    Page p;
    // Each row gets a value in column 0 only.
    for (int r = 0; r < rows; ++r)
        p.page.setTableCell(p.w<QTableView>("tableViewEQERecords"), r, 0, QStringLiteral("v"));
    // A white canvas, so any pixel still white was left unpainted by the report.
    QImage image(2000, 4000, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The report logs its row count and the nine columns; the message must appear.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("row:%1 col:9").arg(rows)));
    p.page.paintReport(static_cast<QPaintDevice *>(&image));
    // The picture is the frame laid out for it; the table starts below twice its height.
    const int top = 2 * p.page.plotFrame()->height() + 1060;
    // P = 2000 / 9 = 222 in integers: frame 1998 wide, 40 + 40 R high.
    const QRgb black = qRgb(0, 0, 0);
    const int bottom = top + 40 + 40 * rows;
    // The frame's right edge is at x 1998; 1999 is left white.
    QCOMPARE(image.pixel(1998, top + 20), black);
    QCOMPARE(image.pixel(1999, top + 20), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(222, top + 5), black);  // first column separator
    QCOMPARE(image.pixel(1776, top + 5), black); // last one, at 8 x 222
    // The table's bottom line, with two pixels below it still white.
    QCOMPARE(image.pixel(1000, bottom), black);
    QCOMPARE(image.pixel(1000, bottom + 2), qRgb(255, 255, 255));
    // One horizontal line at each row boundary, sampled near the right edge.
    for (int i = 1; i <= rows; ++i)
        QCOMPARE(image.pixel(1990, top + 40 * i), black);
}

// QTEST_MAIN builds the application and runs each private slot in turn; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestEqePage)
#include "tst_eqepage.moc"
