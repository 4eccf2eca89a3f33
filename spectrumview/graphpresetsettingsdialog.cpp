#include "spectrumview/graphpresetsettingsdialog.h"

#include "ui_graphpresetsettingsdialog.h"

#include "common/uiseam.h"

namespace {

// Why OK refuses these limits (a minimum not below its maximum); empty when it takes them.
QString rangeProblem(double xMin, double xMax, double yMin, double yMax)
{
    if (!(xMin < xMax))
        return QStringLiteral("X轴最小值必须小于最大值");
    if (!(yMin < yMax))
        return QStringLiteral("Y轴最小值必须小于最大值");
    return QString();
}

} // namespace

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
    const double xMin = ui->doubleSpinBoxWavelengthMin->value();
    const double xMax = ui->doubleSpinBoxWavelengthMax->value();
    const double yMin = ui->doubleSpinBoxYAxisMin->value();
    const double yMax = ui->doubleSpinBoxYAxisMax->value();
    // The start-up check refuses a stored range whose minimum is not below its
    // maximum; refused here too, a preset saved to the configuration loads as shown.
    const QString problem = rangeProblem(xMin, xMax, yMin, yMax);
    if (!problem.isEmpty()) {
        UiSeam::warning(this, QStringLiteral("警告"), problem);
        return; // stays open
    }
    emit graphPresetSettingChanged(xMin, xMax, yMin, yMax);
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
