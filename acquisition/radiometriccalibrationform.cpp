/*
 * Runs a radiometric calibration page. It takes a lamp power table from a tab-separated file, and
 * a dark spectrum and a lamp spectrum (S0) captured from live device records, and computes one
 * coefficient per pixel from them. Live records are filtered by serial number, kept as the latest
 * spectrum and plotted with the dark subtracted. The Dark and S0 buttons copy that latest record
 * and its exposure into the form's state. The Make button copies the state into a
 * calibration_input and runs checkInput and calibrate on the thread pool while a local event loop
 * keeps the GUI responsive. Save writes the result to calibration.cal and emits it.
 */
#include "acquisition/radiometriccalibrationform.h"
#include "ui_radiometriccalibrationform.h"

#include "acquisition/informationitemdelegate.h"
#include "acquisition/informationtableview.h"
#include "common/apppaths.h"
#include "common/numerichelpers.h"
#include "common/regularfile.h"
#include "common/uiseam.h"
#include "mainwindow/referencedata.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidgetItem>
#include <QTextStream>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// Lamp tables are resampled on a 0.01 nm grid; more points than this means a
// damaged file rather than a lamp (10 000 nm span).
constexpr double kMaxLampGridPoints = 1.0e6;

// Returns warning text for a lamp table that cannot be resampled, or an empty string. The table
// fails if it has fewer than three points, any non-finite key or value, or a span whose 0.01 nm
// step count exceeds kMaxLampGridPoints. For example, keys 300 to 1100 give 80 000 steps and pass,
// while a 20 000 nm span gives 2 000 000 steps and fails.
QString lampProblem(const QMap<double, double> &lamp)
{
    if (lamp.size() < 3)
        return "灯文件数据错误";
    for (auto it = lamp.cbegin(); it != lamp.cend(); ++it)
        if (!std::isfinite(it.key()) || !std::isfinite(it.value()))
            return "灯文件数据错误";
    if ((lamp.lastKey() - lamp.firstKey()) / 0.01 > kMaxLampGridPoints)
        return "灯文件数据错误";
    return QString();
}

// Relative comparison of two integration times. The tolerance is 1e-9 of the larger magnitude, but
// never less than 1e-9 absolute. So 100 and 100.0000000001 match (difference 1e-10 against a
// tolerance of 1e-7), while 100 and 100.001 do not.
bool sameTime(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

} // namespace

// ------------------------------------------------------------ computation

bool RadiometricCalibrationForm::readLampFile(const QString &path, QMap<double, double> *table,
                                              int *badLine)
{
    QFile file(path);
    // A FIFO or folder reads as a file that cannot be opened: nothing, no wait.
    if (!RegularFile::open(file, QIODevice::ReadOnly | QIODevice::Text))
        return true;
    // Read aside first: a file that stops at a bad line changes nothing, so the
    // table shown and the powers the computation uses never part ways.
    QMap<double, double> read;
    QTextStream in(&file);
    int lineNumber = 0;
    // Blank lines are skipped but still counted, so badLine matches the file's own line numbering.
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNumber;
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split('\t', Qt::KeepEmptyParts);
        bool okW = false, okP = false;
        // Fields are parsed only when there are exactly two. A line with one field or three fields
        // keeps okW and okP false and is rejected below; so is a line whose single tab leaves one
        // field empty.
        const double w = fields.size() == 2 ? fields[0].toDouble(&okW) : 0.0;
        const double p = fields.size() == 2 ? fields[1].toDouble(&okP) : 0.0;
        // "inf" and "nan" parse as numbers but are no lamp power.
        if (!okW || !okP || !std::isfinite(w) || !std::isfinite(p)) {
            if (badLine)
                *badLine = lineNumber;
            // Returning here leaves *table untouched, because nothing has been merged yet.
            return false;
        }
        // A wavelength repeated within the file keeps its last power, since QMap::insert replaces.
        read.insert(w, p);
    }
    // Merged into the caller's table only after the whole file parsed. Existing keys are
    // overwritten and other keys are kept, so a second file adds to the first.
    for (auto it = read.cbegin(); it != read.cend(); ++it)
        table->insert(it.key(), it.value());
    // Also true for an empty file, which adds nothing.
    return true;
}

