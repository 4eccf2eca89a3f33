/*
 * Tests the peak, valley and half-maximum width markers of SpectrumWidgetForm, together with
 * findPeakIndices, which finds local maxima. A View fixture shows a real form over 60 wavelengths,
 * feeds scope data through its onUpdateData slot and collects logMessage output. Marker items are
 * then found on the plot by their name prefixes. Searches are driven directly, through the
 * curve-choice dialog shown when several curves are visible, and through the plot's context menu,
 * whose popup UiSeam replaces so that actions fire without a modal menu.
 */
#include "common/numerichelpers.h"
#include "common/uiseam.h"
#include "common/xcustomplot.h"
#include "spectrumview/graphlistform.h"
#include "spectrumview/spectrummarkers.h"
#include "spectrumview/spectrumwidgetform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

// Lets QTest data columns hold std::vector values.
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

const QString kSerial = QStringLiteral("SIM0001");

// 60 samples, 0.5 nm apart from 400 nm.
QVector<double> wavelengths(int n = 60)
{
    QVector<double> wl(n);
    for (int i = 0; i < n; ++i)
        wl[i] = 400.0 + 0.5 * i;
    return wl;
}

// Same mapping as wavelengths(): sample 30 is 415 nm and sample 59 is 429.5 nm.
double wavelengthOf(int sample)
{
    return 400.0 + 0.5 * sample;
}

struct Log
{
    // Kept as int so it compares directly with the int level column of the width rows.
    int level;
    QString text;
};

struct View
{
    // Showing the form and waiting for exposure gives the plot real geometry, which the pixel
    // coordinates of the context-menu test rely on.
    View()
        : form(new SpectrumWidgetForm(nullptr, kSerial, QStringLiteral("光谱"), wavelengths()))
    {
        form->resize(1000, 600);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("view not exposed");
        // Every log must carry the form's serial. Entries are kept for tests that expect one
        // message or none.
        QObject::connect(form.get(), &SpectrumWidgetForm::logMessage, form.get(),
                         [this](SpectrumCommon::LOG_LEVEL level, QString serial, QString msg) {
                             QCOMPARE(serial, kSerial);
                             logs.append({int(level), msg});
                         });
    }
    void feed(const QVector<double> &scope)
    {
        SpectrumCommon::device_info info;
        info.scope = scope;
        // Called by name with a direct connection, so the data is applied before feed returns;
        // only scope is set.
        QVERIFY(QMetaObject::invokeMethod(form.get(), "onUpdateData", Qt::DirectConnection,
                                          Q_ARG(SpectrumCommon::device_info, info)));
    }
    QCustomPlot *plot() const { return form->plot(); }
    // Collects only marker items; cursor, base line and any other plot item fail the name test.
    QList<QCPAbstractItem *> markers() const
    {
        QList<QCPAbstractItem *> found;
        for (int i = 0; i < plot()->itemCount(); ++i) {
            const QString name = plot()->item(i)->objectName();
            if (name.startsWith("PeakLine_") || name.startsWith("ValleyLine_")
                || name.startsWith("FWHM_"))
                found.append(plot()->item(i));
        }
        return found;
    }
    XCPItemStraightLine *line(const QString &name) const
    {
        for (QCPAbstractItem *item : markers()) {
            if (item->objectName() == name)
                return qobject_cast<XCPItemStraightLine *>(item);
        }
        return nullptr;
    }
    // A width marker is a rectangle and a text item sharing one FWHM_ name, so the requested type
    // decides which one is returned.
    template<typename T> T *widthItem(const QString &name) const
    {
        for (QCPAbstractItem *item : markers()) {
            if (item->objectName() == name && qobject_cast<T *>(item))
                return qobject_cast<T *>(item);
        }
        return nullptr;
    }

    std::unique_ptr<SpectrumWidgetForm> form;
    QList<Log> logs;
};

// Puts the listed values on a zero floor, for example {{12, 50}} sets sample 12 to 50.
QVector<double> zerosWith(std::initializer_list<std::pair<int, double>> samples, int n = 60)
{
    QVector<double> v(n, 0.0);
    for (const auto &s : samples)
        v[s.first] = s.second;
    return v;
}

