#ifndef SWEEPFIXTURE_H
#define SWEEPFIXTURE_H

// The real main window on the simulated spectrometer with the real SMU panel
// opened on a simulated 2636 (or, after useModel, another model); commands are
// recorded at the panel's queue once the test installs the push observer.
#include "../mainwindow/mainwindowfixture.h"
#include "../instruments/smusimulator.h"

#include "common/appclock.h"
#include "eqe/eqetableview.h"
#include "eqe/spectrumeqeform.h"
#include "instruments/smudeviceform.h"
#include "instruments/visa/visatestseam.h"
#include "instruments/sourcemaster.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <functional>
#include <memory>

using Recorded = QList<QPair<int, QString>>;
inline Recorded recorded;

inline QPair<int, QString> cmd(int code, const QString &value = QString())
{
    return qMakePair(code, value);
}

// Runs for each command as it is queued, after it is recorded; a case sets and clears it.
inline std::function<void(const SMUCommand &)> onQueued;

// Drops the hook before what it captures goes (the fixture's close still queues commands).
struct HookGuard
{
    ~HookGuard() { onQueued = nullptr; }
};

// From here on every command queued at any SMU panel is recorded (and handed to onQueued).
inline void recordQueuedCommands()
{
    SourceMaster::setPushObserver([](const SMUCommand &c) {
        recorded << cmd(c.code, c.value.toString());
        if (onQueued)
            onQueued(c);
    });
}

struct SweepFixture : MainWindowFixture
{
    SmuSimulator sim{SmuSimulator::K2636, false};
    std::unique_ptr<SmuSimulator> other; // the instrument after useModel
    SpectrumEQEForm *page = nullptr;
    SMUDeviceForm *smu = nullptr;

    // offlineFromCall: the simulated spectrometer's fault switch (0: never offline).
    explicit SweepFixture(int offlineFromCall = 0) : MainWindowFixture(1, 0.02, offlineFromCall)
    {
        page = window->eqePage();
        smu = window->smuDeviceForm();
        AppClock::setNowForTesting([] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); });
        sim.setReading(2.5, 1e-3);
        QComboBox *model = smu->findChild<QComboBox *>(QStringLiteral("comboBoxSMUModel"));
        model->setCurrentText(QStringLiteral("2636"));
        QComboBox *ports = smu->findChild<QComboBox *>(QStringLiteral("comboBoxSerialPorts"));
        if (ports->findText(sim.slavePath()) < 0)
            ports->addItem(sim.slavePath());
        ports->setCurrentText(sim.slavePath());
        smu->findChild<QAbstractButton *>(QStringLiteral("toolButtonSerialOpen"))->click();
        // A sweep started at once would find the queue still holding the opening
        // commands, and a loaded machine can leave too few of its ten slots free.
        waitSmuIdle();
        edit("lineEditSMUStableTime", "0");
        recorded.clear();
    }
    ~SweepFixture()
    {
        closeSmu();
        AppClock::setNowForTesting(nullptr);
    }
    void closeSmu()
    {
        if (smu && smu->isOpened()) {
            smu->findChild<QAbstractButton *>(QStringLiteral("toolButtonSerialClose"))->click();
            smu->findChild<QAbstractButton *>(QStringLiteral("toolButtonUSBClose"))->click();
        }
        VisaTestSeam::remove();
    }
    // The instrument the panel has open.
    SmuSimulator &instrument() { return other ? *other : sim; }
    // Reopens the panel on a simulator of another model ("2400", "2450", "2636",
    // "2902"), answering the fixture's fixed reading. The panel's list lacks the
    // 2400 and 2902, whose command sets it has: the list gets them here.
    bool useModel(const QString &name)
    {
        closeSmu();
        const bool usb = name == QLatin1String("2450") || name == QLatin1String("2902");
        const SmuSimulator::Model model = name == QLatin1String("2400")   ? SmuSimulator::K2400
                                          : name == QLatin1String("2450") ? SmuSimulator::K2450
                                          : name == QLatin1String("2902") ? SmuSimulator::K2902
                                                                          : SmuSimulator::K2636;
        other = std::make_unique<SmuSimulator>(model, usb);
        other->setReading(2.5, 1e-3);
        QComboBox *models = smu->findChild<QComboBox *>(QStringLiteral("comboBoxSMUModel"));
        if (models->findText(name) < 0)
            models->addItem(name);
        models->setCurrentText(name);
        if (usb) {
            const char *resource = "USB0::0x05E6::0x2450::04412345::INSTR";
            VisaTestSeam::install({{resource, other->slavePath().toStdString()}});
            smu->findChild<QLineEdit *>(QStringLiteral("lineEditUSBResourceString"))
                ->setText(QString::fromLatin1(resource));
            smu->findChild<QAbstractButton *>(QStringLiteral("toolButtonUSBOpen"))->click();
        } else {
            QComboBox *ports = smu->findChild<QComboBox *>(QStringLiteral("comboBoxSerialPorts"));
            if (ports->findText(other->slavePath()) < 0)
                ports->addItem(other->slavePath());
            ports->setCurrentText(other->slavePath());
            smu->findChild<QAbstractButton *>(QStringLiteral("toolButtonSerialOpen"))->click();
        }
        const bool opened = smu->isOpened() && smu->model() == name && waitSmuIdle();
        recorded.clear();
        return opened;
    }
    void edit(const char *name, const char *text)
    {
        page->findChild<QLineEdit *>(QString::fromLatin1(name))->setText(QString::fromLatin1(text));
    }
    QAbstractButton *startButton() const
    {
        return page->findChild<QAbstractButton *>(QStringLiteral("toolButtonScanContinue"));
    }
    // The commands the panel queued when it opened have been carried out, so the
    // ten-slot queue is empty again, and the instrument has taken in every line.
    bool waitSmuIdle(int ms = 5000)
    {
        SourceMaster *master = smu->findChild<SourceMaster *>();
        QElapsedTimer t;
        t.start();
        while (master && !master->isIdle() && t.elapsed() < ms)
            QTest::qWait(5);
        return master && master->isIdle() && instrument().waitUntilTakenIn(ms);
    }
    // What the SMU panel's output switch and indicator show.
    QString outputText() const
    {
        return smu->findChild<QToolButton *>(QStringLiteral("toolButtonOutputEnable"))->text();
    }
    QVariant outputIndicator() const
    {
        return smu->findChild<QLabel *>(QStringLiteral("labelEnableStatus"))->property("status");
    }
    bool idle() const
    {
        return !page->isSweeping() && startButton()->text() == QStringLiteral("连续")
               && startButton()->isEnabled()
               && page->findChild<QLineEdit *>(QStringLiteral("leStep"))->isEnabled();
    }
};

#endif // SWEEPFIXTURE_H
