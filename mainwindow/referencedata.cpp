/*
 * Loads, checks and saves each device's reference data: the binary radiometric calibration file,
 * the dark and reference spectra, and the luminous-efficiency, colour-observer and colour-standard
 * CSV tables, all under AppPaths::configFile. readCsv parses CSV tables into numbers. Tables keyed
 * by wavelength are resampled onto the device's pixel wavelengths by csvColumnsToMap, while the
 * calibration and spectrum files must match those wavelengths pixel for pixel under
 * fuzzyEqualDigits. loadAll runs the loaders in turn and copies the results into the device_info.
 * Loaders append their outcome messages to a caller's log list, and every write goes through
 * commitBytes.
 */
#include "mainwindow/referencedata.h"

#include "common/apppaths.h"
#include "common/filereplace.h"
#include "common/numerichelpers.h"
#include "common/regularfile.h"
#include "common/uiseam.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMultiMap>
#include <QTextStream>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace {

// A 0.01 nm grid over more than this many points means a damaged table (the
// widest real spectrometer spans a few thousand nm); refusing it keeps a bad
// file from exhausting memory.
constexpr double kMaxGridPoints = 1.0e6;

const char *const kCalibrationFile = "calibration.cal";

QString now()
{
    // Millisecond timestamp, used only to prefix the debug lines for a dark-file wavelength
    // mismatch.
    return QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz");
}

// Every row must hold at least `fields` fields, or the table is unusable.
bool rowsHaveFields(const CsvTable &table, int fields, int from = 0)
{
    // Rows before `from` are skipped, which lets the spectrum loader exclude its header row from
    // the check.
    for (int r = from; r < table.size(); ++r)
        if (table[r].size() < fields)
            return false;
    return true;
}

// The rows in the order of their first field, one per key: what inserting them into a
// QMap in file order keeps (the key as first written, the last row's values), without a
// node per row. False for a key that is not a number, which a map cannot order.
bool rowsByKey(const CsvTable &table, std::vector<double> *keys, std::vector<int> *rows)
{
    std::vector<int> order(size_t(table.size()));
    for (int r = 0; r < table.size(); ++r) {
        // A NaN key fails every comparison and so cannot be sorted; the caller then builds its
        // table through a QMap instead.
        if (std::isnan(table[r][0]))
            return false;
        order[size_t(r)] = r;
    }
    // stable_sort keeps equal keys in file order, so the row kept for a key is its last row in the
    // file. Example: keys 500, 400, 500 in rows 0, 1, 2 sort to rows 1, 0, 2, giving keys [400,
    // 500] and rows [1, 2].
    std::stable_sort(order.begin(), order.end(),
                     [&table](int a, int b) { return table[a][0] < table[b][0]; });
    keys->clear();
    rows->clear();
    for (int r : order) {
        const double key = table[r][0];
        // Keys arrive sorted, so a key that is not above the last kept one is equal to it.
        if (!keys->empty() && !(keys->back() < key)) {
            rows->back() = r; // a repeated key: the later row's values
            continue;
        }
        keys->push_back(key);
        rows->push_back(r);
    }
    return true;
}

std::vector<double> columnOf(const CsvTable &table, const std::vector<int> &rows, int column)
{
    std::vector<double> values;
    values.reserve(rows.size());
    for (int r : rows)
        values.push_back(table[r][column]);
    return values;
}

bool ensureConfigDir(const QString &filePath)
{
    // mkpath also succeeds when the folder already exists.
    return QDir().mkpath(QFileInfo(filePath).absolutePath());
}

bool commitBytes(const QString &path, const QByteArray &bytes)
{
    // The folder is created before the replace, and if mkpath fails nothing is written.
    return ensureConfigDir(path) && FileReplace::replaceContents(path, bytes);
}

} // namespace

