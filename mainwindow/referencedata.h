#ifndef REFERENCEDATA_H
#define REFERENCEDATA_H

#include "common/spectrumcommon.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

// Reference data kept beside the program in config/: dark and white-reference
// spectra, the radiometric calibration, V(lambda), the CIE 1931 observer and the
// colour-standard slope table. Nothing here touches a widget except
// importCalibrationFile, which asks through UiSeam; every operation-log line is
// handed back in a QStringList so the main window can write it.

// A comma-separated table: one row per line, one number per field as QString::toDouble
// reads it (0 for a field that is not a number). The fields of all rows share one
// array: a table of thousands of rows costs a few allocations, not one per row.
class CsvTable
{
public:
    struct Row
    {
        const double *fields;
        int count;
        int size() const { return count; }
        double operator[](int i) const { return fields[i]; }
        QVector<double> toVector() const { return QVector<double>(fields, fields + count); }
    };

    void appendRow(const double *fields, int count)
    {
        for (int i = 0; i < count; ++i)
            m_values.append(fields[i]);
        m_ends.append(m_values.size());
    }
    void reserve(int fields, int rows)
    {
        m_values.reserve(fields);
        m_ends.reserve(rows);
    }
    int size() const { return m_ends.size(); }
    bool isEmpty() const { return m_ends.isEmpty(); }
    Row operator[](int row) const
    {
        const int begin = row > 0 ? m_ends[row - 1] : 0;
        return Row{m_values.constData() + begin, m_ends[row] - begin};
    }

private:
    QVector<double> m_values;
    QVector<int> m_ends; // one past each row's last field
};

// The table of a file; empty when the file cannot be opened.
CsvTable readCsv(const QString &path);

// A wavelength-keyed table brought onto the device's pixel grid (0 outside the
// overlap); empty when either input is empty, the table lies wholly above the
// device range, or the table cannot be splined.
QMap<double, double> csvColumnsToMap(QVector<double> wavelengths, QMap<double, double> table,
                                     double step);
// The same from the table's keys (ascending, each once) and values.
QMap<double, double> csvColumnsToMap(const QVector<double> &wavelengths, const std::vector<double> &keys,
                                     const std::vector<double> &values, double step);

// min(|a|,|b|) >= 10^digits * |a-b|, computed as the wavelength checks expect.
bool fuzzyEqualDigits(float a, float b, int digits);

