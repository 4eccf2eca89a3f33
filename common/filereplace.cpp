#include "common/filereplace.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace FileReplace {

namespace {

// Some file systems report a failed write-back only here; EINVAL means the file
// cannot be synced at all, which is no lost data.
bool syncDescriptor(int fd, QString *reason)
{
    if (::fsync(fd) == 0 || errno == EINVAL)
        return true;
    *reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

bool replaceContents(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QString reason;
    const qint64 written = file.write(bytes);
    if (written != bytes.size() || !file.flush()) {
        // A write that a full disk cut short leaves Qt without a reason: it reports only
        // the bytes that went out, whether it wrote them at once (a large file) or from
        // its buffer. Offering the rest once more gets the system's own ("No space left
        // on device", "File too large").
        if (written >= 0 && written < bytes.size())
            file.write(bytes.constData() + written, bytes.size() - written);
        file.flush();
        reason = file.errorString();
        if (reason == QIODevice::tr("Unknown error"))
            reason = QStringLiteral("only part of the file could be written");
    } else if (syncDescriptor(file.handle(), &reason)) {
        if (file.commit())
            return true;
        reason = file.errorString();
    }
    if (file.isOpen()) {
        // The temporary file goes now, not only when `file` is destroyed.
        file.cancelWriting();
        file.commit();
    }
    if (error)
        *error = reason;
    return false;
}

bool syncFile(const QString &path, QString *error)
{
    QString reason;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    const bool synced = fd >= 0 && syncDescriptor(fd, &reason);
    if (fd >= 0)
        ::close(fd);
    if (!synced && error)
        *error = reason;
    return synced;
}

} // namespace FileReplace