CsvTable readCsv(const QString &path)
{
    CsvTable table;
    QFile file(path);
    // A file that cannot be opened yields an empty table, and every loader treats an empty table
    // as a missing file.
    if (!RegularFile::open(file, QIODevice::ReadOnly | QIODevice::Text))
        return table;
    // Growing the arrays costs a copy each time: sized from the file (a field takes at
    // least two bytes in a real table), within reason.
    const int guess = int(std::min<qint64>(file.size() / 2 + 1, 1 << 20));
    table.reserve(guess, guess / 2 + 1);
    QTextStream in(&file);
    // Every caller wants numbers: fields are read in place, without a string each.
    QString line;
    QVarLengthArray<double, 8> fields;
    while (in.readLineInto(&line)) {
        fields.clear();
        // Every line yields at least one field, so an empty line becomes a one-field row, and a
        // field that is not a number converts to 0. Rows may differ in length, which is why
        // loaders check them with rowsHaveFields.
        for (int from = 0;;) {
            const int comma = line.indexOf(QLatin1Char(','), from);
            const int end = comma < 0 ? line.size() : comma;
            fields.append(line.midRef(from, end - from).toDouble());
            if (comma < 0)
                break;
            from = comma + 1;
        }
        table.appendRow(fields.constData(), int(fields.size()));
    }
    file.close();
    return table;
}

QMap<double, double> csvColumnsToMap(QVector<double> wavelengths, QMap<double, double> table,
                                     double step)
{
    // This overload flattens the map into its sorted keys and matching values, so both overloads
    // share one resampler.
    return csvColumnsToMap(wavelengths, std::vector<double>(table.keyBegin(), table.keyEnd()),
                           std::vector<double>(table.begin(), table.end()), step);
}

QMap<double, double> csvColumnsToMap(const QVector<double> &wavelengths, const std::vector<double> &keys,
                                     const std::vector<double> &values, double step)
{
    QMap<double, double> result;
    // Keys and values must pair one to one; keys are taken as ascending, with front() as the low
    // end and back() as the high end.
    if (wavelengths.isEmpty() || keys.empty() || values.size() != keys.size()) {
        qDebug() << "数据长度异常";
        return result;
    }
    const double first = keys.front();
    const double last = keys.back();
    // A table that starts at or above the last pixel covers none of them.
    if (first >= wavelengths.last())
        return result;
    // Refused: a table that misses the device range (one far below it once hung the
    // resampling), non-finite numbers, or a grid too fine to build.
    if (!std::isfinite(first) || !std::isfinite(last) || last < wavelengths.first()
        || !std::isfinite(wavelengths.first()) || !std::isfinite(wavelengths.last())
        || !(step > 0) || (last - first) / step > kMaxGridPoints) {
        qDebug() << "table out of the device range" << first << last;
        return result;
    }
    // A single non-finite value refuses the whole table and leaves the result empty.
    for (double v : values)
        if (!std::isfinite(v))
            return result;
    // Only the grid points nearest the pixels are used: evaluated alone, not the
    // whole grid (half a million points for a 390-5380 nm table).
    const SplineGrid grid(keys, values, step);
    if (grid.size() == 0)
        return result;

    // Every pixel gets an entry, so pixels outside the table's range read 0.
    for (double w : wavelengths)
        result.insert(w, 0.0);
    const int n = wavelengths.size();
    // g and e are the indices found for the low and high ends of the overlap between [first, last]
    // and the pixel range. Example: with pixels from 350 to 1000 nm and a table from 380 to 780
    // nm, the ends searched are 380 and 780, and pixels outside g..e stay 0.
    const int g = binarySearchNearest(wavelengths.constData(), n, std::max(first, wavelengths.first()));
    const int e = binarySearchNearest(wavelengths.constData(), n, std::min(wavelengths.last(), last));
    for (int i = g; i <= e; ++i)
        result[wavelengths[i]] = grid.value(grid.nearest(wavelengths[i]));
    return result;
}

