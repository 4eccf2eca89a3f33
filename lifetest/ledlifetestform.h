/*
 * Declares the LED life-test page. It holds a QMap of watched wavelength windows, each with its
 * own graphs, tracers and recorded samples, next to the shared voltage and current graphs. A test
 * runs as a start, any number of pauses and resumes, then a stop. While it runs, the sampling
 * timer calls onSampleTick, which records the latest values and calls requestMeasurement for the
 * next ones. A stop gives the main window back through restoreMainWindow and writes the record
 * file. Public seams replace the instrument, the request, the waits, the paths and the settings,
 * so tests can drive ticks without hardware.
 */
#ifndef LEDLIFETESTFORM_H
#define LEDLIFETESTFORM_H

#include "common/spectrumcommon.h"
#include "lifetest/lifetestrecords.h"

#include <qcustomplot.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class LEDLifeTestForm;
}

class LifeTestJournal;
class MainWindow;
class SMUDeviceForm;
class QMenu;
class QAction;
class QTimer;
class QToolButton;
class XCustomPlot;
class XCPItemStraightLine;

// Range rule of the life-test scale operations for the smallest and largest
// value of a set: a 10 % margin, or ±lo/2 (±1 near zero) for a flat set.
QCPRange lifeTestRange(double lo, double hi);

// LED life-test page: watched wavelength windows, five linked plots over the
// sample count, and the view controls.
class LEDLifeTestForm : public QWidget
{
    Q_OBJECT

public:
    // mainWindow may be null. serialNumber tags every log message and the journal's file name, and
    // appName is the name dataProcessed reports.
    LEDLifeTestForm(MainWindow *mainWindow, QString serialNumber, QString appName,
                    QWidget *parent = nullptr);
    ~LEDLifeTestForm() override;

    // The first and last values become the range shown in the add field's placeholder. The whole
    // list is passed to every figure computation.
    void setWavelengths(QVector<double> wavelengths);
    void setSMUControlHidden(bool hidden);
    bool isSMUControlHidden() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Window figures over pixels startIndex+1 .. endIndex. Not-a-number when a
    // needed vector does not reach endIndex.
    static double computeLuminance(int startIndex, int endIndex, double area,
                                   QVector<double> wavelengths, QVector<double> power,
                                   QVector<double> luminousEfficiency);
    static double computeRadiance(int startIndex, int endIndex, double area,
                                  QVector<double> wavelengths, QVector<double> power);
    static double computeEQEFigure(int startIndex, int endIndex, QVector<double> wavelengths,
                                   QVector<double> power);

    void addWatchedPoint(int startIndex, int endIndex, double area);
    void deleteSelectedWatchedPoint();
    void deleteAllWatchedPoints();

    // Scale operations; none replots.
    void fullScaleVolt();
    void fullScaleCurr();
    void fullScaleLumi();
    void fullScaleRadi();
    void fullScaleEQE();
    void autoScaleVolt(bool enabled);
    void autoScaleCurr(bool enabled);
    void autoScaleLumi(bool enabled);
    void autoScaleRadi(bool enabled);
    void autoScaleEQE(bool enabled);

    // What a pending export keeps from the moment its dialog opened.
    struct ExportRecord
    {
        QString experimentPath;
        LEDLifeTestForm *page = nullptr;
        QDateTime exportTime;
    };
    // The active spectrometer's settings for the record file's header.
    struct AcquisitionSettings
    {
        bool present = false;
        double integrationTime = 0.0;
        int averaging = 0;
        int smoothing = 0;
    };

    // Called at the end of every stop, after the journal is closed.
    void exportLifeTestData();
    void saveLifeTestCsv(ExportRecord record, QString fileName);
    // The record file's bytes; the first point (key order) is the time base.
    static QByteArray lifeTestRecordText(const QString &serialNumber, const QDateTime &exportTime,
                                         const AcquisitionSettings &settings,
                                         const QMap<QString, WatchedPoint> &points);
    // Records the latest values at time t (s): the sample of every point and
    // the graph points at the sample index, which it returns.
    double recordSample(double time);
    // One spectrum and one SMU reading for the next tick.
    void requestMeasurement();

    // Seams for tests and benchmarks.
    void runSampleTick() { onSampleTick(); }
    // The seam replaces both waits of requestMeasurement.
    void setRequestForTesting(std::function<void()> request) { requestSeam = std::move(request); }
    // Replaces smuOpened and sendToSMU. With a send seam set, showOutputOnPanel leaves the panel
    // untouched, and no panel is claimed when there is no main window.
    void setInstrumentForTesting(std::function<bool()> isOpened,
                                 std::function<bool(SMUCommand)> send);
    // Both bounds are in milliseconds and are 30000 unless a test changes them.
    void setWaitBoundsForTesting(int spectrumMs, int readingMs)
    {
        spectrumWaitMs = spectrumMs;
        readingWaitMs = readingMs;
    }
    // An empty string falls back to the panel's model.
    void setInstrumentModelForTesting(const QString &model) { instrumentModelSeam = model; }
    void setExperimentPathForTesting(const QString &path) { experimentOverride = path; }
    void setAcquisitionSettingsForTesting(const AcquisitionSettings &s) { settingsOverride = s; }
    // Only values of 100 ms or more are taken from the interval field.
    int refreshIntervalMs() const { return refreshInterval; }
    // Empty while no journal is open.
    QString journalPath() const;
    // True while a stop is still waiting to give the main window back.
    bool restorePending() const;

