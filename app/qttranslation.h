#ifndef QTTRANSLATION_H
#define QTTRANSLATION_H

#include <QString>

// Installs Qt's own Chinese translation ("qtbase_zh_CN") on the application, so
// Qt's file and colour choosers and unlabelled box buttons speak Chinese like the
// rest of the program. Without the file Qt's texts stay English; that is logged
// once. An empty folder means Qt's installed translations.
bool installQtTranslation(const QString &folder = QString());

#endif // QTTRANSLATION_H
