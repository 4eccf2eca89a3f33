/*
 * Reads and writes the experiment records in the sys.conf INI document. Each experiment is a
 * section whose name contains "Experiment_". [Default] Name holds the section of the current
 * experiment, and [Experiment] Count is where the search for a free section number starts. Each
 * public routine takes the document from document(), reloads it, edits it through the small string
 * and int adapters below and saves it whole, so the routines share nothing but the file.
 * loadCurrent checks every stored number against the acquisition panel limits and falls back to
 * the ExperimentSettings defaults. The create, open and write routines find sections by Name (and
 * Path) and reassign [Default] Name.
 */
#include "mainwindow/experimentstore.h"

#include "acquisition/spectrumdevicepanelform.h"
#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/uiseam.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Section whose Name key holds the section name of the current experiment.
const QString kDefault = QStringLiteral("Default");
// Section whose Count key holds the section number from which creation searches.
const QString kExperiment = QStringLiteral("Experiment");
// Part shared by every experiment section name; the sections are numbered after it, e.g.
// Experiment_0.
const QString kSectionPrefix = QStringLiteral("Experiment_");
// Name and folder name of the experiment made at the first start.
const QString kDefaultName = QStringLiteral("New Experiment");

// s and q convert between QString and the std::string the IniFile API takes, through UTF-8 both
// ways, so non-Latin names survive the round trip.
std::string s(const QString &text)
{
    return text.toStdString();
}

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

// A nonzero return from IniFile::getString counts as a missing key, and *value is then left as it
// was.
bool getString(EasyConfig::IniFile &ini, const QString &section, const QString &key, QString *value)
{
    std::string v;
    if (ini.getString(s(section), s(key), v) != 0)
        return false;
    *value = q(v);
    return true;
}

void putString(EasyConfig::IniFile &ini, const QString &section, const QString &key, const QString &value)
{
    ini.putString(s(section), s(key), s(value));
}

void putInt(EasyConfig::IniFile &ini, const QString &section, const QString &key, int value)
{
    ini.putInt(s(section), s(key), value);
}

// Section names as a QStringList, for contains() checks and loops.
QStringList sectionNames(EasyConfig::IniFile &ini)
{
    std::vector<std::string> names;
    ini.sectionNames(names);
    QStringList out;
    for (const std::string &n : names)
        out << q(n);
    return out;
}

// Experiment sections are recognised by their name part, wherever it stands.
QStringList experimentSections(EasyConfig::IniFile &ini)
{
    QStringList out;
    for (const QString &name : sectionNames(ini)) {
        if (name.contains(kSectionPrefix))
            out << name;
    }
    return out;
}

// Routines call this first, so they act on the file as it is on disk rather than on an earlier
// state.
bool loadFile(EasyConfig::IniFile &ini)
{
    return ini.load(s(ExperimentStore::configPath())) == 0;
}

bool saveFile(EasyConfig::IniFile &ini)
{
    // IniFile returns zero on success for load and save alike.
    return ini.save() == 0;
}

// A folder that exists stays; a missing one is made, one level only.
bool ensureFolder(const QString &path)
{
    QDir dir(path);
    if (dir.exists())
        return true;
    return QDir().mkdir(path);
}

// Ties one display-range key to its fallback value and to the ExperimentSettings field it fills,
// so that reading, writing and key listing share one table.
struct DisplayRangeSpec
{
    const char *key;
    double substitute;
    double ExperimentSettings::*member;
};

