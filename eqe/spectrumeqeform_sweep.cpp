// The sweep of the EQE page: start and stop, the settings check, the current and
// the two-stage voltage sweep, the figures of one point and the mode switch.
#include "eqe/spectrumeqeform.h"
#include "ui_spectrumeqeform.h"

#include "acquisition/spectrumdevicepanelform.h"
#include "common/numerichelpers.h"
#include "common/uiseam.h"
#include "eqe/eqetableview.h"
#include "instruments/smudeviceform.h"
#include "instruments/smulimits.h"
#include "instruments/smuportworkerbase.h"
#include "mainwindow/mainwindow.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <functional>

namespace {
constexpr SpectrumCommon::LOG_LEVEL LL_WARNING = SpectrumCommon::LL_WARNING;

const QString kIdle = QStringLiteral("连续");
const QString kStop = QStringLiteral("停止");
const QString kCommFault = QStringLiteral("源表通讯异常");
const QString kNoSpectrometer = QStringLiteral("未发现光谱仪设备");
const int kSpectrumWaitMs = 30000;
const int kReadingWaitMs = 5000;
const int kIdleWaitMs = 30000;
const int kMaxSettleMs = 60000;
// How often a wait looks at a stop: a stopped sweep leaves every wait well within 100 ms.
const int kStopPollMs = 20;
const double kPi = 3.141592653589793;

const int kLevelDecimals = 4;
const int kLimitDecimals = 3;

QString levelText(double v)
{
    return QString::number(v, 'e', kLevelDecimals);
}

QString limitText(double v)
{
    return QString::number(v, 'e', kLimitDecimals);
}

// The k-th level of a stage; a level past stop by less than a millionth of a
// step is stop itself (repeated addition would end a step short).
double levelAt(double start, double step, double stop, int k)
{
    const double level = start + k * step;
    if (level > stop && level - stop <= std::fabs(step) * 1e-6)
        return stop;
    return level;
}

enum class WaitResult { Signal, Timeout, SendFailed, Stopped };

// Waits for signal of sender, connected before send runs so that an answer
// coming back at once is not missed. An abort signal ends the wait early; the
// caller tells whether its answer came. User input is handled meanwhile, so a
// stop click reaches the page, and `stopped` ends the wait (before send when
// it already holds).
WaitResult waitAfter(QObject *sender, const char *signal, int ms, const std::function<bool()> &send,
                     const std::function<bool()> &stopped, QObject *abortSender = nullptr,
                     const char *abortSignal = nullptr)
{
    if (stopped())
        return WaitResult::Stopped;
    QEventLoop loop;
    if (sender)
        QObject::connect(sender, signal, &loop, SLOT(quit()));
    if (abortSender)
        QObject::connect(abortSender, abortSignal, &loop, SLOT(quit()));
    if (!send())
        return WaitResult::SendFailed;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(std::max(ms, 0));
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool stopSeen = false;
    QTimer poll;
    poll.setInterval(kStopPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (stopped()) {
            stopSeen = true;
            loop.quit();
        }
    });
    timer.start();
    poll.start();
    loop.exec(QEventLoop::AllEvents);
    const bool signalFirst = timer.isActive();
    timer.stop();
    poll.stop();
    if (stopSeen || stopped())
        return WaitResult::Stopped;
    return signalFirst ? WaitResult::Signal : WaitResult::Timeout;
}

// What a stage-2 limit is sent as: the 2450 carries out the raw text; the others
// do not, so they get the limit as the same current-limit command as stage 1.
bool carriesOutRawText(const QString &model)
{
    return model == QLatin1String("2450");
}

// The page's box text for a level or limit SmuLimits refused.
QString limitFault(SmuLimits::Verdict verdict)
{
    switch (verdict) {
    case SmuLimits::Accepted: return QString();
    case SmuLimits::BeyondRange: return SmuLimits::beyondRangeText();
    default: return SmuLimits::limitNotAboveZeroText();
    }
}

double number(const QString &text, bool *ok)
{
    const double v = text.trimmed().toDouble(ok);
    *ok = *ok && std::isfinite(v);
    return v;
}
} // namespace

SMUDeviceForm *SpectrumEQEForm::openSmu() const
{
    SMUDeviceForm *smu = mainWindow ? mainWindow->smuDeviceForm() : nullptr;
    return smu && smu->isOpened() ? smu : nullptr;
}

bool SpectrumEQEForm::queue(int code, const QString &value)
{
    SMUDeviceForm *smu = openSmu();
    if (!smu)
        return false;
    SMUCommand command;
    command.code = code;
    command.value = QVariant(value);
    return smu->sendCommand(command);
}

// The 2400 and the 2902 carry out neither the reset (code 8) nor the source-mode text
// (code 26): their constant-voltage or constant-current set-up selects the function, or
// the sweep would drive whatever source the instrument had before.
bool SpectrumEQEForm::selectSourceFunction(bool voltage)
{
    SMUDeviceForm *smu = openSmu();
    const QString model = smu ? smu->model() : QString();
    if (model == QLatin1String("2400") || model == QLatin1String("2902"))
        return queue(voltage ? 0 : 1);
    return queue(8) && queue(26, voltage ? QStringLiteral("volt") : QStringLiteral("curr"));
}

