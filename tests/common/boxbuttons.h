/*
 * Builds the real message box for a UiSeam box request and lists its buttons as sorted "text|role"
 * strings. Accept and reject roles are named and other roles are given as numbers, so tests can
 * compare buttons without showing the box. The QScopedPointer deletes the box on return.
 */
#ifndef BOXBUTTONS_H
#define BOXBUTTONS_H

#include "common/uiseam.h"

#include <QPushButton>
#include <QScopedPointer>
#include <QStringList>

// The buttons of the real box a request would show, as "text|role", sorted.
inline QStringList boxButtons(const UiSeam::BoxRequest &request)
{
    QScopedPointer<QMessageBox> box(UiSeam::buildMessageBox(request));
    QStringList out;
    for (QAbstractButton *b : box->buttons()) {
        const QMessageBox::ButtonRole role = box->buttonRole(b);
        const QString name = role == QMessageBox::AcceptRole ? QStringLiteral("accept")
                             : role == QMessageBox::RejectRole ? QStringLiteral("reject")
                                                               : QString::number(role);
        out << b->text() + QLatin1Char('|') + name;
    }
    out.sort();
    return out;
}

#endif // BOXBUTTONS_H
