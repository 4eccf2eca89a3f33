/*
 * Registers these types with Qt's meta-type system under their spelled names, which queued signal
 * connections between threads need in order to carry them. It must run before such a connection
 * first carries one.
 */
#include "common/spectrumcommon.h"

#include <QList>

void SpectrumCommon::registerMetaTypes()
{
    qRegisterMetaType<QList<QString>>("QList<QString>");
    qRegisterMetaType<SpectrumCommon::device_info>("SpectrumCommon::device_info");
    qRegisterMetaType<QMap<QString, SpectrumCommon::device_info>>(
        "QMap<QString, SpectrumCommon::device_info>");
    qRegisterMetaType<SpectrumCommon::LOG_LEVEL>("SpectrumCommon::LOG_LEVEL");
    qRegisterMetaType<SpectrumCommon::MEASURE_MODE>("SpectrumCommon::MEASURE_MODE");
    qRegisterMetaType<QVector<double>>("QVector<double>");
    qRegisterMetaType<SMUCommand>("SMUCommand");
}
