// The measurement cycle of the main window: threads, discovery, device panels,
// the state machine of single and continuous runs and the parameter slots.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "acquisition/spectrumdevicemanage.h"
#include "acquisition/spectrumdevicepanelform.h"
#include "acquisition/spectrumworker.h"
#include "app/appstyle.h"
#include "common/uiseam.h"
#include "common/xprogresswait.h"
#include "mainwindow/experimentstore.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {
// Local wall-clock time with milliseconds, used only to prefix debug lines.
QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}
// The log category for every appendLog call in this file.
const QString kSystem = QStringLiteral("系统");
} // namespace

// Signals are connected before the objects move to their threads. Emissions that cross threads are
// queued, so the device_info and map argument types must be registered meta types.
void MainWindow::createThreads()
{
#ifdef Q_OS_LINUX
    // The cycle is timed by sleeps and event-loop waits in four threads; the
    // kernel's default slack of 50 us on each wake-up adds up at every cycle.
    // Threads created from here on inherit the setting.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    deviceManage = new SpectrumDeviceManage(nullptr);
    deviceThread = new QThread(nullptr);
    connect(this, SIGNAL(startSpectrumDeviceThread(FramelessWindow *, XProgressWait *)),
            deviceManage, SLOT(run(FramelessWindow *, XProgressWait *)));
    connect(this, SIGNAL(stopSpectrumDeviceThread()), deviceManage, SLOT(stop()));
    connect(this, SIGNAL(activateDevice(QString)), deviceManage, SLOT(onActivateDevice(QString)));
    // Unique, so each emission asks for spectra only once even if this connection is made again.
    connect(this, SIGNAL(measureModeChanged(SpectrumCommon::MEASURE_MODE)), this,
            SLOT(onMeasureModeChanged(SpectrumCommon::MEASURE_MODE)), Qt::UniqueConnection);
    // Moved before the thread starts, so run and the other slots execute in deviceThread.
    deviceManage->moveToThread(deviceThread);
    deviceThread->start(QThread::InheritPriority);

    spectrumWorker = new SpectrumWorker(nullptr);
    workerThread = new QThread(nullptr);
    connect(this, SIGNAL(reqDataProcess(SpectrumCommon::device_info)), spectrumWorker,
            SLOT(onReqDataProcess(SpectrumCommon::device_info)));
    connect(spectrumWorker, SIGNAL(retDataprocess(SpectrumCommon::device_info)), this,
            SLOT(onRetDataprocess(SpectrumCommon::device_info)));
    spectrumWorker->moveToThread(workerThread);
    workerThread->start(QThread::InheritPriority);
}

