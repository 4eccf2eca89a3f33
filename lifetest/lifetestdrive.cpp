/*
 * Runs the life test: start, pause, resume and stop; the sampling tick that records values and
 * requests the next spectrum and SMU reading; the setpoint and refresh-interval inputs; and the
 * journal that backs up every sample. For the whole test the page claims the SMU panel and
 * disables the main window's measure buttons. A stop polls until the main window is idle, or 30 s
 * have passed, before it puts the saved measure mode back and releases the claim. Instrument
 * access goes through smuOpened, sendToSMU and smuModel, which use the test seams when these are
 * set.
 */
#include "lifetest/ledlifetestform.h"
#include "ui_ledlifetestform.h"

#include "common/appclock.h"
#include "common/apppaths.h"
#include "common/filenameutils.h"
#include "common/numerichelpers.h"
#include "common/xcustomplot.h"
#include "instruments/smudeviceform.h"
#include "instruments/smulimits.h"
#include "instruments/smuportworkerbase.h"
#include "lifetest/lifetestjournal.h"
#include "mainwindow/mainwindow.h"

#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QStyle>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// Marks figures and readings whose measurement did not arrive in time.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Poll period of a pending restore, in milliseconds.
const int kRestorePollMs = 50;
// Measured from the stop: after this long, the main window is given back even if it is still
// measuring.
const int kRestoreLimitMs = 30000;
const int kMinimumIntervalMs = 100;

} // namespace

// Null without a main window, so every caller must cope with a missing panel.
SMUDeviceForm *LEDLifeTestForm::smuForm() const
{
    return mainWindow ? mainWindow->smuDeviceForm() : nullptr;
}

bool LEDLifeTestForm::smuOpened() const
{
    // A set seam takes precedence over the panel.
    if (instrumentOpenSeam)
        return instrumentOpenSeam();
    SMUDeviceForm *smu = smuForm();
    return smu && smu->isOpened();
}

// Code and value travel together in one SMUCommand. The result is false when neither a seam nor a
// panel accepts the command.
bool LEDLifeTestForm::sendToSMU(int code, const QString &value)
{
    SMUCommand command;
    command.code = code;
    command.value = value;
    if (instrumentSendSeam)
        return instrumentSendSeam(command);
    SMUDeviceForm *smu = smuForm();
    return smu && smu->sendCommand(command);
}

void LEDLifeTestForm::setInstrumentForTesting(std::function<bool()> isOpened,
                                              std::function<bool(SMUCommand)> send)
{
    instrumentOpenSeam = std::move(isOpened);
    instrumentSendSeam = std::move(send);
}

QString LEDLifeTestForm::smuModel() const
{
    // A non-empty seam wins over the panel's model.
    if (!instrumentModelSeam.isEmpty())
        return instrumentModelSeam;
    SMUDeviceForm *smu = smuForm();
    return smu ? smu->model() : QString();
}

void LEDLifeTestForm::applySMUSetpoint()
{
    // Only the two mode texts lead to a command. Any other text returns without sending anything
    // and without a warning.
    const QString mode = ui->comboBoxSMUMode->currentText();
    int code = 0;
    int unit = 0;
    SmuLimits::Quantity quantity = SmuLimits::Voltage;
    if (mode == QStringLiteral("恒压模式")) {
        code = 7;
        unit = ui->comboBoxOutputVoltageUnit->currentIndex();
    } else if (mode == QStringLiteral("恒流模式")) {
        code = 5;
        unit = ui->comboBoxOutputCurrentUnit->currentIndex();
        quantity = SmuLimits::Current;
    } else {
        return;
    }
    // Maps the unit index to a power of a thousand: index 2 scales the typed number by 1e-6. Any
    // index outside 0..6, such as -1 from an empty combo box, leaves the number unscaled.
    static const double factors[] = {1, 1e-3, 1e-6, 1e-9, 1e-12, 1e-15, 1e-18};
    const double factor = unit >= 0 && unit <= 6 ? factors[unit] : 1.0;
    // Judged as it goes out: 1515 mA with two decimals is 1.52 A.
    const int decimals = 2;
    double value = 0.0;
    switch (SmuLimits::checkLevel(smuModel(), quantity, ui->lineEditSMUValue->text(), factor,
                                  &value, decimals)) {
    case SmuLimits::Accepted:
        // The value goes out in base units, in exponent notation with two decimals: 1.52 is sent
        // as 1.52e+00.
        sendToSMU(code, QString::number(value, 'e', decimals));
        return;
    case SmuLimits::BeyondRange:
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber, SmuLimits::beyondRangeText());
        return;
    default:
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber,
                        QStringLiteral("输入错误,请重新输入"));
        return;
    }
}

