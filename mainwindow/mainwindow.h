/*
 * Declares the main window that owns the spectrometer manager and the spectrum worker, each moved
 * to its own thread, and runs the measurement cycle between them. A request goes to the manager. A
 * returned spectrum of the current serial is copied into that device's record and sent to the
 * worker. The worker's result goes out to the pages as updateData. When every registered entry has
 * reported through onDataProcessed, cached commands are applied and the next cycle starts or the
 * run goes idle. createThreads must run before startDevices, which connects to the manager it
 * creates.
 */
#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "acquisition/radiometriccalibrationform.h"
#include "common/spectrumcommon.h"
#include "mainwindow/experimentstore.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QVector>

namespace Ui {
class MainWindow;
}

class FramelessWindow;
class XProgressWait;
class SpectrumDeviceManage;
class SpectrumWorker;
class SpectrumDevicePanelForm;
class SpectrumWidgetForm;
class TimeSeriesWidgetForm;
class SpectrumEQEForm;
class LEDLifeTestForm;
class RadiometricCalibrationInfoForm;
class ExternalDevicesForm;
class SMUDeviceForm;
class ProbeDeviceForm;
class GlobalOptionsSettingsDialog;
class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QStandardItemModel;
class QStatusBar;
class QThread;
class QTimer;
class QWidget;

