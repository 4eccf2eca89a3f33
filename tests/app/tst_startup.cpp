/*
 * Starts the built program the way a user would, from a private copy under a temporary root. The
 * process runs offscreen, with XDG_RUNTIME_DIR at root/run and root/wd as its working folder, and
 * the test reads the logs it leaves under root/app/log. initTestCase must run first: it makes the
 * folders, copies the program and writes its two config files. The test checks that a second start
 * exits at once while the first keeps running. It also checks the log and crash folders, and that
 * after SIGKILL a fresh start stays up.
 */
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// The program itself, started as a user would: a private copy beside its own
// config folder, headless, with its own runtime folder for the instance lock.
class TestStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir root;
    // This is the path of the copy, set in initTestCase, not the path of the built file.
    QString program;

    QString logText() const
    {
        QString text;
        // The text of every matching log file is joined into one string; callers only count or
        // search it.
        QDirIterator it(root.path() + QStringLiteral("/app/log"), {QStringLiteral("orvanel-*.log")});
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(f.readAll());
        }
        return text;
    }

    void start(QProcess *p) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path() + QStringLiteral("/run"));
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(root.path() + QStringLiteral("/wd"));
        p->setProgram(program);
        p->start();
    }

    // The log is polled every 50 ms until the text appears count times or ms elapse. For example,
    // count 1 and 20000 ms allow about 400 polls.
    bool waitForLog(const QString &text, int count, int ms) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (logText().count(text) >= count)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        const QString built = QStringLiteral(TAVIMOR_PROGRAM);
        QVERIFY2(QFile::exists(built), "the program has not been built");
        for (const char *dir : {"/app/config", "/run", "/wd"})
            QVERIFY(QDir().mkpath(root.path() + QLatin1String(dir)));
        // The runtime folder is made owner-only, as the XDG runtime folder rules require.
        QFile::setPermissions(root.path() + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        program = root.path() + QStringLiteral("/app/tavimor");
        // The copy is what runs, so its config and log folders are the ones under root/app.
        QVERIFY(QFile::copy(built, program));
        QFile conf(root.path() + QStringLiteral("/app/config/sys.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[Default]\nName=\n");
        conf.close();
        QFile sim(root.path() + QStringLiteral("/app/config/simulator.ini"));
        QVERIFY(sim.open(QIODevice::WriteOnly));
        sim.write("[simulator]\nspeed_factor = 0\n");
        sim.close();
    }

    void oneInstanceAndNoStaleLock()
    {
        QProcess first;
        start(&first);
        QVERIFY(first.waitForStarted(10000));
        // On timeout, the whole log is printed to show how far the start got.
        QVERIFY2(waitForLog(QStringLiteral("系统启动"), 1, 20000), qPrintable(logText()));

        QProcess second;
        start(&second);
        // The second start must end by itself while the first still runs.
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 255); // -1
        QVERIFY(QString::fromUtf8(second.readAllStandardOutput()).contains(QStringLiteral("程序运行中!")));
        QCOMPARE(first.state(), QProcess::Running);

        // The log: banners and the start line, from both starts.
        const QString log = logText();
        // Each start writes its own banner, so two starts give at least two.
        QVERIFY(log.count(QStringLiteral("#                        LOG START                             #")) >= 2);
        QVERIFY(log.indexOf(QStringLiteral("LOG START")) < log.indexOf(QStringLiteral("系统启动")));
        // No lines at debug level may appear.
        QVERIFY(!log.contains(QStringLiteral(" DEBUG - ")));
        // Crash reports go under the working folder, the log under the program's.
        QVERIFY(QDir(root.path() + QStringLiteral("/wd/log/ReportBug")).exists());
        // No log files belong under the working folder.
        QVERIFY(!QDir(root.path() + QStringLiteral("/wd/log")).entryList({"orvanel-*"}).size());

        // A crash leaves no lock behind.
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));
        QProcess third;
        start(&third);
        QVERIFY(third.waitForStarted(10000));
        // The third start still running after 3 seconds shows that it got the lock; here a timeout
        // is the passing case.
        QVERIFY(!third.waitForFinished(3000));
        QCOMPARE(third.state(), QProcess::Running);
        ::kill(pid_t(third.processId()), SIGKILL);
        third.waitForFinished(10000);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