bool fuzzyEqualDigits(float a, float b, int digits)
{
    const float fa = std::fabs(a);
    const float fb = std::fabs(b);
    const float diff = std::fabs(a - b);
    // Two values count as equal when their difference is at most 10^-digits of the smaller
    // magnitude. With digits 2, 500.00 and 500.004 pass (0.4 <= 500), while 500 and 506 fail (600
    // > 500). Two zeros pass. The inputs are floats, so doubles are rounded before the comparison.
    return double(std::min(fa, fb)) >= std::pow(10.0, digits) * double(diff);
}

namespace ReferenceData {

// ---------------------------------------------------------------- .cal files

CalReadStatus readCalFile(const QString &path, QVector<double> *wavelengths,
                          QVector<double> *coefficients, qint64 maxSize)
{
    // Outputs are cleared first, so on any failure the caller sees empty vectors.
    wavelengths->clear();
    coefficients->clear();
    QFile file(path);
    if (!RegularFile::open(file, QIODevice::ReadOnly, maxSize))
        return CalReadStatus::CannotOpen;
    const qint64 size = file.size();
    QDataStream in(&file);

    // Each count must fit in what is left of the file before anything is allocated.
    auto readVector = [&](QVector<double> *out) {
        quint32 n = 0;
        in >> n;
        if (in.status() != QDataStream::Ok)
            return false;
        const qint64 left = size - file.pos();
        // The count is checked in 64 bits before any allocation, and QDataStream stores each
        // double in 8 bytes. Example: in a 100-byte file, 96 bytes remain after the 4-byte count,
        // so at most 12 values are accepted.
        if (qint64(n) * 8 > left)
            return false;
        QVector<double> v(static_cast<int>(n));
        for (quint32 i = 0; i < n; ++i)
            in >> v[int(i)];
        if (in.status() != QDataStream::Ok)
            return false;
        *out = v;
        return true;
    };

    QVector<double> a, b;
    // Both vectors must be non-empty and of equal length, one coefficient per wavelength.
    if (!readVector(&a) || !readVector(&b) || a.size() != b.size() || a.isEmpty())
        return CalReadStatus::Damaged;
    // A wavelength or coefficient that is not a number cannot belong to any device.
    for (int i = 0; i < a.size(); ++i)
        if (!std::isfinite(a[i]) || !std::isfinite(b[i]))
            return CalReadStatus::Damaged;
    *wavelengths = a;
    *coefficients = b;
    return CalReadStatus::Ok;
}

QByteArray encodeCal(const QVector<double> &wavelengths, const QVector<double> &coefficients)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Each QVector is written as a 32-bit count followed by its elements, the layout that
    // readVector expects.
    out << wavelengths << coefficients;
    return bytes;
}

bool writeCalFile(const QString &path, const QVector<double> &wavelengths,
                  const QVector<double> &coefficients)
{
    // Lengths that do not match are refused before the file is touched.
    if (wavelengths.size() != coefficients.size())
        return false;
    return commitBytes(path, encodeCal(wavelengths, coefficients));
}

static QMap<double, double> loadCalFile(const QString &path, bool selected, QStringList *log)
{
    QVector<double> a, b;
    // A chosen file is read for the window: one far larger than any device's table is
    // refused as missing rather than read.
    const CalReadStatus status = readCalFile(path, &a, &b, selected ? RegularFile::kGuiReadLimit : -1);
    if (status == CalReadStatus::CannotOpen) {
        log->append(selected ? "未发现选择的辐射定标系数文件" : "未发现辐射定标系数文件");
        return {};
    }
    // The length is logged only for the default file.
    if (!selected)
        qDebug().noquote() << QString::asprintf("加载辐射定标系数,数据长度:%d", a.size());
    if (status != CalReadStatus::Ok) {
        log->append(selected ? "选择的辐射定标系数错误" : "辐射定标系数错误");
        return {};
    }
    // Repeated wavelengths stay separate entries, so a pixel-count check sees them.
    QMultiMap<double, double> table;
    for (int i = 0; i < a.size(); ++i)
        table.insert(a[i], b[i]);
    log->append(selected ? "已加载选择的辐射定标系数" : "已加载辐射定标系数");
    return table;
}

