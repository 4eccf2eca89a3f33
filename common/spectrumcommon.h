/*
 * Shared types for the spectrometer code. It holds enums for measuring mode, status, log level and
 * measurement type. The device_info record holds one device's settings, reference curves, colour
 * results and result spectra. SMUCommand holds one queued request to a source-measure unit. Q_ENUM
 * and Q_DECLARE_METATYPE let these values travel in QVariant and across queued signal connections,
 * which need the types registered by name, as registerMetaTypes does.
 */
#ifndef SPECTRUMCOMMON_H
#define SPECTRUMCOMMON_H

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

// A forward declaration is enough, because device_info only holds a pointer to a Wrapper.
class Wrapper;

// Scope of the shared enums and the per-device record; never instantiated.
class SpectrumCommon : public QObject
{
    Q_OBJECT
public:
    enum MEASURE_MODE { MM_SINGLE = 0, MM_CONTINUE = 1, MM_STOP = 2, MM_IDLE = 3 };
    // Q_ENUM makes the enumerator names available through QMetaEnum, so modes can be printed or
    // converted to and from text.
    Q_ENUM(MEASURE_MODE)

    enum MEASURE_STATUS { MS_RUNNING = 0, MS_IDLE = 1 };
    Q_ENUM(MEASURE_STATUS)

    enum LOG_LEVEL { LL_INFO = 0, LL_WARNING = 1 };

    // Unlike MEASURE_MODE and MEASURE_STATUS, this enum has no Q_ENUM, so the meta-object system
    // knows no names for its values.
    enum MEASURE_TYPE {
        MT_SCOPE = 0,
        MT_SCOPE_DARK = 1,
        MT_ABSORBANCE = 2,
        MT_TRANSMISSION = 3,
        MT_REFLECTION = 4,
        MT_POWER = 5
    };

    // One spectrometer and its latest spectrum; travels by value between threads.
    struct device_info
    {
        // This is a raw pointer, so copying the record to another thread copies the address, not
        // the Wrapper it points to.
        Wrapper *wrapper = nullptr;
        int index = -1;
        QString serial_number;
        QString name;
        bool activated = false;
        int averaging_time = -1;
        int smoothing_time = 0;
        double integration_time = -1.0;
        double dark_integration_time = 0.0;
        double reference_integration_time = 0.0;
        MEASURE_MODE measure_mode = MM_SINGLE;
        QVector<double> wavelengths;
        QVector<double> dark;
        QVector<double> reference;
        QVector<double> calibration;
        QVector<double> luminous_efficiency;
        QVector<double> observer_x;
        QVector<double> observer_y;
        QVector<double> observer_z;
        int color_start_index = 0;
        int color_end_index = 0;
        double chromaticity_x = 0.0;
        double chromaticity_y = 0.0;
        double chromaticity_z = 0.0;
        double slope_xy = 0.0;
        double slope_yx = 0.0;
        double dominant_wavelength = 0.0;
        // QMap keeps its double keys in ascending order, so each table can be walked or searched
        // by key in order.
        QMap<double, double> slope_xy_all;
        QMap<double, double> slope_xy_380_477;
        QMap<double, double> slope_xy_569_579;
        QMap<double, double> slope_xy_other;
        QMap<double, double> slope_yx_all;
        QMap<double, double> slope_yx_476_494;
        QMap<double, double> slope_yx_578_699;
        QMap<double, double> slope_yx_other;
        QVector<double> raw_spectrum;
        QVector<double> scope_dark;
        QVector<double> scope;
        QVector<double> absorbance;
        QVector<double> transmission;
        QVector<double> reflection;
        QVector<double> power;
    };

    // Registers the shared names ("QList<QString>", "SpectrumCommon::device_info",
    // "QMap<QString, SpectrumCommon::device_info>", "SpectrumCommon::LOG_LEVEL",
    // "SpectrumCommon::MEASURE_MODE", "QVector<double>"); repeating it is harmless.
    static void registerMetaTypes();

private:
    // The class is never constructed. It only scopes the enums, the struct and registerMetaTypes,
    // and Q_OBJECT is there because Q_ENUM needs it.
    SpectrumCommon() = delete;
};

// One queued request to a source-measure unit: an operation code 0..29 and its argument.
struct SMUCommand
{
    int code = 0;
    QVariant value;
};

// These declarations let the three types be held in QVariant. The Q_ENUM enums above are already
// known to the meta-type system.
Q_DECLARE_METATYPE(SpectrumCommon::device_info)
Q_DECLARE_METATYPE(SpectrumCommon::LOG_LEVEL)
Q_DECLARE_METATYPE(SMUCommand)

#endif // SPECTRUMCOMMON_H
