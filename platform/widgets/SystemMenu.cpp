/*
 * Keeps the menu as an ordered vector of items, in which separators carry no text and command 0.
 * deleteAt shifts every later item down one, so a caller removing several items must count
 * positions in the already-shortened menu.
 */
#include "platform/widgets/SystemMenu.h"

#include <QStringList>

namespace quorvex {

QEvent::Type SystemCommandEvent::eventType() {
    // Registered once, on the first call, so every SystemCommandEvent shares one type.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

SystemMenu SystemMenu::Standard() {
    SystemMenu menu;
    menu.append(QStringLiteral("&Restore"), ScRestore);
    menu.append(QStringLiteral("&Move"), ScMove);
    menu.append(QStringLiteral("&Size"), ScSize);
    menu.append(QStringLiteral("Mi&nimize"), ScMinimize);
    menu.append(QStringLiteral("Ma&ximize"), ScMaximize);
    menu.appendSeparator();
    menu.append(QStringLiteral("&Close"), ScClose);
    return menu;
}

bool SystemMenu::deleteAt(int position) {
    if (position < 0 || position >= count()) return false;
    items_.removeAt(position);
    return true;
}

void SystemMenu::append(const QString& text, int commandId) { items_.append(SystemMenuItem{text, commandId, false}); }

void SystemMenu::appendSeparator() { items_.append(SystemMenuItem{QString(), 0, true}); }

QStringList SystemMenu::texts() const {
    QStringList list;
    for (const auto& item : items_) list << (item.separator ? QStringLiteral("-") : item.text);
    return list;
}

}  // namespace quorvex
