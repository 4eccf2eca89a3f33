#include "acquisition/radiometriccalibrationinfoform.h"
#include "ui_radiometriccalibrationinfoform.h"

#include "acquisition/informationtableview.h"

// Minimal version; the full page follows.
RadiometricCalibrationInfoForm::RadiometricCalibrationInfoForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::RadiometricCalibrationInfoForm)
{
    ui->setupUi(this);
    ui->tableViewRadiometricCalibrationInfoDetail->setModel(new InformationTableView(this));
}

RadiometricCalibrationInfoForm::~RadiometricCalibrationInfoForm() { delete ui; }
void RadiometricCalibrationInfoForm::setCalibratingData(
    QMap<double, RadiometricCalibrationForm::radiation_calibrating_params>) {}
bool RadiometricCalibrationInfoForm::importFile(const QString &) { return false; }
bool RadiometricCalibrationInfoForm::exportFile(const QString &) { return false; }
QTableView *RadiometricCalibrationInfoForm::tableView() const { return ui->tableViewRadiometricCalibrationInfoDetail; }
InformationTableView *RadiometricCalibrationInfoForm::model() const
{
    return qobject_cast<InformationTableView *>(ui->tableViewRadiometricCalibrationInfoDetail->model());
}
void RadiometricCalibrationInfoForm::on_toolButtonCalibrationImport_clicked() {}
void RadiometricCalibrationInfoForm::on_toolButtonCalibrationExport_clicked() {}