// The panel's output control shows what the sweep made of the output.
bool SpectrumEQEForm::switchOutput(bool on)
{
    if (!queue(on ? 2 : 3))
        return false;
    if (SMUDeviceForm *smu = openSmu())
        smu->setOutputStatus(on);
    return true;
}

// The mode switch's set-up, unless another test drives the instrument: a reset there
// would switch its output off and change the compliance under it.
void SpectrumEQEForm::queueModeSetup(int code)
{
    SMUDeviceForm *smu = openSmu();
    if (!smu)
        emit logMessage(LL_WARNING, m_serialNumber, kCommFault);
    else if (smu->testHolder() && smu->testHolder() != this)
        emit logMessage(LL_WARNING, m_serialNumber, SmuLimits::busyText());
    else if (queue(code))
        smu->showSourceFunction(code == 0);
}

void SpectrumEQEForm::sendText(SMUDeviceForm *smu, const QString &text)
{
    SMUCommand command;
    command.code = 28;
    command.value = QVariant(text);
    smu->sendCommand(command);
}

// ---- start and stop ----

void SpectrumEQEForm::on_toolButtonScanContinue_clicked()
{
    if (ui->toolButtonScanContinue->text() != kIdle) {
        // A stop always stops: the sweep ends by its stop path at its next step,
        // and only that releases the page.
        if (running) {
            running = false;
            ui->toolButtonScanContinue->setText(kIdle);
            ui->toolButtonScanContinue->setEnabled(false);
        }
        return;
    }
    if (sweepActive)
        return;
    if (!openSmu()) {
        emit logMessage(LL_WARNING, QStringLiteral("源表"), kCommFault);
        return;
    }
    if (!mainWindow || !mainWindow->firstDevicePanel()) {
        emit logMessage(LL_WARNING, QStringLiteral("系统"), kNoSpectrometer);
        return;
    }
    startSweep();
}

void SpectrumEQEForm::on_toolButtonScanContinue_2_clicked()
{
    on_toolButtonScanContinue_clicked();
}

void SpectrumEQEForm::setControlsEnabled(bool enabled)
{
    for (QWidget *w : {static_cast<QWidget *>(ui->lineEditArea), static_cast<QWidget *>(ui->lineEditSMUStableTime),
                       static_cast<QWidget *>(ui->leStartVoltOrCurrent), static_cast<QWidget *>(ui->leStopVoltOrCurrent),
                       static_cast<QWidget *>(ui->leStep), static_cast<QWidget *>(ui->lineEditStartWavelength),
                       static_cast<QWidget *>(ui->lineEditEndWavelength), static_cast<QWidget *>(ui->leLimit),
                       static_cast<QWidget *>(ui->rbJV), static_cast<QWidget *>(ui->rbVJ),
                       static_cast<QWidget *>(ui->cbEnableStage2)})
        w->setEnabled(enabled);
    ui->gbStep2->setEnabled(enabled && ui->cbEnableStage2->isChecked());
    if (SMUDeviceForm *smu = mainWindow ? mainWindow->smuDeviceForm() : nullptr) {
        smu->setSerialSettingEnabled(enabled);
        smu->setSettingsEnabled(enabled);
    }
}

// Every value the sweep will send is checked here, so a refused sweep sends nothing.
QString SpectrumEQEForm::settingsFault() const
{
    using namespace SmuLimits;
    SMUDeviceForm *smu = mainWindow ? mainWindow->smuDeviceForm() : nullptr;
    const QString model = smu ? smu->model() : QString();
    const bool voltageSweep = sweepKind == 0;
    const bool stage2 = ui->cbEnableStage2->isChecked();
    bool okStart1, okStop1, okStart2, okStop2, okStep1, okStep2, okArea, okSettle;
    const double start1 = number(ui->leStartVoltOrCurrent->text(), &okStart1);
    const double stop1 = number(ui->leStopVoltOrCurrent->text(), &okStop1);
    const double start2 = number(ui->leStartVoltOrCurrent2->text(), &okStart2);
    const double stop2 = number(ui->leStopVoltOrCurrent2->text(), &okStop2);
    const double step1 = number(ui->leStep->text(), &okStep1);
    const double step2 = number(ui->leStep2->text(), &okStep2);
    const double typedArea = number(ui->lineEditArea->text(), &okArea);
    const int settleMs = ui->lineEditSMUStableTime->text().trimmed().toInt(&okSettle);
    if (!okStart1 || !okStop1 || !(start1 < stop1))
        return QStringLiteral("输入起始值应小于终止值,请重新输入");
    if (!(start2 < stop2) || (stage2 && (!okStart2 || !okStop2)))
        return QStringLiteral("输入阶段2起始值应小于终止值,请重新输入");
    if (!okStep1 || !(step1 > 0) || (stage2 && (!okStep2 || !(step2 > 0))))
        return QStringLiteral("输入步进应大于0,请重新输入");

    // Levels run from start to stop, so the two ends bound every level sent.
    const Quantity levelQuantity = voltageSweep ? Voltage : Current;
    const double levelScale = voltageSweep ? 1.0 : 0.001;
    QString fault;
    for (double level : {start1, stop1}) {
        if (fault.isEmpty())
            fault = limitFault(checkLevelValue(model, levelQuantity, level * levelScale, kLevelDecimals));
    }
    const bool sendsStage2 = voltageSweep && stage2;
    if (sendsStage2) {
        for (double level : {start2, stop2}) {
            if (fault.isEmpty())
                fault = limitFault(checkLevelValue(model, Voltage, level, kLevelDecimals));
        }
    }
    if (fault.isEmpty())
        fault = limitFault(checkLimit(model, voltageSweep ? Current : Voltage, ui->leLimit->text(),
                                      voltageSweep ? 0.001 : 1.0, nullptr, kLimitDecimals));
    // The 2450 gets the stage-2 limit as raw text, written in full.
    if (fault.isEmpty() && sendsStage2)
        fault = limitFault(checkLimit(model, Current, ui->leLimit2->text(), 0.001, nullptr,
                                      carriesOutRawText(model) ? -1 : kLimitDecimals));
    if (!fault.isEmpty())
        return fault;

    if (!okArea || !(typedArea > 0))
        return QStringLiteral("输入通电面积应大于0,请重新输入");
    if (!okSettle || settleMs < 0 || settleMs > kMaxSettleMs)
        return QStringLiteral("输入启动延迟错误,请重新输入");
    return QString();
}

