#ifndef BREAKPADHANDLER_H
#define BREAKPADHANDLER_H

#include <QObject>
#include <QString>
#include <QStringList>

// Process-wide crash reporter. Once a dump folder is set, a fatal signal
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) or an uncaught exception writes a
// text report "<GUID>.dmp" into it (signal, fault address, backtrace, memory map)
// and the process then ends as it would have without the reporter.
// The report is written from the signal handler with async-signal-safe calls only.
class BreakpadHandler : public QObject
{
    Q_OBJECT
public:
    static BreakpadHandler *get();

    // A relative folder is taken under the application folder. Installs the
    // handlers on the first successful call; later calls only move the reports.
    void setDumpFolder(QString folder);
    QString dumpFolder() const;
    QStringList dumpFiles() const;
    bool hasDumpFiles() const;

    // Where the next report goes; the name is made in advance, not at the crash.
    QString nextDumpPath() const;

    // Gives the calling thread its own signal stack, so that a stack overflow is
    // still reported. Threads started through pthread_create (QThread, std::thread,
    // the thread pool) get one automatically once the handler is installed.
    static bool installAltStackForThisThread();

    // Called from the crash handler after the report: logs the outcome on stderr
    // ("Succeed to write minidump, dump path: ..."). Async-signal-safe; it emits
    // no Qt signal, since nothing may run Qt code inside a signal handler.
    static bool onMinidumpWritten(const char *dumpDir, const char *dumpId, bool succeeded);

signals:
    // Declared for receivers that may want it; never emitted from the crash context.
    void onCrash(bool is_success, QString dump_dir, QString dump_file_name);

private:
    BreakpadHandler();
    ~BreakpadHandler() override;
    Q_DISABLE_COPY(BreakpadHandler)

    struct Private;
    Private *d;
};

#endif // BREAKPADHANDLER_H
