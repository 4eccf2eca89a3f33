#ifndef SPECTRUMEQEFORM_H
#define SPECTRUMEQEFORM_H

#include "common/spectrumcommon.h"

#include <QString>
#include <QVector>
#include <QWidget>

class MainWindow;
class QLabel;

// External quantum efficiency page. For now it takes part in the measurement
// cycle and reports its colour window; the sweep itself comes later.
class SpectrumEQEForm : public QWidget
{
    Q_OBJECT
public:
    SpectrumEQEForm(MainWindow *mainWindow, QString serialNumber, QString appName,
                    QWidget *parent = nullptr);

    // Keeps the wavelengths and reports the colour window (380..780 nm) in pixels.
    void setWavelengths(QVector<double> wavelengths);

    QString appName() const { return m_appName; }
    int updateCount() const { return m_updates; }

signals:
    void dataProcessed(QString appName, SpectrumCommon::MEASURE_MODE mode);
    void logMessage(SpectrumCommon::LOG_LEVEL level, QString serialNumber, QString msg);
    void colorMeasurementWavelengthChanged(QString serial_number, int start_index, int end_index);

public slots:
    void onUpdateData(SpectrumCommon::device_info info);
    void onRetVoltageAndCurrent(double volt, double curr);

private:
    MainWindow *m_mainWindow;
    QString m_serialNumber;
    QString m_appName;
    QVector<double> m_wavelengths;
    QLabel *m_status = nullptr;
    int m_updates = 0;
};

#endif // SPECTRUMEQEFORM_H