void SpectrumEQEForm::startSweep()
{
    if (ui->rbJV->isChecked())
        sweepKind = 0;
    else if (ui->rbVJ->isChecked())
        sweepKind = 1;
    // Every check comes before anything is locked: a refused start leaves the page and
    // the SMU panel as they were (a life test may be driving the output meanwhile).
    auto refuse = [](const QString &text) { UiSeam::critical(nullptr, QStringLiteral("错误"), text); };
    // One test at a time: a life test running or paused holds the instrument.
    SMUDeviceForm *smu = mainWindow->smuDeviceForm();
    if (!smu || !smu->claimForTest(this))
        return refuse(SmuLimits::busyText());
    const QString fault = settingsFault();
    if (!fault.isEmpty()) {
        smu->releaseFromTest(this);
        return refuse(fault);
    }
    running = true;
    ui->toolButtonScanContinue->setText(kStop);
    setControlsEnabled(false);
    sweepActive = true;
    if (sweepKind == 0)
        runVoltageSweep();
    else
        runCurrentSweep();
}

void SpectrumEQEForm::releaseSmu()
{
    if (SMUDeviceForm *smu = mainWindow ? mainWindow->smuDeviceForm() : nullptr)
        smu->releaseFromTest(this);
}

bool SpectrumEQEForm::pause(int ms)
{
    return waitAfter(nullptr, nullptr, ms, [] { return true; }, [this] { return !running; })
           != WaitResult::Stopped;
}

// Waits until the measurement cycle is idle, stopping a continuous run first.
bool SpectrumEQEForm::idleCycleForSweep()
{
    if (mainWindow->measureStatus() == SpectrumCommon::MS_IDLE)
        return true;
    if (mainWindow->measureMode() == SpectrumCommon::MM_CONTINUE)
        mainWindow->clickMeasure();
    QElapsedTimer clock;
    clock.start();
    while (running && mainWindow->measureStatus() != SpectrumCommon::MS_IDLE && clock.elapsed() < kIdleWaitMs)
        pause(10);
    return mainWindow->measureStatus() == SpectrumCommon::MS_IDLE;
}

bool SpectrumEQEForm::beginSweep()
{
    auto leaveIdle = [this](const QString &message) {
        // A stop while a continuous run winds down for the sweep: the run comes back
        // once it is idle, as after any sweep.
        if (!running && rememberedStatus == SpectrumCommon::MS_RUNNING) {
            QElapsedTimer clock;
            clock.start();
            while (mainWindow->measureStatus() != SpectrumCommon::MS_IDLE && clock.elapsed() < kIdleWaitMs)
                waitForSignal(nullptr, nullptr, 5);
            if (mainWindow->measureStatus() == SpectrumCommon::MS_IDLE)
                restoreMeasureMode();
        }
        running = false;
        ui->toolButtonScanContinue->setText(kIdle);
        ui->toolButtonScanContinue->setEnabled(true);
        setControlsEnabled(true);
        sweepActive = false;
        releaseSmu();
        if (!message.isEmpty())
            emit logMessage(LL_WARNING, m_serialNumber, message);
        return false;
    };
    rememberedMode = mainWindow->measureMode();
    rememberedStatus = mainWindow->measureStatus();
    if (!openSmu()) {
        rememberedStatus = SpectrumCommon::MS_IDLE; // nothing was stopped
        return leaveIdle(kCommFault);
    }
    if (!idleCycleForSweep() || !running)
        return leaveIdle(running ? QStringLiteral("光谱采集中,请停止后再操作") : QString());
    mainWindow->setMeasureButtonsEnabled(false);

    jvPoints.clear();
    luminancePoints.clear();
    exitancePoints.clear();
    eqePoints.clear();
    peakPoints.clear();
    for (QCPGraph *g : {jvGraph, luminanceGraph, exitanceGraph, eqeGraph, peakGraph}) {
        g->data()->clear();
        requestReplot(g->parentPlot());
    }
    spectraPlot->clearGraphs();
    requestReplot(spectraPlot);
    tableModel->clearRows();
    applyResultTitles(sweepKind == 0);
    return true;
}

