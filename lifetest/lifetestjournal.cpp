#include "lifetest/lifetestjournal.h"

#include <QVector>

#include <unistd.h>

namespace {
const qint64 kSyncIntervalMs = 60000;
}

bool LifeTestJournal::open(const QString &path)
{
    close();
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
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
    line += QLatin1Char(',') + QString::number(voltage, 'g', 17);
    line += QLatin1Char(',') + QString::number(current, 'g', 17);
    for (double v : figures)
        line += QLatin1Char(',') + QString::number(v, 'g', 17);
    return line + QLatin1Char('\n');
}

bool LifeTestJournal::writeLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        close();
        return false;
    }
    return true;
}

bool LifeTestJournal::append(qint64 timeMs, double voltage, double current,
                             const QStringList &captions, const QVector<double> &figures)
{
    if (!file.isOpen())
        return false;
    if (!captionsWritten || captions != writtenCaptions) {
        if (!writeLine(columnLine(captions)))
            return false;
        writtenCaptions = captions;
        captionsWritten = true;
    }
    if (!writeLine(rowLine(timeMs, voltage, current, figures)))
        return false;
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
