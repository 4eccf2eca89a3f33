#ifndef FILENAMEDIALOG_H
#define FILENAMEDIALOG_H

#include <QDialog>

namespace Ui {
class FileNameDialog;
}

// Asks for a file name under a fixed prefix; answers with fileNameChanged carrying
// the prefix and the typed name (or the default name when nothing was typed).
// The receiver builds a path from it, so names that could leave the folder or
// carry control characters are refused in the dialog.
class FileNameDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FileNameDialog(QString defaultName, QString prefix, QWidget *parent = nullptr);
    ~FileNameDialog() override;

    // Empty when the typed name is usable; otherwise the reason shown in the dialog.
    static QString nameProblem(const QString &name);

signals:
    void fileNameChanged(QString fileName);

private slots:
    void on_lineEditFileName_textEdited(QString arg1);
    void on_buttonBox_accepted();

private:
    Ui::FileNameDialog *ui;
    QString m_prefix;
};

#endif // FILENAMEDIALOG_H