QMap<double, double> loadCalibration(QStringList *log)
{
    return loadCalFile(AppPaths::configFile(kCalibrationFile), false, log);
}

QMap<double, double> loadSelectedCalibration(const QString &path, QStringList *log)
{
    return loadCalFile(path, true, log);
}

// Index of the first key that does not match its pixel, or -1.
static int firstMismatch(const QList<double> &keys, const QVector<double> &wavelengths)
{
    // Compares index by index. Keys come from a QMap in ascending order, so the pixels must be
    // listed in that same order. Only the first keys.size() pixels are read, so callers check the
    // sizes first.
    for (int i = 0; i < keys.size(); ++i)
        if (!fuzzyEqualDigits(float(keys[i]), float(wavelengths[i]), 2))
            return i;
    return -1;
}

QMap<double, double> checkCalibration(const QMap<double, double> &table,
                                      const QVector<double> &wavelengths, QStringList *log)
{
    // A repeated wavelength adds an entry to the table, so it also fails this size check.
    if (table.size() != wavelengths.size()) {
        log->append("辐射校准系数文件异常");
        return {};
    }
    const QList<double> keys = table.keys();
    const int bad = firstMismatch(keys, wavelengths);
    if (bad >= 0) {
        qDebug().noquote() << QString::asprintf("[%d]:%0.2f---%0.2f", bad, keys[bad], wavelengths[bad]);
        log->append("辐射校准系数文件不属该设备");
        return {};
    }
    // The table is returned unchanged; an empty map means refusal.
    return table;
}

// ------------------------------------------------------- dark / reference

QString spectrumFileName(SpectrumKind kind)
{
    return kind == SpectrumKind::Dark ? "dark.csv" : "reference.csv";
}

static QString loadFailedMessage(SpectrumKind kind)
{
    return kind == SpectrumKind::Dark ? "加载暗背景数据文件错误" : "加载白参考数据文件错误";
}

SpectrumFile loadSpectrumFile(SpectrumKind kind, const QVector<double> &wavelengths,
                              QStringList *log)
{
    SpectrumFile result;
    const CsvTable table = readCsv(AppPaths::configFile(spectrumFileName(kind)));
    // A missing file, or a first line without exactly two fields, returns an unloaded result and
    // logs nothing.
    if (table.isEmpty() || table[0].size() != 2)
        return result;

    // The first line holds the integration time, the others a pixel each.
    if (!rowsHaveFields(table, 2, 1)) {
        log->append(loadFailedMessage(kind));
        return result;
    }
    QVector<double> fileWavelengths, values;
    fileWavelengths.reserve(table.size() - 1);
    values.reserve(table.size() - 1);
    for (int r = 1; r < table.size(); ++r) {
        const CsvTable::Row row = table[r];
        const double w = row[0];
        const double v = row[1];
        if (!std::isfinite(w) || !std::isfinite(v)) {
            log->append(loadFailedMessage(kind));
            return result;
        }
        fileWavelengths.append(w);
        values.append(v);
    }
    // The file must hold one row per pixel, and each row's wavelength must then match its pixel
    // under fuzzyEqualDigits.
    if (fileWavelengths.size() != wavelengths.size()) {
        log->append(loadFailedMessage(kind));
        return result;
    }
    for (int i = 0; i < wavelengths.size(); ++i) {
        if (!fuzzyEqualDigits(float(fileWavelengths[i]), float(wavelengths[i]), 2)) {
            // Only a dark-file mismatch gets the detailed debug lines; both kinds log the same
            // failure message.
            if (kind == SpectrumKind::Dark) {
                qDebug().noquote() << QString::asprintf(
                    "[%s] 当前设备波长:%0.6f, 暗背景数据文件数据波长:%0.6f", qPrintable(now()),
                    wavelengths[i], fileWavelengths[i]);
                qDebug().noquote() << QString::asprintf("[%s] 暗背景历史数据文件错误,此文件不属于该设备",
                                                        qPrintable(now()));
            }
            log->append(loadFailedMessage(kind));
            return result;
        }
    }
    result.loaded = true;
    result.values = values;
    // The integration time is the header line's second field; its first field is never read.
    result.integrationTime = table[0][1];
    log->append(kind == SpectrumKind::Dark ? "已加载暗背景数据文件" : "已加载白参考数据文件");
    return result;
}

