/*
 * Derives every config and log path from one root: the override when it is not empty, the
 * executable's folder otherwise, so changing the root moves all derived paths at once.
 */
#include "common/apppaths.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString &overrideRoot()
{
    static QString dir;
    return dir;
}
} // namespace

QString AppPaths::root()
{
    if (!overrideRoot().isEmpty())
        return overrideRoot();
    return QCoreApplication::applicationDirPath();
}

void AppPaths::setRootForTesting(const QString &dir)
{
    overrideRoot() = dir;
}

QString AppPaths::configDir()
{
    return root() + QStringLiteral("/config");
}

QString AppPaths::configFile(const QString &name)
{
    // E.g. with root /opt/app and name a.ini the result is /opt/app/config/a.ini.
    return configDir() + QLatin1Char('/') + name;
}

QString AppPaths::logDir()
{
    return root() + QStringLiteral("/log");
}
