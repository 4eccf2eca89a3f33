#ifndef EXTERNALDEVICESFORM_H
#define EXTERNALDEVICESFORM_H

#include <QString>
#include <QWidget>

class MainWindow;
class QFrame;

// The page that holds the source-measure-unit and probe-station panels side by side.
class ExternalDevicesForm : public QWidget
{
    Q_OBJECT
public:
    ExternalDevicesForm(MainWindow *mainWindow, QString title, QWidget *parent = nullptr);

    // Places the main window's two panels in the page's two frames.
    void embedDeviceForms();
    QString title() const { return m_title; }

private:
    MainWindow *m_mainWindow;
    QString m_title;
    QFrame *m_smuFrame;
    QFrame *m_probeFrame;
};

#endif // EXTERNALDEVICESFORM_H
