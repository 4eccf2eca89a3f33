/*
 * Settings window showing one spectrometer's serial number, wavelength range and pixel count, with
 * editors for integration time, averaging and smoothing. The constructor fills the editors from
 * its arguments. Each user edit leaves through a value signal, with integration time and averaging
 * bounded first. The public setters change an editor with its signals blocked, so values pushed in
 * from outside are not sent back out.
 */
#include "acquisition/spectrometersettingsform.h"
#include "ui_spectrometersettingsform.h"

#include <QSignalBlocker>

SpectrometerSettingsForm::SpectrometerSettingsForm(QString serialNumber, QVector<double> wavelengths,
                                                   double integrationTime, int averagingTime,
                                                   int smoothingTime, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::SpectrometerSettingsForm)
    , m_serialNumber(std::move(serialNumber))
    , m_wavelengths(std::move(wavelengths))
    , m_integrationTime(integrationTime)
    , m_averagingTime(averagingTime)
    , m_smoothingTime(smoothingTime)
{
    ui->setupUi(this);

    ui->labelSerialNumber->setText(m_serialNumber);
    // An empty wavelength list shows a dash; otherwise the range is the first and last entry, e.g.
    // 339.5 and 1020.13 give "339.50-1020.13".
    if (m_wavelengths.isEmpty()) {
        ui->labelWavelengthRange->setText(QStringLiteral("-"));
    } else {
        ui->labelWavelengthRange->setText(QString::number(m_wavelengths.first(), 'f', 2)
                                          + QLatin1Char('-')
                                          + QString::number(m_wavelengths.last(), 'f', 2));
    }
    // Pixel count is the number of wavelength entries.
    ui->labelSensorPixelNum->setText(QString::number(m_wavelengths.size()));

    // The editors' ranges keep every value inside what the device accepts
    // (60 us .. 100 s, at least one scan); the signals here reach nobody yet.
    ui->doubleSpinBoxIntegrationTime->setValue(m_integrationTime);
    ui->spinBoxAveragingTime->setValue(m_averagingTime);
    ui->spinBoxSmoothingTime->setValue(m_smoothingTime);
}

SpectrometerSettingsForm::~SpectrometerSettingsForm()
{
    delete ui;
}

void SpectrometerSettingsForm::setIntegrationTime(double integrationTime)
{
    // Without the blocker this programmatic change would fire valueChanged and emit the value back
    // to the panel that just supplied it.
    const QSignalBlocker blocker(ui->doubleSpinBoxIntegrationTime);
    ui->doubleSpinBoxIntegrationTime->setValue(integrationTime);
}

void SpectrometerSettingsForm::setAveragingTime(int averagingTime)
{
    const QSignalBlocker blocker(ui->spinBoxAveragingTime);
    ui->spinBoxAveragingTime->setValue(averagingTime);
}

void SpectrometerSettingsForm::setSmoothingTime(int smoothingTime)
{
    const QSignalBlocker blocker(ui->spinBoxSmoothingTime);
    ui->spinBoxSmoothingTime->setValue(smoothingTime);
}

void SpectrometerSettingsForm::on_doubleSpinBoxIntegrationTime_valueChanged(double value)
{
    // Clamped to 0.06 .. 100000 ms whatever the editor's own range allows.
    emit integrationTimeChanged(qBound(kMinIntegrationTimeMs, value, kMaxIntegrationTimeMs));
}

void SpectrometerSettingsForm::on_spinBoxAveragingTime_valueChanged(int value)
{
    emit averagingTimeChanged(qMax(kMinAveragingTime, value));
}

void SpectrometerSettingsForm::on_spinBoxSmoothingTime_valueChanged(int value)
{
    // Smoothing is passed on with no bound of its own.
    emit smoothingTimeChanged(value);
}
