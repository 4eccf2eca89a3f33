#include "instruments/smudeviceform.h"

#include <QLabel>
#include <QVBoxLayout>

SMUDeviceForm::SMUDeviceForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SMUDeviceForm"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("源表"), this));
    layout->addWidget(new QLabel(QStringLiteral("未连接"), this));
    layout->addStretch();
}

SMUDeviceForm::~SMUDeviceForm() = default;

bool SMUDeviceForm::isOpened() const
{
    return false;
}

bool SMUDeviceForm::sendCommand(SMUCommand)
{
    emit logMessage(SpectrumCommon::LL_INFO, QStringLiteral("源表"), QStringLiteral("源表异常"));
    return false;
}

SMUPortWorkerBase *SMUDeviceForm::worker() const
{
    return nullptr;
}

void SMUDeviceForm::setSettingsEnabled(bool enabled)
{
    setEnabled(enabled);
}

void SMUDeviceForm::setOutputStatus(bool)
{
}

void SMUDeviceForm::setSerialSettingEnabled(bool)
{
}
