#ifndef EXPERIMENTSTORE_H
#define EXPERIMENTSTORE_H

#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <memory>

namespace EasyConfig {
class IniFile;
}

// One experiment as the configuration file holds it.
struct ExperimentSettings
{
    QString name;
    QString path;
    double integrationTime = 100.0; // ms
    int averaging = 1;
    int smoothing = 0;
    double minWavelengthRange = 0.0;
    double maxWavelengthRange = 0.0;
    double minScopeRange = -3000.0;
    double maxScopeRange = 200000.0;
    double minScopeDarkRange = -3000.0;
    double maxScopeDarkRange = 200000.0;
    double minAbsorbanceRange = -0.1;
    double maxAbsorbanceRange = 3.0;
    double minTransmissionRange = -10.0;
    double maxTransmissionRange = 120.0;
    double minReflectionRange = -10.0;
    double maxReflectionRange = 120.0;
    double minPowerRange = -10.0;
    double maxPowerRange = 120.0;
};

// One line of the open-experiment table.
struct ExperimentRow
{
    QString section;
    QString name;
    QString path;
    bool current = false;
};

// The experiments kept in config/sys.conf: loading the current one (making the
// default experiment at the first start), creating, switching, and storing
// single keys of the experiment on show. No widgets: boxes go through UiSeam,
// operation-log lines through the handler the owner sets.
// Every routine loads the file afresh; nothing is cached between calls.
class ExperimentStore
{
public:
    using LogHandler = std::function<void(const QString &line)>;

    // The twelve display ranges in the order the spectrum view sends them.
    using DisplayRanges = std::array<double, 12>;

    // Null means the process-wide document.
    explicit ExperimentStore(std::shared_ptr<EasyConfig::IniFile> ini = nullptr);

    // Lines meant for the operation log under "系统".
    void setLogHandler(LogHandler handler);

    static QString configPath();               // <root>/config/sys.conf
    static QString experimentsFolder();        // <root>/experiment
    static QString defaultExperimentFolder();  // <root>/experiment/New Experiment
    // "<path>/data/" for the options dialog and the pages; empty for an empty path,
    // so nothing ends up under the file-system root.
    static QString dataFolderOf(const QString &experimentPath);

    // Loads the current experiment; at the first start makes the default one.
    // False leaves *out untouched; *failure (when given) gets the warning that stopped it.
    bool loadCurrent(ExperimentSettings *out, QString *failure = nullptr);

    // Message for the user when a new experiment cannot be made with this name
    // under this parent folder; empty when it can.
    QString checkNewExperiment(const QString &name, const QString &folder);
    // Makes the folder "<folder>/<name>" with its "data", a new section and makes it
    // current. The acquisition settings and the fourteen ranges come from seed
    // (its name and path are ignored). On success *shownName/*shownPath get what
    // the main window must show.
    bool createExperiment(const QString &name, const QString &folder, const ExperimentSettings &seed,
                          QString *shownName = nullptr, QString *shownPath = nullptr);
    // Makes the experiment of that name current; *shownName/*shownPath get what
    // the main window must show. False when nothing was switched.
    bool openExperiment(const QString &name, QString *shownName, QString *shownPath);

    // Key writers for the experiment on show (its shown name and folder).
    bool writeKey(const QString &shownName, const QString &shownPath, const QString &key,
                  const QString &value);
    bool writeIntegrationTime(const QString &shownName, const QString &shownPath, double ms);
    bool writeAveraging(const QString &shownName, const QString &shownPath, int scans);
    bool writeSmoothing(const QString &shownName, const QString &shownPath, int width);
    bool writeWavelengthRange(const QString &shownName, const QString &shownPath, double min,
                              double max);
    bool writeMeasureModeRange(const QString &shownName, const QString &shownPath,
                               const DisplayRanges &ranges);

    // Rows of the open-experiment table: the current experiment first.
    QList<ExperimentRow> listExperiments();

    // Number texts: no truncation; ranges keep three decimals when exact.
    static QString formatNumber(double value);
    // "IntegrationTime" as the experiment file holds it: six significant digits.
    static QString formatIntegrationTime(double ms);
    static QString formatRange(double value);

    static const std::array<const char *, 12> &displayRangeKeys();

private:
    std::shared_ptr<EasyConfig::IniFile> document() const;
    void log(const QString &line) const;

    std::shared_ptr<EasyConfig::IniFile> m_ini;
    LogHandler m_log;
};

#endif // EXPERIMENTSTORE_H