void LEDLifeTestForm::on_comboBoxSMUMode_currentTextChanged(QString arg1)
{
    // Any other text leaves the unit combos and the placeholder as they were.
    if (arg1 == QStringLiteral("恒压模式")) {
        ui->comboBoxOutputVoltageUnit->show();
        ui->comboBoxOutputCurrentUnit->hide();
        ui->lineEditSMUValue->setPlaceholderText(QStringLiteral("请输入电压值"));
    } else if (arg1 == QStringLiteral("恒流模式")) {
        ui->comboBoxOutputVoltageUnit->hide();
        ui->comboBoxOutputCurrentUnit->show();
        ui->lineEditSMUValue->setPlaceholderText(QStringLiteral("请输入电流值"));
    }
}

void LEDLifeTestForm::setStartButton(bool running)
{
    QToolButton *b = ui->toolButtonStartTest;
    // Re-polished as in setIconProperty. The text also serves as the state that
    // on_toolButtonStartTest_clicked reads.
    b->setProperty("icon", QIcon(running ? QStringLiteral(":/images/pause_test.svg")
                                         : QStringLiteral(":/images/start_test.svg")));
    b->style()->unpolish(b);
    b->style()->polish(b);
    b->setText(running ? QStringLiteral("暂停") : QStringLiteral("开始"));
}

void LEDLifeTestForm::on_toolButtonStartTest_clicked()
{
    // Any text but the start text means the test is running, so this click pauses. testStarted,
    // the SMU claim and the open journal all stay, so the next click resumes; only the journal is
    // synced.
    if (ui->toolButtonStartTest->text() != QStringLiteral("开始")) {
        setStartButton(false);
        samplingTimer->stop();
        journal->sync();
        return;
    }
    // Both checks come before the claim, so a refused start holds nothing.
    if (watchedPoints.isEmpty()) {
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber, QStringLiteral("未发现检测点"));
        return;
    }
    if (!smuOpened()) {
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber, QStringLiteral("源表串口异常"));
        return;
    }
    // One test at a time on the instrument: a sweep holding it refuses the start.
    if (SMUDeviceForm *smu = smuForm()) {
        if (!smu->claimForTest(this)) {
            emit logMessage(SpectrumCommon::LL_WARNING, serialNumber, SmuLimits::busyText());
            return;
        }
        // Remembered so that releaseSMU can give it back. When there is no panel, as with the
        // seams, nothing is claimed.
        claimedSMU = smu;
    }
    // Output on first: a refused command (the panel has warned) starts nothing.
    if (!sendToSMU(2, QString())) {
        // A resume or a pending restore already held the claim before this click, so only a failed
        // fresh start gives it back.
        if (!testStarted && !restorePending())
            releaseSMU();
        return;
    }
    showOutputOnPanel(true);
    const bool resuming = testStarted;
    // The main window still shows the test's own mode after a pause, or after a stop
    // that has not yet given it back: what was saved at the start stays.
    const bool mainWindowGivenBack = !resuming && !restorePending();
    ui->lineEditAddWatchedPoint->setEnabled(false);
    ui->toolButtonWavelengthOK->setEnabled(false);
    // A start during a pending restore cancels the give-back, so the saved mode and status are
    // kept for the next stop.
    restoreTimer->stop();
    if (mainWindow) {
        if (mainWindowGivenBack) {
            savedMeasureMode = SpectrumCommon::MEASURE_MODE(mainWindow->measureMode());
            savedMeasureStatus = SpectrumCommon::MEASURE_STATUS(mainWindow->measureStatus());
        }
        mainWindow->setMeasureButtonsEnabled(false);
    }
    testStarted = true;
    openJournal(!resuming);
    setStartButton(true);
    // The immediate request means the first tick already records a fresh spectrum and reading.
    samplingTimer->start(refreshInterval);
    requestMeasurement();
}

