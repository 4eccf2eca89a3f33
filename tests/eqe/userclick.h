#ifndef USERCLICK_H
#define USERCLICK_H

// A left click on a widget as the window system hands one over: queued with the other
// input events, so an event loop that excludes user input holds it back, as it would a
// real click. QTest::mouseClick delivers at once and gets through any such loop.
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

inline bool queueUserClick(QWidget *widget)
{
    QWidget *top = widget->window();
    QWindow *window = top->windowHandle();
    if (!window || !widget->isVisible())
        return false;
    const QPoint centre = widget->rect().center();
    const QPoint local = widget->mapTo(top, centre);
    // The window system hands the click to whatever is at that point.
    if (top->childAt(local) != widget || !QRect(QPoint(), window->geometry().size()).contains(local))
        return false;
    const QPointF global = widget->mapToGlobal(centre);
    using Interface = QWindowSystemInterface;
    Interface::handleMouseEvent<Interface::AsynchronousDelivery>(window, QPointF(local), global, Qt::LeftButton,
                                                                 Qt::LeftButton, QEvent::MouseButtonPress);
    Interface::handleMouseEvent<Interface::AsynchronousDelivery>(window, QPointF(local), global, Qt::NoButton,
                                                                 Qt::LeftButton, QEvent::MouseButtonRelease);
    // Wakes the event loop that is to take them.
    QCoreApplication::eventDispatcher()->wakeUp();
    return true;
}

#endif // USERCLICK_H
