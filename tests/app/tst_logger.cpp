/*
 * Tests the Logging module: the TTCC line layout, how Qt's message functions reach console and
 * file appenders by threshold, the program's own set-up under an AppPaths root, and whole-line
 * output from concurrent threads. Each test replaces the singleton root logger's appenders and
 * switches Qt message handling on only around its own messages; cleanup shuts logging down and
 * clears the AppPaths root after every test, so the next test does not inherit the previous
 * set-up.
 */
#include "app/logger.h"
#include "common/apppaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace Logging;

namespace {
// Reads back everything written to a tmpfile() stream.
QString readStream(FILE *stream)
{
    // Flush first so bytes still buffered by stdio reach the temporary file, then rewind and read
    // it back in 4 KB chunks.
    fflush(stream);
    rewind(stream);
    QByteArray data;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, stream)) > 0)
        data.append(buf, int(n));
    return QString::fromUtf8(data);
}

QString readFile(const QString &path)
{
    QFile f(path);
    // A missing file reads as empty, which the level test takes as nothing logged.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}
} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        shutdownLogging();
        AppPaths::setRootForTesting(QString());
    }

    void lineLayout_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("expectedLevel");
        QTest::newRow("debug") << int(Debug) << "DEBUG";
        // Level names are padded to five characters, so the message always starts at the same
        // column.
        QTest::newRow("info") << int(Info) << "INFO ";
        QTest::newRow("warn") << int(Warn) << "WARN ";
        QTest::newRow("error") << int(Error) << "ERROR";
        QTest::newRow("fatal") << int(Fatal) << "FATAL";
    }
    void lineLayout()
    {
        QFETCH(int, level);
        QFETCH(QString, expectedLevel);
        TTCCLayout layout;
        const QDateTime t(QDate(2026, 3, 7), QTime(8, 5, 9, 42));
        // 42 ms prints as .042, and the %1 in the message is passed through literally, not
        // substituted.
        QCOMPARE(layout.format(t, Level(level), QStringLiteral("系统启动 %1")),
                 QStringLiteral("2026-03-07 08:05:09.042 ") + expectedLevel
                     + QStringLiteral(" - 系统启动 %1\n"));
    }

    // Qt's message functions reach the console from debug on, the file from info on.
    void levelsReachTheirOutputs_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("inFile");
        QTest::addColumn<QString>("levelText");
        QTest::newRow("qDebug") << int(QtDebugMsg) << false << "DEBUG";
        QTest::newRow("qInfo") << int(QtInfoMsg) << true << "INFO ";
        QTest::newRow("qWarning") << int(QtWarningMsg) << true << "WARN ";
        // qCritical is logged under the ERROR level name.
        QTest::newRow("qCritical") << int(QtCriticalMsg) << true << "ERROR";
    }
    void levelsReachTheirOutputs()
    {
        QFETCH(int, type);
        QFETCH(bool, inFile);
        QFETCH(QString, levelText);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        FILE *console = tmpfile();
        QVERIFY(console);

        RootLogger *root = RootLogger::instance();
        root->removeAllAppenders();
        // The root at Debug passes every message on, so only each appender's own threshold
        // filters.
        root->setLevel(Debug);
        auto layout = std::make_shared<TTCCLayout>();
        auto c = std::make_shared<ConsoleAppender>(console);
        c->setName(QStringLiteral("console"));
        c->setThreshold(Debug);
        c->setLayout(layout);
        // The sub folder does not exist yet; rows that expect file output need the appender to
        // create it.
        auto f = std::make_shared<FileAppender>(dir.path() + QStringLiteral("/sub/run.log"));
        f->setName(QStringLiteral("fileAppender"));
        f->setThreshold(Info);
        f->setLayout(layout);
        root->addAppender(c);
        root->addAppender(f);
        // Routes qDebug, qInfo and the rest through the root logger until it is switched off
        // below.
        setHandleQtMessages(true);

        const QString text = QStringLiteral("message 测量 %1").arg(type);
        switch (QtMsgType(type)) {
        case QtDebugMsg: qDebug().noquote() << text; break;
        case QtInfoMsg: qInfo().noquote() << text; break;
        case QtWarningMsg: qWarning().noquote() << text; break;
        default: qCritical().noquote() << text; break;
        }
        setHandleQtMessages(false);
        root->removeAllAppenders();

        // Anchored at both ends with a single newline, so exactly one formatted line is accepted;
        // the message is escaped so its characters match literally.
        const QRegularExpression line(QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} %1 - %2\\n$")
                                          .arg(QRegularExpression::escape(levelText),
                                               QRegularExpression::escape(text)));
        const QString consoleText = readStream(console);
        fclose(console);
        QVERIFY2(line.match(consoleText).hasMatch(), qPrintable(consoleText));
        const QString fileText = readFile(dir.path() + QStringLiteral("/sub/run.log"));
        if (inFile)
            QVERIFY2(line.match(fileText).hasMatch(), qPrintable(fileText));
        else
            QVERIFY(fileText.isEmpty());
    }

    // The program's set-up: log/orvanel-<start>.log under the application folder,
    // banners framing the run, appenders named as the diagnostics expect.
    void programSetupAndBanners()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Points the application folder at the temporary directory, so the log must land in its
        // log subfolder.
        AppPaths::setRootForTesting(dir.path());
        const QDateTime before = QDateTime::currentDateTime();
        initLogging();
        const QString fileName = currentLogFileName();
        QCOMPARE(QFileInfo(fileName).absolutePath(), QDir(dir.path() + "/log").absolutePath());
        const QRegularExpression name(QStringLiteral("^orvanel-(\\d{8}-\\d{6})\\.log$"));
        const auto m = name.match(QFileInfo(fileName).fileName());
        QVERIFY2(m.hasMatch(), qPrintable(fileName));
        const QDateTime stamp = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-hhmmss"));
        // The name's stamp has second resolution; the 2 s margin allows the clock to tick between
        // before and initLogging.
        QVERIFY(qAbs(stamp.secsTo(before)) <= 2);

        // The appenders are looked up by the names the diagnostics use, and the file one must
        // really be a FileAppender.
        QVERIFY(std::dynamic_pointer_cast<FileAppender>(
            RootLogger::instance()->appender(QStringLiteral("fileAppender"))));
        QVERIFY(RootLogger::instance()->appender(QStringLiteral("Orvanel console appender")));
        QCOMPARE(RootLogger::instance()->appender(QStringLiteral("fileAppender"))->layout()->objectName(),
                 QStringLiteral("Orvanel Layout"));

        logStartBanner();
        qInfo() << "************************系统启动************************";
        qDebug() << "only on the console";
        qWarning() << "a warning";
        logStopBanner();
        shutdownLogging();
        // Logged after shutdown and expected on no line of the file.
        qWarning() << "after shutdown";

        QStringList lines = readFile(fileName).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &l : lines)
            l = l.mid(QStringLiteral("2026-01-01 00:00:00.000 INFO  - ").size());
        // The qDebug line is absent because the file starts at Info; each banner edge is 64 #
        // characters.
        const QString edge(64, QLatin1Char('#'));
        const QStringList expected{
            edge,
            QStringLiteral("#                        LOG START                             #"),
            edge,
            QStringLiteral("************************系统启动************************"),
            QStringLiteral("a warning"),
            edge,
            QStringLiteral("#                        LOG STOP                              #"),
            edge};
        QCOMPARE(lines, expected);
        for (const QString &l : expected.mid(0, 3))
            QCOMPARE(l.size(), 64);
    }

    // Messages from several threads come out as whole lines.
    void threadsDoNotInterleave()
    {
        QTemporaryDir dir;
        RootLogger *root = RootLogger::instance();
        root->removeAllAppenders();
        auto layout = std::make_shared<TTCCLayout>();
        auto f = std::make_shared<FileAppender>(dir.path() + QStringLiteral("/t.log"));
        f->setLayout(layout);
        f->setThreshold(Info);
        root->addAppender(f);
        setHandleQtMessages(true);
        QList<QThread *> threads;
        // Four threads of 200 lines each must give exactly 800 lines; a merged or torn line would
        // fail the count or the pattern.
        for (int t = 0; t < 4; ++t) {
            threads << QThread::create([t]() {
                for (int i = 0; i < 200; ++i)
                    qInfo("thread %d line %d xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", t, i);
            });
            threads.last()->start();
        }
        for (QThread *t : threads) {
            t->wait();
            delete t;
        }
        setHandleQtMessages(false);
        root->removeAllAppenders();
        const QStringList lines = readFile(dir.path() + "/t.log").split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 800);
        const QRegularExpression whole(QStringLiteral(
            "^\\S+ \\S+ INFO  - thread \\d line \\d+ x{32}$"));
        for (const QString &l : lines)
            QVERIFY2(whole.match(l).hasMatch(), qPrintable(l));
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
