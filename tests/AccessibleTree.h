// Walks the accessibility tree of a window as a screen reader would.
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>

namespace quorvex::test {

// Calls `visit` for every accessible object below `root`, depth first.
inline void WalkAccessible(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit,
                           int depth = 0) {
    if (!root || depth > 40) return;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (!child) continue;
        visit(child);
        WalkAccessible(child, visit, depth + 1);
    }
}

// What describes an object in a failure message: its role, class and object name.
inline QString AccessibleWhat(QAccessibleInterface* item) {
    QObject* object = item->object();
    return QStringLiteral("role 0x%1 %2 '%3' name '%4' description '%5'")
        .arg(int(item->role()), 0, 16)
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("-"),
             object ? object->objectName() : QString(), item->text(QAccessible::Name),
             item->text(QAccessible::Description));
}

// The controls of the window that a screen reader could not name, or could
// not say what they are for, one per line for a failure message. Panels,
// pages, bevel lines and empty spacer labels are no controls; items of lists
// and trees are named by their text. A control a user works needs both a
// name and a description; a text or picture a description only when it has
// a hint.
inline std::string UnnamedControls(QWidget* window) {
    QStringList unnamed;
    WalkAccessible(QAccessible::queryAccessibleInterface(window), [&unnamed](QAccessibleInterface* item) {
        switch (item->role()) {
            case QAccessible::Client:
            case QAccessible::Pane:
            case QAccessible::LayeredPane:
            case QAccessible::Grouping:
            case QAccessible::Separator:
            case QAccessible::Border:
            case QAccessible::ColumnHeader:
            case QAccessible::RowHeader:
            case QAccessible::Row:
            case QAccessible::Cell:
            case QAccessible::ListItem:
            case QAccessible::TreeItem: return;
            default: break;
        }
        auto* widget = qobject_cast<QWidget*>(item->object());
        const auto* label = qobject_cast<QLabel*>(item->object());
        if (label && label->text().isEmpty() && label->pixmap().isNull()) return;  // a spacer
        const bool shown = item->role() == QAccessible::StaticText || item->role() == QAccessible::Graphic;
        const bool hinted = widget && !widget->toolTip().isEmpty();
        if (item->text(QAccessible::Name).trimmed().isEmpty() ||
            ((!shown || hinted) && item->text(QAccessible::Description).trimmed().isEmpty()))
            unnamed << AccessibleWhat(item);
    });
    return unnamed.join(QLatin1Char('\n')).toStdString();
}

}  // namespace quorvex::test
