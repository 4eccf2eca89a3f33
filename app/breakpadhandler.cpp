/*
 * Installs a crash reporter for five fatal signals. On a crash, a handler writes a plain-text
 * report (signal, fault address, registers, thread, time, terminate message, backtrace, memory
 * map) into a file named beforehand, then hands the signal to the previous handler. setDumpFolder
 * must run first: it resolves the folder and fills one of two path slots. On its first call it
 * also installs the handlers, a terminate handler and the calling thread's signal stack. From then
 * on the pthread_create defined here gives every new thread its own alternate stack, and the
 * handler uses only preallocated globals and write-based output.
 */
#include "app/breakpadhandler.h"

#include "common/apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QUuid>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

// Built with AddressSanitizer: gcc says so by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define TAVIMOR_WITH_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVIMOR_WITH_ASAN
#endif
#endif

namespace {

// ---- state the crash handler reads: plain memory, prepared in advance ----

struct CrashPaths
{
    char dir[PATH_MAX];
    char id[64];
    // The full report path, fixed before any crash so the handler builds no strings.
    char file[PATH_MAX + 80];
};

// Two slots, so a new folder can be prepared while the other one stays readable.
CrashPaths g_paths[2];
// The slot the handler reads. It is -1 until setDumpFolder first succeeds, and until then no
// report is written.
std::atomic<int> g_currentPaths{-1};
std::atomic<bool> g_installed{false};
// Thread id of the thread writing a report, or 0 while none is. It is claimed once by
// compare-exchange.
std::atomic<long> g_handlingThread{0};
// Filled by the terminate handler before abort, so the SIGABRT report can include the message.
char g_terminateText[1024];
// Static, so copying the memory map takes no room on the small signal stack.
char g_ioBuffer[4096];

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
const int kSignalCount = int(sizeof(kSignals) / sizeof(kSignals[0]));
// The handlers found at install time, indexed like kSignals, so each signal can be passed on.
struct sigaction g_previous[kSignalCount];

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "?";
    }
}

// ---- async-signal-safe output: write(2) and hand-made number formatting ----

struct Out
{
    int fd;
    bool ok;
};

// Loops over partial writes and retries on EINTR. An error or a zero-byte write clears ok and
// drops the rest of this piece; later calls still try.
void put(Out &o, const char *s, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(o.fd, s, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            o.ok = false;
            return;
        }
        s += w;
        n -= size_t(w);
    }
}

void put(Out &o, const char *s)
{
    put(o, s, std::strlen(s));
}

void putDec(Out &o, long long v)
{
    char buf[24];
    int i = sizeof buf;
    const bool neg = v < 0;
    // Negating in unsigned arithmetic also covers the smallest long long, and 24 bytes hold its 20
    // digits plus the sign. -42 is built backwards as '2', '4', '-'.
    unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        buf[--i] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (neg)
        buf[--i] = '-';
    put(o, buf + i, sizeof buf - size_t(i));
}

void putDec2(Out &o, int v)
{
    // Always two digits, keeping the last two: 7 prints 07 and 123 prints 23.
    const char buf[2] = {char('0' + v / 10 % 10), char('0' + v % 10)};
    put(o, buf, 2);
}

void putHex(Out &o, uintptr_t v)
{
    char buf[2 + 2 * sizeof(uintptr_t)];
    buf[0] = '0';
    buf[1] = 'x';
    // Fixed width with leading zeros, filled from the last character. On a 64-bit build, 255
    // prints 0x00000000000000ff.
    for (int i = 0; i < int(2 * sizeof(uintptr_t)); ++i)
        buf[sizeof buf - 1 - i] = "0123456789abcdef"[(v >> (4 * i)) & 0xf];
    put(o, buf, sizeof buf);
}

// UTC date and time from seconds since the epoch (days-to-civil, no library call).
void putUtc(Out &o, long long secs)
{
    long long days = secs / 86400;
    long long rem = secs % 86400;
    // Division truncates toward zero, so a negative remainder is moved into the previous day. -1
    // second gives day -1 at 23:59:59.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    // The following steps count years from March, so the leap day falls last. Months 1 and 2
    // belong to the next year, which is added back below.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const long long year = yoe + era * 400 + (month <= 2);
    putDec(o, year);
    put(o, "-");
    putDec2(o, month);
    put(o, "-");
    putDec2(o, day);
    put(o, " ");
    putDec2(o, int(rem / 3600));
    put(o, ":");
    putDec2(o, int(rem / 60 % 60));
    put(o, ":");
    putDec2(o, int(rem % 60));
    put(o, " UTC");
}

void copyFileInto(Out &o, const char *path)
{
    // A file that cannot be opened adds nothing to the report and leaves ok as it was.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    for (;;) {
        const ssize_t n = ::read(fd, g_ioBuffer, sizeof g_ioBuffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        put(o, g_ioBuffer, size_t(n));
    }
    ::close(fd);
}

