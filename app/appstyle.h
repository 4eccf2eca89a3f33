#ifndef APPSTYLE_H
#define APPSTYLE_H

#include <QString>

// Reads a style sheet whole and decodes it as UTF-8 up to the first NUL byte.
// ok (when given) tells whether the file could be opened.
QString readStyleSheet(const QString &path, bool *ok = nullptr);

namespace AppInfo {
inline QString version() { return QStringLiteral("1.7.1"); }
// "Tavimor(定制) 1.7.1"
QString windowTitle();
// Suffix appended to the title when no spectrometer was found.
inline QString noDeviceSuffix() { return QStringLiteral("-无设备"); }
}

#endif // APPSTYLE_H
