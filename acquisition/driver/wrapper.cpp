#include "acquisition/driver/wrapper.h"

struct Wrapper::Private
{
};

double SimulatedLight::shape(double) const { return 0.0; }
QVector<double> SimulatedDevice::wavelengths() const { return {}; }
SimulationConfig SimulationConfig::fromIni(const QString &, bool *ok)
{
    if (ok)
        *ok = false;
    return SimulationConfig();
}

Wrapper::Wrapper() : d(new Private) {}
Wrapper::~Wrapper() = default;
int Wrapper::openAllSpectrometers() { return 0; }
JString Wrapper::getSerialNumber(int) { return JString(); }
JString Wrapper::getName(int) { return JString(); }
int Wrapper::getIntegrationTime(int) { return 0; }
void Wrapper::setIntegrationTime(int, int) {}
int Wrapper::getScansToAverage(int) { return 0; }
void Wrapper::setScansToAverage(int, int) {}
DoubleArray Wrapper::getWavelengths(int) { return DoubleArray(); }
DoubleArray Wrapper::getSpectrum(int) { return DoubleArray(); }
void Wrapper::setSimulationConfig(const SimulationConfig &) {}
bool Wrapper::setSimulationConfigText(const QString &) { return false; }
void Wrapper::resetSimulationConfig() {}
SimulationConfig Wrapper::simulationConfig() { return SimulationConfig(); }
void Wrapper::setSpeedFactor(double) {}
void Wrapper::setSimulatedLight(int, const SimulatedLight &) {}
