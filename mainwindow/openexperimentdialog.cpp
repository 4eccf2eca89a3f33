/*
 * Shows every experiment that ExperimentStore lists in a read-only four-column table, with one
 * radio button per row in an exclusive group. It remembers the name of the row whose radio was
 * clicked last. OK emits that name through experimentProjectChanged and accepts; Cancel only
 * rejects. The table is filled once, in the constructor, so it reflects the store at the moment
 * the dialog opens.
 */
#include "mainwindow/openexperimentdialog.h"
#include "ui_openexperimentdialog.h"

#include "mainwindow/experimentstore.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidgetItem>

OpenExperimentDialog::OpenExperimentDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::OpenExperimentDialog), radioGroup(new QButtonGroup(this))
{
    ui->setupUi(this);
    radioGroup->setExclusive(true);
    setupTable();
    fillTable();
    // The row of a radio button is its id in the group.
    connect(radioGroup, &QButtonGroup::idClicked, this, [this](int row) {
        // Reads the name from column 1 of the clicked row; if that row has no item, selectedName
        // keeps its previous value.
        if (QTableWidgetItem *item = ui->tableWidget->item(row, 1))
            selectedName = item->text();
    });

    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!screens.isEmpty()) {
        const QRect g = screens.first()->geometry();
        move((g.width() - width()) / 2, (g.height() - height()) / 2);
    }
}

OpenExperimentDialog::~OpenExperimentDialog()
{
    delete ui;
}

void OpenExperimentDialog::setupTable()
{
    QTableWidget *t = ui->tableWidget;
    t->setColumnCount(4);
    t->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("名称"), QStringLiteral("状态"),
                                  QStringLiteral("路径")});
    t->horizontalHeader()->setVisible(true);
    t->setStyleSheet(QStringLiteral(
        "QTableWidget:QHeaderView::section#tableWidget{border:0px solid rgb(218, 222, 226);"
        "background-color: rgb(204, 217, 230);font: 11pt '微软雅黑'}"));
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setMinimumHeight(40);
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    t->horizontalHeader()->setStretchLastSection(true);
    // Cells are display-only; a choice can be made only through the radio buttons.
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    t->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    t->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    t->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
}

void OpenExperimentDialog::fillTable()
{
    ExperimentStore store;
    const QList<ExperimentRow> rows = store.listExperiments();
    for (const ExperimentRow &row : rows)
        addRow(row.name, row.path, row.current);
}

void OpenExperimentDialog::addRow(const QString &name, const QString &path, bool current)
{
    QTableWidget *t = ui->tableWidget;
    // Appending at rowCount keeps the row index, the shown number and the radio's group id in
    // step: the third experiment gets row 2, number "3" and id 2.
    const int row = t->rowCount();
    t->insertRow(row);

    auto *number = new QTableWidgetItem(QString::number(row + 1));
    number->setTextAlignment(Qt::AlignCenter);
    t->setItem(row, 0, number);
    auto *nameItem = new QTableWidgetItem(name);
    nameItem->setTextAlignment(Qt::AlignCenter);
    t->setItem(row, 1, nameItem);

    // The radio sits in a container widget between two stretches, so it is centred in the
    // fixed-width status column.
    auto *cell = new QWidget(t);
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *radio = new QRadioButton(cell);
    radio->setObjectName(name);
    radio->setText(current ? QStringLiteral("使用中") : QStringLiteral("未使用"));
    // The current experiment starts out checked, but selectedName is set only by a click, so it
    // stays empty until the user clicks a radio.
    radio->setChecked(current);
    layout->addStretch();
    layout->addWidget(radio);
    layout->addStretch();
    radioGroup->addButton(radio, row);
    t->setCellWidget(row, 2, cell);

    auto *pathItem = new QTableWidgetItem(path);
    pathItem->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    t->setItem(row, 3, pathItem);
}

void OpenExperimentDialog::on_pushButtonOK_clicked()
{
    // Emits the name of the radio clicked last, which is empty when none was clicked.
    emit experimentProjectChanged(selectedName);
    accept();
}

void OpenExperimentDialog::on_pushButtonCancel_clicked()
{
    reject();
}