void LEDLifeTestForm::on_toolButtonStopTest_clicked()
{
    setStartButton(false);
    samplingTimer->stop();
    ui->lineEditAddWatchedPoint->setEnabled(true);
    ui->toolButtonWavelengthOK->setEnabled(true);
    if (!smuOpened())
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber, QStringLiteral("源表串口异常"));
    // The SMU stays claimed until the main window is given back: a sweep
    // started meanwhile would have its hold on the measure buttons undone.
    if (testStarted) {
        testStarted = false;
        // Starts the 30 s bound that restoreMainWindow checks.
        restoreStarted.start();
        restoreMainWindow();
    } else if (!restorePending()) {
        releaseSMU();
    }
    // Closed before the export, so the journal file is complete first.
    journal->close();
    exportLifeTestData();
}

// Only a command that went through the panel is shown there.
void LEDLifeTestForm::showOutputOnPanel(bool on)
{
    if (instrumentSendSeam)
        return;
    if (SMUDeviceForm *smu = smuForm())
        smu->setOutputStatus(on);
}

void LEDLifeTestForm::releaseSMU()
{
    // claimedSMU is a QPointer, so a panel deleted in the meantime is skipped.
    if (claimedSMU)
        claimedSMU->releaseFromTest(this);
    claimedSMU = nullptr;
}

// The last sample's single cycle may still run: the restore waits for idle, so
// the main window's state change is not lost in that cycle's end.
void LEDLifeTestForm::restoreMainWindow()
{
    // With no main window there is nothing to give back, only the claim to release.
    if (!mainWindow) {
        releaseSMU();
        return;
    }
    // Example: still running 20 s after the stop means another poll in 50 ms; at 30 s it goes
    // ahead anyway.
    if (mainWindow->measureStatus() == SpectrumCommon::MS_RUNNING
        && restoreStarted.elapsed() < kRestoreLimitMs) {
        restoreTimer->start(kRestorePollMs);
        return;
    }
    restoreTimer->stop();
    // Only continuous mode is put back, and measuring restarts only if it was running at the
    // start. Any other saved mode is not reapplied.
    if (savedMeasureMode == SpectrumCommon::MM_CONTINUE) {
        mainWindow->triggerMeasureAction(SpectrumCommon::MM_CONTINUE);
        if (savedMeasureStatus == SpectrumCommon::MS_RUNNING)
            mainWindow->clickMeasure();
    }
    mainWindow->setMeasureButtonsEnabled(true);
    releaseSMU();
}

void LEDLifeTestForm::on_toolButtonResetTest_clicked()
{
    // Clears all plotted data and every point's samples, so the next sample lands at x = 0 again.
    // The journal is left as it is.
    voltGraph->data()->clear();
    currGraph->data()->clear();
    for (auto it = watchedPoints.begin(); it != watchedPoints.end(); ++it) {
        it->luminanceGraph->data()->clear();
        it->radianceGraph->data()->clear();
        it->eqeGraph->data()->clear();
        it->samples.clear();
    }
    // Shows the 30 samples before x = 0.
    setTimeRange(QCPRange(-30, 0));
    ui->widgetLEDLifeTestPlot->replot(QCustomPlot::rpRefreshHint);
}

void LEDLifeTestForm::applyRefreshInterval()
{
    bool ok = false;
    // Parsed in base 10; text that is not a number only gets a warning.
    const int ms = ui->lineEditSetFrequency->text().toInt(&ok, 10);
    if (!ok) {
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber,
                        QStringLiteral("输入错误,请重新输入"));
        return;
    }
    // Below 100 ms (0 or negative included) would sample back to back or stop
    // the timer under a running test.
    if (ms < kMinimumIntervalMs)
        return;
    // Restarting a running timer also restarts its countdown with the new interval.
    refreshInterval = ms;
    if (samplingTimer->isActive())
        samplingTimer->start(refreshInterval);
}

