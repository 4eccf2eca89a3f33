/*
 * Builds the spectrum view's file names and the UTF-8 CSV bytes of its files, and reads
 * single-spectrum files back. Every writer except combinedTableText puts a serial-number line, a
 * time-stamp line and a column header before the data. Each of those writers passes every value
 * column through paddedValues so the row count follows the wavelengths, and returns bytes for the
 * caller to write. The readers skip those three leading lines. They accept only two-part comma
 * lines with a finite wavelength. combinedTableText writes just one header line and uses "\r\n"
 * line ends.
 */
#include "spectrumview/spectrumfiles.h"

#include "common/filenameutils.h"
#include "common/regularfile.h"
#include "common/streamnumber.h"
#include "spectrumview/spectrumcurve.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace SpectrumFiles {

QString defaultTimePart(const QDateTime &time)
{
    // All fields are fixed width with no separators, so the text grows in the same order as the
    // time.
    return time.toString(QStringLiteral("yyyyMMddhhmmss"));
}

QString defaultFileName(const QString &serialNumber, const QDateTime &time)
{
    return safeFileNamePart(serialNumber) + QLatin1Char('-') + defaultTimePart(time);
}

QString autoSaveModeWord(int mode)
{
    static const char *const words[] = {"Scope", "scope_dark", "Absorbance", "Transmission",
                                        "Reflection"};
    // Mode 5 and out-of-range modes give an empty word, which leaves an empty middle part in
    // autoSaveFileName, as in "auto-<serial>--<time>.csv".
    if (mode < 0 || mode > 4)
        return QString();
    return QString::fromLatin1(words[mode]);
}

QString autoSaveFileName(const QString &serialNumber, int mode, const QDateTime &time)
{
    return QStringLiteral("auto-%1-%2-%3.csv")
        .arg(safeFileNamePart(serialNumber), autoSaveModeWord(mode),
             time.toString(QStringLiteral("yyyyMMdd_hhmmss")));
}

QString timeStampText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString withFilterSuffix(const QString &path, const QString &selectedFilter,
                         const QString &filters)
{
    // A path that already has any suffix is returned unchanged, even when that suffix differs from
    // the filter's. An empty path stays empty.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    // Without a reported filter, the first entry of the ";;"-separated list is used.
    const QString filter = selectedFilter.isEmpty() ? filters.section(QStringLiteral(";;"), 0, 0)
                                                    : selectedFilter;
    // "(*.csv)" -> "csv"; a filter like "(*)" adds nothing.
    const int start = filter.indexOf(QLatin1String("(*."));
    if (start < 0)
        return path;
    // The suffix ends at the first space or ')' after "(*.", so "Text (*.txt *.csv)" gives "txt".
    // When neither follows, the suffix runs to the end of the filter.
    const int end = filter.indexOf(QRegularExpression(QStringLiteral("[ )]")), start + 3);
    const QString suffix = filter.mid(start + 3, end < 0 ? -1 : end - start - 3);
    // "(*.*)" yields "*" and is refused, as is an empty suffix.
    if (suffix.isEmpty() || suffix.contains(QLatin1Char('*')))
        return path;
    // A trailing dot is reused, so "data." becomes "data.csv" and not "data..csv".
    return path.endsWith(QLatin1Char('.')) ? path + suffix : path + QLatin1Char('.') + suffix;
}

QVector<double> paddedValues(const QVector<double> &values, int count)
{
    // An input of the right size comes back as is. A longer input is cut to count, and a shorter
    // one is filled with zeros: values {1,2} with count 4 give {1,2,0,0}.
    if (values.size() == count)
        return values;
    QVector<double> out(count, 0.0);
    const int n = std::min(count, values.size());
    for (int i = 0; i < n; ++i)
        out[i] = values.at(i);
    return out;
}

namespace {

void writeHead(QTextStream &out, const QString &serialNumber, const QDateTime &time,
               const char *header)
{
    // The serial number is written as given; only file names go through safeFileNamePart.
    out << "SerialNumber," << serialNumber << '\n';
    out << "TimeStamp," << timeStampText(time) << '\n';
    out << header << '\n';
}

QByteArray finish(QTextStream &out, QString &text)
{
    // QTextStream buffers its output, so without this flush the returned bytes could lose their
    // tail.
    out.flush();
    return text.toUtf8();
}

} // namespace

QByteArray singleSpectrumText(const QString &serialNumber, const QDateTime &time,
                              const QVector<double> &wavelengths, const QVector<double> &values)
{
    QString text;
    QTextStream out(&text);
    writeHead(out, serialNumber, time, "Wavelengths,Values");
    // Rows follow the wavelengths: surplus values are dropped and missing ones are written as 0.
    const int n = wavelengths.size();
    const QVector<double> v = paddedValues(values, n);
    for (int i = 0; i < n; ++i)
        out << wavelengths.at(i) << ',' << v.at(i) << '\n';
    return finish(out, text);
}

QByteArray allModesText(const QString &serialNumber, const QDateTime &time,
                        const SpectrumCurve &curve)
{
    QString text;
    QTextStream out(&text);
    writeHead(out, serialNumber, time,
              "Wavelengths,Scope,ScopeDark,Transmittance,Reflectance,Absorbance,OpticalPower");
    const QVector<double> &wl = curve.wavelengths;
    const int n = wl.size();
    // This order must match the header above. It differs from the mode order of SpectrumCurve,
    // with transmission and reflection placed before absorbance.
    const QVector<double> columns[6] = {
        paddedValues(curve.scope, n),      paddedValues(curve.scopeDark, n),
        paddedValues(curve.transmission, n), paddedValues(curve.reflection, n),
        paddedValues(curve.absorbance, n), paddedValues(curve.power, n)};
    for (int i = 0; i < n; ++i) {
        out << wl.at(i);
        for (const QVector<double> &column : columns)
            out << ',' << column.at(i);
        out << '\n';
    }
    return finish(out, text);
}