const std::array<DisplayRangeSpec, 12> &displayRangeSpecs()
{
    // Entries come in min/max pairs, min first. loadCurrent pairs entry i with i + 1, so each mode
    // must keep the order min, max. The substitutes equal the ExperimentSettings defaults.
    static const std::array<DisplayRangeSpec, 12> specs = {{
        {"MinScopeRange", -3000.0, &ExperimentSettings::minScopeRange},
        {"MaxScopeRange", 200000.0, &ExperimentSettings::maxScopeRange},
        {"MinScopeDarkRange", -3000.0, &ExperimentSettings::minScopeDarkRange},
        {"MaxScopeDarkRange", 200000.0, &ExperimentSettings::maxScopeDarkRange},
        {"MinAbsorbanceRange", -0.1, &ExperimentSettings::minAbsorbanceRange},
        {"MaxAbsorbanceRange", 3.0, &ExperimentSettings::maxAbsorbanceRange},
        {"MinTransmissionRange", -10.0, &ExperimentSettings::minTransmissionRange},
        {"MaxTransmissionRange", 120.0, &ExperimentSettings::maxTransmissionRange},
        {"MinReflectionRange", -10.0, &ExperimentSettings::minReflectionRange},
        {"MaxReflectionRange", 120.0, &ExperimentSettings::maxReflectionRange},
        {"MinPowerRange", -10.0, &ExperimentSettings::minPowerRange},
        {"MaxPowerRange", 120.0, &ExperimentSettings::maxPowerRange},
    }};
    return specs;
}

// A stored number that parses completely and is finite.
bool parseFinite(const QString &text, double *value)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// A whole decimal number within [lowest, highest].
bool parseCount(const QString &text, int lowest, int highest, int *value)
{
    bool ok = false;
    // The base is given explicitly, so "010" reads as ten and "0x10" fails. A number too large for
    // int also fails through ok.
    const int v = text.toInt(&ok, 10);
    if (!ok || v < lowest || v > highest)
        return false;
    *value = v;
    return true;
}

// The first-start texts of the twelve display ranges, in key order.
const std::array<const char *, 12> kFirstStartRanges = {
    "-3000", "200000", "-3000", "200000", "-0.1", "3", "-10", "120", "-10", "120", "-10", "120"};

// "/" separators, no doubled or trailing ones: the text is what pages build paths on.
QString experimentFolder(const QString &parent, const QString &name)
{
    // Example: a parent of "/home/u//exp/" and the name "A" give "/home/u/exp/A".
    return QDir::cleanPath(QDir::fromNativeSeparators(parent) + QLatin1Char('/') + name);
}

void warnBox(const QString &text)
{
    // No parent widget is passed. The single Yes button is also the default.
    UiSeam::messageBox(UiSeam::BoxKind::Warning, nullptr, QStringLiteral("警告"), text,
                       QMessageBox::Yes, QMessageBox::Yes);
}

void infoBox(const QString &text)
{
    UiSeam::messageBox(UiSeam::BoxKind::Information, nullptr, QStringLiteral("警告"), text,
                       QMessageBox::Yes, QMessageBox::Yes);
}

} // namespace

// A null ini makes document() fall back to sharedIniFile() at each call.
ExperimentStore::ExperimentStore(std::shared_ptr<EasyConfig::IniFile> ini) : m_ini(std::move(ini)) {}

void ExperimentStore::setLogHandler(LogHandler handler)
{
    m_log = std::move(handler);
}

QString ExperimentStore::configPath()
{
    return AppPaths::configFile(QStringLiteral("sys.conf"));
}

QString ExperimentStore::experimentsFolder()
{
    return AppPaths::root() + QStringLiteral("/experiment");
}

QString ExperimentStore::defaultExperimentFolder()
{
    return experimentsFolder() + QLatin1Char('/') + kDefaultName;
}

QString ExperimentStore::dataFolderOf(const QString &experimentPath)
{
    // Example: "/x/Exp" gives "/x/Exp/data/".
    return experimentPath.isEmpty() ? QString() : experimentPath + QStringLiteral("/data/");
}

