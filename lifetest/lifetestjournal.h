#ifndef LIFETESTJOURNAL_H
#define LIFETESTJOURNAL_H

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

// Safety copy of a running life test: one line per recorded tick, written
// through to the system at once, so a crash or power cut loses at most the
// tick in progress. The program never deletes one.
class LifeTestJournal
{
public:
    LifeTestJournal() = default;
    ~LifeTestJournal() { close(); }

    // Opens (appending when it exists); false when it cannot be opened.
    bool open(const QString &path);
    bool isOpen() const { return file.isOpen(); }
    QString path() const { return file.fileName(); }

    // Writes a column line first whenever the captions differ from the last
    // written ones. False when the write failed: the file is cut back to its
    // last whole row and stays open, so the next append tries again.
    bool append(qint64 timeMs, double voltage, double current, const QStringList &captions,
                const QVector<double> &figures);
    // Forces the data to disk.
    void sync();
    void close();

    static QString columnLine(const QStringList &captions);
    static QString rowLine(qint64 timeMs, double voltage, double current,
                           const QVector<double> &figures);

private:
    QFile file;
    qint64 wholeSize = 0; // bytes up to the end of the last whole row
    bool cutPending = false;
    QStringList writtenCaptions;
    bool captionsWritten = false;
    QElapsedTimer sinceSync;
};

#endif // LIFETESTJOURNAL_H