// Runs on the GUI thread before the pool task starts, and again inside calibrate. The checks run
// in a fixed order, and the first failing one supplies the text.
QString RadiometricCalibrationForm::checkInput(const calibration_input &in)
{
    if (in.lampTable.isEmpty())
        return "灯文件数据错误";
    const QString lamp = lampProblem(in.lampTable);
    if (!lamp.isEmpty())
        return lamp;
    if (in.wavelengths.isEmpty())
        return "波长数据错误";
    if (in.sourceSpectrum.isEmpty())
        return "定标光源数据错误";
    if (in.darkSpectrum.isEmpty())
        return "暗背景数据错误";
    // calibrate indexes source, dark and wavelengths by the same pixel, so all three must be the
    // same length.
    if (in.sourceSpectrum.size() != in.darkSpectrum.size()
        || in.sourceSpectrum.size() != in.wavelengths.size())
        return "定标光源数据或暗背景数据长度错误";
    // Coefficients are per second of the dark's exposure: S0 must share it.
    if (!sameTime(in.darkIntegrationTime, in.sourceIntegrationTime))
        return QString::asprintf("暗背景与S0积分时间不一致(%0.2fms / %0.2fms)", in.darkIntegrationTime,
                                 in.sourceIntegrationTime);
    // First and last are taken as the ends of each range, so both are expected in ascending order.
    // For example, a lamp of 350 to 1000 with pixels 200 to 1100 overlaps on 350 to 1000, while a
    // lamp of 1200 to 1500 gives low 1200 > high 1100 and is refused.
    const double low = std::max(in.lampTable.firstKey(), in.wavelengths.first());
    const double high = std::min(in.wavelengths.last(), in.lampTable.lastKey());
    if (low > high)
        return "灯文件波长范围与光谱仪波长范围无重叠";
    return QString();
}