namespace ReferenceData {

enum class SpectrumKind { Dark, Reference };

// ---- ".cal" files: two QVector<double> in QDataStream default settings ----
enum class CalReadStatus { Ok, CannotOpen, Damaged };
// Counts are checked against the file size before anything is allocated; two
// vectors of different lengths, or an empty wavelength vector, read as Damaged
// (both outputs then empty). With maxSize >= 0 a larger file reads as CannotOpen.
CalReadStatus readCalFile(const QString &path, QVector<double> *wavelengths,
                          QVector<double> *coefficients, qint64 maxSize = -1);
// Atomic replace of path (temporary file beside it, then rename); false when
// the vectors differ in length or anything fails (the old file then stays).
bool writeCalFile(const QString &path, const QVector<double> &wavelengths,
                  const QVector<double> &coefficients);
QByteArray encodeCal(const QVector<double> &wavelengths, const QVector<double> &coefficients);

// config/calibration.cal into a (multi) map wavelength -> coefficient.
QMap<double, double> loadCalibration(QStringList *log);
QMap<double, double> loadSelectedCalibration(const QString &path, QStringList *log);
// The start-up check: the table when its keys match the device pixels one by
// one, otherwise an empty map and the reason in log.
QMap<double, double> checkCalibration(const QMap<double, double> &table,
                                      const QVector<double> &wavelengths, QStringList *log);

// ---- dark.csv / reference.csv ----
QString spectrumFileName(SpectrumKind kind); // "dark.csv" / "reference.csv"

struct SpectrumFile
{
    bool loaded = false;            // true: values/integrationTime are valid
    QVector<double> values;
    double integrationTime = 0.0;   // from the first line
};
// Reads config/dark.csv or config/reference.csv against the device wavelengths.
// A missing file or a first line without two fields is skipped silently.
SpectrumFile loadSpectrumFile(SpectrumKind kind, const QVector<double> &wavelengths,
                              QStringList *log);

enum class SaveStatus { Saved, NoWavelengths, WriteFailed };
// Writes config/<dark|reference>.csv atomically ("integration_time,%.0f" then
// "wavelength,value" lines); the config folder is created when missing. Empty
// values are written as zeros.
SaveStatus saveSpectrumFile(SpectrumKind kind, const QVector<double> &wavelengths,
                            QVector<double> values, double panelIntegrationTime);
// Same, to an explicit path (used by the above and by tests).
SaveStatus writeSpectrumFile(const QString &path, const QVector<double> &wavelengths,
                             QVector<double> values, double panelIntegrationTime);

// Texts of the capture for the main window.
QString savedStatusText(SpectrumKind kind);   // "暗背景数据已保存..." / "白参考数据已保存..."
QString saveFailedMessage(SpectrumKind kind); // "保存暗背景文件错误" / "保存白参考文件错误"
QString capturedMessage(SpectrumKind kind);   // "暗背景已采集" / "白参考已采集"

// A dark/reference capture on a device record (the device's own record).
struct CaptureOutcome
{
    enum Status { NoDevice, NoSpectrum, Saved, NoWavelengths, SaveFailed } status = NoDevice;
    QStringList systemLog; // lines for the "系统" category
    QStringList deviceLog; // lines for the category of the serial number
};
// info null: refused (NoDevice, a log line). Empty raw spectrum: NoSpectrum,
// nothing changed. Otherwise dark/reference := raw_spectrum, its integration
// time := panelIntegrationTime, and the file is written.
CaptureOutcome captureSpectrum(SpectrumKind kind, SpectrumCommon::device_info *info,
                               double panelIntegrationTime);

// ---- colour and luminosity tables (shipped, read-only) ----
QMap<double, double> loadLuminousEfficiency(const QVector<double> &wavelengths, QStringList *log);

struct ObserverTables
{
    QMap<double, double> x, y, z;
};
// False (tables untouched) when the file is missing or malformed.
bool loadColorObserver(const QVector<double> &wavelengths, ObserverTables *out, QStringList *log);

struct ColorStandard
{
    QMap<double, double> slope_xy_all, slope_xy_380_477, slope_xy_569_579, slope_xy_other;
    QMap<double, double> slope_yx_all, slope_yx_476_494, slope_yx_578_699, slope_yx_other;
};
bool loadColorStandard(ColorStandard *out, QStringList *log);
void splitColorStandard(ColorStandard *standard); // fills the six sub-tables from the two "all"
void applyColorStandard(const ColorStandard &standard, SpectrumCommon::device_info *info);

// ---- the whole start-up load into one device record ----
struct StartupTables
{
    QMap<double, double> calibrationTable;
    QMap<double, double> luminousEfficiencyTable;
    ObserverTables observer;
    ColorStandard colorStandard;
    bool darkLoaded = false;      // the panel then shows "已采集"
    bool referenceLoaded = false;
    QStringList log;              // "系统" lines, in order
};
// Calibration (checked), luminous efficiency, observer, colour standard, dark,
// reference, in that order, written into info.
StartupTables loadAll(SpectrumCommon::device_info *info);

// ---- calibration import ----
// Copy of source over target through a temporary file beside the target.
bool replaceCalibrationFile(const QString &source, QString target, bool overwrite);
struct ImportOutcome
{
    bool ok = false;
    QVector<double> calibration; // coefficients in key order when ok
    QStringList log;
};
// The checks and the copy of a chosen file into config/calibration.cal.
ImportOutcome importCalibrationFrom(const QString &path, const QVector<double> &wavelengths);
// Asks (replace question, file dialog) through UiSeam, then importCalibrationFrom.
ImportOutcome importCalibrationFile(const QVector<double> &wavelengths);

} // namespace ReferenceData

#endif // REFERENCEDATA_H
