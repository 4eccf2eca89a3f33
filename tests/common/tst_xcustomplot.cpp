/*
 * Tests XCustomPlot and the helpers built on QCustomPlot: a rubber band that zooms on a forward
 * drag and emits reverseReplot on a backward one, straight lines with text labels,
 * replaceGraphData, and stampedScatterStyle, which turns a drawn marker shape into a pixmap style.
 * Mouse input is synthesised with sendEvent through drag. PlotFixture shows a 400x300 plot with
 * both axes at 0..100 in zoom mode and spies on both signals. Image checks render to pixmaps and
 * measure them: countRed counts strongly red pixels in an area, and markerInk renders a single
 * marker on a bare 40x40 plot and sums its darkness.
 */
#include "common/xcustomplot.h"

#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(QCPScatterStyle)

namespace {

void sendMouse(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // The global position comes from mapToGlobal, so local and global points agree for any handler
    // that reads either one.
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Ink of one marker drawn by a graph at (x, y): total darkness, its centre of
// mass and the colour of the pixel there, against a white background.
struct Ink {
    // amount is the summed darkness; x and y hold weighted sums until they are divided by amount
    // to give the centre of mass.
    double amount = 0, x = 0, y = 0;
    QColor centre;
};
Ink markerInk(const QCPScatterStyle &style, double x, double y)
{
    XCustomPlot plot;
    // With no margins and hidden axes and grids, the axis rect fills the whole 40x40 image and
    // only the marker draws ink. The 0..40 range makes one coordinate unit one pixel.
    plot.axisRect()->setAutoMargins(QCP::msNone);
    plot.axisRect()->setMargins(QMargins());
    for (QCPAxis *a : plot.axisRect()->axes()) {
        a->setVisible(false);
        a->grid()->setVisible(false);
        a->setRange(0, 40);
    }
    // With the y axis reversed, coordinate y grows downward like image rows.
    plot.yAxis->setRangeReversed(true); // value = pixel row
    QCPGraph *g = plot.addGraph();
    g->setLineStyle(QCPGraph::lsNone);
    g->setScatterStyle(style);
    g->setData({x}, {y});
    const QImage img = plot.toPixmap(40, 40).toImage().convertToFormat(QImage::Format_RGB32);
    Ink ink;
    for (int r = 0; r < img.height(); ++r)
        for (int c = 0; c < img.width(); ++c) {
            // Darkness runs from 0 for white to 255 for black, taken from the gray value.
            const double dark = 255 - qGray(img.pixel(c, r));
            ink.amount += dark;
            // Pixels are weighted at their centres, c + 0.5, so a symmetric marker drawn at (20,
            // 20) has its centre of mass near (20, 20).
            ink.x += dark * (c + 0.5);
            ink.y += dark * (r + 0.5);
        }
    // With nothing drawn, amount stays 0 and the centre stays at (0, 0) instead of dividing by
    // zero.
    if (ink.amount > 0) {
        ink.x /= ink.amount;
        ink.y /= ink.amount;
    }
    // Truncation picks the pixel that contains the centre of mass.
    ink.centre = img.pixelColor(int(ink.x), int(ink.y));
    return ink;
}

// Press, move in a few steps and release, as a hand would.
void drag(QWidget *w, const QPoint &from, const QPoint &to)
{
    sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Each step divides (to - from) * i by 4 with rounding: from (100, 50) to (300, 200) it passes
    // (150, 88), (200, 125), (250, 163) and ends at (300, 200).
    for (int i = 1; i <= 4; ++i)
        sendMouse(w, QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, Qt::LeftButton);
    // On release the button is LeftButton and no buttons remain held.
    sendMouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

struct PlotFixture
{
    XCustomPlot plot;
    QSignalSpy zoomIn{&plot, &XCustomPlot::rectZoomIn};
    QSignalSpy reverse{&plot, &XCustomPlot::reverseReplot};

    PlotFixture()
    {
        plot.resize(400, 300);
        plot.show();
        (void)QTest::qWaitForWindowExposed(&plot);
        plot.xAxis->setRange(0, 100);
        plot.yAxis->setRange(0, 100);
        // The fixture sets zoom mode; rubberBand overrides it for each row.
        plot.setSelectionRectMode(QCP::srmZoom);
        plot.replot(); // lays out the axis rectangle
    }
    // These read the live axis ranges, so tests compare them before and after a drag.
    QCPRange x() const { return plot.xAxis->range(); }
    QCPRange y() const { return plot.yAxis->range(); }
};

int countRed(const QImage &img, const QRect &area)
{
    int n = 0;
    // The area is clipped to the image, so pixelColor is read only inside it.
    const QRect r = area.intersected(img.rect());
    for (int yy = r.top(); yy <= r.bottom(); ++yy)
        for (int xx = r.left(); xx <= r.right(); ++xx) {
            const QColor c = img.pixelColor(xx, yy);
            // A pixel counts only if red is high and green and blue are low, so white, black and
            // grey never count.
            if (c.red() > 150 && c.green() < 120 && c.blue() < 120)
                ++n;
        }
    return n;
}

} // namespace

class TestXCustomPlot : public QObject
{
    Q_OBJECT
private slots:
    void rubberBand_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<bool>("zooms");
        QTest::addColumn<int>("zoomSignals");
        QTest::addColumn<int>("reverseSignals");
        const int zoom = QCP::srmZoom, select = QCP::srmSelect, none = QCP::srmNone;
        // Forward means rightwards, whether upward or downward. Leftward and zero-width drags give
        // one reverseReplot and no zoom, a click gives neither signal, and select or none mode
        // gives no signals at all.
        QTest::newRow("forward zooms") << zoom << QPoint(100, 50) << QPoint(300, 200) << true << 1 << 0;
        QTest::newRow("forward upwards zooms") << zoom << QPoint(100, 200) << QPoint(300, 50) << true << 1 << 0;
        QTest::newRow("backward") << zoom << QPoint(300, 50) << QPoint(100, 200) << false << 0 << 1;
        QTest::newRow("straight up") << zoom << QPoint(300, 200) << QPoint(300, 50) << false << 0 << 1;
        QTest::newRow("click") << zoom << QPoint(200, 100) << QPoint(200, 100) << false << 0 << 0;
        QTest::newRow("select mode backward") << select << QPoint(300, 50) << QPoint(100, 200) << false << 0 << 0;
        QTest::newRow("select mode forward") << select << QPoint(100, 50) << QPoint(300, 200) << false << 0 << 0;
        QTest::newRow("no mode backward") << none << QPoint(300, 50) << QPoint(100, 200) << false << 0 << 0;
    }
    void rubberBand()
    {
        QFETCH(int, mode);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(bool, zooms);
        QFETCH(int, zoomSignals);
        QFETCH(int, reverseSignals);
        PlotFixture f;
        f.plot.setSelectionRectMode(QCP::SelectionRectMode(mode));
        const QCPRange x0 = f.x(), y0 = f.y();
        drag(&f.plot, from, to);
        QCOMPARE(f.zoomIn.count(), zoomSignals);
        QCOMPARE(f.reverse.count(), reverseSignals);
        // Zooms is true when either range changed; zooming rows also need both ranges to shrink.
        QCOMPARE(f.x() != x0 || f.y() != y0, zooms);
        // The band must be inactive after release in every row.
        QVERIFY(!f.plot.selectionRect()->isActive());
        if (zooms) {
            QVERIFY(f.x().size() < x0.size());
            QVERIFY(f.y().size() < y0.size());
        }
    }

    void zoomedRangeIsTheRectangle()
    {
        PlotFixture f;
        // Pixel row 50 maps to the upper y value and row 200 to the lower one, because the y axis
        // grows upward on screen.
        const double xl = f.plot.xAxis->pixelToCoord(100), xu = f.plot.xAxis->pixelToCoord(300);
        const double yu = f.plot.yAxis->pixelToCoord(50), yl = f.plot.yAxis->pixelToCoord(200);
        drag(&f.plot, QPoint(100, 50), QPoint(300, 200));
        // the library takes the rectangle's edges inclusively: one pixel of slack
        const double px = 100.0 / f.plot.axisRect()->width();
        const double py = 100.0 / f.plot.axisRect()->height();
        QVERIFY(qAbs(f.x().lower - xl) <= px && qAbs(f.x().upper - xu) <= px);
        QVERIFY(qAbs(f.y().lower - yl) <= py && qAbs(f.y().upper - yu) <= py);
    }

    void modeSwitchesKeepOneReverseSignal()
    {
        PlotFixture f;
        // After repeated mode switches, each backward drag must still give exactly one
        // reverseReplot, not one for every switch back into zoom mode.
        f.plot.setSelectionRectMode(QCP::srmNone);
        f.plot.setSelectionRectMode(QCP::srmZoom);
        f.plot.setSelectionRectMode(QCP::srmSelect);
        f.plot.setSelectionRectMode(QCP::srmZoom);
        drag(&f.plot, QPoint(300, 50), QPoint(100, 200));
        QCOMPARE(f.reverse.count(), 1);
        drag(&f.plot, QPoint(300, 50), QPoint(100, 200));
        QCOMPARE(f.reverse.count(), 2);
        QCOMPARE(f.zoomIn.count(), 0);
    }

    void bandKeepsTheLibraryLook()
    {
        QCustomPlot stock;
        XCustomPlot mine;
        // qobject_cast succeeds only if the band is an XCPSelectionRect; its layer, pen and brush
        // must match a stock plot's.
        QVERIFY(qobject_cast<XCPSelectionRect *>(mine.selectionRect()));
        QCOMPARE(mine.selectionRect()->layer()->name(), stock.selectionRect()->layer()->name());
        QCOMPARE(mine.selectionRect()->pen(), stock.selectionRect()->pen());
        QCOMPARE(mine.selectionRect()->brush(), stock.selectionRect()->brush());
    }

    void lineLabel_data()
    {
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<double>("at");
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("placement");
        // A horizontal line takes its offset from the left edge with placement 0, and a vertical
        // line takes it from the top with placement 1.
        QTest::newRow("base line, placement 0") << true << 50.0 << 30.0 << 0;
        QTest::newRow("peak marker, placement 1") << false << 40.0 << 20.0 << 1;
    }
    void lineLabel()
    {
        QFETCH(bool, horizontal);
        QFETCH(double, at);
        QFETCH(double, offset);
        QFETCH(int, placement);
        PlotFixture f;
        // The item is created with the plot as parent and is not deleted here.
        auto *line = new XCPItemStraightLine(&f.plot);
        line->setPen(QPen(Qt::red, 1));
        if (horizontal) {
            line->point1->setCoords(0, at);
            line->point2->setCoords(1, at);
        } else {
            line->point1->setCoords(at, 0);
            line->point2->setCoords(at, 1);
        }
        f.plot.replot();
        const QRect axis = f.plot.axisRect()->rect();
        const int linePx = horizontal ? int(f.plot.yAxis->coordToPixel(at))
                                      : int(f.plot.xAxis->coordToPixel(at));
        // where the label goes, with a margin for the glyphs
        QRect textArea;
        if (horizontal) {
            // Search boxes lie 24 px above a horizontal line, or 3 px right of a vertical one, to
            // cover the expected text.
            textArea = QRect(axis.left() + int(offset), linePx - 24, 80, 20);
        } else {
            textArea = QRect(linePx + 3, axis.top() + int(offset) - 5, 80, 20);
        }
        // With no text set, labelPosition is a null point.
        QCOMPARE(line->labelPosition(), QPoint());
        // before counts red that is already there, such as the line itself crossing the box.
        const int before = countRed(f.plot.toPixmap().toImage(), textArea);

        line->setText("WWW", offset, placement);
        f.plot.replot();
        const QPoint pos = line->labelPosition();
        if (horizontal) {
            // A horizontal label is expected at the left edge plus the offset, 10 px above the
            // line; a vertical one 4 px right of the line, 10 px below the top plus the offset.
            QVERIFY(qAbs(pos.x() - (axis.left() + int(offset))) <= 2);
            QVERIFY(qAbs(pos.y() - (linePx - 10)) <= 1);
        } else {
            QVERIFY(qAbs(pos.x() - (linePx + 4)) <= 1);
            QVERIFY(qAbs(pos.y() - (axis.top() + 10 + int(offset))) <= 2);
        }
        const int with = countRed(f.plot.toPixmap().toImage(), textArea);
        // More than 20 extra red pixels means the text is drawn in the line's red.
        QVERIFY2(with > before + 20, qPrintable(QString("%1 vs %2").arg(with).arg(before)));

        // Empty text must remove the label, so the count returns exactly to its earlier value.
        line->setText(QString(), offset, placement);
        f.plot.replot();
        QCOMPARE(countRed(f.plot.toPixmap().toImage(), textArea), before);
    }

    // Each case starts from a graph already holding 3 points at 1, 2, 3.
    void replaceGraphData_data()
    {
        QTest::addColumn<QVector<double>>("keys");
        QTest::addColumn<QVector<double>>("values");
        QTest::addColumn<QVector<double>>("drawnKeys");
        QTest::addColumn<QVector<double>>("drawnValues");
        using V = QVector<double>;
        QTest::newRow("same length, new keys and values") << V{4, 5, 6} << V{7, 8, 9} << V{4, 5, 6} << V{7, 8, 9};
        // Points come out sorted by key with their pairs kept: keys 6, 5, 4 with values 7, 8, 9
        // show as 4, 5, 6 with 9, 8, 7.
        QTest::newRow("same length, falling keys") << V{6, 5, 4} << V{7, 8, 9} << V{4, 5, 6} << V{9, 8, 7};
        QTest::newRow("longer") << V{1, 2, 3, 4} << V{5, 6, 7, 8} << V{1, 2, 3, 4} << V{5, 6, 7, 8};
        QTest::newRow("falling, longer") << V{4, 3, 2, 1} << V{5, 6, 7, 8} << V{1, 2, 3, 4} << V{8, 7, 6, 5};
        // Extra keys or values beyond the shorter list are dropped, and empty values clear the
        // graph even when keys are given.
        QTest::newRow("fewer values than keys") << V{1, 2, 3, 4} << V{5, 6, 7} << V{1, 2, 3} << V{5, 6, 7};
        QTest::newRow("fewer keys than values") << V{1, 2} << V{5, 6, 7} << V{1, 2} << V{5, 6};
        QTest::newRow("empty values") << V{1, 2, 3} << V{} << V{} << V{};
    }
    void replaceGraphData()
    {
        QFETCH(QVector<double>, keys);
        QFETCH(QVector<double>, values);
        QFETCH(QVector<double>, drawnKeys);
        QFETCH(QVector<double>, drawnValues);
        XCustomPlot plot;
        QCPGraph *graph = plot.addGraph();
        graph->setData({1, 2, 3}, {0, 0, 0});
        // A copy taken before must not see the change.
        const QCPGraphDataContainer before = *graph->data();
        ::replaceGraphData(graph, keys, values);
        QVector<double> k, v;
        // Reads the container in its stored key order.
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
            k << it->key;
            v << it->value;
        }
        QCOMPARE(k, drawnKeys);
        QCOMPARE(v, drawnValues);
        // The earlier copy must still hold the old three points with key 1 and value 0 first.
        QCOMPARE(before.size(), 3);
        QCOMPARE(before.constBegin()->key, 1.0);
        QCOMPARE(before.constBegin()->value, 0.0);
    }

