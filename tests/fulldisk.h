#ifndef TESTS_FULLDISK_H
#define TESTS_FULLDISK_H

// A disk that fills up part-way through a save, without root: while a FullDisk lives,
// every write of this process past `bytes` into a file fails with EFBIG (RLIMIT_FSIZE,
// with SIGXFSZ ignored so the write fails instead of killing the process), as the last
// bytes of a save fail on a full disk. Keep it around the save alone: the limit holds
// for every file and thread of the process.

#include <QDir>
#include <QFile>
#include <QStringList>

#include <csignal>

#include <sys/resource.h>

class FullDisk
{
public:
    explicit FullDisk(qint64 bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = rlim_t(bytes);
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isSet() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_set = false;
};

// Every name in a folder, hidden ones included: a temporary file left behind shows here.
inline QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// 20000 bytes of numbered lines: the earlier file a failed save must leave whole.
inline QByteArray earlierFileBytes()
{
    QByteArray bytes;
    while (bytes.size() < 20000)
        bytes += "earlier file, line " + QByteArray::number(bytes.size()) + '\n';
    bytes.truncate(20000);
    return bytes;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool putFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()
           && file.flush();
}

#endif // TESTS_FULLDISK_H