// Validates the input and builds a SplineGrid from the lamp table with a 0.01 step. For each pixel
// inside the overlap, it computes dark time in seconds × lamp / (S0 − dark). Pixels outside the
// overlap, or where S0 equals dark, keep coefficient 0 and default params. On any failure both
// maps come back empty, with error set.
RadiometricCalibrationForm::calibration_result
RadiometricCalibrationForm::calibrate(calibration_input in)
{
    calibration_result result;
    // Checked again here, so calibrate never proceeds on unchecked input even when called
    // directly.
    result.error = checkInput(in);
    if (!result.error.isEmpty())
        return result;

    result.diagnostics << "灯文件插值开始";
    // The 0.01 nm grid is evaluated only at the points nearest the pixels.
    const SplineGrid grid(in.lampTable, 0.01);
    // An empty grid leaves nothing to sample; the lamp table is reported as bad.
    if (grid.size() == 0) {
        result.error = "灯文件数据错误";
        return result;
    }
    const double gridFirst = grid.key(0);
    const double gridLast = grid.key(grid.size() - 1);
    const QVector<double> &w = in.wavelengths;
    result.diagnostics << QString::asprintf("灯文件插值后波长的起止范围:%0.2f<--->%0.2f", gridFirst,
                                            gridLast);
    result.diagnostics << QString::asprintf("光谱仪设备波长的起止范围:%0.2f<--->%0.2f", w.first(), w.last());
    // The overlap here uses the grid's own first and last keys rather than the raw table ends that
    // checkInput used.
    const double low = std::max(gridFirst, w.first());
    const double high = std::min(w.last(), gridLast);
    result.diagnostics << QString::asprintf("在非光谱模式下,实际有效的波长的起止范围:%0.2f<--->%0.2f", low, high);
    // a and b are the binarySearchNearest results for the two overlap ends; the loop below covers
    // a through b inclusive.
    const int a = binarySearchNearest(w.constData(), w.size(), low);
    const int b = binarySearchNearest(w.constData(), w.size(), high);
    result.diagnostics << QString::asprintf(
        "在非光谱模式下,实际有效的波长的起止范围在光谱仪设备中对应的序号:%d<--->%d", a, b);

    // Every wavelength gets an entry of 0 first, so the result has one key per distinct
    // wavelength, even outside the overlap.
    for (double x : w) {
        result.coefficients.insert(x, 0.0);
        result.calibratingParams.insert(x, radiation_calibrating_params());
    }
    bool anyDifference = false;
    bool anyCoefficient = false;
    for (int i = a; i <= b; ++i) {
        const double lamp = grid.value(grid.nearest(w[i]));
        // d is S0 minus dark counts. A |d| of 1e-12 or less is skipped, so the pixel keeps 0 and
        // no division by near-zero occurs.
        const double d = in.sourceSpectrum[i] - in.darkSpectrum[i];
        if (std::fabs(d) > 1e-12) {
            anyDifference = true;
            // Dark time in ms × 0.001 gives seconds. For example, 100 ms, lamp 2e-3 and d 4000
            // give 0.1 × 2e-3 / 4000 = 5e-8.
            const double coefficient = in.darkIntegrationTime * 0.001 * (lamp / d);
            // Powers near the limits of a double overflow the spline or the
            // quotient: such a lamp table gives no calibration at all.
            if (!std::isfinite(coefficient)) {
                // Cleared so that no partial set of coefficients is returned.
                result.coefficients.clear();
                result.calibratingParams.clear();
                result.error = "灯文件数据错误";
                return result;
            }
            result.calibratingParams[w[i]] = {in.darkSpectrum[i], lamp, in.sourceSpectrum[i], coefficient};
            result.coefficients[w[i]] = coefficient;
            // A zero lamp power yields coefficient 0 even though d was non-zero.
            anyCoefficient = anyCoefficient || coefficient != 0.0;
        }
    }
    // All zeros would read 0 power everywhere once saved: no calibration at all.
    if (!anyCoefficient) {
        result.coefficients.clear();
        result.calibratingParams.clear();
        // If some pixel had a difference, the zeros came from zero lamp powers, so the lamp file
        // is blamed. Otherwise S0 and dark are equal everywhere in the overlap.
        result.error = anyDifference ? "灯文件数据错误" : "S0与暗背景无差异,未得到辐射定标系数";
        return result;
    }
    result.ok = true;
    return result;
}

// Does nothing for a null view, a view without a model, or a column past the model's column count.
// Rows past the end are added only when the model is an InformationTableView; any other model
// leaves the cell unwritten.
void RadiometricCalibrationForm::setTableCell(QTableView *view, int row, int column, QString text)
{
    QAbstractItemModel *model = view ? view->model() : nullptr;
    if (!model || column >= model->columnCount())
        return;
    if (row >= model->rowCount()) {
        auto *table = qobject_cast<InformationTableView *>(model);
        if (!table)
            return;
        table->ensureRowCount(row + 1);
    }
    model->setData(model->index(row, column), text, Qt::EditRole);
}

// Registers the struct, the map of structs and QMap<double,double> under these spelled names so
// they can be carried by queued signal connections and QVariant. Both forms' constructors call
// this.
void RadiometricCalibrationForm::registerMetaTypes()
{
    qRegisterMetaType<RadiometricCalibrationForm::radiation_calibrating_params>(
        "RadiometricCalibrationForm::radiation_calibrating_params");
    qRegisterMetaType<QMap<double, RadiometricCalibrationForm::radiation_calibrating_params>>(
        "QMap<double, RadiometricCalibrationForm::radiation_calibrating_params>");
    qRegisterMetaType<QMap<double, double>>("QMap<double,double>");
}

// ------------------------------------------------------------ page

