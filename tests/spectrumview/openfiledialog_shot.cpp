// Not a test: the history-file dialog previewing a spectrum saved by the view,
// grabbed into a PNG for a look. Arguments: the output file and, optionally, a
// path for an all-modes workbook of the same record (to open elsewhere).
#include "spectrumview/openfiledialog.h"
#include "spectrumview/spectrumfiles.h"
#include "spectrumview/spectrumworkbooks.h"
#include "spectrumview/spectrumcurve.h"
#include "common/filereplace.h"
#include "common/uiseam.h"
#include "tests/spectrumview/syntheticspectrum.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

// Saves the dialog's image to the first argument (default "openfiledialog.png"). It returns 2 if
// the window is never exposed, 1 if the save fails and 0 otherwise.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("openfiledialog.png");
    QTemporaryDir dir;
    const QVector<double> wl = SyntheticSpectrum::wavelengths();
    const SpectrumCommon::device_info record = SyntheticSpectrum::record(wl);
    const QDateTime t(QDate(2026, 12, 14), QTime(20, 15, 3));
    // All four files hold the same single-spectrum text with the fixed time t. Only their names
    // differ: two follow the serial-and-timestamp pattern and two do not.
    for (const char *name : {"USB2+H16385-20261214201503.sc", "USB2+H16385-20261214201744.sc",
                             "led-sample-2.sc", "reference-lamp.sc"})
        FileReplace::replaceContents(dir.filePath(QString::fromLatin1(name)),
                                     SpectrumFiles::singleSpectrumText(QStringLiteral("USB2+H16385"), t, wl,
                                                                       record.scope));
    // The optional second argument receives a workbook in which the dark-corrected scope is just a
    // copy of the raw scope.
    if (argc > 2) {
        SpectrumCurve curve;
        curve.wavelengths = wl;
        curve.scope = record.scope;
        curve.scopeDark = record.scope;
        SpectrumWorkbooks::writeAllModes(QString::fromLocal8Bit(argv[2]), QStringLiteral("USB2+H16385"), curve);
    }
    OpenFileDialog dialog(nullptr, 0);
    dialog.setWindowTitle(QStringLiteral("打开"));
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return 2;
    // The handler answers every file request with the temporary folder. It must be installed
    // before the browse click, because that click is what asks for a path.
    UiSeam::setFileHandler([&](const UiSeam::FileRequest &) { return dir.path(); });
    dialog.findChild<QPushButton *>(QStringLiteral("pushButtonFilePathBrowse"))->click();
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("tableWidgetFilteredFiles"));
    // Clicking the centre of the first row's first cell, as a user would, requires the browse to
    // have filled the table with at least one row.
    const QRect rect = table->visualItemRect(table->item(0, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    // The 200 ms wait gives the preview time to draw before the grab.
    QTest::qWait(200);
    return dialog.grab().save(out) ? 0 : 1;
}
