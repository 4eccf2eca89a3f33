// The main window's side of the reference data: the start-up load into the
// active device record, dark and reference captures, calibration import and
// new calibrations from the calibration page.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "acquisition/radiometriccalibrationinfoform.h"
#include "acquisition/spectrumdevicepanelform.h"
#include "common/uiseam.h"
#include "mainwindow/referencedata.h"

#include <QDebug>
#include <QStatusBar>

namespace {
// Tag for log lines that belong to no single device. Per-device lines use the serial number
// instead.
const QString kSystem = QStringLiteral("系统");
}

// Only the entry for currentSerialNumber is loaded. If there is no such entry, the window's tables
// keep their previous contents.
void MainWindow::loadReferenceData()
{
    auto it = deviceEntries.find(currentSerialNumber);
    if (it == deviceEntries.end())
        return;
    // loadAll is handed the entry's device info by pointer. Every table and colour-standard slope
    // set below is then copied from its result into window members.
    ReferenceData::StartupTables t = ReferenceData::loadAll(&it->info);
    calibrationTable = t.calibrationTable;
    luminousEfficiencyTable = t.luminousEfficiencyTable;
    observerXTable = t.observer.x;
    observerYTable = t.observer.y;
    observerZTable = t.observer.z;
    slope_xy_all = t.colorStandard.slope_xy_all;
    slope_xy_380_477 = t.colorStandard.slope_xy_380_477;
    slope_xy_569_579 = t.colorStandard.slope_xy_569_579;
    slope_xy_other = t.colorStandard.slope_xy_other;
    slope_yx_all = t.colorStandard.slope_yx_all;
    slope_yx_476_494 = t.colorStandard.slope_yx_476_494;
    slope_yx_578_699 = t.colorStandard.slope_yx_578_699;
    slope_yx_other = t.colorStandard.slope_yx_other;
    for (const QString &line : qAsConst(t.log))
        appendLog(kSystem, line);
    // An entry may lack a panel. The dark and reference states are marked collected only for files
    // that actually loaded.
    if (it->panel) {
        if (t.darkLoaded)
            it->panel->setDarkState(QStringLiteral("已采集"));
        if (t.referenceLoaded)
            it->panel->setReferenceState(QStringLiteral("已采集"));
    }
}

// Shared by dark and reference captures. An unknown serial yields null info and panel, which
// leaves ReferenceData to report the outcome. Without a panel the integration time sent is 0.0.
void MainWindow::captureSpectrum(const QString &serial_number, bool dark)
{
    const auto kind = dark ? ReferenceData::SpectrumKind::Dark : ReferenceData::SpectrumKind::Reference;
    auto it = deviceEntries.find(serial_number);
    SpectrumCommon::device_info *info = it == deviceEntries.end() ? nullptr : &it->info;
    SpectrumDevicePanelForm *panel = it == deviceEntries.end() ? nullptr : it->panel;
    const double panelTime = panel ? panel->integrationTime() : 0.0;
    const ReferenceData::CaptureOutcome out = ReferenceData::captureSpectrum(kind, info, panelTime);
    // System log lines are written before the outcome is checked, so even NoDevice and NoSpectrum
    // leave their messages.
    for (const QString &line : out.systemLog)
        appendLog(kSystem, line);
    // This first switch covers outcomes where nothing was captured. They return before any panel
    // state changes.
    switch (out.status) {
    case ReferenceData::CaptureOutcome::NoDevice:
        return;
    case ReferenceData::CaptureOutcome::NoSpectrum:
        UiSeam::messageBox(UiSeam::BoxKind::Warning, nullptr, QStringLiteral("警告"),
                           QStringLiteral("未发现光谱数据"), QMessageBox::Yes, QMessageBox::Yes);
        return;
    default:
        break;
    }
    // Every other outcome, including NoWavelengths and SaveFailed, marks the panel as collected,
    // because a spectrum was obtained even if it was not written.
    if (panel) {
        if (dark)
            panel->setDarkState(QStringLiteral("已采集"));
        else
            panel->setReferenceState(QStringLiteral("已采集"));
    }
    for (const QString &line : out.deviceLog)
        appendLog(serial_number, line);
    // This second switch only reports how saving went.
    switch (out.status) {
    case ReferenceData::CaptureOutcome::Saved:
        // The status bar message disappears after 2000 ms.
        statusBarWidget->showMessage(ReferenceData::savedStatusText(kind), 2000);
        break;
    case ReferenceData::CaptureOutcome::NoWavelengths:
        UiSeam::messageBox(UiSeam::BoxKind::Information, nullptr, QStringLiteral("警告"),
                           QStringLiteral("未发现波长数据"), QMessageBox::Yes, QMessageBox::Yes);
        break;
    case ReferenceData::CaptureOutcome::SaveFailed:
        // The old file stays; the user must know the new spectrum was not kept.
        onLogMessage(SpectrumCommon::LL_WARNING, serial_number, ReferenceData::saveFailedMessage(kind));
        break;
    default:
        break;
    }
}

