// Helpers for window tests: mouse events delivered straight to a control.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace quorvex::test {

inline void SendMouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons held,
                      Qt::MouseButton button = Qt::LeftButton) {
    const QPointF global = target->mapToGlobal(QPointF(local));
    QMouseEvent event(type, QPointF(local), QPointF(local), global, type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Press at `from`, move to `to` (in the target's coordinates at press time), release.
inline void Drag(QWidget* target, QPoint from, QPoint to) {
    const QPoint globalTo = target->mapToGlobal(to);
    SendMouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
    SendMouse(target, QEvent::MouseMove, target->mapFromGlobal(globalTo), Qt::LeftButton);
    SendMouse(target, QEvent::MouseButtonRelease, target->mapFromGlobal(globalTo), Qt::NoButton);
}

}  // namespace quorvex::test