    // Read access for tests and benchmarks.
    QString appName() const { return m_appName; }
    // Number of spectra received, whether or not any points are watched.
    int updateCount() const { return updates; }
    const QVector<double> &wavelengthList() const { return wavelengths; }
    const QMap<QString, WatchedPoint> &points() const { return watchedPoints; }
    // Writable, so tests can change samples directly; they then have to keep every point's sample
    // count equal.
    QMap<QString, WatchedPoint> &pointsForTesting() { return watchedPoints; }
    XCustomPlot *plot() const;
    QCPAxisRect *rect(int row) const;
    QCPGraph *voltageGraph() const { return voltGraph; }
    QCPGraph *currentGraph() const { return currGraph; }
    QCPItemTracer *voltageTracer() const { return voltTracer; }
    QCPItemText *voltageTracerLabel() const { return voltTracerLabel; }
    QCPItemTracer *currentTracer() const { return currTracer; }
    QCPItemText *currentTracerLabel() const { return currTracerLabel; }
    XCPItemStraightLine *markerLine(int row) const;
    QTimer *samplingTimerForTesting() const { return samplingTimer; }
    QTimer *holdTimerForTesting() const { return holdTimer; }
    void setHoldIntervalForTesting(int ms) { holdIntervalMs = ms; }
    // The EQE plot's bottom range as it was after the last tick's replot.
    QCPRange storedTimeRange() const { return storedXRange; }
    // NaN after a reading that did not arrive.
    double voltageReading() const { return latestVoltage; }
    double currentReading() const { return latestCurrent; }
    // Mirrors the check box's last click, although onSampleTick reads the box directly.
    bool yAutoScaleEnabled() const { return yAutoScale; }
    QMenu *watchedPointMenu() const { return pointMenu; }
    void showWatchedPointMenu(const QPoint &pos) { onWatchedPointMenuRequested(pos); }

signals:
    // Emitted after each spectrum's figures are computed.
    void dataProcessed(QString appName, SpectrumCommon::MEASURE_MODE mode);
    // Every warning this page gives goes out through this signal, tagged with the serial number.
    void logMessage(SpectrumCommon::LOG_LEVEL level, QString serialNumber, QString msg);

private slots:
    void onRetVoltageAndCurrent(double volt, double curr);
    void onUpdateData(SpectrumCommon::device_info info);
    void onYVoltRangeChanged(QCPRange new_range, QCPRange old_range);
    void onYCurrRangeChanged(QCPRange new_range, QCPRange old_range);
    void onYLightRangeChanged(QCPRange new_range, QCPRange old_range);
    void onYRadianceRangeChanged(QCPRange new_range, QCPRange old_range);
    void onYEQERangeChanged(QCPRange new_range, QCPRange old_range);
    void onOutputMode(int mode);
    void on_toolButtonStartTest_clicked();
    void on_toolButtonStopTest_clicked();
    void on_checkBoxYAutoScale_clicked(bool checked);
    void on_checkBoxTracer_clicked(bool checked);
    void on_toolButtonResetTest_clicked();
    void on_comboBoxSMUMode_currentTextChanged(QString arg1);
    void on_toolButtonGlobalView_clicked();
    void on_toolButtonYAxisAuto_clicked();
    void on_toolButtonWavelengthOK_clicked();
    void on_toolButtonFullScale_clicked();
    void on_toolButtonExport_clicked();

private:
    void loadStyleSheets();
    void setupPlot();
    void setupWatchedPointTable();
    void adjustWidgets();
    void applySMUSetpoint();
    void applyRefreshInterval();
    void onSampleTick();

    void onPlotMousePress(QMouseEvent *event);
    void onPlotMouseMove(QMouseEvent *event);
    void onPlotMouseRelease(QMouseEvent *event);
    void onWatchedPointChecked(const QString &name, bool checked);
    void onWatchedPointMenuRequested(const QPoint &pos);
    bool removeWatchedPointAtRow(int row, bool reportMissingWidget);

