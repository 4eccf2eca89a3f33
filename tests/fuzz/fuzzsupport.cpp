/*
 * Shared helpers for the fuzz targets: a per-process scratch folder, created on first use and
 * registered with AppPaths so the code under test reads its config files from there, plus
 * whole-file write and read and a handler that drops Qt messages. scratchFile builds every path
 * under that folder, so the first helper call that takes such a path also sets the folder up.
 */
#include "tests/fuzz/fuzzsupport.h"

#include "common/apppaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace FuzzSupport {

namespace {
QTemporaryDir *g_scratch = nullptr; // never destroyed: removed by the exit handler
}

const QString &scratchDir()
{
    static const QString path = [] {
        // /dev/shm, where it exists, keeps the many per-input writes in memory.
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        g_scratch = new QTemporaryDir(base + QStringLiteral("/tavimor-fuzz-XXXXXX"));
        if (!g_scratch->isValid())
            std::abort();
        // Auto-removal is off because the object is never deleted; the atexit handler below
        // removes the folder instead.
        g_scratch->setAutoRemove(false);
        QDir().mkpath(g_scratch->path() + QStringLiteral("/config"));
        // From here on, application paths resolve under the scratch folder, so the config/ files
        // the targets write are the ones the code reads.
        AppPaths::setRootForTesting(g_scratch->path());
        std::atexit([] { g_scratch->remove(); });
        return g_scratch->path();
    }();
    return path;
}

QString scratchFile(const QString &name)
{
    return scratchDir() + QLatin1Char('/') + name;
}

void writeFile(const QString &path, const uint8_t *data, size_t size)
{
    QFile file(path);
    // Unbuffered: the device's write buffer costs more than the write itself.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        std::abort();
    // An empty input leaves the file truncated to zero bytes, and a short write aborts, so a
    // target never checks its results against a partial file.
    if (size > 0 && file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void quietQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

} // namespace FuzzSupport
