#include "instruments/probedeviceform.h"

#include <QLabel>
#include <QVBoxLayout>

ProbeDeviceForm::ProbeDeviceForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ProbeDeviceForm"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("探针台"), this));
    layout->addWidget(new QLabel(QStringLiteral("未连接"), this));
    layout->addStretch();
}

ProbeDeviceForm::~ProbeDeviceForm() = default;

void ProbeDeviceForm::setProbe(QString)
{
}

bool ProbeDeviceForm::isSerialOpen() const
{
    return false;
}
