#include "mainwindow/globaloptionssettingsdialog.h"
#include "ui_globaloptionssettingsdialog.h"

#include <QButtonGroup>

GlobalOptionsSettingsDialog::GlobalOptionsSettingsDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::GlobalOptionsSettingsDialog), pageButtonGroup(new QButtonGroup(this))
{
    ui->setupUi(this);
}

GlobalOptionsSettingsDialog::~GlobalOptionsSettingsDialog()
{
    delete ui;
}

void GlobalOptionsSettingsDialog::setSavePath(QString path)
{
    ui->lineEditSaveSpectraPeriodicallySavePath->setText(path);
}

void GlobalOptionsSettingsDialog::mousePressEvent(QMouseEvent *event)
{
    QDialog::mousePressEvent(event);
}

void GlobalOptionsSettingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
}

void GlobalOptionsSettingsDialog::on_toolButtonGlobalSave_clicked() {}
void GlobalOptionsSettingsDialog::on_toolButtonGlobalExport_clicked() {}
void GlobalOptionsSettingsDialog::on_toolButtonSaveSpectraPeriodically_clicked() {}
void GlobalOptionsSettingsDialog::on_toolButtonClose_clicked() { accept(); }
void GlobalOptionsSettingsDialog::on_toolButtonGlobalMeasure_clicked() {}
void GlobalOptionsSettingsDialog::on_spinBoxCycleTime_editingFinished() {}
void GlobalOptionsSettingsDialog::on_spinBoxTargetCycleTime_editingFinished() {}
void GlobalOptionsSettingsDialog::on_spinBoxExportWavelengthDecimals_editingFinished() {}
void GlobalOptionsSettingsDialog::on_spinBoxExportMeasurementDecimals_editingFinished() {}
void GlobalOptionsSettingsDialog::on_checkBoxSaveSpectraPeriodicallyAutoSave_clicked(bool) {}
void GlobalOptionsSettingsDialog::on_toolButtonGlobalSystem_clicked() {}
void GlobalOptionsSettingsDialog::on_checkBoxSystemSleep_clicked(bool) {}
void GlobalOptionsSettingsDialog::on_toolButtonSaveSpectraPeriodicallyBrowsePath_clicked() {}