double LEDLifeTestForm::recordSample(double time)
{
    // Requires at least one watched point. x is the count before this sample: with 3 samples
    // already recorded, the new one lands at x = 3.
    const double x = watchedPoints.constBegin()->samples.size();
    voltGraph->addData(x, latestVoltage);
    // Only the graph is scaled by 1000; the samples keep the unscaled reading.
    currGraph->addData(x, latestCurrent * 1000.0);
    for (auto it = watchedPoints.begin(); it != watchedPoints.end(); ++it) {
        LifeTestSample s;
        s.time = time;
        s.voltage = latestVoltage;
        s.current = latestCurrent;
        s.luminance = it->luminance;
        s.radiance = it->radiance;
        s.eqe = it->eqe;
        it->samples.append(s);
        it->luminanceGraph->addData(x, it->luminance);
        it->radianceGraph->addData(x, it->radiance);
        it->eqeGraph->addData(x, it->eqe);
    }
    return x;
}

void LEDLifeTestForm::journalSample(qint64 timeMs)
{
    // With no open journal, the sample stays on the graphs and in memory only.
    if (!journal->isOpen())
        return;
    QStringList captions;
    QVector<double> figures;
    figures.reserve(watchedPoints.size() * 3);
    // Points are taken in key order, with three figures per point matched to the captions by
    // position.
    for (const WatchedPoint &p : qAsConst(watchedPoints)) {
        captions << p.caption;
        figures << p.luminance << p.radiance << p.eqe;
    }
    // A full disk fails every tick until space returns: one warning for the run.
    if (journal->append(timeMs, latestVoltage, latestCurrent, captions, figures)) {
        // A success re-arms the warning, so a later failure is reported once more.
        journalFailing = false;
    } else if (!journalFailing) {
        journalFailing = true;
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber,
                        QStringLiteral("寿命测试备份文件写入失败"));
    }
}

// A resume tries again quietly when the start could not open one.
void LEDLifeTestForm::openJournal(bool warnIfImpossible)
{
    // Already open, as on a resume, so the same file continues.
    if (journal->isOpen())
        return;
    journalFailing = false;
    QString problem;
    const QString dataDir = dataFolderIn(experimentFolder(), &problem);
    if (!dataDir.isEmpty()) {
        // The file name holds the serial number and the local time to the second, in the form
        // yyyyMMddhhmmss.
        const QString name = QStringLiteral("%1-life-test-journal-%2.txt")
                                 .arg(safeFileNamePart(serialNumber),
                                      AppClock::now().toString(QStringLiteral("yyyyMMddhhmmss")));
        if (journal->open(dataDir + QLatin1Char('/') + name))
            return;
    }
    if (warnIfImpossible)
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber,
                        QStringLiteral("无法创建寿命测试备份文件"));
}

QString LEDLifeTestForm::journalPath() const
{
    // Empty while closed, so tests can tell whether a file exists.
    return journal->isOpen() ? journal->path() : QString();
}

// Follows a tracer whose key fell left of the window to the first sample in it.
static void followIntoWindow(QCPItemTracer *tracer, QCPItemText *label, QCPGraph *graph,
                             XCPItemStraightLine *line, double lower)
{
    // A tracer already inside the window stays where it is.
    if (tracer->position->key() >= lower)
        return;
    const QSharedPointer<QCPGraphDataContainer> data = graph->data();
    // With expandedRange false, findBegin starts at the first key not below lower, and the loop
    // then skips a key equal to lower. Example: lower 12 with keys 0..42 gives 13.
    auto it = data->findBegin(lower, false);
    while (it != data->constEnd() && it->key <= lower)
        ++it;
    // When no key lies beyond lower, as with an empty graph, the key falls back to 0.
    const double key = it != data->constEnd() ? it->key : 0.0;
    tracer->setGraph(graph);
    tracer->setGraphKey(key);
    // updatePosition is skipped on an empty graph.
    if (!data->isEmpty())
        tracer->updatePosition();
    label->setText(QStringLiteral("(%1)").arg(tracer->position->value()));
    // Both ends of the marker share the key, so the line stands upright at the new sample.
    line->point1->setCoords(key, 1);
    line->point2->setCoords(key, 0);
}

