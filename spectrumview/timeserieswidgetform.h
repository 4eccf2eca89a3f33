#ifndef TIMESERIESWIDGETFORM_H
#define TIMESERIESWIDGETFORM_H

#include <QMap>
#include <QString>
#include <QVector>
#include <QWidget>

#include "common/spectrumcommon.h"
#include "spectrumview/timeseriesrecord.h"

class MainWindow;
class QAction;
class QButtonGroup;
class QCustomPlot;
class QMenu;
class QTimer;

namespace Ui {
class TimeSeriesWidgetForm;
}

// The time-series page: follows chosen pixels (monitors) of the latest processed
// spectrum once a second while sampling runs, shows the last 60 s and offers a
// record file of every sample when sampling stops.
class TimeSeriesWidgetForm : public QWidget
{
    Q_OBJECT

public:
    explicit TimeSeriesWidgetForm(MainWindow *mainWindow, QString serialNumber, QString appName,
                                  QVector<double> wavelengths, QWidget *parent = nullptr);
    ~TimeSeriesWidgetForm() override;

    QString serialNumber() const { return m_serial_number; }
    const QMap<QString, TimeSeriesMonitorPoint> &monitors() const { return m_monitors; }
    // Lets benchmarks load long runs without ticking through them.
    QMap<QString, TimeSeriesMonitorPoint> &monitorsForTesting() { return m_monitors; }
    int measureType() const { return m_spectrum.measure_type; }
    QCustomPlot *plot() const;

    // Writes the record of the current monitors; failures go to logMessage.
    void saveTimeSeriesCsv(TimeSeriesSaveTask task, QString fileName);

signals:
    void dataProcessed(QString appName, SpectrumCommon::MEASURE_MODE mode);
    void logMessage(SpectrumCommon::LOG_LEVEL level, QString serialNumber, QString msg);

public slots:
    // One sampling tick; the timer runs it every second, tests call it directly.
    void sampleMonitors();

private slots:
    void onUpdateData(SpectrumCommon::device_info info);
    void on_toolButtonAddMonitor_clicked();
    void on_toolButtonStartMonitor_clicked();
    void on_toolButtonPauseMonitor_clicked();
    void on_toolButtonTimeSeriesYScaleAuto_clicked();
    void on_toolButtonTimeSeriesYScaleDefault_clicked();
    void changeMeasureMode(int id);
    void setMonitorVisible(bool visible);
    void onMonitorTableMenu(const QPoint &pos);

private:
    void setupPlot();
    void setupMonitorTable();
    void warn(const QString &msg);
    void refuseMonitorInput(const QString &msg);
    void setModeButtonsEnabled(bool enabled);
    void offerRecord();
    // The name dialog for a stopped run; a failed save offers it again.
    void showRecordDialog(const TimeSeriesSaveTask &task);
    bool writeRecord(const TimeSeriesSaveTask &task, const QString &fileName);
    void removeMonitorRow(int row);
    bool isSampling() const;

    Ui::TimeSeriesWidgetForm *ui;
    MainWindow *m_main_window;
    QString m_serial_number;
    QString m_app_name;
    TimeSeriesMonitorPoint m_spectrum;
    QButtonGroup *m_mode_group = nullptr;
    QMap<QString, TimeSeriesMonitorPoint> m_monitors;
    QTimer *m_sample_timer = nullptr;
    QMenu *m_monitor_menu = nullptr;
    QAction *m_remove_action = nullptr;
    QAction *m_remove_all_action = nullptr;
    int m_curves_added = 0; // colours follow every curve ever added
};

#endif // TIMESERIESWIDGETFORM_H
