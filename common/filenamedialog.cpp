/*
 * Shows the prefix and the typed name together in a label, checks each edit with nameProblem,
 * showing the reason and disabling OK while it is non-empty, and on accept checks the label's name
 * once more before emitting the full label text.
 */
#include "common/filenamedialog.h"
#include "ui_filenamedialog.h"

#include <QPushButton>

FileNameDialog::FileNameDialog(QString defaultName, QString prefix, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::FileNameDialog)
    , m_prefix(prefix)
{
    ui->setupUi(this);
    ui->label->setText(m_prefix + defaultName);
    ui->labelError->hide();
}

FileNameDialog::~FileNameDialog()
{
    delete ui;
}

QString FileNameDialog::nameProblem(const QString &name)
{
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return QStringLiteral("文件名不能包含路径分隔符 / 或 \\");
        // Control characters are refused one by one, as separators are above; the first bad
        // character found decides the message.
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("文件名不能包含控制字符");
    }
    // Any ".." in the name is refused, so "a..b" fails as well as "..".
    if (name.contains(QLatin1String("..")))
        return QStringLiteral("文件名不能包含 \"..\"");
    return QString();
}

void FileNameDialog::on_lineEditFileName_textEdited(QString arg1)
{
    ui->label->setText(m_prefix + arg1);
    const QString problem = nameProblem(arg1);
    ui->labelError->setText(problem);
    ui->labelError->setVisible(!problem.isEmpty());
    // OK stays disabled until an edit gives a name with no problem.
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

void FileNameDialog::on_buttonBox_accepted()
{
    // Checks the name actually sent, whatever put it in the label.
    const QString problem = nameProblem(ui->label->text().mid(m_prefix.size()));
    if (!problem.isEmpty()) {
        ui->labelError->setText(problem);
        ui->labelError->show();
        return; // stays open
    }
    // Emits the whole label, prefix included, not only the typed part.
    emit fileNameChanged(ui->label->text());
    accept();
}
