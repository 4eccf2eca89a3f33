#ifndef NEWEXPERIMENTDIALOG_H
#define NEWEXPERIMENTDIALOG_H

#include <QDialog>

namespace Ui {
class NewExperimentDialog;
}

// Asks for the name and the parent folder of a new experiment.
class NewExperimentDialog : public QDialog
{
    Q_OBJECT

public:
    // currentPath: the current experiment folder; its parent is proposed.
    explicit NewExperimentDialog(QString currentPath, QWidget *parent = nullptr);
    ~NewExperimentDialog() override;

signals:
    void newExperiment(QString name, QString folder);

private slots:
    void on_pushButtonBrowse_clicked();
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();

private:
    Ui::NewExperimentDialog *ui;
};

#endif // NEWEXPERIMENTDIALOG_H