    void stampedMarkerLooksLikeTheShape_data()
    {
        QTest::addColumn<QCPScatterStyle>("style");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QColor>("centre");
        // Square and circle are outlined in black and filled with white at size 6; the cross has
        // no fill; the disc is blue on blue at size 11.
        const QCPScatterStyle square(QCPScatterStyle::ssSquare, Qt::black, Qt::white, 6);
        const QCPScatterStyle circle(QCPScatterStyle::ssCircle, Qt::black, Qt::white, 6);
        const QCPScatterStyle cross(QCPScatterStyle::ssCross, Qt::black, 6);
        const QCPScatterStyle bigDisc(QCPScatterStyle::ssDisc, Qt::blue, Qt::blue, 11);
        QTest::newRow("square, whole pixel") << square << QPointF(20, 20) << QColor(Qt::white);
        // Fractional positions test placement between pixels, where a pixmap stamp could be off by
        // a rounded pixel.
        QTest::newRow("square, between pixels") << square << QPointF(20.4, 19.7) << QColor(Qt::white);
        QTest::newRow("circle, whole pixel") << circle << QPointF(20, 20) << QColor(Qt::white);
        QTest::newRow("circle, between pixels") << circle << QPointF(19.6, 20.3) << QColor(Qt::white);
        // A cross's thin strokes are partly covered pixels: no centre colour to compare.
        QTest::newRow("cross, whole pixel") << cross << QPointF(20, 20) << QColor();
        QTest::newRow("cross, between pixels") << cross << QPointF(20.2, 20.5) << QColor();
        QTest::newRow("large filled disc") << bigDisc << QPointF(20, 20) << QColor(Qt::blue);
    }
    void stampedMarkerLooksLikeTheShape()
    {
        QFETCH(QCPScatterStyle, style);
        QFETCH(QPointF, at);
        QFETCH(QColor, centre);
        const QCPScatterStyle stamped = stampedScatterStyle(style);
        QCOMPARE(stamped.shape(), QCPScatterStyle::ssPixmap);
        QCOMPARE(stamped.size(), style.size());
        // The pixmap is square and at most 4 px larger than the marker size, leaving room for
        // antialiased edges.
        QVERIFY(stamped.pixmap().width() >= style.size() && stamped.pixmap().width() <= style.size() + 4);
        QCOMPARE(stamped.pixmap().height(), stamped.pixmap().width());

        const Ink drawn = markerInk(style, at.x(), at.y());
        const Ink stampedInk = markerInk(stamped, at.x(), at.y());
        QVERIFY(drawn.amount > 0);
        // The same amount of ink within antialiasing, at most half a pixel off.
        QVERIFY2(std::abs(stampedInk.amount - drawn.amount) < 0.2 * drawn.amount,
                 qPrintable(QString("ink %1 vs %2").arg(stampedInk.amount).arg(drawn.amount)));
        QVERIFY2(std::abs(stampedInk.x - drawn.x) <= 0.55 && std::abs(stampedInk.y - drawn.y) <= 0.55,
                 qPrintable(QString("centre (%1, %2) vs (%3, %4)")
                                .arg(stampedInk.x).arg(stampedInk.y).arg(drawn.x).arg(drawn.y)));
        // Cross rows carry an invalid colour, which skips the centre check.
        if (centre.isValid()) {
            QCOMPARE(stampedInk.centre, centre);
            QCOMPARE(drawn.centre, centre);
        }
    }