// The result connections are made before the start signal is emitted, so a fast discovery is not
// missed.
void MainWindow::startDevices(XProgressWait *wait, FramelessWindow *frame)
{
    connect(deviceManage,
            SIGNAL(devicesfound(QMap<QString, SpectrumCommon::device_info>, FramelessWindow *,
                                XProgressWait *)),
            this,
            SLOT(onDevicesFound(QMap<QString, SpectrumCommon::device_info>, FramelessWindow *,
                                XProgressWait *)));
    connect(deviceManage, SIGNAL(spectrumDataChanged(SpectrumCommon::device_info)), this,
            SLOT(onSpectrumDataChanged(SpectrumCommon::device_info)));
    connect(deviceManage, SIGNAL(spectrumDataError(QString)), this,
            SLOT(onSpectrumDataError(QString)));

    // onDevicesFound was connected before quit, so its queued call is handled inside this loop
    // before the loop ends.
    QEventLoop loop;
    connect(deviceManage,
            SIGNAL(devicesfound(QMap<QString, SpectrumCommon::device_info>, FramelessWindow *,
                                XProgressWait *)),
            &loop, SLOT(quit()));
    emit startSpectrumDeviceThread(frame, wait);
    // Precise: a coarse timer may end a 5 s wait up to 250 ms early.
    QTimer::singleShot(5000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // After a five-second timeout, a later discovery still reaches onDevicesFound through the main
    // event loop.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// With devices found, it loads the experiment, builds the panels, loads reference data, opens four
// pages and shows the window maximized. With none found, it adds a title suffix, shows the window
// normally and warns.
void MainWindow::onDevicesFound(QMap<QString, SpectrumCommon::device_info> devices_info,
                                FramelessWindow *main_window, XProgressWait *wait)
{
    Q_UNUSED(main_window)
    if (!devices_info.isEmpty()) {
        // Loaded is said only when it was: otherwise the warning that stopped it.
        QString failure;
        if (loadExperimentConfig(&failure))
            appendLog(kSystem, QStringLiteral("实验工程配置文件已加载"));
        else
            appendLog(kSystem, failure);
        // Filled in after loading, because loadExperimentConfig refreshes experiment, which
        // addDevicePanels then reads for its defaults.
        experimentNameEdit->setText(experiment.name);
        experimentPathLabel->setText(experiment.path);
        // The entries exist and the first device is activated before the pages open, so
        // activatedDeviceEntry already finds it.
        addDevicePanels(devices_info);
        loadReferenceData();
        openSpectrumApp();
        openTimeSeriesApp();
        openLedLifeTestApp();
        openEQEApp();
        if (wait) {
            wait->setText(QStringLiteral("即将进入主界面\n请稍后..."));
            // Keeps the last message visible for half a second while events keep flowing.
            waitMs(500);
            wait->close();
            wait->deleteLater();
        }
        showMaximized();
        return;
    }
    appendLog(kSystem, QStringLiteral("未发现光谱仪设备"));
    setWindowTitle(windowTitle() + AppInfo::noDeviceSuffix());
    if (wait) {
        wait->close();
        wait->deleteLater();
    }
    show();
    // Lets the window appear before the modal warning blocks.
    waitMs(100);
    UiSeam::messageBox(UiSeam::BoxKind::Warning, nullptr, windowTitle(),
                       QStringLiteral(" 未发现光谱仪设备 "), QMessageBox::Ok, QMessageBox::Ok,
                       {{QMessageBox::Ok, QStringLiteral("确 定")}});
}

void MainWindow::addDevicePanels(QMap<QString, SpectrumCommon::device_info> devices_info)
{
    if (devices_info.isEmpty())
        return;
    // Entries are rebuilt from scratch on every call, so earlier activation flags are lost.
    deviceEntries.clear();
    auto *layout = new QVBoxLayout();
    bool first = true;
    for (auto it = devices_info.cbegin(); it != devices_info.cend(); ++it) {
        const QString serial = it.key();
        const SpectrumCommon::device_info &found = it.value();
        qDebug("添加设备面板,设备序列号:[%s]", qUtf8Printable(serial));
        // Guarded, because first() and last() on an empty vector are undefined.
        qDebug("原始波长范围:%0.2f~%0.2f", found.wavelengths.isEmpty() ? 0.0 : found.wavelengths.first(),
               found.wavelengths.isEmpty() ? 0.0 : found.wavelengths.last());
        qDebug("默认积分时间:%0.2f", experiment.integrationTime);

        device_entry entry;
        entry.info.index = found.index;
        entry.info.wavelengths = found.wavelengths;
        entry.info.serial_number = serial;
        entry.info.name = found.name;
        entry.info.integration_time = experiment.integrationTime;
        entry.info.averaging_time = experiment.averaging;
        entry.info.smoothing_time = experiment.smoothing;
        entry.info.activated = false;
        entry.info.color_start_index = 0;

        // Direct calls on the manager, not queued signals, so the device gets the same defaults as
        // the panel.
        deviceManage->setAveragingTime(serial, experiment.averaging);
        deviceManage->setIntegrationTime(serial, experiment.integrationTime);

        auto *panel = new SpectrumDevicePanelForm(ui->frameMeasureParam);
        panel->setWavelengths(entry.info.wavelengths);
        panel->setSerialNumber(serial);
        panel->setIntegrationTime(entry.info.integration_time);
        panel->setAveragingTime(entry.info.averaging_time);
        panel->setSmoothingTime(entry.info.smoothing_time);
        panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        layout->addWidget(panel);
        entry.panel = panel;

        connect(panel, SIGNAL(reqTurnOnOff(QString, bool)), this,
                SLOT(onReqTurnOnOff(QString, bool)));
        // Every panel is connected to the one window signal, so each receives every answer
        // together with its serial.
        connect(this, SIGNAL(retTurnOnOff(QString, bool)), panel,
                SLOT(onRetTurnOnOff(QString, bool)));
        connect(panel, SIGNAL(measureDark(QString)), this, SLOT(onMeasuredDark(QString)));
        connect(panel, SIGNAL(measureReference(QString)), this, SLOT(onMeasuredReference(QString)));
        // The panel feeds its own three changes back to its settings window itself.
        connect(panel, SIGNAL(integrationTimeChanged(QString, double)), this,
                SLOT(onIntegrationTimeChanged(QString, double)));
        connect(panel, SIGNAL(averagingTimeChanged(QString, int)), this,
                SLOT(onAveragingTimeChanged(QString, int)));
        connect(panel, SIGNAL(smoothingTimeChanged(QString, int)), this,
                SLOT(onSmoothingTimeChanged(QString, int)));
        connect(this, SIGNAL(measuredCountChanged(SpectrumCommon::MEASURE_MODE)), panel,
                SLOT(onMeasuredCountChanged(SpectrumCommon::MEASURE_MODE)));
        // The activation toggle goes straight to the manager, bypassing this window and the
        // entry's activated flag.
        connect(panel, SIGNAL(activateStateChanged(QString, bool)), deviceManage,
                SLOT(onActivateStateChanged(QString, bool)));
        connect(panel, SIGNAL(cycleTimeChanged(int)), this, SLOT(onCycleTimeChanged(int)));
        connect(this, SIGNAL(deviceStatusChanged(QString)), panel,
                SLOT(onDeviceStatusChanged(QString)));

        // QMap iterates in key order, so the smallest serial is activated. For serials "B02" and
        // "A17", A17 becomes current.
        if (first) {
            emit activateDevice(serial);
            entry.info.activated = true;
            panel->setActivated(true);
            currentSerialNumber = serial;
            first = false;
        }

        // Requires the log model to exist already; each serial becomes a child row of its first
        // item.
        QStandardItem *root = logItemModel->item(0);
        if (root)
            root->appendRow(new QStandardItem(serial));
        ui->treeViewLog->expandAll();
        deviceEntries.insert(serial, entry);
    }
    // The stretch keeps the panels at the top when the frame is taller than they need.
    layout->addStretch();
    layout->setMargin(0);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    // The frame is as tall as its panels ask, and never below the form's minimum
    // (180 px; the strut of the box around them): a short window scrolls the left
    // column instead of squeezing the panels' rows over each other.
    auto *frameLayout = new QHBoxLayout();
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);
    // The layout's constraint overwrites the frame's minimum: keep the form's one.
    QFrame *frame = ui->frameMeasureParam;
    if (!frame->property("formMinimumHeight").isValid())
        frame->setProperty("formMinimumHeight", frame->minimumHeight());
    frameLayout->addStrut(frame->property("formMinimumHeight").toInt());
    frameLayout->addLayout(layout);
    frameLayout->setSizeConstraint(QLayout::SetMinimumSize);
    // A widget that already has a layout ignores setLayout, so the old one is deleted first.
    if (frame->layout())
        delete frame->layout();
    frame->setLayout(frameLayout);

    // Unique, because this function may run again and a second connection would run each slot
    // twice.
    connect(this, SIGNAL(measureDark(QString)), this, SLOT(onMeasuredDark(QString)),
            Qt::UniqueConnection);
    connect(this, SIGNAL(measureReference(QString)), this, SLOT(onMeasuredReference(QString)),
            Qt::UniqueConnection);
}

// ---- services for the pages ----

MainWindow::device_entry *MainWindow::activatedDeviceEntry()
{
    for (auto it = deviceEntries.begin(); it != deviceEntries.end(); ++it) {
        if (it->info.activated)
            return &it.value();
    }
    return nullptr;
}

SpectrumDevicePanelForm *MainWindow::firstDevicePanel()
{
    device_entry *entry = activatedDeviceEntry();
    return entry ? entry->panel : nullptr;
}

void MainWindow::clickMeasure()
{
    // Emitting clicked directly runs on_toolButtonMeasure_clicked whatever the button's enabled
    // state.
    emit ui->toolButtonMeasure->clicked(false);
}

void MainWindow::clickMeasureSingle()
{
    emit ui->toolButtonMeasureSingle->clicked(false);
}

void MainWindow::setMeasureButtonsEnabled(bool enabled)
{
    // Remembered so that returnToIdle keeps the buttons off until the page releases them.
    measureButtonsHeld = !enabled;
    ui->toolButtonMeasureSingle->setEnabled(enabled);
    ui->toolButtonMeasure->setEnabled(enabled);
    // The menu actions stay off while a cycle runs, as a click on 开始 leaves them.
    const bool actions = enabled && currentMeasureStatus == SpectrumCommon::MS_IDLE;
    continuousAction->setEnabled(actions);
    singleAction->setEnabled(actions);
}

void MainWindow::triggerMeasureAction(int mode)
{
    // Emitting triggered directly does not change the action's checked state.
    if (mode == SpectrumCommon::MM_CONTINUE)
        emit continuousAction->triggered(true);
    else
        emit singleAction->triggered(true);
}

// ---- measure buttons and the state machine ----

bool MainWindow::checkActivatedDevice()
{
    // The device layer's activation is checked, not the entries' activated flags.
    if (deviceManage && !deviceManage->activatedSerialNumber().isEmpty())
        return true;
    appendLog(kSystem, QStringLiteral("无设备连接"));
    UiSeam::messageBox(UiSeam::BoxKind::Warning, nullptr, QStringLiteral("警告"),
                       QStringLiteral("无设备连接"), QMessageBox::Yes, QMessageBox::Yes);
    return false;
}

// Idle in continuous mode starts a continuous run and relabels the button. Idle in any other mode
// starts a single run. Running continuously caches one stop for the end of the current cycle.
// Running once only logs.
void MainWindow::on_toolButtonMeasure_clicked()
{
    if (!checkActivatedDevice())
        return;
    const bool running = currentMeasureStatus == SpectrumCommon::MS_RUNNING;
    if (!running && currentMeasureMode == SpectrumCommon::MM_CONTINUE) {
        currentMeasureStatus = SpectrumCommon::MS_RUNNING;
        ui->toolButtonMeasure->setText(QStringLiteral("停止"));
        // Style-sheet rules keyed on this property only take effect after the widget is
        // repolished.
        ui->toolButtonMeasure->setProperty("state", QStringLiteral("stop"));
        repolish(ui->toolButtonMeasure);
        continuousAction->setEnabled(false);
        singleAction->setEnabled(false);
        emit measureModeChanged(SpectrumCommon::MM_CONTINUE);
    } else if (!running) {
        qDebug("[%s] ***空闲状态,进行单次测量...", qUtf8Printable(stamp()));
        currentMeasureStatus = SpectrumCommon::MS_RUNNING;
        ui->toolButtonMeasure->setProperty("state", QStringLiteral("start"));
        repolish(ui->toolButtonMeasure);
        continuousAction->setEnabled(false);
        singleAction->setEnabled(false);
        emit measureModeChanged(SpectrumCommon::MM_SINGLE);
    } else if (currentMeasureMode == SpectrumCommon::MM_CONTINUE) {
        // One stop is enough: a second would end the next run after one spectrum.
        for (const pending_command &c : qAsConst(pendingCommands)) {
            if (c.kind == CMD_STOP)
                return;
        }
        pending_command stop;
        // Queued under the current serial. onDataProcessed acts on a stop only if that serial
        // still has an entry.
        stop.serial_number = currentSerialNumber;
        stop.kind = CMD_STOP;
        stop.mode = SpectrumCommon::MM_STOP;
        pendingCommands.append(stop);
    } else {
        qDebug("[%s] ***正在测量,等待单次测量完成...", qUtf8Printable(stamp()));
    }
}

// Idle starts a single run with both buttons off until returnToIdle. During a continuous run it
// switches the mode to single and emits MM_STOP, and onMeasureModeChanged then requests one more
// spectrum per activated device with that mode.
void MainWindow::on_toolButtonMeasureSingle_clicked()
{
    if (!checkActivatedDevice())
        return;
    if (currentMeasureStatus == SpectrumCommon::MS_IDLE) {
        singleAction->setChecked(true);
        continuousAction->setChecked(false);
        ui->toolButtonMeasure->setEnabled(false);
        ui->toolButtonMeasureSingle->setEnabled(false);
        currentMeasureMode = SpectrumCommon::MM_SINGLE;
        currentMeasureStatus = SpectrumCommon::MS_RUNNING;
        emit measureModeChanged(SpectrumCommon::MM_SINGLE);
    } else if (currentMeasureMode == SpectrumCommon::MM_CONTINUE) {
        singleAction->setChecked(true);
        continuousAction->setChecked(false);
        currentMeasureMode = SpectrumCommon::MM_SINGLE;
        emit measureModeChanged(SpectrumCommon::MM_STOP);
    }
}

void MainWindow::returnToIdle()
{
    // Spectra still on their way belong to the run that is ending: dropped on
    // arrival, so they can neither end nor be counted in a later run; records
    // still in processing are dropped because the status is idle.
    staleSpectra = outstandingSpectra;

    // What the cache still holds belongs to this run too: a stop is stale,
    // parameter changes are what the panel already shows. They are applied
    // while the status is still running, so a change or click arriving during
    // the device calls is cached and handled here as well, never after.
    while (!pendingCommands.isEmpty()) {
        const pending_command c = pendingCommands.takeFirst();
        if (c.kind != CMD_STOP)
            applyCommand(c);
    }

    currentMeasureStatus = SpectrumCommon::MS_IDLE;
    ui->toolButtonMeasure->setText(QStringLiteral("开始"));
    ui->toolButtonMeasure->setProperty("state", QStringLiteral("start"));
    repolish(ui->toolButtonMeasure);
    // A page's own single measurement ends here too: its hold on the buttons stays.
    const bool enabled = !measureButtonsHeld;
    ui->toolButtonMeasure->setEnabled(enabled);
    ui->toolButtonMeasureSingle->setEnabled(enabled);
    continuousAction->setEnabled(enabled);
    singleAction->setEnabled(enabled);
    // The status is already idle here, so the watchdog stops.
    stopWatchdog();
}

void MainWindow::applyCommand(const pending_command &c)
{
    // A command for a serial with no entry is dropped without touching the device or the settings.
    auto it = deviceEntries.find(c.serial_number);
    if (it == deviceEntries.end())
        return;
    if (c.kind == CMD_INTEGRATION_TIME) {
        deviceManage->setIntegrationTime(c.serial_number, c.value);
        // The settings key is one value for the whole experiment, so the last device changed
        // decides it.
        writeExperimentKey(QStringLiteral("IntegrationTime"), ExperimentStore::formatIntegrationTime(c.value));
        it = deviceEntries.find(c.serial_number);
        if (it != deviceEntries.end())
            it->info.integration_time = c.value;
    } else if (c.kind == CMD_AVERAGING) {
        deviceManage->setAveragingTime(c.serial_number, c.int_value);
        writeExperimentKey(QStringLiteral("Averaging"), QString::number(c.int_value));
        it = deviceEntries.find(c.serial_number);
        if (it != deviceEntries.end())
            it->info.averaging_time = c.int_value;
    }
}

// For example, integration 100 ms with averaging 5 gives 500 ms, so the timeout is 3 × 500 + 10000
// = 11500 ms. Averaging 0 counts as 1, and with no activated device the timeout is 10000 ms.
int MainWindow::cycleTimeoutMs() const
{
    if (cycleTimeoutOverride > 0)
        return cycleTimeoutOverride;
    double exposure = 0.0;
    for (const device_entry &e : deviceEntries) {
        if (e.info.activated)
            exposure = std::max(exposure, e.info.integration_time * std::max(1, e.info.averaging_time));
    }
    // Well above one exposure: a slow spectrometer is not a hung one.
    return int(std::min(3.0 * exposure + 10000.0, 2.0e9));
}

// The counter is raised before each call. The watchdog restarts on each request, so the timeout
// counts from the last one.
void MainWindow::requestSpectra(SpectrumCommon::MEASURE_MODE mode)
{
    for (auto it = deviceEntries.cbegin(); it != deviceEntries.cend(); ++it) {
        if (!it->info.activated)
            continue;
        ++outstandingSpectra;
        cycleWatchdog->start(cycleTimeoutMs());
        deviceManage->measureSpectrum(it.key(), mode);
    }
}

void MainWindow::onMeasureModeChanged(SpectrumCommon::MEASURE_MODE mode)
{
    requestSpectra(mode);
}

// Spectra of other serials are neither used nor counted. Example: one outstanding and one stale
// both drop to zero and the spectrum is discarded.
void MainWindow::onSpectrumDataChanged(SpectrumCommon::device_info info)
{
    if (info.serial_number != currentSerialNumber)
        return;
    if (outstandingSpectra > 0)
        --outstandingSpectra;
    if (staleSpectra > 0) {
        // Requested by a run that has already ended.
        --staleSpectra;
        return;
    }
    auto it = deviceEntries.find(currentSerialNumber);
    if (it == deviceEntries.end())
        return;
    // Only the raw spectrum and the mode are taken from the device. The worker receives the whole
    // record, with this window's integration, averaging, smoothing and colour indices.
    it->info.raw_spectrum = info.raw_spectrum;
    it->info.measure_mode = info.measure_mode;
    ++outstandingProcessing;
    emit reqDataProcess(it->info);
}

// The counter drops on every return, even for a result that is then discarded.
void MainWindow::onRetDataprocess(SpectrumCommon::device_info info)
{
    if (outstandingProcessing > 0)
        --outstandingProcessing;
    // Processed after its run returned to idle: it belongs to nobody. (Spectra
    // are counted instead: the device answers every request, in order, while
    // the worker may drop a record it cannot process.)
    if (currentMeasureStatus != SpectrumCommon::MS_RUNNING)
        return;
    emit updateData(info);
}

void MainWindow::stopWatchdog()
{
    if (currentMeasureStatus != SpectrumCommon::MS_RUNNING
        || (outstandingSpectra == 0 && outstandingProcessing == 0))
        cycleWatchdog->stop();
    else
        cycleWatchdog->start(cycleTimeoutMs());
}

// Waits until every registered entry has reported, then clears the flags. It drains the cache,
// with 100 ms after each command other than a stop for a known serial (three changes add 300 ms),
// and then either requests the next continuous cycle or ends the run.
void MainWindow::onDataProcessed(QString serial_number, SpectrumCommon::MEASURE_MODE mode)
{
    auto found = applicationEntries.find(serial_number);
    if (found == applicationEntries.end())
        return;
    found->processed = true;
    // A single entry still unreported keeps the whole cycle waiting.
    for (const application_entry &e : qAsConst(applicationEntries)) {
        if (!e.processed)
            return;
    }
    for (application_entry &e : applicationEntries)
        e.processed = false;
    stopWatchdog();

    // Cached commands, first in first out; the pauses may let new ones in.
    while (!pendingCommands.isEmpty()) {
        const pending_command c = pendingCommands.takeFirst();
        if (c.kind == CMD_STOP) {
            // A stop for a serial with no entry is discarded and the drain goes on.
            if (deviceEntries.contains(c.serial_number)) {
                emit measuredCountChanged(SpectrumCommon::MM_STOP);
                // The status may already be idle if a timeout or device error arrived during an
                // earlier pause.
                if (currentMeasureStatus == SpectrumCommon::MS_RUNNING)
                    returnToIdle();
                return;
            }
        } else {
            applyCommand(c);
        }
        waitMs(100);
    }

    // The panel counts this cycle and reports the count back at once.
    emit measuredCountChanged(mode);
    // The pauses above process events, so the run may have ended meanwhile.
    if (currentMeasureStatus != SpectrumCommon::MS_RUNNING)
        return;
    if (mode != SpectrumCommon::MM_CONTINUE) {
        if (mode == SpectrumCommon::MM_SINGLE || mode == SpectrumCommon::MM_STOP)
            returnToIdle();
        return;
    }
    // For example, with a maximum of 10, the panel's report of its tenth cycle stops the run here
    // instead of requesting an eleventh.
    if (maxCycleCount != 0 && completedCycleCount >= maxCycleCount) {
        appendLog(kSystem, QStringLiteral("达到最大测量次数后停止"));
        emit measuredCountChanged(SpectrumCommon::MM_STOP);
        returnToIdle();
        return;
    }
    // finishCycle checks the status again, because this pause also processes events.
    waitMs(cycleInterval);
    finishCycle(mode);
}

void MainWindow::finishCycle(SpectrumCommon::MEASURE_MODE mode)
{
    if (currentMeasureStatus != SpectrumCommon::MS_RUNNING)
        return;
    if (mode == SpectrumCommon::MM_CONTINUE)
        emit measureModeChanged(SpectrumCommon::MM_CONTINUE);
    else if (mode == SpectrumCommon::MM_SINGLE || mode == SpectrumCommon::MM_STOP)
        returnToIdle();
}

// Clears the flags so that entries reported in the unfinished cycle do not count toward a later
// one.
void MainWindow::onCycleTimeout()
{
    if (currentMeasureStatus != SpectrumCommon::MS_RUNNING)
        return;
    for (application_entry &e : applicationEntries)
        e.processed = false;
    appendLog(kSystem, QStringLiteral("测量超时,已停止采集"));
    qWarning("measurement cycle timed out after %d ms", cycleTimeoutMs());
    emit measuredCountChanged(SpectrumCommon::MM_STOP);
    returnToIdle();
}

void MainWindow::waitMs(int ms)
{
    // Monotonic: a step of the wall clock neither stalls nor shortens the pause.
    QElapsedTimer clock;
    clock.start();
    // Example with ms = 10: the target is 10,000,000 ns. A 9 ms slice leaves about 1 ms, which is
    // below 2 ms, so the loop ends. About 0.9 ms is then slept and the rest spun. A zero or
    // negative ms returns at once.
    const qint64 target = qint64(ms) * 1000000;
    // Events are processed in slices of at most 100 ms until one to two
    // milliseconds are left: the event loop's timers count whole milliseconds
    // and wake late by a fraction of one, which the cycle would pay at every
    // interval. The rest is slept, and its last tenth of a millisecond spun, as
    // a thread woken from sleep may wait that long for a processor.
    const qint64 tail = 1000000;
    const qint64 spin = 100000;
    qint64 remaining = target - clock.nsecsElapsed();
    while (remaining >= 2 * tail) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Because remaining is at least 2 ms here, each slice is at least 1 ms and at most 100 ms.
        timer.start(int(std::min<qint64>((remaining - tail) / 1000000, 100)));
        // All events, user input included, are handled, so slots of this window can run
        // re-entrantly during the pause.
        loop.exec(QEventLoop::AllEvents);
        remaining = target - clock.nsecsElapsed();
    }
    if (remaining > spin)
        QThread::usleep(static_cast<unsigned long>((remaining - spin) / 1000));
    while (clock.nsecsElapsed() < target) {
    }
}