// 100 at sample 30, 10 less per sample on either side, 0 beyond.
QVector<double> triangle()
{
    // Samples 25 and 35 are 50, the half maximum, and from sample 40 up the value is 0.
    QVector<double> v(60);
    for (int i = 0; i < 60; ++i)
        v[i] = std::max(0.0, 100.0 - 10.0 * std::abs(i - 30));
    return v;
}

int labelHeight(const QString &text)
{
    // Height of a label in the application font, the step used to stack marker labels.
    return QFontMetrics(QApplication::font()).boundingRect(text).height();
}

} // namespace

class TestSpectrumMarkers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void localMaxima_data();
    void localMaxima();

    void peakAndValleySearch_data();
    void peakAndValleySearch();
    void widthSearch_data();
    void widthSearch();

    void itemsNamesOffsetsAndColours();
    void curveChoice();
    void contextMenuMarksTheLiveCurve();
};

void TestSpectrumMarkers::initTestCase()
{
    // Registers device_info and related types so that Q_ARG in feed can pass them.
    SpectrumCommon::registerMetaTypes();
}

void TestSpectrumMarkers::cleanup()
{
    // Clears the menu handler that contextMenuMarksTheLiveCurve installs.
    UiSeam::setMenuHandler(nullptr);
}

void TestSpectrumMarkers::localMaxima_data()
{
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<int>("minDistance");
    QTest::addColumn<std::vector<int>>("expected");

    // A candidate rises and then falls; on a flat top the last equal sample is taken, so {1,3,3,2}
    // gives 2. An end sample is never returned, and {1,2,3} gives the middle index 1.
    QTest::newRow("peak") << std::vector<double>{1, 3, 2} << 0 << std::vector<int>{1};
    QTest::newRow("last difference unused") << std::vector<double>{1, 2, 3} << 0
                                            << std::vector<int>{1};
    QTest::newRow("falling") << std::vector<double>{3, 2, 1} << 0 << std::vector<int>{};
    QTest::newRow("flat top takes its last") << std::vector<double>{1, 3, 3, 2} << 0
                                             << std::vector<int>{2};
    QTest::newRow("two values") << std::vector<double>{1, 5} << 0 << std::vector<int>{};
    QTest::newRow("none") << std::vector<double>{} << 3 << std::vector<int>{};
    QTest::newRow("all candidates") << std::vector<double>{0, 5, 0, 4, 0, 0, 3, 0} << 0
                                    << std::vector<int>{1, 3, 6};
    // With minimum distance 2 the highest candidate, 1, is kept and 3, two samples away, is
    // dropped, so a gap equal to the distance is too close. Candidate 6 is five away and stays.
    QTest::newRow("minimum distance 2") << std::vector<double>{0, 5, 0, 4, 0, 0, 3, 0} << 2
                                        << std::vector<int>{1, 6};
    // The higher candidate is taken first even when it lies to the right.
    QTest::newRow("higher one wins") << std::vector<double>{0, 4, 0, 5, 0} << 2
                                     << std::vector<int>{3};
}

void TestSpectrumMarkers::localMaxima()
{
    QFETCH(std::vector<double>, values);
    QFETCH(int, minDistance);
    QFETCH(std::vector<int>, expected);
    QCOMPARE(findPeakIndices(values, minDistance), expected);
}

