// Helpers of the single-line edits: paths fitted to the edit, text widths,
// and the identifier key filter.
#include "common/KavoUnit.h"

#include "app/KavoType.h"
#include "platform/SystemBeep.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace quorvex {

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
