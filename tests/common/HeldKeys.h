// Keys as the window system delivers them to a window, held down and
// repeated the way X repeats them.
#pragma once

#include <QAbstractButton>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace quorvex::test {

struct HeldKey {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text;

    void press(QWindow* window) const { QTest::simulateEvent(window, true, key, modifiers, text, false); }
    void release(QWindow* window) const { QTest::simulateEvent(window, false, key, modifiers, text, false); }
    // The key still held: X's repeats, a release and a press, which Qt's X
    // platform flags as repeats (it tells them by the press that follows the
    // release at once).
    void repeat(QWindow* window) const {
        for (int i = 0; i < 3; ++i) {
            QTest::simulateEvent(window, false, key, modifiers, text, true);
            QTest::simulateEvent(window, true, key, modifiers, text, true);
        }
    }
};

// Whether a box has taken an answer: it closed, or a button went down (a
// key's click that comes a moment later, or on the release).
inline bool Answered(const QWidget& box) {
    if (!box.isVisible()) return true;
    for (const QAbstractButton* button : box.findChildren<QAbstractButton*>())
        if (button->isDown()) return true;
    return false;
}

}  // namespace quorvex::test