bool ExperimentStore::loadCurrent(ExperimentSettings *out, QString *failure)
{
    // The warning that stops the load goes to the log file and to the caller, who
    // shows it in the operation log.
    auto stop = [failure](const QString &text) {
        qWarning().noquote() << text;
        if (failure)
            *failure = text;
        return false;
    };
    auto ini = document();
    if (!loadFile(*ini))
        return stop(QStringLiteral("加载配置文件路径错误"));
    QString current;
    // A missing [Default] Name stops the load. An empty one means first start and falls through to
    // the creation branch below.
    if (!getString(*ini, kDefault, QStringLiteral("Name"), &current))
        return stop(QStringLiteral("读[Default-Name] 错误"));
    qInfo().noquote() << QStringLiteral("默认实验项目:%1").arg(current);

    if (!current.isEmpty()) {
        // missingText builds the "[section-key]" message. It is used both to stop on required keys
        // and, through missing, only to log absent range keys.
        auto missingText = [&](const char *key) {
            return QStringLiteral("读[%1-%2] 错误").arg(current, QLatin1String(key));
        };
        auto missing = [&](const char *key) { qWarning().noquote() << missingText(key); };
        // Required keys; an empty name or folder would leave nothing to save under.
        const char *required[] = {"Name", "Path", "IntegrationTime", "Averaging", "Smoothing"};
        QString text[5];
        // Name and Path (i < 2) must also be non-empty. The three numeric keys only need to exist
        // here; their values are checked next.
        for (int i = 0; i < 5; ++i) {
            if (!getString(*ini, current, QLatin1String(required[i]), &text[i])
                || (i < 2 && text[i].isEmpty()))
                return stop(missingText(required[i]));
        }
        ExperimentSettings e;
        e.name = text[0];
        e.path = text[1];
        // A damaged number keeps the default: one warning line, the file stays as it is.
        auto invalid = [&](const QString &keys, const QString &stored, const QString &used) {
            qWarning().noquote() << QStringLiteral("读[%1-%2] 数值无效(实验\"%3\"): \"%4\", 使用默认值 %5")
                                        .arg(current, keys, e.name, stored, used);
        };
        // Example: IntegrationTime stored as "abc", or outside the panel limits, keeps
        // e.integrationTime at 100 and logs the stored text beside "100".
        double number = 0.0;
        if (parseFinite(text[2], &number)
            && number >= SpectrumDevicePanelForm::kMinIntegrationTimeMs
            && number <= SpectrumDevicePanelForm::kMaxIntegrationTimeMs)
            e.integrationTime = number;
        else
            invalid(QStringLiteral("IntegrationTime"), text[2], formatNumber(e.integrationTime));
        // parseCount leaves count untouched on failure, and e.smoothing is assigned only on
        // success, so a value left over from Averaging never reaches it.
        int count = 0;
        if (parseCount(text[3], SpectrumDevicePanelForm::kMinAveraging,
                       SpectrumDevicePanelForm::kMaxAveraging, &count))
            e.averaging = count;
        else
            invalid(QStringLiteral("Averaging"), text[3], QString::number(e.averaging));
        if (parseCount(text[4], SpectrumDevicePanelForm::kMinSmoothing,
                       SpectrumDevicePanelForm::kMaxSmoothing, &count))
            e.smoothing = count;
        else
            invalid(QStringLiteral("Smoothing"), text[4], QString::number(e.smoothing));

        // The fourteen range keys as pairs. A missing key warns and takes its substitute
        // (0 for the wavelengths); a display range stored as exactly "0" takes it silently.
        struct RangePair
        {
            const char *minKey;
            const char *maxKey;
            double defaultMin, defaultMax;
            double ExperimentSettings::*minMember;
            double ExperimentSettings::*maxMember;
            bool zeroIsSubstitute;
        };
        // The wavelength pair comes first, with zero defaults and zeroIsSubstitute false. The six
        // display pairs follow from the table.
        std::vector<RangePair> pairs = {{"MinWavelengthRange", "MaxWavelengthRange", 0.0, 0.0,
                                         &ExperimentSettings::minWavelengthRange,
                                         &ExperimentSettings::maxWavelengthRange, false}};
        // Steps by two: entry i is a mode's minimum and i + 1 its maximum.
        for (int i = 0; i < 12; i += 2) {
            const DisplayRangeSpec &lo = displayRangeSpecs()[i];
            const DisplayRangeSpec &hi = displayRangeSpecs()[i + 1];
            pairs.push_back({lo.key, hi.key, lo.substitute, hi.substitute, lo.member, hi.member, true});
        }
        for (const RangePair &p : pairs) {
            // limits start at the defaults, so a missing key or a display "0" simply leaves the
            // default in its slot.
            double limits[2] = {p.defaultMin, p.defaultMax};
            const char *keys[2] = {p.minKey, p.maxKey};
            bool usable = true;
            for (int side = 0; side < 2; ++side) {
                QString value;
                if (!getString(*ini, current, QLatin1String(keys[side]), &value)) {
                    missing(keys[side]);
                } else if (p.zeroIsSubstitute && value == QLatin1String("0")) {
                    // stays at the substitute
                } else if (!parseFinite(value, &limits[side])) {
                    invalid(QLatin1String(keys[side]), value,
                            formatNumber(p.defaultMin) + QLatin1Char('~') + formatNumber(p.defaultMax));
                    // One unparseable side marks the whole pair unusable, so both sides revert
                    // together.
                    usable = false;
                }
            }
            // 0 and 0 for the wavelengths mean that none is stored.
            const bool noneStored = !p.zeroIsSubstitute && limits[0] == 0.0 && limits[1] == 0.0;
            // Example: wavelengths 800 and 0 fail min < max and both revert to 0. A display min
            // stored as "0" with a max of 120 keeps the substitute -10 as its min and passes.
            if (usable && !noneStored && !(limits[0] < limits[1])) {
                invalid(QLatin1String(p.minKey) + QLatin1Char('/') + QLatin1String(p.maxKey),
                        formatNumber(limits[0]) + QLatin1Char('~') + formatNumber(limits[1]),
                        formatNumber(p.defaultMin) + QLatin1Char('~') + formatNumber(p.defaultMax));
                usable = false;
            }
            // Every field is set through the member pointers, whether or not its key was stored.
            e.*p.minMember = usable ? limits[0] : p.defaultMin;
            e.*p.maxMember = usable ? limits[1] : p.defaultMax;
        }
        *out = e;
        return true;
    }

    // First start: the default experiment with its folders.
    qInfo("创建新的工程项目目录");
    int count = 0;
    // A missing or unreadable Count counts as zero here, whereas createExperiment stops on it.
    if (ini->getInt(s(kExperiment), "Count", count) != 0)
        count = 0;
    // A section left over from earlier is never overwritten.
    const QStringList sections = sectionNames(*ini);
    // Example: with Experiment_0 and Experiment_1 present and a Count of 1, the new section is
    // Experiment_2 and Count becomes 3.
    int number = 0;
    while (sections.contains(kSectionPrefix + QString::number(number)))
        ++number;
    const QString section = kSectionPrefix + QString::number(number);
    putInt(*ini, kExperiment, QStringLiteral("Count"), qMax(count, number + 1));
    // These puts only change the document in memory. The file is written only by the save at the
    // end, which a folder failure returns before.
    putString(*ini, kDefault, QStringLiteral("Name"), section);

    // Ordered parent first, since ensureFolder makes only one level at a time.
    const struct
    {
        QString path;
        const char *warning;
        const char *box;
    } folders[] = {
        {experimentsFolder(), "创建工程管理文件夹失败, 实验项目路径:", "创建工程管理文件夹失败"},
        {defaultExperimentFolder(), "创建项目文件夹失败, 实验项目路径:", "创建项目文件夹失败"},
        {defaultExperimentFolder() + QStringLiteral("/data"), "创建数据文件夹失败, 实验项目路径:",
         "创建数据文件夹失败"},
    };
    for (const auto &f : folders) {
        if (!ensureFolder(f.path)) {
            QString text;
            // QDebug puts a space after each part and quotes the QString path; trimmed() drops the
            // trailing space.
            QDebug(&text) << f.warning << f.path; // the text, then the path in quotes
            // The user sees the short box text, while the caller gets the full text with the path.
            warnBox(QString::fromUtf8(f.box));
            return stop(text.trimmed());
        }
    }

    ExperimentSettings e;
    // The ExperimentSettings defaults already equal the texts written below, so only name and path
    // need setting.
    e.name = kDefaultName;
    e.path = defaultExperimentFolder();
    putString(*ini, section, QStringLiteral("Name"), e.name);
    putString(*ini, section, QStringLiteral("Path"), e.path);
    // When read back, the wavelength texts "0" and "0" mean that no wavelength range is stored.
    putString(*ini, section, QStringLiteral("IntegrationTime"), QStringLiteral("100.000"));
    putString(*ini, section, QStringLiteral("Averaging"), QStringLiteral("1"));
    putString(*ini, section, QStringLiteral("Smoothing"), QStringLiteral("0"));
    putString(*ini, section, QStringLiteral("MinWavelengthRange"), QStringLiteral("0"));
    putString(*ini, section, QStringLiteral("MaxWavelengthRange"), QStringLiteral("0"));
    for (int i = 0; i < 12; ++i)
        putString(*ini, section, QLatin1String(displayRangeSpecs()[i].key), QLatin1String(kFirstStartRanges[i]));
    // A failed save returns false before *out is set.
    if (!saveFile(*ini))
        return stop(QStringLiteral("保存配置文件错误"));
    *out = e;
    return true;
}

