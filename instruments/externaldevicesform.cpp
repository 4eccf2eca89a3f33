/*
 * Builds the external-devices page and moves the main window's SMU and probe panels into its two
 * frames. Each panel sits in a zero-margin vertical layout with a stretch below it, so the panel
 * stays at the top of a 300-pixel-wide column.
 */
#include "instruments/externaldevicesform.h"
#include "ui_externaldevicesform.h"

#include "instruments/probedeviceform.h"
#include "instruments/smudeviceform.h"
#include "mainwindow/mainwindow.h"

#include <QVBoxLayout>

ExternalDevicesForm::ExternalDevicesForm(MainWindow *mainWindow, QString title, QWidget *parent)
    : QWidget(parent), ui(new Ui::ExternalDevicesForm), m_mainWindow(mainWindow), m_title(title)
{
    ui->setupUi(this);
}

ExternalDevicesForm::~ExternalDevicesForm()
{
    delete ui;
}

void ExternalDevicesForm::embedDeviceForms()
{
    if (!m_mainWindow)
        return;
    const QPair<QFrame *, QWidget *> pairs[] = {
        {ui->frameSMUDevice, m_mainWindow->smuDeviceForm()},
        {ui->frameProbeDevice, m_mainWindow->probeDeviceForm()},
    };
    for (const auto &pair : pairs) {
        // A frame that already has a layout has been filled, so repeated calls change nothing. A
        // missing panel leaves its frame empty.
        if (!pair.second || pair.first->layout())
            continue;
        auto *layout = new QVBoxLayout;
        layout->addWidget(pair.second, 0);
        layout->addStretch();
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        pair.first->setLayout(layout);
        pair.first->setFixedWidth(300);
    }
}