void TestSpectrumMarkers::peakAndValleySearch_data()
{
    QTest::addColumn<bool>("valley");
    QTest::addColumn<QVector<double>>("values"); // empty: a graph without data
    QTest::addColumn<int>("click");
    QTest::addColumn<int>("marked"); // -1: nothing marked
    QTest::addColumn<QString>("label");

    // Window 0..13: the higher peak at 14 lies outside.
    QTest::newRow("3 samples from the start")
        << false << zerosWith({{12, 50.0}, {14, 100.0}}) << 3 << 12 << "Peak = 406.00nm(50.00)";
    // Window 0..10, 11 samples.
    QTest::newRow("on the first sample")
        << false << zerosWith({{9, 50.0}, {11, 100.0}}) << 0 << 9 << "Peak = 404.50nm(50.00)";
    // A click at 30 searches samples 20 to 40. The window's end sample is never a candidate, so 39
    // is marked.
    QVector<double> rising(60);
    for (int i = 0; i < 60; ++i)
        rising[i] = i;
    QTest::newRow("rising through the window") << false << rising << 30 << 39
                                               << "Peak = 419.50nm(39.00)";
    // Of two equal highest values the first, 25, is marked. Labels show the wavelength and the
    // value with two decimals.
    QTest::newRow("two equal highest") << false << zerosWith({{25, 80.0}, {29, 80.0}, {27, 30.0}})
                                       << 27 << 25 << "Peak = 412.50nm(80.00)";
    QVector<double> falling(60);
    for (int i = 0; i < 60; ++i)
        falling[i] = 100.0 - i;
    // A strictly falling curve has no local maximum, so nothing is marked.
    QTest::newRow("no candidate") << false << falling << 30 << -1 << "";
    QTest::newRow("graph without data") << false << QVector<double>{} << 30 << -1 << "";

    QVector<double> dip(60, 100.0);
    // The label rounds 10.126 to two decimals, 10.13.
    dip[25] = 10.126;
    dip[33] = 5.0; // deeper, but outside the window of a click at 22
    QTest::newRow("valley shows the value") << true << dip << 22 << 25
                                            << "Valley = 412.50nm(10.13)";
    QVector<double> twoDips(60, 50.0);
    // Of two equal lowest values the first, 20, is marked.
    twoDips[20] = twoDips[24] = -7.5;
    QTest::newRow("valley, equal lowest") << true << twoDips << 22 << 20
                                          << "Valley = 410.00nm(-7.50)";
    QTest::newRow("valley without data") << true << QVector<double>{} << 22 << -1 << "";
}

void TestSpectrumMarkers::peakAndValleySearch()
{
    QFETCH(bool, valley);
    QFETCH(QVector<double>, values);
    QFETCH(int, click);
    QFETCH(int, marked);
    QFETCH(QString, label);

    View v;
    if (!values.isEmpty())
        v.feed(values);
    // A click a little off the sample still takes the nearest one.
    const double x = wavelengthOf(click) + 0.1;
    if (valley)
        v.form->findValley(0, x);
    else
        v.form->findPeak(0, x);
    // A search that marks nothing logs nothing either.
    QVERIFY(v.logs.isEmpty());
    if (marked < 0) {
        QVERIFY(v.markers().isEmpty());
        return;
    }
    QCOMPARE(v.markers().size(), 1);
    XCPItemStraightLine *line =
        v.line(valley ? QStringLiteral("ValleyLine_0") : QStringLiteral("PeakLine_0"));
    QVERIFY(line);
    // The line is vertical: both points sit at the marked wavelength.
    QCOMPARE(line->point1->coords().x(), wavelengthOf(marked));
    QCOMPARE(line->point2->coords().x(), wavelengthOf(marked));
    QCOMPARE(line->text(), label);
}

void TestSpectrumMarkers::widthSearch_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("click");
    QTest::addColumn<QString>("message"); // empty: a width is marked
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("peakLabel");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::addColumn<QString>("widthText");

    // Half maximum 50: samples 25..35 are at or above it.
    QTest::newRow("triangle by hand") << triangle() << 28 << "" << 0 << "Peak=415.000nm(100.000)"
                                      << wavelengthOf(25) << wavelengthOf(35) << "5.000nm";
    QVector<double> toTheEnd(60);
    // Zero up to sample 40, then 10 more per sample up to 100 from sample 50 on. Half maximum 50
    // is first met at 45, and the walk runs to the last sample, 59, giving (59-45)*0.5 = 7 nm. The
    // peak line sits at sample 58, 429 nm.
    for (int i = 0; i < 60; ++i)
        toTheEnd[i] = i < 40 ? 0.0 : std::min(100.0, 10.0 * (i - 40));
    QTest::newRow("width reaching the last sample")
        << toTheEnd << 45 << "" << 0 << "Peak=429.000nm(100.000)" << wavelengthOf(45)
        << wavelengthOf(59) << "7.000nm";
    // The walk leaves the ±20 window: the shoulder at 5..9 is above half of 60.
    QVector<double> wide(60, 0.0);
    for (int i = 5; i <= 40; ++i)
        wide[i] = 40.0;
    // Peak 60 at sample 31 makes the half 30. The plateau of 40 spans samples 5 to 40, so the
    // width is (40-5)*0.5 = 17.5 nm.
    wide[31] = 60.0;
    QTest::newRow("walk beyond the window") << wide << 31 << "" << 0 << "Peak=415.500nm(60.000)"
                                            << wavelengthOf(5) << wavelengthOf(40) << "17.500nm";
    QVector<double> falling(60);
    for (int i = 0; i < 60; ++i)
        falling[i] = 100.0 - i;
    // Each failing row logs exactly one message at the given level and marks nothing.
    QTest::newRow("no maximum in the window")
        << falling << 30 << "未发现峰值" << int(SpectrumCommon::LL_INFO) << "" << 0.0 << 0.0 << "";
    QTest::newRow("first sample") << triangle() << 0 << "半高峰宽起始点错误"
                                  << int(SpectrumCommon::LL_WARNING) << "" << 0.0 << 0.0 << "";
    QTest::newRow("last sample") << triangle() << 59 << "半高峰宽终止点错误"
                                 << int(SpectrumCommon::LL_WARNING) << "" << 0.0 << 0.0 << "";
    // Without data the search gives the same message as the first-sample row.
    QTest::newRow("graph without data") << QVector<double>{} << 30 << "半高峰宽起始点错误"
                                        << int(SpectrumCommon::LL_WARNING) << "" << 0.0 << 0.0
                                        << "";
}

