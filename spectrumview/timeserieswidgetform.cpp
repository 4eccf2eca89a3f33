#include "spectrumview/timeserieswidgetform.h"

#include <QLabel>
#include <QVBoxLayout>

TimeSeriesWidgetForm::TimeSeriesWidgetForm(MainWindow *mainWindow, QString serialNumber,
                                           QString appName, QVector<double> wavelengths,
                                           QWidget *parent)
    : QWidget(parent)
    , m_mainWindow(mainWindow)
    , m_serialNumber(serialNumber)
    , m_appName(appName)
    , m_wavelengths(wavelengths)
{
    SpectrumCommon::registerMetaTypes();
    setObjectName(QStringLiteral("TimeSeriesWidgetForm"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

TimeSeriesWidgetForm::~TimeSeriesWidgetForm() = default;

void TimeSeriesWidgetForm::onUpdateData(SpectrumCommon::device_info info)
{
    // The cycle waits for this answer from every registered page.
    emit dataProcessed(m_appName, info.measure_mode);
}