void writeReport(Out &o, int sig, siginfo_t *info, void *uc)
{
    put(o, "Tavimor crash report\n");
    put(o, "signal: ");
    putDec(o, sig);
    put(o, " (");
    put(o, signalName(sig));
    put(o, ")\ncode: ");
    putDec(o, info ? info->si_code : 0);
    if (!info || info->si_code <= 0) {
        // raised, not a fault: there is no fault address, but a sender
        put(o, " (sent by process ");
        putDec(o, info ? info->si_pid : 0);
        put(o, ", e.g. abort)\n");
    } else {
        put(o, "\naddress: ");
        putHex(o, reinterpret_cast<uintptr_t>(info->si_addr));
        put(o, "\n");
    }
#if defined(__x86_64__)
    // The interrupted program counter and stack pointer come from the saved register context, on
    // x86-64 and AArch64 only.
    if (uc) {
        const auto *ctx = static_cast<const ucontext_t *>(uc);
        put(o, "pc: ");
        putHex(o, uintptr_t(ctx->uc_mcontext.gregs[REG_RIP]));
        put(o, "\nsp: ");
        putHex(o, uintptr_t(ctx->uc_mcontext.gregs[REG_RSP]));
        put(o, "\n");
    }
#elif defined(__aarch64__)
    if (uc) {
        const auto *ctx = static_cast<const ucontext_t *>(uc);
        put(o, "pc: ");
        putHex(o, uintptr_t(ctx->uc_mcontext.pc));
        put(o, "\nsp: ");
        putHex(o, uintptr_t(ctx->uc_mcontext.sp));
        put(o, "\n");
    }
#else
    (void)uc;
#endif
    put(o, "pid: ");
    putDec(o, ::getpid());
    put(o, "\nthread: ");
    putDec(o, long(::syscall(SYS_gettid)));
    // A thread name holds at most 16 bytes with its NUL, so 17 zeroed bytes always end in NUL.
    char name[17] = {};
    if (::prctl(PR_GET_NAME, name, 0, 0, 0) == 0) {
        put(o, " (");
        put(o, name);
        put(o, ")");
    }
    struct timespec now;
    if (::clock_gettime(CLOCK_REALTIME, &now) == 0) {
        put(o, "\ntime: ");
        putUtc(o, now.tv_sec);
    }
    put(o, "\n");
    if (g_terminateText[0]) {
        put(o, "terminate: ");
        put(o, g_terminateText);
        put(o, "\n");
    }
    put(o, "\nbacktrace:\n");
    void *frames[128];
    // backtrace_symbols_fd writes straight to the descriptor instead of building strings in
    // allocated memory.
    const int n = ::backtrace(frames, 128);
    ::backtrace_symbols_fd(frames, n, o.fd);
    put(o, "\nmemory map:\n");
    // The address ranges of loaded libraries let the raw backtrace addresses be resolved later.
    copyFileInto(o, "/proc/self/maps");
}

void restorePrevious(int sig)
{
    // Reinstates the handler saved for this signal. A signal not in the table gets the default
    // action.
    for (int i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == sig) {
            ::sigaction(sig, &g_previous[i], nullptr);
            return;
        }
    }
    signal(sig, SIG_DFL);
}

void sleepMs(long ms)
{
    struct timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    // Continues with the remaining time after each interruption.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void crashHandler(int sig, siginfo_t *info, void *uc)
{
    // errno is restored before returning, so the interrupted code sees it unchanged.
    const int savedErrno = errno;
    const long me = long(::syscall(SYS_gettid));
    long expected = 0;
    if (!g_handlingThread.compare_exchange_strong(expected, me)) {
        // Another thread is writing its report and will end the process; if it is
        // this very thread, the handler itself failed: give up at once.
        if (expected != me)
            sleepMs(10000);
        signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }

    // Without a slot, setDumpFolder never succeeded: no report is written, and the signal is only
    // passed on.
    const int slot = g_currentPaths.load();
    bool ok = false;
    if (slot >= 0) {
        const CrashPaths &p = g_paths[slot];
        // O_EXCL refuses an existing file, so a report never overwrites another.
        const int fd = ::open(p.file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            Out o{fd, true};
            writeReport(o, sig, info, uc);
            ok = o.ok;
            // A failed close also marks the report as failed.
            ok = (::close(fd) == 0) && ok;
        }
        BreakpadHandler::onMinidumpWritten(p.dir, p.id, ok);
    }

    // Hand the signal on as if no reporter had been there.
    restorePrevious(sig);
    errno = savedErrno;
    // The signal is in sa_mask, so the re-raised one waits until this handler returns. It is then
    // delivered to the restored handler.
    if (!info || info->si_code <= 0)
        ::raise(sig); // sent by kill/raise/abort: send it again, now pending
    // a real fault happens again when the instruction is retried
}

[[noreturn]] void terminateHandler()
{
    const char *what = "terminate called without an active exception";
    // A static buffer, so building the message needs no allocation while terminating. strncpy and
    // strncat keep it bounded and NUL-terminated.
    static char text[sizeof g_terminateText];
    if (std::exception_ptr ep = std::current_exception()) {
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception &e) {
            std::strncpy(text, "uncaught exception: ", sizeof text - 1);
            std::strncat(text, e.what(), sizeof text - std::strlen(text) - 1);
            what = text;
        } catch (...) {
            what = "uncaught exception of an unknown type";
        }
    }
    // The text must be in g_terminateText before abort, because the SIGABRT report reads it from
    // there.
    const size_t n = std::min(std::strlen(what), sizeof g_terminateText - 1);
    std::memcpy(g_terminateText, what, n);
    g_terminateText[n] = '\0';
    Out err{STDERR_FILENO, true};
    put(err, "terminate called: ");
    put(err, g_terminateText);
    put(err, "\n");
    std::abort();
}