SaveStatus writeSpectrumFile(const QString &path, const QVector<double> &wavelengths,
                             QVector<double> values, double panelIntegrationTime)
{
    if (wavelengths.isEmpty())
        return SaveStatus::NoWavelengths;
    // When no values are given, one zero per pixel is written.
    if (values.isEmpty())
        values.fill(0.0, wavelengths.size());
    QByteArray text;
    text.reserve(wavelengths.size() * 24 + 32);
    // The integration time is rounded to whole units, so 12.6 is written as "13". Wavelengths and
    // values keep six significant digits, so 1234.5678 becomes 1234.57. A pixel beyond the end of
    // values is written as 0.
    text += "integration_time," + QString::number(panelIntegrationTime, 'f', 0).toLatin1() + "\n";
    for (int i = 0; i < wavelengths.size(); ++i) {
        const double v = i < values.size() ? values[i] : 0.0;
        text += QByteArray::number(wavelengths[i], 'g', 6);
        text += ',';
        text += QByteArray::number(v, 'g', 6);
        text += '\n';
    }
    return commitBytes(path, text) ? SaveStatus::Saved : SaveStatus::WriteFailed;
}

SaveStatus saveSpectrumFile(SpectrumKind kind, const QVector<double> &wavelengths,
                            QVector<double> values, double panelIntegrationTime)
{
    return writeSpectrumFile(AppPaths::configFile(spectrumFileName(kind)), wavelengths, values,
                             panelIntegrationTime);
}

QString savedStatusText(SpectrumKind kind)
{
    return kind == SpectrumKind::Dark ? "暗背景数据已保存..." : "白参考数据已保存...";
}

QString saveFailedMessage(SpectrumKind kind)
{
    return kind == SpectrumKind::Dark ? "保存暗背景文件错误" : "保存白参考文件错误";
}

QString capturedMessage(SpectrumKind kind)
{
    return kind == SpectrumKind::Dark ? "暗背景已采集" : "白参考已采集";
}

CaptureOutcome captureSpectrum(SpectrumKind kind, SpectrumCommon::device_info *info,
                               double panelIntegrationTime)
{
    CaptureOutcome out;
    if (kind == SpectrumKind::Dark)
        qDebug().noquote() << QString::asprintf("<%s>获取暗背景",
                                                info ? qPrintable(info->serial_number) : "");
    if (!info) {
        out.status = CaptureOutcome::NoDevice;
        out.systemLog.append(kind == SpectrumKind::Dark ? "未发现光谱仪设备,暗背景未采集"
                                                        : "未发现光谱仪设备,白参考未采集");
        return out;
    }
    if (info->raw_spectrum.isEmpty()) {
        out.status = CaptureOutcome::NoSpectrum;
        out.systemLog.append("未发现光谱数据");
        return out;
    }
    // The device state is updated before the save, so the captured spectrum is in use even when
    // the file write fails.
    if (kind == SpectrumKind::Dark) {
        info->dark = info->raw_spectrum;
        info->dark_integration_time = panelIntegrationTime;
    } else {
        info->reference = info->raw_spectrum;
        info->reference_integration_time = panelIntegrationTime;
    }
    out.deviceLog.append(capturedMessage(kind));
    // The raw spectrum is saved against the device's own wavelengths; when the device has none,
    // the result is NoWavelengths.
    const SaveStatus saved = saveSpectrumFile(kind, info->wavelengths, info->raw_spectrum,
                                              panelIntegrationTime);
    // Each SaveStatus maps to one CaptureOutcome status; deviceLog already holds the captured
    // message whatever the save result.
    switch (saved) {
    case SaveStatus::Saved: out.status = CaptureOutcome::Saved; break;
    case SaveStatus::NoWavelengths: out.status = CaptureOutcome::NoWavelengths; break;
    case SaveStatus::WriteFailed: out.status = CaptureOutcome::SaveFailed; break;
    }
    return out;
}

