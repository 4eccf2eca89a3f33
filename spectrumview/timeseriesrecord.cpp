/*
 * Builds and writes the CSV record of a time-series run. modeWord gives the header word for a
 * display mode, and modeValues picks one of six spectrum vectors by the same 0-to-5 numbering.
 * text lays out the header lines, then one row per time text of the first monitor, pairing each
 * monitor's samples by position. write places the bytes under the experiment's data folder through
 * FileReplace.
 */
#include "spectrumview/timeseriesrecord.h"
#include "common/filereplace.h"
#include "common/streamnumber.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <vector>

namespace {

const char *const kModeWords[6] = {"Scope",        "ScopeDark",  "Absorbance",
                                   "Transmission", "Reflection", "Power"};

} // namespace

const QVector<double> &TimeSeriesMonitorPoint::modeValues(int mode) const
{
    // A function-local static gives a reference that stays valid to return for any mode outside 0
    // to 5.
    static const QVector<double> none;
    switch (mode) {
    case 0:
        return scope;
    case 1:
        return scope_dark;
    case 2:
        return absorbance;
    case 3:
        return transmission;
    case 4:
        return reflection;
    case 5:
        return power;
    default:
        return none;
    }
}

QString TimeSeriesRecord::modeWord(int mode)
{
    return mode >= 0 && mode < 6 ? QString::fromLatin1(kModeWords[mode]) : QString();
}

QByteArray TimeSeriesRecord::text(const TimeSeriesSaveTask &task, const QString &serialNumber,
                                  const QMap<QString, TimeSeriesMonitorPoint> &monitors)
{
    QByteArray out;
    // Day first, no zero padding: day 5, month 3, hour 9, minute 7 print as "5-3-" and "9:7:".
    out.append(QString::asprintf("Timestamp:,%d-%d-%d %d:%d:%d\r\n", task.day, task.month,
                                 task.year, task.hour, task.minute, task.second)
                   .toUtf8());
    out.append("Serial Number:,");
    out.append(serialNumber.toUtf8());
    out.append("\r\nMeasure Mode:,");
    out.append(task.mode_word.toUtf8());
    out.append("\r\ntime,");
    // Each name is followed by a comma, and so is every value field below, so each line ends with
    // a trailing comma and all lines have the same field count.
    for (auto it = monitors.cbegin(); it != monitors.cend(); ++it) {
        out.append(it->name.toUtf8());
        out.append(',');
    }
    out.append("\r\n");
    if (monitors.isEmpty())
        return out;

    // Each monitor's samples in its own time order, taken in one walk, so a row
    // pairs them by position without a map look-up per value.
    std::vector<std::vector<double>> columns;
    columns.reserve(monitors.size());
    for (auto it = monitors.cbegin(); it != monitors.cend(); ++it) {
        std::vector<double> column;
        column.reserve(it->values.size());
        for (auto v = it->values.cbegin(); v != it->values.cend(); ++v)
            column.push_back(v.value());
        columns.push_back(std::move(column));
    }

    // Times come from the monitor whose name sorts first. Other monitors are paired by sample
    // index, not by matching time text.
    const QMap<QString, double> &times = monitors.cbegin()->values;
    // A size estimate only: the time text plus separators, and about 12 bytes per value.
    out.reserve(out.size() + times.size() * (21 + 12 * int(columns.size())));
    size_t row = 0;
    for (auto t = times.cbegin(); t != times.cend(); ++t, ++row) {
        for (const QChar c : t.key()) // "yyyy-MM-dd hh:mm:ss": ASCII
            out.append(char(c.unicode()));
        out.append(',');
        for (const std::vector<double> &column : columns) {
            // A monitor with fewer samples still gets its comma, keeping later columns aligned.
            if (row < column.size())
                StreamNumber::appendGeneral(out, column[row]);
            out.append(',');
        }
        out.append("\r\n");
    }
    return out;
}

TimeSeriesRecord::WriteResult TimeSeriesRecord::write(const QString &experimentPath,
                                                      const QString &fileName,
                                                      const QByteArray &content, QString *filePath)
{
    // An empty path would put "data" at the root of the file system.
    if (experimentPath.isEmpty() || !QFileInfo(experimentPath).isDir())
        return WriteResult::NoExperimentFolder;
    const QString dataFolder = experimentPath + QStringLiteral("/data");
    // Only the data folder itself is created; the experiment folder must already exist.
    if (!QFileInfo(dataFolder).isDir() && !QDir(experimentPath).mkdir(QStringLiteral("data")))
        return WriteResult::DataFolderFailed;

    const QString path = QStringLiteral("%1/%2.csv").arg(dataFolder, fileName);
    // The path is reported before writing, so a caller has it even when writing fails.
    if (filePath)
        *filePath = path;
    QString error;
    if (!FileReplace::replaceContents(path, content, &error)) {
        qWarning().noquote() << "time series record not written:" << path << error;
        return WriteResult::FileFailed;
    }
    return WriteResult::Written;
}
