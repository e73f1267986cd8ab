// Keys held into a box: which keys of the application are down, and the
// guard that keeps a held or repeated key from answering a box.
#include "common/KavoUnit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace quorvex {

std::uint64_t KeyIdentity(const QKeyEvent& event) {
    // Apart from the scan codes, which are far below 2^32.
    constexpr std::uint64_t kQtKey = std::uint64_t{1} << 32;
    if (event.nativeScanCode() != 0) return event.nativeScanCode();
    return kQtKey | static_cast<std::uint32_t>(event.key());
}

KeyStroke StrokeOf(const QKeyEvent& event) {
    return {event.type() != QEvent::KeyRelease, KeyIdentity(event), event.isAutoRepeat(), event.timestamp(),
            event.nativeScanCode() != 0};
}

KeysHeldIntoBox::KeysHeldIntoBox(std::set<std::uint64_t> downWhenShown) : held_(std::move(downWhenShown)) {}

bool KeysHeldIntoBox::Lets(const KeyStroke& stroke) {
    if (!stroke.press) {
        if (!stroke.autoRepeat) releasedAt_[stroke.key] = stroke.time;
        // A release ends the hold only when it is a real one.
        const bool wasHeld = held_.count(stroke.key) != 0;
        if (wasHeld && !stroke.autoRepeat) held_.erase(stroke.key);
        return !wasHeld;
    }
    const auto released = releasedAt_.find(stroke.key);
    const bool repeated =
        stroke.autoRepeat || (stroke.serverKey && released != releasedAt_.end() && released->second == stroke.time);
    if (repeated) {
        held_.insert(stroke.key);
        return false;
    }
    // A press the window system calls fresh, of a key thought held, follows a
    // release this box never saw: Qt gives a window that a box blocks none of
    // its keys, so the release of the Enter that asked the question is lost.
    // The user pressed it again to answer.
    held_.erase(stroke.key);
    return true;
}

namespace {

// Follows the keys down through the events the window system sends to the
// application's windows: every key reaches a window before the window hands
// it to a control, where a window's key preview may consume it.
class KeysDownFollower : public QObject {
public:
    explicit KeysDownFollower(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

    std::set<std::uint64_t> down;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                if (!watched->isWindowType()) break;
                const auto* key = static_cast<const QKeyEvent*>(event);
                if (key->isAutoRepeat()) break;
                if (key->type() == QEvent::KeyPress)
                    down.insert(KeyIdentity(*key));
                else
                    down.erase(KeyIdentity(*key));
                break;
            }
            case QEvent::ApplicationStateChange:
                // Keys released while another program had the keyboard were
                // never reported here.
                if (watched == qApp && QGuiApplication::applicationState() != Qt::ApplicationActive) down.clear();
                break;
            default: break;
        }
        return false;
    }
};

KeysDownFollower* Follower() {
    static QPointer<KeysDownFollower> follower;
    if (!follower && qApp) follower = new KeysDownFollower(qApp);
    return follower;
}

// Swallows what the rule does not let through, where the window system
// delivers it to the box: before the box's controls, its key preview or its
// shortcuts see it.
class HeldKeyGuard : public QObject {
public:
    explicit HeldKeyGuard(QWidget* box) : QObject(box), box_(box), rule_(KeysDown()) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ShortcutOverride: {
                // Asked before the press reaches the window: a shortcut the
                // press would not be let to act on is taken as a key instead,
                // which the window then does not let through.
                auto* widget = qobject_cast<QWidget*>(watched);
                if (!widget || widget->window() != box_) break;
                KeysHeldIntoBox trial = rule_;
                if (trial.Lets(StrokeOf(*static_cast<QKeyEvent*>(event)))) break;
                event->accept();
                return true;
            }
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                if (!watched->isWindowType() || watched != box_->windowHandle()) break;
                return !rule_.Lets(StrokeOf(*static_cast<QKeyEvent*>(event)));
            default: break;
        }
        return false;
    }

private:
    QWidget* box_;
    KeysHeldIntoBox rule_;
};

}  // namespace

void FollowKeysDown() { Follower(); }

std::set<std::uint64_t> KeysDown() {
    KeysDownFollower* follower = Follower();
    return follower ? follower->down : std::set<std::uint64_t>{};
}

void IgnoreKeysHeldInto(QWidget* box) { new HeldKeyGuard(box); }

}  // namespace quorvex