void TestSpectrumMarkers::widthSearch()
{
    QFETCH(QVector<double>, values);
    QFETCH(int, click);
    QFETCH(QString, message);
    QFETCH(int, level);
    QFETCH(QString, peakLabel);
    QFETCH(double, left);
    QFETCH(double, right);
    QFETCH(QString, widthText);

    View v;
    if (!values.isEmpty())
        v.feed(values);
    // A fixed y range makes the rectangle's bottom, taken from the axis lower limit, a known -20.
    v.plot()->yAxis->setRange(-20.0, 150.0);
    v.form->findFwhm(0, wavelengthOf(click));
    if (!message.isEmpty()) {
        QCOMPARE(v.logs.size(), 1);
        QCOMPARE(v.logs.first().level, level);
        QCOMPARE(v.logs.first().text, message);
        QVERIFY(v.markers().isEmpty());
        return;
    }
    QVERIFY(v.logs.isEmpty());
    // A width search adds three items: a peak line, plus the rectangle and the text of the width.
    QCOMPARE(v.markers().size(), 3);
    XCPItemStraightLine *line = v.line(QStringLiteral("PeakLine_0"));
    QVERIFY(line);
    QCOMPARE(line->text(), peakLabel);
    auto *rect = v.widthItem<QCPItemRect>(QStringLiteral("FWHM_0"));
    auto *text = v.widthItem<QCPItemText>(QStringLiteral("FWHM_0"));
    QVERIFY(rect && text);
    // The rectangle runs from the left crossing at peak height down to the axis lower limit at the
    // right crossing; the width text sits at its top right.
    const double peakValue = *std::max_element(values.begin(), values.end());
    QCOMPARE(rect->topLeft->coords(), QPointF(left, peakValue));
    QCOMPARE(rect->bottomRight->coords(), QPointF(right, -20.0));
    QCOMPARE(text->position->coords(), QPointF(right, peakValue));
    QCOMPARE(text->text(), widthText);

    // The rectangle keeps the lower limit of the moment it was made.
    v.plot()->yAxis->setRange(-50.0, 150.0);
    QCOMPARE(rect->bottomRight->coords().y(), -20.0);
}

