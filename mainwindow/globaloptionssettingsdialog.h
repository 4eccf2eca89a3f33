/*
 * Declares the options dialog's interface: a save-path setter, five change signals carrying
 * current widget values, show and mouse-press overrides that keep the page buttons' pressed look
 * in step, and private slots named on_<widget>_<signal> so that setupUi's automatic connection by
 * name links them to the form.
 */
#ifndef GLOBALOPTIONSSETTINGSDIALOG_H
#define GLOBALOPTIONSSETTINGSDIALOG_H

#include <QDialog>

class QButtonGroup;

namespace Ui {
class GlobalOptionsSettingsDialog;
}

// Global options: export precisions, periodic auto-save, continuous-measurement
// interval and count. Holds nothing but its widgets; every edit is a signal.
class GlobalOptionsSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit GlobalOptionsSettingsDialog(QWidget *parent = nullptr);
    ~GlobalOptionsSettingsDialog() override;

    // Folder proposed for the periodic auto-save; emits nothing.
    void setSavePath(QString path);

signals:
    void cycleSpanceTimeChanged(int value);
    void cycleStopTimeChanged(int value);
    void wavelengthNumberPrecisionChanged(int value);
    void spectrumNumberPrecisionChanged(int value);
    // Carries enable, the spin box period and the folder text; it is also sent when the box is
    // unticked.
    void autoSaveSpectraPeriodicallyChanged(bool enable, int period, QString path);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void on_toolButtonGlobalSave_clicked();
    void on_toolButtonGlobalExport_clicked();
    void on_toolButtonSaveSpectraPeriodically_clicked();
    void on_toolButtonClose_clicked();
    void on_toolButtonGlobalMeasure_clicked();
    void on_spinBoxCycleTime_editingFinished();
    void on_spinBoxTargetCycleTime_editingFinished();
    void on_spinBoxExportWavelengthDecimals_editingFinished();
    void on_spinBoxExportMeasurementDecimals_editingFinished();
    void on_checkBoxSaveSpectraPeriodicallyAutoSave_clicked(bool checked);
    void on_toolButtonGlobalSystem_clicked();
    void on_checkBoxSystemSleep_clicked(bool checked);
    void on_toolButtonSaveSpectraPeriodicallyBrowsePath_clicked();

private:
    // Created in the constructor and deleted in the destructor.
    Ui::GlobalOptionsSettingsDialog *ui;
    // Child of the dialog; it holds the five page buttons under ids 0 to 4.
    QButtonGroup *pageButtonGroup;
};

#endif // GLOBALOPTIONSSETTINGSDIALOG_H
