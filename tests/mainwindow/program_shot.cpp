// Renders the main window on the simulated spectrometer with every page opened in
// turn, the options dialog, the closing box and a Qt file dialog into PNG files,
// styled and translated as the program starts, to judge them by eye:
//   program_shot [prefix] [screen]
// With "screen" the window fills the screen (run it under Xvfb at the size to judge)
// and the pages are shot from the screen itself, so whatever does not fit is seen.
#include "app/appstyle.h"
#include "app/qttranslation.h"
#include "mainwindowfixture.h"
#include "mainwindow/globaloptionssettingsdialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QScreen>
#include <QScopedPointer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    installQtTranslation();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/logo.png")));
    app.setStyleSheet(readStyleSheet(QStringLiteral(":/stylesheet/stylesheet.qss")));
    const QString prefix = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("program");

    const bool onScreen = argc > 2 && QLatin1String(argv[2]) == QLatin1String("screen");

    MainWindowFixture f(1, 1.0);
    MainWindow &w = *f.window;
    if (onScreen)
        w.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    else
        w.resize(1600, 1000);
    w.show();
    QTest::qWaitForWindowExposed(&w);
    w.clickMeasureSingle();
    f.waitIdle();
    QTest::qWait(200);
    const auto shoot = [&](const char *name) {
        QTest::qWait(200);
        const QPixmap shot = onScreen ? QGuiApplication::primaryScreen()->grabWindow(0) : w.grab();
        shot.save(prefix + QLatin1Char('-') + QLatin1String(name) + QStringLiteral(".png"));
        if (onScreen)
            qInfo("%s: window %dx%d, minimum %dx%d", name, w.width(), w.height(),
                  w.minimumSizeHint().width(), w.minimumSizeHint().height());
    };
    shoot("start");
    const char *pages[][2] = {{"toolButtonSpectrum", "spectrum"},
                              {"toolButtonTimeSeries", "timeseries"},
                              {"toolButtonLEDLifeTest", "lifetest"},
                              {"toolButtonEQE", "eqe"},
                              {"toolButtonRadiometricCalibration", "calibration"},
                              {"toolButtonExternalDevices", "external"}};
    for (const auto &page : pages) {
        if (QToolButton *b = f.button(page[0]))
            b->click();
        w.clickMeasureSingle();
        f.waitIdle();
        shoot(page[1]);
        // The EQE page's other tab, the plots, as well.
        if (QLatin1String(page[1]) == QLatin1String("eqe")) {
            if (auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("tabWidgetEQE"))) {
                const int shown = tabs->currentIndex();
                tabs->setCurrentIndex(0);
                shoot("eqe-plots");
                tabs->setCurrentIndex(shown);
            }
        }
    }
    w.openCalibrationInfoApp();
    shoot("calibrationinfo");
    // The window at its minimum size, on the spectrum page: the left column scrolls.
    if (QToolButton *b = f.button("toolButtonSpectrum"))
        b->click();
    const QRect full = w.geometry();
    w.setGeometry(QRect(full.topLeft(), w.minimumSizeHint().expandedTo(w.minimumSize())));
    shoot("minimum");
    w.setGeometry(full);

    f.button("toolButtonSettings")->click();
    QTest::qWait(300);
    w.globalOptionsDialog()->grab().save(prefix + QStringLiteral("-options.png"));
    w.globalOptionsDialog()->hide();

    // The closing box, as the program would show it.
    UiSeam::setBoxHandler([&](const UiSeam::BoxRequest &r) {
        QScopedPointer<QMessageBox> box(UiSeam::buildMessageBox(r));
        box->show();
        QTest::qWaitForWindowExposed(box.data());
        QTest::qWait(100);
        box->grab().save(prefix + QStringLiteral("-closebox.png"));
        return QMessageBox::Cancel;
    });
    QCloseEvent close;
    QCoreApplication::sendEvent(&w, &close);

    QFileDialog files(nullptr, QStringLiteral("选择文件"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.resize(800, 500);
    files.show();
    QTest::qWaitForWindowExposed(&files);
    QTest::qWait(200);
    files.grab().save(prefix + QStringLiteral("-filedialog.png"));
    return 0;
}
