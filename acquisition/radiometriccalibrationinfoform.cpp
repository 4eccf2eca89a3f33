/*
 * Shows, imports and exports calibration coefficients in five columns: wavelength, dark, S0, lamp
 * power and coefficient. setCalibratingData fills all five columns from a computed map. importFile
 * fills only columns 0 and 4 from a .cal or .csv file, and exportFile writes those two columns
 * back out. Every write goes through RadiometricCalibrationForm::setTableCell onto the
 * InformationTableView model installed by the constructor.
 */
#include "acquisition/radiometriccalibrationinfoform.h"
#include "ui_radiometriccalibrationinfoform.h"

#include "acquisition/informationitemdelegate.h"
#include "acquisition/informationtableview.h"
#include "common/apppaths.h"
#include "common/filereplace.h"
#include "common/regularfile.h"
#include "common/uiseam.h"
#include "mainwindow/referencedata.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTextStream>

#include <cmath>

RadiometricCalibrationInfoForm::RadiometricCalibrationInfoForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::RadiometricCalibrationInfoForm)
{
    RadiometricCalibrationForm::registerMetaTypes();
    ui->setupUi(this);

    QTableView *view = ui->tableViewRadiometricCalibrationInfoDetail;
    view->setModel(new InformationTableView(this));
    view->setItemDelegate(new InformationItemDelegate(this));
    view->setMouseTracking(true);
    view->setShowGrid(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->setVisible(false);
    view->setAlternatingRowColors(true);
    for (int c = 0; c < 3; ++c)
        view->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    view->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    view->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);

    // A missing stylesheet is only logged; the buttons keep their default look.
    QFile style(":/stylesheet/toolbutton_mini.qss");
    if (style.open(QIODevice::ReadOnly)) {
        const QString sheet = QString::fromUtf8(style.readAll());
        ui->toolButtonCalibrationImport->setStyleSheet(sheet);
        ui->toolButtonCalibrationExport->setStyleSheet(sheet);
    } else {
        qDebug() << "QToolButton样式表错误...";
    }
}

RadiometricCalibrationInfoForm::~RadiometricCalibrationInfoForm()
{
    delete ui;
}

QTableView *RadiometricCalibrationInfoForm::tableView() const
{
    return ui->tableViewRadiometricCalibrationInfoDetail;
}

InformationTableView *RadiometricCalibrationInfoForm::model() const
{
    return qobject_cast<InformationTableView *>(ui->tableViewRadiometricCalibrationInfoDetail->model());
}

// One row per wavelength in ascending order. Dark and S0 are shown without decimals; lamp power
// and coefficient are shown with four decimals in scientific notation.
void RadiometricCalibrationInfoForm::setCalibratingData(
    QMap<double, RadiometricCalibrationForm::radiation_calibrating_params> data)
{
    // Cleared first: rows of an older, longer calibration must not survive into an export.
    model()->clear();
    model()->ensureRowCount(data.size());
    QTableView *view = tableView();
    int i = 0;
    for (auto it = data.cbegin(); it != data.cend(); ++it, ++i) {
        const RadiometricCalibrationForm::radiation_calibrating_params &p = it.value();
        RadiometricCalibrationForm::setTableCell(view, i, 0, QString::number(it.key(), 'f', 2));
        RadiometricCalibrationForm::setTableCell(view, i, 1, QString::number(p.dark, 'f', 0));
        RadiometricCalibrationForm::setTableCell(view, i, 2, QString::number(p.sourceCounts, 'f', 0));
        RadiometricCalibrationForm::setTableCell(view, i, 3, QString::number(p.lampPower, 'e', 4));
        RadiometricCalibrationForm::setTableCell(view, i, 4, QString::number(p.coefficient, 'e', 4));
    }
}

