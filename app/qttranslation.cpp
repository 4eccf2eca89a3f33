#include "app/qttranslation.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QTranslator>

// Loads qtbase_zh_CN from the given folder, or from Qt's translations path when the folder is
// empty, and installs it. The translator is parented to the application, so an application object
// must exist. On failure the translator is deleted, a warning is logged and false is returned.
bool installQtTranslation(const QString &folder)
{
    const QString where = folder.isEmpty() ? QLibraryInfo::location(QLibraryInfo::TranslationsPath) : folder;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), where) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        qWarning().noquote() << "Qt中文翻译未找到(" + where + "/qtbase_zh_CN.qm),Qt自带对话框显示英文";
        return false;
    }
    return true;
}
