#ifndef FILENAMEUTILS_H
#define FILENAMEUTILS_H

#include <QString>

// A device-supplied text (a serial number) made safe to stand in a file name:
// '/', '\\' and control characters become '_'.
QString safeFileNamePart(const QString &text);

// Qt 5 takes its file-name encoding from the locale; under the C locale a
// folder with Chinese characters could not be opened. Called once at start
// (and by tests) so paths and text files are UTF-8 whatever the environment.
void useUtf8ForLocalEncoding();

#endif // FILENAMEUTILS_H
