#ifndef RADIOMETRICCALIBRATIONINFOFORM_H
#define RADIOMETRICCALIBRATIONINFOFORM_H

#include "acquisition/radiometriccalibrationform.h"

#include <QMap>
#include <QString>
#include <QVector>
#include <QWidget>

namespace Ui {
class RadiometricCalibrationInfoForm;
}

class InformationTableView;
class QTableView;
class QTextStream;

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

    // The rows of a coefficient CSV, read to its end: the first two fields of every
    // line that has two or more, as text.
    static void readCsvRows(QTextStream &in, QVector<QString> *wavelengths, QVector<QString> *coefficients);

    QTableView *tableView() const;
    InformationTableView *model() const;

private slots:
    void on_toolButtonCalibrationImport_clicked();
    void on_toolButtonCalibrationExport_clicked();

private:
    Ui::RadiometricCalibrationInfoForm *ui;
};

#endif // RADIOMETRICCALIBRATIONINFOFORM_H
