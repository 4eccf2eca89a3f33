/*
 * Implements the logging set-up: one RootLogger holds a level and a list of appenders under a
 * recursive lock. Each message goes through log(), which drops it below the logger's level and
 * hands it to every appender. Each appender then applies its own threshold, formats the line
 * through the shared TTCCLayout and writes the UTF-8 bytes to its sink. setHandleQtMessages sends
 * Qt's message functions into log(). initLogging builds the console and file appenders, and
 * shutdownLogging removes them and gives Qt its previous handler back.
 */
#include "app/logger.h"

#include "common/apppaths.h"

#include <QDir>
#include <QFileInfo>

namespace Logging {

QString levelName(Level level)
{
    switch (level) {
    case Debug:
        return QStringLiteral("DEBUG");
    case Info:
        return QStringLiteral("INFO");
    case Warn:
        return QStringLiteral("WARN");
    case Error:
        return QStringLiteral("ERROR");
    case Fatal:
        return QStringLiteral("FATAL");
    }
    // Reached only for a value outside the enum, such as an integer cast to Level; it is then
    // shown as DEBUG.
    return QStringLiteral("DEBUG");
}

Level levelForQtType(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return Debug;
    case QtInfoMsg:
        return Info;
    case QtWarningMsg:
        return Warn;
    case QtCriticalMsg:
        return Error;
    case QtFatalMsg:
        return Fatal;
    }
    return Debug;
}

QString TTCCLayout::format(const QDateTime &time, Level level, const QString &message) const
{
    // Padding keeps messages aligned: Info gives "INFO " and Warn gives "WARN ", both five
    // characters like "DEBUG" and "ERROR".
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + QLatin1Char(' ')
           + levelName(level).leftJustified(5, QLatin1Char(' ')) + QStringLiteral(" - ") + message
           + QLatin1Char('\n');
}

void Appender::doAppend(const QDateTime &time, Level level, const QString &message)
{
    // Levels compare as their numbers, Debug 0 to Fatal 4. A threshold of Info (1) therefore drops
    // Debug (0). An appender with no layout writes nothing.
    if (level < m_threshold || !m_layout)
        return;
    write(m_layout->format(time, level, message).toUtf8());
}

void ConsoleAppender::write(const QByteArray &line)
{
    if (!m_stream)
        return;
    fwrite(line.constData(), 1, size_t(line.size()), m_stream);
    // Flushing every line keeps console output in step with anything written to stderr.
    fflush(m_stream);
}

void FileAppender::write(const QByteArray &line)
{
    if (m_failed)
        return;
    // The file is opened lazily on the first line, after creating its folder. One failed open sets
    // m_failed, and the appender then stays silent for the rest of the run with no retry.
    if (!m_file.isOpen()) {
        QDir().mkpath(QFileInfo(m_fileName).absolutePath());
        m_file.setFileName(m_fileName);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            // Reported once on stderr: the log itself cannot carry it.
            m_failed = true;
            fprintf(stderr, "cannot open log file %s: %s\n", qPrintable(m_fileName),
                    qPrintable(m_file.errorString()));
            return;
        }
    }
    m_file.write(line);
    // Flushed line by line, so a crash loses nothing already logged.
    m_file.flush();
}

RootLogger *RootLogger::instance()
{
    // A function-local static is created once, with thread-safe initialisation, on the first call
    // from any thread.
    static RootLogger logger;
    return &logger;
}

Level RootLogger::level() const
{
    QMutexLocker lock(&m_mutex);
    return m_level;
}

void RootLogger::setLevel(Level level)
{
    QMutexLocker lock(&m_mutex);
    m_level = level;
}

void RootLogger::addAppender(std::shared_ptr<Appender> appender)
{
    QMutexLocker lock(&m_mutex);
    m_appenders.append(std::move(appender));
}

std::shared_ptr<Appender> RootLogger::appender(const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    for (const auto &a : m_appenders) {
        if (a->name() == name)
            return a;
    }
    return nullptr;
}

QVector<std::shared_ptr<Appender>> RootLogger::appenders() const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy, so the caller can walk the list without holding the lock; the shared
    // pointers keep each appender alive meanwhile.
    return m_appenders;
}

void RootLogger::removeAllAppenders()
{
    QMutexLocker lock(&m_mutex);
    m_appenders.clear();
}

void RootLogger::log(Level level, const QString &message)
{
    // The time is taken before the lock, so the stamp records when log was called, not when the
    // lock was won.
    const QDateTime now = QDateTime::currentDateTime();
    QMutexLocker lock(&m_mutex);
    if (level < m_level)
        return;
    // The lock is held across every write, and it is recursive, so a write that logs again on the
    // same thread re-enters instead of deadlocking.
    for (const auto &a : m_appenders)
        a->doAppend(now, level, message);
}

namespace {
QtMessageHandler &previousHandler()
{
    static QtMessageHandler h = nullptr;
    return h;
}
bool &handling()
{
    static bool h = false;
    return h;
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    RootLogger::instance()->log(levelForQtType(type), message);
    // The fatal message is logged, and flushed by the file appender, before the process aborts.
    if (type == QtFatalMsg)
        abort();
}
} // namespace

void setHandleQtMessages(bool handle)
{
    // Without this check, a second true would install qtMessageHandler over itself and record it
    // as the previous handler, and a later false would then leave it installed.
    if (handle == handling())
        return;
    handling() = handle;
    if (handle)
        previousHandler() = qInstallMessageHandler(qtMessageHandler);
    else
        qInstallMessageHandler(previousHandler());
}

} // namespace Logging

namespace {
QString &logFileName()
{
    static QString name;
    return name;
}

void bannerLines(const char *middle)
{
    const QString edge(64, QLatin1Char('#'));
    Logging::RootLogger *root = Logging::RootLogger::instance();
    root->log(Logging::Info, edge);
    root->log(Logging::Info, QString::fromLatin1(middle));
    root->log(Logging::Info, edge);
}
} // namespace

void initLogging()
{
    using namespace Logging;
    RootLogger *root = RootLogger::instance();
    // The root passes every level, so each appender's own threshold decides: Debug for the
    // console, Info for the file.
    root->setLevel(Debug);
    setHandleQtMessages(true);

    auto layout = std::make_shared<TTCCLayout>();
    layout->setObjectName(QStringLiteral("Orvanel Layout"));

    auto console = std::make_shared<ConsoleAppender>(stdout);
    console->setName(QStringLiteral("Orvanel console appender"));
    console->setThreshold(Debug);
    console->setLayout(layout);
    root->addAppender(console);

    // The name has second resolution, and the file opens in append mode, so two runs started in
    // the same second share one file.
    logFileName() = AppPaths::logDir() + QStringLiteral("/orvanel-")
                    + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"))
                    + QStringLiteral(".log");
    auto file = std::make_shared<FileAppender>(logFileName());
    file->setName(QStringLiteral("fileAppender"));
    file->setThreshold(Info);
    file->setLayout(layout);
    root->addAppender(file);
}

QString currentLogFileName()
{
    // Empty until initLogging has run.
    return logFileName();
}

void logStartBanner()
{
    bannerLines("#                        LOG START                             #");
}

void logStopBanner()
{
    bannerLines("#                        LOG STOP                              #");
}

void shutdownLogging()
{
    // The logger drops its references to the appenders; a file appender closes its file once
    // nothing else holds it.
    Logging::RootLogger::instance()->removeAllAppenders();
    Logging::setHandleQtMessages(false);
}