RadiometricCalibrationForm::RadiometricCalibrationForm(QString serialNumber, QWidget *parent)
    : QWidget(parent), ui(new Ui::RadiometricCalibrationForm), serialNumber(serialNumber)
{
    registerMetaTypes();
    ui->setupUi(this);

    ui->toolButtonRadiometricCalibrationImportLampFile->setIcon(QIcon(":/images/file_open.svg"));
    ui->toolButtonRadiometricCalibrationDark->setIcon(QIcon(":/images/dark.svg"));
    ui->toolButtonRadiometricCalibrationSaveS0->setIcon(QIcon(":/images/measure_mode_scope.svg"));
    ui->toolButtonRadiometricCalibrationMake->setIcon(QIcon(":/images/calculation.svg"));
    ui->toolButtonRadiometricCalibrationSave->setIcon(QIcon(":/images/file_save.svg"));
    for (QToolButton *b : {ui->toolButtonRadiometricCalibrationImportLampFile,
                           ui->toolButtonRadiometricCalibrationDark,
                           ui->toolButtonRadiometricCalibrationSaveS0,
                           ui->toolButtonRadiometricCalibrationMake,
                           ui->toolButtonRadiometricCalibrationSave})
        b->setIconSize(QSize(32, 32));

    QTableWidget *lamp = ui->tableWidgetLampFile;
    lamp->setColumnCount(3);
    lamp->setHorizontalHeaderLabels({"序号", "波长", "功率"});
    lamp->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    lamp->verticalHeader()->setVisible(false);
    lamp->setShowGrid(true);
    lamp->setFrameShape(QFrame::NoFrame);
    lamp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lamp->setSelectionBehavior(QAbstractItemView::SelectRows);
    lamp->setSelectionMode(QAbstractItemView::SingleSelection);
    lamp->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    lamp->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    lamp->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

    QTableView *detail = ui->tableViewRadiometricCalibrationDetailInfo;
    // The form owns this InformationTableView model. The button handlers static_cast view->model()
    // to this type, so those casts depend on the model staying an InformationTableView.
    detail->setModel(new InformationTableView(this));
    detail->setItemDelegate(new InformationItemDelegate(this));
    detail->setMouseTracking(true);
    detail->setShowGrid(true);
    detail->setFrameShape(QFrame::NoFrame);
    detail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    detail->setSelectionMode(QAbstractItemView::SingleSelection);
    detail->verticalHeader()->setVisible(false);
    detail->setAlternatingRowColors(true);
    // Columns 0 to 2 hold wavelength, dark and S0 and are sized to their contents; columns 3 and 4
    // hold lamp power and coefficient and share the remaining width.
    for (int c = 0; c < 3; ++c)
        detail->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    detail->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    detail->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    // Room for all five columns; the plot takes what is left.
    lamp->setMinimumWidth(240);
    detail->setMinimumWidth(500);

    XCustomPlot *plot = ui->widgetRadiometricCalibrationPlot;
    plot->xAxis->setLabel("Wavelengths [nm]");
    plot->yAxis->setLabel("Scope[ADC Counts]");
    // Starting ranges until wavelengths arrive; defaultView restores these same values.
    plot->xAxis->setRange(0, 2048);
    plot->yAxis->setRange(-3000, 200000);
    plot->setInteractions(QCP::iSelectPlottables | QCP::iSelectAxes | QCP::iSelectLegend);
    plot->setSelectionRectMode(QCP::srmZoom);
    plot->selectionRect()->setPen(QPen(QBrush(Qt::black), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    plot->selectionRect()->setBrush(QBrush(QColor(0, 0, 100, 50)));
    plot->addGraph();
    plot->graph(0)->setPen(QPen(Qt::blue));
    // reverseReplot returns the plot to defaultView's ranges.
    connect(plot, &XCustomPlot::reverseReplot, this, &RadiometricCalibrationForm::defaultView);

    // Live records reach onUpdatePlot through the updatePlot signal rather than a direct call.
    connect(this, &RadiometricCalibrationForm::updatePlot, this, &RadiometricCalibrationForm::onUpdatePlot);
}

RadiometricCalibrationForm::~RadiometricCalibrationForm()
{
    delete ui;
}

// Empty input is ignored and keeps the previous pixel axis; otherwise the x range spans the first
// to the last wavelength.
void RadiometricCalibrationForm::setWavelengths(QVector<double> newWavelengths)
{
    if (newWavelengths.isEmpty())
        return;
    wavelengths = newWavelengths;
    ui->widgetRadiometricCalibrationPlot->xAxis->setRange(wavelengths.first(), wavelengths.last());
    ui->widgetRadiometricCalibrationPlot->replot();
}

// Used as the exposure of any record that carries no positive integration time.
void RadiometricCalibrationForm::setInitialIntegrationTime(double ms)
{
    qDebug().noquote() << QString::asprintf("辐射校准,初始积分时间:%0.2fms", ms);
    integrationTime = ms;
}

QTableView *RadiometricCalibrationForm::detailTable() const
{
    return ui->tableViewRadiometricCalibrationDetailInfo;
}

void RadiometricCalibrationForm::onSpectrumDataChanged(SpectrumCommon::device_info info)
{
    // Only records for this form's device are forwarded; onUpdatePlot checks the serial number
    // again.
    if (info.serial_number == serialNumber)
        emit updatePlot(info);
}

// The serial argument is not examined, so every call updates this form's fallback time.
void RadiometricCalibrationForm::onIntegrationTimeChanged(QString, double value)
{
    qDebug().noquote() << QString::asprintf("辐射校准,积分时间改变:%0.2fms", value);
    integrationTime = value;
}

// Keeps the latest raw record and its exposure for the Dark and S0 buttons, then plots it. Once a
// dark exists, the plot shows record minus dark over the length shared by wavelengths, record and
// dark. For example, 2048 wavelengths, a 2048-point record and a 2000-point dark plot 2000 points.
void RadiometricCalibrationForm::onUpdatePlot(SpectrumCommon::device_info info)
{
    if (info.serial_number != serialNumber)
        return;
    // The first record's wavelengths become the pixel axis only when none were set before.
    if (wavelengths.isEmpty())
        setWavelengths(info.wavelengths);
    spectrum = info.raw_spectrum;
    // The record knows the exposure it was taken with; the panel's value is the fallback.
    spectrumIntegrationTime = info.integration_time > 0 ? info.integration_time : integrationTime;

    int n = std::min(wavelengths.size(), spectrum.size());
    QVector<double> values = spectrum.mid(0, n);
    if (!darkSpectrum.isEmpty()) {
        n = std::min(n, darkSpectrum.size());
        values.resize(n);
        for (int i = 0; i < n; ++i)
            values[i] = spectrum[i] - darkSpectrum[i];
    }
    ui->widgetRadiometricCalibrationPlot->graph(0)->setData(wavelengths.mid(0, n), values, true);
    ui->widgetRadiometricCalibrationPlot->replot(QCustomPlot::rpQueuedReplot);
}

// Reads the chosen file into m_lampTable, merging it with any earlier lamp data. A bad line leaves
// the table and the display untouched and logs the file name and line number. A cancelled dialog
// or an unopenable file falls through and just redraws the existing table.
void RadiometricCalibrationForm::on_toolButtonRadiometricCalibrationImportLampFile_clicked()
{
    const QString path = UiSeam::getOpenFileName(this, tr("打开一个文件"), AppPaths::root(),
                                                 "文本文件(*.txt)");
    int badLine = 0;
    if (!path.isEmpty() && !readLampFile(path, &m_lampTable, &badLine)) {
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber,
                        QStringLiteral("灯文件数据错误: %1, 第%2行")
                            .arg(QFileInfo(path).fileName())
                            .arg(badLine));
        return;
    }
    if (!m_lampTable.isEmpty())
        fillLampTable(m_lampTable);
}

// Setting the row count to zero first drops old items. Rows then follow ascending wavelength, each
// with a 1-based index, the wavelength with no decimals and the power with three decimals in
// scientific notation.
void RadiometricCalibrationForm::fillLampTable(const QMap<double, double> &table)
{
    QTableWidget *lamp = ui->tableWidgetLampFile;
    lamp->setRowCount(0);
    lamp->setRowCount(table.size());
    int row = 0;
    for (auto it = table.cbegin(); it != table.cend(); ++it, ++row) {
        const QString texts[3] = {QString::number(row + 1), QString::number(it.key(), 'f', 0),
                                  QString::number(it.value(), 'e', 3)};
        for (int c = 0; c < 3; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            item->setTextAlignment(Qt::AlignCenter);
            lamp->setItem(row, c, item);
        }
    }
}

// Captures the latest record as the dark and its exposure as the dark time; calibrate scales the
// coefficients by this time. Columns 0 and 1 are filled for as many rows as both dark and
// wavelengths have.
void RadiometricCalibrationForm::on_toolButtonRadiometricCalibrationDark_clicked()
{
    if (spectrum.isEmpty()) {
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber, "未发现测量数据");
        return;
    }
    darkSpectrum = spectrum;
    darkIntegrationTime = spectrumIntegrationTime;
    // From here on, onUpdatePlot subtracts this dark, and the label says so.
    ui->widgetRadiometricCalibrationPlot->yAxis->setLabel("Scope - Dark[ADC Counts]");
    ui->widgetRadiometricCalibrationPlot->replot();
    emit logMessage(SpectrumCommon::LL_INFO, serialNumber, "辐射校准暗背景已采集");

    QTableView *view = ui->tableViewRadiometricCalibrationDetailInfo;
    const int n = std::min(darkSpectrum.size(), wavelengths.size());
    static_cast<InformationTableView *>(view->model())->ensureRowCount(n);
    for (int i = 0; i < n; ++i) {
        setTableCell(view, i, 0, QString::number(wavelengths[i], 'f', 2));
        setTableCell(view, i, 1, QString::number(darkSpectrum[i], 'f', 2));
    }
}

