#include "acquisition/radiometriccalibrationform.h"
#include "ui_radiometriccalibrationform.h"

// Minimal version; the full page follows.
bool RadiometricCalibrationForm::readLampFile(const QString &, QMap<double, double> *) { return false; }
QString RadiometricCalibrationForm::checkInput(const calibration_input &) { return QString(); }
RadiometricCalibrationForm::calibration_result RadiometricCalibrationForm::calibrate(calibration_input)
{
    return calibration_result();
}
void RadiometricCalibrationForm::setTableCell(QTableView *, int, int, QString) {}
void RadiometricCalibrationForm::registerMetaTypes() {}

RadiometricCalibrationForm::RadiometricCalibrationForm(QString serialNumber, QWidget *parent)
    : QWidget(parent), ui(new Ui::RadiometricCalibrationForm), serialNumber(serialNumber)
{
    ui->setupUi(this);
}

RadiometricCalibrationForm::~RadiometricCalibrationForm() { delete ui; }
void RadiometricCalibrationForm::setWavelengths(QVector<double>) {}
void RadiometricCalibrationForm::setInitialIntegrationTime(double) {}
QTableView *RadiometricCalibrationForm::detailTable() const { return ui->tableViewRadiometricCalibrationDetailInfo; }
void RadiometricCalibrationForm::onSpectrumDataChanged(SpectrumCommon::device_info) {}
void RadiometricCalibrationForm::onIntegrationTimeChanged(QString, double) {}
void RadiometricCalibrationForm::onUpdatePlot(SpectrumCommon::device_info) {}
void RadiometricCalibrationForm::on_toolButtonRadiometricCalibrationImportLampFile_clicked() {}
void RadiometricCalibrationForm::on_toolButtonRadiometricCalibrationDark_clicked() {}
void RadiometricCalibrationForm::on_toolButtonRadiometricCalibrationSaveS0_clicked() {}
void RadiometricCalibrationForm::on_toolButtonRadiometricCalibrationMake_clicked() {}
void RadiometricCalibrationForm::on_toolButtonRadiometricCalibrationSave_clicked() {}
void RadiometricCalibrationForm::fillLampTable(const QMap<double, double> &) {}
void RadiometricCalibrationForm::defaultView() {}
