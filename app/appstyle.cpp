/*
 * Loads a style sheet as UTF-8 text and builds the window title from the version string.
 */
#include "app/appstyle.h"

#include <QFile>

QString readStyleSheet(const QString &path, bool *ok)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return QString();
    }
    QByteArray data = file.readAll();
    file.close();
    // The returned text ends at the first NUL byte, even if the file continues past it.
    const int nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    if (ok)
        *ok = true;
    return QString::fromUtf8(data);
}

QString AppInfo::windowTitle()
{
    return QStringLiteral("Tavimor(定制) %1").arg(version());
}
