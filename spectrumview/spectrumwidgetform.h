/*
 * Declares the live spectrum view. The widget keeps the latest device curve in m_liveCurve and a
 * name-keyed map of stored curves, and shows them on one QCustomPlot with a cursor, a draggable
 * base line, peak/valley/FWHM markers and preset axis ranges. Preset bounds live in
 * m_wavelengthMin/Max and the six-entry m_rangeMin/m_rangeMax arrays, are read back through
 * presetRangeMin/Max and are announced through the save…Changed signals. Its file side writes the
 * live or stored curves as text or workbooks and runs the periodic auto-save. Failures are
 * reported through logMessage, tagged with the serial number.
 */
#ifndef SPECTRUMWIDGETFORM_H
#define SPECTRUMWIDGETFORM_H

#include <QColor>
#include <QMap>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>

#include "common/spectrumcommon.h"
#include "spectrumview/spectrumcurve.h"

class MainWindow;
class QAction;
class QButtonGroup;
class QCPGraph;
class QCPItemText;
class QCPItemTracer;
class QCustomPlot;
class QMenu;
class QMouseEvent;
class QTimer;
class XCPItemStraightLine;

namespace Ui {
class SpectrumWidgetForm;
}

// Nearest-value y scale over the visible graphs inside the current x range;
// leaves the axis alone when nothing usable lies there.
void autoScaleYAxis(QCustomPlot *plot);

// The live spectrum page: ribbon of three tabs above one plot.
class SpectrumWidgetForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int measureType READ measureType)
    Q_PROPERTY(QString serialNumber READ serialNumber)

public:
    // mainWindow may be null: the file code checks it before asking for the experiment path or the
    // status bar, and skips status messages when it is missing. appName is what dataProcessed
    // later carries.
    explicit SpectrumWidgetForm(MainWindow *mainWindow, QString serialNumber, QString appName,
                                QVector<double> wavelengths, QWidget *parent = nullptr);
    ~SpectrumWidgetForm() override;

    // Exposed as a Qt property, and handed to OpenFileDialog when the open button is pressed.
    int measureType() const;
    QString serialNumber() const;

    void setWavelengthRange(double min, double max);
    // Twelve bounds given as min/max pairs, one pair per measure mode, six modes in all, matching
    // the six-entry m_rangeMin/m_rangeMax arrays.
    void setMeasureModeRange(double minScopeRange, double maxScopeRange, double minScopeDarkRange,
                             double maxScopeDarkRange, double minAbsorbanceRange,
                             double maxAbsorbanceRange, double minTransmissionRange,
                             double maxTransmissionRange, double minReflectionRange,
                             double maxReflectionRange, double minPowerRange, double maxPowerRange);
    void replotStoredCurves();
    void updateTracerMonitorLabel();

    void changeMeasureMode(int id);
    void setCurveColor(QString objectName, QColor color);
    void setCurveWidth(QString objectName, int width);

    // Marker tools started from the plot's context menu.
    void selectCurveForPeak(double x);
    void selectCurveForValley(double x);
    void selectCurveForFwhm(double x);
    void findPeak(int graphIndex, double x);
    void findValley(int graphIndex, double x);
    void findFwhm(int graphIndex, double x);
    void clearMarkers();

    // Axis preset dialog of the scale menu's "编辑".
    void showPresetScaleDialog();

    // Plot mouse handling (connected to the plot's signals).
    void onPlotMousePress(QMouseEvent *event);
    void onPlotMouseMove(QMouseEvent *event);
    void onPlotMouseRelease(QMouseEvent *event);
    void onPlotSelectionChanged();

    // Spectrum files (their handlers live in spectrumwidgetform_files.cpp).
    bool saveSpectrumCsv(QString filePath);
    // Builds experimentFolder/data/fileName+suffix and creates data when needed. Returns false,
    // each time after a warning, when the experiment folder is empty or missing, when data cannot
    // be made, or when the write fails.
    bool saveSpectrumToDataFolder(QString experimentFolder, QString fileName, QString suffix);
    // Only asks for a file name; the write happens in saveAllModesCsv once the name dialog reports
    // one.
    void saveAllModesFile(QString suffix);
    bool saveAllModesCsv(QString experimentFolder, QString fileName, QString suffix);
    // Excel counterpart of saveAllModesFile: asks for an .xlsx path, then hands a copy of the live
    // curve to exportAllModesToExcel on the pool.
    void exportAllModesFile();
    // Workbook writers, run in a pool thread on a copy of the live curve taken
    // when the export started; true when the workbook was written.
    bool exportSpectrumToExcel(QString filePath, SpectrumCurve snapshot);
    bool exportAllModesToExcel(QString filePath, SpectrumCurve snapshot);
    // Built in setupExportMenu without a parent; null until that has run.
    QMenu *exportMenu() const { return m_exportMenu; }
    // Started with the requested period and stopped by onAutoSaveSpectraPeriodicallyChanged; its
    // ticks drive onAutoSave.
    QTimer *autoSaveTimer() const { return m_autoSaveTimer; }
    // Folder last passed while enabling auto-save; it is kept after auto-save is disabled.
    QString autoSaveFolder() const { return m_autoSaveFolder; }

    // Read-only views of the state, for the neighbours and for tests.
    QCustomPlot *plot() const;
    const SpectrumCurve &liveCurve() const { return m_liveCurve; }
    const QMap<QString, SpectrumCurve> &storedCurves() const { return m_storedCurves; }
    // The stored-curve map by key; the curve tools add and remove its entries.
    QMap<QString, SpectrumCurve> &storedCurves() { return m_storedCurves; }
    double presetWavelengthMin() const { return m_wavelengthMin; }
    double presetWavelengthMax() const { return m_wavelengthMax; }
    // Bounds for one of the six modes; mode indexes m_rangeMin/m_rangeMax.
    double presetRangeMin(int mode) const;
    double presetRangeMax(int mode) const;
    // Decimal places for wavelengths and for values in auto-saved files; both start at 3.
    int wavelengthPrecision() const { return m_wavelengthPrecision; }
    int spectrumPrecision() const { return m_spectrumPrecision; }
    QCPGraph *cursorGraph() const { return m_cursorGraph; }
    // Starts at -1, before any sample has been picked.
    int cursorIndex() const { return m_cursorIndex; }
    double cursorPosition() const { return m_cursorPosition; }
    bool cursorShown() const;
    QCPItemText *cursorLabel() const { return m_cursorLabel; }
    XCPItemStraightLine *cursorLine() const { return m_cursorLine; }
    XCPItemStraightLine *baseLine() const { return m_baseLine; }
    bool cursorDragging() const { return m_cursorDragging; }
    bool baseLineDragging() const { return m_baseLineDragging; }

