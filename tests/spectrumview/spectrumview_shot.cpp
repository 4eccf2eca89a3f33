// Renders the spectrum view with a synthetic record into PNG files, to judge the form by eye.
#include "spectrumview/spectrumwidgetform.h"
#include "tests/spectrumview/syntheticspectrum.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QFile>
#include <QTabWidget>
#include <QTest>

// Writes three PNGs prefixed by the first argument (default "spectrumview"): the view after one
// record, the tools tab (index 2) with its options changed, and the file tab (index 1). It returns
// 0.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QFile sheet(QStringLiteral(":/stylesheet/stylesheet.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    const QString prefix = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("spectrumview");

    const QVector<double> wl = SyntheticSpectrum::wavelengths();
    SpectrumWidgetForm view(nullptr, QStringLiteral("SIM0001"), QStringLiteral("光谱"), wl);
    view.resize(1200, 700);
    view.show();
    QTest::qWaitForWindowExposed(&view);
    // The record goes in through the view's onUpdateData slot, called by name, the same way a
    // device update would arrive.
    QMetaObject::invokeMethod(&view, "onUpdateData",
                              Q_ARG(SpectrumCommon::device_info, SyntheticSpectrum::record(wl)));
    QTest::qWait(50);
    view.grab().save(prefix + QStringLiteral("-main.png"));

    auto *tabs = view.findChild<QTabWidget *>(QStringLiteral("tabWidgetSpectrum"));
    tabs->setCurrentIndex(2);
    // The cursor choice, the baseline and legend toggles and measure mode 3 are all set before a
    // single grab, so the tools shot shows them together.
    view.findChild<QComboBox *>(QStringLiteral("toolsCursorComboBox"))->setCurrentIndex(1);
    view.findChild<QCheckBox *>(QStringLiteral("checkBoxBaseLine"))->click();
    view.findChild<QCheckBox *>(QStringLiteral("checkBoxLegend"))->click();
    view.changeMeasureMode(3);
    QTest::qWait(50);
    view.grab().save(prefix + QStringLiteral("-tools.png"));
    tabs->setCurrentIndex(1);
    QTest::qWait(50);
    view.grab().save(prefix + QStringLiteral("-file.png"));
    return 0;
}
