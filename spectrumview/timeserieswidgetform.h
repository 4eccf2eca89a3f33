#ifndef TIMESERIESWIDGETFORM_H
#define TIMESERIESWIDGETFORM_H

#include <QString>
#include <QVector>
#include <QWidget>

#include "common/spectrumcommon.h"

class MainWindow;

// The time-series page "时许". For now it only takes part in the measurement
// cycle: it answers every processed record.
class TimeSeriesWidgetForm : public QWidget
{
    Q_OBJECT

public:
    explicit TimeSeriesWidgetForm(MainWindow *mainWindow, QString serialNumber, QString appName,
                                  QVector<double> wavelengths, QWidget *parent = nullptr);
    ~TimeSeriesWidgetForm() override;

    QString serialNumber() const { return m_serialNumber; }

signals:
    void dataProcessed(QString appName, SpectrumCommon::MEASURE_MODE mode);
    void logMessage(SpectrumCommon::LOG_LEVEL level, QString serialNumber, QString msg);

public slots:
    void onUpdateData(SpectrumCommon::device_info info);

private:
    MainWindow *m_mainWindow;
    QString m_serialNumber;
    QString m_appName;
    QVector<double> m_wavelengths;
};

#endif // TIMESERIESWIDGETFORM_H
