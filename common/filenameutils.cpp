/*
 * Offers two helpers: one swaps separators and control characters in a text for '_' one for one,
 * keeping its length, and one makes UTF-8 the locale codec when Qt has it and it is not already in
 * use.
 */
#include "common/filenameutils.h"

#include <QTextCodec>

QString safeFileNamePart(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        // E.g. "A/B\\C" becomes "A_B_C".
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return out;
}

void useUtf8ForLocalEncoding()
{
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    if (utf8 && QTextCodec::codecForLocale() != utf8)
        QTextCodec::setCodecForLocale(utf8);
}
