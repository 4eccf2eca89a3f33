#include "instruments/externaldevicesform.h"

#include "instruments/probedeviceform.h"
#include "instruments/smudeviceform.h"
#include "mainwindow/mainwindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

ExternalDevicesForm::ExternalDevicesForm(MainWindow *mainWindow, QString title, QWidget *parent)
    : QWidget(parent), m_mainWindow(mainWindow), m_title(title)
{
    setObjectName(QStringLiteral("ExternalDevicesForm"));
    auto *layout = new QHBoxLayout(this);
    m_smuFrame = new QFrame(this);
    m_smuFrame->setObjectName(QStringLiteral("frameSMU"));
    m_probeFrame = new QFrame(this);
    m_probeFrame->setObjectName(QStringLiteral("frameProbe"));
    for (QFrame *f : {m_smuFrame, m_probeFrame}) {
        f->setFrameShape(QFrame::StyledPanel);
        layout->addWidget(f);
    }
    layout->addStretch();
}

void ExternalDevicesForm::embedDeviceForms()
{
    if (!m_mainWindow)
        return;
    QWidget *panels[] = {m_mainWindow->smuDeviceForm(), m_mainWindow->probeDeviceForm()};
    QFrame *frames[] = {m_smuFrame, m_probeFrame};
    for (int i = 0; i < 2; ++i) {
        if (!panels[i])
            continue;
        auto *v = new QVBoxLayout(frames[i]);
        v->addWidget(panels[i]);
        frames[i]->setFixedWidth(300);
    }
}