void SpectrumEQEForm::restoreMeasureMode()
{
    if (rememberedMode != SpectrumCommon::MM_CONTINUE)
        return;
    mainWindow->triggerMeasureAction(SpectrumCommon::MM_CONTINUE);
    if (rememberedStatus == SpectrumCommon::MS_RUNNING)
        mainWindow->clickMeasure();
}

// Every way out of a sweep: the source back to 0 and the output off (so that whatever
// switches it on next starts from 0), the main window restored, the files written once,
// the page idle.
void SpectrumEQEForm::finishSweep(bool normal, int zeroCode, const QString &givenWarning)
{
    QString warning = givenWarning;
    if (SMUDeviceForm *smu = openSmu()) {
        queue(zeroCode, levelText(0));
        switchOutput(false);
        // The instrument keeps the sweep's source function, now at 0.
        if (sourceFunctionSelected)
            smu->showSourceFunction(zeroCode == 7);
    } else if (warning.isEmpty()) {
        // Stopped with the instrument closed: its level and output could not be set.
        warning = kCommFault;
    }
    // A spectrometer gone offline stays locked out, as the main window left it.
    SpectrumDevicePanelForm *panel = mainWindow->firstDevicePanel();
    const bool spectrometerLost = panel && panel->isOffline();
    // A stop may cut a point short while its single cycle still runs: the main
    // window is given back once that cycle is over (the source is off already).
    if (!normal && givenWarning.isEmpty() && !spectrometerLost) {
        QElapsedTimer clock;
        clock.start();
        while (mainWindow->measureStatus() != SpectrumCommon::MS_IDLE && clock.elapsed() < kIdleWaitMs)
            waitForSignal(nullptr, nullptr, 5);
    }
    if (!spectrometerLost)
        restoreMeasureMode();
    running = false;
    ui->toolButtonScanContinue->setText(kIdle);
    ui->toolButtonScanContinue->setEnabled(true);
    if (!spectrometerLost)
        mainWindow->setMeasureButtonsEnabled(true);
    autoSaveResults();
    setControlsEnabled(true);
    sweepActive = false;
    releaseSmu();
    if (normal && zeroCode == 5)
        qDebug() << "**************Loop current source and measurement over.**************";
    if (!warning.isEmpty())
        emit logMessage(LL_WARNING, m_serialNumber, warning);
}

bool SpectrumEQEForm::setSourceVoltage(double volts)
{
    if (!openSmu()) {
        emit logMessage(LL_WARNING, m_serialNumber, kCommFault);
        return false;
    }
    return queue(7, levelText(volts));
}

bool SpectrumEQEForm::requestVoltageAndCurrent()
{
    if (!openSmu()) {
        emit logMessage(LL_WARNING, m_serialNumber, kCommFault);
        return false;
    }
    return queue(10);
}

namespace {
QString curveName(double level)
{
    return QString::number(level, 'f', 2);
}
} // namespace

// Checks made at the start of every point; the fault's text, or empty (also
// when a stop came meanwhile: the caller looks at running).
QString SpectrumEQEForm::pointFault()
{
    if (!openSmu())
        return kCommFault;
    if (!mainWindow->firstDevicePanel())
        return kNoSpectrometer;
    // A single cycle still finishing its answers must end before the next request.
    QElapsedTimer clock;
    clock.start();
    while (running && mainWindow->measureStatus() != SpectrumCommon::MS_IDLE && clock.elapsed() < kIdleWaitMs)
        pause(5);
    return QString();
}