// ------------------------------------------------------- colour tables

QMap<double, double> loadLuminousEfficiency(const QVector<double> &wavelengths, QStringList *log)
{
    const CsvTable table = readCsv(AppPaths::configFile("luminous efficiency.csv"));
    // A first line without exactly two fields returns an empty map and logs nothing; the other
    // colour loaders behave the same way for their own field counts.
    if (table.isEmpty() || table[0].size() != 2)
        return {};
    if (!rowsHaveFields(table, 2)) {
        qDebug() << "luminous efficiency table has short rows";
        return {};
    }
    std::vector<double> keys;
    std::vector<int> rows;
    QMap<double, double> result;
    // The sorted path avoids a map node per row and fails only on a NaN key, in which case the
    // rows go through a QMap instead. Both paths resample on a 0.01 nm grid.
    if (rowsByKey(table, &keys, &rows)) {
        result = csvColumnsToMap(wavelengths, keys, columnOf(table, rows, 1), 0.01);
    } else {
        QMap<double, double> v;
        for (int r = 0; r < table.size(); ++r)
            v.insert(table[r][0], table[r][1]);
        result = csvColumnsToMap(wavelengths, v, 0.01);
    }
    log->append(result.isEmpty() ? "加载光谱光视效能文件错误" : "已加载光谱光视效能文件");
    return result;
}

bool loadColorObserver(const QVector<double> &wavelengths, ObserverTables *out, QStringList *log)
{
    const CsvTable table = readCsv(AppPaths::configFile("1931 col observer.csv"));
    if (table.isEmpty() || table[0].size() != 4)
        return false;
    if (!rowsHaveFields(table, 4)) {
        qDebug() << "observer table has short rows";
        return false;
    }
    ObserverTables tables;
    std::vector<double> keys;
    std::vector<int> rows;
    if (rowsByKey(table, &keys, &rows)) {
        // All three columns share the same sorted keys and the same choice of row per key.
        tables.x = csvColumnsToMap(wavelengths, keys, columnOf(table, rows, 1), 0.01);
        tables.y = csvColumnsToMap(wavelengths, keys, columnOf(table, rows, 2), 0.01);
        tables.z = csvColumnsToMap(wavelengths, keys, columnOf(table, rows, 3), 0.01);
    } else {
        QMap<double, double> x, y, z;
        for (int r = 0; r < table.size(); ++r) {
            const CsvTable::Row row = table[r];
            const double w = row[0];
            x.insert(w, row[1]);
            y.insert(w, row[2]);
            z.insert(w, row[3]);
        }
        tables.x = csvColumnsToMap(wavelengths, x, 0.01);
        tables.y = csvColumnsToMap(wavelengths, y, 0.01);
        tables.z = csvColumnsToMap(wavelengths, z, 0.01);
    }
    // out is written only when all three resampled tables are non-empty; on failure it is left
    // untouched.
    if (tables.x.isEmpty() || tables.y.isEmpty() || tables.z.isEmpty()) {
        log->append("加载颜色测量文件错误");
        return false;
    }
    *out = tables;
    log->append("已加载颜色测量文件");
    return true;
}

