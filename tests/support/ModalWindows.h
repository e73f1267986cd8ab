// Answers the program's modal windows (message boxes, dialogs) from inside
// their own event loops, as a user would. A window waited for that does not
// come fails the test at once, saying what was waited for, instead of
// leaving the test to hang at the next modal loop until its timeout.
#pragma once

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace quorvex::test {

// How long a modal window waited for may take to come up.
inline constexpr std::chrono::milliseconds kModalDeadline = std::chrono::seconds(20);

// Calls `act` with the active modal window once `matches` holds for it.
// Without one by `deadline`: ADD_FAILURE naming `what`, and a modal window
// that is up instead is closed, so that the test goes on to its end. One
// still waited for when the test ends fails the test too, and waits no more.
void WhenModalWindowUp(QString what, std::function<bool(QWidget&)> matches, std::function<void(QWidget&)> act,
                       std::chrono::milliseconds deadline = kModalDeadline);

// Runs `act` on the next modal window of type T (for which `ready` holds,
// when given) from inside its own event loop.
template <class T>
void WhenModalUp(std::function<void(T&)> act, std::function<bool(T&)> ready = {},
                 std::chrono::milliseconds deadline = kModalDeadline) {
    WhenModalWindowUp(
        QString::fromLatin1(T::staticMetaObject.className()),
        [ready](QWidget& window) {
            T* wanted = qobject_cast<T*>(&window);
            return wanted && (!ready || ready(*wanted));
        },
        [act](QWidget& window) { act(*qobject_cast<T*>(&window)); }, deadline);
}

// Calls `answer` with the next message box once it is up; `answer` clicks a button.
inline void AnswerNextBox(std::function<void(QMessageBox&)> answer) { WhenModalUp<QMessageBox>(std::move(answer)); }

// What a message box showed.
struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // The label that shows the text: how it reads the text, the room it asks
    // for, and its font.
    Qt::TextFormat textFormat = Qt::AutoText;
    QSize textSize;
    QFont textFont;
};
SeenBox Record(const QMessageBox& box);

// Records the next box and clicks `click` on it.
std::shared_ptr<SeenBox> AnswerNextBoxWith(QMessageBox::StandardButton click);

// Answers every modal window of type T that comes up while it lives, and
// counts them. Expects none in particular, so it fails nothing.
template <class T>
class EveryModal {
public:
    explicit EveryModal(std::function<void(T&)> answer) : answer_(std::move(answer)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!window || window == answered_) return;
            answered_ = window;
            ++count;
            answer_(*window);
        });
        poll_.start(5);
    }
    int count = 0;

private:
    std::function<void(T&)> answer_;
    QTimer poll_;
    QPointer<T> answered_;  // a window already answered that has not gone yet
};

}  // namespace quorvex::test
