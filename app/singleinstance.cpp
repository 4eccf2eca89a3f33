#include "app/singleinstance.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstance::SingleInstance(const QString &key, const QString &folder)
{
    QString dir = folder;
    QString name = key;
    if (dir.isEmpty()) {
        // The user's runtime folder; without one, the shared temporary folder
        // with the user id in the name, so two users never share a lock.
        dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (dir.isEmpty() || !QDir(dir).exists()) {
            dir = QDir::tempPath();
            name += QStringLiteral("-%1").arg(::getuid());
        }
    }
    m_path = dir + QLatin1Char('/') + name + QStringLiteral(".lock");
}

SingleInstance::~SingleInstance()
{
    release();
}

SingleInstance::Result SingleInstance::acquire()
{
    if (m_fd >= 0)
        return Acquired;
    m_error.clear();
    const QByteArray path = QFile::encodeName(m_path);
    // Close-on-exec: a program started from here must not inherit the lock.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(strerror(errno)));
        return Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return AlreadyRunning;
        m_error = QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(strerror(err)));
        return Failed;
    }
    m_fd = fd;
    return Acquired;
}

void SingleInstance::release()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}