// ---- per-thread signal stacks ----

struct AltStack
{
    void *mem = nullptr;
    size_t size = 0;
    // Runs at thread exit and switches the stack off before unmapping its memory.
    ~AltStack()
    {
        if (!mem)
            return;
        stack_t ss{};
        ss.ss_flags = SS_DISABLE;
        ::sigaltstack(&ss, nullptr);
        ::munmap(mem, size);
    }
};
thread_local AltStack t_altStack;

struct ThreadStart
{
    void *(*fn)(void *);
    void *arg;
};

void *altStackTrampoline(void *p)
{
    // The start record is copied and freed first, so it cannot leak whatever the thread function
    // does.
    const ThreadStart start = *static_cast<ThreadStart *>(p);
    std::free(p);
    BreakpadHandler::installAltStackForThisThread();
    return start.fn(start.arg);
}

QString applicationFolder()
{
    // With an application object present, AppPaths::root decides the folder.
    if (QCoreApplication::instance())
        return AppPaths::root();
    // Set up before the application object exists: ask the system for the executable.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

void copyBytes(char *dst, size_t size, const QByteArray &src)
{
    // Truncates to size - 1 bytes and always terminates, so size must be at least 1.
    const size_t n = std::min(size - 1, size_t(src.size()));
    std::memcpy(dst, src.constData(), n);
    dst[n] = '\0';
}

std::atomic<BreakpadHandler *> g_instance{nullptr};
QMutex g_instanceMutex;

using PthreadCreate = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

// The pthread_create below hands threads on to this one: the C library's, or in a
// build with AddressSanitizer the sanitizer's. Its runtime is linked into the
// program, where the definition below replaces its own; skipping it would leave
// every thread unknown to it, unchecked and with its stack unsearched for leaks.
PthreadCreate nextPthreadCreate()
{
#ifdef TAVIMOR_WITH_ASAN
    if (void *sanitizer = ::dlsym(RTLD_DEFAULT, "__interceptor_pthread_create"))
        return reinterpret_cast<PthreadCreate>(sanitizer);
#endif
    // RTLD_NEXT skips this program's own definition and finds the next one in load order.
    return reinterpret_cast<PthreadCreate>(::dlsym(RTLD_NEXT, "pthread_create"));
}

} // namespace

// Every thread the program starts passes through here once the handler is
// installed, so each one gets its own signal stack for overflow reports.
extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr,
                              void *(*startRoutine)(void *), void *arg) __THROWNL
{
    // Resolved once, on the first thread creation. Without a next definition, every creation fails
    // with EAGAIN.
    static const PthreadCreate real = nextPthreadCreate();
    if (!real)
        return EAGAIN;
    if (!g_installed.load())
        return real(thread, attr, startRoutine, arg);
    auto *start = static_cast<ThreadStart *>(std::malloc(sizeof(ThreadStart)));
    // Without memory for the start record, the thread still starts, only without its own signal
    // stack.
    if (!start)
        return real(thread, attr, startRoutine, arg);
    start->fn = startRoutine;
    start->arg = arg;
    const int ret = real(thread, attr, &altStackTrampoline, start);
    // On failure the trampoline never runs, so the record is freed here.
    if (ret != 0)
        std::free(start);
    return ret;
}

struct BreakpadHandler::Private
{
    mutable QMutex mutex;
    QString folder;
    QString nextPath;
};

BreakpadHandler::BreakpadHandler()
    : d(new Private)
{
}

BreakpadHandler::~BreakpadHandler()
{
    delete d;
    // The next get() then creates a fresh handler.
    g_instance.store(nullptr);
}