// ---- parameter slots of the device panel ----

void MainWindow::onIntegrationTimeChanged(QString serial_number, double integration_time)
{
    qDebug("<%s>,积分时间改变:%0.2fms", qUtf8Printable(serial_number), integration_time);
    auto it = deviceEntries.find(serial_number);
    if (it == deviceEntries.end())
        return;
    if (currentMeasureStatus == SpectrumCommon::MS_IDLE) {
        qDebug("更新积分时间");
        pending_command c;
        c.serial_number = serial_number;
        c.kind = CMD_INTEGRATION_TIME;
        c.value = integration_time;
        applyCommand(c);
    } else {
        qDebug("运行中,暂存到命令包缓存");
        pending_command c;
        c.serial_number = serial_number;
        c.kind = CMD_INTEGRATION_TIME;
        c.value = integration_time;
        pendingCommands.append(c);
    }
}

void MainWindow::onAveragingTimeChanged(QString serial_number, int averaging_tIme)
{
    qDebug("[%s] <%s>,平均次数改变:%d", qUtf8Printable(stamp()), qUtf8Printable(serial_number),
           averaging_tIme);
    auto it = deviceEntries.find(serial_number);
    if (it == deviceEntries.end())
        return;
    pending_command c;
    c.serial_number = serial_number;
    c.kind = CMD_AVERAGING;
    c.int_value = averaging_tIme;
    if (currentMeasureStatus == SpectrumCommon::MS_IDLE) {
        qDebug("更新平均次数");
        applyCommand(c);
    } else {
        qDebug("运行中,暂存到命令包缓存");
        pendingCommands.append(c);
    }
}