// Stores S0 and its exposure. Column 2 is written only for rows a dark already created, so S0
// taken before any dark is stored but not shown.
void RadiometricCalibrationForm::on_toolButtonRadiometricCalibrationSaveS0_clicked()
{
    if (spectrum.isEmpty()) {
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber, "未发现测量数据");
        return;
    }
    sourceSpectrum = spectrum;
    sourceIntegrationTime = spectrumIntegrationTime;
    emit logMessage(SpectrumCommon::LL_INFO, serialNumber, "辐射校准S0已采集");

    QTableView *view = ui->tableViewRadiometricCalibrationDetailInfo;
    const int n = std::min(darkSpectrum.size(), sourceSpectrum.size());
    for (int i = 0; i < n; ++i)
        setTableCell(view, i, 2, QString::number(sourceSpectrum[i], 'f', 2));
}

void RadiometricCalibrationForm::on_toolButtonRadiometricCalibrationMake_clicked()
{
    // Ignores clicks while a computation is running, including clicks that arrive through the
    // local event loop below.
    if (m_computing)
        return;
    calibration_input input;
    input.lampTable = m_lampTable;
    input.wavelengths = wavelengths;
    input.darkSpectrum = darkSpectrum;
    input.sourceSpectrum = sourceSpectrum;
    input.darkIntegrationTime = darkIntegrationTime;
    input.sourceIntegrationTime = sourceIntegrationTime;

    // Checked on the GUI thread first, so obvious problems are reported without starting a pool
    // task.
    const QString problem = checkInput(input);
    if (!problem.isEmpty()) {
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber, problem);
        emit logMessage(SpectrumCommon::LL_INFO, serialNumber, "辐射校准异常");
        return;
    }
    // Set before anything can run the event loop: clicks arriving meanwhile are ignored.
    m_computing = true;
    emit logMessage(SpectrumCommon::LL_INFO, serialNumber, "辐射定标计算中...");

    // calibrate receives its own copy of input and touches no member of this form.
    QFuture<calibration_result> future = QtConcurrent::run(&RadiometricCalibrationForm::calibrate, input);
    QPointer<RadiometricCalibrationForm> self(this); // the page may close meanwhile
    QFutureWatcher<calibration_result> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcher<calibration_result>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    // The loop quits on the watcher's finished signal or after 200 ms, and repeats until the
    // future is finished. A finish that happens before exec therefore costs at most one timeout
    // instead of hanging.
    while (!future.isFinished()) {
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // If the form was deleted while the loop ran, none of its members, m_computing included, may
    // be touched.
    if (!self)
        return;
    const calibration_result result = future.result();
    m_computing = false;

    for (const QString &line : result.diagnostics)
        qDebug().noquote() << line;
    if (!result.ok) {
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber, result.error);
        emit logMessage(SpectrumCommon::LL_INFO, serialNumber, "辐射校准异常");
        return;
    }
    m_coefficients = result.coefficients;
    m_calibratingParams = result.calibratingParams;
    emit logMessage(SpectrumCommon::LL_INFO, serialNumber, "辐射校准已完成");

    QTableView *view = ui->tableViewRadiometricCalibrationDetailInfo;
    // Rows are filled in ascending wavelength order of the result, one per distinct wavelength;
    // only columns 3 and 4 are written.
    static_cast<InformationTableView *>(view->model())->ensureRowCount(m_calibratingParams.size());
    int i = 0;
    for (auto it = m_calibratingParams.cbegin(); it != m_calibratingParams.cend(); ++it, ++i) {
        setTableCell(view, i, 3, QString::number(it.value().lampPower, 'e', 4));
        setTableCell(view, i, 4, QString::number(it.value().coefficient, 'e', 4));
    }
}

