/*
 * Checks LEDLifeTestForm through its widgets, its five-row plot and its slots, building a fresh
 * LifeTestPage for each test. The sections follow the page: layout and texts, plot set-up and how
 * axes follow each other, watched points and the figures computed from a spectrum, the range rule
 * behind scaling, the tracer read-out, and the view buttons. Most expectations are exact numbers
 * traced from small data sets and compared with COMPARE_RANGE. Plot rows are numbered 0 Volt, 1
 * Curr, 2 Lumi, 3 Radi and 4 EQE throughout, matching the rect names checked in plotSetUp.
 */
#include "lifetestfixture.h"

#include "common/numerichelpers.h"
#include "common/uiseam.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>

#include <cmath>
#include <ctime>
#include <limits>

// Declares QCPRange as a meta type so it can be carried in a QVariant.
Q_DECLARE_METATYPE(QCPRange)

namespace {

// The scaling expectations below skip this value, and the figures return it when an input vector
// does not fit the window.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Graphs stamp their markers from a pixmap: it must be the given shape's look.
bool wearsMarker(const QCPGraph *graph, const QCPScatterStyle &shape)
{
    // The graph holds an ssPixmap style made by stampedScatterStyle, so the two styles are
    // compared as images, and their sizes must also match.
    const QCPScatterStyle style = graph->scatterStyle();
    return style.shape() == QCPScatterStyle::ssPixmap && style.size() == shape.size()
           && style.pixmap().toImage() == stampedScatterStyle(shape).pixmap().toImage();
}

QString layoutOf(QWidget *page, QWidget *w)
{
    // Returns the name of the layout that holds w as a direct item, or an empty string if none
    // does. A widget inside a nested layout is therefore reported under the innermost layout.
    const QList<QLayout *> layouts = page->findChildren<QLayout *>();
    for (QLayout *l : layouts)
        if (l->indexOf(w) >= 0)
            return l->objectName();
    return QString();
}

QString layoutOfLayout(QWidget *page, const QString &name)
{
    // Returns the name of the layout whose items include a sub-layout called name. The result is
    // empty when the named layout is a top layout or does not exist.
    const QList<QLayout *> layouts = page->findChildren<QLayout *>();
    for (QLayout *l : layouts)
        for (int i = 0; i < l->count(); ++i)
            if (l->itemAt(i)->layout() && l->itemAt(i)->layout()->objectName() == name)
                return l->objectName();
    return QString();
}

bool rangeIs(const QCPRange &r, double lo, double hi)
{
    // The tolerance is relative, 1e-9 of the expected bound, but never tighter than an absolute
    // 1e-9: near 0 the allowed error is 1e-9, near 200000 it is 2e-4.
    auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); };
    return near(r.lower, lo) && near(r.upper, hi);
}

// On failure, both ranges are printed to 12 significant digits, since the condition alone would
// not show the values.
#define COMPARE_RANGE(actual, lo, hi)                                                              \
    QVERIFY2(rangeIs((actual), (lo), (hi)),                                                        \
             qPrintable(QStringLiteral("[%1, %2] != [%3, %4]")                                     \
                            .arg((actual).lower, 0, 'g', 12)                                       \
                            .arg((actual).upper, 0, 'g', 12)                                       \
                            .arg(double(lo), 0, 'g', 12)                                           \
                            .arg(double(hi), 0, 'g', 12)))

void setTimeZone(const char *tz)
{
    qputenv("TZ", tz);
    // tzset makes the C library read TZ again, so the local-time text in the cursor labels follows
    // the test row.
    tzset();
}

QMouseEvent mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button)
{
    // A release reports no buttons held, while a press or move reports the given button as held,
    // as real Qt mouse events do.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    return QMouseEvent(type, pos, button, buttons, Qt::NoModifier);
}

} // namespace

class TstLedLifeTestForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registering the enum types by name lets QSignalSpy record, and value<> read back, the
        // arguments of logMessage and dataProcessed.
        qRegisterMetaType<SpectrumCommon::LOG_LEVEL>("SpectrumCommon::LOG_LEVEL");
        qRegisterMetaType<SpectrumCommon::MEASURE_MODE>("SpectrumCommon::MEASURE_MODE");
    }

    // ---- layout ----
    void widgetTree_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("hidden");
        auto row = [](const char *n, const char *t, const char *l, bool h) {
            QTest::newRow(n) << QString::fromLatin1(n) << QString::fromLatin1(t)
                             << QString::fromLatin1(l) << h;
        };
        // Each row gives a widget's name, its class, the layout holding it directly, and whether
        // it starts hidden. The SMU controls, the add-point field, the frequency labels and the
        // export button start hidden; the window fields are shown.
        row("frameSMUCtrl", "QFrame", "horizontalLayout_7", false);
        row("frameLEDLifeTest", "QFrame", "horizontalLayout_7", false);
        row("tableWidgetWatchedPoint", "QTableWidget", "horizontalLayout", false);
        row("widgetLEDLifeTestPlot", "XCustomPlot", "horizontalLayout", false);
        row("frameLEDLifeTestFunc", "QFrame", "verticalLayout", false);
        row("comboBoxSMUMode", "QComboBox", "horizontalLayout_4", true);
        row("lineEditSMUValue", "QLineEdit", "horizontalLayout_4", true);
        row("comboBoxOutputVoltageUnit", "QComboBox", "horizontalLayout_4", true);
        row("comboBoxOutputCurrentUnit", "QComboBox", "horizontalLayout_4", true);
        row("lineEditAddWatchedPoint", "QLineEdit", "horizontalLayout_6", true);
        row("labelEnergizeArea", "QLabel", "horizontalLayout_6", false);
        row("lineEditEnergizeArea", "QLineEdit", "horizontalLayout_6", false);
        row("lineEditWavelengthStart", "QLineEdit", "horizontalLayout_6", false);
        row("lineEditWavelengthEnd", "QLineEdit", "horizontalLayout_6", false);
        row("toolButtonWavelengthOK", "QToolButton", "horizontalLayout_6", false);
        row("toolButtonStartTest", "QToolButton", "horizontalLayout_3", false);
        row("toolButtonStopTest", "QToolButton", "horizontalLayout_3", false);
        row("toolButtonResetTest", "QToolButton", "horizontalLayout_3", false);
        row("labelUpdateFre", "QLabel", "horizontalLayout_2", true);
        row("lineEditSetFrequency", "QLineEdit", "horizontalLayout_2", false);
        row("labelUpdateFreUnit", "QLabel", "horizontalLayout_2", true);
        row("checkBoxYAutoScale", "QCheckBox", "horizontalLayout_5", false);
        row("checkBoxTracer", "QCheckBox", "horizontalLayout_5", false);
        row("toolButtonGlobalView", "QToolButton", "horizontalLayout_5", false);
        row("toolButtonYAxisAuto", "QToolButton", "horizontalLayout_6", false);
        row("toolButtonFullScale", "QToolButton", "horizontalLayout_6", false);
        row("toolButtonExport", "QToolButton", "horizontalLayout_6", true);
    }

    void widgetTree()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, layout);
        QFETCH(bool, hidden);
        // A page is built for each row and never shown. isHidden reads the widget's own flag,
        // which is set even then.
        LifeTestPage f;
        QWidget *w = f.page->findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), type);
        QCOMPARE(layoutOf(f.page.get(), w), layout);
        QCOMPARE(w->isHidden(), hidden);
    }

    void nestedLayouts()
    {
        LifeTestPage f;
        QWidget *p = f.page.get();
        // Together with widgetTree, these checks fix the whole tree: the plot row sits inside the
        // vertical layout, four control groups sit inside the function bar, and the top layout
        // holds the SMU frame beside the test frame with no spacing.
        QCOMPARE(layoutOfLayout(p, QStringLiteral("horizontalLayout")), QStringLiteral("verticalLayout"));
        for (const char *l : {"horizontalLayout_4", "horizontalLayout_3", "horizontalLayout_2",
                              "horizontalLayout_5"})
            QCOMPARE(layoutOfLayout(p, QString::fromLatin1(l)), QStringLiteral("horizontalLayout_6"));
        QCOMPARE(p->layout()->objectName(), QStringLiteral("horizontalLayout_7"));
        QCOMPARE(p->layout()->spacing(), 0);
        auto *v = p->findChild<QVBoxLayout *>(QStringLiteral("verticalLayout"));
        QCOMPARE(v->contentsMargins(), QMargins(0, 2, 0, 2));
        QCOMPARE(v->spacing(), 0);
        auto *h6 = p->findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout_6"));
        QCOMPARE(h6->spacing(), 2);
        QCOMPARE(h6->contentsMargins(), QMargins(0, 0, 0, 0));
        // The title stays Form, not the page name passed to the constructor.
        QCOMPARE(p->windowTitle(), QStringLiteral("Form"));
        // The SMU frame holds nothing.
        QVERIFY(f.child<QFrame>("frameSMUCtrl")->findChildren<QWidget *>().isEmpty());
    }

    void textsAndLimits()
    {
        // Built without wavelengths, so the placeholder's starting text can be seen before
        // setWavelengths replaces it.
        LifeTestPage f(false);
        QCOMPARE(f.edit("lineEditAddWatchedPoint")->placeholderText(), QStringLiteral("输入待监测波长点"));
        // Given wavelengths, the placeholder shows the first and last values in their shortest
        // form, 340.25 and 1017.5. A later empty list leaves that text unchanged, even though
        // wavelengthList becomes empty.
        f.page->setWavelengths({340.25, 1017.5});
        QCOMPARE(f.edit("lineEditAddWatchedPoint")->placeholderText(),
                 QStringLiteral("监测点[340.25~1017.5]"));
        f.page->setWavelengths({});
        QCOMPARE(f.edit("lineEditAddWatchedPoint")->placeholderText(),
                 QStringLiteral("监测点[340.25~1017.5]"));
        QVERIFY(f.page->wavelengthList().isEmpty());

        QCOMPARE(f.edit("lineEditSMUValue")->placeholderText(), QStringLiteral("请输入电压值"));
        QCOMPARE(f.child<QLabel>("labelEnergizeArea")->text(), QStringLiteral("通电面积(mm²)"));
        QCOMPARE(f.edit("lineEditEnergizeArea")->text(), QStringLiteral("4"));
        QCOMPARE(f.edit("lineEditWavelengthStart")->placeholderText(), QStringLiteral("开始波长"));
        QCOMPARE(f.edit("lineEditWavelengthEnd")->placeholderText(), QStringLiteral("结束波长"));
        QCOMPARE(f.edit("lineEditSetFrequency")->placeholderText(), QStringLiteral("刷新间隔ms(默认1000)"));
        QCOMPARE(f.button("toolButtonStartTest")->text(), QStringLiteral("开始"));
        QCOMPARE(f.button("toolButtonGlobalView")->toolTip(), QStringLiteral("全时段预览"));
        QCOMPARE(f.button("toolButtonGlobalView")->text(), QStringLiteral("全局视野"));
        QCOMPARE(f.button("toolButtonYAxisAuto")->toolTip(), QStringLiteral("纵向自适应"));
        QVERIFY(f.child<QCheckBox>("checkBoxYAutoScale")->isChecked());
        QVERIFY(!f.child<QCheckBox>("checkBoxTracer")->isChecked());

        QStringList volt, curr, mode;
        auto *cv = f.child<QComboBox>("comboBoxOutputVoltageUnit");
        auto *cc = f.child<QComboBox>("comboBoxOutputCurrentUnit");
        auto *cm = f.child<QComboBox>("comboBoxSMUMode");
        for (int i = 0; i < cv->count(); ++i)
            volt << cv->itemText(i);
        for (int i = 0; i < cc->count(); ++i)
            curr << cc->itemText(i);
        for (int i = 0; i < cm->count(); ++i)
            mode << cm->itemText(i);
        // Both unit lists run from the base unit downwards in steps of a thousand, and the base
        // units carry a leading space.
        QCOMPARE(volt, QStringList({" V", "mV", "uV", "nV", "pV", "fV", "aV"}));
        QCOMPARE(curr, QStringList({" A", "mA", "uA", "nA", "pA", "fA", "aA"}));
        QCOMPARE(mode, QStringList({"恒压模式", "恒流模式"}));

        QCOMPARE(f.child<QFrame>("frameLEDLifeTestFunc")->maximumHeight(), 50);
        auto *table = f.child<QTableWidget>("tableWidgetWatchedPoint");
        QCOMPARE(table->minimumWidth(), 140);
        QCOMPARE(table->maximumWidth(), 140);
        QCOMPARE(f.edit("lineEditAddWatchedPoint")->minimumWidth(), 250);
        QCOMPARE(f.edit("lineEditSetFrequency")->minimumWidth(), 200);
        QCOMPARE(f.edit("lineEditEnergizeArea")->maximumWidth(), 30);
        QCOMPARE(f.edit("lineEditWavelengthStart")->maximumWidth(), 100);
        QCOMPARE(f.edit("lineEditWavelengthEnd")->maximumWidth(), 100);

        // The small buttons inside three fields, each one field height less 5.
        struct Inner { const char *edit; QString text; bool icon; };
        for (const Inner &in : {Inner{"lineEditSMUValue", QStringLiteral("确定"), true},
                                Inner{"lineEditSetFrequency", QStringLiteral("确定"), true},
                                Inner{"lineEditAddWatchedPoint", QStringLiteral("添加"), false}}) {
            // Each of these fields must hold exactly one direct child tool button with the given
            // text. Only the two confirm buttons carry an icon; the add button has none.
            QLineEdit *e = f.edit(in.edit);
            const QList<QToolButton *> inside = e->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
            QCOMPARE(inside.size(), 1);
            QCOMPARE(inside.first()->text(), in.text);
            // Equal minimum and maximum heights mean the inner button has a fixed height.
            QCOMPARE(inside.first()->maximumHeight(), inside.first()->minimumHeight());
            QCOMPARE(inside.first()->property("icon").value<QIcon>().isNull(), !in.icon);
        }

        // Icons come through the "icon" property once the tool-button sheet was read.
        QVERIFY(!f.button("toolButtonStartTest")->icon().isNull());
        QVERIFY(!f.button("toolButtonFullScale")->icon().isNull());
        // The window OK button has no icon, unlike the start and full-scale buttons.
        QVERIFY(f.button("toolButtonWavelengthOK")->icon().isNull());
        QVERIFY(!f.child<QFrame>("frameLEDLifeTestFunc")->styleSheet().isEmpty());
        QVERIFY(!f.child<QLabel>("labelEnergizeArea")->styleSheet().isEmpty());
    }

    void smuControlHidden()
    {
        LifeTestPage f;
        // setSMUControlHidden changes only the frame's own hidden flag, and does so in both
        // directions.
        f.page->setSMUControlHidden(true);
        QVERIFY(f.child<QFrame>("frameSMUCtrl")->isHidden());
        f.page->setSMUControlHidden(false);
        QVERIFY(!f.child<QFrame>("frameSMUCtrl")->isHidden());
    }

    void metaObjectInterface()
    {
        // Only the methods LEDLifeTestForm adds are listed, from methodOffset onwards, in
        // declaration order, so adding or reordering a signal or slot changes this list.
        const QMetaObject *mo = &LEDLifeTestForm::staticMetaObject;
        QStringList methods;
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
            methods << QString::fromLatin1(mo->method(i).methodSignature());
        const QStringList expected = {
            "dataProcessed(QString,SpectrumCommon::MEASURE_MODE)",
            "logMessage(SpectrumCommon::LOG_LEVEL,QString,QString)",
            "onRetVoltageAndCurrent(double,double)",
            "onUpdateData(SpectrumCommon::device_info)",
            "onYVoltRangeChanged(QCPRange,QCPRange)",
            "onYCurrRangeChanged(QCPRange,QCPRange)",
            "onYLightRangeChanged(QCPRange,QCPRange)",
            "onYRadianceRangeChanged(QCPRange,QCPRange)",
            "onYEQERangeChanged(QCPRange,QCPRange)",
            "onOutputMode(int)",
            "on_toolButtonStartTest_clicked()",
            "on_toolButtonStopTest_clicked()",
            "on_checkBoxYAutoScale_clicked(bool)",
            "on_checkBoxTracer_clicked(bool)",
            "on_toolButtonResetTest_clicked()",
            "on_comboBoxSMUMode_currentTextChanged(QString)",
            "on_toolButtonGlobalView_clicked()",
            "on_toolButtonYAxisAuto_clicked()",
            "on_toolButtonWavelengthOK_clicked()",
            "on_toolButtonFullScale_clicked()",
            "on_toolButtonExport_clicked()"};
        QCOMPARE(methods, expected);
        // Starting two past the offset skips the two signals, dataProcessed and logMessage. Every
        // remaining method must be a private slot.
        for (int i = mo->methodOffset() + 2; i < mo->methodCount(); ++i) {
            QCOMPARE(mo->method(i).methodType(), QMetaMethod::Slot);
            QCOMPARE(mo->method(i).access(), QMetaMethod::Private);
        }
        // Equal count and offset means the class declares no property of its own.
        QCOMPARE(mo->propertyCount(), mo->propertyOffset());
    }

    void readingsAndAutoScaleBox()
    {
        LifeTestPage f;
        // invokeMethod reaches the private slot by name, and the two readings are stored exactly
        // as given.
        QVERIFY(QMetaObject::invokeMethod(f.page.get(), "onRetVoltageAndCurrent",
                                          Q_ARG(double, 3.1), Q_ARG(double, 0.02)));
        QCOMPARE(f.page->voltageReading(), 3.1);
        QCOMPARE(f.page->currentReading(), 0.02);
        // Each click toggles the box, and the page's yAutoScaleEnabled flag follows it both ways.
        f.child<QCheckBox>("checkBoxYAutoScale")->click();
        QVERIFY(!f.page->yAutoScaleEnabled());
        f.child<QCheckBox>("checkBoxYAutoScale")->click();
        QVERIFY(f.page->yAutoScaleEnabled());
        // Both timers are children of the page, so they are destroyed with it. The sampling timer
        // stays idle until a test is started.
        QVERIFY(f.page->samplingTimerForTesting()->parent() == f.page.get());
        QVERIFY(f.page->holdTimerForTesting()->parent() == f.page.get());
        QVERIFY(!f.page->samplingTimerForTesting()->isActive());
    }

    // ---- plot ----
    void plotSetUp()
    {
        LifeTestPage f;
        XCustomPlot *p = f.page->plot();
        // Five rows in one column. The factor 3 gives radiance, row 3, three times the height of
        // each other row.
        QCOMPARE(p->plotLayout()->rowCount(), 5);
        QCOMPARE(p->plotLayout()->columnCount(), 1);
        QCOMPARE(p->plotLayout()->rowStretchFactors(), QList<double>({1, 1, 1, 3, 1}));
        QCOMPARE(p->plotLayout()->rowSpacing(), 0);
        QCOMPARE(p->axisRectCount(), 5);
        const QStringList names = {"Volt", "Curr", "Lumi", "Radi", "EQE"};
        const QStringList labels = {"电压[V]", "电流[mA]", "光亮度[cd/m²]", "辐亮度[W/(sr*m²)]", "EQE[%]"};
        for (int i = 0; i < 5; ++i) {
            QCPAxisRect *r = f.page->rect(i);
            QCOMPARE(p->plotLayout()->element(i, 0), r);
            QCOMPARE(r->objectName(), names[i]);
            QCOMPARE(r->autoMargins(), QCP::msNone);
            // Automatic margins are off, and every row has a 90 px left margin, so the value axes
            // line up. Only the EQE row gets 80 px below it, for the one visible time axis and its
            // rotated labels.
            QCOMPARE(r->margins(), i == 4 ? QMargins(90, 0, 10, 80) : QMargins(90, 0, 10, 10));
            QCOMPARE(r->axes().size(), 4);
            QCOMPARE(f.valueAxis(i)->label(), labels[i]);
            QCOMPARE(f.valueAxis(i)->labelFont().weight(), 75);
            QCOMPARE(f.valueAxis(i)->offset(), 10);
            // Every time axis starts at [-30, 0], the same window that storedTimeRange keeps for
            // returning from the whole-test view.
            COMPARE_RANGE(f.timeAxis(i)->range(), -30, 0);
            QCOMPARE(f.timeAxis(i)->visible(), i == 4);
            QCOMPARE(f.timeAxis(i)->tickLabelRotation(), 40.0);
            QCOMPARE(f.timeAxis(i)->layer()->name(), QStringLiteral("axes"));
            QCOMPARE(f.timeAxis(i)->grid()->layer()->name(), QStringLiteral("grid"));
            QVERIFY(!f.page->markerLine(i)->visible());
            QVERIFY(f.page->markerLine(i)->clipToAxisRect());
            QCOMPARE(f.page->markerLine(i)->clipAxisRect(), r);
            // Each row has its own dashed marker line, hidden and clipped to its rect; the cursor
            // test moves these lines.
            QCOMPARE(f.page->markerLine(i)->pen(), QPen(QColor(83, 112, 255), 2, Qt::DashLine));
        }
        COMPARE_RANGE(f.valueAxis(0)->range(), 0, 20);
        COMPARE_RANGE(f.valueAxis(1)->range(), 0, 20);
        COMPARE_RANGE(f.page->storedTimeRange(), -30, 0);
        QCOMPARE(f.page->voltageGraph()->pen(), QPen(QColor(255, 79, 98), 2, Qt::SolidLine));
        QCOMPARE(f.page->currentGraph()->pen(), QPen(QColor(28, 214, 114), 2, Qt::SolidLine));
        // Voltage uses white-filled squares and current uses crosses, both of size 6 and both
        // stamped as pixmaps.
        QVERIFY(wearsMarker(f.page->voltageGraph(),
                            QCPScatterStyle(QCPScatterStyle::ssSquare, Qt::black, Qt::white, 6)));
        QVERIFY(wearsMarker(f.page->currentGraph(), QCPScatterStyle(QCPScatterStyle::ssCross, Qt::black, 6)));
        QCOMPARE(f.page->voltageGraph()->valueAxis(), f.valueAxis(0));
        QCOMPARE(f.page->currentGraph()->keyAxis(), f.timeAxis(1));
        // Only the voltage and current tracers belong to the page itself; each watched point
        // brings its own, which addingPoints checks.
        QCOMPARE(f.page->voltageTracer()->pen(), QPen(QColor(83, 112, 255), 2));
        QCOMPARE(f.page->currentTracer()->pen().color(), QColor(Qt::red));
        for (QCPAbstractItem *item : {static_cast<QCPAbstractItem *>(f.page->voltageTracer()),
                                      static_cast<QCPAbstractItem *>(f.page->voltageTracerLabel()),
                                      static_cast<QCPAbstractItem *>(f.page->currentTracer()),
                                      static_cast<QCPAbstractItem *>(f.page->currentTracerLabel())}) {
            QVERIFY(!item->visible());
            QVERIFY(item->clipToAxisRect());
        }
        QCOMPARE(f.page->voltageTracer()->clipAxisRect(), f.page->rect(0));
        QCOMPARE(f.page->currentTracerLabel()->clipAxisRect(), f.page->rect(1));
        QCOMPARE(f.page->voltageTracerLabel()->layer()->name(), QStringLiteral("overlay"));
        QCOMPARE(f.page->voltageTracer()->style(), QCPItemTracer::tsPlus);
        // A tracer that does not interpolate snaps to an existing sample, which the values checked
        // in the cursor test depend on.
        QVERIFY(!f.page->voltageTracer()->interpolating());
    }

    void timeAxesMoveTogether()
    {
        LifeTestPage f;
        for (int from = 0; from < 5; ++from) {
            // Setting the time axis of any one rect moves all five axes to the same range,
            // whichever row is the source.
            f.timeAxis(from)->setRange(from * 10.0, from * 10.0 + 7.0);
            for (int i = 0; i < 5; ++i)
                COMPARE_RANGE(f.timeAxis(i)->range(), from * 10.0, from * 10.0 + 7.0);
        }
        // A drag in one rect moves all five time axes.
        f.showSized();
        QCPAxisRect *r = f.page->rect(2);
        const QPoint start = r->center();
        const QCPRange old = f.timeAxis(0)->range();
        // The press, a move 200 px to the left, and the release drag the view towards later times,
        // so the lower bound grows.
        QTest::mousePress(f.page->plot(), Qt::LeftButton, Qt::NoModifier, start);
        // The move event reports LeftButton as held, which is what makes it a drag.
        QMouseEvent move(QEvent::MouseMove, start + QPoint(-200, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.page->plot(), &move);
        QTest::mouseRelease(f.page->plot(), Qt::LeftButton, Qt::NoModifier, start + QPoint(-200, 0));
        QVERIFY(f.timeAxis(0)->range().lower > old.lower);
        for (int i = 1; i < 5; ++i)
            COMPARE_RANGE(f.timeAxis(i)->range(), f.timeAxis(0)->range().lower, f.timeAxis(0)->range().upper);
    }

    void valueAxesPan_data()
    {
        QTest::addColumn<bool>("boxChecked");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("zoom");
        QTest::addColumn<QList<int>>("followers");
        // With the box checked, only the moved axis changes. With it unchecked the value axes are
        // linked, and each row listed in followers shifts by the same fraction of its own span.
        // Row 3, radiance, is never a follower, although moving it drives all four others.
        QTest::newRow("checked: only the dragged axis") << true << 1 << false << QList<int>();
        QTest::newRow("unchecked: Curr drag") << false << 1 << false << QList<int>({0, 2, 4});
        QTest::newRow("unchecked: Volt wheel zoom") << false << 0 << true << QList<int>({1, 2, 4});
        QTest::newRow("unchecked: Lumi drag") << false << 2 << false << QList<int>({0, 1, 4});
        QTest::newRow("unchecked: Radi drag") << false << 3 << false << QList<int>({0, 1, 2, 4});
        QTest::newRow("unchecked: EQE drag") << false << 4 << false << QList<int>({0, 1, 2});
    }

    void valueAxesPan()
    {
        QFETCH(bool, boxChecked);
        QFETCH(int, row);
        QFETCH(bool, zoom);
        QFETCH(QList<int>, followers);
        LifeTestPage f;
        if (!boxChecked)
            f.child<QCheckBox>("checkBoxYAutoScale")->click();
        QCPRange before[5];
        for (int i = 0; i < 5; ++i) {
            f.valueAxis(i)->setRange(0, 8.0 * (i + 1)); // each setter may move the others
        }
        // The ranges are read back only after all five setters, because the link may already have
        // moved earlier rows; the read-back values are the base for every expected shift.
        for (int i = 0; i < 5; ++i)
            before[i] = f.valueAxis(i)->range();
        const QCPRange old = before[row];
        const double span = old.upper - old.lower;
        if (zoom)
            f.valueAxis(row)->scaleRange(0.5, old.center()); // lower bound moves up a quarter span
        else
            f.valueAxis(row)->setRange(old.lower - span / 4, old.upper - span / 4);
        // fraction is the lower bound's movement over the old span: +0.25 for the zoom and -0.25
        // for the drag. A follower with span 8 therefore moves down by 2 after a drag.
        const double fraction = (f.valueAxis(row)->range().lower - old.lower) / span;
        QCOMPARE(std::fabs(fraction), 0.25);
        if (zoom)
            QCOMPARE(f.valueAxis(row)->range().size(), span / 2);
        for (int i = 0; i < 5; ++i) {
            if (i == row)
                continue;
            const QCPRange b = before[i];
            const double s = b.upper - b.lower;
            if (followers.contains(i))
                COMPARE_RANGE(f.valueAxis(i)->range(), b.lower + s * fraction, b.upper + s * fraction);
            else
                COMPARE_RANGE(f.valueAxis(i)->range(), b.lower, b.upper);
        }
    }

    // ---- watched points ----
    void addingPoints_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("withWavelengths");
        QTest::addColumn<QString>("name"); // empty: no point
        QTest::addColumn<bool>("warned");
        // Names use the nearest pixels' wavelengths with two decimals, not the typed text: 410.2
        // snaps to 410.0 and 420.3 snaps to 420.5.
        QTest::newRow("first and last wavelength") << "400" << "500" << true << "400.00~500.00" << false;
        QTest::newRow("pixel wavelengths in the name") << "410.2" << "420.3" << true << "410.00~420.50" << false;
        // A window whose end does not exceed its start is refused, as is one reaching outside 400
        // to 500 nm, a missing wavelength list, or text that is empty or not a number; each
        // refusal logs one warning.
        QTest::newRow("start equals end") << "450" << "450" << true << "" << true;
        QTest::newRow("start above end") << "460" << "450" << true << "" << true;
        QTest::newRow("start below the first") << "399.9" << "450" << true << "" << true;
        QTest::newRow("end above the last") << "450" << "500.1" << true << "" << true;
        QTest::newRow("no wavelengths yet") << "450" << "460" << false << "" << true;
        QTest::newRow("start not a number") << "abc" << "460" << true << "" << true;
        QTest::newRow("start empty") << "" << "460" << true << "" << true;
        QTest::newRow("end not a number") << "450" << "abc" << true << "" << true;
        QTest::newRow("end empty") << "450" << "" << true << "" << true;
        // 450.1 and 450.2 both snap to pixel 450.0. The typed window was not empty, so the point
        // is accepted with its start index equal to its end index.
        QTest::newRow("same nearest pixel") << "450.1" << "450.2" << true << "450.00~450.00" << false;
    }

    void addingPoints()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, withWavelengths);
        QFETCH(QString, name);
        QFETCH(bool, warned);
        LifeTestPage f(withWavelengths);
        QSignalSpy log(f.page.get(), &LEDLifeTestForm::logMessage);
        f.addPoint(start, end);
        // Each refusal logs exactly one warning carrying the page name SIM1 from the constructor;
        // accepted windows log nothing.
        QCOMPARE(log.size(), warned ? 1 : 0);
        if (warned) {
            QCOMPARE(log.first().at(0).value<SpectrumCommon::LOG_LEVEL>(), SpectrumCommon::LL_WARNING);
            QCOMPARE(log.first().at(1).toString(), QStringLiteral("SIM1"));
            QCOMPARE(log.first().at(2).toString(), QStringLiteral("输入错误,请重新输入"));
        }
        auto *table = f.child<QTableWidget>("tableWidgetWatchedPoint");
        if (name.isEmpty()) {
            QVERIFY(f.page->points().isEmpty());
            QCOMPARE(table->rowCount(), 0);
            return;
        }
        QCOMPARE(f.page->points().keys(), QStringList({name}));
        const WatchedPoint &p = f.page->points().first();
        QCOMPARE(p.caption, name);
        QVERIFY(p.visible);
        // area comes from the energize-area field, whose starting text is 4.
        QCOMPARE(p.area, 4.0);
        // Rebuilding the name from startIndex and endIndex through the fixture's own wavelength
        // list must give the key, which ties the name to the stored pixel indices.
        QCOMPARE(QString::number(f.wavelengths[p.startIndex], 'f', 2) + "~"
                     + QString::number(f.wavelengths[p.endIndex], 'f', 2),
                 name);
        QCOMPARE(table->rowCount(), 1);
        // The table cell is a widget named after the point, holding a checked box with the same
        // name and text. checkBoxAndDeletion finds the boxes by that name.
        QWidget *cell = table->cellWidget(0, 0);
        QCOMPARE(cell->objectName(), name);
        auto *check = cell->findChild<QCheckBox *>(name);
        QVERIFY(check && check->isChecked());
        QCOMPARE(check->text(), name);
        // The luminance graph lives in row 2, and the radiance and EQE graphs use rows 3 and 4.
        QCOMPARE(p.luminanceGraph->objectName(), name);
        QCOMPARE(p.luminanceGraph->keyAxis(), f.timeAxis(2));
        QCOMPARE(p.radianceGraph->valueAxis(), f.valueAxis(3));
        QCOMPARE(p.eqeGraph->valueAxis(), f.valueAxis(4));
        for (const QCPGraph *g : {p.luminanceGraph, p.radianceGraph, p.eqeGraph})
            QVERIFY(wearsMarker(g, QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::black, Qt::white, 6)));
        // Adding a point sets the light axes to fixed starting ranges: 0 to 200000 for luminance
        // and radiance, and 0 to 10 for EQE.
        COMPARE_RANGE(f.valueAxis(2)->range(), 0, 200000);
        COMPARE_RANGE(f.valueAxis(3)->range(), 0, 200000);
        COMPARE_RANGE(f.valueAxis(4)->range(), 0, 10);
        for (QCPAbstractItem *item : {static_cast<QCPAbstractItem *>(p.luminanceTracer),
                                      static_cast<QCPAbstractItem *>(p.radianceLabel),
                                      static_cast<QCPAbstractItem *>(p.eqeTracer)})
            QVERIFY(!item->visible());
        QCOMPARE(p.eqeTracer->clipAxisRect(), f.page->rect(4));
        // Each label is anchored to its tracer's position, so it moves with the tracer.
        QCOMPARE(p.luminanceLabel->position->parentAnchor(), p.luminanceTracer->position);

        // The same window again, or another input meeting the same pixels, adds nothing.
        f.addPoint(start, end);
        QCOMPARE(f.page->points().size(), 1);
        QCOMPARE(table->rowCount(), 1);
        // Row 2 still holds one graph, so the repeated window created no hidden extra graph.
        QCOMPARE(f.page->rect(2)->graphs().size(), 1);
    }

    void areaAndNearestPixels()
    {
        LifeTestPage f;
        // A non-numeric area gives the point an area of 0 rather than a refusal.
        f.edit("lineEditEnergizeArea")->setText(QStringLiteral("x"));
        f.addPoint("430.1", "440.2");
        f.addPoint("429.9", "439.8"); // same pixels 430.0 and 440.0
        QCOMPARE(f.page->points().keys(), QStringList({"430.00~440.00"}));
        QCOMPARE(f.page->points().first().area, 0.0);
        // The fields keep the last typed text after the repeat, even though no point was added.
        QCOMPARE(f.edit("lineEditWavelengthStart")->text(), QStringLiteral("429.9"));
    }

    void coloursCountDeletedPoints()
    {
        LifeTestPage f;
        // 135 points, deleting each right away: the colour index still grows.
        QVector<QColor> colours;
        for (int i = 0; i < 135; ++i) {
            // addWatchedPoint takes pixel indices directly, and an end of i + 1 gives each point a
            // different name. Since each point is deleted before the next is added, first() is
            // always the newest point.
            f.page->addWatchedPoint(0, i + 1, 4.0);
            colours << f.page->points().first().luminanceGraph->pen().color();
            const WatchedPoint &p = f.page->points().first();
            QCOMPARE(p.radianceGraph->pen().color(), colours.last());
            QCOMPARE(p.eqeGraph->pen().color(), colours.last());
            QCOMPARE(p.eqeGraph->pen().width(), 1);
            // Deleting does not reset the colour index, so the next point still takes the next
            // preset colour.
            f.page->deleteAllWatchedPoints();
        }
        for (int i = 0; i < 135; ++i) {
            // Colours follow presetCurveColor with the index taken modulo 131, so the 132nd point
            // wraps back to the first colour.
            const PresetRgb rgb = presetCurveColor(i % 131);
            QCOMPARE(colours[i], QColor(rgb.red, rgb.green, rgb.blue));
        }
        QCOMPARE(colours[131], colours[0]);
        // Deleted points' graphs stay in the plot, so row 2 ends up holding all 135 of them.
        QCOMPARE(f.page->rect(2)->graphs().size(), 135);
    }

    void checkBoxAndDeletion()
    {
        LifeTestPage f;
        f.addPoint("410", "420");
        f.addPoint("430", "440");
        f.addPoint("450", "460");
        auto *table = f.child<QTableWidget>("tableWidgetWatchedPoint");
        // WatchedPoint is copied out of points() by value. Its graph and item pointers still refer
        // to the plot's objects, so they can be checked after the map changes.
        WatchedPoint a = f.page->points().value("410.00~420.00");
        auto *check = table->findChild<QCheckBox *>("410.00~420.00");
        // Unchecking hides all three of the point's graphs and clears its visible flag in the map;
        // checking again restores both.
        check->click();
        QVERIFY(!f.page->points().value("410.00~420.00").visible);
        QVERIFY(!a.luminanceGraph->visible() && !a.radianceGraph->visible() && !a.eqeGraph->visible());
        check->click();
        QVERIFY(a.luminanceGraph->visible() && f.page->points().value("410.00~420.00").visible);

        // Tracers shown, data present: a deleted point's tracer stays where it was.
        WatchedPoint b = f.page->points().value("430.00~440.00");
        fillGraph(b.luminanceGraph, {1, 2, 3});
        fillGraph(b.radianceGraph, {1, 2, 3});
        fillGraph(b.eqeGraph, {1, 2, 3});
        // setGraphKey followed by updatePosition places the tracer on key 2 now, so its
        // coordinates can be compared after the deletion.
        b.luminanceTracer->setGraphKey(2);
        b.luminanceTracer->updatePosition();
        const QPointF tracerAt = b.luminanceTracer->position->coords();
        // Row 1 holds the middle point, and deleteSelectedWatchedPoint acts on the current cell.
        table->setCurrentCell(1, 0);
        f.page->deleteSelectedWatchedPoint();
        QCOMPARE(f.page->points().keys(), QStringList({"410.00~420.00", "450.00~460.00"}));
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->cellWidget(1, 0)->objectName(), QStringLiteral("450.00~460.00"));
        // The deleted point's graphs are hidden and emptied but remain in the plot, and its tracer
        // and label stay where they were.
        for (QCPGraph *g : {b.luminanceGraph, b.radianceGraph, b.eqeGraph}) {
            QVERIFY(!g->visible());
            QVERIFY(g->data()->isEmpty());
            QVERIFY(f.page->plot()->hasPlottable(g));
        }
        QCOMPARE(b.luminanceTracer->position->coords(), tracerAt);
        QVERIFY(f.page->plot()->hasItem(b.luminanceLabel));

        // No selection: nothing happens.
        table->setCurrentCell(-1, -1);
        f.page->deleteSelectedWatchedPoint();
        QCOMPARE(f.page->points().size(), 2);

        f.page->deleteAllWatchedPoints();
        QVERIFY(f.page->points().isEmpty());
        QCOMPARE(table->rowCount(), 0);
        // Row 2 still holds the graphs of all three points added here.
        QCOMPARE(f.page->rect(2)->graphs().size(), 3);
    }

    void contextMenu()
    {
        LifeTestPage f;
        QList<bool> enabledSeen;
        QString choose;
        // The installed handler receives the menu that showWatchedPointMenu would show. It records
        // the enabled state of each action that is not a separator and returns the action whose
        // text equals choose; with no match it returns null, which dismisses the menu.
        UiSeam::setMenuHandler([&](QMenu *menu, const QPoint &) -> QAction * {
            QAction *chosen = nullptr;
            for (QAction *a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                enabledSeen << a->isEnabled();
                if (a->text() == choose)
                    chosen = a;
            }
            return chosen;
        });
        const QStringList texts = [&] {
            QStringList t;
            for (QAction *a : f.page->watchedPointMenu()->actions())
                t << (a->isSeparator() ? QStringLiteral("|") : a->text());
            return t;
        }();
        // The menu has a delete action and a delete-all action, with a separator between them.
        QCOMPARE(texts, QStringList({"删除", "|", "全删"}));
        QVERIFY(!f.page->watchedPointMenu()->styleSheet().isEmpty());

        f.page->showWatchedPointMenu(QPoint(5, 5));
        // With no points both actions are disabled, and returning null from the handler changes
        // nothing.
        QCOMPARE(enabledSeen, QList<bool>({false, false}));

        f.addPoint("410", "420");
        f.addPoint("430", "440");
        enabledSeen.clear();
        choose = QStringLiteral("删除");
        // Row 0 is selected, so choosing delete removes 410.00~420.00 and keeps the second point.
        f.child<QTableWidget>("tableWidgetWatchedPoint")->setCurrentCell(0, 0);
        f.page->showWatchedPointMenu(QPoint(5, 5));
        QCOMPARE(enabledSeen, QList<bool>({true, true}));
        QCOMPARE(f.page->points().keys(), QStringList({"430.00~440.00"}));
        choose = QStringLiteral("全删");
        f.page->showWatchedPointMenu(QPoint(5, 5));
        QVERIFY(f.page->points().isEmpty());
        // Clearing the handler keeps the captured lambda, which refers to this test's locals, from
        // being called after they are gone.
        UiSeam::setMenuHandler(nullptr);
    }

    // ---- figures ----
    void figures_data()
    {
        // Over pixels s+1 to e, each step d = w[i] - w[i-1] adds d*P[i]*V[i] to luminance, d*P[i]
        // to radiance and d*w[i]*P[i] to EQE. The sums are then scaled by 683/(area*pi),
        // 1/(area*2pi) and 8.0656071960579e-7*100 respectively.
        QTest::addColumn<int>("s");
        QTest::addColumn<int>("e");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QVector<double>>("w");
        QTest::addColumn<QVector<double>>("P");
        QTest::addColumn<QVector<double>>("V");
        QTest::addColumn<double>("luminance");
        QTest::addColumn<double>("radiance");
        QTest::addColumn<double>("eqe");
        const double pi = 3.141592653589793;
        const QVector<double> w2 = {500, 501};
        // One 1 nm step to 501 nm with P = V = 1 and an area of 4 gives luminance 683/(4pi),
        // radiance 1/(8pi), and EQE of 501 times the constant times 100.
        QTest::newRow("one 1 nm pixel")
            << 0 << 1 << "4" << w2 << QVector<double>{1, 1} << QVector<double>{1, 1}
            << 683.0 / (4 * pi) << 1.0 / (4 * 6.283185307179586)
            << 1.0 * (501.0 * 1.0) * 8.0656071960579e-7 * 100;
        const QVector<double> w4 = {400, 401.5, 403, 405};
        const QVector<double> p4 = {9, 2, 3, 4};
        const QVector<double> v4 = {9, 0.5, 0.25, 0.125};
        // Steps of 1.5, 1.5 and 2 nm. The values of 9 at index 0 never count, because each step
        // uses the sample at its upper end.
        double lum = 0, rad = 0, eqe = 0;
        for (int i = 1; i <= 3; ++i) {
            const double d = w4[i] - w4[i - 1];
            lum += d * (p4[i] * v4[i]);
            rad += d * p4[i];
            eqe += d * (w4[i] * p4[i]);
        }
        QTest::newRow("three uneven pixels")
            << 0 << 3 << "2.5" << w4 << p4 << v4 << lum * (683.0 / (2.5 * pi))
            << rad / (2.5 * 6.283185307179586) << eqe * 8.0656071960579e-7 * 100;
        // s = e spans no step, so all three figures are 0.
        QTest::newRow("s = e") << 2 << 2 << "4" << w4 << p4 << v4 << 0.0 << 0.0 << 0.0;
        // An area of 0, or one that is not a number, gives 0 for the two area-scaled figures. EQE
        // does not use the area, so it keeps its value.
        QTest::newRow("area 0") << 0 << 1 << "0" << w2 << QVector<double>{1, 1} << QVector<double>{1, 1}
                                << 0.0 << 0.0 << 1.0 * 501.0 * 8.0656071960579e-7 * 100;
        QTest::newRow("area abc") << 0 << 1 << "abc" << w2 << QVector<double>{1, 1}
                                  << QVector<double>{1, 1} << 0.0 << 0.0
                                  << 1.0 * 501.0 * 8.0656071960579e-7 * 100;
        // A negative power inside the window makes all three figures 0, not a smaller sum.
        QTest::newRow("negative power") << 0 << 1 << "4" << w2 << QVector<double>{1, -1}
                                        << QVector<double>{1, 1} << 0.0 << 0.0 << 0.0;
        // An empty power vector makes all three figures NaN. An empty luminous efficiency affects
        // luminance only.
        QTest::newRow("empty power") << 0 << 1 << "4" << w2 << QVector<double>() << QVector<double>{1, 1}
                                     << kNaN << kNaN << kNaN;
        QTest::newRow("empty luminous efficiency")
            << 0 << 1 << "4" << w2 << QVector<double>{1, 1} << QVector<double>()
            << kNaN << 1.0 / (4 * 6.283185307179586) << 1.0 * 501.0 * 8.0656071960579e-7 * 100;
        // A power vector one element short of the window's end index also gives NaN for all three
        // figures.
        QTest::newRow("power one short") << 0 << 3 << "4" << w4 << QVector<double>{1, 1, 1}
                                         << v4 << kNaN << kNaN << kNaN;
    }

    void figures()
    {
        QFETCH(int, s);
        QFETCH(int, e);
        QFETCH(QString, area);
        QFETCH(QVector<double>, w);
        QFETCH(QVector<double>, P);
        QFETCH(QVector<double>, V);
        QFETCH(double, luminance);
        QFETCH(double, radiance);
        QFETCH(double, eqe);
        // NaN never compares equal to anything, so NaN on both sides counts as a match; all other
        // values must be exactly equal.
        auto same = [](double a, double b) {
            return (std::isnan(a) && std::isnan(b)) || a == b;
        };
        // Through the cycle's slot: the area is read afresh from the field.
        LifeTestPage f(false);
        f.page->setWavelengths(w);
        // If the area of 99 were used, every area-scaled row would come out different, so matching
        // results show that it was ignored.
        f.page->addWatchedPoint(s, e, 99.0);
        f.edit("lineEditEnergizeArea")->setText(area);
        SpectrumCommon::device_info info;
        info.power = P;
        info.luminous_efficiency = V;
        // dataProcessed fires once for each onUpdateData call, whatever the figures turned out to
        // be.
        info.measure_mode = SpectrumCommon::MM_CONTINUE;
        QSignalSpy done(f.page.get(), &LEDLifeTestForm::dataProcessed);
        QVERIFY(QMetaObject::invokeMethod(f.page.get(), "onUpdateData",
                                          Q_ARG(SpectrumCommon::device_info, info)));
        const WatchedPoint &p = f.page->points().first();
        QVERIFY2(same(p.luminance, luminance), qPrintable(QString::number(p.luminance, 'g', 17)));
        QVERIFY2(same(p.radiance, radiance), qPrintable(QString::number(p.radiance, 'g', 17)));
        QVERIFY2(same(p.eqe, eqe), qPrintable(QString::number(p.eqe, 'g', 17)));
        QCOMPARE(done.size(), 1);
    }

    void answerToTheCycle_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("emptyVectors");
        QTest::addColumn<int>("mode");
        // The page answers every cycle, even with no points or empty vectors, and echoes the
        // measure mode it was given.
        QTest::newRow("no points") << 0 << false << int(SpectrumCommon::MM_SINGLE);
        QTest::newRow("two points, continuous") << 2 << false << int(SpectrumCommon::MM_CONTINUE);
        QTest::newRow("two points, empty vectors") << 2 << true << int(SpectrumCommon::MM_SINGLE);
    }

    void answerToTheCycle()
    {
        QFETCH(int, points);
        QFETCH(bool, emptyVectors);
        QFETCH(int, mode);
        LifeTestPage f;
        for (int i = 0; i < points; ++i)
            f.page->addWatchedPoint(10 * i, 10 * i + 5, 4.0);
        SpectrumCommon::device_info info;
        info.measure_mode = SpectrumCommon::MEASURE_MODE(mode);
        if (!emptyVectors) {
            // Vectors as long as the wavelength list give finite figures, while empty ones leave
            // radiance as NaN.
            info.power = QVector<double>(f.wavelengths.size(), 1.0);
            info.luminous_efficiency = QVector<double>(f.wavelengths.size(), 0.5);
        }
        QSignalSpy done(f.page.get(), &LEDLifeTestForm::dataProcessed);
        for (int call = 1; call <= 2; ++call) {
            QVERIFY(QMetaObject::invokeMethod(f.page.get(), "onUpdateData",
                                              Q_ARG(SpectrumCommon::device_info, info)));
            QCOMPARE(done.size(), call);
            // The first argument is the page name from the constructor, and the second is the
            // cycle's measure mode.
            QCOMPARE(done.last().at(0).toString(), QStringLiteral("LED寿命测试"));
            QCOMPARE(done.last().at(1).value<SpectrumCommon::MEASURE_MODE>(), info.measure_mode);
        }
        for (const WatchedPoint &p : f.page->points())
            QCOMPARE(std::isnan(p.radiance), emptyVectors);
    }

    // ---- scaling ----
    void rangeRule_data()
    {
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        // A spread range widens by 10% of its span on each side: [3.0, 3.4] has a span of 0.4, so
        // 0.04 is added at both ends.
        QTest::newRow("spread") << 3.0 << 3.4 << 2.96 << 3.44;
        // Equal values, or values this close together, widen by half their magnitude: 20 becomes
        // [10, 30] and -4 becomes [-6, -2]. Zero and tiny values become [-1, 1] instead.
        QTest::newRow("equal positive") << 20.0 << 20.0 << 10.0 << 30.0;
        QTest::newRow("equal zero") << 0.0 << 0.0 << -1.0 << 1.0;
        QTest::newRow("equal tiny") << 1e-13 << 1e-13 << -1.0 << 1.0;
        QTest::newRow("equal negative, stored ordered") << -4.0 << -4.0 << -6.0 << -2.0;
        QTest::newRow("nearly equal") << 5.0 << 5.0 + 1e-12 << 2.5 << 7.5 + 1e-12;
    }

    void rangeRule()
    {
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(double, lower);
        QFETCH(double, upper);
        // sanitizedForLinScale orders the bounds first, so each row states the range as it is
        // stored.
        const QCPRange r = lifeTestRange(lo, hi).sanitizedForLinScale();
        COMPARE_RANGE(r, lower, upper);
    }

    void fullScale_data()
    {
        QTest::addColumn<QVector<double>>("volts");
        QTest::addColumn<QVector<double>>("milliamps");
        QTest::addColumn<double>("vLo");
        QTest::addColumn<double>("vHi");
        QTest::addColumn<double>("cLo");
        QTest::addColumn<double>("cHi");
        QTest::addColumn<double>("tLo");
        QTest::addColumn<double>("tHi");
        // Each value axis applies the rangeRule rule to its graph's extremes, and time becomes
        // [first key, last key], so three samples give [0, 2].
        QTest::newRow("3.0 3.2 3.4 V, 20 mA") << QVector<double>{3.0, 3.2, 3.4} << QVector<double>{20, 20, 20}
                                              << 2.96 << 3.44 << 10.0 << 30.0 << 0.0 << 2.0;
        QTest::newRow("zeros") << QVector<double>{0, 0, 0, 0} << QVector<double>{0, 0, 0, 0}
                               << -1.0 << 1.0 << -1.0 << 1.0 << 0.0 << 3.0;
        // The equal voltages of -2 widen by half their magnitude to [-3, -1], and the currents of
        // -8 widen to [-12, -4].
        QTest::newRow("equal negatives") << QVector<double>{-2, -2} << QVector<double>{-8, -8}
                                         << -3.0 << -1.0 << -12.0 << -4.0 << 0.0 << 1.0;
        // NaN samples are left out of the value extremes, but the time range still covers every
        // key, NaN or not, giving [0, 4].
        QTest::newRow("not-a-number skipped") << QVector<double>{kNaN, 3.0, 3.4, kNaN, 3.2}
                                              << QVector<double>{kNaN, kNaN, 20, 20, kNaN}
                                              << 2.96 << 3.44 << 10.0 << 30.0 << 0.0 << 4.0;
        // Without usable data, the value axes stay at their starting [0, 20] and time stays at
        // [-30, 0].
        QTest::newRow("no data") << QVector<double>() << QVector<double>() << 0.0 << 20.0 << 0.0
                                 << 20.0 << -30.0 << 0.0;
        QTest::newRow("only not-a-number") << QVector<double>{kNaN} << QVector<double>{kNaN} << 0.0
                                           << 20.0 << 0.0 << 20.0 << -30.0 << 0.0;
    }

    void fullScale()
    {
        QFETCH(QVector<double>, volts);
        QFETCH(QVector<double>, milliamps);
        QFETCH(double, vLo);
        QFETCH(double, vHi);
        QFETCH(double, cLo);
        QFETCH(double, cHi);
        QFETCH(double, tLo);
        QFETCH(double, tHi);
        LifeTestPage f;
        fillGraph(f.page->voltageGraph(), volts);
        fillGraph(f.page->currentGraph(), milliamps);
        f.page->fullScaleVolt();
        f.page->fullScaleCurr();
        COMPARE_RANGE(f.valueAxis(0)->range(), vLo, vHi);
        COMPARE_RANGE(f.valueAxis(1)->range(), cLo, cHi);
        for (int i = 0; i < 5; ++i)
            COMPARE_RANGE(f.timeAxis(i)->range(), tLo, tHi);
    }

    void fullScalePoints()
    {
        LifeTestPage f;
        f.page->addWatchedPoint(0, 10, 4); // 400.00~405.00
        f.page->addWatchedPoint(20, 30, 4); // 410.00~415.00
        f.page->addWatchedPoint(40, 50, 4); // 420.00~425.00, hidden below
        const auto pts = f.page->points();
        WatchedPoint a = pts.value("400.00~405.00");
        WatchedPoint b = pts.value("410.00~415.00");
        WatchedPoint c = pts.value("420.00~425.00");
        // Point a has luminance at keys 0 to 3 with a NaN at key 2, and b has keys 2 and 3. c is
        // hidden next, so its ±1000 must not count.
        fillGraph(a.luminanceGraph, {10, 20, kNaN, 30}, 0);
        fillGraph(b.luminanceGraph, {50, 40}, 2);
        fillGraph(c.luminanceGraph, {1000, -1000}, 0);
        fillGraph(a.eqeGraph, {2, 4}, 0);
        f.child<QTableWidget>("tableWidgetWatchedPoint")->findChild<QCheckBox *>("420.00~425.00")->click();

        f.page->fullScaleLumi();
        // The visible extremes 10 and 50 widen by 10% of 40, which gives [6, 54]. Among visible
        // names b sorts after a, and its keys run from 2 to 3.
        COMPARE_RANGE(f.valueAxis(2)->range(), 6.0, 54.0);
        // The last visible point in key order gives the time range.
        COMPARE_RANGE(f.timeAxis(0)->range(), 2.0, 3.0);

        // EQE: the last visible point holds no data: value axis set, time left.
        f.page->fullScaleEQE();
        // a's EQE values of 2 and 4 span 2 and widen by 0.2 on each side. The time range is still
        // the [2, 3] set by the luminance fit.
        COMPARE_RANGE(f.valueAxis(4)->range(), 1.8, 4.2);
        COMPARE_RANGE(f.timeAxis(4)->range(), 2.0, 3.0);

        // Radiance: visible points without data add nothing.
        const QCPRange radi = f.valueAxis(3)->range();
        f.page->fullScaleRadi();
        COMPARE_RANGE(f.valueAxis(3)->range(), radi.lower, radi.upper);
    }

    void autoScale_data()
    {
        QTest::addColumn<double>("L");
        QTest::addColumn<double>("U");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        // Volt values = key + 1 for keys 0..9, with key 6 not a number.
        QTest::newRow("window inside, both ends") << 2.0 << 5.0 << true << 2.7 << 6.3;
        // Only samples with keys inside [L, U] count, widened by 10% of their spread. In the first
        // row, keys 2 to 5 give values 3 to 6 with a span of 3, so the result is [2.7, 6.3]. Here
        // keys 5 and 7 surround the NaN at 6: values 6 and 8 give [5.8, 8.2].
        QTest::newRow("window over a not-a-number") << 5.0 << 7.0 << true << 5.8 << 8.2;
        // Fractional bounds take in keys 3 and 4 only, so values 4 and 5 give [3.9, 5.1].
        QTest::newRow("fractional window") << 2.5 << 4.5 << true << 3.9 << 5.1;
        // A window without any valid sample, including one holding only the NaN, leaves the axis
        // unchanged.
        QTest::newRow("window right of the data") << 20.0 << 50.0 << false << 0.0 << 0.0;
        QTest::newRow("window left of the data") << -40.0 << -10.0 << false << 0.0 << 0.0;
        QTest::newRow("only the not-a-number") << 5.5 << 6.5 << false << 0.0 << 0.0;
    }

    void autoScale()
    {
        QFETCH(double, L);
        QFETCH(double, U);
        QFETCH(bool, changed);
        QFETCH(double, lo);
        QFETCH(double, hi);
        LifeTestPage f;
        QVector<double> v;
        for (int k = 0; k < 10; ++k)
            v << (k == 6 ? kNaN : k + 1.0);
        fillGraph(f.page->voltageGraph(), v);
        f.timeAxis(0)->setRange(L, U);
        f.valueAxis(0)->setRange(-100, 100);
        // With false the axis is not touched at all; only true applies the fit.
        f.page->autoScaleVolt(false);
        COMPARE_RANGE(f.valueAxis(0)->range(), -100, 100);
        f.page->autoScaleVolt(true);
        if (changed)
            COMPARE_RANGE(f.valueAxis(0)->range(), lo, hi);
        else
            COMPARE_RANGE(f.valueAxis(0)->range(), -100, 100);
        // Auto scale never moves the time axis; it only reads it.
        COMPARE_RANGE(f.timeAxis(0)->range(), L, U);
    }

    void autoScalePoints()
    {
        LifeTestPage f;
        f.page->addWatchedPoint(0, 10, 4);
        f.page->addWatchedPoint(20, 30, 4);
        f.page->addWatchedPoint(40, 50, 4);
        const auto pts = f.page->points();
        WatchedPoint a = pts.value("400.00~405.00");
        WatchedPoint b = pts.value("410.00~415.00");
        WatchedPoint c = pts.value("420.00~425.00");
        // The 100s at keys 0 and 4 lie outside the window set below, so only keys 1 to 3 count.
        fillGraph(a.radianceGraph, {100, 1, 2, 3, 100});
        fillGraph(b.radianceGraph, {100, 5, kNaN, 4, 100});
        fillGraph(c.radianceGraph, {100, 1000, 1000, 1000, 100}); // hidden
        f.child<QTableWidget>("tableWidgetWatchedPoint")->findChild<QCheckBox *>("420.00~425.00")->click();
        f.timeAxis(3)->setRange(1, 3);
        f.page->autoScaleRadi(true);
        // Within [1, 3], a gives 1, 2 and 3 and b gives 5 and 4 around its NaN. The range 1 to 5
        // widened by 0.4 on each side gives [0.6, 5.4].
        COMPARE_RANGE(f.valueAxis(3)->range(), 0.6, 5.4);
        // Visible points without data add nothing; none with data changes nothing.
        const QCPRange lumi = f.valueAxis(2)->range();
        f.page->autoScaleLumi(true);
        COMPARE_RANGE(f.valueAxis(2)->range(), lumi.lower, lumi.upper);
    }

    void fittedAxesShiftWithTheLink()
    {
        LifeTestPage f;
        f.child<QCheckBox>("checkBoxYAutoScale")->click(); // link active
        fillGraph(f.page->voltageGraph(), {3.0, 3.4});
        fillGraph(f.page->currentGraph(), {10, 30});
        f.timeAxis(0)->setRange(0, 1);
        f.page->autoScaleVolt(true);
        COMPARE_RANGE(f.valueAxis(0)->range(), 2.96, 3.44);
        // Read after fitting voltage, because that fit may already have moved the linked current
        // axis.
        const QCPRange currBefore = f.valueAxis(1)->range();
        f.page->autoScaleCurr(true);
        COMPARE_RANGE(f.valueAxis(1)->range(), 8.0, 32.0);
        const double fraction = (8.0 - currBefore.lower) / currBefore.size();
        // Fitting current counts as a move on the linked axis, so the fitted voltage range, 0.48
        // wide, shifts by the same fraction of its span as current's lower bound moved in its own.
        COMPARE_RANGE(f.valueAxis(0)->range(), 2.96 + 0.48 * fraction, 3.44 + 0.48 * fraction);
    }

    // ---- cursor ----
    void cursor_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QString>("eqeLabel");
        // The EQE label shows the sample's key as local clock time, followed by its value. Key 5
        // reads 00:00:05 under UTC and 08:00:05 eight hours east of it.
        QTest::newRow("UTC") << QByteArray("UTC0") << QStringLiteral("00:00:05(1.25)");
        QTest::newRow("UTC+8") << QByteArray("CST-8") << QStringLiteral("08:00:05(1.25)");
    }

    void cursor()
    {
        QFETCH(QByteArray, tz);
        QFETCH(QString, eqeLabel);
        // The old TZ is saved and then restored at the end, so later tests see the original zone.
        const QByteArray oldTz = qgetenv("TZ");
        setTimeZone(tz.constData());
        LifeTestPage f;
        f.page->addWatchedPoint(0, 10, 4);
        WatchedPoint p = f.page->points().first();
        // Every series has keys 5, 6 and 7. The time axis [0, 10] lets the cursor fall outside the
        // data on both sides.
        fillGraph(f.page->voltageGraph(), {3.0, 3.2, 3.4}, 5);
        fillGraph(f.page->currentGraph(), {20.5, 21, 22}, 5);
        fillGraph(p.luminanceGraph, {100, 200, 300}, 5);
        fillGraph(p.eqeGraph, {1.25, 2, 3}, 5);
        f.timeAxis(0)->setRange(0, 10);
        f.showSized();
        f.child<QCheckBox>("checkBoxTracer")->click();

        auto moveTo = [&](double key) {
            // The key is converted on the Volt row's time axis; all five time axes share its
            // range.
            const int x = int(f.timeAxis(0)->coordToPixel(key));
            QMouseEvent ev(QEvent::MouseMove, QPoint(x, 100), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            emit f.page->plot()->mouseMove(&ev);
        };
        moveTo(1); // left of the first sample
        QCOMPARE(f.page->voltageTracerLabel()->text(), QStringLiteral("(3)"));
        QCOMPARE(f.page->currentTracerLabel()->text(), QStringLiteral("(20.5)"));
        // point1 and point2 share key 5, the snapped sample, so the marker line is vertical.
        QCOMPARE(f.page->markerLine(0)->point1->coords(), QPointF(5, 1));
        QCOMPARE(f.page->markerLine(0)->point2->coords(), QPointF(5, 0));
        QCOMPARE(p.luminanceLabel->text(), QStringLiteral("(100)"));
        QCOMPARE(p.eqeLabel->text(), eqeLabel);
        // Row 4 snaps to key 5 like the other rows because its EQE graph holds data.
        QCOMPARE(f.page->markerLine(4)->point1->key(), 5.0);
        // The radiance graph has no data: its label stays empty, its line at 0.
        QCOMPARE(f.page->markerLine(3)->point1->key(), 0.0);

        moveTo(9.6); // right of the last
        QCOMPARE(f.page->voltageTracerLabel()->text(), QStringLiteral("(3.4)"));
        QCOMPARE(p.luminanceLabel->text(), QStringLiteral("(300)"));
        // A cursor at 9.6 snaps to the last key, 7.
        QCOMPARE(f.page->markerLine(2)->point1->key(), 7.0);

        // Tracers off: the read-out stops.
        f.child<QCheckBox>("checkBoxTracer")->click();
        // With the box unchecked, the labels keep their last text, (3.4).
        moveTo(6);
        QCOMPARE(f.page->voltageTracerLabel()->text(), QStringLiteral("(3.4)"));

        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        // tzset runs again so the C library rereads the restored zone.
        tzset();
    }

    // ---- view controls ----
    void dragHold_data()
    {
        QTest::addColumn<int>("pressCode");
        QTest::addColumn<bool>("move");
        QTest::addColumn<int>("releaseCode");
        QTest::addColumn<bool>("held");
        const int left = Qt::LeftButton, right = Qt::RightButton;
        // Only a left press followed by a move and a left release starts the hold timer. A click
        // without movement, a release by another button, or a right drag does not.
        QTest::newRow("left press, move, left release") << left << true << left << true;
        QTest::newRow("left click without move") << left << false << left << false;
        QTest::newRow("right release") << left << true << right << false;
        QTest::newRow("right drag") << right << true << right << false;
    }

    void dragHold()
    {
        QFETCH(int, pressCode);
        QFETCH(bool, move);
        QFETCH(int, releaseCode);
        const auto pressButton = Qt::MouseButton(pressCode);
        const auto releaseButton = Qt::MouseButton(releaseCode);
        QFETCH(bool, held);
        LifeTestPage f;
        XCustomPlot *p = f.page->plot();
        // The signals are emitted directly, so the page's handlers see the press, the optional
        // move and the release without the page being shown.
        QMouseEvent press = mouse(QEvent::MouseButtonPress, QPoint(300, 100), pressButton);
        QMouseEvent moved(QEvent::MouseMove, QPoint(280, 100), Qt::NoButton, pressButton, Qt::NoModifier);
        QMouseEvent release = mouse(QEvent::MouseButtonRelease, QPoint(280, 100), releaseButton);
        emit p->mousePress(&press);
        if (move)
            emit p->mouseMove(&moved);
        emit p->mouseRelease(&release);
        QTimer *hold = f.page->holdTimerForTesting();
        QCOMPARE(hold->isActive(), held);
        if (!held)
            return;
        // The hold lasts 5000 ms.
        QCOMPARE(hold->interval(), 5000);
        // Runs once; a later drag starts it anew.
        QTest::qWait(120);
        const int remaining = hold->remainingTime();
        emit p->mousePress(&press);
        emit p->mouseMove(&moved);
        emit p->mouseRelease(&release);
        // A second drag restarts the timer, so more time remains than after the 120 ms wait.
        QVERIFY(hold->remainingTime() > remaining);
        // A 30 ms interval lets QTRY_VERIFY see the timer stop on its own within its default wait,
        // which shows that it fires once rather than repeating.
        f.page->setHoldIntervalForTesting(30);
        emit p->mousePress(&press);
        emit p->mouseMove(&moved);
        emit p->mouseRelease(&release);
        QTRY_VERIFY(!hold->isActive());
    }

    void wholeTestView_data()
    {
        QTest::addColumn<QVector<double>>("volts");
        QTest::addColumn<QVector<double>>("milliamps");
        QTest::addColumn<QVector<double>>("lumi");
        QTest::addColumn<QList<double>>("expected"); // volt lo, hi, curr lo, hi, lumi lo, hi, time lo, hi
        // Values widen by 10% of their spread, and time runs from the first key to the last key
        // plus 10, so keys 0 to 2 give [0, 12].
        QTest::newRow("data") << QVector<double>{1, 3, 2} << QVector<double>{10, 20, 15}
                              << QVector<double>{100, kNaN, 200}
                              << QList<double>{0.8, 3.2, 9, 21, 90, 210, 0, 12};
        // All-equal series leave the value axes where they were, unlike full scale, which widens
        // equal values. Time still becomes [0, 11] for keys 0 and 1.
        QTest::newRow("all equal") << QVector<double>{2, 2} << QVector<double>{5, 5} << QVector<double>{7, 7}
                                   << QList<double>{0, 20, 0, 20, 0, 5, 0, 11};
        // Without data no value axis changes, and time stays at [-30, 0].
        QTest::newRow("no data") << QVector<double>() << QVector<double>() << QVector<double>()
                                 << QList<double>{0, 20, 0, 20, 0, 5, -30, 0};
    }

    void wholeTestView()
    {
        QFETCH(QVector<double>, volts);
        QFETCH(QVector<double>, milliamps);
        QFETCH(QVector<double>, lumi);
        QFETCH(QList<double>, expected);
        LifeTestPage f;
        fillGraph(f.page->voltageGraph(), volts);
        fillGraph(f.page->currentGraph(), milliamps);
        f.page->addWatchedPoint(0, 10, 4);
        // Lumi's axis is preset to [0, 5] so that an unchanged axis can be told apart from the
        // range that addWatchedPoint sets.
        f.valueAxis(2)->setRange(0, 5);
        fillGraph(f.page->points().first().luminanceGraph, lumi);
        // Radiance has no data, so its axis must come out unchanged.
        const QCPRange radi = f.valueAxis(3)->range();
        QToolButton *toggle = f.button("toolButtonGlobalView");
        toggle->click();
        QCOMPARE(toggle->text(), QStringLiteral("当前视野"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("当前时段"));
        // While idle, the whole-test view does not start the hold timer.
        QVERIFY(!f.page->holdTimerForTesting()->isActive());
        COMPARE_RANGE(f.valueAxis(0)->range(), expected[0], expected[1]);
        COMPARE_RANGE(f.valueAxis(1)->range(), expected[2], expected[3]);
        COMPARE_RANGE(f.valueAxis(2)->range(), expected[4], expected[5]);
        COMPARE_RANGE(f.valueAxis(3)->range(), radi.lower, radi.upper);
        for (int i = 0; i < 5; ++i)
            COMPARE_RANGE(f.timeAxis(i)->range(), expected[6], expected[7]);
        // Back while idle: the 30-wide range at the stored position.
        toggle->click();
        QCOMPARE(toggle->text(), QStringLiteral("全局视野"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("全时段预览"));
        COMPARE_RANGE(f.timeAxis(4)->range(), -30, 0);
    }

    void toggleWhileRunning()
    {
        LifeTestPage f;
        fillGraph(f.page->voltageGraph(), {1, 2});
        // The start button's running caption is what makes the page treat the test as running; the
        // sampling timer stays off.
        f.button("toolButtonStartTest")->setText(QStringLiteral("暂停"));
        QToolButton *toggle = f.button("toolButtonGlobalView");
        toggle->click();
        // While running, the whole-test view starts the hold timer. Switching back stops it at
        // once.
        QVERIFY(f.page->holdTimerForTesting()->isActive());
        COMPARE_RANGE(f.timeAxis(0)->range(), 0, 11);
        toggle->click();
        QVERIFY(!f.page->holdTimerForTesting()->isActive());
        COMPARE_RANGE(f.timeAxis(0)->range(), 0, 11); // the next tick moves it
    }

    void fullScaleAndYAutoButtons()
    {
        LifeTestPage f;
        fillGraph(f.page->voltageGraph(), {3.0, 3.2, 3.4});
        fillGraph(f.page->currentGraph(), {10, 30, 20});
        f.page->addWatchedPoint(0, 10, 4);
        const WatchedPoint p = f.page->points().first();
        fillGraph(p.luminanceGraph, {100, 300, 200});
        fillGraph(p.radianceGraph, {1, 3, 2});
        fillGraph(p.eqeGraph, {0.5, 0.5, 0.5});
        // Full scale fits all five rows. The EQE values, all 0.5, widen by half to [0.25, 0.75],
        // and time fits the keys as [0, 2].
        f.button("toolButtonFullScale")->click();
        COMPARE_RANGE(f.valueAxis(0)->range(), 2.96, 3.44);
        COMPARE_RANGE(f.valueAxis(1)->range(), 8, 32);
        COMPARE_RANGE(f.valueAxis(2)->range(), 80, 320);
        COMPARE_RANGE(f.valueAxis(3)->range(), 0.8, 3.2);
        COMPARE_RANGE(f.valueAxis(4)->range(), 0.25, 0.75);
        COMPARE_RANGE(f.timeAxis(0)->range(), 0, 2);

        // Y auto fits to the window [1, 2] whatever the box shows.
        f.child<QCheckBox>("checkBoxYAutoScale")->setChecked(false);
        f.timeAxis(0)->setRange(1, 2);
        for (int i = 0; i < 5; ++i)
            f.valueAxis(i)->setRange(-1000, 1000);
        f.button("toolButtonYAxisAuto")->click();
        // Within keys 1 to 2, voltages 3.2 and 3.4 widen by 0.02 to [3.18, 3.42]. EQE, all equal,
        // again gives [0.25, 0.75].
        COMPARE_RANGE(f.valueAxis(0)->range(), 3.18, 3.42);
        COMPARE_RANGE(f.valueAxis(1)->range(), 19, 31);
        COMPARE_RANGE(f.valueAxis(2)->range(), 190, 310);
        COMPARE_RANGE(f.valueAxis(3)->range(), 1.9, 3.1);
        COMPARE_RANGE(f.valueAxis(4)->range(), 0.25, 0.75);
    }

    void tracerBox()
    {
        LifeTestPage f;
        f.page->addWatchedPoint(0, 10, 4);
        QCheckBox *box = f.child<QCheckBox>("checkBoxTracer");
        // Checking the box shows the page's tracers, labels and marker lines, together with every
        // existing point's tracers and labels.
        box->click();
        const WatchedPoint a = f.page->points().first();
        for (QCPAbstractItem *i : {static_cast<QCPAbstractItem *>(f.page->voltageTracer()),
                                   static_cast<QCPAbstractItem *>(f.page->currentTracerLabel()),
                                   static_cast<QCPAbstractItem *>(f.page->markerLine(3)),
                                   static_cast<QCPAbstractItem *>(a.luminanceTracer),
                                   static_cast<QCPAbstractItem *>(a.radianceLabel),
                                   static_cast<QCPAbstractItem *>(a.eqeTracer)})
            QVERIFY(i->visible());
        // A point added while tracers are on stays hidden until the box is toggled again.
        f.page->addWatchedPoint(20, 30, 4);
        const WatchedPoint b = f.page->points().value("410.00~415.00");
        QVERIFY(!b.luminanceTracer->visible() && !b.eqeLabel->visible());
        box->click();
        // Unchecking hides them all, and checking again then includes point b.
        QVERIFY(!a.luminanceTracer->visible() && !f.page->markerLine(0)->visible());
        box->click();
        QVERIFY(b.luminanceTracer->visible() && b.eqeLabel->visible());
    }

    void outputMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("hiddenRow");
        // Mode 0 hides the current row, mode 1 hides the voltage row, and mode 2 shows all five
        // rows.
        QTest::newRow("0 hides current") << 0 << 1;
        QTest::newRow("1 hides voltage") << 1 << 0;
        QTest::newRow("2 hides nothing") << 2 << -1;
    }

    void outputMode()
    {
        QFETCH(int, mode);
        QFETCH(int, hiddenRow);
        LifeTestPage f;
        QVERIFY(QMetaObject::invokeMethod(f.page.get(), "onOutputMode", Q_ARG(int, mode)));
        // Every row's visibility is checked, so a mode that hid a second row would fail as well.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(f.page->rect(i)->visible(), i != hiddenRow);
    }
};

// QTEST_MAIN, unlike the GUI-less variant used for the port tests, creates a QApplication, which
// the page's widgets need.
QTEST_MAIN(TstLedLifeTestForm)
#include "tst_ledlifetestform.moc"
