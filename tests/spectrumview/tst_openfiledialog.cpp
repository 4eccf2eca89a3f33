/*
 * Tests the dialog that lists one measurement mode's spectrum files in a folder, previews the
 * clicked file and emits the chosen files' data. initTestCase fills one temporary folder for all
 * tests; each test opens a fresh dialog through open(), which shows it and picks the folder
 * through the browse button with a UiSeam file handler, and cleanup destroys the dialog and clears
 * the handler. Rows are clicked with real mouse events so previews pass through the dialog's event
 * filter, and results are read from line edits, the plot and QSignalSpy.
 */
#include "common/filereplace.h"
#include "common/regularfile.h"
#include "common/uiseam.h"
#include "common/xcustomplot.h"
#include "spectrumview/openfiledialog.h"
#include "spectrumview/spectrumfiles.h"
#include "tests/spectrumview/spectrumfilesfixture.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using namespace FilesFixture;

// The openedFile payload: file name to a wavelength-to-value map. The typedef keeps the comma out
// of the macro, and the metatype lets value<OpenedFiles>() read it back from a spy's QVariant.
typedef QMap<QString, QMap<double, double>> OpenedFiles;
Q_DECLARE_METATYPE(OpenedFiles)

namespace {

// Radio button names indexed by mode: the mode given to the dialog picks kRadios[mode], the only
// one enabled and checked.
const char *const kRadios[6] = {"radioButtonScope",        "radioButtonScopeDark",
                                "radioButtonAbsorbance",   "radioButtonTransmission",
                                "radioButtonReflectance",  "radioButtonOpticalPower"};

// Writes the whole file through FileReplace; a failed write fails the test.
void put(const QString &path, const QByteArray &bytes)
{
    QVERIFY(FileReplace::replaceContents(path, bytes));
}

} // namespace

class TestOpenFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void listing_data();
    void listing();
    void browse();
    void previewAndPlot();
    void openSelected();
    void notReadAsSpectrumFile_data();
    void notReadAsSpectrumFile();
    void readUpToTheLimit_data();
    void readUpToTheLimit();
    void eventFilter();

private:
    // A dialog in mode, listing folder (chosen through the browse button).
    void open(int mode, const QString &folder);
    template<typename T> T *child(const char *name) const
    {
        return dialog->findChild<T *>(QString::fromLatin1(name));
    }
    QStringList listed() const;
    void clickRow(int row);

    // One folder for the whole run, filled in initTestCase and removed with the test object.
    QTemporaryDir dir;
    // Reset by open and by cleanup, so every test starts from a new dialog.
    std::unique_ptr<OpenFileDialog> dialog;
};

void TestOpenFileDialog::initTestCase()
{
    // b.sc and A.sc are scope files, A.sc with unsorted wavelengths; c.sc has head lines without
    // commas and no data; d.abs is the only absorbance file; e.csv and f.sc.bak match no mode;
    // folder.sc is a folder whose name matches the scope filter.
    const QString d = dir.path();
    put(d + "/b.sc", SpectrumFiles::singleSpectrumText("SIM0001", fixedTime(), wavelengths(), awkward()));
    put(d + "/A.sc", SpectrumFiles::singleSpectrumText("SIM0002", fixedTime().addSecs(60), {500, 400, 450},
                                                       {5, 4, 4.5}));
    put(d + "/c.sc", "SerialNumber\nTimeStamp\nWavelengths,Values\n");
    put(d + "/d.abs", "SerialNumber,X\nTimeStamp,Y\nWavelengths,Values\n1,2\n");
    put(d + "/e.csv", "x");
    put(d + "/f.sc.bak", "x");
    QVERIFY(QDir().mkdir(d + "/folder.sc"));
}

void TestOpenFileDialog::cleanup()
{
    // Runs after every test function, failed ones too, so no dialog or file handler outlives it.
    dialog.reset();
    UiSeam::setFileHandler(nullptr);
}

void TestOpenFileDialog::open(int mode, const QString &folder)
{
    // reset destroys any earlier dialog before the new one is built.
    dialog.reset(new OpenFileDialog(nullptr, mode));
    dialog->resize(720, 483);
    dialog->show();
    // Waiting for exposure lets the later clicks land on a mapped window.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Every browse request is answered with folder; the handler is cleared right after, so later
    // browse clicks get no answer unless a test installs its own handler.
    UiSeam::setFileHandler([folder](const UiSeam::FileRequest &) { return folder; });
    child<QPushButton>("pushButtonFilePathBrowse")->click();
    UiSeam::setFileHandler(nullptr);
}