void LEDLifeTestForm::onSampleTick()
{
    // A tick that falls due inside a running tick or request (its waits, or a
    // modal box opened there) records nothing and requests nothing.
    if (inTick || inRequest)
        return;
    // Seconds with a fraction: 12500 ms is 12.5 s.
    const qint64 ms = AppClock::currentMSecsSinceEpoch();
    const double t = ms / 1000.0;
    // With no watched points, nothing is recorded or requested, but the timer keeps ticking.
    if (watchedPoints.isEmpty())
        return;
    // Stays set through the request at the end, so ticks that fall due during its waits return at
    // once.
    inTick = true;
    const double x = recordSample(t);
    journalSample(ms);

    const bool autoScale = ui->checkBoxYAutoScale->isChecked();
    autoScaleVolt(autoScale);
    autoScaleCurr(autoScale);
    autoScaleLumi(autoScale);
    autoScaleRadi(autoScale);
    autoScaleEQE(autoScale);
    // A hold keeps the user's view in place. Otherwise the window shows the last 30 samples: x =
    // 50 shows 20..50.
    if (!holdTimer->isActive())
        setTimeRange(QCPRange(x - 30, x));

    // The voltage marker's visibility decides for both the voltage and the current plot, and both
    // use the voltage plot's window.
    if (voltMarkerLine->visible()) {
        const double lower = voltRect->axis(QCPAxis::atBottom)->range().lower;
        followIntoWindow(voltTracer, voltTracerLabel, voltGraph, voltMarkerLine, lower);
        followIntoWindow(currTracer, currTracerLabel, currGraph, currMarkerLine, lower);
    }
    // The three point plots all follow the EQE plot's lower bound.
    const double lower = eqeRect->axis(QCPAxis::atBottom)->range().lower;
    if (lumiMarkerLine->visible())
        for (const WatchedPoint &p : qAsConst(watchedPoints))
            followIntoWindow(p.luminanceTracer, p.luminanceLabel, p.luminanceGraph,
                             lumiMarkerLine, lower);
    if (radiMarkerLine->visible())
        for (const WatchedPoint &p : qAsConst(watchedPoints))
            followIntoWindow(p.radianceTracer, p.radianceLabel, p.radianceGraph, radiMarkerLine,
                             lower);
    if (eqeMarkerLine->visible())
        for (const WatchedPoint &p : qAsConst(watchedPoints))
            followIntoWindow(p.eqeTracer, p.eqeLabel, p.eqeGraph, eqeMarkerLine, lower);

    ui->widgetLEDLifeTestPlot->replot(QCustomPlot::rpRefreshHint);
    // Read after the replot.
    storedXRange = eqeRect->axis(QCPAxis::atBottom)->range();
    requestMeasurement();
    inTick = false;
}

void LEDLifeTestForm::requestMeasurement()
{
    if (inRequest)
        return;
    inRequest = true;
    // The page can be deleted while a wait is in progress, so alive is checked after each wait
    // before any member is touched.
    QPointer<LEDLifeTestForm> alive(this);
    if (requestSeam) {
        requestSeam();
    } else {
        bool spectrum = false;
        if (mainWindow) {
            // The page's own onUpdateData is connected before this wait, so the
            // figures already belong to the new spectrum when it ends.
            mainWindow->clickMeasureSingle();
            spectrum = waitForSignal(mainWindow, SIGNAL(updateData(SpectrumCommon::device_info)),
                                     spectrumWaitMs);
        }
        if (!alive)
            return;
        // Every figure becomes NaN, so the sample records a gap rather than the previous
        // spectrum's values.
        if (!spectrum) {
            qDebug() << "***未接收到光功率信号";
            for (auto it = watchedPoints.begin(); it != watchedPoints.end(); ++it)
                it->luminance = it->radiance = it->eqe = kNaN;
        }
        sendToSMU(10, QString());
        SMUDeviceForm *smu = smuForm();
        // No panel or no worker counts as a missed reading.
        QObject *worker = smu ? smu->worker() : nullptr;
        bool reading = false;
        if (worker)
            reading = waitForSignal(worker, SIGNAL(retVoltageAndCurrent(double, double)),
                                    readingWaitMs);
        if (!alive)
            return;
        if (!reading) {
            qDebug() << "***未接收到电压电流信号";
            latestVoltage = kNaN;
            latestCurrent = kNaN;
        }
    }
    // Cleared only on a page that survived the waits.
    if (alive)
        inRequest = false;
}

bool LEDLifeTestForm::restorePending() const
{
    // restoreMainWindow stops the timer once it has given the main window back, which ends the
    // pending state.
    return restoreTimer->isActive();
}
