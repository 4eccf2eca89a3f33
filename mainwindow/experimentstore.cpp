#include "mainwindow/experimentstore.h"

#include "common/apppaths.h"

#include <QLocale>

ExperimentStore::ExperimentStore(std::shared_ptr<EasyConfig::IniFile> ini) : m_ini(std::move(ini)) {}

void ExperimentStore::setLogHandler(LogHandler handler) { m_log = std::move(handler); }

QString ExperimentStore::configPath() { return AppPaths::configFile(QStringLiteral("sys.conf")); }
QString ExperimentStore::experimentsFolder() { return AppPaths::root() + QStringLiteral("/experiment"); }
QString ExperimentStore::defaultExperimentFolder()
{
    return experimentsFolder() + QStringLiteral("/New Experiment");
}
QString ExperimentStore::dataFolderOf(const QString &experimentPath)
{
    return experimentPath.isEmpty() ? QString() : experimentPath + QStringLiteral("/data/");
}

bool ExperimentStore::loadCurrent(ExperimentSettings *) { return false; }
QString ExperimentStore::checkNewExperiment(const QString &, const QString &) { return QString(); }
bool ExperimentStore::createExperiment(const QString &, const QString &, const ExperimentSettings &, QString *,
                                       QString *)
{
    return false;
}
bool ExperimentStore::openExperiment(const QString &, QString *, QString *) { return false; }
bool ExperimentStore::writeKey(const QString &, const QString &, const QString &, const QString &) { return false; }
bool ExperimentStore::writeIntegrationTime(const QString &, const QString &, double) { return false; }
bool ExperimentStore::writeAveraging(const QString &, const QString &, int) { return false; }
bool ExperimentStore::writeSmoothing(const QString &, const QString &, int) { return false; }
bool ExperimentStore::writeWavelengthRange(const QString &, const QString &, double, double) { return false; }
bool ExperimentStore::writeMeasureModeRange(const QString &, const QString &, const DisplayRanges &) { return false; }
QList<ExperimentRow> ExperimentStore::listExperiments() { return {}; }
QString ExperimentStore::formatNumber(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }
QString ExperimentStore::formatRange(double value) { return QString::number(value, 'f', 3); }

const std::array<const char *, 12> &ExperimentStore::displayRangeKeys()
{
    static const std::array<const char *, 12> keys = {
        "MinScopeRange",        "MaxScopeRange",        "MinScopeDarkRange",  "MaxScopeDarkRange",
        "MinAbsorbanceRange",   "MaxAbsorbanceRange",   "MinTransmissionRange", "MaxTransmissionRange",
        "MinReflectionRange",   "MaxReflectionRange",   "MinPowerRange",      "MaxPowerRange"};
    return keys;
}

std::shared_ptr<EasyConfig::IniFile> ExperimentStore::document() const { return m_ini; }
void ExperimentStore::log(const QString &line) const
{
    if (m_log)
        m_log(line);
}