QStringList TestOpenFileDialog::listed() const
{
    QStringList names;
    auto *table = child<QTableWidget>("tableWidgetFilteredFiles");
    for (int r = 0; r < table->rowCount(); ++r)
        names << table->item(r, 0)->text();
    return names;
}

// Clicks the cell's centre on the viewport, as a user would, so selection and preview go through
// the same events; the row must be on screen for the click to land.
void TestOpenFileDialog::clickRow(int row)
{
    auto *table = child<QTableWidget>("tableWidgetFilteredFiles");
    const QRect rect = table->visualItemRect(table->item(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

void TestOpenFileDialog::listing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("names");
    // Scope lists case-blind, A.sc before b.sc, and keeps folder.sc; absorbance finds d.abs only;
    // optical power matches nothing.
    QTest::newRow("scope: case-blind order, matching folder too")
        << 0 << QStringList{"A.sc", "b.sc", "c.sc", "folder.sc"};
    QTest::newRow("absorbance") << 2 << QStringList{"d.abs"};
    QTest::newRow("power: nothing") << 5 << QStringList{};
}

void TestOpenFileDialog::listing()
{
    QFETCH(int, mode);
    QFETCH(QStringList, names);
    open(mode, dir.path());
    QCOMPARE(listed(), names);
    QCOMPARE(child<QLabel>("labelFilteredFiles")->text(), QStringLiteral("%1 filtered files").arg(names.size()));
    for (int id = 0; id < 6; ++id) {
        auto *radio = child<QRadioButton>(kRadios[id]);
        QCOMPARE(radio->isEnabled(), id == mode);
        QCOMPARE(radio->isChecked(), id == mode);
    }
    // A click on the own mode's button lists the folder again.
    put(dir.path() + "/new.abs", "x");
    child<QRadioButton>(kRadios[mode])->click();
    // new.abs shows only in absorbance mode, the one whose filter it matches.
    QCOMPARE(listed().contains(QStringLiteral("new.abs")), mode == 2);
    QVERIFY(QFile::remove(dir.path() + "/new.abs"));

    auto *tabs = child<QTabWidget>("tabWidget");
    // The date and time tab stays disabled, and the mode edit stays hidden.
    QVERIFY(!tabs->isTabEnabled(tabs->indexOf(child<QWidget>("tabDateTime"))));
    QCOMPARE(child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok)->text(), QStringLiteral("打开"));
    QCOMPARE(child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    QVERIFY(!child<QLineEdit>("lineEditMeasureMode")->isVisible());
}

void TestOpenFileDialog::browse()
{
    // The browse button asks for a directory starting at the current path; an empty answer is a
    // cancel and changes nothing. Choosing an empty folder then clears the list and sets the count
    // label to 0.
    open(0, dir.path());
    QList<UiSeam::FileRequest> requests;
    UiSeam::setFileHandler([&](const UiSeam::FileRequest &r) {
        requests << r;
        return QString();
    });
    child<QPushButton>("pushButtonFilePathBrowse")->click();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).kind, UiSeam::FileKind::Directory);
    QCOMPARE(requests.at(0).caption, QStringLiteral("选择文件夹"));
    QCOMPARE(requests.at(0).dir, dir.path());
    // Cancelled: nothing changes.
    QCOMPARE(child<QLineEdit>("lineEditFilePath")->text(), dir.path());
    QCOMPARE(listed().size(), 4);

    QTemporaryDir empty;
    UiSeam::setFileHandler([&](const UiSeam::FileRequest &) { return empty.path(); });
    child<QPushButton>("pushButtonFilePathBrowse")->click();
    QCOMPARE(child<QLineEdit>("lineEditFilePath")->text(), empty.path());
    QCOMPARE(listed(), QStringList());
    QCOMPARE(child<QLabel>("labelFilteredFiles")->text(), QStringLiteral("0 filtered files"));
}