void TestSpectrumMarkers::itemsNamesOffsetsAndColours()
{
    View v;
    QVector<double> values = triangle();
    values[10] = 30.0; // a small peak
    values[45] = 20.0; // on a floor of 0: valleys at 44 and 46
    v.feed(values);
    // The base line and cursor are shown first so the test can check that clearing markers leaves
    // them.
    QCheckBox *baseLine = v.form->findChild<QCheckBox *>(QStringLiteral("checkBoxBaseLine"));
    baseLine->click();
    v.form->findChild<QComboBox *>(QStringLiteral("toolsCursorComboBox"))->setCurrentText(kSerial);
    QVERIFY(v.form->cursorShown());
    const int itemsBefore = v.plot()->itemCount();

    v.form->findPeak(0, wavelengthOf(10));
    v.form->findValley(0, wavelengthOf(43));
    v.form->findFwhm(0, wavelengthOf(30));
    v.form->findFwhm(0, wavelengthOf(31));

    struct Expected
    {
        const char *name;
        int k;
    };
    // Every marker, width searches included, takes the next number k, and its label is offset by k
    // times the label height plus 2 so the labels stack.
    const Expected lines[] = {{"PeakLine_0", 0}, {"ValleyLine_1", 1}, {"PeakLine_2", 2},
                              {"PeakLine_3", 3}};
    for (const Expected &e : lines) {
        XCPItemStraightLine *line = v.line(QString::fromLatin1(e.name));
        QVERIFY2(line, e.name);
        QCOMPARE(line->textOffset(), double(e.k * (labelHeight(line->text()) + 2)));
        QCOMPARE(line->textPlacement(), 1);
        QCOMPARE(line->layer()->name(), QStringLiteral("overlay"));
        QCOMPARE(line->pen().color(), QColor(Qt::blue));
        QCOMPARE(line->pen().style(), Qt::DashLine);
        QVERIFY(line->clipToAxisRect());
    }
    // The valley clicked at 43 lands on 44, a local minimum beside the raised sample 45.
    QCOMPARE(v.line("ValleyLine_1")->point1->coords().x(), wavelengthOf(44));
    QCOMPARE(v.line("PeakLine_0")->text(), QStringLiteral("Peak = 405.00nm(30.00)"));
    // findPeak labels use spaces and two decimals; the peak label of a width search has no spaces
    // and three decimals.
    QCOMPARE(v.line("PeakLine_2")->text(), QStringLiteral("Peak=415.000nm(100.000)"));

    for (int m : {0, 2}) {
        const QString name = QStringLiteral("FWHM_%1").arg(m);
        auto *rect = v.widthItem<QCPItemRect>(name);
        auto *text = v.widthItem<QCPItemText>(name);
        QVERIFY(rect && text);
        const PresetRgb rgb = presetCurveColor(m);
        // The fill takes the preset curve colour for the index in the name, at alpha 60, with no
        // outline.
        QCOMPARE(rect->brush().color(), QColor(rgb.red, rgb.green, rgb.blue, 60));
        QCOMPARE(rect->pen().color(), QColor(Qt::transparent));
        QCOMPARE(text->color(), QColor(Qt::red));
        QCOMPARE(text->font().pixelSize(), 16);
        QCOMPARE(text->positionAlignment(), Qt::AlignLeft | Qt::AlignTop);
    }
    // 1 peak + 1 valley + 2 × 3 width items = 8.
    QCOMPARE(v.markers().size(), 8);

    // Clearing leaves the cursor and the base line; numbering starts again.
    v.form->clearMarkers();
    QVERIFY(v.markers().isEmpty());
    QCOMPARE(v.plot()->itemCount(), itemsBefore);
    QVERIFY(v.form->cursorShown());
    QVERIFY(v.form->baseLine()->visible());
    // After clearing, the first new marker is number 0 again, with no label offset.
    v.form->findPeak(0, wavelengthOf(30));
    XCPItemStraightLine *again = v.line(QStringLiteral("PeakLine_0"));
    QVERIFY(again);
    QCOMPARE(again->textOffset(), 0.0);
}

