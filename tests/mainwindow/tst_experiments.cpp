/*
 * Checks how ExperimentStore reads and writes config/sys.conf under a temporary application root,
 * how the new and open experiment dialogs drive it, and how the main window starts on damaged or
 * unloadable files. Before each test, init creates an empty root, points AppPaths at it and
 * installs UiSeam handlers: every message box is recorded as "title|text" and answered Yes, and
 * every folder request returns chosenFolder. cleanup removes both handlers and the root again.
 * Tests write the file as raw bytes and read it back through a separate EasyConfig::IniFile, so
 * every check sees what is on disk rather than what the store holds in memory. Many tests compare
 * the whole file byte for byte to prove that a refused or failed operation wrote nothing.
 */
#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/uiseam.h"
#include "mainwindow/experimentstore.h"
#include "mainwindow/newexperimentdialog.h"
#include "mainwindow/openexperimentdialog.h"
#include "mainwindowfixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every key of an experiment section, in the order the store writes them; keysOf comparisons check
// this exact order. The first two are strings, which is why damagedNumbersKeepDefaults starts at
// index 2.
const char *const kAllKeys[] = {"Name",
                                "Path",
                                "IntegrationTime",
                                "Averaging",
                                "Smoothing",
                                "MinWavelengthRange",
                                "MaxWavelengthRange",
                                "MinScopeRange",
                                "MaxScopeRange",
                                "MinScopeDarkRange",
                                "MaxScopeDarkRange",
                                "MinAbsorbanceRange",
                                "MaxAbsorbanceRange",
                                "MinTransmissionRange",
                                "MaxTransmissionRange",
                                "MinReflectionRange",
                                "MaxReflectionRange",
                                "MinPowerRange",
                                "MaxPowerRange"};

// Maps a numeric key to the loaded member as a double, so the integer members Averaging and
// Smoothing compare the same way the ranges do.
double memberOf(const ExperimentSettings &e, const QString &key)
{
    const QHash<QString, double> v = {
        {"IntegrationTime", e.integrationTime},
        {"Averaging", e.averaging},
        {"Smoothing", e.smoothing},
        {"MinWavelengthRange", e.minWavelengthRange},
        {"MaxWavelengthRange", e.maxWavelengthRange},
        {"MinScopeRange", e.minScopeRange},
        {"MaxScopeRange", e.maxScopeRange},
        {"MinScopeDarkRange", e.minScopeDarkRange},
        {"MaxScopeDarkRange", e.maxScopeDarkRange},
        {"MinAbsorbanceRange", e.minAbsorbanceRange},
        {"MaxAbsorbanceRange", e.maxAbsorbanceRange},
        {"MinTransmissionRange", e.minTransmissionRange},
        {"MaxTransmissionRange", e.maxTransmissionRange},
        {"MinReflectionRange", e.minReflectionRange},
        {"MaxReflectionRange", e.maxReflectionRange},
        {"MinPowerRange", e.minPowerRange},
        {"MaxPowerRange", e.maxPowerRange},
    };
    // Name, Path or a misspelt key yields NaN, which never compares equal, so a wrong key fails
    // its comparison instead of passing by accident.
    return v.value(key, qQNaN());
}

} // namespace

class TestExperiments : public QObject
{
    Q_OBJECT

private:
    // Recreated in init, so each test function and each data row starts from an empty root;
    // resetting it in cleanup deletes the folder.
    QScopedPointer<QTemporaryDir> tmp;
    QStringList boxes;   // "title|text" of every box shown
    // Filled only in tests that install a log handler on their own store; it must stay empty
    // unless a row expects a line.
    QStringList logLines;
    QString chosenFolder; // answer of the folder dialog

    QString root() const { return tmp->path(); }
    // The config folder is created in init, so writeConf never has to create it.
    QString conf() const { return root() + "/config/sys.conf"; }