QString SpectrumEQEForm::acquirePoint(const std::function<bool()> &setLevel, double curveLevel,
                                      int spectrumWaitMs, int readingWaitMs, const char *debugLine)
{
    // A stop ends the point in hand at once: every wait below gives way to it and
    // the point, its answers incomplete, gets no row; the caller takes the stop path.
    const QString fault = pointFault();
    if (!fault.isEmpty() || !running)
        return fault;
    if (!setLevel())
        return kCommFault;
    // The spectrum must see the level the point is named after: wait until the queue
    // has handed the level to the instrument, then let the source settle as after
    // switching on (the line still has to reach the instrument and take effect).
    QElapsedTimer sent;
    sent.start();
    for (SMUDeviceForm *smu = openSmu(); running && smu && !smu->isIdle() && sent.elapsed() < kReadingWaitMs;
         smu = openSmu())
        pause(1);
    const int settleMs = ui->lineEditSMUStableTime->text().toInt();
    if (settleMs > 0 && !pause(settleMs))
        return QString();
    // A spectrometer reported offline answers no more: no need to wait it out.
    const int updatesBefore = updates;
    const WaitResult spectrum = waitAfter(
        mainWindow, SIGNAL(updateData(SpectrumCommon::device_info)), spectrumWaitMs,
        [this] {
            mainWindow->clickMeasureSingle();
            return true;
        },
        [this] { return !running; }, mainWindow, SIGNAL(deviceStatusChanged(QString)));
    if (spectrum == WaitResult::Stopped || !running)
        return QString();
    if (spectrum != WaitResult::Signal || updates == updatesBefore) {
        qDebug() << "***未接收到光功率信号";
        return QStringLiteral("测量点%1未接收到光功率信号,扫描已停止").arg(curveName(curveLevel));
    }
    if (debugLine)
        qDebug() << debugLine;
    SMUDeviceForm *smu = openSmu();
    QObject *worker = smu ? smu->worker() : nullptr;
    const WaitResult reading = waitAfter(worker, SIGNAL(retVoltageAndCurrent(double, double)),
                                         readingWaitMs, [this, debugLine] {
                                             return debugLine ? requestVoltageAndCurrent() : queue(10);
                                         },
                                         [this] { return !running; });
    if (reading == WaitResult::Stopped)
        return QString();
    if (reading == WaitResult::SendFailed)
        return kCommFault;
    if (reading != WaitResult::Signal) {
        qDebug() << "***未接收到电压电流信号";
        return QStringLiteral("测量点%1未接收到电压电流信号,扫描已停止").arg(curveName(curveLevel));
    }
    computePoint(startIndex, endIndex, area, wavelengths, power, luminousEfficiency);
    addSpectrumCurve(curveLevel);
    appendResultRow();
    return QString();
}

// Settle delay and warm reading; false when the sweep was stopped meanwhile.
bool SpectrumEQEForm::settle()
{
    if (!pause(ui->lineEditSMUStableTime->text().toInt()))
        return false;
    SMUDeviceForm *smu = openSmu();
    QObject *worker = smu ? smu->worker() : nullptr;
    const WaitResult warm = waitAfter(worker, SIGNAL(retVoltageAndCurrent(double, double)), kReadingWaitMs,
                                      [this] { return queue(9); }, [this] { return !running; });
    if (warm == WaitResult::Stopped)
        return false;
    if (warm != WaitResult::Signal) {
        qDebug() << "***未接收到电压电流信号";
        pointVoltage = 0;
        pointCurrent = 0;
    }
    return true;
}

void SpectrumEQEForm::runCurrentSweep()
{
    if (!beginSweep())
        return;
    const double start = ui->leStartVoltOrCurrent->text().toDouble() * 0.001;
    const double stop = ui->leStopVoltOrCurrent->text().toDouble() * 0.001;
    const double step = ui->leStep->text().toDouble() * 0.001;
    const double limit = ui->leLimit->text().toDouble();
    sourceFunctionSelected = selectSourceFunction(false);
    const bool sent = sourceFunctionSelected && queue(5, levelText(0)) && switchOutput(true)
                      && queue(23, limitText(limit));
    if (!sent)
        return finishSweep(false, 5, kCommFault);
    if (!settle())
        return finishSweep(false, 5, QString());
    for (int k = 0;; ++k) {
        const double level = levelAt(start, step, stop, k);
        if (!(level <= stop))
            break;
        if (!running)
            return finishSweep(false, 5, QString());
        const QString fault = acquirePoint([this, level] { return queue(5, levelText(level)); },
                                           level * 1000, kSpectrumWaitMs, kReadingWaitMs, nullptr);
        if (!running)
            return finishSweep(false, 5, QString());
        if (!fault.isEmpty())
            return finishSweep(false, 5, fault);
    }
    finishSweep(true, 5, QString());
}

