#ifndef LEDLIFETESTFORM_H
#define LEDLIFETESTFORM_H

#include "common/spectrumcommon.h"

#include <QString>
#include <QVector>
#include <QWidget>

class MainWindow;
class QFrame;
class QLabel;
class QLineEdit;

// LED life-test page. For now it takes part in the measurement cycle; the test
// itself comes later.
class LEDLifeTestForm : public QWidget
{
    Q_OBJECT
public:
    LEDLifeTestForm(MainWindow *mainWindow, QString serialNumber, QString appName,
                    QWidget *parent = nullptr);

    // Keeps the wavelengths; the watched-point field shows the device range.
    void setWavelengths(QVector<double> wavelengths);
    // Hides or shows the page's source-measure-unit controls.
    void setSMUControlHidden(bool hidden);
    bool isSMUControlHidden() const;

    QString appName() const { return m_appName; }
    int updateCount() const { return m_updates; }

signals:
    void dataProcessed(QString appName, SpectrumCommon::MEASURE_MODE mode);
    void logMessage(SpectrumCommon::LOG_LEVEL level, QString serialNumber, QString msg);

public slots:
    void onUpdateData(SpectrumCommon::device_info info);
    void onRetVoltageAndCurrent(double volt, double curr);

private:
    MainWindow *m_mainWindow;
    QString m_serialNumber;
    QString m_appName;
    QVector<double> m_wavelengths;
    QFrame *m_smuFrame = nullptr;
    QLineEdit *m_watchPoint = nullptr;
    QLabel *m_status = nullptr;
    int m_updates = 0;
};

#endif // LEDLIFETESTFORM_H
