/*
 * Relays each onDataProcessed call to the receiver through the event queue. The slot posts an
 * AnswerEvent to the relay at high priority, and customEvent later calls the receiver's
 * onDataProcessed directly, through the method found once in the constructor. As the receiver's
 * child, the relay is deleted with it.
 */
#include "mainwindow/cycleanswerrelay.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
QEvent::Type answerEventType()
{
    // Registered on first use and then reused, so posting and matching compare the same type.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

struct AnswerEvent : QEvent
{
    AnswerEvent(const QString &name, SpectrumCommon::MEASURE_MODE mode)
        : QEvent(answerEventType()), name(name), mode(mode)
    {
    }
    QString name;
    SpectrumCommon::MEASURE_MODE mode;
};
} // namespace

CycleAnswerRelay::CycleAnswerRelay(QObject *receiver) : QObject(receiver), receiver(receiver)
{
    setObjectName(QStringLiteral("cycleAnswerRelay"));
    const QMetaObject *meta = receiver->metaObject();
    const int index = meta->indexOfSlot("onDataProcessed(QString,SpectrumCommon::MEASURE_MODE)");
    if (index >= 0)
        slot = meta->method(index);
    else
        qWarning("CycleAnswerRelay: %s has no slot onDataProcessed(QString,SpectrumCommon::MEASURE_MODE)",
                 meta->className());
}

void CycleAnswerRelay::onDataProcessed(QString appName, SpectrumCommon::MEASURE_MODE mode)
{
    QCoreApplication::postEvent(this, new AnswerEvent(appName, mode), Qt::HighEventPriority);
}

void CycleAnswerRelay::customEvent(QEvent *event)
{
    if (event->type() != answerEventType())
        return;
    const auto *answer = static_cast<AnswerEvent *>(event);
    // If the constructor found no slot, the method is invalid and invoke does nothing.
    slot.invoke(receiver, Qt::DirectConnection, Q_ARG(QString, answer->name),
                Q_ARG(SpectrumCommon::MEASURE_MODE, answer->mode));
}
