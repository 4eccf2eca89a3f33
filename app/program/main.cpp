/*
 * Starts the program. Crash reporting comes first, then the Qt application, the numeric locale and
 * logging. After that come Qt's Chinese translation and a single-instance lock that ends start-up
 * with -1 when it cannot be taken. A progress window is shown while the main window starts the
 * devices, and the style sheet is applied before the event loop runs. After the loop, logging is
 * stopped and the window deleted.
 */
#include "app/appstyle.h"
#include "app/breakpadhandler.h"
#include "app/logger.h"
#include "app/qttranslation.h"
#include "app/singleinstance.h"
#include "common/filenameutils.h"
#include "common/numerichelpers.h"
#include "common/uiseam.h"
#include "common/xprogresswait.h"
#include "mainwindow/mainwindow.h"

#include <QApplication>
#include <QDebug>
#include <QDir>

#include <clocale>

int main(int argc, char *argv[])
{
    // Installed before anything else, so a fault during start-up is reported too.
    BreakpadHandler *crashHandler = BreakpadHandler::get();
    // The folder is taken from the current working directory, so reports land wherever the program
    // was started from.
    const QString dumpFolder = QDir::currentPath() + QStringLiteral("/log/ReportBug/");
    QDir().mkpath(dumpFolder);
    crashHandler->setDumpFolder(dumpFolder);

    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    // Qt takes the C library's locale from the environment; numbers in files
    // and sscanf-style parsing must stay in the C form.
    setlocale(LC_NUMERIC, "C");
    useUtf8ForLocalEncoding();
    disableGslAbort();

    // Until this call, messages go to Qt's default handler and reach no log file.
    initLogging();
    logStartBanner();
    qInfo() << "************************系统启动************************";
    installQtTranslation();
    // Every window and dialog shows the logo.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/logo.png")));

    // Static, so the lock stays held past main's return until static destruction at exit.
    static SingleInstance instance(QStringLiteral("Tavimor"));
    const SingleInstance::Result lock = instance.acquire();
    if (lock != SingleInstance::Acquired) {
        if (lock == SingleInstance::AlreadyRunning) {
            UiSeam::messageBox(UiSeam::BoxKind::Information, nullptr, QStringLiteral("警告"),
                               QStringLiteral("程序运行中!"), QMessageBox::Ok, QMessageBox::Ok);
        } else {
            qCritical().noquote() << "单实例锁创建失败:" << instance.errorString();
            UiSeam::messageBox(UiSeam::BoxKind::Critical, nullptr, QStringLiteral("错误"),
                               QStringLiteral("无法创建单实例锁:\n") + instance.errorString(),
                               QMessageBox::Ok, QMessageBox::Ok);
        }
        QCoreApplication::quit();
        return -1;
    }

    auto *wait = new XProgressWait(nullptr);
    wait->setWindowFlag(Qt::FramelessWindowHint);
    wait->setAttribute(Qt::WA_TranslucentBackground);
    wait->setWindowModality(Qt::ApplicationModal);
    wait->resize(300, 300);
    wait->show();

    auto *window = new MainWindow(nullptr, nullptr);
    window->setWindowTitle(AppInfo::windowTitle());
    window->startDevices(wait, nullptr);

    bool ok = false;
    const QString sheet = readStyleSheet(QStringLiteral(":/stylesheet/stylesheet.qss"), &ok);
    // If the style sheet cannot be read, the default Qt style stays in effect.
    if (ok)
        app.setStyleSheet(sheet);

    const int result = app.exec();

    logStopBanner();
    shutdownLogging();
    // The window is deleted after logging is shut down, so messages from its teardown go to Qt's
    // previous handler, not to the log file.
    delete window;
    return result;
}