    void moveValueAxes(const QList<QCPAxis *> &axes, const QCPRange &newRange,
                       const QCPRange &oldRange);
    void fullScaleGraph(QCPAxisRect *axisRect, QCPGraph *graph);
    // Takes a pointer to a WatchedPoint member, so one routine serves the luminance, radiance or
    // EQE graph of every point.
    void fullScalePoints(QCPAxisRect *axisRect, QCPGraph *WatchedPoint::*graph);
    void autoScaleGraph(QCPAxisRect *axisRect, QCPGraph *graph, bool enabled);
    void autoScalePoints(QCPAxisRect *axisRect, QCPGraph *WatchedPoint::*graph, bool enabled);
    // The member pointers pick the graph, tracer and label of each point in the same way, so one
    // routine follows the cursor on any of the point plots.
    void followCursor(QCPAxisRect *axisRect, XCPItemStraightLine *line, QCPGraph *WatchedPoint::*graph,
                      QCPItemTracer *WatchedPoint::*tracer, QCPItemText *WatchedPoint::*label,
                      int x, bool clockLabel);
    void setTimeRange(const QCPRange &range);
    // Null when there is no main window.
    SMUDeviceForm *smuForm() const;
    bool smuOpened() const;
    bool sendToSMU(int code, const QString &value);
    void showOutputOnPanel(bool on);
    void setStartButton(bool running);
    void restoreMainWindow();
    void journalSample(qint64 timeMs);
    void openJournal(bool warnIfImpossible);
    QString experimentFolder() const;
    // "<experiment>/data", made (one level) when missing; empty with the
    // warning text in *problem when the experiment folder is gone or it cannot be made.
    static QString dataFolderIn(const QString &experiment, QString *problem);
    QString smuModel() const;
    void releaseSMU();
    AcquisitionSettings acquisitionSettings() const;
    void setIconProperty(QToolButton *button, const QString &icon);

    // Owned by the page and deleted in its destructor.
    Ui::LEDLifeTestForm *ui;
    // Set to null when the main window is destroyed; every use checks it first.
    MainWindow *mainWindow;
    QString serialNumber;
    QString m_appName;
    QVector<double> wavelengths;
    double latestVoltage = 0.0;
    double latestCurrent = 0.0;

    QCPAxisRect *voltRect = nullptr;
    QCPAxisRect *currRect = nullptr;
    QCPAxisRect *lumiRect = nullptr;
    QCPAxisRect *radiRect = nullptr;
    QCPAxisRect *eqeRect = nullptr;
    QCPGraph *voltGraph = nullptr;
    QCPGraph *currGraph = nullptr;
    QCPItemTracer *voltTracer = nullptr;
    QCPItemText *voltTracerLabel = nullptr;
    XCPItemStraightLine *voltMarkerLine = nullptr;
    QCPItemTracer *currTracer = nullptr;
    QCPItemText *currTracerLabel = nullptr;
    XCPItemStraightLine *currMarkerLine = nullptr;
    XCPItemStraightLine *lumiMarkerLine = nullptr;
    XCPItemStraightLine *radiMarkerLine = nullptr;
    XCPItemStraightLine *eqeMarkerLine = nullptr;

    QTimer *samplingTimer = nullptr;
    // Milliseconds between ticks. It starts at 1000 and is changed only to values of 100 or more.
    int refreshInterval = 1000;
    QTimer *holdTimer = nullptr;
    // 5000 ms unless a test sets it through setHoldIntervalForTesting.
    int holdIntervalMs = 5000;
    bool mousePressed = false;
    bool plotDragged = false;
    bool yAutoScale = true;
    // Keyed by name. Key order sets the order of captions and figures in the journal. The first
    // point's sample count is the x of the next sample; recordSample appends to all points at once
    // and a reset clears them all, so the counts stay equal.
    QMap<QString, WatchedPoint> watchedPoints;
    // Captured only at a fresh start and put back by restoreMainWindow. They stay unchanged across
    // pauses and across a restart during a pending restore.
    SpectrumCommon::MEASURE_MODE savedMeasureMode = SpectrumCommon::MM_CONTINUE;
    SpectrumCommon::MEASURE_STATUS savedMeasureStatus = SpectrumCommon::MS_IDLE;
    QCPRange storedXRange;

    QMenu *pointMenu = nullptr;
    QAction *deleteAction = nullptr;
    QAction *deleteAllAction = nullptr;
    int updates = 0;

    // When set, requestMeasurement calls only this.
    std::function<void()> requestSeam;
    // When set, these replace the panel for smuOpened and sendToSMU.
    std::function<bool()> instrumentOpenSeam;
    std::function<bool(SMUCommand)> instrumentSendSeam;
    QString instrumentModelSeam;
    // Upper bounds in milliseconds for the two waits of requestMeasurement.
    int spectrumWaitMs = 30000;
    int readingWaitMs = 30000;
    // Set for the whole of onSampleTick, so a tick that falls due during its request is dropped.
    bool inTick = false;
    // Set for the duration of a request; it is cleared only if the page survives the waits.
    bool inRequest = false;
    bool testStarted = false; // started and not stopped: running or paused
    QPointer<SMUDeviceForm> claimedSMU; // held from start to stop
    bool journalFailing = false;        // the last journal write failed
    // While active, a stop is still waiting to give the main window back; restorePending reports
    // this.
    QTimer *restoreTimer = nullptr;
    // Started at a stop; the restore stops waiting for idle once 30 s have passed.
    QElapsedTimer restoreStarted;
    // Opened at a start, synced on a pause and closed at a stop.
    std::unique_ptr<LifeTestJournal> journal;
    // Set through setExperimentPathForTesting.
    QString experimentOverride;
    // Set through setAcquisitionSettingsForTesting.
    AcquisitionSettings settingsOverride;
};

#endif // LEDLIFETESTFORM_H