// Refused while a computation runs or before any coefficients exist. Overwriting an existing
// calibration.cal needs a Yes answer. A failed write is logged when a file existed and shown in a
// message box otherwise. On success, both the coefficient map and the per-pixel parameter map are
// emitted for this serial number.
void RadiometricCalibrationForm::on_toolButtonRadiometricCalibrationSave_clicked()
{
    if (m_computing)
        return;
    if (m_coefficients.isEmpty()) {
        emit logMessage(SpectrumCommon::LL_WARNING, serialNumber, "未发现辐射定标系数");
        return;
    }
    const QString path = AppPaths::configFile("calibration.cal");
    const bool existed = QFile::exists(path);
    if (existed) {
        const auto answer = UiSeam::messageBox(UiSeam::BoxKind::Warning, nullptr, "警告",
                                               "辐射定标系数已存在\n继续保存?", QMessageBox::Yes);
        if (answer != QMessageBox::Yes)
            return;
    }
    // Keys and values are taken in the same map order, so each wavelength stays paired with its
    // coefficient.
    const QVector<double> keys(m_coefficients.keyBegin(), m_coefficients.keyEnd());
    const QVector<double> values(m_coefficients.begin(), m_coefficients.end());
    if (!ReferenceData::writeCalFile(path, keys, values)) {
        if (existed)
            emit logMessage(SpectrumCommon::LL_WARNING, serialNumber, "保存辐射定标系数错误");
        else
            UiSeam::messageBox(UiSeam::BoxKind::Warning, nullptr, "警告", "保存辐射定标系数错误",
                               QMessageBox::Yes);
        return;
    }
    emit logMessage(SpectrumCommon::LL_INFO, serialNumber, "辐射定标系数已保存");
    emit radiometricCalibrationChanged(serialNumber, m_coefficients);
    emit radiometricCalibratingChanged(serialNumber, m_calibratingParams);
}

// Resets the x axis to the pixel range, or 0 to 2048 before any wavelengths, and the y axis to its
// starting range.
void RadiometricCalibrationForm::defaultView()
{
    XCustomPlot *plot = ui->widgetRadiometricCalibrationPlot;
    if (wavelengths.isEmpty())
        plot->xAxis->setRange(0, 2048);
    else
        plot->xAxis->setRange(wavelengths.first(), wavelengths.last());
    plot->yAxis->setRange(-3000, 200000);
    plot->replot();
}
