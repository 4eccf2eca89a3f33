/*
 * Opens and reads files only when they are regular files. openForReading opens without blocking,
 * checks type and size on the descriptor itself, and then restores blocking mode; open hands that
 * descriptor to a QFile, and readAll reads it to its end.
 */
#include "common/regularfile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

int openForReading(const char *path, qint64 maxSize)
{
    // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if (maxSize >= 0 && qint64(st.st_size) > maxSize) {
        ::close(fd);
        errno = EFBIG;
        return -1;
    }
    // Blocking mode comes back so that later reads behave normally.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool open(QFile &file, QIODevice::OpenMode mode, qint64 maxSize)
{
    file.close();
    // Any earlier open of the QFile is closed first.
    const int fd = openForReading(QFile::encodeName(file.fileName()).constData(), maxSize);
    if (fd < 0)
        return false;
    // On failure the QFile does not take the descriptor, so it is closed here.
    if (!file.open(fd, mode | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool readAll(const std::string &path, std::string *content)
{
    content->clear();
    const int fd = openForReading(path.c_str());
    if (fd < 0)
        return false;
    // The file is read in 64 KiB chunks, and a read interrupted by a signal is retried. On a read
    // error the partial text is cleared, so callers never get half a file.
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        content->append(buffer, size_t(n));
    }
    ::close(fd);
    if (!ok)
        content->clear();
    return ok;
}

} // namespace RegularFile
