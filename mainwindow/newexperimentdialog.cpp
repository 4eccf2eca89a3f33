/*
 * Collects a name and a parent folder for a new experiment. It proposes the current experiment's
 * parent folder, lets the user browse for another, and on OK asks ExperimentStore whether the pair
 * is acceptable. An accepted pair is emitted through newExperiment before the dialog closes. A
 * refusal shows the store's message and keeps the dialog open.
 */
#include "mainwindow/newexperimentdialog.h"
#include "ui_newexperimentdialog.h"

#include "common/uiseam.h"
#include "mainwindow/experimentstore.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace {
void centreOnFirstScreen(QWidget *w)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    const QRect g = screens.first()->geometry();
    // Only the screen's width and height are used: a 400x300 dialog on a 1920x1080 screen is moved
    // to (760, 390).
    w->move((g.width() - w->width()) / 2, (g.height() - w->height()) / 2);
}
} // namespace

NewExperimentDialog::NewExperimentDialog(QString currentPath, QWidget *parent)
    : QDialog(parent), ui(new Ui::NewExperimentDialog)
{
    ui->setupUi(this);
    // Propose the folder that holds the current experiment. Without a current
    // experiment nothing is proposed (an empty path would mean the working folder).
    if (!currentPath.isEmpty()) {
        QDir dir(currentPath);
        // For "D:/exp/a" the field shows "D:/exp"; when cdUp fails, the current path itself is
        // shown.
        ui->lineEditExperimentPath->setText(dir.cdUp() ? dir.path() : currentPath);
    }
    centreOnFirstScreen(this);
}

NewExperimentDialog::~NewExperimentDialog()
{
    delete ui;
}

void NewExperimentDialog::on_pushButtonBrowse_clicked()
{
    const QString dir = UiSeam::getExistingDirectory(this, QStringLiteral("选择文件夹"),
                                                     ui->lineEditExperimentPath->text(),
                                                     QFileDialog::ShowDirsOnly);
    // An empty result means the browse was cancelled, so the path already typed is kept.
    if (!dir.isEmpty())
        ui->lineEditExperimentPath->setText(dir);
}

void NewExperimentDialog::on_pushButtonOK_clicked()
{
    const QString name = ui->lineEditExperimentName->text();
    const QString folder = ui->lineEditExperimentPath->text();
    ExperimentStore store;
    const QString refusal = store.checkNewExperiment(name, folder);
    if (!refusal.isEmpty()) {
        UiSeam::messageBox(UiSeam::BoxKind::Information, nullptr, QStringLiteral("警告"), refusal,
                           QMessageBox::Yes, QMessageBox::Yes);
        // Focus moves to the name field only when a field was left empty; any other refusal leaves
        // focus where it was.
        if (name.isEmpty() || folder.isEmpty())
            ui->lineEditExperimentName->setFocus(Qt::OtherFocusReason);
        return;
    }
    emit newExperiment(name, folder);
    accept();
}

void NewExperimentDialog::on_pushButtonCancel_clicked()
{
    reject();
}
