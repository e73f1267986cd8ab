// A window's system menu as a model: items by position, separators and
// command identifiers. The caption bar shows it; commands chosen from it are
// sent to the window as SystemCommandEvent.
#pragma once

#include <QEvent>
#include <QString>
#include <QVector>

namespace quorvex {

// Command identifiers of the standard items.
enum SystemCommand : int {
    ScSize = 0xF000,
    ScMove = 0xF010,
    ScMinimize = 0xF020,
    ScMaximize = 0xF030,
    ScClose = 0xF060,
    ScRestore = 0xF120,
};

struct SystemMenuItem {
    QString text;       // with "&" before the access key; empty for a separator
    int commandId = 0;  // 0 for a separator
    bool separator = false;
    bool operator==(const SystemMenuItem&) const = default;
};

class SystemMenu {
public:
    // The standard menu of a window: Restore, Move, Size, Minimize, Maximize, separator, Close.
    static SystemMenu Standard();

    const QVector<SystemMenuItem>& items() const { return items_; }
    int count() const { return static_cast<int>(items_.size()); }

    // False, changing nothing, for a position outside the menu.
    bool deleteAt(int position);
    void append(const QString& text, int commandId);
    void appendSeparator();

    // The item texts in order, "-" for a separator; handy for checks and logs.
    QStringList texts() const;

private:
    QVector<SystemMenuItem> items_;
};

// A command chosen from a window's system menu, delivered to that window.
class SystemCommandEvent : public QEvent {
public:
    static QEvent::Type eventType();
    explicit SystemCommandEvent(int commandId) : QEvent(eventType()), commandId_(commandId) {}
    int commandId() const { return commandId_; }

private:
    int commandId_;
};

}  // namespace quorvex
