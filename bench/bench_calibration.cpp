// Timing of the calibration computation and of the start-up load of the shipped
// colour tables onto a 2048-pixel device.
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
    QVector<double> w(2048);
    for (int i = 0; i < w.size(); ++i)
        w[i] = 339.8 + 0.3521 * i - 1.02e-5 * i * i;

    RadiometricCalibrationForm::calibration_input in;
    for (int l = 350; l <= 1100; l += 5)
        in.lampTable.insert(l, 1e-3 * std::exp(-std::pow((l - 900) / 400.0, 2)));
    in.wavelengths = w;
    in.darkSpectrum = QVector<double>(w.size(), 1500);
    in.sourceSpectrum = QVector<double>(w.size(), 30000);
    in.darkIntegrationTime = in.sourceIntegrationTime = 10;
    const int rounds = 20;
    QElapsedTimer t;
    t.start();
    int ok = 0;
    for (int r = 0; r < rounds; ++r)
        ok += RadiometricCalibrationForm::calibrate(in).ok;
    std::printf("calibrate_2048px_ms: %.2f ms\n", double(t.nsecsElapsed()) / 1e6 / rounds);

    QTemporaryDir tmp;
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
    return ok == 2 * rounds ? 0 : 1;
}
