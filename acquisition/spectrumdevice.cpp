/*
 * Serves a spectrum request in the acquisition thread: reads through the record's driver and
 * index, copies the values into raw_spectrum and emits the record; a missing driver or an empty
 * read emits an error.
 */
#include "acquisition/spectrumdevice.h"

#include "acquisition/driver/wrapper.h"

SpectrumDevice::SpectrumDevice(QObject *parent)
    : QObject(parent)
{
}

void SpectrumDevice::onSpectrumFormat(QString serial_number, SpectrumCommon::device_info info)
{
    DoubleArray spectrum;
    if (info.wrapper)
        spectrum = info.wrapper->getSpectrum(info.index);
    const int n = spectrum.getLength();
    if (n <= 0) {
        emit deviceStatusError(serial_number);
        return;
    }
    const double *values = spectrum.getDoubleValues();
    info.raw_spectrum = QVector<double>(values, values + n);
    emit resSpectrumFormat(serial_number, info);
}