// Unlike integration time and averaging, smoothing is applied at once even during a run, and it is
// not sent to the manager.
void MainWindow::onSmoothingTimeChanged(QString serial_number, int smoothing_time)
{
    qDebug("<%s>***平滑次数改变***:%d", qUtf8Printable(serial_number), smoothing_time);
    auto it = deviceEntries.find(serial_number);
    if (it == deviceEntries.end())
        return;
    writeExperimentKey(QStringLiteral("Smoothing"), QString::number(smoothing_time));
    it = deviceEntries.find(serial_number);
    if (it != deviceEntries.end())
        it->info.smoothing_time = smoothing_time;
}

// Only writes the experiment key; no entry or device changes.
void MainWindow::onUpdateSmoothingChanged(QString serial_number, int smoothing)
{
    Q_UNUSED(serial_number)
    writeExperimentKey(QStringLiteral("Smoothing"), QString::number(smoothing));
}

// Ignored unless the serial is the activated device's.
void MainWindow::onColorMeasurementWavelengthChanged(QString serial_number, int start_index,
                                                     int end_index)
{
    device_entry *active = activatedDeviceEntry();
    if (!active || active->info.serial_number != serial_number)
        return;
    active->info.color_start_index = start_index;
    active->info.color_end_index = end_index;
}

