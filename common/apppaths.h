#ifndef APPPATHS_H
#define APPPATHS_H

#include <QString>

// The program keeps all its files under its own folder. Tests point that root
// at a temporary folder so they never touch the build's config/.
namespace AppPaths {
QString root();                          // applicationDirPath() unless overridden
void setRootForTesting(const QString &dir); // empty restores the default
QString configDir();                     // root()/config
QString configFile(const QString &name); // root()/config/name
QString logDir();                        // root()/log
}

#endif // APPPATHS_H