void TestSpectrumMarkers::curveChoice()
{
    View v;
    v.feed(triangle());

    // One visible curve: searched at once.
    v.form->selectCurveForPeak(wavelengthOf(30));
    QVERIFY(!v.form->findChild<GraphListForm *>());
    QVERIFY(v.line(QStringLiteral("PeakLine_0")));

    // The stored curve peaks at sample 20 with 500, inside the window of a click at 25 (samples 15
    // to 35), while the live triangle peaks at 30. The chosen row decides which peak is marked.
    QMap<double, double> stored;
    for (int i = 0; i < 60; ++i)
        stored.insert(wavelengthOf(i), i == 20 ? 500.0 : 1.0);
    // The file suffix is dropped: the curve is listed and keyed as lamp.
    v.form->addHistorySpectra({{QStringLiteral("lamp.sc"), stored}});
    v.form->clearMarkers();

    struct Case
    {
        const char *what;
        int row; // -1: cancel
        double marked;
    };
    const Case cases[] = {{"stored chosen", 1, wavelengthOf(20)},
                          {"live chosen", 0, wavelengthOf(30)},
                          {"cancelled", -1, 0.0}};
    for (const Case &c : cases) {
        v.form->clearMarkers();
        v.form->selectCurveForPeak(wavelengthOf(25));
        auto *list = v.form->findChild<GraphListForm *>();
        QVERIFY2(list, c.what);
        QCOMPARE(list->windowTitle(), QStringLiteral("选择曲线"));
        QVERIFY(list->isModal());
        QVERIFY(list->testAttribute(Qt::WA_DeleteOnClose));
        auto *table = list->findChild<QTableWidget *>();
        // Live data is row 0 and the stored curves follow.
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("实时数据"));
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("lamp"));
        QVERIFY(v.markers().isEmpty()); // nothing before the choice
        if (c.row >= 0) {
            table->selectRow(c.row);
            list->findChild<QToolButton *>(QStringLiteral("toolButtonGraphSelectedOK"))->click();
        } else {
            list->findChild<QToolButton *>(QStringLiteral("toolButtonGraphSelectedCancel"))->click();
        }
        // The dialog deletes itself on close through a deferred delete; sending the posted deletes
        // makes findChild see it gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(!v.form->findChild<GraphListForm *>(), c.what);
        if (c.row < 0) {
            QVERIFY2(v.markers().isEmpty(), c.what);
        } else {
            QCOMPARE(v.markers().size(), 1);
            QCOMPARE(v.line(QStringLiteral("PeakLine_0"))->point1->coords().x(), c.marked);
        }
    }

    // A hidden curve is not offered: back to one curve, searched at once.
    v.form->storedCurves()[QStringLiteral("lamp")].graph->setVisible(false);
    v.form->clearMarkers();
    v.form->selectCurveForValley(wavelengthOf(25));
    QVERIFY(!v.form->findChild<GraphListForm *>());
    QCOMPARE(v.markers().size(), 1);
}

void TestSpectrumMarkers::contextMenuMarksTheLiveCurve()
{
    View v;
    v.feed(triangle());
    v.plot()->yAxis->setRange(-10.0, 120.0);
    // A replot lays out the axes so that coordToPixel returns real pixels.
    v.plot()->replot();
    QString choose;
    // Stands in for the popup: it triggers the entry whose text matches choose and returns it, or
    // returns nullptr when none matches.
    UiSeam::setMenuHandler([&](QMenu *menu, const QPoint &) -> QAction * {
        for (QAction *action : menu->actions()) {
            if (action->text() == choose) {
                action->trigger();
                return action;
            }
        }
        return nullptr;
    });
    // Right-clicks at sample 29, half way down the axis rect; the peak is still found at sample
    // 30.
    const QPointF at(v.plot()->xAxis->coordToPixel(wavelengthOf(29)), v.plot()->axisRect()->center().y());
    auto rightClick = [&](const QString &entry) {
        choose = entry;
        QMouseEvent press(QEvent::MouseButtonPress, at, v.plot()->mapToGlobal(at.toPoint()),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(v.plot(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, v.plot()->mapToGlobal(at.toPoint()),
                            Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v.plot(), &release);
    };
    // These three entries add a peak, a valley and a width, as the names checked below show. The
    // width adds three items, so there are 5 markers in all, numbered 0 to 2.
    rightClick(QStringLiteral("寻峰"));
    rightClick(QStringLiteral("寻谷"));
    rightClick(QStringLiteral("半高峰宽"));
    QVERIFY(v.line(QStringLiteral("PeakLine_0")));
    QVERIFY(v.line(QStringLiteral("ValleyLine_1")));
    QVERIFY(v.line(QStringLiteral("PeakLine_2")));
    QCOMPARE(v.line(QStringLiteral("PeakLine_0"))->point1->coords().x(), wavelengthOf(30));
    QCOMPARE(v.markers().size(), 5);
    // The last entry removes every marker.
    rightClick(QStringLiteral("清除所有"));
    QVERIFY(v.markers().isEmpty());
}

QTEST_MAIN(TestSpectrumMarkers)
#include "tst_spectrummarkers.moc"