void splitColorStandard(ColorStandard *s)
{
    s->slope_xy_380_477.clear();
    s->slope_xy_569_579.clear();
    s->slope_xy_other.clear();
    // The ranges are inclusive and tested in order, so each entry lands in exactly one of its
    // three parts. Example: 477 nm goes to slope_xy_380_477 and, in the second split, to
    // slope_yx_476_494; 578 nm goes to slope_xy_569_579 and to slope_yx_578_699.
    for (auto it = s->slope_xy_all.cbegin(); it != s->slope_xy_all.cend(); ++it) {
        const double w = it.key();
        if (w >= 380 && w <= 477)
            s->slope_xy_380_477.insert(w, it.value());
        else if (w >= 569 && w <= 579)
            s->slope_xy_569_579.insert(w, it.value());
        else
            s->slope_xy_other.insert(w, it.value());
    }
    s->slope_yx_476_494.clear();
    s->slope_yx_578_699.clear();
    s->slope_yx_other.clear();
    for (auto it = s->slope_yx_all.cbegin(); it != s->slope_yx_all.cend(); ++it) {
        const double w = it.key();
        if (w >= 476 && w <= 494)
            s->slope_yx_476_494.insert(w, it.value());
        else if (w >= 578 && w <= 699)
            s->slope_yx_578_699.insert(w, it.value());
        else
            s->slope_yx_other.insert(w, it.value());
    }
}

bool loadColorStandard(ColorStandard *out, QStringList *log)
{
    const CsvTable table = readCsv(AppPaths::configFile("color standard result.csv"));
    if (table.isEmpty() || table[0].size() != 3)
        return false;
    if (!rowsHaveFields(table, 3)) {
        qDebug() << "colour standard table has short rows";
        return false;
    }
    ColorStandard s;
    // A repeated wavelength keeps the later row's slopes, because QMap::insert replaces the
    // earlier value.
    for (int r = 0; r < table.size(); ++r) {
        const CsvTable::Row row = table[r];
        const double w = row[0];
        // One non-finite field refuses the whole table and leaves out untouched.
        if (!std::isfinite(w) || !std::isfinite(row[1])
            || !std::isfinite(row[2])) {
            log->append("加载颜色测量标准文件错误");
            return false;
        }
        s.slope_xy_all.insert(w, row[1]);
        s.slope_yx_all.insert(w, row[2]);
    }
    splitColorStandard(&s);
    *out = s;
    log->append("已加载颜色测量标准文件");
    return true;
}

void applyColorStandard(const ColorStandard &s, SpectrumCommon::device_info *info)
{
    // All eight maps are copied, so an empty ColorStandard clears the device's maps.
    info->slope_xy_all = s.slope_xy_all;
    info->slope_xy_380_477 = s.slope_xy_380_477;
    info->slope_xy_569_579 = s.slope_xy_569_579;
    info->slope_xy_other = s.slope_xy_other;
    info->slope_yx_all = s.slope_yx_all;
    info->slope_yx_476_494 = s.slope_yx_476_494;
    info->slope_yx_578_699 = s.slope_yx_578_699;
    info->slope_yx_other = s.slope_yx_other;
}

StartupTables loadAll(SpectrumCommon::device_info *info)
{
    StartupTables t;
    const QVector<double> w = info->wavelengths;

    // When the load or the check fails, the table is empty and the device's calibration becomes an
    // empty vector.
    t.calibrationTable = checkCalibration(loadCalibration(&t.log), w, &t.log);
    // values() come in ascending key order, so index i matches pixel i whenever the check passed.
    info->calibration = t.calibrationTable.values().toVector();

    t.luminousEfficiencyTable = loadLuminousEfficiency(w, &t.log);
    if (t.luminousEfficiencyTable.isEmpty())
        qDebug() << "luminous efficiency error";
    info->luminous_efficiency = t.luminousEfficiencyTable.values().toVector();

    // The return values are ignored. On failure, t.observer and t.colorStandard stay
    // default-constructed, and their empty maps are still copied to the device below.
    loadColorObserver(w, &t.observer, &t.log);
    loadColorStandard(&t.colorStandard, &t.log);
    info->observer_x = t.observer.x.values().toVector();
    info->observer_y = t.observer.y.values().toVector();
    info->observer_z = t.observer.z.values().toVector();
    applyColorStandard(t.colorStandard, info);

    // Unlike the tables above, dark and reference data replace the device's data only when loaded,
    // so an earlier capture survives a missing file.
    const SpectrumFile dark = loadSpectrumFile(SpectrumKind::Dark, w, &t.log);
    if (dark.loaded) {
        info->dark = dark.values;
        info->dark_integration_time = dark.integrationTime;
        t.darkLoaded = true;
    }
    const SpectrumFile reference = loadSpectrumFile(SpectrumKind::Reference, w, &t.log);
    if (reference.loaded) {
        info->reference = reference.values;
        info->reference_integration_time = reference.integrationTime;
        t.referenceLoaded = true;
    }
    return t;
}

