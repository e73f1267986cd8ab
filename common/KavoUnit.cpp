#include "common/KavoUnit.h"

#include "app/KavoType.h"
#include "platform/Form.h"
#include "platform/SystemBeep.h"
#include "platform/SystemMenu.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

namespace quorvex {

WorkArea PrimaryWorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QRect r = screen->availableGeometry();
    return {r.left(), r.top(), r.width(), r.height()};
}

QPoint ClampToWorkArea(int left, int top, int width, int height, const WorkArea& area) {
    const int m = WorkAreaMargin;
    int x = left;
    int y = top;
    if (left < area.left + m) x = area.left;
    if (top < area.top + m) y = area.top;
    // The work area's width stands in for its right edge, and the tests use
    // the position passed in, not the one just corrected.
    if (left + width > area.width - m) x = area.width - width;
    if (top + height > area.height - m) y = area.height - height;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    return {x, y};
}

QPoint ClampToWorkArea(int left, int top, int width, int height) {
    return ClampToWorkArea(left, top, width, height, PrimaryWorkArea());
}

QPoint CentreInWorkArea(int width, int height, std::uint8_t horzPlacement, std::uint8_t vertPlacement,
                        const WorkArea& area) {
    int x = 0;
    switch (horzPlacement) {
        case 0: x = (area.width - width) / 2; break;
        case 1: x = area.left; break;
        case 3: x = area.width - width; break;
        default: x = 0; break;
    }
    if (x < 0 || x > area.width) x = 0;
    int y = 0;
    switch (vertPlacement) {
        case 0: y = (area.height - height) / 2; break;
        case 2: y = area.top; break;
        case 4: y = area.height - height; break;
        default: y = 0; break;
    }
    if (y < 0 || y > area.height) y = 0;
    return {x, y};
}

QPoint CentreInWorkArea(int width, int height, std::uint8_t horzPlacement, std::uint8_t vertPlacement) {
    return CentreInWorkArea(width, height, horzPlacement, vertPlacement, PrimaryWorkArea());
}

void TrimSystemMenu(SystemMenu& menu, bool keepSize) {
    menu.deleteAt(0);
    for (int i = 0; i < (keepSize ? 3 : 4); ++i) menu.deleteAt(keepSize ? 2 : 1);
    menu.appendSeparator();
    menu.append(QString::fromLatin1(AboutItemText), AboutCommandId);
}

void TrimSystemMenu(Form& form, bool keepSize) { TrimSystemMenu(form.systemMenu(), keepSize); }

void ShowPathInEdit(QLineEdit* edit, const QString& path) {
    // Blanks and control characters go from both ends, as a path typed or pasted may carry them.
    qsizetype first = 0, last = path.size();
    while (first < last && path[first].unicode() <= 0x20) ++first;
    while (last > first && path[last - 1].unicode() <= 0x20) --last;
    edit->setText(path.mid(first, last - first));
    edit->setCursorPosition(1);
    edit->setCursorPosition(static_cast<int>(edit->text().size()));
    if (TextWidthInFont(path, edit->font()) > edit->width())
        edit->setToolTip(QLatin1Char(' ') + path + QStringLiteral(" |"));
    else
        edit->setToolTip(QString());
}

int TextWidthInFont(const QString& text, const QFont& font) {
    KavoType* shared = KavoType::Instance();
    DesktopCanvas fallback;
    DesktopCanvas& canvas = shared && shared->DesktopCanvas ? *shared->DesktopCanvas : fallback;
    canvas.setFont(font);
    return canvas.textWidth(text);
}

void FilterIdentifierKey(QLineEdit* sender, QChar& key) {
    const char16_t c = key.unicode();
    // Clipboard keys, Enter and Backspace pass unjudged.
    if (c == 3 || c == 22 || c == 24 || c == 26 || c == 13 || c == 8) return;
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    const bool digit = c >= u'0' && c <= u'9';
    const bool accepted = sender->cursorPosition() == 0 ? letter : (letter || digit || c == u'_');
    if (!accepted) {
        key = QChar(0);
        SystemBeep();
    }
}

IdentifierKeyFilter::IdentifierKeyFilter(QLineEdit* edit) : QObject(edit), edit_(edit) { edit->installEventFilter(this); }

bool IdentifierKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_ || event->type() != QEvent::KeyPress) return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int k = keyEvent->key();
    // Keys that move, delete, tab or escape are not typed characters.
    if (k == Qt::Key_Delete || k == Qt::Key_Escape || k == Qt::Key_Tab || k == Qt::Key_Backtab) return false;
    QChar key;
    if (keyEvent->modifiers().testFlag(Qt::ControlModifier) && k >= Qt::Key_A && k <= Qt::Key_Z)
        key = QChar(static_cast<char16_t>(k - Qt::Key_A + 1));
    else if (!keyEvent->text().isEmpty())
        key = keyEvent->text().front();
    else
        return false;
    FilterIdentifierKey(edit_, key);
    return key.isNull();
}

}  // namespace quorvex
