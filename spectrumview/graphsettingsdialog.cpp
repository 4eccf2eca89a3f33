/*
 * Builds the curve settings table, one row per curve: a label, a colour swatch button, a
 * visibility check box and a width spin box, plus a remove button on rows made by setCurves. Every
 * widget in a row carries the curve's object name. Each edit becomes colorChanged, visibleChanged,
 * widthChanged or removeChanged keyed by that name, and nothing here touches the plot. addCurve
 * wires its widgets through lambdas that hold a copy of the CurveInfo. setCurves wires them to the
 * public slots, which read the name back from sender(). Removing only drops table rows and reports
 * their names.
 */
#include "spectrumview/graphsettingsdialog.h"

#include "ui_graphsettingsdialog.h"

#include "common/uiseam.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidgetItem>

namespace {

// Local time to the millisecond; it is used only as the prefix of the debug lines.
QString timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// A margin-free horizontal box that lets one cell hold several widgets; it carries the curve's
// object name too. removeClicked finds a row by comparing a remove button's parent with this
// container.
QWidget *cellContainer(QWidget *parent, const QString &objectName)
{
    auto *container = new QWidget(parent);
    container->setObjectName(objectName);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return container;
}

} // namespace

GraphSettingsDialog::GraphSettingsDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::GraphSettingsDialog)
{
    // Registers CurveInfo with the meta-type system so it can be used by name, for example in
    // queued connections or QVariant.
    qRegisterMetaType<CurveInfo>("CurveInfo");
    ui->setupUi(this);
    // 500 pixels fits the four columns of addCurve rows; setCurves widens the dialog to 750 once
    // it adds rows with a remove column.
    setFixedWidth(500);

    QTableWidget *table = ui->tableWidgetGraphSettings;
    table->setColumnCount(5);
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The colour, visibility and width columns are fixed at 100 pixels each, the label column fits
    // its text, and the remove column takes what is left.
    for (int column = 1; column <= 3; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, 100);
    }
    header->setSectionResizeMode(4, QHeaderView::Stretch);
    header->setVisible(false);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->setDefaultSectionSize(30);
    table->verticalHeader()->setMinimumSectionSize(30);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setFocusPolicy(Qt::NoFocus);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setStyleSheet(QStringLiteral(
        "QTableWidget::item#tableWidgetGraphSettings {color:rgb(8,88,184);border:0px solid "
        "rgb(255,0,0);border-bottom:1px solid rgb(8,88,184);}"));
}

GraphSettingsDialog::~GraphSettingsDialog()
{
    delete ui;
}

QString GraphSettingsDialog::colorStyleSheet(const QString &objectName, const QColor &color)
{
    const QString background = QStringLiteral("background-color: rgb(%1,%2,%3);")
                                   .arg(color.red())
                                   .arg(color.green())
                                   .arg(color.blue());
    // "#name" selects only a plain identifier: the "+" of a serial such as
    // "USB2+H16385" reads as a combinator and the swatch would stay grey. Any
    // other name gets a sheet without selector, which styles the button itself.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // Worked example: "curve_1" matches, giving "QPushButton#curve_1 {background-color:
    // rgb(r,g,b);}", while a name containing "+" gets only the bare "background-color:
    // rgb(r,g,b);".
    if (!plain.match(objectName).hasMatch())
        return background;
    return QStringLiteral("QPushButton#%1 {%2}").arg(objectName, background);
}

int GraphSettingsDialog::appendRow(const CurveInfo &info, const QString &label)
{
    QTableWidget *table = ui->tableWidgetGraphSettings;
    const int row = table->rowCount();
    // The new row always goes at the end, so its index is the row count before the insert.
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(label + info.name));

    auto *colorButton = new QPushButton(table);
    // Every widget of the row gets the same object name, which the slots and signals use as the
    // curve's key.
    colorButton->setObjectName(info.objectName);
    colorButton->setFixedWidth(80);
    colorButton->setStyleSheet(colorStyleSheet(info.objectName, info.color));
    table->setCellWidget(row, 1, colorButton);

    auto *visibleBox = new QCheckBox(QStringLiteral("可见性"), table);
    visibleBox->setObjectName(info.objectName);
    visibleBox->setChecked(info.visible);
    table->setCellWidget(row, 2, visibleBox);

    QWidget *widthCell = cellContainer(table, info.objectName);
    auto *widthLabel = new QLabel(QStringLiteral("线宽:"), widthCell);
    widthLabel->setObjectName(info.objectName);
    auto *widthBox = new QSpinBox(widthCell);
    widthBox->setObjectName(info.objectName);
    // setValue clamps into 1..99 as well, so a stored width above 99 shows as 99.
    widthBox->setRange(1, 99);
    widthBox->setSingleStep(1);
    // Set before any connection: a width below the range shows as 1 without a report.
    widthBox->setValue(info.width);
    widthCell->layout()->addWidget(widthLabel);
    widthCell->layout()->addWidget(widthBox);
    table->setCellWidget(row, 3, widthCell);
    return row;
}

