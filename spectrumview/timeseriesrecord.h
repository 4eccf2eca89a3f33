#ifndef TIMESERIESRECORD_H
#define TIMESERIESRECORD_H

#include <QByteArray>
#include <QColor>
#include <QMap>
#include <QString>
#include <QVector>

class QCPGraph;
class TimeSeriesWidgetForm;

// One record in two roles: the time-series page's copy of the latest processed
// spectrum, and one monitor (a watched pixel with its curve and samples).
struct TimeSeriesMonitorPoint
{
    QString name;              // monitor: the pixel's wavelength with 3 decimals
    bool visible = true;       // monitor: shown and counted
    QCPGraph *graph = nullptr; // monitor: its curve, owned by the plot
    QVector<double> wavelengths;
    QVector<double> dark;
    QVector<double> reference;
    int measure_type = 0;
    QVector<double> calibration;
    QVector<double> scope;
    QVector<double> scope_dark;
    QVector<double> absorbance;
    QVector<double> transmission;
    QVector<double> reflection;
    QVector<double> power;
    QColor color;
    int width = 1;
    int pixel_index = 0;
    QMap<QString, double> values; // "yyyy-MM-dd hh:mm:ss" to sample; text order is time order

    // The values of display mode 0 to 5; empty for any other mode.
    const QVector<double> &modeValues(int mode) const;
};

// What a stop captures for the record written once the user has chosen a name.
struct TimeSeriesSaveTask
{
    QString path; // experiment folder at the stop
    TimeSeriesWidgetForm *form = nullptr;
    int day = 0;
    int month = 0;
    int year = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    QString mode_word;
};

namespace TimeSeriesRecord {

// "Scope", "ScopeDark", ... for the display modes 0 to 5; empty otherwise.
QString modeWord(int mode);

// The record's bytes: three header lines, the column line and one line per time
// text of the first monitor, every line ended by "\r\n". Values pair by position;
// a monitor with fewer samples leaves its field empty.
QByteArray text(const TimeSeriesSaveTask &task, const QString &serialNumber,
                const QMap<QString, TimeSeriesMonitorPoint> &monitors);

enum class WriteResult { Written, NoExperimentFolder, DataFolderFailed, FileFailed };

// Writes content to path/data/fileName.csv, making the data folder (one level)
// when missing. The file is replaced atomically: on any failure an earlier file of
// that name stays as it was.
WriteResult write(const QString &experimentPath, const QString &fileName, const QByteArray &content,
                  QString *filePath = nullptr);

} // namespace TimeSeriesRecord

#endif // TIMESERIESRECORD_H
