#ifndef MAINWINDOWFIXTURE_H
#define MAINWINDOWFIXTURE_H

#include "acquisition/driver/wrapper.h"
#include "acquisition/spectrumdevicemanage.h"
#include "acquisition/spectrumdevicepanelform.h"
#include "common/apppaths.h"
#include "common/filenamedialog.h"
#include "common/uiseam.h"
#include "mainwindow/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

// QTRY_COMPARE returns from the enclosing function; a destructor needs a plain wait.
#define QTRY_COMPARE_WITH_TIMEOUT_NORET(expr, expected, timeout)                                  \
    do {                                                                                           \
        QElapsedTimer _t;                                                                          \
        _t.start();                                                                                \
        while ((expr) != (expected) && _t.elapsed() < (timeout))                                   \
            QTest::qWait(5);                                                                       \
    } while (0)


#include <QMutex>

#include <functional>
#include <memory>

// Collects the warnings written while it lives, from any thread; they still reach
// the test log.
struct WarningCapture
{
    WarningCapture()
    {
        active() = this;
        previous() = qInstallMessageHandler(handle);
    }
    ~WarningCapture()
    {
        qInstallMessageHandler(previous());
        QMutexLocker lock(&mutex());
        active() = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&mutex());
        return captured;
    }

private:
    static WarningCapture *&active()
    {
        static WarningCapture *capture = nullptr;
        return capture;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        {
            QMutexLocker lock(&mutex());
            if (type == QtWarningMsg && active())
                active()->captured << text;
        }
        if (previous())
            previous()(type, context, text);
    }
    QStringList captured;
};

// Set by a test program to put files into the application folder (calibration,
// shipped tables) or to change the simulation set-up before each window starts.
inline std::function<void(const QString &root)> prepareFixtureRoot;

// Reads one key of sys.conf afresh (QSettings would cache the file within the process).
inline QString iniValue(const QString &root, const QString &section, const QString &key)
{
    QFile f(root + QStringLiteral("/config/sys.conf"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString current;
    for (const QString &raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            current = line.mid(1, line.size() - 2);
        else if (current == section && line.section(QLatin1Char('='), 0, 0).trimmed() == key)
            return line.section(QLatin1Char('='), 1).trimmed();
    }
    return QString();
}

// The same key of the experiment "Default" / "Name" points at.
inline QString currentExperimentValue(const QString &root, const QString &key)
{
    return iniValue(root, iniValue(root, QStringLiteral("Default"), QStringLiteral("Name")), key);
}

// Closes the file-name dialogs a page left open (the life test's stop asks for one).
inline void closeFileNameDialogs()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<FileNameDialog *>(w))
            if (d->isVisible())
                d->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A main window on the simulated spectrometer in a temporary application folder,
// with every message box answered and recorded instead of shown.
struct MainWindowFixture
{
    QTemporaryDir dir;
    QList<UiSeam::BoxRequest> boxes;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    std::unique_ptr<MainWindow> window;

    // devices 0: no spectrometer. speed: exposure sleep factor of the simulator.
    // callLatencyMs: every driver call but the acquisition takes this long.
    explicit MainWindowFixture(int devices = 1, double speed = 0.02, int offlineFromCall = 0,
                               int callLatencyMs = 0)
    {
        AppPaths::setRootForTesting(dir.path());
        QDir().mkpath(dir.path() + QStringLiteral("/config"));
        QFile conf(dir.path() + QStringLiteral("/config/sys.conf"));
        if (conf.open(QIODevice::WriteOnly))
            conf.write("[Default]\nName=\n");
        conf.close();

        SimulationConfig config;
        config.speed_factor = speed;
        config.devices.clear();
        for (int i = 0; i < devices; ++i) {
            SimulatedDevice d;
            d.serial = QStringLiteral("SIM%1").arg(i + 1);
            d.offline_from_call = offlineFromCall;
            d.call_latency_ms = callLatencyMs;
            config.devices << d;
        }
        Wrapper::setSimulationConfig(config);
        if (prepareFixtureRoot)
            prepareFixtureRoot(dir.path());

        UiSeam::setBoxHandler([this](const UiSeam::BoxRequest &r) {
            boxes << r;
            return answer;
        });
        window.reset(new MainWindow(nullptr, nullptr));
        window->setWindowTitle(QStringLiteral("Tavimor(定制) 1.7.1"));
        QElapsedTimer clock;
        clock.start();
        window->startDevices(nullptr, nullptr);
        startDevicesMs = clock.elapsed();
        // The first device's activation reaches the device manager queued, in its
        // own thread; a click before it lands finds no active device.
        if (window->activatedDeviceEntry()) {
            QElapsedTimer settle;
            settle.start();
            while (window->deviceManager()->activatedSerialNumber().isEmpty()
                   && settle.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    qint64 startDevicesMs = 0;

    ~MainWindowFixture()
    {
        // Let a run end before the window goes.
        if (window && window->measureStatus() == SpectrumCommon::MS_RUNNING) {
            if (window->measureMode() == SpectrumCommon::MM_CONTINUE)
                window->clickMeasure();
            waitIdle();
        }
        window.reset();
        UiSeam::setBoxHandler(nullptr);
        AppPaths::setRootForTesting(QString());
        Wrapper::resetSimulationConfig();
    }

    QToolButton *button(const char *name) const
    {
        return window->findChild<QToolButton *>(QString::fromLatin1(name));
    }

    // 开始, 单次 and the measure menu's actions that are enabled (4 when all are).
    int measureControlsEnabled() const
    {
        int n = 0;
        for (const char *name : {"toolButtonMeasure", "toolButtonMeasureSingle"})
            n += button(name)->isEnabled() ? 1 : 0;
        for (QAction *a : button("toolButtonMeasure")->menu()->actions())
            n += a->isEnabled() ? 1 : 0;
        return n;
    }

    SpectrumDevicePanelForm *panel() const { return window->firstDevicePanel(); }

    QString shownCount() const
    {
        auto *label = panel()->findChild<QLabel *>(QStringLiteral("labelMeasuredCountValue"));
        return label ? label->text() : QString();
    }

    // Lines of one log category, newest first, without the time prefix.
    QStringList logLines(const QString &category) const
    {
        QStringList lines;
        QStandardItemModel *model = window->logModel();
        QStandardItem *root = model->item(0);
        for (int c = 0; root && c < root->rowCount(); ++c) {
            QStandardItem *cat = root->child(c);
            if (cat->text() != category)
                continue;
            for (int r = 0; r < cat->rowCount(); ++r)
                lines << cat->child(r)->text().mid(9);
        }
        return lines;
    }

    bool waitIdle(int ms = 10000) const
    {
        QElapsedTimer t;
        t.start();
        while (window->measureStatus() != SpectrumCommon::MS_IDLE && t.elapsed() < ms)
            QTest::qWait(5);
        return window->measureStatus() == SpectrumCommon::MS_IDLE;
    }
};

#endif // MAINWINDOWFIXTURE_H