QByteArray autoSaveText(const QString &serialNumber, const QDateTime &time,
                        const SpectrumCurve &curve, int wavelengthPrecision,
                        int spectrumPrecision)
{
    // The stream lives in its own scope so that its destructor flushes the header into head before
    // head is converted.
    QString head;
    {
        QTextStream out(&head);
        writeHead(out, serialNumber, time,
                  "Wavelengths,Scope,scope_dark,Absorbance,Transmission,Reflection");
    }
    const QVector<double> &wl = curve.wavelengths;
    const int n = wl.size();
    QByteArray text = head.toUtf8();
    // About 64 bytes per row are reserved up front so that appending rarely reallocates. This is
    // an estimate, not a bound.
    text.reserve(text.size() + n * 64 + 64);
    // The order is scope, dark, absorbance, transmission, reflection, which matches this header
    // and modes 0 to 4, unlike the order in allModesText.
    const QVector<double> columns[5] = {
        paddedValues(curve.scope, n), paddedValues(curve.scopeDark, n),
        paddedValues(curve.absorbance, n), paddedValues(curve.transmission, n),
        paddedValues(curve.reflection, n)};
    // These are raw pointers into the padded local columns, which stay alive until the loop ends.
    const double *values[5];
    for (int c = 0; c < 5; ++c)
        values[c] = columns[c].constData();
    for (int i = 0; i < n; ++i) {
        // Numbers are written in fixed notation with the caller's decimal counts, not with
        // QTextStream's defaults.
        StreamNumber::appendFixed(text, wl.at(i), wavelengthPrecision);
        for (const double *column : values) {
            text.append(',');
            StreamNumber::appendFixed(text, column[i], spectrumPrecision);
        }
        text.append('\n');
    }
    return text;
}

QByteArray combinedTableText(const QVector<double> &wavelengths,
                             const QMap<QString, QVector<double>> &curves)
{
    QString text;
    QTextStream out(&text);
    out << "Wavelengths";
    // QMap iterates in key order, so the columns appear sorted by curve name.
    for (auto it = curves.constBegin(); it != curves.constEnd(); ++it)
        out << ',' << it.key();
    out << "\r\n";
    if (!curves.isEmpty()) {
        // Only the first curve by key sets the row count, capped by the number of wavelengths.
        // Example: if the first curve has 3 values and another has 2, the third row ends in a bare
        // ','.
        const int rows = std::min(curves.constBegin().value().size(), wavelengths.size());
        for (int j = 0; j < rows; ++j) {
            out << wavelengths.at(j);
            for (auto it = curves.constBegin(); it != curves.constEnd(); ++it) {
                out << ',';
                if (j < it.value().size())
                    out << it.value().at(j);
            }
            out << "\r\n";
        }
    }
    return finish(out, text);
}

namespace {

// Both parts of a "a,b" line; false for a line of any other shape.
bool splitPair(const QString &line, QString *first, QString *second)
{
    // A line with a third field, or with no comma, does not give two parts, so "1,2,3" is refused
    // rather than read as a pair.
    const QStringList parts = line.split(QLatin1Char(','));
    if (parts.size() != 2)
        return false;
    *first = parts.at(0);
    *second = parts.at(1);
    return true;
}

// A wavelength,value line; a part that is not a number reads 0, a wavelength
// that is not finite makes the line unusable (it would break the keyed table).
bool dataPair(const QString &line, double *key, double *value)
{
    QString a, b;
    if (!splitPair(line, &a, &b))
        return false;
    *key = a.toDouble();
    *value = b.toDouble();
    return std::isfinite(*key);
}

} // namespace

bool readPreview(const QString &path, Preview *preview)
{
    QFile file(path);
    if (!RegularFile::open(file, QIODevice::ReadOnly | QIODevice::Text, RegularFile::kGuiReadLimit))
        return false;
    QTextStream in(&file);
    // Decoding is fixed to UTF-8, which matches the toUtf8 output of the writers.
    in.setCodec("UTF-8");
    Preview result;
    QString first, second;
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNumber;
        if (lineNumber == 1) {
            if (splitPair(line, &first, &second)) {
                result.hasSerialNumber = true;
                result.serialNumber = second;
            }
        } else if (lineNumber == 2) {
            if (splitPair(line, &first, &second)) {
                result.hasTimeStamp = true;
                result.timeStamp = second;
            }
        } else if (lineNumber > 3) {
            double key = 0.0, value = 0.0;
            if (dataPair(line, &key, &value)) {
                result.keys.append(key);
                result.values.append(value);
            }
        }
    }
    *preview = result;
    return true;
}

bool readTable(const QString &path, QMap<double, double> *table)
{
    QFile file(path);
    if (!RegularFile::open(file, QIODevice::ReadOnly | QIODevice::Text, RegularFile::kGuiReadLimit))
        return false;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QMap<double, double> result;
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // The first three lines are skipped whatever they contain.
        if (++lineNumber <= 3)
            continue;
        double key = 0.0, value = 0.0;
        if (dataPair(line, &key, &value))
            result.insert(key, value);
    }
    *table = result;
    return true;
}

} // namespace SpectrumFiles