QString ExperimentStore::checkNewExperiment(const QString &name, const QString &folder)
{
    if (name.isEmpty() || folder.isEmpty())
        return QStringLiteral("实验名称或实验路径不能为空");
    // Separators or ".." would place the folder outside the chosen parent.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("实验名称不能包含路径分隔符");
    if (name.contains(QStringLiteral("..")))
        return QStringLiteral("实验名称不能包含\"..\"");
    // Other_Control includes line breaks and tabs, so these are refused in the name here.
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("实验名称不能包含控制字符");
    }
    if (name.contains(QLatin1Char('#')))
        return QStringLiteral("实验名称不能包含\"#\"");
    // Leading or trailing whitespace is refused, e.g. " A" or "A ".
    if (name.trimmed() != name)
        return QStringLiteral("实验名称首尾不能有空格");
    if (folder.contains(QLatin1Char('#')) || folder.contains(QLatin1Char('\n'))
        || folder.contains(QLatin1Char('\r')))
        return QStringLiteral("实验路径不能包含\"#\"或换行符");
    // The stored folder must not depend on the working folder of the run.
    if (!QDir::isAbsolutePath(folder))
        return QStringLiteral("实验路径必须是绝对路径");
    // Tests the joined folder, e.g. "/data" and "A" test "/data/A". An existing file of that name
    // also refuses.
    if (QFileInfo::exists(experimentFolder(folder, name)))
        return QStringLiteral("文件夹已存在");

    auto ini = document();
    // If the file cannot be loaded, the duplicate check is skipped and the name passes;
    // createExperiment then stops at its own load.
    if (loadFile(*ini)) {
        for (const QString &section : experimentSections(*ini)) {
            QString stored;
            // Exact, case-sensitive match against the Name of every experiment section.
            if (getString(*ini, section, QStringLiteral("Name"), &stored) && stored == name)
                return QStringLiteral("实验名称已存在");
        }
    }
    return QString();
}

