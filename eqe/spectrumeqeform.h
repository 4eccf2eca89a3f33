/*
 * Declares the external quantum efficiency page, a widget that steps a source-measure unit through
 * voltage or current levels. At each level it waits for one spectrometer update and one voltage
 * and current reading, then computes the point's figures. A start click runs startSweep, which
 * claims the instrument and checks settingsFault, then runs the current or voltage sweep.
 * beginSweep clears the previous results, acquirePoint measures each level and feeds computePoint,
 * addSpectrumCurve and appendResultRow, and finishSweep zeroes the source, turns the output off,
 * writes the automatic files and releases the instrument. A stop click clears the running flag and
 * every wait polls it, while sweepActive stays set until the page is released.
 */
#ifndef SPECTRUMEQEFORM_H
#define SPECTRUMEQEFORM_H

#include "common/spectrumcommon.h"

#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>
#include <qcustomplot.h>

class MainWindow;
class QAbstractItemView;
class QButtonGroup;
class QMenu;
class QPagedPaintDevice;
class QPaintDevice;
class QTimer;
class EQETableView;
class EQEItemDelegate;
class SMUDeviceForm;

namespace Ui {
class SpectrumEQEForm;
}

// External quantum efficiency page: sweeps the LED through the source-measure
// unit, takes one spectrum and one reading per level, and shows and saves the
// figures of every point. Between sweeps it shows the live spectrum.
class SpectrumEQEForm : public QWidget
{
    Q_OBJECT
public:
    SpectrumEQEForm(MainWindow *mainWindow, QString serialNumber, QString appName,
                    QWidget *parent = nullptr);
    ~SpectrumEQEForm() override;

    void setWavelengths(QVector<double> wavelengths);

    // Sweep steps, public so that tests and the benchmark reach them directly.
    void computePoint(int startIndex, int endIndex, double area, QVector<double> wavelengths,
                      QVector<double> power, QVector<double> luminousEfficiency);
    // Adds one graph to the spectra plot, named after the level at two decimals and colored by its
    // index modulo 131. The graph holds power against wavelength, or zeros when power is empty.
    void addSpectrumCurve(double level);
    // Writes the point's nine cells into a new last row. With rbJV checked, column 0 is voltage
    // and column 1 current; otherwise they swap. pointVoltage is shown divided by 1000.
    void appendResultRow();
    // Does nothing unless the view's model is an EQETableView and column lies inside its columns.
    // Missing rows up to row are appended empty first.
    void setTableCell(QAbstractItemView *view, int row, int column, QString text);
    void fitAxesToData(QCustomPlot *plot, bool fitX, bool fitY);
    void autoScaleLiveXY(QCustomPlot *plot);

    // Output files.
    void autoSaveResults();
    // Writes base plus ".csv" with the automatic header set; a failed write is logged with its
    // path and returns false.
    bool saveResultsCsv(const QString &base);
    // Writes base plus "-power.csv", one column per spectrum curve; a failure is logged and
    // returns false.
    bool saveSpectraCsv(const QString &base);
    // Draws every table row in one block below the figure, with no page breaks.
    void paintReport(QPaintDevice *device);
    // On a paged device rows below the bottom margin go on to further pages.
    void paintReport(QPagedPaintDevice *device);
    QString reportOperator() const { return m_reportOperator; }
    void setReportOperator(const QString &name) { m_reportOperator = name; }

    // A sweep is in progress (also while a stopped one finishes its point).
    bool isSweeping() const { return sweepActive; }

