#ifndef SPECTROMETERSETTINGSFORM_H
#define SPECTROMETERSETTINGSFORM_H

#include <QString>
#include <QVector>
#include <QWidget>

namespace Ui {
class SpectrometerSettingsForm;
}

// Settings window of one spectrometer, opened from its device panel. It keeps no
// setting of its own: each editor change is emitted at once, and the panel pushes
// values confirmed elsewhere back in through the signal-blocked setters.
class SpectrometerSettingsForm : public QWidget
{
    Q_OBJECT

public:
    // Limits of what the form may ever send to the device.
    static constexpr double kMinIntegrationTimeMs = 0.06;      // 60 us
    static constexpr double kMaxIntegrationTimeMs = 100000.0;  // 100000000 us
    static constexpr int kMinAveragingTime = 1;

    explicit SpectrometerSettingsForm(QString serialNumber, QVector<double> wavelengths,
                                      double integrationTime, int averagingTime,
                                      int smoothingTime, QWidget *parent = nullptr);
    ~SpectrometerSettingsForm() override;

    // Set an editor without any value signal leaving the form.
    void setIntegrationTime(double integrationTime);
    void setAveragingTime(int averagingTime);
    void setSmoothingTime(int smoothingTime);

signals:
    void integrationTimeChanged(double integrationTime);
    void averagingTimeChanged(int averagingTime);
    void smoothingTimeChanged(int smoothing);

private slots:
    void on_doubleSpinBoxIntegrationTime_valueChanged(double value);
    void on_spinBoxAveragingTime_valueChanged(int value);
    void on_spinBoxSmoothingTime_valueChanged(int value);

private:
    Ui::SpectrometerSettingsForm *ui;
    QString m_serialNumber;
    QVector<double> m_wavelengths;
    double m_integrationTime;
    int m_averagingTime;
    int m_smoothingTime;
};

#endif // SPECTROMETERSETTINGSFORM_H