bool ExperimentStore::createExperiment(const QString &name, const QString &folder,
                                       const ExperimentSettings &seed, QString *shownName,
                                       QString *shownPath)
{
    // Runs every check again, so callers need not call checkNewExperiment first.
    const QString refusal = checkNewExperiment(name, folder);
    if (!refusal.isEmpty()) {
        infoBox(refusal);
        return false;
    }

    // The file is checked before any folder is made, so a broken file leaves no
    // stray folders behind.
    auto ini = document();
    if (!loadFile(*ini)) {
        qDebug("Init config path error");
        log(QStringLiteral("新建实验项目错误"));
        return false;
    }
    int count = 0;
    // Unlike the first start, a missing Count stops creation here.
    if (ini->getInt(s(kExperiment), "Count", count) != 0) {
        qDebug("read [Experiment-Count] error");
        log(QStringLiteral("新建实验项目错误"));
        return false;
    }

    const QString dir = experimentFolder(folder, name);
    // QDir::mkdir makes one level and fails if the folder already exists, so the parent must
    // already be there.
    if (!QDir().mkdir(dir)) {
        infoBox(QStringLiteral("创建文件夹失败"));
        return false;
    }
    const QString data = dir + QStringLiteral("/data");
    if (!QDir().mkdir(data)) {
        // Only the folder just made, still empty, is removed, so the parent is left as it was.
        QDir().rmdir(dir);
        infoBox(QStringLiteral("创建数据文件夹失败"));
        return false;
    }

    // First section number from Count upward that no section uses yet.
    const QStringList sections = sectionNames(*ini);
    // Example: a Count of 3 with Experiment_3 already present gives Experiment_4 and a Count of 5.
    // A negative Count starts the search at 0.
    int number = qMax(count, 0);
    while (sections.contains(kSectionPrefix + QString::number(number)))
        ++number;
    const QString section = kSectionPrefix + QString::number(number);

    putString(*ini, section, QStringLiteral("Name"), name);
    // Path stores the joined folder, not the parent that was given.
    putString(*ini, section, QStringLiteral("Path"), dir);
    putString(*ini, kDefault, QStringLiteral("Name"), section);
    putInt(*ini, kExperiment, QStringLiteral("Count"), number + 1);
    // Six significant digits, e.g. 12.3456789 is stored as "12.3457".
    putString(*ini, section, QStringLiteral("IntegrationTime"), formatIntegrationTime(seed.integrationTime));
    putInt(*ini, section, QStringLiteral("Averaging"), seed.averaging);
    putInt(*ini, section, QStringLiteral("Smoothing"), seed.smoothing);
    putString(*ini, section, QStringLiteral("MinWavelengthRange"), formatRange(seed.minWavelengthRange));
    putString(*ini, section, QStringLiteral("MaxWavelengthRange"), formatRange(seed.maxWavelengthRange));
    // The display keys come from the shared table, so they stay in step with loadCurrent and
    // displayRangeKeys.
    for (const DisplayRangeSpec &r : displayRangeSpecs())
        putString(*ini, section, QLatin1String(r.key), formatRange(seed.*r.member));

    if (!saveFile(*ini)) {
        qDebug("save config error");
        log(QStringLiteral("保存实验项目错误"));
        // The folders were made just now and are still empty.
        QDir().rmdir(data);
        QDir().rmdir(dir);
        return false;
    }
    if (shownName)
        *shownName = name;
    if (shownPath)
        *shownPath = dir;
    return true;
}