    // Read access for tests and the benchmark.
    QString appName() const { return m_appName; }
    QString serialNumber() const { return m_serialNumber; }
    int updateCount() const { return updates; }
    const QVector<double> &wavelengthList() const { return wavelengths; }
    int windowStartIndex() const { return startIndex; }
    int windowEndIndex() const { return endIndex; }
    double areaValue() const { return area; }
    double pointVoltageValue() const { return pointVoltage; }
    double pointCurrentValue() const { return pointCurrent; }
    double currentDensityValue() const { return currentDensity; }
    double luminanceValue() const { return luminance; }
    double radiantExitanceValue() const { return radiantExitance; }
    double eqeValue() const { return eqe; }
    double peakWavelengthValue() const { return peakWavelength; }
    int liveDisplayMode() const { return displayMode; }
    bool isRunning() const { return running; }
    int traceCountdownValue() const { return traceCountdown; }
    QPair<double, double> presetX() const { return axisPresetX; }
    QCustomPlot *jvPlotWidget() const { return jvPlot; }
    QCustomPlot *luminancePlotWidget() const { return luminancePlot; }
    QCustomPlot *spectraPlotWidget() const { return spectraPlot; }
    QCustomPlot *eqePlotWidget() const { return eqePlot; }
    QCustomPlot *exitancePlotWidget() const { return exitancePlot; }
    QCustomPlot *peakPlotWidget() const { return peakPlot; }
    QCustomPlot *livePlotWidget() const;
    QCPGraph *liveGraphItem() const { return liveGraph; }
    QCPTextElement *jvTitleElement() const { return jvTitle; }
    QCPTextElement *peakTitleElement() const { return peakTitle; }
    EQETableView *resultsModel() const { return tableModel; }
    QMenu *customMenu() const { return customAxisMenu; }
    QWidget *plotFrame() const;
    // Returns the experiment path plus "/data/", trailing slash included, or empty without a main
    // window. Nothing here checks or creates the folder; ensureDataFolder does that.
    QString dataFolder() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void dataProcessed(QString appName, SpectrumCommon::MEASURE_MODE mode);
    void logMessage(SpectrumCommon::LOG_LEVEL level, QString serialNumber, QString msg);
    void colorMeasurementWavelengthChanged(QString serial_number, int start_index, int end_index);

public slots:
    void onSMUTimeout();
    void onRetVoltageAndCurrent(double volt, double curr);
    void onUpdateData(SpectrumCommon::device_info info);
    void on_leStartVoltOrCurrent_textChanged(const QString &arg1);
    void on_leStopVoltOrCurrent_textChanged(const QString &arg1);
    void on_lineEditArea_textChanged(const QString &arg1);
    // Starts a sweep only when the button shows the idle text. Otherwise it clears running and
    // disables the button until finishSweep or beginSweep enables it again.
    void on_toolButtonScanContinue_clicked();
    void on_toolButtonScanSignal_clicked();
    void on_toolButtonAxisYAuto_clicked();
    void on_toolButtonAxisDefault_clicked();
    void on_toolButtonAxisCustom_clicked();
    void on_toolButtonEQEClear_clicked();
    void on_toolButtonEQEExportReport_clicked();
    // Asks for a CSV path and writes the table with its live headers; a new name typed without a
    // suffix gets ".csv".
    void on_toolButtonEQESaveAs_clicked();
    void on_toolButtonEQEHide_clicked();
    void on_lineEditEndWavelength_editingFinished();
    void on_lineEditFilePre1_textChanged(const QString &arg1);
    void on_lineEditFilePre2_textChanged(const QString &arg1);
    void on_lineEditFilePre3_textChanged(const QString &arg1);
    void on_comboBoxProbePosIndex_currentTextChanged(const QString &arg1);
    void on_toolButtonScanSignal_2_clicked();
    void on_toolButtonScanContinue_2_clicked();
    void on_pbSrcTest1_clicked();
    void on_pbSrcTest2_clicked();
    void on_pbSrcTest3_clicked();
    void on_pbSrcTest4_clicked();
    void on_pbTest5_clicked();
    // Each tick of traceTimer sends one buffer read and decrements traceCountdown; the timer stops
    // once the count reaches zero. pbSrcTest3 sets the count to 10.
    void slotTraceBuffer();
    // When checked, relabels the inputs for volts, retitles the results only while the table is
    // empty and queues set-up code 0. rbVJ does the same for current with code 1.
    void on_rbJV_toggled(bool checked);
    void on_rbVJ_toggled(bool checked);
    void on_cbEnableStage2_toggled(bool checked);

    void setDisplayMode(int id);
    void openAxisPresetDialog();
    void applyAxisPreset(double x_min, double x_max, double y_min, double y_max);

private:
    void buildPlots();
    void applyControlStyles();
    QCustomPlot *buildResultPlot(QWidget *host);
    void applySharedPlotSettings(QCustomPlot *plot, bool rubberBand);
    void buildJvPlot();
    void buildLuminancePlot();
    void buildExitancePlot();
    void buildEqePlot();
    void buildSpectraPlot();
    void buildLivePlot();
    void buildPeakPlot();
    void buildResultsTable();
    void restoreDefaultLiveView();
    // Replots now when the plot is on view, else when it is next shown.
    void requestReplot(QCustomPlot *plot);
    QVector<double> storedSpectrum(int mode) const;

    // Sweep.
    void startSweep();
    // Takes levels typed in mA and sends them in amps with code 5; the limit goes out with code
    // 23.
    void runCurrentSweep();
    // Sends levels in volts with code 7 and the limit, typed in mA, in amps with code 22. Stage 2
    // adds a closing point at its stop when the steps do not land on it.
    void runVoltageSweep();
    void setControlsEnabled(bool enabled);
    bool setSourceVoltage(double volts);
    bool requestVoltageAndCurrent();
    SMUDeviceForm *openSmu() const;
    // Returns false when no instrument is open. Otherwise the code and text go out as one
    // SMUCommand and the send's result is returned.
    bool queue(int code, const QString &value = QString());
    // Returns empty when every value is valid, otherwise the message-box text of the first fault
    // found.
    QString settingsFault() const;
    // Remembers the main window's mode and status, waits for an idle cycle and clears all results.
    // On failure it unlocks the page, releases the instrument and returns false.
    bool beginSweep();
    bool idleCycleForSweep();
    QString pointFault();
    // Returns empty after a recorded point or after a stop, and the fault text otherwise; callers
    // check running to tell a stop from a success.
    QString acquirePoint(const std::function<bool()> &setLevel, double curveLevel, int spectrumWaitMs,
                         int readingWaitMs, const char *debugLine);
    bool settle();
    // Waits ms with every event handled; false, early, when the sweep was stopped.
    bool pause(int ms);
    void releaseSmu();
    // zeroCode 5 zeroes a current source and 7 a voltage source; normal marks a sweep that ran
    // through all its levels.
    void finishSweep(bool normal, int zeroCode, const QString &givenWarning);
    void restoreMeasureMode();
    void sendText(SMUDeviceForm *smu, const QString &text);
    bool selectSourceFunction(bool voltage);
    bool switchOutput(bool on);
    void queueModeSetup(int code);
    bool resultsShown() const;
    void applyResultTitles(bool voltage);