// The program's only top-level window: ribbon, experiment information,
// operation log, device panels, the application pages and the measurement cycle.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The main window's record of one spectrometer.
    struct device_entry
    {
        // Created by addDevicePanels as a child of the measure-parameter frame, so the frame
        // deletes it.
        SpectrumDevicePanelForm *panel = nullptr;
        // Copied from the discovered device, with integration, averaging and smoothing taken from
        // the experiment rather than the device; only entries whose activated flag is set are
        // measured.
        SpectrumCommon::device_info info;
    };

    // One page registered in the measurement cycle.
    struct application_entry
    {
        // Holds one of the APP_ values below.
        int type = 0; // 0 spectrum view, 1 time series, 2 EQE, 3 LED life test
        QString serial_number;
        // Set by onDataProcessed for this entry. When every entry is set they are all cleared and
        // the cycle goes on; a timeout clears them too, so a partial cycle does not count toward
        // the next one.
        bool processed = false;
        SpectrumWidgetForm *spectrum_form = nullptr;
        TimeSeriesWidgetForm *time_series_form = nullptr;
        SpectrumEQEForm *eqe_form = nullptr;
        LEDLifeTestForm *life_test_form = nullptr;
    };

    // A parameter change or stop request cached while a cycle runs.
    struct pending_command
    {
        QString serial_number;
        // Holds one of the CMD_ values below; a kind that matches none of them is taken from the
        // cache and ignored.
        int kind = 0; // 1 integration time, 3 averaging, 4 stop
        // The integration time carried by a CMD_INTEGRATION_TIME command.
        double value = 0.0;
        // The averaging count carried by a CMD_AVERAGING command.
        int int_value = 0;
        int mode = SpectrumCommon::MM_STOP;
    };
    enum { CMD_INTEGRATION_TIME = 1, CMD_AVERAGING = 3, CMD_STOP = 4 };
    enum { APP_SPECTRUM = 0, APP_TIME_SERIES = 1, APP_EQE = 2, APP_LIFE_TEST = 3 };

    explicit MainWindow(FramelessWindow *frame = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Services for the pages.
    SMUDeviceForm *smuDeviceForm() const { return smuForm; }
    ProbeDeviceForm *probeDeviceForm() const { return probeForm; }
    QString experimentPath() const;
    QString experimentName() const;
    QStatusBar *mainStatusBar() const { return statusBarWidget; }
    // A MEASURE_MODE value stored as int: MM_CONTINUE at start, MM_SINGLE after the single button.
    int measureMode() const { return currentMeasureMode; }
    // A status value stored as int; only MS_IDLE and MS_RUNNING are set in the cycle code.
    int measureStatus() const { return currentMeasureStatus; }
    // Emits the button's clicked signal, so the click slot and its device check run even while the
    // button is disabled.
    void clickMeasure();
    void clickMeasureSingle();
    // A sweep or life test holds the measure buttons (and their menu actions) disabled
    // from its (false) to its (true); the cycles it triggers leave them so.
    void setMeasureButtonsEnabled(bool enabled);
    // MM_CONTINUE fires the continuous action; every other mode fires the single one.
    void triggerMeasureAction(int mode);
    // Returns the first activated entry in serial order, or null. The pointer points into
    // deviceEntries itself.
    device_entry *activatedDeviceEntry();
    // Returns the activated entry's panel, which is not necessarily the first panel, or null when
    // no entry is activated.
    SpectrumDevicePanelForm *firstDevicePanel();

    void appendLog(const QString &category, const QString &message);
    void setSMUPanelsHidden(bool hidden);
    // The pages' name for the same service: true hides, despite the name.
    void setSMUPanelsVisible(bool hidden) { setSMUPanelsHidden(hidden); }

    void openSpectrumApp();
    void openTimeSeriesApp();
    void openLedLifeTestApp();
    void openEQEApp();
    void openRadiometricCalibrationApp();
    void openCalibrationInfoApp();
    void openExternalDevicesApp();

    // Measurement cycle.
    void createThreads();
    // Blocks in a local event loop, ignoring user input, until the manager reports discovery or
    // five seconds pass.
    void startDevices(XProgressWait *wait, FramelessWindow *frame = nullptr);
    // Does nothing on an empty map. Otherwise rebuilds deviceEntries and the panel column and
    // activates the smallest serial.
    void addDevicePanels(QMap<QString, SpectrumCommon::device_info> devices_info);
    // Goes on only while running: continuous requests again, single or stop returns to idle.
    void finishCycle(SpectrumCommon::MEASURE_MODE mode);
    // Pause that keeps the window responsive (monotonic clock, no busy loop).
    static void waitMs(int ms);

    // Experiments.
    // False when the current experiment could not be loaded; *failure says why.
    bool loadExperimentConfig(QString *failure = nullptr);
    void createExperiment(QString name, QString folder);
    void openExperiment(QString name);
    void writeExperimentKey(QString key, QString value);
    void showExperiment(QString name, QString path);

    // Reference data.
    void loadReferenceData();
    void saveDark(QVector<double> wavelengths, QVector<double> values);
    void saveReference(QVector<double> wavelengths, QVector<double> values);
    void importCalibrationFile();

    // Read access for tests and the benchmark.
    SpectrumDeviceManage *deviceManager() const { return deviceManage; }
    QThread *processingThread() const { return workerThread; }
    SpectrumWorker *processingWorker() const { return spectrumWorker; }
    const QMap<QString, device_entry> &devices() const { return deviceEntries; }
    const QMap<QString, application_entry> &applications() const { return applicationEntries; }
    const QVector<pending_command> &cachedCommands() const { return pendingCommands; }
    // The only serial whose spectra the cycle accepts; set to the first activated device.
    QString currentSerial() const { return currentSerialNumber; }
    // Pause in milliseconds between two continuous cycles.
    int cycleIntervalMs() const { return cycleInterval; }
    // Zero means continuous runs never stop on their own.
    int maxCycles() const { return maxCycleCount; }
    QStandardItemModel *logModel() const;
    QWidget *currentPage() const;
    SpectrumWidgetForm *spectrumPage() const { return spectrumForm; }
    TimeSeriesWidgetForm *timeSeriesPage() const { return timeSeriesForm; }
    SpectrumEQEForm *eqePage() const { return eqeForm; }
    LEDLifeTestForm *lifeTestPage() const { return lifeTestForm; }
    RadiometricCalibrationForm *calibrationPage() const { return calibrationForm; }
    ExternalDevicesForm *externalDevicesPage() const { return externalDevicesForm; }
    GlobalOptionsSettingsDialog *globalOptionsDialog() const { return optionsDialog; }
    const QMap<double, double> &calibrationData() const { return calibrationTable; }
    // Cycle watchdog: a request whose spectrum and acknowledgements have not all
    // come back within this bound ends the run. 0 = derived from the exposure.
    void setCycleTimeout(int ms) { cycleTimeoutOverride = ms; }
    // The override when it is positive. Otherwise three times the longest activated exposure plus
    // 10 s.
    int cycleTimeoutMs() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void closeEvent(QCloseEvent *event) override;

signals:
    void startSpectrumDeviceThread(FramelessWindow *main_window, XProgressWait *wait);
    void stopSpectrumDeviceThread();
    // Goes to the manager in its own thread, so the activation happens asynchronously.
    void activateDevice(QString serial_number);
    // Also connected to this window's own onMeasureModeChanged, which sends one spectrum request
    // per activated device.
    void measureModeChanged(SpectrumCommon::MEASURE_MODE new_mode);
    void measureDark(QString serial_number);
    void measureReference(QString serial_number);
    void integrationTimeChanged(QString serial_number, double value);
    void averagingTimeChanged(QString serial_number, int value);
    void lampModeChanged(QString serial_number, uchar mode);
    void maxPulseNumberChanged(QString serial_number, int value);
    void pulseNumberChanged(QString serial_number, int value);
    // Received by the worker in its thread; it answers through onRetDataprocess.
    void reqDataProcess(SpectrumCommon::device_info info);
    void updateData(SpectrumCommon::device_info info);
    // Connected to every panel. MM_STOP tells them the run has ended; other modes are counted.
    void measuredCountChanged(SpectrumCommon::MEASURE_MODE mode);
    // Reaches every panel, each of which is given the serial being answered.
    void retTurnOnOff(QString serial_number, bool onOff);
    void autoSaveSpectraPeriodicallyChanged(bool enable, int period, QString path);
    void deviceStatusChanged(QString serial_number);

public slots:
    void onLogMessage(SpectrumCommon::LOG_LEVEL level, QString serial_number, QString msg);

private slots:
    // Delivered by the manager together with the frame and progress window that startDevices
    // passed along.
    void onDevicesFound(QMap<QString, SpectrumCommon::device_info> devices_info,
                        FramelessWindow *main_window, XProgressWait *wait);
    void onMeasureModeChanged(SpectrumCommon::MEASURE_MODE mode);
    void onSpectrumDataChanged(SpectrumCommon::device_info info);
    void onSpectrumDataError(QString serial_number);
    // The string received is looked up as the key of applicationEntries; unknown keys are ignored.
    void onDataProcessed(QString serial_number, SpectrumCommon::MEASURE_MODE mode);
    void onRetDataprocess(SpectrumCommon::device_info info);
    void onIntegrationTimeChanged(QString serial_number, double integration_time);
    void onAveragingTimeChanged(QString serial_number, int averaging_tIme);
    void onSmoothingTimeChanged(QString serial_number, int smoothing_time);
    void onUpdateSmoothingChanged(QString serial_number, int smoothing);
    void onColorMeasurementWavelengthChanged(QString serial_number, int start_index, int end_index);
    void onSaveWavelengthRangeChanged(double min, double max);
    void onSaveMeasureModeRangeChanged(double min_scope_range, double max_scope_range,
                                       double min_scope_dark_range, double max_scope_dark_range,
                                       double min_absorbance_range, double max_absorbance_range,
                                       double min_transmission_range, double max_transmission_range,
                                       double min_reflection_range, double max_reflection_range,
                                       double min_power_range, double max_power_range);
    void onReqTurnOnOff(QString serial_number, bool on_off);
    void onMeasuredDark(QString serial_number);
    void onMeasuredReference(QString serial_number);
    void onCycleTimeChanged(int value);
    void onAutoSaveSpectraPeriodicallyChanged(bool enable, int period, QString path);
    void onRadiometricCalibrationChanged(QString serial_number, QMap<double, double> data);
    void onRadiometricCalibratingChanged(
        QString serial_number,
        QMap<double, RadiometricCalibrationForm::radiation_calibrating_params> data);
    void on_toolButtonSpectrum_clicked();
    void on_toolButtonMeasure_clicked();
    void on_toolButtonMeasureSingle_clicked();
    void on_tabWidgetApplication_tabCloseRequested(int index);
    void on_toolButtonMeasureDark_clicked();
    void on_toolButtonMeasureReference_clicked();
    void on_toolButtonSettings_clicked();
    void on_toolButtonTimeSeries_clicked();
    void on_toolButtonExperient_clicked();
    void on_toolButtonRadiometricCalibration_clicked();
    void on_toolButtonEQE_clicked();
    void on_toolButtonLEDLifeTest_clicked();
    void on_checkBoxProgectSetting_clicked(bool checked);
    void on_checkBoxSMUSetting_clicked(bool checked);
    void on_toolButtonExternalDevices_clicked();
    void on_checkBoxProgectSetting_stateChanged(int arg1);

    void onCycleSpanceTimeChanged(int value);
    void onCycleStopTimeChanged(int value);
    // Ends a running cycle whose spectra or processing did not all come back in time; it does
    // nothing when idle.
    void onCycleTimeout();

private:
    void setupHelpCorner();
    void setupMenus();
    void setupOptionsDialog();
    void setupExperimentTree();
    void setupLogTree();
    void setupApplicationButtons();
    void setupStatusBar();
    void toggleRibbon();
    void onApplicationButtonClicked(int id);
    void onPureModeToggled(bool checked);
    void onReadingModeToggled(bool checked);
    void showNewExperimentDialog();
    void showOpenExperimentDialog();
    void addPage(QWidget *page);
    // Brings a page made by addPage to the front.
    void showPage(QWidget *page);
    void registerApplication(const QString &name, const application_entry &entry);
    // Guard of the two measure buttons: false (after the log line and the box)
    // when no spectrometer is activated in the device layer.
    bool checkActivatedDevice();
    void startRun(SpectrumCommon::MEASURE_MODE mode);
    // Drops in-flight spectra, applies cached parameter changes, resets the buttons and stops the
    // watchdog.
    void returnToIdle();
    // Applies a parameter command to the device, the experiment settings and the entry; unknown
    // serials and stop commands change nothing.
    void applyCommand(const pending_command &command);
    void requestSpectra(SpectrumCommon::MEASURE_MODE mode);
    // Stops the watchdog when idle or when nothing is outstanding; otherwise restarts it with the
    // full timeout.
    void stopWatchdog();
    void repolish(QWidget *widget);
    void captureSpectrum(const QString &serial_number, bool dark);
    device_entry *deviceForNewPage(QWidget *existing);
    QString displayedExperimentName() const;

    Ui::MainWindow *ui;
    FramelessWindow *frameWindow = nullptr;
    QStatusBar *statusBarWidget = nullptr;
    // Its integration time, averaging and smoothing become each new device's defaults in
    // addDevicePanels.
    ExperimentSettings experiment; // the current experiment as loaded at start
    QLabel *autoSaveLabel = nullptr;
    QLabel *cycleIntervalLabel = nullptr;
    QLabel *lampModeLabel = nullptr;
    // Created without a parent in createThreads and moved to deviceThread, so its slots run in
    // that thread.
    SpectrumDeviceManage *deviceManage = nullptr;
    QThread *deviceThread = nullptr;
    // Created without a parent and moved to workerThread; processing requests reach it by signal
    // only.
    SpectrumWorker *spectrumWorker = nullptr;
    QThread *workerThread = nullptr;
    QLineEdit *experimentNameEdit = nullptr;
    QLabel *experimentPathLabel = nullptr;
    int currentMeasureMode = SpectrumCommon::MM_CONTINUE;
    int currentMeasureStatus = SpectrumCommon::MS_IDLE;
    QMenu *helpMenu = nullptr;
    QAction *loadCalibrationAction = nullptr;
    QMenu *experimentMenu = nullptr;
    QAction *newExperimentAction = nullptr;
    QAction *openExperimentAction = nullptr;
    QMenu *measureMenu = nullptr;
    QAction *singleAction = nullptr;
    QAction *continuousAction = nullptr;
    // Keyed by serial. The sorted key order decides which device is activated first and which
    // entry activatedDeviceEntry returns.
    QMap<QString, device_entry> deviceEntries;
    // Every entry must report once per cycle before the cycle can finish.
    QMap<QString, application_entry> applicationEntries;
    QString currentSerialNumber;
    GlobalOptionsSettingsDialog *optionsDialog = nullptr;
    // First in, first out. Changes and stops that arrive during a run wait here until the cycle
    // ends or the run returns to idle.
    QVector<pending_command> pendingCommands;
    // Default of 10 ms.
    int cycleInterval = 10;
    int maxCycleCount = 0;
    // Written by the panel's cycleTimeChanged signal and compared with maxCycleCount after each
    // continuous cycle.
    int completedCycleCount = 0;
    QMenu *appToolsMenu = nullptr;
    QAction *pureModeAction = nullptr;
    QAction *readingModeAction = nullptr;
    QMenu *calibrationMenu = nullptr;
    QAction *infoTableAction = nullptr;
    QMap<double, RadiometricCalibrationForm::radiation_calibrating_params> calibratingTable;
    QMap<double, double> calibrationTable;
    QMap<double, double> luminousEfficiencyTable;
    QMap<double, double> observerXTable;
    QMap<double, double> observerYTable;
    QMap<double, double> observerZTable;
    QMap<double, double> slope_xy_all;
    QMap<double, double> slope_xy_380_477;
    QMap<double, double> slope_xy_569_579;
    QMap<double, double> slope_xy_other;
    QMap<double, double> slope_yx_all;
    QMap<double, double> slope_yx_476_494;
    QMap<double, double> slope_yx_578_699;
    QMap<double, double> slope_yx_other;
    SpectrumEQEForm *eqeForm = nullptr;
    LEDLifeTestForm *lifeTestForm = nullptr;
    SMUDeviceForm *smuForm = nullptr;
    ProbeDeviceForm *probeForm = nullptr;
    QButtonGroup *applicationButtons = nullptr;

    // One pointer per page kind, null until first opened.
    SpectrumWidgetForm *spectrumForm = nullptr;
    TimeSeriesWidgetForm *timeSeriesForm = nullptr;
    RadiometricCalibrationForm *calibrationForm = nullptr;
    RadiometricCalibrationInfoForm *calibrationInfoForm = nullptr;
    ExternalDevicesForm *externalDevicesForm = nullptr;
    QStandardItemModel *experimentModel = nullptr;
    QStandardItemModel *logItemModel = nullptr;

    // Cycle bookkeeping beyond the plain state machine: requests whose spectrum
    // has not come back, how many of them belong to a run that has ended
    // (dropped on arrival), and processing requests not yet returned.
    bool measureButtonsHeld = false;
    // Incremented per request; decremented on a spectrum or an error of the current serial.
    int outstandingSpectra = 0;
    // Set from outstandingSpectra when a run ends; each of these later arrivals is dropped and
    // decrements it.
    int staleSpectra = 0;
    // Incremented when a spectrum goes to the worker, decremented when its result returns,
    // whatever the status.
    int outstandingProcessing = 0;
    // Restarted with cycleTimeoutMs on every request and kept armed by stopWatchdog while work is
    // outstanding.
    QTimer *cycleWatchdog = nullptr;
    int cycleTimeoutOverride = 0;
};

#endif // MAINWINDOW_H
