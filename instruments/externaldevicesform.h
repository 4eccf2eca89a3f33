#ifndef EXTERNALDEVICESFORM_H
#define EXTERNALDEVICESFORM_H

#include <QString>
#include <QWidget>

class MainWindow;

namespace Ui {
class ExternalDevicesForm;
}

// The page "外部设备": the SMU and probe panels side by side, each in a framed column.
class ExternalDevicesForm : public QWidget
{
    Q_OBJECT
public:
    ExternalDevicesForm(MainWindow *mainWindow, QString title, QWidget *parent = nullptr);
    ~ExternalDevicesForm() override;

    // Places the main window's two panels in the page's two frames; once.
    void embedDeviceForms();
    QString title() const { return m_title; }

private:
    Ui::ExternalDevicesForm *ui;
    MainWindow *m_mainWindow;
    QString m_title;
};

#endif // EXTERNALDEVICESFORM_H
