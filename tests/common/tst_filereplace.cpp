#include "common/filereplace.h"
#include "tests/fulldisk.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

namespace {

// A pattern that shows where a cut or mixed file went wrong.
QByteArray patternOf(int size, char first)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(first + i % 26);
    return bytes;
}

} // namespace

class TestFileReplace : public QObject
{
    Q_OBJECT

private slots:
    // Below 16 KiB the whole file waits in QSaveFile's buffer until the commit, whose
    // own flush failure went unnoticed: those rows lost the old file.
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<qint64>("limit"); // -1: room
        QTest::addColumn<bool>("oldFile");

        for (int size : {9000, 40000}) {
            const QByteArray kb = QByteArray::number(size / 1000) + " kB";
            QTest::newRow((kb + ", room").constData()) << size << qint64(-1) << true;
            QTest::newRow((kb + ", new file, room").constData()) << size << qint64(-1) << false;
            QTest::newRow((kb + ", last byte fails").constData()) << size << qint64(size - 1) << true;
            QTest::newRow((kb + ", 4 KiB fit").constData()) << size << qint64(4096) << true;
            QTest::newRow((kb + ", nothing fits").constData()) << size << qint64(0) << true;
            QTest::newRow((kb + ", new file, last byte fails").constData()) << size << qint64(size - 1) << false;
        }
    }

    void fullDiskKeepsTheOldFile()
    {
        QFETCH(int, size);
        QFETCH(qint64, limit);
        QFETCH(bool, oldFile);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dark.csv"));
        const QByteArray before = patternOf(20000, 'a');
        if (oldFile)
            QVERIFY(putFileBytes(path, before));
        const QStringList entries = folderEntries(dir.path());
        const QByteArray bytes = patternOf(size, 'A');

        QString error;
        bool written;
        if (limit < 0) {
            written = FileReplace::replaceContents(path, bytes, &error);
        } else {
            FullDisk disk(limit);
            QVERIFY(disk.isSet());
            written = FileReplace::replaceContents(path, bytes, &error);
        }

        if (limit < 0) {
            QVERIFY2(written, qPrintable(error));
            QCOMPARE(fileBytes(path), bytes);
            QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("dark.csv")});
            return;
        }
        QVERIFY(!written);
        // The system's own reason for small files and large ones alike (EFBIG here,
        // ENOSPC on a real disk): never Qt's "Unknown error", nor only that part went out.
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
        QCOMPARE(QFileInfo::exists(path), oldFile);
        if (oldFile)
            QVERIFY(fileBytes(path) == before);
        QCOMPARE(folderEntries(dir.path()), entries);
    }

    void unwritableTargets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing folder") << QStringLiteral("no/such/folder/x.csv");
        QTest::newRow("folder of that name") << QStringLiteral("taken");
    }

    // Refused with a reason, and what stood there stays.
    void unwritableTargets()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
        const QStringList entries = folderEntries(dir.path());
        QString error;
        QVERIFY(!FileReplace::replaceContents(dir.filePath(name), "1,2\n", &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(folderEntries(dir.path()), entries);
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("taken"))).isDir());
    }

    // A replaced file keeps the permissions it had.
    void keepsPermissions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("reference.csv"));
        QVERIFY(putFileBytes(path, "old"));
        const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QVERIFY(QFile::setPermissions(path, mode));
        QVERIFY(FileReplace::replaceContents(path, "new"));
        QCOMPARE(fileBytes(path), QByteArray("new"));
        // Owner, group and others; the "user" bits only repeat one of them.
        const QFileDevice::Permissions kept = QFile::permissions(path) & QFileDevice::Permissions(0x7077);
        QCOMPARE(kept, mode);
    }
};

QTEST_GUILESS_MAIN(TestFileReplace)
#include "tst_filereplace.moc"