bool ExperimentStore::openExperiment(const QString &name, QString *shownName, QString *shownPath)
{
    if (name.isEmpty())
        return false;
    auto ini = document();
    if (!loadFile(*ini)) {
        qDebug("Init config path error");
        return false;
    }
    QString matchSection, matchName, matchPath;
    // A section missing Name or Path ends the scan early; only matches found before it count.
    for (const QString &section : experimentSections(*ini)) {
        QString storedName, storedPath;
        if (!getString(*ini, section, QStringLiteral("Name"), &storedName)) {
            qDebug().noquote() << QStringLiteral("get [%1-Name] error").arg(section);
            log(QStringLiteral("打开实验项目名称错误"));
            break;
        }
        if (!getString(*ini, section, QStringLiteral("Path"), &storedPath)
            || (storedName == name && storedPath.isEmpty())) {
            qDebug().noquote() << QStringLiteral("get [%1-Path] error").arg(section);
            log(QStringLiteral("打开实验项目路径错误"));
            break;
        }
        // With several sections of that name the last one wins.
        if (storedName == name) {
            matchSection = section;
            matchName = storedName;
            matchPath = storedPath;
        }
    }
    // No match, or a scan stopped before any match, switches nothing.
    if (matchSection.isEmpty())
        return false;
    // Only [Default] Name changes; the experiment's own keys stay as stored.
    putString(*ini, kDefault, QStringLiteral("Name"), matchSection);
    if (!saveFile(*ini)) {
        qDebug("save config error");
        log(QStringLiteral("保存实验项目错误"));
        return false;
    }
    if (shownName)
        *shownName = matchName;
    if (shownPath)
        *shownPath = matchPath;
    return true;
}