public slots:
    // Replaces the stored curves by one per file (name with suffix -> value per wavelength).
    void addHistorySpectra(QMap<QString, QMap<double, double>> datas);
    void removeStoredCurve(QString name);

signals:
    // Carries the appName given to the constructor together with the mode of the processed data.
    void dataProcessed(QString appName, SpectrumCommon::MEASURE_MODE mode);
    // Reports from the file side leave here tagged with m_serialNumber: warn uses LL_WARNING, and
    // auto-save notices use LL_INFO except for the first failure of a run.
    void logMessage(SpectrumCommon::LOG_LEVEL level, QString serialNumber, QString msg);
    void saveWavelengthRangeChanged(double min, double max);
    void saveMeasureModeRangeChanged(double minScopeRange, double maxScopeRange,
                                     double minScopeDarkRange, double maxScopeDarkRange,
                                     double minAbsorbanceRange, double maxAbsorbanceRange,
                                     double minTransmissionRange, double maxTransmissionRange,
                                     double minReflectionRange, double maxReflectionRange,
                                     double minPowerRange, double maxPowerRange);

private slots:
    void onUpdateData(SpectrumCommon::device_info info);
    void onWavelengthNumberPrecisionChanged(int value);
    void onSpectrumNumberPrecisionChanged(int value);
    // When enabled, takes path as the auto-save folder, clears the failure flag and (re)starts
    // m_autoSaveTimer with period. When disabled, only stops the timer.
    void onAutoSaveSpectraPeriodicallyChanged(bool enable, int period, QString path);
    void onAutoSave();
    void on_toolButtonScaleYAuto_clicked();
    void on_toolButtonScaleDefault_clicked();
    void on_toolButtonOpen_clicked();
    void on_toolButtonSave_clicked();
    void on_toolButtonSaveAs_clicked();
    void on_toolButtonLegend_clicked();
    void on_toolsCursorComboBox_currentTextChanged(QString arg1);
    void on_toolButtonTracerMonitor_clicked();
    void on_toolButtonOpenFile_clicked();
    void on_toolButtonSaveFile_clicked();
    void on_toolButtonExportFile_clicked();
    void on_checkBoxGrid_clicked(bool checked);
    void on_checkBoxLegend_clicked(bool checked);
    void on_toolButtonScaleCustom_clicked();
    void on_checkBoxBaseLine_clicked(bool checked);
    void on_toolButtonConvertedSave_clicked();
    void on_toolButtonPower_clicked();