void SpectrumEQEForm::runVoltageSweep()
{
    if (!beginSweep())
        return;
    int closingWaitMs = 100;
    if (SpectrumDevicePanelForm *panel = mainWindow->firstDevicePanel())
        closingWaitMs = int(std::trunc(panel->integrationTime())) * panel->averagingTime() + 100;
    const double start = ui->leStartVoltOrCurrent->text().toDouble();
    const double stop = ui->leStopVoltOrCurrent->text().toDouble();
    const double step = ui->leStep->text().toDouble();
    const double limit = ui->leLimit->text().toDouble() * 0.001;
    sourceFunctionSelected = selectSourceFunction(true);
    const bool sent = sourceFunctionSelected && queue(7, levelText(0)) && switchOutput(true)
                      && queue(22, limitText(limit));
    if (!sent)
        return finishSweep(false, 7, kCommFault);
    if (!settle())
        return finishSweep(false, 7, QString());
    for (int k = 0;; ++k) {
        const double level = levelAt(start, step, stop, k);
        if (!(level <= stop))
            break;
        if (!running)
            return finishSweep(false, 7, QString());
        const QString fault = acquirePoint([this, level] { return queue(7, levelText(level)); },
                                           level, kSpectrumWaitMs, kReadingWaitMs, nullptr);
        if (!running)
            return finishSweep(false, 7, QString());
        if (!fault.isEmpty())
            return finishSweep(false, 7, fault);
    }
    if (ui->cbEnableStage2->isChecked()) {
        const double start2 = ui->leStartVoltOrCurrent2->text().toDouble();
        const double stop2 = ui->leStopVoltOrCurrent2->text().toDouble();
        const double step2 = ui->leStep2->text().toDouble();
        // The limit is typed in mA, as the label says.
        const double limit2 = ui->leLimit2->text().toDouble() * 0.001;
        SMUDeviceForm *smu = openSmu();
        const bool limitSent = smu && carriesOutRawText(smu->model())
                              ? queue(28, QStringLiteral("SOUR:VOLT:ILIM %1\n").arg(limit2))
                              : queue(22, limitText(limit2));
        if (!limitSent)
            return finishSweep(false, 7, kCommFault);
        for (int k = 0;; ++k) {
            const double level = levelAt(start2, step2, stop2, k);
            if (!(level <= stop2))
                break;
            if (!running)
                return finishSweep(false, 7, QString());
            QString fault = acquirePoint([this, level] { return setSourceVoltage(level); }, level,
                                         kSpectrumWaitMs, 30000, "+++++ debug 303: ForwardVolt");
            if (!running)
                return finishSweep(false, 7, QString());
            if (!fault.isEmpty())
                return finishSweep(false, 7, fault);
            const double next = levelAt(start2, step2, stop2, k + 1);
            if (next > stop2 && !qFuzzyCompare(level, stop2)) {
                if (!running)
                    return finishSweep(false, 7, QString());
                qDebug().noquote() << QString::asprintf("输出电压 = %0.2f", stop2);
                fault = acquirePoint([this, stop2] { return setSourceVoltage(stop2); }, stop2,
                                     closingWaitMs, 500, "+++++ debug 304: ForwardVolt");
                if (!running)
                    return finishSweep(false, 7, QString());
                if (!fault.isEmpty())
                    return finishSweep(false, 7, fault);
            }
        }
    }
    finishSweep(true, 7, QString());
}

// ---- figures of one point ----

void SpectrumEQEForm::computePoint(int a, int e, double A, QVector<double> lambda,
                                   QVector<double> P, QVector<double> V)
{
    const bool voltageMode = ui->rbJV->isChecked();
    jvPoints.append(voltageMode ? QCPGraphData(pointVoltage * 0.001, currentDensity)
                                : QCPGraphData(currentDensity, pointVoltage * 0.001));
    jvGraph->data()->set(jvPoints);
    fitAxesToData(jvPlot, true, true);

    // Only pixels present in all three arrays count, for the sums and the peak alike.
    const int n = std::min({lambda.size(), P.size(), V.size()});
    double total = 0;
    for (int i = std::max(a, 1); i <= e && i < n; ++i)
        total += (lambda[i] - lambda[i - 1]) * P[i];
    qDebug() << "Total Power (uW):" << total;

    double s1 = 0, s2 = 0, s3 = 0;
    for (int i = std::max(a + 1, 1); i <= e && i < n; ++i) {
        const double dl = lambda[i] - lambda[i - 1];
        s1 += P[i] * dl;
        s2 += V[i] * P[i] * dl;
        s3 += lambda[i] * P[i] * dl;
    }

    luminance = 683.0 / (A * kPi) * s2;
    qDebug() << "Total Luminance (cd/m²):" << luminance;
    luminancePoints.append(QCPGraphData(currentDensity, luminance));
    luminanceGraph->data()->set(luminancePoints);
    fitAxesToData(luminancePlot, true, true);

    radiantExitance = s1 / A;
    if (!std::isfinite(radiantExitance) || radiantExitance < 0)
        radiantExitance = 0;
    exitancePoints.append(QCPGraphData(currentDensity, radiantExitance));
    exitanceGraph->data()->set(exitancePoints);
    fitAxesToData(exitancePlot, true, true);

    int peak = -1;
    for (int i = std::max(a, 0); i < e && i < n; ++i) {
        if (peak < 0 || P[i] > P[peak])
            peak = i;
    }
    if (peak >= 0) {
        peakWavelength = lambda[peak];
        peakPoints.append(voltageMode ? QCPGraphData(pointVoltage / 1000, peakWavelength)
                                      : QCPGraphData(pointCurrent, peakWavelength));
        peakGraph->data()->set(peakPoints);
        fitAxesToData(peakPlot, true, true);
    }

    eqe = 8.0656071960579e-7 / pointCurrent * s3 * 100;
    if (!std::isfinite(eqe) || eqe < 0 || eqe > 100)
        eqe = 0;
    qInfo().noquote() << QString::asprintf("-------外部量子产率:%0.6f", eqe);
    eqePoints.append(QCPGraphData(currentDensity, eqe));
    eqeGraph->data()->set(eqePoints);
    fitAxesToData(eqePlot, true, true);
}

