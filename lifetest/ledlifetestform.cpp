#include "lifetest/ledlifetestform.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

LEDLifeTestForm::LEDLifeTestForm(MainWindow *mainWindow, QString serialNumber, QString appName,
                                 QWidget *parent)
    : QWidget(parent), m_mainWindow(mainWindow), m_serialNumber(serialNumber), m_appName(appName)
{
    setObjectName(QStringLiteral("LEDLifeTestForm"));
    auto *layout = new QVBoxLayout(this);
    m_smuFrame = new QFrame(this);
    m_smuFrame->setObjectName(QStringLiteral("frameSMUControl"));
    m_smuFrame->setFrameShape(QFrame::StyledPanel);
    auto *smuLayout = new QHBoxLayout(m_smuFrame);
    smuLayout->addWidget(new QLabel(QStringLiteral("源表控制"), m_smuFrame));
    smuLayout->addStretch();
    m_watchPoint = new QLineEdit(this);
    m_watchPoint->setObjectName(QStringLiteral("lineEditWatchPoint"));
    auto *title = new QLabel(QStringLiteral("LED 寿命测试"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPointSize(16);
    title->setFont(f);
    m_status = new QLabel(this);
    m_status->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_smuFrame);
    layout->addWidget(m_watchPoint);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(m_status);
    layout->addStretch();
}

void LEDLifeTestForm::setWavelengths(QVector<double> wavelengths)
{
    m_wavelengths = wavelengths;
    if (wavelengths.isEmpty())
        return;
    m_watchPoint->setPlaceholderText(QStringLiteral("监测点[%1~%2]")
                                         .arg(wavelengths.first())
                                         .arg(wavelengths.last()));
}

void LEDLifeTestForm::setSMUControlHidden(bool hidden)
{
    m_smuFrame->setHidden(hidden);
}

bool LEDLifeTestForm::isSMUControlHidden() const
{
    return m_smuFrame->isHidden();
}

void LEDLifeTestForm::onUpdateData(SpectrumCommon::device_info info)
{
    ++m_updates;
    m_status->setText(QStringLiteral("已接收光谱: %1").arg(m_updates));
    emit dataProcessed(m_appName, info.measure_mode);
}

void LEDLifeTestForm::onRetVoltageAndCurrent(double, double)
{
}
