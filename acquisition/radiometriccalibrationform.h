#ifndef RADIOMETRICCALIBRATIONFORM_H
#define RADIOMETRICCALIBRATIONFORM_H

#include "common/spectrumcommon.h"

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

namespace Ui {
class RadiometricCalibrationForm;
}

class QTableView;

// Calibration page: lamp file, dark and lamp (S0) spectra, one coefficient per
// pixel that turns dark-corrected counts per second into optical power.
class RadiometricCalibrationForm : public QWidget
{
    Q_OBJECT

public:
    // Working values of one pixel.
    struct radiation_calibrating_params
    {
        double dark = 0.0;
        double lampPower = 0.0;
        double sourceCounts = 0.0;
        double coefficient = 0.0;
    };

    // Inputs of one computation, copied so the pool task shares nothing.
    struct calibration_input
    {
        QMap<double, double> lampTable;
        QVector<double> wavelengths;
        QVector<double> darkSpectrum;
        QVector<double> sourceSpectrum;
        double darkIntegrationTime = 0.0;
        double sourceIntegrationTime = 0.0;
    };

    struct calibration_result
    {
        bool ok = false;
        QString error; // warning text when !ok
        QMap<double, double> coefficients;
        QMap<double, radiation_calibrating_params> calibratingParams;
        QStringList diagnostics;
    };

    // Lamp file reader, whole file or nothing: its pairs are added to *table (later
    // powers win). False when reading stopped at a bad line: *table stays as it was
    // and *badLine gets that line's number, counted from 1.
    static bool readLampFile(const QString &path, QMap<double, double> *table,
                             int *badLine = nullptr);
    // Cheap checks run before the computation; the warning text or empty.
    static QString checkInput(const calibration_input &input);
    // The computation proper; runs on the pool from copies.
    static calibration_result calibrate(calibration_input input);
    // Writes a cell, appending empty rows to the view's InformationTableView as needed.
    static void setTableCell(QTableView *view, int row, int column, QString text);
    static void registerMetaTypes();

    explicit RadiometricCalibrationForm(QString serialNumber, QWidget *parent = nullptr);
    ~RadiometricCalibrationForm() override;

    void setWavelengths(QVector<double> wavelengths);
    void setInitialIntegrationTime(double ms);

    // Read access for the main window and tests.
    QMap<double, double> lampTable() const { return m_lampTable; }
    QMap<double, double> coefficients() const { return m_coefficients; }
    QMap<double, radiation_calibrating_params> calibratingParams() const { return m_calibratingParams; }
    bool isComputing() const { return m_computing; }
    QTableView *detailTable() const;

signals:
    void updatePlot(SpectrumCommon::device_info info);
    void logMessage(SpectrumCommon::LOG_LEVEL level, QString serial_number, QString msg);
    void radiometricCalibrationChanged(QString serial_number, QMap<double, double> data);
    void radiometricCalibratingChanged(
        QString serial_number,
        QMap<double, RadiometricCalibrationForm::radiation_calibrating_params> data);

public slots:
    void onSpectrumDataChanged(SpectrumCommon::device_info info);
    void onIntegrationTimeChanged(QString serial_number, double value);

private slots:
    void onUpdatePlot(SpectrumCommon::device_info info);
    void on_toolButtonRadiometricCalibrationImportLampFile_clicked();
    void on_toolButtonRadiometricCalibrationDark_clicked();
    void on_toolButtonRadiometricCalibrationSaveS0_clicked();
    void on_toolButtonRadiometricCalibrationMake_clicked();
    void on_toolButtonRadiometricCalibrationSave_clicked();

private:
    void fillLampTable(const QMap<double, double> &table);
    void defaultView();

    Ui::RadiometricCalibrationForm *ui;
    QString serialNumber;
    QMap<double, double> m_lampTable;
    double integrationTime = 0.0;
    double darkIntegrationTime = 0.0;
    double sourceIntegrationTime = 0.0;
    double spectrumIntegrationTime = 0.0;
    QVector<double> wavelengths;
    QVector<double> spectrum;
    QVector<double> darkSpectrum;
    QVector<double> sourceSpectrum;
    QMap<double, double> m_coefficients;
    QMap<double, radiation_calibrating_params> m_calibratingParams;
    bool m_computing = false;
};

Q_DECLARE_METATYPE(RadiometricCalibrationForm::radiation_calibrating_params)

#endif // RADIOMETRICCALIBRATIONFORM_H