private:
    void initRibbon();
    void initScaleMenu();
    void setupExportMenu();
    void initPlot();
    void setCursorSample(double x);
    void setCursorItemsVisible(bool visible);
    void moveBaseLine(double y);
    void showContextMenu(double x);
    void applyModeAxes(int mode, bool presetRange);
    void replot();
    void replotLiveLayer();
    SpectrumCurve *curveByObjectName(const QString &objectName);
    void setCurveVisible(const QString &objectName, bool visible);
    void applyPresetScale(double xMin, double xMax, double yMin, double yMax);
    // search is a member pointer such as &SpectrumWidgetForm::findPeak, called with the chosen
    // graph's index and x.
    void selectCurveFor(double x, void (SpectrumWidgetForm::*search)(int, double));
    void addMarkerLine(const QString &prefix, double x, const QString &label);
    // Experiment path from the main window, or an empty string when there is none.
    QString experimentFolder() const;
    void showStatus(const QString &text, int timeout);
    void warn(const QString &text);
    // Returns the data subfolder path, or an empty string after a warning.
    QString prepareDataFolder(const QString &experimentFolder);
    // Replaces path's contents with bytes. On failure it prints the error to debug output, logs a
    // generic warning and returns false.
    bool writeOrWarn(const QString &path, const QByteArray &bytes);
    // Runs writer on a pool thread, waits for it while events keep flowing, then updates the
    // status bar.
    void runWorkbookExport(const std::function<bool()> &writer);
    // Takes the workbook result as an int so this header need not include the workbook
    // declarations; maps it to true/false and logs failures.
    bool workbookResult(int result, const QString &error);

    Ui::SpectrumWidgetForm *ui;
    MainWindow *m_mainWindow;
    QString m_serialNumber;
    QString m_appName;
    QButtonGroup *m_modeButtons = nullptr;
    // Latest curve. Its wavelengths also give the x column of the combined table of stored curves.
    SpectrumCurve m_liveCurve;
    // Stored curves keyed by name; the combined table is built from their values.
    QMap<QString, SpectrumCurve> m_storedCurves;
    QCPItemTracer *m_tracer = nullptr;
    QCPItemText *m_cursorLabel = nullptr;
    QCPGraph *m_cursorGraph = nullptr;
    XCPItemStraightLine *m_cursorLine = nullptr;
    bool m_cursorDragging = false;
    int m_cursorIndex = -1;
    double m_cursorPosition = 0.0;
    int m_wavelengthPrecision = 3;
    int m_spectrumPrecision = 3;
    QTimer *m_autoSaveTimer = nullptr;
    QString m_autoSaveFolder;
    // Set by a failed auto-save write and cleared by a successful one or by re-enabling auto-save;
    // later failures in a run are logged only at info level.
    bool m_autoSaveFailing = false;
    QMenu *m_scaleMenu = nullptr;
    QAction *m_actionEditScale = nullptr;
    QAction *m_actionSaveScale = nullptr;
    // Parentless; see setupExportMenu.
    QMenu *m_exportMenu = nullptr;
    // Workbook exports waiting in runWorkbookExport (a second can start during the wait).
    int m_workbookExportsRunning = 0;
    double m_wavelengthMin = 0.0;
    double m_wavelengthMax = 0.0;
    // One lower bound per measure mode, six in all, as passed to setMeasureModeRange.
    double m_rangeMin[6];
    double m_rangeMax[6];
    QMenu *m_contextMenu = nullptr;
    QAction *m_actionCancel = nullptr;
    QAction *m_actionPeak = nullptr;
    QAction *m_actionValley = nullptr;
    QAction *m_actionFwhm = nullptr;
    QAction *m_actionClear = nullptr;
    XCPItemStraightLine *m_baseLine = nullptr;
    bool m_baseLineDragging = false;
    bool m_liveReplotQueued = false;
};

#endif // SPECTRUMWIDGETFORM_H
