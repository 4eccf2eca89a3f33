/*
 * Exports the life-test samples of every watched point to a CSV file in the experiment's data
 * folder. exportLifeTestData checks there is something to save, opens a file-name dialog, and
 * captures the experiment folder and export time. The dialog's fileNameChanged signal drives
 * saveLifeTestCsv, which re-checks the points, makes the data folder, builds the text with
 * lifeTestRecordText and replaces the file. Without a main window, experimentOverride and
 * settingsOverride stand in for the folder and the acquisition settings.
 */
#include "lifetest/ledlifetestform.h"
#include "ui_ledlifetestform.h"

#include "acquisition/spectrumdevicepanelform.h"
#include "common/appclock.h"
#include "common/filenamedialog.h"
#include "common/filereplace.h"
#include "common/streamnumber.h"
#include "mainwindow/mainwindow.h"

#include <QDir>
#include <QStatusBar>
#include <QTextStream>

#include <charconv>
#include <cmath>

namespace {

// Drops the fraction of the seconds, then renders that UTC instant in local time.
QString sampleDate(double seconds)
{
    const quint32 whole = static_cast<quint32>(static_cast<qint64>(seconds));
    return QDateTime::fromSecsSinceEpoch(whole, Qt::UTC)
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// 24 chars hold any qint64 in decimal (at most 19 digits and a sign), so to_chars has room here.
void appendInteger(QByteArray &out, qint64 v)
{
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, int(r.ptr - buffer));
}

} // namespace

QString LEDLifeTestForm::experimentFolder() const
{
    return mainWindow ? mainWindow->experimentPath() : experimentOverride;
}

// problem is written only on failure and must then point to a string. Only the last level, data,
// is created, and with mkdir.
QString LEDLifeTestForm::dataFolderIn(const QString &experiment, QString *problem)
{
    // A gone experiment folder is not made again (nor one at the root for an empty path).
    if (experiment.isEmpty() || !QDir(experiment).exists()) {
        *problem = QStringLiteral("未发现工程文件夹");
        return QString();
    }
    const QString dataDir = experiment + QStringLiteral("/data");
    if (!QDir(dataDir).exists() && !QDir().mkdir(dataDir)) {
        *problem = QStringLiteral("创建数据文件夹失败");
        return QString();
    }
    return dataDir;
}

LEDLifeTestForm::AcquisitionSettings LEDLifeTestForm::acquisitionSettings() const
{
    AcquisitionSettings a;
    // settingsOverride wins when marked present or when there is no main window. Otherwise the
    // active device's panel supplies the values; with no active entry or panel, present stays
    // false and the CSV leaves those fields empty.
    if (settingsOverride.present || !mainWindow)
        return settingsOverride;
    if (MainWindow::device_entry *entry = mainWindow->activatedDeviceEntry()) {
        if (entry->panel) {
            a.present = true;
            a.integrationTime = entry->panel->integrationTime();
            a.averaging = entry->panel->averagingTime();
            a.smoothing = entry->panel->smoothingTime();
        }
    }
    return a;
}

void LEDLifeTestForm::exportLifeTestData()
{
    if (watchedPoints.isEmpty()) {
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber, QStringLiteral("未发现监测点"));
        return;
    }
    // Only the first point in map order (sorted by name) is checked for samples, since its samples
    // drive the rows of the CSV.
    if (watchedPoints.constBegin()->samples.isEmpty()) {
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber, QStringLiteral("未发现监测数据"));
        return;
    }
    const QDateTime now = AppClock::now();
    const QDate d = now.date();
    const QTime t = now.time();
    // Fourteen digits: the year, then zero-padded month, day, hour, minute and second, passed with
    // the prefix to the dialog.
    const QString stamp = QStringLiteral("%1%2%3%4%5%6")
                              .arg(d.year())
                              .arg(d.month(), 2, 10, QLatin1Char('0'))
                              .arg(d.day(), 2, 10, QLatin1Char('0'))
                              .arg(t.hour(), 2, 10, QLatin1Char('0'))
                              .arg(t.minute(), 2, 10, QLatin1Char('0'))
                              .arg(t.second(), 2, 10, QLatin1Char('0'));
    const QString prefix = serialNumber + QStringLiteral("-led-life-test-");
    auto *dialog = new FileNameDialog(stamp, prefix);
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_ShowModal, true);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(QStringLiteral("保存时序数据"));
    // This flag set is replaced by the next call.
    dialog->setWindowFlags(Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // A drawer means nothing on X11: a plain modal dialog.
    dialog->setWindowFlags(Qt::Dialog);
    // The dialog deletes itself on close, and since it is the connection's context, that also ends
    // the connection.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    // Folder and time are fixed here, so a save uses their values from when the dialog opened; the
    // settings, by contrast, are read at save time.
    ExportRecord record{experimentFolder(), this, now};
    connect(dialog, &FileNameDialog::fileNameChanged, dialog,
            [this, record](QString fileName) { saveLifeTestCsv(record, fileName); });
}

