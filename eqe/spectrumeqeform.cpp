#include "eqe/spectrumeqeform.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {
int nearestPixel(const QVector<double> &wavelengths, double nm)
{
    int best = 0;
    for (int i = 1; i < wavelengths.size(); ++i) {
        if (std::fabs(wavelengths[i] - nm) < std::fabs(wavelengths[best] - nm))
            best = i;
    }
    return best;
}
} // namespace

SpectrumEQEForm::SpectrumEQEForm(MainWindow *mainWindow, QString serialNumber, QString appName,
                                 QWidget *parent)
    : QWidget(parent), m_mainWindow(mainWindow), m_serialNumber(serialNumber), m_appName(appName)
{
    setObjectName(QStringLiteral("SpectrumEQEForm"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("EQE 测量"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPointSize(16);
    title->setFont(f);
    m_status = new QLabel(this);
    m_status->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(m_status);
    layout->addStretch();
}

void SpectrumEQEForm::setWavelengths(QVector<double> wavelengths)
{
    m_wavelengths = wavelengths;
    if (wavelengths.isEmpty())
        return;
    emit colorMeasurementWavelengthChanged(m_serialNumber, nearestPixel(wavelengths, 380.0),
                                           nearestPixel(wavelengths, 780.0));
}

void SpectrumEQEForm::onUpdateData(SpectrumCommon::device_info info)
{
    ++m_updates;
    m_status->setText(QStringLiteral("已接收光谱: %1").arg(m_updates));
    emit dataProcessed(m_appName, info.measure_mode);
}

void SpectrumEQEForm::onRetVoltageAndCurrent(double, double)
{
}
