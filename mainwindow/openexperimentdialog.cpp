#include "mainwindow/openexperimentdialog.h"
#include "ui_openexperimentdialog.h"

#include <QButtonGroup>

OpenExperimentDialog::OpenExperimentDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::OpenExperimentDialog), radioGroup(new QButtonGroup(this))
{
    ui->setupUi(this);
}

OpenExperimentDialog::~OpenExperimentDialog()
{
    delete ui;
}

void OpenExperimentDialog::setupTable() {}
void OpenExperimentDialog::fillTable() {}
void OpenExperimentDialog::addRow(const QString &, const QString &, bool) {}

void OpenExperimentDialog::on_pushButtonOK_clicked()
{
    emit experimentProjectChanged(selectedName);
    accept();
}

void OpenExperimentDialog::on_pushButtonCancel_clicked()
{
    reject();
}
