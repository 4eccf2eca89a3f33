// The window on a 1366 x 768 laptop screen, judged on X's rendering: CTest runs this
// program under Xvfb with the xcb platform (the offscreen platform lays text out
// wider than X does, so its geometry says nothing about a real screen).
//
// - The EQE page, with the left column ("仪表参数") shown: the settings strip's "连续"
//   button and both stages' fields lie inside the page's visible viewport, the
//   table's last column too, and every plot's axis titles are whole.
// - The left column at the window's minimum size: no row of the device panel's
//   information grid overlaps another or is squeezed, and the column scrolls.
#include "mainwindowfixture.h"
#include "app/appstyle.h"

#include "eqe/spectrumeqeform.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <qcustomplot.h>

namespace {

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The part of `w` that shows through the viewport of the scroll area holding it.
bool insideViewport(QWidget *w, QScrollArea *area, QString *why)
{
    const QRect inViewport(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
    *why = QStringLiteral("%1 at %2 in a viewport of %3")
               .arg(w->objectName(), rectText(inViewport), rectText(area->viewport()->rect()));
    return w->isVisible() && area->viewport()->rect().contains(inViewport);
}

// Where QCustomPlot draws a vertical axis title: rotated, centred on the axis rect.
bool axisTitleWhole(QCustomPlot *plot, QCPAxis *axis, QString *why)
{
    if (!axis->visible() || axis->label().isEmpty())
        return true;
    const QFontMetrics fm(axis->labelFont());
    const int length = fm.horizontalAdvance(axis->label());
    const QRect rect = axis->axisRect()->rect();
    const int top = rect.center().y() - length / 2;
    const int bottom = top + length;
    *why = QStringLiteral("\"%1\" of %2 px on %3, axis rect %4 in a plot of %5x%6")
               .arg(axis->label()).arg(length).arg(plot->objectName(), rectText(rect))
               .arg(plot->width()).arg(plot->height());
    return top >= 0 && bottom <= plot->height();
}

} // namespace

class TestSmallScreen : public QObject
{
    Q_OBJECT

    MainWindowFixture *fixture = nullptr;

    MainWindow *window() const { return fixture->window.get(); }

    QScrollArea *pageArea() const
    {
        auto *stack = window()->findChild<QStackedWidget *>(QStringLiteral("stackedWidgetApp"));
        return qobject_cast<QScrollArea *>(stack->currentWidget());
    }

    // The window shown at `size` (its inside, as a maximised window without a frame).
    void showAt(QSize size)
    {
        window()->showNormal();
        window()->setGeometry(QRect(QPoint(0, 0), size));
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QTRY_COMPARE(window()->size(), size);
        QTest::qWait(100);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(QGuiApplication::primaryScreen()->size().width() >= 1366
                     && QGuiApplication::primaryScreen()->size().height() >= 768,
                 "run under a screen of at least 1366 x 768");
        qApp->setStyleSheet(readStyleSheet(QStringLiteral(":/stylesheet/stylesheet.qss")));
    }

    void init() { fixture = new MainWindowFixture; }
    void cleanup()
    {
        delete fixture;
        fixture = nullptr;
    }