BreakpadHandler *BreakpadHandler::get()
{
    // Double-checked: the unlocked load serves the common case, and the second load under the
    // mutex stops two threads from both creating one.
    BreakpadHandler *h = g_instance.load();
    if (!h) {
        QMutexLocker lock(&g_instanceMutex);
        h = g_instance.load();
        if (!h) {
            h = new BreakpadHandler;
            g_instance.store(h);
        }
    }
    return h;
}

void BreakpadHandler::setDumpFolder(QString folder)
{
    // A relative folder is resolved against the application folder.
    if (QDir::isRelativePath(folder))
        folder = QDir::cleanPath(applicationFolder() + QLatin1Char('/') + folder);
    QDir().mkpath(folder);
    // The result of mkpath is not checked; this existence test decides whether anything changes.
    if (!QDir(folder).exists()) {
        qDebug("Failed to set dump path which not exists: %s", folder.toLocal8Bit().constData());
        return;
    }

    QMutexLocker lock(&d->mutex);
    d->folder = folder;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The report name is a fresh UUID plus .dmp, decided now because the handler cannot build
    // strings.
    d->nextPath = QDir(folder).filePath(id + QStringLiteral(".dmp"));

    // Fill the slot not in use, then switch the handler over to it.
    const int next = g_currentPaths.load() == 0 ? 1 : 0;
    CrashPaths &p = g_paths[next];
    copyBytes(p.dir, sizeof p.dir, QFile::encodeName(folder));
    copyBytes(p.id, sizeof p.id, id.toLatin1());
    copyBytes(p.file, sizeof p.file, QFile::encodeName(d->nextPath));
    g_currentPaths.store(next);

    // Installing twice would save crashHandler itself as the previous handler, and passing a
    // signal on would loop back into it.
    if (g_installed.load())
        return; // the handlers stay; only the folder changed

    // backtrace() loads its unwinder on first use: do that now, not in the handler.
    void *warm[4];
    ::backtrace(warm, 4);
    // Threads started later get their signal stack through pthread_create instead.
    installAltStackForThisThread();

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = crashHandler;
    // SA_ONSTACK runs the handler on the alternate stack, so a stack overflow can still be
    // reported.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    // All five signals are blocked while the handler runs, so a second one waits rather than
    // interrupting the report.
    for (int sig : kSignals)
        sigaddset(&sa.sa_mask, sig);
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &sa, &g_previous[i]);
    std::set_terminate(terminateHandler);
    // Set last, so pthread_create wraps threads only once the handlers are in place.
    g_installed.store(true);
}

QString BreakpadHandler::dumpFolder() const
{
    QMutexLocker lock(&d->mutex);
    return d->folder;
}

QString BreakpadHandler::nextDumpPath() const
{
    QMutexLocker lock(&d->mutex);
    return d->nextPath;
}

QStringList BreakpadHandler::dumpFiles() const
{
    const QString folder = dumpFolder();
    if (folder.isEmpty())
        return QStringList();
    // Returns file names only, not paths, sorted by name ignoring case. An unset folder gives an
    // empty list.
    return QDir(folder).entryList(QStringList(QStringLiteral("*.dmp")), QDir::Files,
                                  QDir::Name | QDir::IgnoreCase);
}

bool BreakpadHandler::hasDumpFiles() const
{
    return !dumpFiles().isEmpty();
}

bool BreakpadHandler::installAltStackForThisThread()
{
    if (t_altStack.mem)
        return true;
    stack_t current{};
    // A stack set up by other code is kept and counts as success.
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return true; // the thread has one already
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t size = 256 * 1024;
    // 256 KiB plus one page. MAP_NORESERVE commits no memory until the stack is used.
    void *mem = ::mmap(nullptr, size + page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mem == MAP_FAILED)
        return false;
    ::mprotect(mem, page, PROT_NONE); // guard page below the stack
    stack_t ss{};
    // The stack starts one page in, so the protected first page lies below it. An overflow of the
    // signal stack then faults instead of writing past it.
    ss.ss_sp = static_cast<char *>(mem) + page;
    ss.ss_size = size;
    if (::sigaltstack(&ss, nullptr) != 0) {
        ::munmap(mem, size + page);
        return false;
    }
    t_altStack.mem = mem;
    // The recorded size includes the guard page, so the destructor unmaps the whole mapping.
    t_altStack.size = size + page;
    return true;
}

bool BreakpadHandler::onMinidumpWritten(const char *dumpDir, const char *dumpId, bool succeeded)
{
    Out err{STDERR_FILENO, true};
    // Uses the write-based output because it is called from the signal handler. It prints the
    // folder and id rather than the file name, and returns succeeded unchanged.
    put(err, succeeded ? "Succeed to write minidump" : "Failed to write minidump");
    put(err, ", dump path: ");
    put(err, dumpDir);
    put(err, "/");
    put(err, dumpId);
    put(err, "\n");
    return succeeded;
}