bool ExperimentStore::writeKey(const QString &shownName, const QString &shownPath, const QString &key,
                               const QString &value)
{
    // Without an experiment on show there is nothing to write into.
    if (shownName.isEmpty() || shownPath.isEmpty()) {
        qDebug().noquote() << QStringLiteral("no experiment shown, %1 not stored").arg(key);
        return false;
    }
    auto ini = document();
    if (!loadFile(*ini)) {
        qDebug("Init config path error");
        log(QStringLiteral("配置文件路径错误"));
        return false;
    }
    // The section with the shown name and folder; failing that the first with the name.
    QString target, byName;
    for (const QString &section : experimentSections(*ini)) {
        QString storedName, storedPath;
        // A section lacking Name or Path aborts the whole write instead of being skipped.
        if (!getString(*ini, section, QStringLiteral("Name"), &storedName)) {
            qDebug().noquote() << QStringLiteral("get [%1-Name] error").arg(section);
            log(QStringLiteral("读配置文件节点[Name]错误"));
            return false;
        }
        if (!getString(*ini, section, QStringLiteral("Path"), &storedPath)) {
            qDebug().noquote() << QStringLiteral("get [%1-Path] error").arg(section);
            log(QStringLiteral("读配置文件节点[Path]错误"));
            return false;
        }
        if (storedName != shownName)
            continue;
        // Example: two sections named A, at /x/A and /y/A, with /y/A shown: the second is chosen.
        // If neither folder matches, the first section named A is used.
        if (storedPath == shownPath) {
            target = section;
            break;
        }
        if (byName.isEmpty())
            byName = section;
    }
    if (target.isEmpty())
        target = byName;
    if (target.isEmpty())
        return false;
    // Writing also makes the target current, so later loads follow the experiment on show even if
    // [Default] Name pointed elsewhere.
    putString(*ini, kDefault, QStringLiteral("Name"), target);
    putString(*ini, target, key, value);
    if (!saveFile(*ini)) {
        qDebug("save config error");
        log(QStringLiteral("保存配置文件节点错误"));
        return false;
    }
    return true;
}

bool ExperimentStore::writeIntegrationTime(const QString &shownName, const QString &shownPath, double ms)
{
    return writeKey(shownName, shownPath, QStringLiteral("IntegrationTime"), formatIntegrationTime(ms));
}

bool ExperimentStore::writeAveraging(const QString &shownName, const QString &shownPath, int scans)
{
    return writeKey(shownName, shownPath, QStringLiteral("Averaging"), QString::number(scans));
}

bool ExperimentStore::writeSmoothing(const QString &shownName, const QString &shownPath, int width)
{
    return writeKey(shownName, shownPath, QStringLiteral("Smoothing"), QString::number(width));
}

bool ExperimentStore::writeWavelengthRange(const QString &shownName, const QString &shownPath, double min,
                                           double max)
{
    // Two separate writes, each loading and saving the file. The second runs even if the first
    // failed, and the result is true only if both succeeded.
    const bool a = writeKey(shownName, shownPath, QStringLiteral("MinWavelengthRange"), formatRange(min));
    const bool b = writeKey(shownName, shownPath, QStringLiteral("MaxWavelengthRange"), formatRange(max));
    return a && b;
}