    // Files.
    bool ensureDataFolder();
    bool writeFileAtomically(const QString &path, const QByteArray &bytes);
    // With automatic set, the last header is taken from section 9 instead of the last column.
    QByteArray resultsCsv(bool automatic) const;
    QByteArray spectraCsv() const;
    QImage plotFrameImage();
    void saveFailed(const QString &path);
    void paintReportOn(QPaintDevice *device, QPagedPaintDevice *paged);

    Ui::SpectrumEQEForm *ui;
    MainWindow *mainWindow;
    QString m_serialNumber;
    QString m_appName;
    QVector<double> wavelengths;
    int displayMode = 0;
    QVector<double> luminousEfficiency;
    QVector<double> scope;
    QVector<double> scopeDark;
    QVector<double> power;
    double chromaticityX = 0.0;
    double chromaticityY = 0.0;
    double area = 0.0;
    // Inclusive pixel bounds for the sums in computePoint; the peak search stops before endIndex.
    int startIndex = 0;
    int endIndex = 0;
    // Divided by 1000 wherever it is shown or plotted.
    double pointVoltage = 0.0;
    // Used unscaled as the EQE denominator and in the current column.
    double pointCurrent = 0.0;
    double currentDensity = 0.0;
    double luminance = 0.0;
    double radiantExitance = 0.0;
    // Reset to 0 when it is not finite, is negative or is above 100.
    double eqe = 0.0;
    double peakWavelength = 0.0;
    // A stop click clears this flag; every wait polls it every 20 ms and gives way.
    bool running = false;
    // 0 is the voltage sweep (rbJV) and 1 the current sweep (rbVJ); startSweep reads it from the
    // radio buttons.
    int sweepKind = 1;
    // Mirrors each result graph's data: one entry is appended per point and the whole vector is
    // set on the graph. beginSweep clears them all.
    QVector<QCPGraphData> jvPoints;
    QVector<QCPGraphData> luminancePoints;
    QVector<QCPGraphData> exitancePoints;
    QVector<QCPGraphData> peakPoints;
    QVector<QCPGraphData> eqePoints;

    QCustomPlot *jvPlot = nullptr;
    QCustomPlot *luminancePlot = nullptr;
    QCustomPlot *spectraPlot = nullptr;
    QCustomPlot *eqePlot = nullptr;
    QCustomPlot *exitancePlot = nullptr;
    QCustomPlot *peakPlot = nullptr;
    QCPGraph *jvGraph = nullptr;
    QCPGraph *luminanceGraph = nullptr;
    QCPGraph *eqeGraph = nullptr;
    QCPGraph *exitanceGraph = nullptr;
    QCPGraph *peakGraph = nullptr;
    QCPGraph *liveGraph = nullptr;
    QCPTextElement *jvTitle = nullptr;
    QCPTextElement *peakTitle = nullptr;
    QPair<double, double> axisPresetX{0.0, 2048.0};
    QPair<double, double> axisPresetScope{0.0, 200000.0};
    QPair<double, double> axisPresetScopeDark{0.0, 200000.0};
    QPair<double, double> axisPresetPower{0.0, 10.0};
    bool axisPresetXFromUser = false;
    // plotFrameImage replots every plot in the frame and drops it from this set.
    QSet<QCustomPlot *> stalePlots;
    QMenu *customAxisMenu = nullptr;
    QButtonGroup *displayModeGroup = nullptr;
    EQETableView *tableModel = nullptr;
    EQEItemDelegate *itemDelegate = nullptr;
    QTimer *traceTimer = nullptr;
    int traceCountdown = 0;
    QString m_reportOperator;

    // Sweep bookkeeping beyond the running flag.
    bool sweepActive = false;
    // The sweep's source function was queued: the instrument holds it from then on.
    bool sourceFunctionSelected = false;
    // beginSweep captures the mode and status. restoreMeasureMode puts continuous mode back and
    // restarts the run if it was running.
    int rememberedMode = SpectrumCommon::MM_SINGLE;
    int rememberedStatus = SpectrumCommon::MS_IDLE;
    // acquirePoint compares this count before and after the spectrum wait; a signal with no change
    // counts as a missing spectrum.
    int updates = 0;
};

#endif // SPECTRUMEQEFORM_H