// Needs a non-empty points map whose first point has at least one sample, as both callers check.
// Header lines come first, then one row per sample of the first point.
QByteArray LEDLifeTestForm::lifeTestRecordText(const QString &serialNumber,
                                               const QDateTime &exportTime,
                                               const AcquisitionSettings &settings,
                                               const QMap<QString, WatchedPoint> &points)
{
    QString text;
    QTextStream out(&text);
    // The C locale keeps '.' as the decimal point, with no digit grouping, in the header numbers.
    out.setLocale(QLocale::c());
    const WatchedPoint &first = *points.constBegin();
    out << "Timestamp:," << exportTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) << '\n';
    out << "Serial number:," << serialNumber << '\n';
    out << "Integral time(ms):,";
    if (settings.present)
        out << QString::asprintf("%f", settings.integrationTime);
    out << '\n' << "Average time:,";
    if (settings.present)
        out << settings.averaging;
    out << '\n' << "Smooth time:,";
    if (settings.present)
        out << settings.smoothing;
    out << '\n';
    out << "Start time:," << sampleDate(first.samples.first().time) << '\n';
    out << "End time:," << sampleDate(first.samples.last().time) << '\n';

    // Each metric gets one column per point in map order, each followed by a comma, and groups are
    // split by an extra empty column. For points A and B:
    // A-Luminance,B-Luminance,,A-Radiance,B-Radiance,,A-EQE,B-EQE, and the rows below follow this
    // layout.
    out << "SecondPassed(s),Voltage(V),Current(mA),Area(mm^2),";
    for (const WatchedPoint &p : points)
        out << p.caption << "-Luminance,";
    out << ',';
    for (const WatchedPoint &p : points)
        out << p.caption << "-Radiance,";
    out << ',';
    for (const WatchedPoint &p : points)
        out << p.caption << "-EQE,";
    out << '\n';

    // The stream buffers its output, so it is flushed before text is read; rows are then appended
    // as bytes directly.
    out.flush();
    QByteArray bytes = text.toUtf8();

    // Per point, the index of its sample of the row's tick (same time), or -1.
    const int n = points.size();
    QVector<const WatchedPoint *> ordered;
    ordered.reserve(n);
    for (const WatchedPoint &p : points)
        ordered << &p;
    QVector<int> cursor(n, 0);
    QVector<int> match(n, -1);
    // A per-row size guess that only affects allocation.
    bytes.reserve(bytes.size() + first.samples.size() * (40 + 36 * n));
    const qint64 start = static_cast<qint64>(first.samples.first().time);
    // Each other point is walked with a cursor that only moves forward, so every sample vector
    // must be in ascending time. A match needs an exactly equal time and consumes that sample, so
    // equal times pair one to one. E.g. first at 0,1,2 and another at 1,2: row 0 leaves that
    // point's cells empty, and rows 1 and 2 take its samples 0 and 1.
    for (int i = 0; i < first.samples.size(); ++i) {
        const LifeTestSample &s = first.samples.at(i);
        for (int k = 0; k < n; ++k) {
            if (ordered[k] == &first) {
                match[k] = i;
                continue;
            }
            const QVector<LifeTestSample> &other = ordered[k]->samples;
            int &c = cursor[k];
            while (c < other.size() && other.at(c).time < s.time)
                ++c;
            match[k] = (c < other.size() && other.at(c).time == s.time) ? c++ : -1;
        }
        // Elapsed whole seconds: both times are truncated before subtracting, so 10.9 after a
        // start of 0.5 gives 10.
        appendInteger(bytes, static_cast<qint64>(s.time) - start);
        bytes.append(',');
        StreamNumber::appendGeneral(bytes, s.voltage);
        bytes.append(',');
        // Current is stored in A and written in mA, matching the header.
        StreamNumber::appendGeneral(bytes, s.current * 1000.0);
        bytes.append(',');
        // Every row carries the first point's area.
        StreamNumber::appendGeneral(bytes, first.area);
        bytes.append(',');
        for (double LifeTestSample::*field :
             {&LifeTestSample::luminance, &LifeTestSample::radiance, &LifeTestSample::eqe}) {
            // The comma before the radiance and EQE groups makes the header's empty separator
            // column.
            if (field != &LifeTestSample::luminance)
                bytes.append(',');
            for (int k = 0; k < n; ++k) {
                // An unmatched point leaves an empty cell but still writes its comma.
                if (match[k] >= 0)
                    StreamNumber::appendGeneral(bytes, ordered[k]->samples.at(match[k]).*field);
                bytes.append(',');
            }
        }
        bytes.append('\n');
    }
    return bytes;
}

void LEDLifeTestForm::saveLifeTestCsv(ExportRecord record, QString fileName)
{
    QString problem;
    const QString dataDir = dataFolderIn(record.experimentPath, &problem);
    if (dataDir.isEmpty()) {
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber, problem);
        return;
    }
    // Points may have been removed while the dialog was open, so the checks are repeated here.
    if (watchedPoints.isEmpty() || watchedPoints.constBegin()->samples.isEmpty()) {
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber, QStringLiteral("未发现监测数据"));
        return;
    }
    const QByteArray content = lifeTestRecordText(serialNumber, record.exportTime,
                                                  acquisitionSettings(), watchedPoints);
    // Written beside and renamed: the old file stays unless the new one is whole.
    if (!FileReplace::replaceContents(QStringLiteral("%1/%2.csv").arg(dataDir, fileName), content)) {
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber,
                        QStringLiteral("LED寿命测试数据保存失败"));
        return;
    }
    // The two-second success message shows only when a main window with a status bar exists.
    if (mainWindow && mainWindow->mainStatusBar())
        mainWindow->mainStatusBar()->showMessage(QStringLiteral("LED寿命测试数据已保存..."), 2000);
}
