#include "common/filereplace.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace FileReplace {

bool replaceContents(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QString reason;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        reason = file.errorString();
    } else if (::fsync(file.handle()) != 0 && errno != EINVAL) {
        // Some file systems report a failed write-back only here; EINVAL means the
        // file cannot be synced at all, which is no lost data.
        reason = QString::fromLocal8Bit(std::strerror(errno));
    } else if (file.commit()) {
        return true;
    } else {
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

} // namespace FileReplace