// Picks the reader by the file suffix exactly as written: .cal goes to ReferenceData::readCalFile
// with the GUI size limit, .csv to readCsvRows, and any other suffix, including upper case, is
// refused. The table is cleared only after reading succeeds, so a refused file leaves the current
// rows in place.
bool RadiometricCalibrationInfoForm::importFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    qDebug().noquote() << QString("导入的校准文件类型:%1").arg(suffix);
    QVector<QString> wavelengths, coefficients;

    if (suffix == "cal") {
        QVector<double> a, b;
        const auto status = ReferenceData::readCalFile(path, &a, &b, RegularFile::kGuiReadLimit);
        qDebug().noquote() << QString::asprintf("加载辐射定标系数,数据长度:%d", a.size());
        if (status != ReferenceData::CalReadStatus::Ok)
            return false;
        for (int i = 0; i < a.size(); ++i) {
            wavelengths.append(QString::number(a[i], 'f', 2));
            coefficients.append(QString::number(b[i], 'e', 4));
        }
    } else if (suffix == "csv") {
        QFile file(path);
        // A FIFO would block the GUI thread, a huge file freeze it.
        if (!RegularFile::open(file, QIODevice::ReadOnly | QIODevice::Text, RegularFile::kGuiReadLimit))
            return false;
        QTextStream in(&file);
        readCsvRows(in, &wavelengths, &coefficients);
    } else {
        return false;
    }

    // Columns 1 to 3 stay empty after an import.
    model()->clear();
    model()->ensureRowCount(wavelengths.size());
    for (int i = 0; i < wavelengths.size(); ++i) {
        RadiometricCalibrationForm::setTableCell(tableView(), i, 0, wavelengths[i]);
        RadiometricCalibrationForm::setTableCell(tableView(), i, 4, coefficients[i]);
    }
    return true;
}

// Keeps the first two comma-separated fields of each line as unparsed text, so a header or
// non-numeric line is shown as is. Extra fields, such as the trailing empty one exportFile writes,
// are ignored.
void RadiometricCalibrationInfoForm::readCsvRows(QTextStream &in, QVector<QString> *wavelengths,
                                                 QVector<QString> *coefficients)
{
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(',');
        if (fields.size() < 2)
            continue; // blank or foreign line: nothing to show
        wavelengths->append(fields[0]);
        coefficients->append(fields[1]);
    }
}

// Writes columns 0 and 4. CSV rows come out as wavelength, coefficient and a trailing comma. For
// .cal, every row must parse as finite numbers, and the first row that does not stops the export
// with nothing written. Other suffixes return false.
bool RadiometricCalibrationInfoForm::exportFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    const InformationTableView *table = model();
    if (suffix == "csv") {
        QString text;
        for (int i = 0; i < table->rowCount(); ++i)
            text += table->text(i, 0) + "," + table->text(i, 4) + ",\n";
        return FileReplace::replaceContents(path, text.toUtf8());
    }
    if (suffix == "cal") {
        QVector<double> wavelengths, coefficients;
        for (int i = 0; i < table->rowCount(); ++i) {
            bool okW = false, okC = false;
            const double w = table->text(i, 0).toDouble(&okW);
            const double c = table->text(i, 4).toDouble(&okC);
            // The import refuses what is not a finite number: such a file is not written.
            if (!okW || !okC || !std::isfinite(w) || !std::isfinite(c)) {
                qWarning().noquote() << QStringLiteral("row %1 holds no number: \"%2\", \"%3\"")
                                            .arg(i + 1)
                                            .arg(table->text(i, 0), table->text(i, 4));
                return false;
            }
            wavelengths.append(w);
            coefficients.append(c);
        }
        return ReferenceData::writeCalFile(path, wavelengths, coefficients);
    }
    return false;
}

void RadiometricCalibrationInfoForm::on_toolButtonCalibrationImport_clicked()
{
    const QString path = UiSeam::getOpenFileName(nullptr, "打开文件", AppPaths::configDir() + "/",
                                                 "CAL 文件 (*.cal);;CSV (*.csv)");
    if (path.isEmpty())
        return;
    // A refused import is only logged; the table keeps its previous rows.
    if (!importFile(path))
        qWarning().noquote() << "calibration import refused:" << path;
}

void RadiometricCalibrationInfoForm::on_toolButtonCalibrationExport_clicked()
{
    QString path = UiSeam::getSaveFileName(this, "导出文件", AppPaths::configDir() + "/",
                                           "CSV文件 (*.csv);;文本文件 (*.cal)");
    if (path.isEmpty())
        return;
    // A name without a suffix becomes .csv. exportFile chooses the format from the name's suffix,
    // not from the selected filter.
    if (QFileInfo(path).suffix().isEmpty())
        path += ".csv";
    if (!exportFile(path))
        UiSeam::warning(this, "警告", "导出辐射定标系数失败\n" + path);
}