// The row gets no remove column, and its colour button opens the picker on the captured colour.
// That copy of info does not change, so every later click starts from the original colour again.
void GraphSettingsDialog::addCurve(CurveInfo info)
{
    QTableWidget *table = ui->tableWidgetGraphSettings;
    const int row = appendRow(info, QStringLiteral("通道: "));
    auto *colorButton = qobject_cast<QPushButton *>(table->cellWidget(row, 1));
    auto *visibleBox = qobject_cast<QCheckBox *>(table->cellWidget(row, 2));
    // The spin box lives inside the width cell's container, so it is found as a child rather than
    // as the cell widget.
    auto *widthBox = table->cellWidget(row, 3)->findChild<QSpinBox *>();

    connect(colorButton, &QPushButton::clicked, this,
            [this, info, colorButton]() { chooseColor(colorButton, info.color); });
    connect(visibleBox, &QCheckBox::clicked, this,
            [this, info](bool visible) { emit visibleChanged(info.objectName, visible); });
    // valueChanged fires for each arrow step and each typed change, so one edit can emit several
    // widthChanged signals.
    connect(widthBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this, info](int width) { emit widthChanged(info.objectName, width); });
}

// Rows are appended after any existing ones, in the map's key order; the table is not cleared
// first.
void GraphSettingsDialog::setCurves(QMap<QString, CurveInfo> curves)
{
    QTableWidget *table = ui->tableWidgetGraphSettings;
    for (auto it = curves.constBegin(); it != curves.constEnd(); ++it) {
        const CurveInfo &info = it.value();
        const int row = appendRow(info, QStringLiteral("通道:"));
        QWidget *colorButton = table->cellWidget(row, 1);
        // The map key is stored on the colour button as the "name" property, while the slots key
        // everything by object name.
        colorButton->setProperty("name", it.key());
        QWidget *visibleBox = table->cellWidget(row, 2);
        QWidget *widthBox = table->cellWidget(row, 3)->findChild<QSpinBox *>();

        QWidget *removeCell = cellContainer(table, info.objectName);
        auto *removeButton = new QPushButton(QStringLiteral("移除"), removeCell);
        removeButton->setObjectName(info.objectName);
        removeButton->setFixedWidth(80);
        // The stylesheet resource is opened again for each row; if it cannot be opened, the button
        // keeps the default look.
        QFile sheet(QStringLiteral(":/stylesheet/buttonsheet.qss"));
        removeButton->setStyleSheet(sheet.open(QIODevice::ReadOnly)
                                        ? QString::fromUtf8(sheet.readAll())
                                        : QString());
        removeCell->layout()->addWidget(removeButton);
        table->setCellWidget(row, 4, removeCell);

        // These string-based connections resolve at run time, and each slot identifies its curve
        // only through sender()'s object name.
        connect(colorButton, SIGNAL(clicked()), this, SLOT(colorClicked()));
        connect(visibleBox, SIGNAL(clicked(bool)), this, SLOT(visibleClicked(bool)));
        connect(widthBox, SIGNAL(valueChanged(int)), this, SLOT(widthClicked(int)));
        connect(removeButton, SIGNAL(clicked()), this, SLOT(removeClicked()));
    }
    // The dialog widens only when rows with a remove column were actually added.
    if (!curves.isEmpty())
        setFixedWidth(750);
}

void GraphSettingsDialog::chooseColor(QPushButton *button, const QColor &initial)
{
    // An invalid colour means the picker was cancelled; in that case the sheet stays as it was and
    // no signal is sent.
    const QColor color = UiSeam::getColor(initial, nullptr, QStringLiteral("颜色选择"));
    if (!color.isValid())
        return;
    // The sheet is built from the button's own object name so its selector, when there is one,
    // matches this button.
    const QString sheet = colorStyleSheet(button->objectName(), color);
    button->setStyleSheet(sheet);
    qDebug("[%s] 修改曲线颜色:%s", qUtf8Printable(timeStamp()), qUtf8Printable(sheet));
    emit colorChanged(button->objectName(), color);
}

// This slot has no CurveInfo, so the picker starts from white rather than the curve's colour.
void GraphSettingsDialog::colorClicked()
{
    if (auto *button = qobject_cast<QPushButton *>(sender()))
        chooseColor(button, Qt::white);
}

void GraphSettingsDialog::visibleClicked(bool visible)
{
    // When the slot is called directly, sender() is null and nothing is emitted.
    if (QObject *source = sender())
        emit visibleChanged(source->objectName(), visible);
}

void GraphSettingsDialog::widthClicked(int width)
{
    if (QObject *source = sender())
        emit widthChanged(source->objectName(), width);
}

void GraphSettingsDialog::removeClicked()
{
    auto *button = qobject_cast<QWidget *>(sender());
    if (!button)
        return;
    const QString name = button->objectName();
    QTableWidget *table = ui->tableWidgetGraphSettings;
    // The row that holds the button's cell; looked up rather than taken from
    // the cell's position, which lags behind until the table lays out again.
    const QWidget *cell = button->parentWidget();
    // This is a linear scan of column 4. Rows made by addCurve have no widget there and never
    // match.
    for (int row = 0; row < table->rowCount(); ++row) {
        if (cell && table->cellWidget(row, 4) == cell) {
            table->removeRow(row);
            break;
        }
    }
    // The name is reported even when no row matched, so the owner is still told to remove the
    // curve.
    emit removeChanged(name);
}

void GraphSettingsDialog::on_toolButtonCloseAllGraph_clicked()
{
    QTableWidget *table = ui->tableWidgetGraphSettings;
    qDebug("[%s] 图例曲线个数:%d", qUtf8Printable(timeStamp()), table->rowCount());
    // The first four rows stay.
    while (table->rowCount() > 4) {
        const QWidget *colorButton = table->cellWidget(4, 1);
        // A row without a colour button reports an empty name.
        const QString name = colorButton ? colorButton->objectName() : QString();
        table->removeRow(4);
        emit removeChanged(name);
    }
}