void SpectrumEQEForm::addSpectrumCurve(double level)
{
    QCPGraph *graph = spectraPlot->addGraph();
    const QString name = QString::number(level, 'f', 2);
    graph->setName(QStringLiteral("%1").arg(name));
    graph->setObjectName(QStringLiteral("Volt_%1").arg(name));
    const PresetRgb rgb = presetCurveColor((spectraPlot->graphCount() - 1) % 131);
    graph->setPen(QPen(QColor(rgb.red, rgb.green, rgb.blue, 255)));
    graph->setData(wavelengths, power.isEmpty() ? QVector<double>(wavelengths.size(), 0.0) : power,
                   true);
    fitAxesToData(spectraPlot, true, true);
}

void SpectrumEQEForm::setTableCell(QAbstractItemView *view, int row, int column, QString text)
{
    auto *model = qobject_cast<EQETableView *>(view->model());
    if (!model || column < 0 || column >= model->columnCount())
        return;
    while (model->rowCount() <= row)
        model->appendRow(new EQEResultRow);
    model->setData(model->index(row, column), text, Qt::EditRole);
}

void SpectrumEQEForm::appendResultRow()
{
    QTableView *view = ui->tableViewEQERecords;
    const int row = tableModel->rowCount();
    auto fmt = [](double v, int decimals) { return QString::number(v, 'f', decimals); };
    if (ui->rbJV->isChecked()) {
        setTableCell(view, row, 0, fmt(pointVoltage * 0.001, 5));
        setTableCell(view, row, 1, fmt(pointCurrent, 5));
    } else {
        setTableCell(view, row, 0, fmt(pointCurrent, 9));
        setTableCell(view, row, 1, fmt(pointVoltage * 0.001, 5));
    }
    setTableCell(view, row, 2, fmt(currentDensity, 9));
    setTableCell(view, row, 3, fmt(luminance, 2));
    setTableCell(view, row, 4, fmt(radiantExitance, 2));
    setTableCell(view, row, 5, fmt(eqe, 2));
    setTableCell(view, row, 6, fmt(chromaticityX, 2));
    setTableCell(view, row, 7, fmt(chromaticityY, 2));
    setTableCell(view, row, 8, fmt(peakWavelength, 2));
    view->scrollToBottom();
}

// ---- sweep mode and the SMU test slots ----

void SpectrumEQEForm::on_rbJV_toggled(bool checked)
{
    if (!checked)
        return;
    for (QLabel *l : {ui->lbStartVoltOrCurrent, ui->lbStartVoltOrCurrent2})
        l->setText(QStringLiteral("起始电压(V)"));
    for (QLabel *l : {ui->lbStopVoltOrCurrent, ui->lbStopVoltOrCurrent2})
        l->setText(QStringLiteral("终止电压(V)"));
    for (QLabel *l : {ui->lbStep, ui->lbStep2})
        l->setText(QStringLiteral("步进电压(V)"));
    for (QLabel *l : {ui->lbLimitCurrent, ui->lbLimitCurrent2})
        l->setText(QStringLiteral("限制电流(mA)"));
    if (!resultsShown())
        applyResultTitles(true);
    queueModeSetup(0);
}

void SpectrumEQEForm::on_rbVJ_toggled(bool checked)
{
    if (!checked)
        return;
    for (QLabel *l : {ui->lbStartVoltOrCurrent, ui->lbStartVoltOrCurrent2})
        l->setText(QStringLiteral("起始电流(mA)"));
    for (QLabel *l : {ui->lbStopVoltOrCurrent, ui->lbStopVoltOrCurrent2})
        l->setText(QStringLiteral("终止电流(mA)"));
    for (QLabel *l : {ui->lbStep, ui->lbStep2})
        l->setText(QStringLiteral("步进电流(mA)"));
    for (QLabel *l : {ui->lbLimitCurrent, ui->lbLimitCurrent2})
        l->setText(QStringLiteral("限制电压(V)"));
    if (!resultsShown())
        applyResultTitles(false);
    queueModeSetup(1);
}

bool SpectrumEQEForm::resultsShown() const
{
    return tableModel && tableModel->rowCount() > 0;
}

