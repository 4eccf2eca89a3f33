// Timing of the calibration computation and of the start-up load of the shipped
// colour tables onto a 2048-pixel device, and of loading the widest tables a user
// can give (390-5380 nm at 5 nm): a colour table and a lamp file, read and mapped
// onto the pixels.
#include "acquisition/radiometriccalibrationform.h"
#include "common/apppaths.h"
#include "mainwindow/referencedata.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // This is a quadratic pixel-to-wavelength map: pixel 0 gives 339.8 nm and pixel 2047 gives
    // 339.8 + 720.75 - 42.74 ≈ 1017.8 nm.
    QVector<double> w(2048);
    for (int i = 0; i < w.size(); ++i)
        w[i] = 339.8 + 0.3521 * i - 1.02e-5 * i * i;

    RadiometricCalibrationForm::calibration_input in;
    // The lamp table has 151 points from 350 to 1100 nm, shaped as a Gaussian that peaks at 1e-3
    // at 900 nm.
    for (int l = 350; l <= 1100; l += 5)
        in.lampTable.insert(l, 1e-3 * std::exp(-std::pow((l - 900) / 400.0, 2)));
    in.wavelengths = w;
    // Flat dark (1500) and source (30000) counts with equal integration times give a calibration
    // with no spectral structure from the measurement.
    in.darkSpectrum = QVector<double>(w.size(), 1500);
    in.sourceSpectrum = QVector<double>(w.size(), 30000);
    in.darkIntegrationTime = in.sourceIntegrationTime = 10;
    // Every printed figure is the mean time of one round over 20 rounds.
    const int rounds = 20;
    QElapsedTimer t;
    t.start();
    int ok = 0;
    for (int r = 0; r < rounds; ++r)
        ok += RadiometricCalibrationForm::calibrate(in).ok;
    std::printf("calibrate_2048px_ms: %.2f ms\n", double(t.nsecsElapsed()) / 1e6 / rounds);

    QTemporaryDir tmp;
    // The paths are pointed at a temporary root, so the copied tables are read from there and the
    // real configuration is never touched.
    AppPaths::setRootForTesting(tmp.path());
    QDir().mkpath(AppPaths::configDir());
    for (const char *name : {"luminous efficiency.csv", "1931 col observer.csv", "color standard result.csv"})
        QFile::copy(QString(TAVIMOR_SOURCE_DIR) + "/config/" + name, AppPaths::configFile(name));
    t.restart();
    for (int r = 0; r < rounds; ++r) {
        SpectrumCommon::device_info info;
        info.wavelengths = w;
        ok += ReferenceData::loadAll(&info).log.size() > 0;
    }
    std::printf("startup_tables_2048px_ms: %.2f ms\n", double(t.nsecsElapsed()) / 1e6 / rounds);

    QByteArray observer, lamp;
    // The wide tables have 999 rows, from 390 to 5380 nm in 5 nm steps. The observer columns are
    // g, 0.9g and 0.5g of a Gaussian centred at 555 nm.
    for (int l = 390; l <= 5380; l += 5) {
        const double g = std::exp(-std::pow((l - 555) / 80.0, 2));
        observer += QByteArray::number(l) + ',' + QByteArray::number(g, 'f', 6) + ','
                    + QByteArray::number(g * 0.9, 'f', 6) + ',' + QByteArray::number(g * 0.5, 'f', 6) + '\n';
        lamp += QByteArray::number(l) + '\t' + QByteArray::number(1e-3 * g, 'e', 6) + '\n';
    }
    const QString lampPath = tmp.path() + "/wide lamp.txt";
    // This overwrites the observer table copied above, so loadColorObserver reads the wide one.
    QFile observerFile(AppPaths::configFile("1931 col observer.csv"));
    QFile lampFile(lampPath);
    // A failed open or a short write ends the run with 1 before any timing of the wide tables.
    if (!observerFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || observerFile.write(observer) != observer.size()
        || !lampFile.open(QIODevice::WriteOnly) || lampFile.write(lamp) != lamp.size())
        return 1;
    observerFile.close();
    lampFile.close();

    t.restart();
    for (int r = 0; r < rounds; ++r) {
        ReferenceData::ObserverTables tables;
        QStringList log;
        // A round counts only when the table was mapped onto all 2048 pixels.
        ok += ReferenceData::loadColorObserver(w, &tables, &log) && tables.x.size() == w.size();
    }
    std::printf("colour_table_load_2048px_ms: %.2f ms\n", double(t.nsecsElapsed()) / 1e6 / rounds);

    t.restart();
    for (int r = 0; r < rounds; ++r) {
        // The table is cleared so that each round reads the file afresh instead of adding to the
        // previous round's entries.
        in.lampTable.clear();
        ok += RadiometricCalibrationForm::readLampFile(lampPath, &in.lampTable)
              && RadiometricCalibrationForm::calibrate(in).ok;
    }
    std::printf("lamp_load_2048px_ms: %.2f ms\n", double(t.nsecsElapsed()) / 1e6 / rounds);
    // Each of the four loops adds one success per round, so exit code 0 needs all 80 checks to
    // pass.
    return ok == 4 * rounds ? 0 : 1;
}
