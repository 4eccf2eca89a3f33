/*
 * Keeps an append-only CSV journal of life-test ticks, opened unbuffered so each append goes
 * straight to the operating system. open records the current file size as the end of the last
 * whole row and clears the caption state. append builds the column line (only when captions
 * change) and the row as one text, writes it in a single call, and on a short write cuts the file
 * back to that recorded size. sync flushes and fsyncs; append calls it at most once a minute, and
 * close calls it before closing.
 */
#include "lifetest/lifetestjournal.h"

#include <QVector>

#include <unistd.h>

namespace {
// Minimum time between the fsync calls that append makes; close always syncs regardless.
const qint64 kSyncIntervalMs = 60000;
}

bool LifeTestJournal::open(const QString &path)
{
    close();
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    // Whatever the file already holds counts as whole rows, so a failed write never cuts into data
    // from an earlier run.
    wholeSize = file.size();
    cutPending = false;
    // Forces a column line on the first append after every open, even if the captions match the
    // file's last header.
    captionsWritten = false;
    writtenCaptions.clear();
    sinceSync.start();
    return true;
}

QString LifeTestJournal::columnLine(const QStringList &captions)
{
    QString line = QStringLiteral("Time(ms),Voltage(V),Current(A)");
    for (const QString &c : captions)
        line += QStringLiteral(",%1-Luminance,%1-Radiance,%1-EQE").arg(c);
    return line + QLatin1Char('\n');
}

QString LifeTestJournal::rowLine(qint64 timeMs, double voltage, double current,
                                 const QVector<double> &figures)
{
    QString line = QString::number(timeMs);
    // 17 significant digits let any double be read back to the identical value.
    line += QLatin1Char(',') + QString::number(voltage, 'g', 17);
    line += QLatin1Char(',') + QString::number(current, 'g', 17);
    for (double v : figures)
        line += QLatin1Char(',') + QString::number(v, 'g', 17);
    return line + QLatin1Char('\n');
}

bool LifeTestJournal::append(qint64 timeMs, double voltage, double current,
                             const QStringList &captions, const QVector<double> &figures)
{
    if (!file.isOpen())
        return false;
    // A failed cut-back is done before anything new goes in behind the half row.
    if (cutPending) {
        if (!file.resize(wholeSize))
            return false;
        cutPending = false;
    }
    const bool newColumns = !captionsWritten || captions != writtenCaptions;
    QString text = newColumns ? columnLine(captions) : QString();
    text += rowLine(timeMs, voltage, current, figures);
    // Column line and row go in one write, so neither is ever left without the other.
    const QByteArray bytes = text.toUtf8();
    file.unsetError();
    if (file.write(bytes) != bytes.size()) {
        // If the cut-back itself fails, cutPending makes the next append retry the resize before
        // writing anything.
        cutPending = !file.resize(wholeSize);
        return false;
    }
    wholeSize += bytes.size();
    if (newColumns) {
        writtenCaptions = captions;
        captionsWritten = true;
    }
    // Syncing is checked only after a successful write; a failed append never syncs.
    if (sinceSync.elapsed() >= kSyncIntervalMs)
        sync();
    return true;
}

void LifeTestJournal::sync()
{
    if (!file.isOpen())
        return;
    file.flush();
    ::fsync(file.handle());
    sinceSync.restart();
}

void LifeTestJournal::close()
{
    if (!file.isOpen())
        return;
    sync();
    file.close();
}
