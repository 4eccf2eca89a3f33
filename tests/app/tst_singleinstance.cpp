/*
 * Tests SingleInstance across real processes. The binary starts itself with "--hold-lock <folder>"
 * to play a second program, which takes the lock or is refused and prints which. The tests check
 * several cases. A second start is refused while a holder lives, and a holder killed with SIGKILL
 * leaves a file that no longer blocks. Leaving scope lets the next start in. A lock that cannot be
 * made gives Failed with a reason, and the default folder works.
 */
#include "app/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

// Started as a child with "--hold-lock <folder>": takes the lock, says so, and
// keeps it until it is killed.
static int holdLock(const QString &folder)
{
    // The same key is used as in the tests, so both sides compete for the same lock file.
    SingleInstance instance(QStringLiteral("Tavimor"), folder);
    const SingleInstance::Result r = instance.acquire();
    printf("%s\n", r == SingleInstance::Acquired ? "locked" : "refused");
    fflush(stdout);
    if (r != SingleInstance::Acquired)
        return 1;
    // pause only returns on a signal, so the loop keeps the lock held until the process is killed.
    for (;;)
        pause();
}

class TestSingleInstance : public QObject
{
    Q_OBJECT

    // A second process holding the lock, as a second program start would see it.
    bool startHolder(QProcess *p, const QString &folder)
    {
        p->setProgram(QCoreApplication::applicationFilePath());
        p->setArguments({QStringLiteral("--hold-lock"), folder});
        p->start();
        // The child gets 5 seconds to start and 5 more for its first line. A child that never
        // prints counts as failing to hold the lock.
        if (!p->waitForStarted(5000) || !p->waitForReadyRead(5000))
            return false;
        // Only "locked" counts; "refused" returns false.
        return p->readLine().trimmed() == "locked";
    }

private slots:
    void secondStartIsRefusedAndAKilledHolderLeavesNoStaleLock()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess holder;
        QVERIFY(startHolder(&holder, dir.path()));

        SingleInstance second(QStringLiteral("Tavimor"), dir.path());
        // AlreadyRunning is not an error, so it leaves errorString empty.
        QCOMPARE(second.acquire(), SingleInstance::AlreadyRunning);
        QVERIFY(second.errorString().isEmpty());

        // A crash: the holder dies without any clean-up of its own.
        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished(5000));
        // The lock file outlives its holder, yet the next acquire succeeds: the file existing
        // alone does not mean the program is running.
        QVERIFY(QFile::exists(second.lockFilePath()));

        SingleInstance third(QStringLiteral("Tavimor"), dir.path());
        QCOMPARE(third.acquire(), SingleInstance::Acquired);
    }

    void releaseLetsTheNextStartIn()
    {
        QTemporaryDir dir;
        {
            SingleInstance first(QStringLiteral("Tavimor"), dir.path());
            QCOMPARE(first.acquire(), SingleInstance::Acquired);
            QCOMPARE(first.acquire(), SingleInstance::Acquired); // held: no change
            QProcess other;
            other.setProgram(QCoreApplication::applicationFilePath());
            other.setArguments({QStringLiteral("--hold-lock"), dir.path()});
            other.start();
            // Refused, the child returns 1 and exits by itself, so it is awaited with
            // waitForFinished rather than startHolder.
            QVERIFY(other.waitForFinished(5000));
            QCOMPARE(other.readAll().trimmed(), QByteArray("refused"));
        }
        QProcess later;
        QVERIFY(startHolder(&later, dir.path()));
        // The holder sits in pause, so only a kill ends it.
        later.kill();
        later.waitForFinished(5000);
    }

    // A lock that cannot be made is reported as what it is, not as "running".
    void failuresAreNotReportedAsRunning_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("missing folder") << QStringLiteral("/nonexistent-tavimor-folder/x");
        // "FILE" is swapped at run time for a plain file inside the temporary folder, so the lock
        // folder names a file.
        QTest::newRow("a file as folder") << QStringLiteral("FILE");
    }
    void failuresAreNotReportedAsRunning()
    {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        if (folder == QLatin1String("FILE")) {
            folder = dir.path() + QStringLiteral("/plain");
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        SingleInstance instance(QStringLiteral("Tavimor"), folder);
        QCOMPARE(instance.acquire(), SingleInstance::Failed);
        QVERIFY(instance.errorString().contains(instance.lockFilePath()));
        // The message must add more than two characters to the path, so a bare path does not pass
        // as a reason.
        QVERIFY(instance.errorString().size() > instance.lockFilePath().size() + 2);
    }

    void defaultFolderIsUsable()
    {
        // The one-argument constructor picks its own folder. A separate key keeps this lock apart
        // from the others.
        SingleInstance instance(QStringLiteral("TavimorTestKey"));
        QVERIFY(!instance.lockFilePath().isEmpty());
        QCOMPARE(instance.acquire(), SingleInstance::Acquired);
    }
};

int main(int argc, char *argv[])
{
    // The child mode is checked before any QCoreApplication or QtTest setup, so the child only
    // takes the lock.
    if (argc == 3 && QByteArray(argv[1]) == "--hold-lock")
        return holdLock(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
