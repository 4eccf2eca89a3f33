#ifndef SINGLEINSTANCE_H
#define SINGLEINSTANCE_H

#include <QString>

// Makes sure only one copy of the program runs. The guard is an advisory lock
// on a file named after the key: the system drops it when the process ends,
// also after a crash or SIGKILL, so a dead instance never blocks a new start.
class SingleInstance
{
public:
    enum Result { Acquired, AlreadyRunning, Failed };

    // folder empty: $XDG_RUNTIME_DIR, else the temporary folder (name with the user id).
    explicit SingleInstance(const QString &key, const QString &folder = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Takes the lock; a second call while it is held returns Acquired again.
    Result acquire();
    // Why acquire failed (Failed only): the path and the system's reason.
    QString errorString() const { return m_error; }
    QString lockFilePath() const { return m_path; }
    void release();

private:
    QString m_path;
    QString m_error;
    int m_fd = -1;
};

#endif // SINGLEINSTANCE_H
