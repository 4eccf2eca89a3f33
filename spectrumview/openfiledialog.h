#ifndef OPENFILEDIALOG_H
#define OPENFILEDIALOG_H

#include <QDialog>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

class MainWindow;
class QButtonGroup;

namespace Ui {
class OpenFileDialog;
}

// Lists the single-spectrum files of one display mode in a folder, previews one
// and hands the selected ones over, keyed by file name, as wavelength -> value.
class OpenFileDialog : public QDialog
{
    Q_OBJECT
public:
    OpenFileDialog(MainWindow *mainWindow, int measureType, QWidget *parent = nullptr);
    ~OpenFileDialog() override;

    // "*.sc" ... "*.pow" for the modes 0 to 5.
    static QString nameFilterForMode(int mode);
    // Names in the folder matching the mode's pattern (folders included), sorted
    // by name without regard to case.
    static QStringList matchingNames(const QString &folder, int mode);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void openedFile(QMap<QString, QMap<double, double> > datas);

private slots:
    void on_buttonBox_accepted();
    void on_pushButtonFilePathBrowse_clicked();
    void onModeButtonClicked(int id);
    void previewFile(int row, int column);

private:
    QStringList filterFiles(const QString &folder);
    void fillFileTable(const QStringList &names);
    void plotPreview(const QVector<double> &keys, const QVector<double> &values);
    void listFolder();
    QString pathOf(const QString &name) const;

    Ui::OpenFileDialog *ui;
    MainWindow *m_mainWindow;
    int m_measureType;
    QButtonGroup *m_modeGroup = nullptr;
};

#endif // OPENFILEDIALOG_H