bool ExperimentStore::writeMeasureModeRange(const QString &shownName, const QString &shownPath,
                                            const DisplayRanges &ranges)
{
    bool ok = true;
    // One load and save per key; ranges[i] goes to displayRangeKeys()[i], and a failed key does
    // not stop the rest.
    for (int i = 0; i < 12; ++i) {
        if (!writeKey(shownName, shownPath, QLatin1String(displayRangeKeys()[i]), formatRange(ranges[i])))
            ok = false;
    }
    return ok;
}

QList<ExperimentRow> ExperimentStore::listExperiments()
{
    QList<ExperimentRow> rows;
    auto ini = document();
    if (!loadFile(*ini)) {
        qDebug("Init config path error");
        return rows;
    }
    QString current;
    if (!getString(*ini, kDefault, QStringLiteral("Name"), &current)) {
        qDebug("get [Default-Name] error");
        return rows;
    }
    // An empty [Default] Name means no experiment exists yet, so the table stays empty.
    if (current.isEmpty()) {
        qDebug("no experiment found");
        return rows;
    }
    auto readRow = [&](const QString &section, ExperimentRow *row) {
        row->section = section;
        if (!getString(*ini, section, QStringLiteral("Name"), &row->name)) {
            qDebug().noquote() << QStringLiteral("get [%1-Name] error").arg(section);
            return false;
        }
        if (!getString(*ini, section, QStringLiteral("Path"), &row->path)) {
            qDebug().noquote() << QStringLiteral("get [%1-Path] error").arg(section);
            return false;
        }
        return true;
    };
    // The current section is read first so that it heads the list with current set. If it cannot
    // be read, the list is empty.
    ExperimentRow first;
    if (!readRow(current, &first))
        return rows;
    first.current = true;
    rows << first;

    int count = 0;
    // A missing Count ends the list after the current row.
    if (ini->getInt(s(kExperiment), "Count", count) != 0) {
        qDebug("get [Experiment-Count] error");
        return rows;
    }
    // The other sections follow in sectionNames order. A section that cannot be read ends the list
    // there, keeping the rows before it.
    for (const QString &section : experimentSections(*ini)) {
        if (section == current)
            continue;
        ExperimentRow row;
        if (!readRow(section, &row))
            return rows;
        rows << row;
    }
    return rows;
}

QString ExperimentStore::formatNumber(double value)
{
    // The shortest text that reads back to the same double, e.g. 0.1 gives "0.1" and 1.5 gives
    // "1.5".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString ExperimentStore::formatIntegrationTime(double ms)
{
    return QString::number(ms, 'g', 6);
}

QString ExperimentStore::formatRange(double value)
{
    // Three decimals as the spectrum view stores them, unless that would lose digits.
    const QString fixed = QString::number(value, 'f', 3);
    // Example: 120 gives "120.000" and is kept. 0.12345 gives "0.123", which reads back
    // differently, so "0.12345" is returned instead.
    if (fixed.toDouble() == value)
        return fixed;
    return formatNumber(value);
}

const std::array<const char *, 12> &ExperimentStore::displayRangeKeys()
{
    // Built once from displayRangeSpecs, so its order is the order writeMeasureModeRange pairs
    // with DisplayRanges.
    static const std::array<const char *, 12> keys = [] {
        std::array<const char *, 12> k{};
        for (int i = 0; i < 12; ++i)
            k[i] = displayRangeSpecs()[i].key;
        return k;
    }();
    return keys;
}

std::shared_ptr<EasyConfig::IniFile> ExperimentStore::document() const
{
    // The injected document if there is one, otherwise sharedIniFile(), asked again at each call.
    return m_ini ? m_ini : sharedIniFile();
}

void ExperimentStore::log(const QString &line) const
{
    // Without a handler the line is dropped.
    if (m_log)
        m_log(line);
}