void MainWindow::onMeasuredDark(QString serial_number)
{
    captureSpectrum(serial_number, true);
}

void MainWindow::onMeasuredReference(QString serial_number)
{
    captureSpectrum(serial_number, false);
}

// Used for spectra handed in directly rather than captured from a device entry. The integration
// time comes from the first device panel, not necessarily the one that produced the data, and is
// 0.0 without a panel. Panel states are not touched here.
static void saveSpectrum(MainWindow *window, ReferenceData::SpectrumKind kind,
                         QVector<double> wavelengths, QVector<double> values)
{
    SpectrumDevicePanelForm *panel = window->firstDevicePanel();
    const ReferenceData::SaveStatus status = ReferenceData::saveSpectrumFile(
        kind, wavelengths, values, panel ? panel->integrationTime() : 0.0);
    switch (status) {
    case ReferenceData::SaveStatus::NoWavelengths:
        UiSeam::messageBox(UiSeam::BoxKind::Information, nullptr, QStringLiteral("警告"),
                           QStringLiteral("未发现波长数据"), QMessageBox::Yes, QMessageBox::Yes);
        break;
    case ReferenceData::SaveStatus::WriteFailed:
        window->onLogMessage(SpectrumCommon::LL_WARNING, kSystem, ReferenceData::saveFailedMessage(kind));
        break;
    case ReferenceData::SaveStatus::Saved:
        window->mainStatusBar()->showMessage(ReferenceData::savedStatusText(kind), 2000);
        break;
    }
}

void MainWindow::saveDark(QVector<double> wavelengths, QVector<double> values)
{
    saveSpectrum(this, ReferenceData::SpectrumKind::Dark, wavelengths, values);
}

void MainWindow::saveReference(QVector<double> wavelengths, QVector<double> values)
{
    saveSpectrum(this, ReferenceData::SpectrumKind::Reference, wavelengths, values);
}

// The file is checked against the wavelengths of the current device.
void MainWindow::importCalibrationFile()
{
    auto it = deviceEntries.find(currentSerialNumber);
    if (it == deviceEntries.end()) {
        // Without a spectrometer there are no pixels to check a file against.
        appendLog(kSystem, QStringLiteral("无设备连接"));
        return;
    }
    const ReferenceData::ImportOutcome out =
        ReferenceData::importCalibrationFile(it->info.wavelengths);
    for (const QString &line : out.log)
        appendLog(kSystem, line);
    if (!out.ok)
        return;
    // The entry is looked up again rather than reusing the earlier iterator. The calibration is
    // stored only if an entry for the serial still exists after the import returns.
    it = deviceEntries.find(currentSerialNumber);
    if (it != deviceEntries.end())
        it->info.calibration = out.calibration;
}

// Calibrations for any device other than the current one are ignored.
void MainWindow::onRadiometricCalibrationChanged(QString serial_number, QMap<double, double> data)
{
    qDebug() << "辐射校准数据已生成";
    if (serial_number != currentSerialNumber)
        return;
    calibrationTable = data;
    auto it = deviceEntries.find(currentSerialNumber);
    if (it != deviceEntries.end())
        it->info.calibration = data.values().toVector();
}

void MainWindow::onRadiometricCalibratingChanged(
    QString serial_number,
    QMap<double, RadiometricCalibrationForm::radiation_calibrating_params> data)
{
    qDebug("辐射定标系数已生成,%s---%s", qUtf8Printable(currentSerialNumber),
           qUtf8Printable(serial_number));
    // Coefficients from a non-current device are discarded.
    if (serial_number != currentSerialNumber)
        return;
    calibratingTable = data;
    // The table is kept even when there is no info form. The page is switched and its data filled
    // only if the form exists.
    if (calibrationInfoForm) {
        showPage(calibrationInfoForm);
        calibrationInfoForm->setCalibratingData(calibratingTable);
    }
}
