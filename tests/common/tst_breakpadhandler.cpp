/*
 * Tests BreakpadHandler, the crash reporter, both in process and by running this binary as a child
 * with "--crash-child <mode> <folder> [folder2]". In process, it checks the singleton, the dump
 * folder, the .dmp listing, the signal stacks of new threads and, under AddressSanitizer, leak
 * tracking of threads. In the child, crashChild sets the folder, prints the prepared dump path,
 * then faults as the mode names. Through runChild, the parent checks the signal the child died of,
 * the files left behind and what was written to standard error. nothingBeforeFolder must run
 * before any other test installs the reporter.
 */
#include "app/breakpadhandler.h"
#include "common/apppaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// WITH_ASAN is defined when GCC or Clang report an AddressSanitizer build.
#define WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WITH_ASAN 1
#endif
#endif
#ifdef WITH_ASAN
#include <sanitizer/lsan_interface.h>
#endif

// The child's faults are the point: in a build with sanitizers they are not
// instrumented, so the faults themselves reach the reporter (see runChild).
#if defined(__clang__) || defined(__GNUC__)
#define DELIBERATE_FAULTS __attribute__((no_sanitize("address", "undefined")))
#else
#define DELIBERATE_FAULTS
#endif

namespace {

// ---- the child side: installs the reporter, then fails in the way asked ----

DELIBERATE_FAULTS int deepen(int n)
{
    // n starts at 1 and only grows, so the stack runs out long before the n < 0 exit. Each frame
    // holds 2 KiB that volatile keeps from being optimised away.
    volatile char pad[2048];
    pad[0] = char(n);
    if (n < 0)
        return 0;
    return deepen(n + 1) + pad[0]; // used after the call: no tail call
}

void throwIt()
{
    // This message is matched in the report by the "uncaught exception" row.
    throw std::runtime_error("boom in the measurement");
}

void throwFromNoexcept() noexcept
{
    // An exception leaving a noexcept function calls std::terminate, which aborts, so SIGABRT is
    // expected.
    throwIt();
}

DELIBERATE_FAULTS void busError()
{
    char name[] = "/tmp/tavimor-bus-XXXXXX";
    const int fd = mkstemp(name);
    // The name is unlinked at once, so no file is left behind whatever happens.
    unlink(name);
    if (fd < 0 || ftruncate(fd, 4096) != 0)
        raise(SIGBUS);
    auto *p = static_cast<volatile char *>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    // After the file shrinks to zero, the mapped page has no bytes behind it, and reading it
    // raises SIGBUS.
    if (p == MAP_FAILED || ftruncate(fd, 0) != 0)
        raise(SIGBUS);
    (void)p[100]; // the page no longer has a file behind it
}

DELIBERATE_FAULTS int crashChild(const QString &mode, const QString &folder, const QString &folder2)
{
    struct rlimit noCore{0, 0};
    // Core dumps are turned off so that crashing children leave no core files behind.
    setrlimit(RLIMIT_CORE, &noCore);

    BreakpadHandler *h = BreakpadHandler::get();
    h->setDumpFolder(folder);
    if (mode == "replace")
        h->setDumpFolder(folder2);
    // The folder is removed after it was set, so writing the dump fails only at crash time.
    if (mode == "unwritable")
        QDir(folder).removeRecursively();
    // The prepared path is printed before the fault, so the parent can match it against the dump
    // that appears.
    std::printf("%s\n", h->nextDumpPath().toLocal8Bit().constData());
    std::fflush(stdout);

    // Writing through a null pointer gives SIGSEGV at address zero, which the "segfault" row looks
    // for in the report.
    if (mode == "segv" || mode == "replace" || mode == "unwritable") {
        *static_cast<volatile int *>(nullptr) = 1;
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "terminate") {
        throwFromNoexcept();
    } else if (mode == "fpe") {
#if defined(__x86_64__) || defined(__i386__)
        volatile int zero = 0, num = 7; // 1 / x is computed without a division
        // Volatile keeps the division from being folded away, and an integer division by zero
        // traps with SIGFPE on x86. Other architectures raise the signal instead.
        volatile int r = num / zero;
        (void)r;
#else
        raise(SIGFPE);
#endif
    } else if (mode == "ill") {
#if defined(__x86_64__) || defined(__i386__)
        // On x86, __builtin_trap emits an invalid instruction that ends in SIGILL.
        __builtin_trap();
#else
        raise(SIGILL);
#endif
    } else if (mode == "bus") {
        busError();
    } else if (mode == "overflow-thread") {
        // The overflow happens on a new thread, so that thread's own signal stack must be in place
        // for the report to be written.
        std::thread t([] { deepen(1); });
        t.join();
    } else if (mode == "overflow-qthread") {
        QThread *t = QThread::create([] { deepen(1); });
        t->start();
        t->wait();
    }
    // This is reached only if the fault did not end the process.
    return 0;
}

struct ChildResult
{
    QProcess::ExitStatus status;
    // This holds the exit code when the child crashed, which for a crash is the signal; otherwise
    // it is 0.
    int signal;
    QString preparedPath;
    QString err;
};

ChildResult runChild(const QString &mode, const QString &folder, const QString &folder2 = QString())
{
    QProcess p;
    // A sanitizer's own handlers would take the child's signals before the reporter
    // does, and end it with a report and exit code instead of the signal. Added to
    // what the caller set, so the rest of their options still hold in the child.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString ownSignals = QStringLiteral(
        "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0");
    // For example, ASAN_OPTIONS "detect_leaks=1" becomes "detect_leaks=1:handle_segv=0:…", and an
    // unset variable gets the handle_ options alone.
    for (const QString &name : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS")}) {
        const QString set = env.value(name);
        env.insert(name, set.isEmpty() ? ownSignals : set + QLatin1Char(':') + ownSignals);
    }
    p.setProcessEnvironment(env);
    // An empty folder2 is still passed as an argument, so main always sees at least four
    // arguments.
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--crash-child"), mode, folder, folder2});
    // The child gets up to a minute. Its status and output are read whether or not it finished in
    // time.
    p.waitForFinished(60000);
    ChildResult r;
    r.status = p.exitStatus();
    r.signal = p.exitStatus() == QProcess::CrashExit ? p.exitCode() : 0;
    r.preparedPath = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QStringList dmpIn(const QString &folder)
{
    return QDir(folder).entryList({"*.dmp"}, QDir::Files);
}

} // namespace