// ------------------------------------------------------- calibration import

bool replaceCalibrationFile(const QString &source, QString target, bool overwrite)
{
    // Only the target is converted to forward slashes before the comparison; copying a file onto
    // itself does nothing and reports success.
    target.replace('\\', '/');
    if (source == target)
        return true;
    QFile in(source);
    if (!in.exists())
        return false;
    // An existing target is kept unless overwrite is set.
    if (QFileInfo::exists(target) && !overwrite)
        return false;
    if (!RegularFile::open(in, QIODevice::ReadOnly, RegularFile::kGuiReadLimit))
        return false;
    const QByteArray bytes = in.readAll();
    // A read error stops the import before the target is touched.
    if (in.error() != QFile::NoError)
        return false;
    return commitBytes(target, bytes);
}

ImportOutcome importCalibrationFrom(const QString &path, const QVector<double> &wavelengths)
{
    ImportOutcome out;
    const QMap<double, double> table = loadSelectedCalibration(path, &out.log);
    // Validation happens before any copying, so a rejected file leaves the configured calibration
    // in place; the size check also catches repeated wavelengths.
    if (table.isEmpty() || table.size() != wavelengths.size()) {
        out.log.append("选择的辐射校准系数文件异常");
        return out;
    }
    const QList<double> keys = table.keys();
    const int bad = firstMismatch(keys, wavelengths);
    if (bad >= 0) {
        qDebug().noquote() << QString::asprintf("[%d]:%0.2f---%0.2f", bad, keys[bad], wavelengths[bad]);
        out.log.append("选择的辐射校准系数文件不属该设备");
        return out;
    }
    if (!replaceCalibrationFile(path, AppPaths::configFile(kCalibrationFile), true)) {
        out.log.append("拷贝辐射校准系数文件异常");
        return out;
    }
    out.log.append("拷贝辐射校准系数文件完成");
    // The calibration handed back comes from the validated table, in ascending wavelength order.
    out.calibration = table.values().toVector();
    out.ok = true;
    out.log.append("辐射校准系数文件已更新");
    return out;
}

ImportOutcome importCalibrationFile(const QVector<double> &wavelengths)
{
    const QFileInfo existing(AppPaths::configFile(kCalibrationFile));
    // Confirmation is asked only when a calibration file already exists; Cancel, or closing the
    // box, returns a default outcome with nothing logged.
    if (existing.isFile()) {
        const QMessageBox::StandardButton answer = UiSeam::messageBox(
            UiSeam::BoxKind::Warning, nullptr, "加载辐射定标文件",
            "辐射定标文件已存在\r\n替换已有辐射定标文件?", QMessageBox::Ok | QMessageBox::Cancel,
            QMessageBox::Cancel,
            {{QMessageBox::Ok, "确定", QMessageBox::AcceptRole},
             {QMessageBox::Cancel, "取消", QMessageBox::RejectRole}});
        if (answer != QMessageBox::Ok)
            return {};
    }
    const QString path = UiSeam::getOpenFileName(nullptr, "选择辐射定标文件", AppPaths::root(),
                                                 "辐射定标文件 (*.cal)");
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty()) {
        ImportOutcome out;
        out.log.append("未选择辐射校准系数文件");
        return out;
    }
    return importCalibrationFrom(path, wavelengths);
}

} // namespace ReferenceData
