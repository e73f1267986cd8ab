// Helpers for the tests of the program's windows.
#pragma once

#include "platform/cursors/CursorTable.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <map>
#include <optional>
#include <string>

#include "ModalWindows.h"

namespace quorvex::test {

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