// The titles, axis titles and ranges of the results whose x quantity is the sweep's.
// Results on show keep the titles they were measured under; a sweep clears them and
// sets its own.
void SpectrumEQEForm::applyResultTitles(bool voltage)
{
    const QString volt = QStringLiteral("Volt(V)");
    const QString curr = QStringLiteral("Curr(mA)");
    const QString density = QStringLiteral("J(mA/cm%1)").arg(QChar(0x00B2));
    if (jvTitle)
        jvTitle->setText(voltage ? QStringLiteral("电流密度vs电压") : QStringLiteral("电压vs电流密度"));
    jvPlot->xAxis->setLabel(voltage ? volt : density);
    jvPlot->xAxis->setRange(voltage ? QCPRange(-1, 20) : QCPRange(-20, 8000));
    jvPlot->yAxis->setLabel(voltage ? density : volt);
    jvPlot->yAxis->setRange(voltage ? QCPRange(-20, 8000) : QCPRange(-1, 20));
    requestReplot(jvPlot);
    if (peakTitle)
        peakTitle->setText(voltage ? QStringLiteral("峰值vs电压") : QStringLiteral("峰值vs电流"));
    peakPlot->xAxis->setLabel(voltage ? QStringLiteral("电压(V)") : QStringLiteral("电流(mA)"));
    peakPlot->xAxis->setRange(voltage ? QCPRange(0, 20) : QCPRange(0, 1000));
    peakPlot->yAxis->setLabel(QStringLiteral("峰值波长(nm)"));
    peakPlot->yAxis->setRange(350, 1100);
    requestReplot(peakPlot);
    if (auto *model = qobject_cast<EQETableView *>(ui->tableViewEQERecords->model())) {
        model->setHeaderData(0, Qt::Horizontal, voltage ? volt : curr, Qt::DisplayRole);
        model->setHeaderData(1, Qt::Horizontal, voltage ? curr : volt, Qt::DisplayRole);
    }
}

void SpectrumEQEForm::on_pbSrcTest1_clicked()
{
    SMUDeviceForm *smu = openSmu();
    if (!smu) {
        emit logMessage(LL_WARNING, m_serialNumber, kCommFault);
        return;
    }
    for (const char *text : {"*RST\n", "SOUR:FUNC CURR\n", "SOUR:CURR:RANG 1\n", "SENS:FUNC \"VOLT\"\n",
                             "OUTP:STAT OFF\n", "OUTP:STAT ON\n"})
        sendText(smu, QString::fromLatin1(text));
    QPointer<SMUDeviceForm> target(smu);
    const char *levels[] = {"SOUR:CURR 0.01\n", "SOUR:CURR 0.02\n", "SOUR:CURR 0.03\n"};
    for (int i = 0; i < 3; ++i) {
        const QString text = QString::fromLatin1(levels[i]);
        QTimer::singleShot(i + 1, this, [this, target, text] {
            if (target)
                sendText(target, text);
        });
    }
    sendText(smu, QStringLiteral("OUTP:STAT OFF\n"));
}

void SpectrumEQEForm::on_pbSrcTest2_clicked()
{
    SMUDeviceForm *smu = openSmu();
    if (!smu) {
        emit logMessage(LL_WARNING, m_serialNumber, kCommFault);
        return;
    }
    for (const char *text : {"*RST\n", "SOUR:FUNC VOLT\n", "SOUR:VOLT:RANG 20\n", "SOUR:VOLT:ILIM 0.2\n",
                             "OUTP:STAT OFF\n", "SOUR:VOLT 0\n", "OUTP:STAT ON\n"})
        sendText(smu, QString::fromLatin1(text));
    for (double x = 2.98; x < 3; x += 0.001) {
        sendText(smu, QStringLiteral("SOUR:VOLT %1\n").arg(x, 0, 'g', -1));
        QThread::msleep(500);
        sendText(smu, QStringLiteral(":MEAS:CURR?\n"));
    }
    sendText(smu, QStringLiteral("OUTP:STAT OFF\n"));
    smu->close();
}

void SpectrumEQEForm::on_pbSrcTest3_clicked()
{
    SMUDeviceForm *smu = openSmu();
    if (!smu) {
        emit logMessage(LL_WARNING, m_serialNumber, kCommFault);
        return;
    }
    traceCountdown = 10;
    for (const char *text : {"*RST\n", "SOUR:FUNC VOLT\n", "SOUR:VOLT:RANG 20\n", "SENSE:FUNC \"CURR\"\n",
                             "SENSE:CURR:RANG 50e-3\n", "SOUR:SWE:VOLT:LIN 0, 3.3, 10, 0.5, 1, FIXED\n",
                             "INIT\n"})
        sendText(smu, QString::fromLatin1(text));
    QThread::usleep(500000);
    connect(traceTimer, &QTimer::timeout, this, &SpectrumEQEForm::slotTraceBuffer);
    traceTimer->start(500);
}

void SpectrumEQEForm::on_pbSrcTest4_clicked()
{
    SMUDeviceForm *smu = mainWindow ? mainWindow->smuDeviceForm() : nullptr;
    if (smu && !smu->isOpened())
        emit logMessage(LL_WARNING, m_serialNumber, kCommFault);
}

void SpectrumEQEForm::on_pbTest5_clicked()
{
    if (!openSmu()) {
        emit logMessage(LL_WARNING, m_serialNumber, kCommFault);
        return;
    }
    queue(29);
}

void SpectrumEQEForm::slotTraceBuffer()
{
    const int n = traceCountdown--;
    if (n <= 0) {
        traceTimer->stop();
        return;
    }
    SMUDeviceForm *smu = openSmu();
    if (!smu) {
        emit logMessage(LL_WARNING, m_serialNumber, kCommFault);
        return;
    }
    sendText(smu, QStringLiteral("TRAC:DATA? 1,1, \"defbuffer1\", READ, SOUR\n"));
    QThread::usleep(10);
    queue(29);
}
