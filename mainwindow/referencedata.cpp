#include "mainwindow/referencedata.h"

// Minimal version; the full loaders follow.
QVector<QVector<QString>> readCsv(const QString &) { return {}; }
QMap<double, double> csvColumnsToMap(QVector<double>, QMap<double, double>, double) { return {}; }
bool fuzzyEqualDigits(float, float, int) { return false; }

namespace ReferenceData {
CalReadStatus readCalFile(const QString &, QVector<double> *, QVector<double> *) { return CalReadStatus::CannotOpen; }
bool writeCalFile(const QString &, const QVector<double> &, const QVector<double> &) { return false; }
QByteArray encodeCal(const QVector<double> &, const QVector<double> &) { return {}; }
QMap<double, double> loadCalibration(QStringList *) { return {}; }
QMap<double, double> loadSelectedCalibration(const QString &, QStringList *) { return {}; }
QMap<double, double> checkCalibration(const QMap<double, double> &, const QVector<double> &, QStringList *) { return {}; }
QString spectrumFileName(SpectrumKind kind) { return kind == SpectrumKind::Dark ? "dark.csv" : "reference.csv"; }
SpectrumFile loadSpectrumFile(SpectrumKind, const QVector<double> &, QStringList *) { return {}; }
SaveStatus saveSpectrumFile(SpectrumKind, const QVector<double> &, QVector<double>, double) { return SaveStatus::WriteFailed; }
SaveStatus writeSpectrumFile(const QString &, const QVector<double> &, QVector<double>, double) { return SaveStatus::WriteFailed; }
QString savedStatusText(SpectrumKind) { return {}; }
QString saveFailedMessage(SpectrumKind) { return {}; }
QString capturedMessage(SpectrumKind) { return {}; }
CaptureOutcome captureSpectrum(SpectrumKind, SpectrumCommon::device_info *, double) { return {}; }
QMap<double, double> loadLuminousEfficiency(const QVector<double> &, QStringList *) { return {}; }
bool loadColorObserver(const QVector<double> &, ObserverTables *, QStringList *) { return false; }
bool loadColorStandard(ColorStandard *, QStringList *) { return false; }
void splitColorStandard(ColorStandard *) {}
void applyColorStandard(const ColorStandard &, SpectrumCommon::device_info *) {}
StartupTables loadAll(SpectrumCommon::device_info *) { return {}; }
bool replaceCalibrationFile(const QString &, QString, bool) { return false; }
ImportOutcome importCalibrationFrom(const QString &, const QVector<double> &) { return {}; }
ImportOutcome importCalibrationFile(const QVector<double> &) { return {}; }
} // namespace ReferenceData
