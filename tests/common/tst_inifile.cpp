/*
 * Drives IniFile through temporary files: each test writes bytes with writeFile, loads them, and
 * checks return codes, errorText, the section list and the exact bytes that save or saveAs
 * produce, read back with readAll. All files live in the one QTemporaryDir held by the test
 * object, so every test and data row shares it and reuses names by truncating them. The rows pin
 * down the codes: 0 for success, 2 to 6 for load failures, 8 and 9 for a missing key or section.
 * They also fix how comments and white space survive a round trip, and when save refuses to
 * replace a file after a failed or partial load.
 */
#include "common/inifile.h"
#include "tests/fulldisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using EasyConfig::IniFile;

namespace {

// Returns the marker text rather than empty bytes when the file cannot be opened, so a missing
// file never matches an expected empty content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// Truncate lets each data row replace what an earlier row left under the same name. QVERIFY here
// returns only from this helper; the failure is recorded but the caller carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

std::string str(const QString &s)
{
    return s.toStdString();
}

// Flattens sectionNames into a QStringList so QCOMPARE prints both lists on a mismatch; the
// unnamed section shows as an empty string.
QStringList names(const IniFile &ini)
{
    std::vector<std::string> v;
    ini.sectionNames(v);
    QStringList out;
    for (const std::string &s : v)
        out << QString::fromStdString(s);
    return out;
}

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT
private:
    // Created once per test object and removed with it; every test function and data row works
    // inside this one folder.
    QTemporaryDir m_dir;
    QString file(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // Each row gives the file bytes, the load code, the errorText (checked only when the code is
    // not 0) and the section names kept. Failing rows show load keeping what it read before the
    // bad line: in the no closing bracket row One survives and Two is gone. The unnamed section is
    // listed even for an empty file.
    void loadResults_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("sections");

        QTest::newRow("empty file") << QByteArray() << 0 << QString() << QStringList{""};
        QTest::newRow("plain")
            << QByteArray("a=1\n[One]\nk=v\n[Two]\n") << 0 << QString()
            << QStringList{"", "One", "Two"};
        QTest::newRow("no closing bracket")
            << QByteArray("[One]\nk=v\n[Two\nx=1\n") << 2 << "no matched ] found"
            << QStringList{"", "One"};
        QTest::newRow("empty header")
            << QByteArray("[One]\n[]\n") << 3 << "section name is empty" << QStringList{"", "One"};
        // A header of spaces trims to the empty name, which is the unnamed section already
        // present, so this gives code 4 rather than the code 3 of a bare [].
        QTest::newRow("blank header repeats the unnamed section")
            << QByteArray("k=v\n[   ]\n") << 4 << "section already exist" << QStringList{""};
        QTest::newRow("repeated section")
            << QByteArray("[One]\n[Two]\n[One]\n[Three]\n") << 4 << "section Onealready exist"
            << QStringList{"", "One", "Two"};
        QTest::newRow("line without =")
            << QByteArray("[One]\nk=v\njust words # note\n[Two]\n") << 5
            << "parse line failed:just words" << QStringList{"", "One"};
    }
    void loadResults()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        QFETCH(QString, error);
        QFETCH(QStringList, sections);
        const QString path = file("load.conf");
        writeFile(path, content);
        IniFile ini;
        QCOMPARE(ini.load(str(path)), code);
        if (code != 0)
            QCOMPARE(QString::fromStdString(ini.errorText()), error);
        QCOMPARE(names(ini), sections);
        QCOMPARE(ini.isIncomplete(), code != 0);
    }

    void missingFile()
    {
        IniFile ini;
        const std::string path = str(file("nothere.conf"));
        // A missing file gives 6, the code failedLoadIsNotSavedOver names ERR_OPEN_FILE_FAILED;
        // with no sections the lookup below reports the section, code 9.
        QCOMPARE(ini.load(path), 6);
        QCOMPARE(ini.errorText(), "open" + path + " file failed");
        QVERIFY(ini.sections().empty());
        std::string v;
        QCOMPARE(ini.getString("Default", "Name", v), 9);
    }

    void parsedItems()
    {
        const QString path = file("items.conf");
        // Exercises the parser in one go: the comment and blank line before k0 become its comment,
        // the value splits at the first = only, a trailing note loses its # and spaces, the header
        // name is trimmed, text between ] and # is dropped, and dup appears twice.
        writeFile(path, "# top\n\nk0 = a=b=c  # tail note \n[  Sec A  ] junk # hdr\n key = value \n"
                        "dup=1\ndup=2\nempty=\n");
        IniFile ini;
        QCOMPARE(ini.load(str(path)), 0);
        const IniFile::Section &first = ini.sections().front();
        QCOMPARE(first.entries.size(), size_t(1));
        QCOMPARE(first.entries[0].key, std::string("k0"));
        QCOMPARE(first.entries[0].value, std::string("a=b=c"));
        QCOMPARE(first.entries[0].comment, std::string("# top\n\n"));
        QCOMPARE(first.entries[0].trailingComment, std::string("tail note"));
        const IniFile::Section &sec = ini.sections().back();
        QCOMPARE(sec.name, std::string("Sec A"));
        QCOMPARE(sec.trailingComment, std::string("hdr"));

        std::string v, c;
        QCOMPARE(ini.lookup("Sec A", "key", v, c), 0);
        QCOMPARE(v, std::string("value"));
        // With dup listed twice, getString returns the first one read.
        QCOMPARE(ini.getString("Sec A", "dup", v), 0);
        QCOMPARE(v, std::string("1"));
        QCOMPARE(ini.getString("Sec A", "Key", v), 8); // case matters
        QCOMPARE(ini.errorText(), std::string("not find the key Key"));
        QCOMPARE(ini.getString("Nope", "key", v), 9);
        QCOMPARE(ini.errorText(), std::string("not find the section Nope"));
        // a later success leaves the last error text alone
        QCOMPARE(ini.getString("Sec A", "key", v), 0);
        QCOMPARE(ini.errorText(), std::string("not find the section Nope"));
    }

    // As the rows show, leading digits with an optional minus are read, so 12ab gives 12 and abc
    // gives 0; an empty value returns 0 yet leaves the int alone, and a missing key returns 8 and
    // leaves it too. The preset 777 makes the untouched cases visible.
    void getInt_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("value");
        QTest::newRow("number") << "n" << 0 << 42;
        QTest::newRow("negative") << "neg" << 0 << -17;
        QTest::newRow("digits then letters") << "mixed" << 0 << 12;
        QTest::newRow("no digits") << "word" << 0 << 0;
        QTest::newRow("empty value keeps the int") << "empty" << 0 << 777;
        QTest::newRow("missing key keeps the int") << "absent" << 8 << 777;
    }
    void getInt()
    {
        QFETCH(QString, key);
        QFETCH(int, code);
        QFETCH(int, value);
        const QString path = file("int.conf");
        writeFile(path, "[S]\nn=42\nneg=-17\nmixed=12ab\nword=abc\nempty=\n");
        IniFile ini;
        QCOMPARE(ini.load(str(path)), 0);
        int v = 777;
        QCOMPARE(ini.getInt("S", str(key), v), code);
        QCOMPARE(v, value);
    }

    // Saved text of a loaded, unchanged document: comments and blank lines stay
    // with their items; white space is normalised; CR LF files load the same.
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("saved");
        // The expected text shows the normalising: spaces around = and after # go, one space is
        // written before a trailing #, inner spaces of a value stay, and a last comment with no
        // item after it is not written.
        const QByteArray lf = "# config\n\nName = first   #  who\n\n# section one\n[Default]   # main\n"
                                "Key=Value\n#about path\nPath = C:/data = x\n[Experiment_1]\n"
                                "Count=3\n# dangling comment\n\n";
        const QByteArray saved = "# config\n\nName=first #who\n\n# section one\n[Default] #main\n"
                                 "Key=Value\n#about path\nPath=C:/data = x\n[Experiment_1]\nCount=3\n";
        QByteArray crlf = lf;
        // Every LF becomes CR LF; both rows expect the same LF output, so no CR may end up in
        // keys, values or comments.
        crlf.replace("\n", "\r\n");
        QTest::newRow("lf") << lf << saved;
        QTest::newRow("crlf") << crlf << saved;
        QTest::newRow("utf8 with byte-order mark")
            << QByteArray("\xEF\xBB\xBF[默认]\n名称=实验一\n") << QByteArray("[默认]\n名称=实验一\n");
        QTest::newRow("header comment then entry")
            << QByteArray("[S] # note\nk=v\n") << QByteArray("[S] #note\nk=v\n");
        // A first key that itself starts with the mark keeps it through save and load.
        const QByteArray bom = "\xEF\xBB\xBF";
        // The single-mark row saves no mark, yet this one keeps both: load drops only the first,
        // the second stays in the key, and save puts a mark in front when the first key starts
        // with one, so the reload reads the same key.
        QTest::newRow("first key starts with a byte-order mark")
            << bom + bom + "key=1\nb=2\n" << bom + bom + "key=1\nb=2\n";
        // These keys would parse as a header or a broken header if their mark were lost on reload.
        QTest::newRow("marked key that would read as a header")
            << bom + bom + "[s]=x\nb=2\n" << bom + bom + "[s]=x\nb=2\n";
        QTest::newRow("marked key that would read as a broken header")
            << bom + bom + "[a=1\nb=2\n" << bom + bom + "[a=1\nb=2\n";
        // Only a mark at the very start of the file is dropped; on a later line it stays in the
        // key and nothing is added in front.
        QTest::newRow("marked key on the second line stays second")
            << QByteArray("a=1\n") + bom + "k=2\n" << QByteArray("a=1\n") + bom + "k=2\n";
    }
    // The second load and save must give the same bytes, so the normalised form is stable under
    // repeated saving.
    void roundTrip()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, saved);
        const QString in = file("rt-in.conf");
        const QString out = file("rt-out.conf");
        writeFile(in, content);
        IniFile ini;
        QCOMPARE(ini.load(str(in)), 0);
        QCOMPARE(ini.saveAs(str(out)), 0);
        QCOMPARE(readAll(out), saved);
        // and the saved form reloads to itself
        IniFile again;
        QCOMPARE(again.load(str(out)), 0);
        QCOMPARE(again.saveAs(str(out)), 0);
        QCOMPARE(readAll(out), saved);
    }

    void updates()
    {
        const QString path = file("upd.conf");
        // Name has a comment and a blank line above it; the expected output keeps neither once
        // putString has changed Name.
        writeFile(path, "[Default]\n# the name\n\nName=\nOther=1\n");
        IniFile ini;
        QCOMPARE(ini.load(str(path)), 0);
        QCOMPARE(ini.putString("Default", "Name", "New Experiment"), 0);
        QCOMPARE(ini.putInt("Experiment_3", "integration_time", -5), 0);
        // The comment passed to put is written as its own line, the delimiter followed by the text
        // as given, above the new key.
        QCOMPARE(ini.put("Experiment_3", "smooth", "2", " width"), 0);
        // Added last, the unnamed section is still written first and without a header; the new
        // Experiment_3 goes after Default.
        QCOMPARE(ini.putString("", "top", "t"), 0);
        QCOMPARE(ini.save(), 0);
        QCOMPARE(readAll(path), QByteArray("top=t\n[Default]\nName=New Experiment\nOther=1\n"
                                           "[Experiment_3]\nintegration_time=-5\n# width\nsmooth=2\n"));
        QCOMPARE(names(ini), (QStringList{"", "Default", "Experiment_3"}));
    }

    void freshDocumentUnnamedSectionFirst()
    {
        IniFile ini;
        ini.putString("A", "k", "1");
        // The unnamed section comes first here too, though A was created before it.
        ini.putString("", "k", "0");
        QCOMPARE(names(ini), (QStringList{"", "A"}));
        QCOMPARE(ini.saveAs(str(file("fresh.conf"))), 0);
        QCOMPARE(readAll(file("fresh.conf")), QByteArray("k=0\n[A]\nk=1\n"));
    }

    void saveIntoMissingFolder()
    {
        IniFile ini;
        ini.putString("A", "k", "1");
        const std::string path = str(file("no/such/folder/x.conf"));
        QVERIFY(ini.saveAs(path) != 0);
        QVERIFY(!ini.errorText().empty());
        IniFile never;
        QVERIFY(never.save() != 0); // nothing loaded: no path to write
    }

    // A write that fails part-way (a full disk) must leave the old file as it was,
    // also when the new text would fit in one buffer and only its end fails.
    void failedWriteKeepsOldFile_data()
    {
        QTest::addColumn<int>("blob");
        QTest::addColumn<bool>("lastByteOnly");
        // lastByteOnly picks the FullDisk limit: one byte short of the measured size, or 4096
        // bytes.
        QTest::newRow("9 kB, last byte fails") << 9000 << true;
        QTest::newRow("9 kB, 4 KiB fit") << 9000 << false;
        QTest::newRow("64 kB, last byte fails") << 64 * 1024 << true;
        QTest::newRow("64 kB, 4 KiB fit") << 64 * 1024 << false;
    }

    void failedWriteKeepsOldFile()
    {
        QFETCH(int, blob);
        QFETCH(bool, lastByteOnly);
        const QString path = file("big.conf");
        const QByteArray original = "[Default]\nName=keep me\n";
        writeFile(path, original);
        IniFile ini;
        QCOMPARE(ini.load(str(path)), 0);
        ini.putString("Default", "Blob", std::string(size_t(blob), 'x'));
        // With room, elsewhere: the size the new text has.
        QCOMPARE(ini.saveAs(str(file("sized.conf"))), 0);
        // Measured before the failing save so the last check can compare the repeated save against
        // it.
        const qint64 size = QFileInfo(file("sized.conf")).size();
        QVERIFY(QFile::remove(file("sized.conf")));

        int ret;
        {
            FullDisk disk(lastByteOnly ? size - 1 : 4096);
            QVERIFY(disk.isSet());
            ret = ini.save();
        }
        QCOMPARE(ret, int(IniFile::ERR_SAVE_FILE_FAILED));
        QCOMPARE(readAll(path), original);
        // No leftover file with the same prefix, hidden names included, may remain after the
        // failed save.
        QCOMPARE(QDir(m_dir.path()).entryList({"big.conf*"}, QDir::Files | QDir::Hidden),
                 QStringList{"big.conf"});
        // And with room again the whole text goes in.
        QCOMPARE(ini.save(), 0);
        QCOMPARE(QFileInfo(path).size(), size);
    }

    void partlyLoadedIsNotSavedOver()
    {
        const QString path = file("broken.conf");
        const QByteArray original = "[Default]\nName=x\noops\n[Experiment_1]\nName=keep\n";
        writeFile(path, original);
        IniFile ini;
        // The bare oops line gives code 5 and stops the load, so Experiment_1 is never read.
        QCOMPARE(ini.load(str(path)), 5);
        ini.putString("Default", "Name", "y");
        QCOMPARE(ini.save(), int(IniFile::ERR_INCOMPLETE_DOCUMENT));
        QCOMPARE(readAll(path), original);
        // writing what was read somewhere else is harmless
        QCOMPARE(ini.saveAs(str(file("broken-copy.conf"))), 0);
        // The copy holds only what was read before oops, with the new Name.
        QCOMPARE(readAll(file("broken-copy.conf")), QByteArray("[Default]\nName=y\n"));
        // once the file is mended and reloaded, saving works again
        writeFile(path, "[Default]\nName=x\n");
        QCOMPARE(ini.load(str(path)), 0);
        QCOMPARE(ini.save(), 0);
    }

    // load only reads a regular file; after any failed load, save() never replaces
    // the file (a valid file written there meanwhile stays byte for byte).
    void failedLoadIsNotSavedOver_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing, then written by someone else") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("fifo") << "fifo";
    }
    // Each kind gets its own file name, since mkdir and mkfifo fail on a name that already exists.
    void failedLoadIsNotSavedOver()
    {
        QFETCH(QString, kind);
        const QString path = file("odd-" + kind + ".conf");
        if (kind == "folder")
            QVERIFY(QDir().mkdir(path));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        IniFile ini;
        QCOMPARE(ini.load(str(path)), int(IniFile::ERR_OPEN_FILE_FAILED));
        QCOMPARE(ini.errorText(), "open" + str(path) + " file failed");
        QVERIFY(ini.sections().empty());

        const QByteArray valid = "[Default]\nName=keep\n";
        // The valid file appears only after the failed load, to show save still refuses rather
        // than overwriting it.
        if (kind == "missing")
            writeFile(path, valid);
        ini.putString("Default", "Name", "lost");
        QCOMPARE(ini.save(), int(IniFile::ERR_INCOMPLETE_DOCUMENT));
        const QFileInfo after(path);
        if (kind == "missing")
            QCOMPARE(readAll(path), valid);
        else if (kind == "folder")
            QVERIFY(after.isDir());
        else
            QVERIFY(!after.isFile() && after.exists());
    }

    void sharedInstance()
    {
        auto a = sharedIniFile();
        auto b = sharedIniFile();
        QVERIFY(a);
        QCOMPARE(a.get(), b.get());
        QCOMPARE(a->commentDelimiter(), std::string("#"));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
