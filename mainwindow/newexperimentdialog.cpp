#include "mainwindow/newexperimentdialog.h"
#include "ui_newexperimentdialog.h"

NewExperimentDialog::NewExperimentDialog(QString currentPath, QWidget *parent)
    : QDialog(parent), ui(new Ui::NewExperimentDialog)
{
    ui->setupUi(this);
    ui->lineEditExperimentPath->setText(currentPath);
}

NewExperimentDialog::~NewExperimentDialog()
{
    delete ui;
}

void NewExperimentDialog::on_pushButtonBrowse_clicked() {}

void NewExperimentDialog::on_pushButtonOK_clicked()
{
    emit newExperiment(ui->lineEditExperimentName->text(), ui->lineEditExperimentPath->text());
    accept();
}

void NewExperimentDialog::on_pushButtonCancel_clicked()
{
    reject();
}
