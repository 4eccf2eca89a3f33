/*
 * Shows the given curve names in a one-column, read-only table where one whole row can be selected
 * at a time. OK sends the chosen row's text through selectedGraph and closes the dialog as
 * accepted, while Cancel closes it as rejected. When there is only one name, its row is selected
 * in advance.
 */
#include "spectrumview/graphlistform.h"

#include "ui_graphlistform.h"

#include <QHeaderView>
#include <QTableWidgetItem>

GraphListForm::GraphListForm(QStringList names, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::GraphListForm)
{
    ui->setupUi(this);

    QTableWidget *table = ui->tableWidgetGraphList;
    table->setColumnCount(1);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setVisible(false);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->setDefaultSectionSize(30);
    table->verticalHeader()->setMinimumSectionSize(30);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(true);
    table->setFocusPolicy(Qt::NoFocus);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);

    table->setRowCount(names.size());
    for (int row = 0; row < names.size(); ++row)
        table->setItem(row, 0, new QTableWidgetItem(names.at(row)));
    // With only one name the row is selected up front, so OK works without a click on the row.
    if (names.size() == 1)
        table->selectRow(0);
}

GraphListForm::~GraphListForm()
{
    delete ui;
}

void GraphListForm::on_toolButtonGraphSelectedOK_clicked()
{
    const QList<QTableWidgetItem *> selected = ui->tableWidgetGraphList->selectedItems();
    // With single row selection in one column, a picked row gives exactly one item. With no
    // selection the dialog stays open and sends nothing.
    if (selected.size() != 1)
        return;
    emit selectedGraph(selected.first()->text());
    accept();
}

void GraphListForm::on_toolButtonGraphSelectedCancel_clicked()
{
    reject();
}