    void eqePageFitsA1366x768Screen_data()
    {
        QTest::addColumn<QSize>("size");
        // The whole screen, and the same less a task bar (40) and a title bar (30).
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1366x768 less task and title bar") << QSize(1366, 768 - 40 - 30);
    }
    void eqePageFitsA1366x768Screen()
    {
        QFETCH(QSize, size);
        SpectrumEQEForm *page = window()->eqePage();
        QVERIFY(page);
        fixture->button("toolButtonEQE")->click();
        QVERIFY(window()->findChild<QWidget *>(QStringLiteral("frame"))->isVisibleTo(window()));
        showAt(size);
        QScrollArea *area = pageArea();
        QVERIFY(area && area->widget() == page);
        QVERIFY(window()->findChild<QWidget *>(QStringLiteral("frame"))->isVisible());

        // The table tab (in front at start), then the plot tab.
        auto *tabs = page->findChild<QTabWidget *>(QStringLiteral("tabWidgetEQE"));
        for (int tab : {1, 0}) {
            tabs->setCurrentIndex(tab);
            QTest::qWait(100);
            QVERIFY2(!area->horizontalScrollBar()->isVisible(),
                     qPrintable(QStringLiteral("page %1 wide in a viewport of %2")
                                    .arg(page->minimumSizeHint().width())
                                    .arg(area->viewport()->width())));
            QVERIFY2(!area->verticalScrollBar()->isVisible(),
                     qPrintable(QStringLiteral("page %1 high in a viewport of %2")
                                    .arg(page->minimumSizeHint().height())
                                    .arg(area->viewport()->height())));
            QString why;
            for (const char *name : {"toolButtonScanContinue", "gbStep2", "gbStep1", "groupBox_2",
                                     "groupBox_3", "leLimit2", "leStep2", "cbEnableStage2"}) {
                auto *w = page->findChild<QWidget *>(QString::fromLatin1(name));
                QVERIFY2(w, name);
                QVERIFY2(insideViewport(w, area, &why), qPrintable(why));
            }
            // Every line edit keeps its 60 pixels and every label its whole text.
            for (QLineEdit *edit : page->findChild<QWidget *>(QStringLiteral("tabSetting"))
                                       ->findChildren<QLineEdit *>())
                QVERIFY2(edit->width() == 60, qPrintable(edit->objectName()));
            for (QLabel *label : page->findChild<QWidget *>(QStringLiteral("tabSetting"))
                                     ->findChildren<QLabel *>())
                QVERIFY2(label->width() >= label->sizeHint().width(),
                         qPrintable(QStringLiteral("%1: %2 of %3 px").arg(label->objectName())
                                        .arg(label->width()).arg(label->sizeHint().width())));
        }

        // The table: its last column (CWL) inside the table's own viewport.
        tabs->setCurrentIndex(1);
        QTest::qWait(50);
        auto *table = page->findChild<QTableView *>(QStringLiteral("tableViewEQERecords"));
        QVERIFY(table);
        const int last = table->model()->columnCount() - 1;
        const int right = table->horizontalHeader()->sectionViewportPosition(last)
                          + table->horizontalHeader()->sectionSize(last);
        QVERIFY2(right <= table->viewport()->width(),
                 qPrintable(QStringLiteral("last column ends at %1 in a viewport of %2")
                                .arg(right).arg(table->viewport()->width())));
        QVERIFY(!table->horizontalScrollBar()->isVisible());
        QString why;
        QVERIFY2(insideViewport(table, area, &why), qPrintable(why));

        // The plots: each one on view, its axis titles whole.
        tabs->setCurrentIndex(0);
        QTest::qWait(100);
        const QList<QCustomPlot *> plots = page->findChildren<QCustomPlot *>();
        QVERIFY(plots.size() >= 6);
        QStringList cut;
        for (QCustomPlot *plot : plots) {
            if (!plot->isVisible())
                continue;
            QVERIFY2(insideViewport(plot, area, &why), qPrintable(why));
            plot->replot(QCustomPlot::rpImmediateRefresh);
            for (QCPAxis *axis : {plot->yAxis, plot->yAxis2})
                if (!axisTitleWhole(plot, axis, &why))
                    cut << why;
            for (QCPAxis *axis : {plot->xAxis, plot->xAxis2}) {
                if (!axis->visible() || axis->label().isEmpty())
                    continue;
                const int length = QFontMetrics(axis->labelFont()).horizontalAdvance(axis->label());
                const QRect rect = axis->axisRect()->rect();
                if (rect.center().x() - length / 2 < 0
                    || rect.center().x() - length / 2 + length > plot->width())
                    cut << QStringLiteral("\"%1\" of %2 px in a plot %3 wide")
                               .arg(axis->label()).arg(length).arg(plot->width());
            }
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // Smaller than the page needs, the page scrolls instead of being squeezed.
    void eqePageScrollsBelowThat()
    {
        SpectrumEQEForm *page = window()->eqePage();
        fixture->button("toolButtonEQE")->click();
        showAt(QSize(1100, 600));
        QScrollArea *area = pageArea();
        QVERIFY(area->horizontalScrollBar()->isVisible());
        QVERIFY(page->width() >= page->minimumSizeHint().width());
    }

    void leftColumnScrollsAtTheMinimumHeight()
    {
        MainWindow *w = window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QSize minimum = w->minimumSizeHint().expandedTo(w->minimumSize());
        showAt(minimum);
        QCOMPARE(w->size(), minimum);

        auto *column = w->findChild<QScrollArea *>(QStringLiteral("scrollAreaLeftColumn"));
        QVERIFY(column);
        QCOMPARE(column->frameShape(), QFrame::NoFrame);
        QVERIFY(column->isVisible());
        QVERIFY2(column->verticalScrollBar()->isVisible(),
                 qPrintable(QStringLiteral("column %1 high, contents %2")
                                .arg(column->viewport()->height())
                                .arg(column->widget()->minimumSizeHint().height())));
        QVERIFY(!column->horizontalScrollBar()->isVisible());

        // The information grid of the device panel: every row at least as high as it
        // asks, no two rows overlapping, each title beside its value.
        SpectrumDevicePanelForm *panel = fixture->panel();
        QVERIFY(panel);
        auto *params = panel->findChild<QFrame *>(QStringLiteral("frameParams"));
        QVERIFY(params);
        auto *form = qobject_cast<QFormLayout *>(params->layout());
        QVERIFY(form);
        QCOMPARE(form->rowCount(), 8);
        QRect previous;
        for (int row = 0; row < form->rowCount(); ++row) {
            QWidget *title = form->itemAt(row, QFormLayout::LabelRole)->widget();
            QWidget *value = form->itemAt(row, QFormLayout::FieldRole)->widget();
            QVERIFY(title && value);
            for (QWidget *label : {title, value})
                QVERIFY2(label->height() >= label->minimumSizeHint().height()
                             && label->width() >= label->minimumSizeHint().width(),
                         qPrintable(QStringLiteral("%1: %2, asks %3x%4").arg(label->objectName())
                                        .arg(rectText(label->geometry()))
                                        .arg(label->minimumSizeHint().width())
                                        .arg(label->minimumSizeHint().height())));
            const QRect rowRect = title->geometry().united(value->geometry());
            QVERIFY2(!title->geometry().intersects(value->geometry()), qPrintable(title->objectName()));
            if (row > 0)
                QVERIFY2(rowRect.top() >= previous.bottom(),
                         qPrintable(QStringLiteral("row %1 at %2 over row %3 at %4").arg(row)
                                        .arg(rectText(rowRect)).arg(row - 1).arg(rectText(previous))));
            previous = rowRect;
        }

        // Scrolled to the end, the last row shows in the column.
        column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum());
        QTest::qWait(50);
        QString why;
        QVERIFY2(insideViewport(panel->findChild<QWidget *>(QStringLiteral("labelMeasuredCountValue")),
                                column, &why),
                 qPrintable(why));

        // A collapsed panel leaves its frame the form's 180 px at least.
        auto *frame = w->findChild<QFrame *>(QStringLiteral("frameMeasureParam"));
        const int expanded = frame->height();
        panel->findChild<QToolButton *>(QStringLiteral("hideDevicePanelBtn"))->click();
        QTest::qWait(50);
        QVERIFY2(frame->height() >= 180 && frame->height() < expanded,
                 qPrintable(QStringLiteral("%1 collapsed, %2 expanded").arg(frame->height()).arg(expanded)));
        panel->findChild<QToolButton *>(QStringLiteral("hideDevicePanelBtn"))->click();
        QTest::qWait(50);
        QCOMPARE(frame->height(), expanded);

        // Tall enough, the column does not scroll; hidden with "仪表参数", it is gone.
        showAt(QSize(1366, 768));
        QVERIFY(!column->verticalScrollBar()->isVisible());
        w->findChild<QCheckBox *>(QStringLiteral("checkBoxProgectSetting"))->click();
        QVERIFY(!w->findChild<QWidget *>(QStringLiteral("frame"))->isVisible());
    }
};

QTEST_MAIN(TestSmallScreen)
#include "tst_smallscreen.moc"