    // Static so that prepareFixtureRoot lambdas can write under a fixture's root, which differs
    // from tmp.
    void writeConf(const QByteArray &text) { writeConfAt(root(), text); }
    // The configuration of a fixture's application folder, before its window starts.
    static void writeConfAt(const QString &root, const QByteArray &text)
    {
        QFile f(root + "/config/sys.conf");
        // Truncate makes each write replace the whole file, so a test can shorten the text and
        // leave no stale tail. A failed QVERIFY here returns only from this helper, but it still
        // marks the test as failed.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // An absent file reads as empty bytes, and missingFileLoadsNothing relies on that together
    // with the existence check.
    QByteArray readConf() const
    {
        QFile f(conf());
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return f.readAll();
    }
    // Reads one key straight from the file, with a document of its own.
    QString key(const QString &section, const QString &k) const
    {
        EasyConfig::IniFile ini;
        // The sentinel strings "<load failed>" and "<missing>" can never equal an expected value,
        // so a comparison against them fails and shows why.
        if (ini.load(conf().toStdString()) != 0)
            return "<load failed>";
        std::string v;
        if (ini.getString(section.toStdString(), k.toStdString(), v) != 0)
            return "<missing>";
        return QString::fromStdString(v);
    }
    // Collects keys from every section with this name, in file order; a file that fails to load
    // gives an empty list, which fails any comparison against kAllKeys.
    QStringList keysOf(const QString &section) const
    {
        EasyConfig::IniFile ini;
        ini.load(conf().toStdString());
        QStringList out;
        for (const auto &s : ini.sections()) {
            if (QString::fromStdString(s.name) == section) {
                for (const auto &e : s.entries)
                    out << QString::fromStdString(e.key);
            }
        }
        return out;
    }
    QStringList sections() const
    {
        EasyConfig::IniFile ini;
        ini.load(conf().toStdString());
        std::vector<std::string> names;
        ini.sectionNames(names);
        QStringList out;
        for (const auto &n : names)
            out << QString::fromStdString(n);
        return out;
    }

    // A file holding experiments already made, as a running installation has.
    QByteArray experimentSection(const QString &section, const QString &name, const QString &path)
    {
        // The values written here are ordinary stored values, not substitutes, so a section built
        // here loads without warnings.
        QByteArray t = "[" + section.toUtf8() + "]\n";
        t += "Name=" + name.toUtf8() + "\nPath=" + path.toUtf8() + "\n";
        t += "IntegrationTime=100\nAveraging=1\nSmoothing=0\nMinWavelengthRange=0\nMaxWavelengthRange=0\n";
        // Twelve values in displayRangeKeys() order, pairwise scope, scope dark, absorbance,
        // transmission, reflection and power. They equal what a first start writes (-3000/200000,
        // -0.1/3, -10/120), so a section made here matches a freshly created one.
        const char *ranges[] = {"-3000", "200000", "-3000", "200000", "-0.1", "3",
                                "-10",   "120",    "-10",   "120",    "-10",  "120"};
        // Indexes displayRangeKeys() up to 11, so that list must keep at least twelve entries in
        // the pair order above.
        for (int i = 0; i < 12; ++i)
            t += QByteArray(ExperimentStore::displayRangeKeys()[i]) + "=" + ranges[i] + "\n";
        return t;
    }
    QString folder(const QString &name)
    {
        const QString p = root() + "/work/" + name;
        QDir().mkpath(p + "/data");
        return p;
    }

private slots:
    void init()
    {
        tmp.reset(new QTemporaryDir);
        QVERIFY(tmp->isValid());
        // Every ExperimentStore and dialog created in the test now reads and writes
        // tmp/config/sys.conf.
        AppPaths::setRootForTesting(tmp->path());
        QVERIFY(QDir().mkpath(root() + "/config"));
        QVERIFY(QDir().mkpath(root() + "/work"));
        boxes.clear();
        logLines.clear();
        chosenFolder.clear();
        // Yes is the answer, so any confirmation a tested path asks for goes ahead, and the text
        // is kept for comparison.
        UiSeam::setBoxHandler([this](const UiSeam::BoxRequest &r) {
            boxes << r.title + "|" + r.text;
            return QMessageBox::Yes;
        });
        // An empty chosenFolder stands for a cancelled folder choice, and newDialogFlow checks
        // that it leaves the path field unchanged.
        UiSeam::setFileHandler([this](const UiSeam::FileRequest &) { return chosenFolder; });
    }
    void cleanup()
    {
        // Handlers and the root are cleared before the folder goes, so nothing later reaches a
        // deleted directory through them.
        UiSeam::setBoxHandler(nullptr);
        UiSeam::setFileHandler(nullptr);
        AppPaths::setRootForTesting(QString());
        tmp.reset();
    }

    void shippedFileMarksFirstStart()
    {
        // Reads the sys.conf kept in the source tree. Its empty Default/Name is the first-start
        // marker, and loading must turn it into Experiment_0.
        QFile shipped(QStringLiteral(TAVIMOR_SOURCE_DIR) + "/config/sys.conf");
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        writeConf(shipped.readAll());
        QCOMPARE(key("Default", "Name"), QString());
        ExperimentSettings e;
        QVERIFY(ExperimentStore().loadCurrent(&e));
        QCOMPARE(key("Default", "Name"), QString("Experiment_0"));
    }

    void firstStartMakesDefaultExperiment()
    {
        // An empty Default/Name makes loadCurrent create "New Experiment" under root/experiment,
        // with a data subfolder, and record it as Experiment_0 with Count 1.
        writeConf("[Default]\nName=\n");
        ExperimentStore store;
        ExperimentSettings e;
        // The marker name proves that loadCurrent replaced the whole struct with the created
        // experiment's values.
        e.name = "untouched";
        QVERIFY(store.loadCurrent(&e));

        const QString folder = root() + "/experiment/New Experiment";
        QCOMPARE(e.name, QString("New Experiment"));
        QCOMPARE(e.path, folder);
        QCOMPARE(e.integrationTime, 100.0);
        QCOMPARE(e.averaging, 1);
        QCOMPARE(e.minAbsorbanceRange, -0.1);
        QCOMPARE(e.maxPowerRange, 120.0);
        QVERIFY(QDir(folder + "/data").exists());

        QCOMPARE(key("Experiment", "Count"), QString("1"));
        QCOMPARE(key("Default", "Name"), QString("Experiment_0"));
        QStringList expectedKeys;
        for (const char *k : kAllKeys)
            expectedKeys << k;
        QCOMPARE(keysOf("Experiment_0"), expectedKeys);
        QCOMPARE(key("Experiment_0", "Path"), folder);
        // The first-start writer stores the integration time as "100.000", while
        // writeIntegrationTime stores 100 as "100"; ranges here come out as "-3000" and "-0.1".
        QCOMPARE(key("Experiment_0", "IntegrationTime"), QString("100.000"));
        QCOMPARE(key("Experiment_0", "MinScopeRange"), QString("-3000"));
        QCOMPARE(key("Experiment_0", "MinAbsorbanceRange"), QString("-0.1"));

        // The next start loads what the first one wrote.
        ExperimentSettings again;
        // Loading again on the same store reads back the section just written rather than starting
        // over, so a second "New Experiment" is never created.
        QVERIFY(store.loadCurrent(&again));
        QCOMPARE(again.path, folder);
        QCOMPARE(again.maxScopeRange, 200000.0);
        QVERIFY(boxes.isEmpty());
    }

    void firstStartKeepsLeftoverSection()
    {
        // A section left from an earlier installation keeps its index: the new experiment takes
        // Experiment_1 and Count becomes 2, with the old Name untouched.
        writeConf("[Default]\nName=\n" + experimentSection("Experiment_0", "Old", "/somewhere/Old"));
        ExperimentSettings e;
        QVERIFY(ExperimentStore().loadCurrent(&e));
        QCOMPARE(key("Experiment_0", "Name"), QString("Old"));
        QCOMPARE(key("Default", "Name"), QString("Experiment_1"));
        QCOMPARE(key("Experiment_1", "Name"), QString("New Experiment"));
        QCOMPARE(key("Experiment", "Count"), QString("2"));
    }

    void missingFileLoadsNothing()
    {
        ExperimentSettings e;
        e.name = "untouched";
        // With no file, loading fails without touching the struct and without creating a file.
        QVERIFY(!ExperimentStore().loadCurrent(&e));
        QCOMPARE(e.name, QString("untouched"));
        QVERIFY(!QFile::exists(conf()));
    }

    void firstStartFolderFailure()
    {
        writeConf("[Default]\nName=\n");
        // A file where the experiments folder should go.
        QFile blocker(root() + "/experiment");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ExperimentSettings e;
        QVERIFY(!ExperimentStore().loadCurrent(&e));
        QCOMPARE(boxes, QStringList{"警告|创建工程管理文件夹失败"});
        // After the warning box the file is byte-identical, so a failed first start never records
        // an experiment whose folder does not exist.
        QCOMPARE(readConf(), QByteArray("[Default]\nName=\n"));
    }

    void loadTable_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored"); // null: key missing
        QTest::addColumn<double>("expected");
        // Substitution follows the literal text: "0" in a display range becomes that range's
        // substitute (-0.1 for absorbance), while "0.000" loads as 0.
        QTest::newRow("absorbance 0 takes substitute") << "MinAbsorbanceRange" << "0" << -0.1;
        QTest::newRow("scope max 0 takes substitute") << "MaxScopeRange" << "0" << 200000.0;
        QTest::newRow("0.000 stays 0") << "MaxTransmissionRange" << "0.000" << 0.0;
        // An absent display-range key takes its substitute (MinPowerRange -10), while an absent or
        // "0" wavelength key stays 0.
        QTest::newRow("missing display range") << "MinPowerRange" << QString() << -10.0;
        QTest::newRow("missing wavelength") << "MaxWavelengthRange" << QString() << 0.0;
        QTest::newRow("wavelength 0 has no substitute") << "MinWavelengthRange" << "0" << 0.0;
        QTest::newRow("stored range") << "MaxReflectionRange" << "95.500" << 95.5;
        QTest::newRow("fractional time") << "IntegrationTime" << "12.5" << 12.5;
        QTest::newRow("whole-number form") << "IntegrationTime" << "8" << 8.0;
        QTest::newRow("averaging") << "Averaging" << "16" << 16.0;
    }
    void loadTable()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(double, expected);
        // Count is 5 although only Experiment_4 exists; the load follows Default/Name and does not
        // need the sections up to Count.
        QByteArray text = "[Default]\nName=Experiment_4\n[Experiment]\nCount=5\n";
        const QByteArray base = experimentSection("Experiment_4", "Run", "/data/run");
        // The final empty piece after the last newline is skipped. The tested key's line is either
        // replaced or, for a null "stored", dropped.
        for (const QByteArray &line : base.split('\n')) {
            if (line.startsWith(key.toUtf8() + "="))
                text += stored.isNull() ? QByteArray() : key.toUtf8() + "=" + stored.toUtf8() + "\n";
            else if (!line.isEmpty())
                text += line + "\n";
        }
        writeConf(text);
        ExperimentSettings e;
        QVERIFY(ExperimentStore().loadCurrent(&e));
        QCOMPARE(memberOf(e, key), expected);
        QCOMPARE(e.name, QString("Run"));
        QCOMPARE(e.path, QString("/data/run"));
    }

    void loadStopsOnRequiredKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("emptyInstead");
        // Each of these five keys, when absent, stops the load; the two rows below also stop it
        // when Name or Path is present but empty.
        for (const char *k : {"Name", "Path", "IntegrationTime", "Averaging", "Smoothing"})
            QTest::newRow(k) << QString(k) << false;
        // Nothing may ever be saved under an empty experiment folder.
        QTest::newRow("empty Path") << QString("Path") << true;
        QTest::newRow("empty Name") << QString("Name") << true;
    }
    void loadStopsOnRequiredKey()
    {
        QFETCH(QString, key);
        QFETCH(bool, emptyInstead);
        QByteArray text = "[Default]\nName=Experiment_0\n[Experiment]\nCount=1\n";
        for (const QByteArray &line : experimentSection("Experiment_0", "A", "/x/A").split('\n')) {
            if (line.startsWith(key.toUtf8() + "="))
                text += emptyInstead ? key.toUtf8() + "=\n" : QByteArray();
            else if (!line.isEmpty())
                text += line + "\n";
        }
        writeConf(text);
        ExperimentSettings e;
        e.name = "untouched";
        // A stopped load leaves the caller's struct unchanged, just as with a missing file.
        QVERIFY(!ExperimentStore().loadCurrent(&e));
        QCOMPARE(e.name, QString("untouched"));
    }

    // A damaged stored number keeps its default with one warning naming the experiment
    // and key; the rest of the section loads as stored and the file is left alone.
    void damagedNumbersKeepDefaults_data()
    {
        QTest::addColumn<QStringList>("stored");   // "Key=text" lines replacing the base ones
        QTest::addColumn<QString>("warned");       // key part of the warning; empty: none
        QTest::addColumn<QStringList>("expected"); // "Key=value" members that differ from the base

        // For each count key: its default, one value below its range and one just past its top.
        // Together with the shared list these give eight rows per key, each replacing one line and
        // expecting the default.
        const struct
        {
            const char *key;
            const char *fallback;
            const char *negative;
            const char *beyondMax;
        } counts[] = {{"IntegrationTime", "100", "-5", "100001"},
                      {"Averaging", "1", "-1", "256"},
                      {"Smoothing", "0", "-1", "201"}};
        for (const auto &c : counts) {
            const QString key = c.key;
            // Overflow to infinity, a 26-digit integer, nan, inf, text and an empty value must all
            // be rejected, not clamped.
            const QStringList bad = {"1e309", "99999999999999999999999999", "nan", "inf", "abc",
                                     "", c.negative, c.beyondMax};
            for (const QString &text : bad)
                QTest::addRow("%s=%s", c.key, qPrintable(text))
                    << QStringList{key + "=" + text} << key << QStringList{key + "=" + c.fallback};
        }
        // Integration time accepts 0.06 to 100000 ms, so 0.059 falls back to 100 while the two
        // limits load as stored.
        QTest::newRow("IntegrationTime below the panel's least") << QStringList{"IntegrationTime=0.059"}
                                                                 << "IntegrationTime"
                                                                 << QStringList{"IntegrationTime=100"};
        // Averaging must be whole and within 1..255, so 0 and 2.5 fall back to 1. Smoothing allows
        // 0..200, so 0 is its default and only -1 and 201 are refused.
        QTest::newRow("Averaging 0") << QStringList{"Averaging=0"} << "Averaging" << QStringList{"Averaging=1"};
        QTest::newRow("Averaging not whole") << QStringList{"Averaging=2.5"} << "Averaging"
                                             << QStringList{"Averaging=1"};
        // The panel's own limits load as stored.
        QTest::newRow("IntegrationTime least") << QStringList{"IntegrationTime=0.06"} << ""
                                               << QStringList{"IntegrationTime=0.06"};
        QTest::newRow("IntegrationTime most") << QStringList{"IntegrationTime=100000"} << ""
                                              << QStringList{"IntegrationTime=100000"};
        QTest::newRow("Averaging most") << QStringList{"Averaging=255"} << "" << QStringList{"Averaging=255"};
        QTest::newRow("Smoothing most") << QStringList{"Smoothing=200"} << "" << QStringList{"Smoothing=200"};

        // Ranges: a bad side or an empty/reversed pair gives the pair's nothing-stored view.
        const QStringList noWavelength = {"MinWavelengthRange=0", "MaxWavelengthRange=0"};
        const QString wavelengthPair = "MinWavelengthRange/MaxWavelengthRange";
        QTest::newRow("wavelength min abc") << QStringList{"MinWavelengthRange=abc"} << "MinWavelengthRange"
                                            << noWavelength;
        QTest::newRow("wavelength min empty") << QStringList{"MinWavelengthRange="} << "MinWavelengthRange"
                                              << noWavelength;
        QTest::newRow("wavelength max inf") << QStringList{"MaxWavelengthRange=inf"} << "MaxWavelengthRange"
                                            << noWavelength;
        QTest::newRow("wavelength max 1e309") << QStringList{"MaxWavelengthRange=1e309"}
                                              << "MaxWavelengthRange" << noWavelength;
        QTest::newRow("wavelength reversed") << QStringList{"MinWavelengthRange=800", "MaxWavelengthRange=400"}
                                             << wavelengthPair << noWavelength;
        QTest::newRow("wavelength empty") << QStringList{"MinWavelengthRange=500", "MaxWavelengthRange=500"}
                                          << wavelengthPair << noWavelength;
        // With both sides at 0 the row expects no warning, unlike the 500/500 row above.
        QTest::newRow("wavelength none stored") << noWavelength << "" << noWavelength;
        QTest::newRow("scope max nan") << QStringList{"MaxScopeRange=nan"} << "MaxScopeRange"
                                       << QStringList{"MinScopeRange=-3000", "MaxScopeRange=200000"};
        QTest::newRow("absorbance min 1e309") << QStringList{"MinAbsorbanceRange=1e309"} << "MinAbsorbanceRange"
                                              << QStringList{"MinAbsorbanceRange=-0.1", "MaxAbsorbanceRange=3"};
        // -1e26 parses as a finite number, so the side itself is accepted; min -50 above max -1e26
        // then makes a reversed pair, and the warning names the pair.
        QTest::newRow("scope dark max huge") << QStringList{"MaxScopeDarkRange=-99999999999999999999999999"}
                                             << "MinScopeDarkRange/MaxScopeDarkRange"
                                             << QStringList{"MinScopeDarkRange=-3000", "MaxScopeDarkRange=200000"};
        QTest::newRow("transmission reversed")
            << QStringList{"MinTransmissionRange=120", "MaxTransmissionRange=-10"}
            << "MinTransmissionRange/MaxTransmissionRange"
            << QStringList{"MinTransmissionRange=-10", "MaxTransmissionRange=120"};
        QTest::newRow("reflection empty") << QStringList{"MinReflectionRange=50", "MaxReflectionRange=50"}
                                          << "MinReflectionRange/MaxReflectionRange"
                                          << QStringList{"MinReflectionRange=-10", "MaxReflectionRange=120"};
        // MinPowerRange "0" first becomes the substitute -10, which is above -50, so the pair is
        // reversed and both sides take -10/120.
        QTest::newRow("power below its substitute") << QStringList{"MinPowerRange=0", "MaxPowerRange=-50"}
                                                    << "MinPowerRange/MaxPowerRange"
                                                    << QStringList{"MinPowerRange=-10", "MaxPowerRange=120"};
    }
    void damagedNumbersKeepDefaults()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, warned);
        QFETCH(QStringList, expected);
        // Every base value differs from its default, so a default shows.
        QHash<QString, QString> values = {
            {"IntegrationTime", "12.5"},     {"Averaging", "4"},           {"Smoothing", "3"},
            {"MinWavelengthRange", "400"},   {"MaxWavelengthRange", "800"}, {"MinScopeRange", "-100"},
            {"MaxScopeRange", "60000"},      {"MinScopeDarkRange", "-50"},  {"MaxScopeDarkRange", "50000"},
            {"MinAbsorbanceRange", "-0.5"},  {"MaxAbsorbanceRange", "2"},   {"MinTransmissionRange", "-5"},
            {"MaxTransmissionRange", "110"}, {"MinReflectionRange", "-4"},  {"MaxReflectionRange", "105"},
            {"MinPowerRange", "-3"},         {"MaxPowerRange", "90"}};
        // Starts from the base values and then applies the row's expected differences, so every
        // numeric member is checked, not just the damaged one.
        QHash<QString, double> wanted;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            wanted[it.key()] = it.value().toDouble();
        // The row's "Key=text" lines overwrite the base text; an empty text writes "Key=" into the
        // file.
        for (const QString &line : stored)
            values[line.section('=', 0, 0)] = line.section('=', 1);
        for (const QString &line : expected)
            wanted[line.section('=', 0, 0)] = line.section('=', 1).toDouble();

        QByteArray text = "[Default]\nName=Experiment_4\n[Experiment]\nCount=5\n[Experiment_4]\n"
                          "Name=Run\nPath=/data/run\n";
        // Index 2 skips Name and Path, which were written above with fixed values.
        for (int i = 2; i < int(sizeof kAllKeys / sizeof *kAllKeys); ++i)
            text += QByteArray(kAllKeys[i]) + "=" + values.value(kAllKeys[i]).toUtf8() + "\n";
        writeConf(text);

        ExperimentSettings e;
        QStringList warnings;
        {
            // Scoped so that only warnings raised by this one load are collected.
            WarningCapture capture;
            QVERIFY(ExperimentStore().loadCurrent(&e));
            warnings = capture.lines();
        }
        if (warned.isEmpty()) {
            QCOMPARE(warnings, QStringList());
        } else {
            QCOMPARE(warnings.size(), 1);
            // The warning carries "[section-key]" (or "[section-Min/Max]" for a pair) and the
            // experiment's Name, so the damaged entry can be located.
            QVERIFY2(warnings.first().contains("[Experiment_4-" + warned + "]"), qPrintable(warnings.first()));
            QVERIFY2(warnings.first().contains("Run"), qPrintable(warnings.first()));
        }
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            QVERIFY2(memberOf(e, it.key()) == it.value(),
                     qPrintable(it.key() + ": " + QString::number(memberOf(e, it.key()))));
        QCOMPARE(e.name, QString("Run"));
        // Loading never repairs the file: what was written is exactly what remains.
        QCOMPARE(readConf(), text);
    }

    // The same damage at start: the window runs on the defaults, a measurement completes
    // at the default integration time and the file is not rewritten.
    void damagedSettingsAtStart_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        const struct
        {
            const char *key;
            const char *negative;
            const char *beyondMax;
        } keys[] = {{"IntegrationTime", "-5", "100001"}, {"Averaging", "-1", "256"}, {"Smoothing", "-1", "201"}};
        for (const auto &k : keys) {
            for (const char *text : {"1e309", "99999999999999999999999999", "nan", "inf", "abc", "",
                                     k.negative, k.beyondMax})
                QTest::addRow("%s=%s", k.key, text) << QString(k.key) << QString(text);
        }
    }
    void damagedSettingsAtStart()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QByteArray conf;
        // The fixture calls this hook with its own root before the window starts, so the damaged
        // file is in place when the store first loads.
        prepareFixtureRoot = [&](const QString &root) {
            const QString folder = root + "/experiment/Run";
            QDir().mkpath(folder + "/data");
            QString section = QString::fromUtf8(experimentSection("Experiment_0", "Run", folder));
            // Multiline matching replaces just the tested key's line in the built section.
            section.replace(QRegularExpression("^" + key + "=.*$", QRegularExpression::MultilineOption),
                            key + "=" + text);
            conf = "[Default]\nName=Experiment_0\n[Experiment]\nCount=1\n" + section.toUtf8();
            writeConfAt(root, conf);
        };
        WarningCapture capture;
        MainWindowFixture f;
        // Cleared right away so that later fixtures start without the hook.
        prepareFixtureRoot = nullptr;
        // Confirms the replacement really happened; otherwise the row would test an undamaged
        // file.
        QVERIFY(conf.contains(key.toUtf8() + "=" + text.toUtf8() + "\n"));
        const QString confPath = f.dir.path() + "/config/sys.conf";
        auto onDisk = [&] {
            QFile file(confPath);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };

        // Exactly one warning names the damaged key, even though the window loads the experiment
        // during start-up.
        const QStringList named = capture.lines().filter("[Experiment_0-" + key + "]");
        QCOMPARE(named.size(), 1);
        QCOMPARE(f.panel()->integrationTime(), 100.0);
        QCOMPARE(f.panel()->averagingTime(), 1);
        QCOMPARE(f.panel()->smoothingTime(), 0);
        // The default also reaches the simulated device SIM1, not only the panel.
        QCOMPARE(f.window->deviceManager()->devicesInfo().value("SIM1").integration_time, 100.0);
        QCOMPARE(onDisk(), conf);

        // One updateData emission per completed single measurement. Its device_info shows the
        // values the measurement actually ran with.
        QSignalSpy updates(f.window.get(), &MainWindow::updateData);
        QVERIFY(f.button("toolButtonMeasureSingle")->isEnabled());
        f.window->clickMeasureSingle();
        QVERIFY(f.waitIdle());
        QCOMPARE(updates.size(), 1);
        const auto info = updates.at(0).at(0).value<SpectrumCommon::device_info>();
        QCOMPARE(info.integration_time, 100.0);
        QCOMPARE(info.averaging_time, 1);
        // The button is enabled again, so the measurement finished instead of hanging on the bad
        // value.
        QVERIFY(f.button("toolButtonMeasureSingle")->isEnabled());
        QCOMPARE(onDisk(), conf);
        QVERIFY(f.boxes.isEmpty());
    }

    // A configuration that cannot be loaded: the operation log names the warning that
    // stopped the load (the line the log file gets) and never says it was loaded; the
    // file stays as it was.
    void startUpLineTellsWhetherLoaded_data()
    {
        // "failure" is the exact system-log text expected; empty means the file loads.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("failure"); // empty: loaded
        QTest::newRow("whole file") << "none" << QString();
        QTest::newRow("cut in the middle of a key") << "cut" << "加载配置文件路径错误";
        QTest::newRow("no Default/Name") << "no default name" << "读[Default-Name] 错误";
        QTest::newRow("no Default section") << "no default section" << "读[Default-Name] 错误";
        QTest::newRow("experiment without Path") << "no path" << "读[Experiment_0-Path] 错误";
        QTest::newRow("first start, folder blocked") << "blocked" << "创建工程管理文件夹失败, 实验项目路径:";
    }
    void startUpLineTellsWhetherLoaded()
    {
        QFETCH(QString, damage);
        QFETCH(QString, failure);
        QByteArray conf;
        QString folder;
        prepareFixtureRoot = [&](const QString &root) {
            folder = root + "/experiment/Run";
            QDir().mkpath(folder + "/data");
            const QByteArray section = experimentSection("Experiment_0", "Run", folder);
            conf = "[Default]\nName=Experiment_0\n[Experiment]\nCount=1\n" + section;
            // Cuts "MaxPowerRange" after six characters, so the file ends in a partial key without
            // a newline.
            if (damage == "cut")
                conf.truncate(conf.indexOf("MaxPowerRange") + 6); // "...\nMaxPow", no newline
            else if (damage == "no default name")
                conf.replace("[Default]\nName=Experiment_0\n", "[Default]\n");
            else if (damage == "no default section")
                conf.replace("[Default]\nName=Experiment_0\n", "");
            else if (damage == "no path")
                conf.replace("Path=" + folder.toUtf8() + "\n", "");
            else if (damage == "blocked") {
                // First-start content, with a plain file where the experiments folder would be
                // created.
                conf = "[Default]\nName=\n";
                QDir(root + "/experiment").removeRecursively();
                QFile blocker(root + "/experiment");
                // The blocker is closed when it leaves scope, before the config file is written.
                QVERIFY(blocker.open(QIODevice::WriteOnly));
            }
            writeConfAt(root, conf);
        };
        WarningCapture capture;
        MainWindowFixture f;
        prepareFixtureRoot = nullptr;
        // Only lines of the "系统" category are compared; the fixture collects the operation log by
        // category.
        const QStringList system = f.logLines(QStringLiteral("系统"));
        QFile file(f.dir.path() + "/config/sys.conf");
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Whether or not it loads, the file stays exactly as written.
        QCOMPARE(file.readAll(), conf);

        if (failure.isEmpty()) {
            QVERIFY(system.contains(QStringLiteral("实验工程配置文件已加载")));
            // On success the window's experiment path is the stored folder; on failure it stays
            // empty.
            QCOMPARE(f.window->experimentPath(), folder);
            return;
        }
        QVERIFY2(!system.contains(QStringLiteral("实验工程配置文件已加载")), qPrintable(system.join('|')));
        const QStringList shown = system.filter(failure);
        QCOMPARE(shown.size(), 1);
        // The shown log line is also among the captured warnings, so the log and the warning
        // output agree.
        QVERIFY2(capture.lines().contains(shown.first()), qPrintable(capture.lines().join('|')));
        if (damage == "blocked")
            QCOMPARE(shown.first(), failure + " \"" + f.dir.path() + "/experiment\"");
        else
            QCOMPARE(shown.first(), failure);
        QCOMPARE(f.window->experimentPath(), QString());
    }

    void createTakesFirstFreeSection_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expectedSection");
        QTest::addColumn<int>("expectedCount");
        // Count 3 with sections 0..2: Experiment_3 is free and Count becomes 4.
        QTest::newRow("count free") << 3 << QStringList{"Experiment_0", "Experiment_1", "Experiment_2"}
                                    << "Experiment_3" << 4;
        // Count 1 with sections 0..2 already present: the store skips the taken indexes, takes
        // Experiment_3 and sets Count to 4.
        QTest::newRow("count in use") << 1 << QStringList{"Experiment_0", "Experiment_1", "Experiment_2"}
                                      << "Experiment_3" << 4;
        // Count 1 with sections 0 and 2: Experiment_1 is free, and Count becomes 2 even though
        // Experiment_2 exists. In all three rows the new Count is the taken index plus one.
        QTest::newRow("gap above count") << 1 << QStringList{"Experiment_0", "Experiment_2"}
                                         << "Experiment_1" << 2;
    }
    void createTakesFirstFreeSection()
    {
        QFETCH(int, count);
        QFETCH(QStringList, existing);
        QFETCH(QString, expectedSection);
        QFETCH(int, expectedCount);
        QByteArray text = "[Default]\nName=" + existing.first().toUtf8() + "\n[Experiment]\nCount="
                          + QByteArray::number(count) + "\n";
        for (const QString &s : existing)
            text += experimentSection(s, "Old " + s, "/old/" + s);
        writeConf(text);

        ExperimentStore store;
        store.setLogHandler([this](const QString &l) { logLines << l; });
        QString shownName, shownPath;
        ExperimentSettings seed;
        // The name is appended to the parent folder, which gets a data subfolder. The shown name
        // and path are returned through the pointers.
        QVERIFY(store.createExperiment("Fresh", root() + "/work", seed, &shownName, &shownPath));
        QCOMPARE(shownName, QString("Fresh"));
        QCOMPARE(shownPath, root() + "/work/Fresh");
        QVERIFY(QDir(shownPath + "/data").exists());

        QCOMPARE(key("Default", "Name"), expectedSection);
        QCOMPARE(key("Experiment", "Count"), QString::number(expectedCount));
        QCOMPARE(key(expectedSection, "Name"), QString("Fresh"));
        for (const QString &s : existing)
            QCOMPARE(key(s, "Name"), "Old " + s);
        QVERIFY(boxes.isEmpty());
        // A successful create shows no box and writes no log line.
        QVERIFY(logLines.isEmpty());
    }

    void createWritesNumbersWithoutTruncation()
    {
        writeConf("[Default]\nName=Experiment_0\n[Experiment]\nCount=1\n"
                  + experimentSection("Experiment_0", "A", "/x/A"));
        ExperimentSettings seed;
        seed.integrationTime = 12.5;
        seed.averaging = 3;
        seed.smoothing = 2;
        seed.minWavelengthRange = 350.25;
        seed.maxWavelengthRange = 1000;
        seed.minAbsorbanceRange = -0.1;
        seed.maxAbsorbanceRange = 2.5;
        seed.minTransmissionRange = 0.0;
        seed.maxPowerRange = 0.0001;
        ExperimentStore store;
        QString name, path;
        QVERIFY(store.createExperiment("B", root() + "/work", seed, &name, &path));

        QStringList expectedKeys;
        for (const char *k : kAllKeys)
            expectedKeys << k;
        QCOMPARE(keysOf("Experiment_1"), expectedKeys);
        // Integration time uses the six-significant-digit form ("12.5"); averaging and smoothing
        // are written as integers.
        QCOMPARE(key("Experiment_1", "IntegrationTime"), QString("12.5"));
        QCOMPARE(key("Experiment_1", "Averaging"), QString("3"));
        QCOMPARE(key("Experiment_1", "Smoothing"), QString("2"));
        // Ranges get three decimals ("350.250", "-0.100"), but 0.0001 keeps its digits rather than
        // being rounded to "0.000".
        QCOMPARE(key("Experiment_1", "MinWavelengthRange"), QString("350.250"));
        QCOMPARE(key("Experiment_1", "MinAbsorbanceRange"), QString("-0.100"));
        QCOMPARE(key("Experiment_1", "MaxAbsorbanceRange"), QString("2.500"));
        QCOMPARE(key("Experiment_1", "MaxPowerRange"), QString("0.0001"));

        // What was stored loads back as the same values (0 stays 0, not the substitute).
        ExperimentSettings back;
        QVERIFY(store.loadCurrent(&back));
        QCOMPARE(back.name, QString("B"));
        QCOMPARE(back.path, path);
        QCOMPARE(back.integrationTime, 12.5);
        QCOMPARE(back.minWavelengthRange, 350.25);
        QCOMPARE(back.maxAbsorbanceRange, 2.5);
        QCOMPARE(back.minTransmissionRange, 0.0);
        QCOMPARE(back.maxPowerRange, 0.0001);
        // Members not set on the seed keep the ExperimentSettings defaults through the write and
        // the reload.
        QCOMPARE(back.minScopeRange, seed.minScopeRange);
    }

    void newExperimentRefusals_data()
    {
        QTest::addColumn<QString>("name");
        // "rel" is used as the parent as it stands; every other value is appended to root/work.
        QTest::addColumn<QString>("parent"); // relative to the work folder unless absolute
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name") << "" << "" << "实验名称或实验路径不能为空";
        QTest::newRow("slash") << "a/b" << "" << "实验名称不能包含路径分隔符";
        QTest::newRow("backslash") << "a\\b" << "" << "实验名称不能包含路径分隔符";
        QTest::newRow("dot dot") << ".." << "" << "实验名称不能包含\"..\"";
        QTest::newRow("dot dot inside") << "a..b" << "" << "实验名称不能包含\"..\"";
        QTest::newRow("line break") << "a\nb" << "" << "实验名称不能包含控制字符";
        QTest::newRow("tab") << "a\tb" << "" << "实验名称不能包含控制字符";
        QTest::newRow("comment mark") << "run#2" << "" << "实验名称不能包含\"#\"";
        QTest::newRow("leading blank") << " run" << "" << "实验名称首尾不能有空格";
        QTest::newRow("trailing blank") << "run " << "" << "实验名称首尾不能有空格";
        QTest::newRow("hash in folder") << "run" << "/#x" << "实验路径不能包含\"#\"或换行符";
        QTest::newRow("line break in folder") << "run" << "/x\ny" << "实验路径不能包含\"#\"或换行符";
        QTest::newRow("relative folder") << "run" << "rel" << "实验路径必须是绝对路径";
        // root/work/taken is created below, so the folder check refuses it before anything is
        // made.
        QTest::newRow("folder exists") << "taken" << "" << "文件夹已存在";
        // "A" is already the Name of Experiment_0.
        QTest::newRow("name exists") << "A" << "" << "实验名称已存在";
    }
    void newExperimentRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, message);
        const QByteArray before = "[Default]\nName=Experiment_0\n[Experiment]\nCount=1\n"
                                  + experimentSection("Experiment_0", "A", "/x/A");
        writeConf(before);
        QDir().mkpath(root() + "/work/taken");
        QString parentFolder = root() + "/work" + parent;
        if (parent == "rel")
            parentFolder = "rel";
        if (QTest::currentDataTag() == QByteArray("empty name"))
            parentFolder = root() + "/work";

        ExperimentStore store;
        // The returned message is the exact text the box later shows.
        QCOMPARE(store.checkNewExperiment(name, parentFolder), message);

        // The store refuses on its own too, whoever calls it.
        const QStringList before_entries = QDir(root() + "/work").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // createExperiment runs the same check, shows the message in a warning box and changes
        // neither the file nor the folders.
        QVERIFY(!store.createExperiment(name, parentFolder, ExperimentSettings()));
        QCOMPARE(boxes, QStringList{"警告|" + message});
        QCOMPARE(readConf(), before);
        QCOMPARE(QDir(root() + "/work").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before_entries);
    }

    void createFailures()
    {
        const QByteArray good = "[Default]\nName=Experiment_0\n[Experiment]\nCount=1\n"
                                + experimentSection("Experiment_0", "A", "/x/A");
        // Parent folder missing.
        writeConf(good);
        ExperimentStore store;
        // A missing parent folder fails folder creation with a box, and the file is unchanged.
        QVERIFY(!store.createExperiment("run", root() + "/nowhere", ExperimentSettings()));
        QCOMPARE(boxes, QStringList{"警告|创建文件夹失败"});
        QCOMPARE(readConf(), good);

        // No Count: nothing is made, not even the folder.
        const QByteArray noCount = "[Default]\nName=Experiment_0\n" + experimentSection("Experiment_0", "A", "/x/A");
        writeConf(noCount);
        // Without Count the create fails before making the folder, so no empty experiment folder
        // is left behind.
        QVERIFY(!store.createExperiment("run", root() + "/work", ExperimentSettings()));
        QVERIFY(!QFileInfo::exists(root() + "/work/run"));
        QCOMPARE(readConf(), noCount);
    }

    void createStoresCleanFolder()
    {
        writeConf("[Default]\nName=Experiment_0\n[Experiment]\nCount=1\n"
                  + experimentSection("Experiment_0", "A", "/x/A"));
        QString name, path;
        // The doubled and trailing slashes in the parent are cleaned, giving root/work/Fresh both
        // in the returned path and in the stored Path.
        QVERIFY(ExperimentStore().createExperiment("Fresh", root() + "//work/", ExperimentSettings(), &name, &path));
        QCOMPARE(path, root() + "/work/Fresh");
        QCOMPARE(key("Experiment_1", "Path"), root() + "/work/Fresh");
    }

    void switchExperiment()
    {
        const QByteArray text = "[Default]\nName=Experiment_0\n[Experiment]\nCount=3\n"
                                + experimentSection("Experiment_0", "A", "/x/A")
                                + experimentSection("Experiment_1", "B", "/x/B")
                                + experimentSection("Experiment_2", "C", "/x/C");
        writeConf(text);
        ExperimentStore store;
        QString name, path;
        // Opening by Name points Default/Name at the matching section and returns its stored Name
        // and Path.
        QVERIFY(store.openExperiment("B", &name, &path));
        QCOMPARE(name, QString("B"));
        QCOMPARE(path, QString("/x/B"));
        QCOMPARE(key("Default", "Name"), QString("Experiment_1"));

        const QByteArray afterSwitch = readConf();
        name = "kept";
        // An unknown or empty name fails, leaves the output strings as they were and leaves the
        // file unchanged.
        QVERIFY(!store.openExperiment("nobody", &name, &path));
        QVERIFY(!store.openExperiment(QString(), &name, &path));
        QCOMPARE(name, QString("kept"));
        QCOMPARE(readConf(), afterSwitch);
    }

    // The file keeps six significant digits of the integration time, as
    // QString::number(value, 'g', 6) gives them.
    void integrationTimeIsWrittenWithSixDigits_data()
    {
        QTest::addColumn<double>("ms");
        QTest::addColumn<QString>("written");
        QTest::newRow("whole") << 100.0 << "100";
        QTest::newRow("fraction") << 12.5 << "12.5";
        // 12.3456789 rounds to six significant digits, giving "12.3457"; 0.0123456789 gives
        // "0.0123457".
        QTest::newRow("more digits than six") << 12.3456789 << "12.3457";
        QTest::newRow("sub-millisecond") << 0.0123456789 << "0.0123457";
    }
    void integrationTimeIsWrittenWithSixDigits()
    {
        QFETCH(double, ms);
        QFETCH(QString, written);
        writeConf("[Default]\nName=Experiment_0\n[Experiment]\nCount=1\n"
                  + experimentSection("Experiment_0", "A", "/x/A"));
        ExperimentStore store;
        QVERIFY(store.writeIntegrationTime("A", "/x/A", ms));
        QCOMPARE(key("Experiment_0", "IntegrationTime"), written);
    }

    void keyWritersGoToShownExperiment()
    {
        writeConf("[Default]\nName=Experiment_0\n[Experiment]\nCount=2\n"
                  + experimentSection("Experiment_0", "A", "/x/A")
                  + experimentSection("Experiment_1", "B", "/x/B"));
        ExperimentStore store;
        // Writers find the section by both the shown name and folder; the other experiment keeps
        // its value.
        QVERIFY(store.writeIntegrationTime("B", "/x/B", 12.5));
        QCOMPARE(key("Experiment_1", "IntegrationTime"), QString("12.5"));
        QCOMPARE(key("Experiment_0", "IntegrationTime"), QString("100"));
        // The experiment written last is the one loaded at the next start.
        QCOMPARE(key("Default", "Name"), QString("Experiment_1"));

        QVERIFY(store.writeAveraging("B", "/x/B", 7));
        QVERIFY(store.writeSmoothing("B", "/x/B", 3));
        QVERIFY(store.writeWavelengthRange("B", "/x/B", 350.25, 1000));
        // Twelve values in displayRangeKeys order: scope, scope dark, absorbance, transmission,
        // reflection and power, each as min then max. So -1 lands in MinScopeRange and 0.00025 in
        // MaxPowerRange.
        ExperimentStore::DisplayRanges r = {-1, 65000, -2, 60000, -0.1, 2.5, 0, 100, -5, 110, -1, 0.00025};
        QVERIFY(store.writeMeasureModeRange("B", "/x/B", r));
        QCOMPARE(key("Experiment_1", "Averaging"), QString("7"));
        QCOMPARE(key("Experiment_1", "Smoothing"), QString("3"));
        QCOMPARE(key("Experiment_1", "MinWavelengthRange"), QString("350.250"));
        QCOMPARE(key("Experiment_1", "MaxWavelengthRange"), QString("1000.000"));
        QCOMPARE(key("Experiment_1", "MinAbsorbanceRange"), QString("-0.100"));
        // A small maximum keeps its significant digits instead of being cut to three decimals.
        QCOMPARE(key("Experiment_1", "MaxPowerRange"), QString("0.00025"));

        ExperimentSettings e;
        QVERIFY(store.loadCurrent(&e));
        QCOMPARE(e.averaging, 7);
        QCOMPARE(e.smoothing, 3);
        QCOMPARE(e.maxWavelengthRange, 1000.0);
        QCOMPARE(e.minScopeRange, -1.0);
        QCOMPARE(e.maxAbsorbanceRange, 2.5);
        QCOMPARE(e.minTransmissionRange, 0.0);
        QCOMPARE(e.maxPowerRange, 0.00025);
    }

    void keyWritersRefuse_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("brokenSection");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("nothing shown") << "" << "" << false << "";
        QTest::newRow("empty folder shown") << "A" << "" << false << "";
        QTest::newRow("unknown name") << "Z" << "/x/Z" << false << "";
        // Experiment_0 lacks Name, so looking for B fails at that section with one log line, even
        // though B's own section is intact.
        QTest::newRow("section without Name") << "B" << "/x/B" << true << "读配置文件节点[Name]错误";
    }
    void keyWritersRefuse()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(bool, brokenSection);
        QFETCH(QString, logLine);
        QByteArray text = "[Default]\nName=Experiment_1\n[Experiment]\nCount=2\n";
        QByteArray first = experimentSection("Experiment_0", "A", "/x/A");
        if (brokenSection)
            first.replace("Name=A\n", "");
        text += first + experimentSection("Experiment_1", "B", "/x/B");
        writeConf(text);
        ExperimentStore store;
        store.setLogHandler([this](const QString &l) { logLines << l; });
        // Every row refuses the write and leaves the file byte-identical; only the broken-section
        // row logs.
        QVERIFY(!store.writeIntegrationTime(name, path, 50));
        QCOMPARE(readConf(), text);
        QCOMPARE(logLines, logLine.isEmpty() ? QStringList() : QStringList{logLine});
    }

    void duplicateNamesWriteToShownFolder()
    {
        // Two sections of one name, as a hand-edited file may hold.
        writeConf("[Default]\nName=Experiment_0\n[Experiment]\nCount=2\n"
                  + experimentSection("Experiment_0", "Same", "/x/first")
                  + experimentSection("Experiment_1", "Same", "/x/second"));
        ExperimentStore store;
        QString name, path;
        // With two sections of the same Name, opening picks the later one, /x/second.
        QVERIFY(store.openExperiment("Same", &name, &path));
        QCOMPARE(path, QString("/x/second"));
        // Passing the shown folder along with the name makes the write reach Experiment_1, and
        // Default/Name follows it there.
        QVERIFY(store.writeAveraging(name, path, 9));
        QCOMPARE(key("Experiment_1", "Averaging"), QString("9"));
        QCOMPARE(key("Experiment_0", "Averaging"), QString("1"));
        QCOMPARE(key("Default", "Name"), QString("Experiment_1"));
    }

    void listForOpenDialog()
    {
        writeConf("[Default]\nName=Experiment_1\n[Experiment]\nCount=3\n"
                  + experimentSection("Experiment_0", "A", "/x/A")
                  + experimentSection("Experiment_1", "B", "/x/B")
                  + experimentSection("Experiment_2", "C", "/x/C"));
        // The current experiment comes first, then the others in file order: B, then A, then C.
        QList<ExperimentRow> rows = ExperimentStore().listExperiments();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].name, QString("B"));
        QVERIFY(rows[0].current);
        QCOMPARE(rows[1].name, QString("A"));
        QCOMPARE(rows[2].path, QString("/x/C"));
        QVERIFY(!rows[2].current);

        // Without Count only the current experiment is listed.
        writeConf("[Default]\nName=Experiment_1\n" + experimentSection("Experiment_0", "A", "/x/A")
                  + experimentSection("Experiment_1", "B", "/x/B"));
        rows = ExperimentStore().listExperiments();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].name, QString("B"));

        writeConf("[Default]\nName=\n");
        QVERIFY(ExperimentStore().listExperiments().isEmpty());
    }

    void newDialogFlow()
    {
        writeConf("[Default]\nName=Experiment_0\n[Experiment]\nCount=1\n"
                  + experimentSection("Experiment_0", "A", root() + "/work/A"));
        NewExperimentDialog dialog(root() + "/work/A");
        auto *nameEdit = dialog.findChild<QLineEdit *>("lineEditExperimentName");
        auto *pathEdit = dialog.findChild<QLineEdit *>("lineEditExperimentPath");
        QVERIFY(nameEdit && pathEdit);
        // The path field starts at the parent of the current experiment's folder: root/work/A
        // gives root/work.
        QCOMPARE(pathEdit->text(), root() + "/work");
        QSignalSpy spy(&dialog, &NewExperimentDialog::newExperiment);

        // Browse asks through the UiSeam file handler and puts a non-empty answer into the field.
        chosenFolder = root() + "/config";
        dialog.findChild<QPushButton *>("pushButtonBrowse")->click();
        QCOMPARE(pathEdit->text(), root() + "/config");
        chosenFolder.clear(); // a cancelled folder choice keeps the field
        dialog.findChild<QPushButton *>("pushButtonBrowse")->click();
        QCOMPARE(pathEdit->text(), root() + "/config");
        pathEdit->setText(root() + "/work");

        nameEdit->setText("bad#name");
        // A refused name shows the check's warning and emits nothing; the dialog stays open.
        dialog.findChild<QPushButton *>("pushButtonOK")->click();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(boxes, QStringList{"警告|实验名称不能包含\"#\""});

        nameEdit->setText("Good");
        dialog.findChild<QPushButton *>("pushButtonOK")->click();
        QCOMPARE(spy.count(), 1);
        // The signal carries the name and the parent folder separately, and the dialog is
        // accepted.
        QCOMPARE(spy.at(0).at(0).toString(), QString("Good"));
        QCOMPARE(spy.at(0).at(1).toString(), root() + "/work");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void newDialogWithoutCurrentFolder()
    {
        // With no current folder the path field stays empty instead of getting a parent of "".
        NewExperimentDialog dialog{QString()};
        QCOMPARE(dialog.findChild<QLineEdit *>("lineEditExperimentPath")->text(), QString());
    }

    void openDialogFlow()
    {
        writeConf("[Default]\nName=Experiment_1\n[Experiment]\nCount=3\n"
                  + experimentSection("Experiment_0", "A", "/x/A")
                  + experimentSection("Experiment_1", "B", "/x/B")
                  + experimentSection("Experiment_2", "C", "/x/C"));
        OpenExperimentDialog dialog;
        auto *table = dialog.findChild<QTableWidget *>("tableWidget");
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 3);
        // Column 0 numbers the rows from 1, and row 0 holds the current experiment B.
        QCOMPARE(table->item(0, 0)->text(), QString("1"));
        QCOMPARE(table->item(0, 1)->text(), QString("B"));
        QCOMPARE(table->item(2, 3)->text(), QString("/x/C"));
        // Column 2 holds a widget with a radio button named after the experiment. Its text marks
        // whether that experiment is in use.
        auto *current = table->cellWidget(0, 2)->findChild<QRadioButton *>("B");
        auto *other = table->cellWidget(2, 2)->findChild<QRadioButton *>("C");
        QVERIFY(current && other);
        QVERIFY(current->isChecked());
        QCOMPARE(current->text(), QString("使用中"));
        QCOMPARE(other->text(), QString("未使用"));

        QSignalSpy spy(&dialog, &OpenExperimentDialog::experimentProjectChanged);
        QCOMPARE(dialog.selectedName, QString());
        // Clicking another experiment records its name and unchecks the current one. OK then emits
        // experimentProjectChanged with that name.
        other->click();
        QCOMPARE(dialog.selectedName, QString("C"));
        QVERIFY(!current->isChecked());
        dialog.findChild<QPushButton *>("pushButtonOK")->click();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("C"));
    }
};

QTEST_MAIN(TestExperiments)
#include "tst_experiments.moc"
