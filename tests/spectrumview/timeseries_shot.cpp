// Not a test: runs the main window on the simulated spectrometer, samples two
// monitors on the time-series page for a few seconds and saves the window as a
// PNG (first argument, default timeseries.png) for a look.
#include "tests/mainwindow/mainwindowfixture.h"

#include "spectrumview/timeserieswidgetform.h"

#include <QApplication>
#include <QLineEdit>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("timeseries.png");
    int status = 1;
    {
        MainWindowFixture f(1, 1.0);
        MainWindow *w = f.window.get();
        w->resize(1600, 1000);
        w->show();
        w->openTimeSeriesApp();
        TimeSeriesWidgetForm *page = w->timeSeriesPage();
        auto *edit = page->findChild<QLineEdit *>(QStringLiteral("lineEditMonitor"));
        for (const char *wl : {"450", "600"}) {
            edit->setText(QString::fromLatin1(wl));
            page->findChild<QToolButton *>(QStringLiteral("toolButtonAddMonitor"))->click();
        }
        w->clickMeasure();
        page->findChild<QToolButton *>(QStringLiteral("toolButtonStartMonitor"))->click();
        QTest::qWait(8500);
        page->findChild<QToolButton *>(QStringLiteral("toolButtonTimeSeriesYScaleAuto"))->click();
        QTest::qWait(300);
        if (w->grab().save(out))
            status = 0;
        w->clickMeasure();
        f.waitIdle();
    }
    return status;
}