void TestOpenFileDialog::previewAndPlot()
{
    // Row 1 is b.sc after the case-blind sort. Its six points include a NaN value, which the graph
    // keeps but the axis ranges skip.
    open(0, dir.path());
    QCustomPlot *plot = child<QCustomPlot>("widgetPlot");
    clickRow(1); // b.sc
    QCOMPARE(child<QLineEdit>("lineEditFilteredSelectedFile")->text(), QStringLiteral("b.sc"));
    QCOMPARE(child<QLineEdit>("lineEditSpectrumSelect")->text(), QStringLiteral("SIM0001"));
    QCOMPARE(child<QLineEdit>("lineEditDateTime")->text(), QStringLiteral("2026-03-04 05:06:07"));
    QCOMPARE(child<QLineEdit>("lineEditMeasureMode")->text(), QStringLiteral("Scope"));
    QCOMPARE(plot->graph(0)->dataCount(), 6);
    // Ranges from the finite points: the NaN value does not spoil them.
    QCOMPARE(plot->xAxis->range().lower, 345.679);
    QCOMPARE(plot->xAxis->range().upper, 1017.5);
    QCOMPARE(plot->yAxis->range().lower, -0.5);
    QCOMPARE(plot->yAxis->range().upper, 1.23457e+06);

    // Unsorted points are drawn as they are; the ranges still span them.
    clickRow(0); // A.sc
    QCOMPARE(child<QLineEdit>("lineEditSpectrumSelect")->text(), QStringLiteral("SIM0002"));
    QCOMPARE(plot->xAxis->range().lower, 400.0);
    QCOMPARE(plot->xAxis->range().upper, 500.0);
    QCOMPARE(plot->graph(0)->dataCount(), 3);

    // Head lines without a comma leave the fields; no data line empties the graph
    // and leaves the axes.
    clickRow(2); // c.sc
    QCOMPARE(child<QLineEdit>("lineEditFilteredSelectedFile")->text(), QStringLiteral("c.sc"));
    QCOMPARE(child<QLineEdit>("lineEditSpectrumSelect")->text(), QStringLiteral("SIM0002"));
    QCOMPARE(child<QLineEdit>("lineEditDateTime")->text(), QStringLiteral("2026-03-04 05:07:07"));
    QCOMPARE(plot->graph(0)->dataCount(), 0);
    QCOMPARE(plot->xAxis->range().lower, 400.0);

    // A folder of a matching name cannot be opened: the preview stays.
    clickRow(3);
    QCOMPARE(child<QLineEdit>("lineEditSpectrumSelect")->text(), QStringLiteral("SIM0002"));
}

void TestOpenFileDialog::openSelected()
{
    // Rows are selected out of order, 3, 0, 2, 1, and the emitted map is keyed by file name, so
    // its keys come back sorted whatever the selection order. The inner maps sort by wavelength
    // too: A.sc, written 500, 400, 450, reads back 400, 450, 500, and b.sc keeps its NaN value.
    open(0, dir.path());
    QSignalSpy opened(dialog.get(), &OpenFileDialog::openedFile);
    auto *table = child<QTableWidget>("tableWidgetFilteredFiles");
    auto *ok = child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok);

    // Nothing selected: closes, emits nothing.
    table->clearSelection();
    ok->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(opened.size(), 0);

    dialog->show();
    table->clearSelection();
    for (int row : {3, 0, 2, 1})
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ok->click();
    QCOMPARE(opened.size(), 1);
    const OpenedFiles files = opened.at(0).at(0).value<OpenedFiles>();
    // The folder is skipped; the headers-only file comes as an empty table.
    QCOMPARE(files.keys(), (QStringList{"A.sc", "b.sc", "c.sc"}));
    QCOMPARE(files.value("A.sc").keys(), (QList<double>{400, 450, 500}));
    QCOMPARE(files.value("A.sc").value(450), 4.5);
    QCOMPARE(files.value("b.sc").keys(), (QList<double>{345.679, 400.25, 500, 650.5, 800, 1017.5}));
    QCOMPARE(files.value("b.sc").value(400.25), 65535.0);
    QVERIFY(std::isnan(files.value("b.sc").value(1017.5)));
    QVERIFY(files.value("c.sc").isEmpty());
}

// Only regular files up to the GUI read limit are read: a FIFO would block the
// program on open, a huge file freeze it while read. Each is refused at once,
// like a file that cannot be opened, and the good file beside it still reads.
void TestOpenFileDialog::notReadAsSpectrumFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("one byte above the limit") << "huge";
}

