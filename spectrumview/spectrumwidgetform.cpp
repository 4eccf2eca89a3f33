#include "spectrumview/spectrumwidgetform.h"

#include "ui_spectrumwidgetform.h"

#include "common/xcustomplot.h"

SpectrumWidgetForm::SpectrumWidgetForm(MainWindow *mainWindow, QString serialNumber,
                                       QString appName, QVector<double> wavelengths,
                                       QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::SpectrumWidgetForm)
    , m_mainWindow(mainWindow)
    , m_serialNumber(serialNumber)
    , m_appName(appName)
{
    SpectrumCommon::registerMetaTypes();
    ui->setupUi(this);
    m_liveCurve.wavelengths = wavelengths;
}

SpectrumWidgetForm::~SpectrumWidgetForm() { delete ui; }

int SpectrumWidgetForm::measureType() const { return m_liveCurve.measureType; }
QString SpectrumWidgetForm::serialNumber() const { return m_serialNumber; }
QCustomPlot *SpectrumWidgetForm::plot() const { return ui->widgetPlot; }
double SpectrumWidgetForm::presetRangeMin(int mode) const { return mode >= 0 && mode < 6 ? m_rangeMin[mode] : 0.0; }
double SpectrumWidgetForm::presetRangeMax(int mode) const { return mode >= 0 && mode < 6 ? m_rangeMax[mode] : 0.0; }
bool SpectrumWidgetForm::cursorShown() const { return false; }

void SpectrumWidgetForm::setWavelengthRange(double, double) {}
void SpectrumWidgetForm::setMeasureModeRange(double, double, double, double, double, double, double,
                                             double, double, double, double, double) {}
void SpectrumWidgetForm::replotStoredCurves() {}
void SpectrumWidgetForm::updateTracerMonitorLabel() {}
void SpectrumWidgetForm::changeMeasureMode(int) {}
void SpectrumWidgetForm::setCurveColor(QString, QColor) {}
void SpectrumWidgetForm::setCurveWidth(QString, int) {}
void SpectrumWidgetForm::selectCurveForPeak(double) {}
void SpectrumWidgetForm::selectCurveForValley(double) {}
void SpectrumWidgetForm::selectCurveForFwhm(double) {}
void SpectrumWidgetForm::clearMarkers() {}
void SpectrumWidgetForm::showPresetScaleDialog() {}
void SpectrumWidgetForm::onPlotMousePress(QMouseEvent *) {}
void SpectrumWidgetForm::onPlotMouseMove(QMouseEvent *) {}
void SpectrumWidgetForm::onPlotMouseRelease(QMouseEvent *) {}
void SpectrumWidgetForm::onPlotSelectionChanged() {}

void SpectrumWidgetForm::onUpdateData(SpectrumCommon::device_info info)
{
    emit dataProcessed(m_appName, info.measure_mode);
}
void SpectrumWidgetForm::onWavelengthNumberPrecisionChanged(int value) { m_wavelengthPrecision = value; }
void SpectrumWidgetForm::onSpectrumNumberPrecisionChanged(int value) { m_spectrumPrecision = value; }
void SpectrumWidgetForm::onAutoSaveSpectraPeriodicallyChanged(bool, int, QString) {}
void SpectrumWidgetForm::onAutoSave() {}
void SpectrumWidgetForm::on_toolButtonScaleYAuto_clicked() {}
void SpectrumWidgetForm::on_toolButtonScaleDefault_clicked() {}
void SpectrumWidgetForm::on_toolButtonOpen_clicked() {}
void SpectrumWidgetForm::on_toolButtonSave_clicked() {}
void SpectrumWidgetForm::on_toolButtonSaveAs_clicked() {}
void SpectrumWidgetForm::on_toolButtonLegend_clicked() {}
void SpectrumWidgetForm::on_toolsCursorComboBox_currentTextChanged(QString) {}
void SpectrumWidgetForm::on_toolButtonTracerMonitor_clicked() {}
void SpectrumWidgetForm::on_toolButtonOpenFile_clicked() {}
void SpectrumWidgetForm::on_toolButtonSaveFile_clicked() {}
void SpectrumWidgetForm::on_toolButtonExportFile_clicked() {}
void SpectrumWidgetForm::on_checkBoxGrid_clicked(bool) {}
void SpectrumWidgetForm::on_checkBoxLegend_clicked(bool) {}
void SpectrumWidgetForm::on_toolButtonScaleCustom_clicked() {}
void SpectrumWidgetForm::on_checkBoxBaseLine_clicked(bool) {}
void SpectrumWidgetForm::on_toolButtonConvertedSave_clicked() {}
void SpectrumWidgetForm::on_toolButtonPower_clicked() {}

void SpectrumWidgetForm::initRibbon() {}
void SpectrumWidgetForm::initScaleMenu() {}
void SpectrumWidgetForm::setupExportMenu() {}
void SpectrumWidgetForm::initPlot() {}
void SpectrumWidgetForm::setCursorSample(double) {}
void SpectrumWidgetForm::setCursorItemsVisible(bool) {}
void SpectrumWidgetForm::moveBaseLine(double) {}
void SpectrumWidgetForm::showContextMenu(double) {}
void SpectrumWidgetForm::applyModeAxes(int, bool) {}
void SpectrumWidgetForm::replot() {}

void autoScaleYAxis(QCustomPlot *) {}
