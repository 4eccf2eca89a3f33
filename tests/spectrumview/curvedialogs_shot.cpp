// Renders the curve dialogs, opened from a view holding stored curves, into PNG files.
#include "spectrumview/graphlistform.h"
#include "spectrumview/graphpresetsettingsdialog.h"
#include "spectrumview/graphsettingsdialog.h"
#include "spectrumview/spectrumwidgetform.h"
#include "tests/spectrumview/syntheticspectrum.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QToolButton>

// Writes four PNGs named from the first argument (default "curvedialogs"): the view holding three
// stored curves, then the legend settings dialog, the axis-preset dialog and the curve list. Each
// dialog is grabbed after a 50 ms wait and closed before the next one opens, and the program
// returns 0 whether or not the saves succeed.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Debug messages are dropped, while warnings and anything worse still reach stderr.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type != QtDebugMsg)
            fprintf(stderr, "%s\n", qUtf8Printable(msg));
    });
    // If the resource sheet cannot be opened, the shots are taken in the default style.
    QFile sheet(QStringLiteral(":/stylesheet/stylesheet.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    const QString prefix = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("curvedialogs");

    const QVector<double> wl = SyntheticSpectrum::wavelengths();
    SpectrumWidgetForm view(nullptr, QStringLiteral("SIM0001"), QStringLiteral("光谱"), wl);
    view.resize(1200, 700);
    view.show();
    QMetaObject::invokeMethod(&view, "onUpdateData",
                              Q_ARG(SpectrumCommon::device_info, SyntheticSpectrum::record(wl)));
    QMap<QString, QMap<double, double>> files;
    // Three stored curves with gains 0.4, 0.6 and 0.8 over the view's wavelengths, named
    // "led+0.5V.sc", "led+1.5V.sc" and "led+2.5V.sc" (for example, i = 1 gives gain 0.6).
    for (int i = 0; i < 3; ++i) {
        const auto record = SyntheticSpectrum::record(wl, {}, 0.4 + 0.2 * i);
        QMap<double, double> samples;
        for (int p = 0; p < wl.size(); ++p)
            samples.insert(wl[p], record.scope[p]);
        files.insert(QStringLiteral("led+%1.5V.sc").arg(i), samples);
    }
    view.addHistorySpectra(files);
    QTest::qWait(50);
    view.grab().save(prefix + QStringLiteral("-view.png"));

    view.findChild<QToolButton *>(QStringLiteral("toolButtonLegend"))->click();
    // findChild searches only the view's children, so the click must leave the dialog parented to
    // the view.
    auto *settings = view.findChild<GraphSettingsDialog *>();
    QTest::qWait(50);
    settings->grab().save(prefix + QStringLiteral("-settings.png"));
    settings->close();

    view.showPresetScaleDialog();
    auto *preset = view.findChild<GraphPresetSettingsDialog *>();
    QTest::qWait(50);
    preset->grab().save(prefix + QStringLiteral("-preset.png"));
    preset->close();

    // 532 nm is the centre of the synthetic record's stronger peak.
    view.selectCurveForPeak(532.0);
    auto *list = view.findChild<GraphListForm *>();
    QTest::qWait(50);
    list->grab().save(prefix + QStringLiteral("-list.png"));
    list->close();
    return 0;
}
