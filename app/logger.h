#ifndef LOGGER_H
#define LOGGER_H

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QVector>
#include <cstdio>
#include <memory>

// A small logging library in the manner of log4j: a root logger fed by Qt's
// message functions, appenders with thresholds and one shared line layout.
namespace Logging {

enum Level { Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4 };

// "DEBUG", "INFO", "WARN", "ERROR", "FATAL".
QString levelName(Level level);
Level levelForQtType(QtMsgType type);

// Line layout: "yyyy-MM-dd hh:mm:ss.zzz LEVEL - message" and a line end; the
// level name is left-aligned in five characters.
class TTCCLayout
{
public:
    QString objectName() const { return m_objectName; }
    void setObjectName(const QString &name) { m_objectName = name; }
    QString format(const QDateTime &time, Level level, const QString &message) const;

private:
    QString m_objectName;
};

class Appender
{
public:
    virtual ~Appender() = default;
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    Level threshold() const { return m_threshold; }
    void setThreshold(Level level) { m_threshold = level; }
    std::shared_ptr<TTCCLayout> layout() const { return m_layout; }
    void setLayout(std::shared_ptr<TTCCLayout> layout) { m_layout = std::move(layout); }
    // Writes the line when the level reaches the threshold.
    void doAppend(const QDateTime &time, Level level, const QString &message);

protected:
    virtual void write(const QByteArray &line) = 0;

private:
    QString m_name;
    Level m_threshold = Debug;
    std::shared_ptr<TTCCLayout> m_layout;
};

class ConsoleAppender : public Appender
{
public:
    // Tests hand in their own sink; by default lines go to standard output.
    explicit ConsoleAppender(FILE *stream = stdout) : m_stream(stream) {}

protected:
    void write(const QByteArray &line) override;

private:
    FILE *m_stream;
};

class FileAppender : public Appender
{
public:
    // Appends to the file; a missing folder is created on the first line.
    explicit FileAppender(const QString &fileName) : m_fileName(fileName) {}
    QString fileName() const { return m_fileName; }
    bool isOpen() const { return m_file.isOpen(); }

protected:
    void write(const QByteArray &line) override;

private:
    QString m_fileName;
    QFile m_file;
    bool m_failed = false;
};

// The root logger. Appenders are serialised by one lock, so messages from every
// thread come out whole and in order.
class RootLogger
{
public:
    static RootLogger *instance();

    Level level() const;
    void setLevel(Level level);
    void addAppender(std::shared_ptr<Appender> appender);
    std::shared_ptr<Appender> appender(const QString &name) const;
    QVector<std::shared_ptr<Appender>> appenders() const;
    void removeAllAppenders();
    void log(Level level, const QString &message);

private:
    mutable QRecursiveMutex m_mutex; // a handler may log while logging
    Level m_level = Debug;
    QVector<std::shared_ptr<Appender>> m_appenders;
};

// Routes qDebug/qInfo/qWarning/qCritical/qFatal to the root logger (true) or
// restores Qt's previous handler (false).
void setHandleQtMessages(bool handle);

} // namespace Logging

// Program start-up set-up: the layout, a console appender (debug and above)
// and a file appender (info and above) on log/orvanel-<start time>.log.
void initLogging();
// The file that initLogging opened for this run.
QString currentLogFileName();
void logStartBanner();
void logStopBanner();
// Removes every appender and stops routing Qt's messages.
void shutdownLogging();

#endif // LOGGER_H
