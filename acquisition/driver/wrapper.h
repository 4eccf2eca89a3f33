#ifndef WRAPPER_H
#define WRAPPER_H

// Spectrometer driver layer. The maker's driver exists only for Windows, so
// this layer offers the same calls on top of a simulated CCD spectrometer.
// Every call is safe from several threads at once.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <memory>

// Length of a driver array.
class AbstractArray
{
public:
    virtual ~AbstractArray() = default;
    int getLength() const { return values.size(); }

protected:
    QVector<double> values;
};

// Array of doubles as the driver hands them out (wavelengths, counts).
class DoubleArray : public AbstractArray
{
public:
    DoubleArray() = default;
    explicit DoubleArray(QVector<double> data) { values = std::move(data); }
    // Pointer to getLength() values; null when empty.
    double *getDoubleValues() { return values.isEmpty() ? nullptr : values.data(); }
    const double *getDoubleValues() const { return values.isEmpty() ? nullptr : values.constData(); }
};

// Text as the driver hands it out (serial numbers, model names).
class JString
{
public:
    JString() = default;
    explicit JString(QByteArray text) : bytes(std::move(text)) {}
    const char *getASCII() const { return bytes.constData(); }

private:
    QByteArray bytes;
};

// Light in front of a simulated spectrometer.
struct SimulatedLight
{
    enum Kind { Dark, Halogen, Led, WarmWhiteLed };
    Kind kind = WarmWhiteLed;
    double peak_nm = 530.0;         // Led: peak wavelength
    double fwhm_nm = 30.0;          // Led: full width at half maximum
    double temperature_k = 3000.0;  // Halogen: filament temperature (Planck shape)
    double intensity = 400.0;       // counts per ms at the shape's maximum: ~40000 at the default 100 ms

    // Relative spectral shape at lambda (nm), 1.0 at the shape's maximum.
    double shape(double lambda_nm) const;
};

// One simulated spectrometer and its fault switches.
struct SimulatedDevice
{
    QString serial = QStringLiteral("USB2+H16385");
    QString name = QStringLiteral("USB2000PLUS");
    int pixels = 2048;
    // wavelength(p) = c0 + c1 p + c2 p^2 + c3 p^3, p = pixel number
    QVector<double> wavelength_coefficients{339.8, 0.3521, -1.02e-5, -1.0e-10};
    int integration_time_us = 10000;
    int scans_to_average = 1;
    SimulatedLight light;
    double dark_offset = 1500.0;    // counts
    double dark_current = 2.0;      // counts per ms of integration
    double read_noise = 8.0;        // counts rms per scan
    bool shot_noise = true;
    quint32 noise_seed = 1;

    // Fault switches (0 = off).
    int name_empty_from_read = 0;    // name reads empty from this read on (1 = always)
    int serial_empty_from_read = 0;  // same for the serial number
    bool integration_time_zero = false;  // getIntegrationTime answers 0
    bool scans_zero = false;             // getScansToAverage answers 0
    int leading_zero_wavelengths = 0;    // that many leading wavelengths read 0
    bool empty_wavelengths = false;      // getWavelengths answers an empty array
    int spectrum_empty_at_call = 0;      // that getSpectrum call alone answers empty
    int offline_from_call = 0;           // from that getSpectrum call on, always empty
    int spectrum_length_delta = 0;       // spectra have pixels + delta entries
    int call_latency_ms = 0;             // every call but getSpectrum takes this long

    QVector<double> wavelengths() const;
};

struct SimulationConfig
{
    // Exposure sleeps last integration time x scans x speed_factor (0 = no sleep).
    double speed_factor = 1.0;
    QList<SimulatedDevice> devices{SimulatedDevice()};

    // Parses the simulator's INI text (keys in the simulator readme); unknown
    // keys are ignored, bad values keep their defaults. ok = false only when
    // nothing usable was found.
    static SimulationConfig fromIni(const QString &text, bool *ok = nullptr);
};

class Wrapper
{
public:
    Wrapper();
    ~Wrapper();
    Wrapper(const Wrapper &) = delete;
    Wrapper &operator=(const Wrapper &) = delete;

    // Finds the spectrometers again; answers their number.
    int openAllSpectrometers();
    JString getSerialNumber(int index);
    JString getName(int index);
    int getIntegrationTime(int index);             // microseconds; 0 = not available
    void setIntegrationTime(int index, int usec);
    int getScansToAverage(int index);              // 0 = not available
    void setScansToAverage(int index, int scans);
    DoubleArray getWavelengths(int index);
    // One acquisition with the current settings; blocks for the exposure.
    // Empty when the device failed.
    DoubleArray getSpectrum(int index);

    // Simulation set-up for the whole process. Without a programmatic set-up the
    // file config/simulator.ini is read when present, else one default device.
    static void setSimulationConfig(const SimulationConfig &config);
    static bool setSimulationConfigText(const QString &iniText);
    static void resetSimulationConfig();  // back to file / defaults
    static SimulationConfig simulationConfig();
    static void setSpeedFactor(double factor);
    // Changes the light of a device of the current set-up at run time (index in
    // the set-up's device list); the next exposure sees it.
    static void setSimulatedLight(int device, const SimulatedLight &light);

private:
    JString readText(int index, bool serial);
    struct Private;
    std::unique_ptr<Private> d;
};

#endif // WRAPPER_H