void MainWindow::onCycleTimeChanged(int value)
{
    completedCycleCount = value;
}

// A serial that is not the manager's activated one is answered true at once. For the activated
// one, a request to switch on gets no answer, and a request to switch off is answered only while
// idle; during a run it is only logged.
void MainWindow::onReqTurnOnOff(QString serial_number, bool on_off)
{
    qDebug("[%s] <%s>重置设备开关:%d", qUtf8Printable(stamp()), qUtf8Printable(serial_number),
           on_off ? 1 : 0);
    if (serial_number != deviceManage->activatedSerialNumber()) {
        emit retTurnOnOff(serial_number, true);
        return;
    }
    if (on_off)
        return;
    if (currentMeasureStatus == SpectrumCommon::MS_IDLE)
        emit retTurnOnOff(serial_number, false);
    else
        appendLog(kSystem, QStringLiteral("光谱采集中,请停止后再操作"));
}

// The counters drop only for the current serial. A running cycle goes idle without returnToIdle:
// the run is never resumed and measuring, settings and several application buttons stay disabled.
// Cached parameter changes stay cached. The critical box appears in every case.
void MainWindow::onSpectrumDataError(QString serial_number)
{
    if (serial_number == currentSerialNumber) {
        if (outstandingSpectra > 0)
            --outstandingSpectra;
        if (staleSpectra > 0)
            --staleSpectra;
    }
    appendLog(kSystem, QStringLiteral("[%1]设备已离线").arg(serial_number));
    if (currentMeasureStatus == SpectrumCommon::MS_RUNNING) {
        currentMeasureStatus = SpectrumCommon::MS_IDLE;
        ui->toolButtonMeasure->setText(QStringLiteral("开始"));
        ui->toolButtonMeasure->setProperty("state", QStringLiteral("start"));
        repolish(ui->toolButtonMeasure);
        for (QWidget *w : {static_cast<QWidget *>(ui->toolButtonMeasure),
                           static_cast<QWidget *>(ui->toolButtonMeasureSingle),
                           static_cast<QWidget *>(ui->toolButtonSettings),
                           static_cast<QWidget *>(ui->toolButtonSpectrum),
                           static_cast<QWidget *>(ui->toolButtonTimeSeries),
                           static_cast<QWidget *>(ui->toolButtonRadiometricCalibration),
                           static_cast<QWidget *>(ui->toolButtonExternalDevices)})
            w->setEnabled(false);
        // A direct call on the manager, followed by a status notice to every panel.
        deviceManage->deactivateDevice(serial_number);
        emit deviceStatusChanged(serial_number);
        // A stop cached for the run that just failed must not end a later one.
        for (int i = pendingCommands.size() - 1; i >= 0; --i) {
            if (pendingCommands[i].kind == CMD_STOP)
                pendingCommands.removeAt(i);
        }
        // The status is already idle, so the watchdog stops.
        stopWatchdog();
    }
    UiSeam::messageBox(UiSeam::BoxKind::Critical, this, QStringLiteral("严重错误"),
                       QStringLiteral("设备状态异常\n请重启软件!!!"), QMessageBox::Yes,
                       QMessageBox::Yes);
}

// ---- dark and reference buttons ----

void MainWindow::on_toolButtonMeasureDark_clicked()
{
    // Nothing is emitted when no entry is activated.
    if (device_entry *e = activatedDeviceEntry())
        emit measureDark(e->info.serial_number);
}

void MainWindow::on_toolButtonMeasureReference_clicked()
{
    if (device_entry *e = activatedDeviceEntry())
        emit measureReference(e->info.serial_number);
}
