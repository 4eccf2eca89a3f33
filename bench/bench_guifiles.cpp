// Files the GUI thread reads whole for the window, at the largest size accepted
// (RegularFile::kGuiReadLimit), each in a process of its own:
//   guifile_preview_ms / _peak_mb   history dialog: a click on the file's row (read and
//                                    plot the preview)
//   guifile_open_ms / _peak_mb      history dialog: 打开 with the file selected (read the
//                                    table, hand it on)
//   guifile_csv_import_ms / _peak_mb   coefficient table page: import of a CSV
//   guifile_cal_import_ms / _peak_mb   coefficient table page: import of a .cal
// _ms is the wall time of the action; _peak_mb the peak resident memory of the whole
// process (VmHWM: the program's own libraries, fonts and widgets included, about
// 40 MB before any file), so what a user's machine needs at most.
//
// Each file is of the costliest shape a file of that size can have, as far as
// tried: for the preview, the shortest lines that still make a point ("," reads as
// wavelength 0, value 0), which gives the most points to keep and plot; for 打开,
// the shortest lines with a new wavelength each ("123456,"), which gives the most
// table entries; for the CSV, the shortest lines that still make a row (",": two
// empty fields), which gives the most table rows; for the .cal, the most pairs that
// fit.
#include "procstatus.h"

#include "acquisition/radiometriccalibrationinfoform.h"
#include "acquisition/informationtableview.h"
#include "common/regularfile.h"
#include "common/uiseam.h"
#include "mainwindow/referencedata.h"
#include "spectrumview/openfiledialog.h"
#include "spectrumview/spectrumfiles.h"

#include <QApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <qcustomplot.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Lines `line(i)` for i = 0, 1, ... after `head` while they fit in `size` bytes; the
// rest is filled with blanks in front of the last line's value (a blank does not
// change the number), so the file is exactly `size` bytes. `count` gets the lines.
QByteArray filled(QByteArray head, qint64 size, const std::function<QByteArray(int)> &line,
                  int *count)
{
    QByteArray bytes = std::move(head);
    bytes.reserve(int(size));
    int i = 0;
    QByteArray last;
    for (;; ++i) {
        const QByteArray next = line(i);
        if (bytes.size() + next.size() > size)
            break;
        bytes += next;
        last = next;
    }
    const int missing = int(size - bytes.size());
    const int comma = last.indexOf(',');
    bytes.insert(bytes.size() - last.size() + comma + 1, QByteArray(missing, ' '));
    *count = i;
    return bytes;
}

// Runs `action` in a child process with its own QApplication and prints its figures.
void measure(const char *name, const std::function<bool(QElapsedTimer *)> &action, int argc,
             char **argv)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        QApplication app(argc, argv);
        QElapsedTimer timer;
        const bool ok = action(&timer);
        const double ms = timer.nsecsElapsed() / 1e6;
        const double peak = statusBytes("VmHWM:") / (1024.0 * 1024.0);
        if (!ok) {
            std::fprintf(stderr, "%s: the file was not read as expected\n", name);
            std::fflush(stderr);
            std::_Exit(1);
        }
        std::printf("%s_ms: %.1f ms\n", name, ms);
        std::printf("%s_peak_mb: %.1f MB\n", name, peak);
        std::fflush(stdout);
        std::_Exit(0);
    }
    if (child > 0)
        waitpid(child, nullptr, 0);
}

// A history dialog listing `folder`, shown as the program shows it.
OpenFileDialog *historyDialog(const QString &folder)
{
    auto *dialog = new OpenFileDialog(nullptr, 0);
    dialog->resize(720, 483);
    dialog->show();
    QApplication::processEvents();
    UiSeam::setFileHandler([folder](const UiSeam::FileRequest &) { return folder; });
    dialog->findChild<QPushButton *>(QStringLiteral("pushButtonFilePathBrowse"))->click();
    UiSeam::setFileHandler(nullptr);
    QApplication::processEvents();
    return dialog;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const qint64 limit = RegularFile::kGuiReadLimit;
    QTemporaryDir previewFolder;
    QTemporaryDir openFolder;
    QTemporaryDir tables;

    const QByteArray head = SpectrumFiles::singleSpectrumText(
        QStringLiteral("BIG"), QDateTime::currentDateTime(), {}, {});
    int previewPoints = 0;
    const QByteArray previewFile = filled(head, limit, [](int) { return QByteArray(",\n"); },
                                          &previewPoints);
    int openPoints = 0;
    const QByteArray openFile = filled(
        head, limit, [](int i) { return QByteArray::number(100000 + i) + ",\n"; }, &openPoints);
    int rows = 0;
    const QByteArray csv = filled(QByteArray(), limit, [](int) { return QByteArray(",\n"); }, &rows);
    const QString csvPath = tables.filePath(QStringLiteral("big.csv"));
    // 8 bytes of counts, 16 per pair.
    const int pairs = int((limit - 8) / 16);
    const QString calPath = tables.filePath(QStringLiteral("big.cal"));
    {
        QVector<double> w(pairs), c(pairs);
        for (int i = 0; i < pairs; ++i) {
            w[i] = 300.0 + i * 0.001;
            c[i] = 1e-3 + i * 1e-9;
        }
        if (!writeFile(previewFolder.filePath(QStringLiteral("big.sc")), previewFile)
            || !writeFile(openFolder.filePath(QStringLiteral("big.sc")), openFile)
            || !writeFile(csvPath, csv)
            || !writeFile(calPath, ReferenceData::encodeCal(w, c))) {
            std::fprintf(stderr, "cannot write the files\n");
            return 1;
        }
    }

    measure("guifile_preview", [&](QElapsedTimer *timer) {
        OpenFileDialog *dialog = historyDialog(previewFolder.path());
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tableWidgetFilteredFiles"));
        timer->start();
        emit table->cellClicked(0, 0);
        QApplication::processEvents(); // the plot's repaint
        return dialog->findChild<QCustomPlot *>(QStringLiteral("widgetPlot"))->graph(0)->dataCount()
               == previewPoints;
    }, argc, argv);

    measure("guifile_open", [&](QElapsedTimer *timer) {
        OpenFileDialog *dialog = historyDialog(openFolder.path());
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tableWidgetFilteredFiles"));
        table->selectAll();
        int got = -1;
        QObject::connect(dialog, &OpenFileDialog::openedFile,
                         [&](QMap<QString, QMap<double, double>> files) {
                             got = files.value(QStringLiteral("big.sc")).size();
                         });
        QPushButton *ok = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                              ->button(QDialogButtonBox::Ok);
        timer->start();
        ok->click();
        QApplication::processEvents();
        return got == openPoints;
    }, argc, argv);

    measure("guifile_csv_import", [&](QElapsedTimer *timer) {
        RadiometricCalibrationInfoForm page;
        page.resize(1100, 700);
        page.show();
        QApplication::processEvents();
        timer->start();
        const bool ok = page.importFile(csvPath);
        QApplication::processEvents(); // the table's repaint
        return ok && page.model()->rowCount() == rows;
    }, argc, argv);

    measure("guifile_cal_import", [&](QElapsedTimer *timer) {
        RadiometricCalibrationInfoForm page;
        page.resize(1100, 700);
        page.show();
        QApplication::processEvents();
        timer->start();
        const bool ok = page.importFile(calPath);
        QApplication::processEvents();
        return ok && page.model()->rowCount() == pairs;
    }, argc, argv);
    return 0;
}
