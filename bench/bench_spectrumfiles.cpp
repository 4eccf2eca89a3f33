// Spectrum files of a 3648-pixel record.
// autosave_write_ms: one periodic auto-save (precisions 3) into a tmpfs folder,
// median; xlsx_all_modes_ms: one all-modes workbook through the spreadsheet
// layer, median; export_gui_gap_ms: while that export runs through the view's
// handler, the longest gap between two ticks of a 5 ms timer in the GUI thread.
#include "common/uiseam.h"
#include "spectrumview/spectrumwidgetform.h"
#include "spectrumview/spectrumworkbooks.h"
#include "tests/spectrumview/syntheticspectrum.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

// Takes the vector by value, so sorting leaves the caller's samples as they were; for an even
// count it returns the upper of the two middle values, e.g. 60 samples give index 30, the 31st
// smallest.
static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char **argv)
{
    // The offscreen platform is set only when none is chosen, so a run can still ask for a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QVector<double> wl = SyntheticSpectrum::wavelengths(3648);
    SpectrumCommon::device_info info = SyntheticSpectrum::record(wl, {}, 0.8);
    // Each mode's series gets the scope's values, so every series handed to the view carries the
    // same 3648 points.
    info.scope_dark = info.scope;
    info.absorbance = info.scope;
    info.transmission = info.scope;
    info.reflection = info.scope;
    info.power = info.scope;
    SpectrumWidgetForm view(nullptr, QStringLiteral("SIM0001"), QStringLiteral("光谱"), wl);
    // A direct call runs onUpdateData before the next line, so the view holds this record before
    // any timing starts.
    QMetaObject::invokeMethod(&view, "onUpdateData", Qt::DirectConnection,
                              Q_ARG(SpectrumCommon::device_info, info));

    // Auto-save into tmpfs (falls back to the temporary folder without /dev/shm).
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                   : QDir::tempPath();
    // The folder and everything saved into it are removed when tmpfs is destroyed at the end of
    // main.
    QTemporaryDir tmpfs(base + QStringLiteral("/tavimor-bench-XXXXXX"));
    // Turns periodic auto-save on with tmpfs as its folder; the timed saves below are then each
    // started by a direct call to onAutoSave.
    QMetaObject::invokeMethod(&view, "onAutoSaveSpectraPeriodicallyChanged", Q_ARG(bool, true),
                              Q_ARG(int, 1000000), Q_ARG(QString, tmpfs.path()));
    std::vector<double> autosave;
    QElapsedTimer timer;
    for (int i = 0; i < 60; ++i) {
        timer.start();
        QMetaObject::invokeMethod(&view, "onAutoSave", Qt::DirectConnection);
        // Nanoseconds divided by 1e6 keep the fraction of a millisecond, e.g. 1,234,567 ns prints
        // as 1.235 ms.
        autosave.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("autosave_write_ms: %.3f ms\n", median(autosave));

    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("all.xlsx"));
    std::vector<double> xlsx;
    for (int i = 0; i < 9; ++i) {
        timer.start();
        // Every run writes the same path, so each run replaces the workbook the run before left.
        SpectrumWorkbooks::writeAllModes(book, QStringLiteral("SIM0001"), view.liveCurve());
        xlsx.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("xlsx_all_modes_ms: %.3f ms\n", median(xlsx));

    // Any file request the view makes is answered with the workbook's path, so the export below
    // has its target without further input.
    UiSeam::setFileHandler([&](const UiSeam::FileRequest &) { return book; });
    double longest = 0.0;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    // Each tick records the time since the previous tick and restarts the count, so longest ends
    // as the widest gap seen.
    QObject::connect(&tick, &QTimer::timeout, [&]() {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.start();
    });
    std::vector<double> gaps;
    for (int i = 0; i < 5; ++i) {
        longest = 0.0;
        tick.start(5);
        sinceTick.start();
        // Ticks can only fire while the export hands control back to the event loop; if it never
        // does, no tick runs and the next line records the whole export as one gap.
        view.exportAllModesFile();
        // Closes the last interval, from the final tick, or from the start, to the export's end.
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        tick.stop();
        gaps.push_back(longest);
    }
    std::printf("export_gui_gap_ms: %.3f ms\n", median(gaps));
    // Clears the handler before book goes out of scope, since the lambda holds it by reference.
    UiSeam::setFileHandler(nullptr);
    return 0;
}
