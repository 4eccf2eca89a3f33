/*
 * Declares the dialog that shows the device wavelength range and edits preset X and Y axis limits.
 * On OK it emits graphPresetSettingChanged only when each minimum lies below its maximum;
 * otherwise it stays open.
 */
#ifndef GRAPHPRESETSETTINGSDIALOG_H
#define GRAPHPRESETSETTINGSDIALOG_H

#include <QDialog>

namespace Ui {
class GraphPresetSettingsDialog;
}

// Asks for preset axis limits; the owner applies them on graphPresetSettingChanged.
class GraphPresetSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    GraphPresetSettingsDialog(double wavelengthMin, double wavelengthMax, double xMin, double xMax,
                              double yMin, double yMax, QWidget *parent = nullptr);
    ~GraphPresetSettingsDialog() override;

signals:
    void graphPresetSettingChanged(double x_min, double x_max, double y_min, double y_max);

private slots:
    void on_toolButtonPresetScaleOK_clicked();
    void on_toolButtonPresetScaleCancel_clicked();
    // This slot has an empty body; the spin box values are read only when OK is pressed.
    void on_doubleSpinBoxWavelengthMin_editingFinished();

private:
    Ui::GraphPresetSettingsDialog *ui;
};

#endif // GRAPHPRESETSETTINGSDIALOG_H
