#ifndef RADIOMETRICCALIBRATIONINFOFORM_H
#define RADIOMETRICCALIBRATIONINFOFORM_H

#include "acquisition/radiometriccalibrationform.h"

#include <QMap>
#include <QString>
#include <QWidget>

namespace Ui {
class RadiometricCalibrationInfoForm;
}

class InformationTableView;
class QTableView;

// Page showing a calibration as a table, with import and export of .cal and CSV.
class RadiometricCalibrationInfoForm : public QWidget
{
    Q_OBJECT
public:
    explicit RadiometricCalibrationInfoForm(QWidget *parent = nullptr);
    ~RadiometricCalibrationInfoForm() override;

    // Replaces the table with the working values, one row per wavelength.
    void setCalibratingData(QMap<double, RadiometricCalibrationForm::radiation_calibrating_params> data);

    // File parts of import and export, reachable without dialogs.
    // false: nothing read, table unchanged (also for a FIFO, a folder or a file
    // above RegularFile::kGuiReadLimit).
    bool importFile(const QString &path);
    bool exportFile(const QString &path);  // false: write failed or unknown suffix

    QTableView *tableView() const;
    InformationTableView *model() const;

private slots:
    void on_toolButtonCalibrationImport_clicked();
    void on_toolButtonCalibrationExport_clicked();

private:
    Ui::RadiometricCalibrationInfoForm *ui;
};

#endif // RADIOMETRICCALIBRATIONINFOFORM_H