void TestOpenFileDialog::notReadAsSpectrumFile()
{
    QFETCH(QString, kind);
    QTemporaryDir folder;
    put(folder.filePath("a.sc"), SpectrumFiles::singleSpectrumText("SIM0001", fixedTime(), {400, 500}, {4, 5}));
    // x.sc starts as a small good file, so the listing taken before it is replaced still shows it.
    const QString bad = folder.filePath("x.sc");
    put(bad, SpectrumFiles::singleSpectrumText("BIG", fixedTime(), {1, 2, 3}, {1, 2, 3}));
    if (kind == QLatin1String("huge")) {
        // One byte over the limit, of good lines to the end: the file would read if
        // it were read at all.
        int points = 0;
        // spectrumFileOfSize writes a file of exactly that size and reports its point count.
        put(bad, spectrumFileOfSize(RegularFile::kGuiReadLimit + 1, &points));
        QCOMPARE(QFileInfo(bad).size(), RegularFile::kGuiReadLimit + 1);
    }
    open(0, folder.path());
    QCOMPARE(listed(), (QStringList{"a.sc", "x.sc"}));
    // The listing shows no FIFO: one takes the place of a listed file, as a folder may.
    if (kind != QLatin1String("huge"))
        QVERIFY(QFile::remove(bad));
    // After listing, x.sc is swapped for a FIFO or a folder; the huge file stays as written.
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(bad));

    QCustomPlot *plot = child<QCustomPlot>("widgetPlot");
    clickRow(0);
    QCOMPARE(child<QLineEdit>("lineEditSpectrumSelect")->text(), QStringLiteral("SIM0001"));
    // Clicking x.sc names it in the file field but keeps a.sc's serial, two points and range: the
    // refused read leaves the preview as it was.
    clickRow(1);
    QCOMPARE(child<QLineEdit>("lineEditFilteredSelectedFile")->text(), QStringLiteral("x.sc"));
    QCOMPARE(child<QLineEdit>("lineEditSpectrumSelect")->text(), QStringLiteral("SIM0001"));
    QCOMPARE(plot->graph(0)->dataCount(), 2);
    QCOMPARE(plot->xAxis->range().upper, 500.0);

    QSignalSpy opened(dialog.get(), &OpenFileDialog::openedFile);
    auto *table = child<QTableWidget>("tableWidgetFilteredFiles");
    // Selecting every row and pressing the OK button emits a.sc alone; the refused file is left
    // out, not given an empty table.
    table->selectAll();
    child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(opened.size(), 1);
    const OpenedFiles files = opened.at(0).at(0).value<OpenedFiles>();
    QCOMPARE(files.keys(), QStringList{"a.sc"});
    QCOMPARE(files.value("a.sc").value(500), 5.0);
}

// Up to the limit a file is read whole, in the preview and by 打开.
void TestOpenFileDialog::readUpToTheLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("just below") << RegularFile::kGuiReadLimit - 1;
    QTest::newRow("at the limit") << RegularFile::kGuiReadLimit;
}

void TestOpenFileDialog::readUpToTheLimit()
{
    // The limit is inclusive: a file of exactly kGuiReadLimit bytes still reads. The last
    // wavelength is 100000 + points - 1, so a read that stopped early would show a lower upper end
    // and fewer points.
    QFETCH(qint64, size);
    QTemporaryDir folder;
    int points = 0;
    put(folder.filePath("x.sc"), spectrumFileOfSize(size, &points));
    QCOMPARE(QFileInfo(folder.filePath("x.sc")).size(), size);
    open(0, folder.path());
    QCOMPARE(listed(), QStringList{"x.sc"});

    clickRow(0);
    QCOMPARE(child<QLineEdit>("lineEditSpectrumSelect")->text(), QStringLiteral("BIG"));
    QCustomPlot *plot = child<QCustomPlot>("widgetPlot");
    QCOMPARE(plot->graph(0)->dataCount(), points);
    QCOMPARE(plot->xAxis->range().upper, 100000.0 + points - 1);

    QSignalSpy opened(dialog.get(), &OpenFileDialog::openedFile);
    child<QTableWidget>("tableWidgetFilteredFiles")->selectAll();
    child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(opened.size(), 1);
    const OpenedFiles files = opened.at(0).at(0).value<OpenedFiles>();
    QCOMPARE(files.value("x.sc").size(), points);
    QCOMPARE(files.value("x.sc").lastKey(), 100000.0 + points - 1);
}

void TestOpenFileDialog::eventFilter()
{
    // The filter consumes only mouse presses sent to the table widget itself; key events, presses
    // on the viewport and presses on other objects pass on. Cell clicks arrive at the viewport, so
    // they still preview.
    open(0, dir.path());
    auto *table = child<QTableWidget>("tableWidgetFilteredFiles");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QVERIFY(dialog->eventFilter(table, &press));
    QVERIFY(!dialog->eventFilter(table, &key));
    QVERIFY(!dialog->eventFilter(table->viewport(), &press));
    QVERIFY(!dialog->eventFilter(dialog.get(), &press));
    // Clicks on cells reach the viewport and still preview.
    clickRow(1);
    QCOMPARE(child<QLineEdit>("lineEditFilteredSelectedFile")->text(), QStringLiteral("b.sc"));
}

// Runs every private slot, initTestCase first and cleanup after each test function.
QTEST_MAIN(TestOpenFileDialog)
#include "tst_openfiledialog.moc"
