#include "spectrumview/graphpresetsettingsdialog.h"

#include "ui_graphpresetsettingsdialog.h"

GraphPresetSettingsDialog::GraphPresetSettingsDialog(double wavelengthMin, double wavelengthMax,
                                                     double xMin, double xMax, double yMin,
                                                     double yMax, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::GraphPresetSettingsDialog)
{
    ui->setupUi(this);
    ui->labelWavelengthRange->setText(QStringLiteral("波长范围:%1-%2")
                                          .arg(wavelengthMin, 0, 'f', 2)
                                          .arg(wavelengthMax, 0, 'f', 2));
    ui->doubleSpinBoxWavelengthMin->setValue(xMin);
    ui->doubleSpinBoxWavelengthMax->setValue(xMax);
    ui->doubleSpinBoxYAxisMin->setValue(yMin);
    ui->doubleSpinBoxYAxisMax->setValue(yMax);
}

GraphPresetSettingsDialog::~GraphPresetSettingsDialog()
{
    delete ui;
}

void GraphPresetSettingsDialog::on_toolButtonPresetScaleOK_clicked()
{
    emit graphPresetSettingChanged(ui->doubleSpinBoxWavelengthMin->value(),
                                   ui->doubleSpinBoxWavelengthMax->value(),
                                   ui->doubleSpinBoxYAxisMin->value(),
                                   ui->doubleSpinBoxYAxisMax->value());
    accept();
}

void GraphPresetSettingsDialog::on_toolButtonPresetScaleCancel_clicked()
{
    reject();
}

// Values are taken only on OK.
void GraphPresetSettingsDialog::on_doubleSpinBoxWavelengthMin_editingFinished()
{
}
