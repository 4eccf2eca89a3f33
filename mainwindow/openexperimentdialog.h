#ifndef OPENEXPERIMENTDIALOG_H
#define OPENEXPERIMENTDIALOG_H

#include <QDialog>
#include <QString>

class QButtonGroup;

namespace Ui {
class OpenExperimentDialog;
}

// Lists the experiments of the configuration file and picks one to make current.
class OpenExperimentDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OpenExperimentDialog(QWidget *parent = nullptr);
    ~OpenExperimentDialog() override;

    QString selectedName; // name of the row whose radio button was clicked last

signals:
    void experimentProjectChanged(QString name);

private slots:
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();

private:
    void setupTable();
    void fillTable();
    void addRow(const QString &name, const QString &path, bool current);

    Ui::OpenExperimentDialog *ui;
    QButtonGroup *radioGroup;
};

#endif // OPENEXPERIMENTDIALOG_H