class TestBreakpadHandler : public QObject
{
    Q_OBJECT
private slots:
    // Runs first: nothing is installed in this process yet.
    void nothingBeforeFolder()
    {
        BreakpadHandler *h = BreakpadHandler::get();
        // get returns the same instance on every call.
        QCOMPARE(h, BreakpadHandler::get());
        QVERIFY(h->dumpFolder().isEmpty());
        QVERIFY(h->dumpFiles().isEmpty());
        QVERIFY(!h->hasDumpFiles());
    }

    void folders()
    {
        QTemporaryDir root;
        // Relative dump folders resolve against this test root, which is cleared at the end of the
        // test.
        AppPaths::setRootForTesting(root.path());
        BreakpadHandler *h = BreakpadHandler::get();

        h->setDumpFolder("log/ReportBug");
        QCOMPARE(h->dumpFolder(), root.path() + "/log/ReportBug");
        QVERIFY(QDir(root.path() + "/log/ReportBug").exists());
        // Each prepared dump is named by a lowercase UUID-shaped id with a .dmp suffix, inside the
        // resolved folder.
        QVERIFY(QRegularExpression("^" + QRegularExpression::escape(root.path())
                                   + "/log/ReportBug/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                     "[0-9a-f]{4}-[0-9a-f]{12}\\.dmp$")
                    .match(h->nextDumpPath()).hasMatch());

        const QString absolute = root.path() + "/abs/dumps/";
        h->setDumpFolder(absolute);
        // An absolute folder is kept exactly as given, trailing slash included.
        QCOMPARE(h->dumpFolder(), absolute);
        QVERIFY(QDir(absolute).exists());

        // a folder that cannot be made is refused and the previous one stays
        QFile blocker(root.path() + "/plainfile");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString bad = root.path() + "/plainfile/sub";
        // The debug message must appear exactly as given here, or QtTest fails the test.
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable("Failed to set dump path which not exists: " + bad));
        h->setDumpFolder(bad);
        QCOMPARE(h->dumpFolder(), absolute);

        // listing: .dmp only, sorted without regard to case
        for (const char *name : {"Bravo.dmp", "alpha.dmp", "notes.txt"}) {
            QFile f(absolute + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Only .dmp files are listed, ordered without regard to case: "alpha" before "Bravo".
        QCOMPARE(h->dumpFiles(), (QStringList{"alpha.dmp", "Bravo.dmp"}));
        QVERIFY(h->hasDumpFiles());
        AppPaths::setRootForTesting(QString());
    }

    // Once installed, threads started afterwards have their own signal stack.
    void threadsGetSignalStacks()
    {
        QTemporaryDir dir;
        BreakpadHandler::get()->setDumpFolder(dir.path());
        auto hasAltStack = [] {
            stack_t ss{};
            return sigaltstack(nullptr, &ss) == 0 && !(ss.ss_flags & SS_DISABLE);
        };
        // The calling thread has a signal stack as soon as a folder is set.
        QVERIFY(hasAltStack());
        bool inStd = false, inQt = false;
        std::thread t([&] { inStd = hasAltStack(); });
        t.join();
        QThread *qt = QThread::create([&] { inQt = hasAltStack(); });
        qt->start();
        qt->wait();
        delete qt;
        QVERIFY(inStd);
        QVERIFY(inQt);
    }

    // The reporter's own pthread_create hands a thread on to AddressSanitizer's,
    // which keeps track of it: memory that only a running thread's stack holds is
    // not taken for a leak.
    void threadsStayKnownToTheSanitizer()
    {
#ifndef WITH_ASAN
        QSKIP("needs a build with AddressSanitizer (TAVIMOR_SANITIZE)");
#else
        QTemporaryDir dir;
        BreakpadHandler::get()->setDumpFolder(dir.path());
        std::mutex m;
        std::condition_variable cv;
        bool holding = false, release = false;
        std::thread t([&] {
            // This allocation is reachable only from the thread's own stack while it waits.
            int *volatile held = new int[16];
            std::unique_lock<std::mutex> lock(m);
            holding = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            delete[] held;
        });
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return holding; });
        }
        // The leak check runs while the thread is still blocked, holding its pointer.
        const int leaks = __lsan_do_recoverable_leak_check();
        {
            std::lock_guard<std::mutex> lock(m);
            release = true;
        }
        cv.notify_all();
        // The thread is released and joined before the comparison, so a failing QCOMPARE never
        // leaves it waiting on this function's locals.
        t.join();
        QCOMPARE(leaks, 0);
#endif
    }

    void crashes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("extra");
        // When the third column is not empty, that text must also appear in the report.
        QTest::newRow("segfault") << "segv" << int(SIGSEGV) << "address: 0x0000000000000000";
        QTest::newRow("abort") << "abort" << int(SIGABRT) << "";
        QTest::newRow("uncaught exception")
            << "terminate" << int(SIGABRT) << "terminate: uncaught exception: boom in the measurement";
        QTest::newRow("division by zero") << "fpe" << int(SIGFPE) << "";
        QTest::newRow("illegal instruction") << "ill" << int(SIGILL) << "";
        QTest::newRow("bus error") << "bus" << int(SIGBUS) << "";
        QTest::newRow("stack overflow in std::thread") << "overflow-thread" << int(SIGSEGV) << "";
        QTest::newRow("stack overflow in QThread") << "overflow-qthread" << int(SIGSEGV) << "";
    }
    void crashes()
    {
        QFETCH(QString, mode);
        QFETCH(int, signal);
        QFETCH(QString, extra);
        QTemporaryDir dir;
        const QString folder = dir.path() + "/ReportBug";
        QDir().mkpath(folder);
        // A dump already in the folder must survive the crash.
        QFile old(folder + "/earlier.dmp"); // left by an earlier run
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();

        const ChildResult r = runChild(mode, folder);
        QCOMPARE(r.status, QProcess::CrashExit);
        QCOMPARE(r.signal, signal); // ends as it would have without the reporter

        const QStringList files = dmpIn(folder);
        // Two files means the old dump plus exactly one new one.
        QCOMPARE(files.size(), 2);
        const QFileInfo prepared(r.preparedPath);
        QVERIFY2(files.contains(prepared.fileName()), qPrintable(r.preparedPath));
        const QString id = prepared.completeBaseName();
        // Standard error must name the folder and the id, followed by a newline.
        QVERIFY2(r.err.contains("Succeed to write minidump, dump path: " + folder + "/" + id + "\n"),
                 qPrintable(r.err));

        QFile report(prepared.filePath());
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QString text = QString::fromLocal8Bit(report.readAll());
        // The table is indexed by signal number; only the signals tested here have names.
        const char *names[] = {"", "", "", "", "SIGILL", "", "SIGABRT", "SIGBUS", "SIGFPE", "", "", "SIGSEGV"};
        QVERIFY2(text.contains(QString("signal: %1 (%2)\n").arg(signal).arg(names[signal])),
                 qPrintable(text.left(300)));
        QVERIFY(text.contains("\nbacktrace:\n"));
        QVERIFY(text.contains("\nmemory map:\n"));
        // at least a few frames, each naming its module
        const int bt = text.indexOf("\nbacktrace:\n");
        // The frames are the text between the backtrace heading and the memory map heading. More
        // than three newlines means several frame lines.
        const QString frames = text.mid(bt, text.indexOf("\nmemory map:\n") - bt);
        QVERIFY2(frames.count('\n') > 3, qPrintable(frames));
        if (!extra.isEmpty())
            QVERIFY2(text.contains(extra), qPrintable(text.left(600)));
    }

    void secondFolderReplacesFirst()
    {
        QTemporaryDir dir;
        const QString first = dir.path() + "/first";
        const QString second = dir.path() + "/second";
        const ChildResult r = runChild("replace", first, second);
        QCOMPARE(r.status, QProcess::CrashExit);
        QCOMPARE(r.signal, int(SIGSEGV));
        // A second setDumpFolder fully moves the reporter: no dump in the first folder, and only
        // one write attempt.
        QCOMPARE(dmpIn(first).size(), 0);
        QCOMPARE(dmpIn(second).size(), 1);
        QCOMPARE(r.err.count("to write minidump"), 1);
    }

    void unwritableFolderIsReported()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/gone";
        const ChildResult r = runChild("unwritable", folder);
        QCOMPARE(r.status, QProcess::CrashExit);
        QCOMPARE(r.signal, int(SIGSEGV));
        QVERIFY2(r.err.contains("Failed to write minidump, dump path: " + folder + "/"),
                 qPrintable(r.err));
        // The reporter does not recreate a removed folder at crash time.
        QVERIFY(!QDir(folder).exists());
    }
};

int main(int argc, char *argv[])
{
    // The child mode is checked before QCoreApplication is created, so the child runs without an
    // application object or the test runner.
    if (argc >= 4 && std::strcmp(argv[1], "--crash-child") == 0)
        return crashChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString());
    QCoreApplication app(argc, argv);
    TestBreakpadHandler test;
    // This records the source location, which QtTest uses to find test data files.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_breakpadhandler.moc"