    void stylesWithoutShapeStayAsTheyAre()
    {
        // A style with no shape stays ssNone, and a pixmap style keeps its own image unchanged.
        QCOMPARE(stampedScatterStyle(QCPScatterStyle()).shape(), QCPScatterStyle::ssNone);
        QPixmap pm(3, 3);
        pm.fill(Qt::red);
        const QCPScatterStyle own(pm);
        QCOMPARE(stampedScatterStyle(own).pixmap().toImage(), pm.toImage());
    }

    void labelOfInvisibleLineIsNotDrawn()
    {
        PlotFixture f;
        auto *line = new XCPItemStraightLine(&f.plot);
        line->setPen(QPen(Qt::red, 1));
        // The line sits at x = 250, outside the 0..100 range, so neither the line nor its label
        // may draw, and labelPosition stays null.
        line->point1->setCoords(250, 0); // x range is 0..100
        line->point2->setCoords(250, 1);
        line->setText("WWW", 0, 1);
        f.plot.replot();
        QCOMPARE(line->labelPosition(), QPoint());
        const QImage img = f.plot.toPixmap().toImage();
        QCOMPARE(countRed(img, img.rect()), 0);
    }
};

QTEST_MAIN(TestXCustomPlot)
#include "tst_xcustomplot.moc"
