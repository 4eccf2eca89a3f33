// The EQE page inside the real main window on the simulated spectrometer.
#include "../mainwindow/mainwindowfixture.h"

#include "eqe/spectrumeqeform.h"

#include <QLineEdit>
#include <QSignalSpy>
#include "common/numerichelpers.h"

class TestEqeCycle : public QObject
{
    Q_OBJECT
private slots:
    void continuousCyclesAnswered();
    void windowGatesChromaticity();
};

// Starts the continuous measurement, lets at least five records reach the page, then stops it;
// each dataProcessed answer must name "EQE" and carry the measure mode of the record at the same
// position, so records and answers pair up one to one and in order.
void TestEqeCycle::continuousCyclesAnswered()
{
    MainWindowFixture f;
    SpectrumEQEForm *page = f.window->eqePage();
    QVERIFY(page);
    QCOMPARE(f.window->applications().value(QStringLiteral("EQE")).eqe_form, page);
    QCOMPARE(page->wavelengthList(), f.window->activatedDeviceEntry()->info.wavelengths);
    // The live plot's x axis is set to begin at the first wavelength of the device's list.
    QCOMPARE(page->livePlotWidget()->xAxis->range().lower, page->wavelengthList().first());

    QList<SpectrumCommon::MEASURE_MODE> recordModes;
    connect(f.window.get(), &MainWindow::updateData, page,
            [&](SpectrumCommon::device_info info) { recordModes << info.measure_mode; });
    QSignalSpy answers(page, &SpectrumEQEForm::dataProcessed);
    f.window->clickMeasure();
    QTRY_VERIFY_WITH_TIMEOUT(recordModes.size() >= 5, 20000);
    f.window->clickMeasure();
    QVERIFY(f.waitIdle());
    // QTRY retries, so answers still waiting in the event queue after the window goes idle are
    // counted too.
    QTRY_COMPARE(answers.count(), recordModes.size());
    for (int i = 0; i < answers.count(); ++i) {
        QCOMPARE(answers.at(i).at(0).toString(), QStringLiteral("EQE"));
        QCOMPARE(answers.at(i).at(1).toInt(), int(recordModes.at(i)));
    }
    // The live graph holds the last record's spectrum of the display mode.
    QCOMPARE(page->liveGraphItem()->dataCount(), page->wavelengthList().size());
}

// Each record sent to the page carries the colour window as pixel indices; after the start and end
// wavelengths change, the next record must carry the new indices.
void TestEqeCycle::windowGatesChromaticity()
{
    MainWindowFixture f;
    SpectrumEQEForm *page = f.window->eqePage();
    QVERIFY(page);
    QList<QPair<int, int>> windows;
    connect(f.window.get(), &MainWindow::updateData, page, [&](SpectrumCommon::device_info info) {
        windows << qMakePair(info.color_start_index, info.color_end_index);
    });
    f.window->clickMeasureSingle();
    QTRY_COMPARE_WITH_TIMEOUT(windows.size(), 1, 10000);
    QCOMPARE(windows.last(), qMakePair(page->windowStartIndex(), page->windowEndIndex()));
    QVERIFY(f.waitIdle());

    page->findChild<QLineEdit *>(QStringLiteral("lineEditStartWavelength"))->setText(QStringLiteral("500"));
    page->findChild<QLineEdit *>(QStringLiteral("lineEditEndWavelength"))->setText(QStringLiteral("600"));
    // setText does not emit editingFinished, so the slot is called by hand to apply the new
    // window.
    page->on_lineEditEndWavelength_editingFinished();
    const QVector<double> &w = page->wavelengthList();
    // The expected indices are the pixels nearest 500 and 600 nm in the page's own wavelength
    // list.
    const int start = binarySearchNearest(w.constData(), w.size(), 500);
    const int end = binarySearchNearest(w.constData(), w.size(), 600);
    QCOMPARE(page->windowStartIndex(), start);
    f.window->clickMeasureSingle();
    QTRY_COMPARE_WITH_TIMEOUT(windows.size(), 2, 10000);
    QCOMPARE(windows.last(), qMakePair(start, end));
    QVERIFY(f.waitIdle());
}

QTEST_MAIN(TestEqeCycle)
#include "tst_eqecycle.moc"
