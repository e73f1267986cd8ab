// Helpers for the tests of the program's windows.
#pragma once

#include "platform/cursors/CursorTable.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quorvex::test {

// Runs `act` on the next modal window of type T from inside its own event loop.
template <class T>
void WhenModalUp(std::function<void(T&)> act) {
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, act] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!window && ++*tries < 500) return;
        poll->stop();
        poll->deleteLater();
        if (window) act(*window);
    });
    poll->start(5);
}

// Answers every modal window of type T that comes up while it lives, and counts them.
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

// Drags paths over the window and drops them; true when the window took them.
inline bool DropOn(QWidget* form, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = form->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &drop);
    return drop.isAccepted();
}
inline bool DropOn(QWidget* form, const std::string& path) {
    return DropOn(form, {QUrl::fromLocalFile(QString::fromStdString(path))});
}

// QCoreApplication::exit leaves a mark that makes every later event loop, a
// modal window's too, return at once; only QCoreApplication::exec clears it.
// For tests that run code which ends the program's event loops that way.
inline void ClearExitMark() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// Cursor numbers 1, 2, 3 and 6 get shapes no control has by itself, so a
// test can tell which number a control shows; the previous entries come back after.
class DistinctCursors {
public:
    static Qt::CursorShape ShapeOf(int number) {
        switch (number) {
            case 1: return Qt::UpArrowCursor;
            case 2: return Qt::CrossCursor;
            case 3: return Qt::ForbiddenCursor;
            default: return Qt::SizeAllCursor;
        }
    }
    DistinctCursors() {
        for (int number : {1, 2, 3, 6}) {
            saved_[number] = table().take(number);
            table().set(number, CursorEntry::Static(QCursor(ShapeOf(number))));
        }
    }
    ~DistinctCursors() {
        table().setApplicationCursor(0);
        for (auto& [number, entry] : saved_) table().set(number, std::move(entry));
    }
    DistinctCursors(const DistinctCursors&) = delete;
    DistinctCursors& operator=(const DistinctCursors&) = delete;

private:
    static CursorTable& table() { return CursorTable::instance(); }
    std::map<int, std::optional<CursorEntry>> saved_;
};

}  // namespace quorvex::test
