// Helpers of the single-line edits: paths fitted to the edit, text widths,
// and the identifier key filter.
#include "common/KavoUnit.h"

#include "state/KavoType.h"
#include "platform/system/FileNames.h"
#include "platform/sound/SystemBeep.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace quorvex {

QString TrimText(const QString& text) {
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() <= 0x20) ++first;
    while (last > first && text[last - 1].unicode() <= 0x20) --last;
    return text.mid(first, last - first);
}

void ShowPathInEdit(QLineEdit* edit, const QString& path) {
    // A name that is not UTF-8 shows a replacement character for each byte that is not text.
    const QString shown = ShownFileName(path);
    // Blanks and control characters go from both ends, as a path typed or pasted may carry them.
    edit->setText(TrimText(shown));
    edit->setCursorPosition(1);
    edit->setCursorPosition(static_cast<int>(edit->text().size()));
    // Measured and shown as passed, blanks included.
    SetPathHint(edit, shown);
}

void SetPathHint(QLineEdit* edit, const QString& text) {
    if (TextWidthInFont(text, edit->font()) > edit->width())
        edit->setToolTip(QLatin1Char(' ') + text + QStringLiteral(" |"));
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

namespace {

// Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z, Enter and Backspace: keys that act, not characters.
bool PassesUnjudged(char16_t c) { return c == 3 || c == 22 || c == 24 || c == 26 || c == 13 || c == 8; }

// Whether `c` may stand at `position` of an identifier.
bool IdentifierCharacterAt(char16_t c, int position) {
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    const bool digit = c >= u'0' && c <= u'9';
    return position == 0 ? letter : (letter || digit || c == u'_');
}

// Where typed text lands: a selection is replaced from its start.
int TypingPosition(const QLineEdit* edit) {
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

// The characters of `text` that may be typed from `position` on, each judged
// where it would land; the system beeps for each refused one.
QString AcceptedCharacters(const QString& text, int position) {
    QString accepted;
    for (const QChar c : text) {
        if (IdentifierCharacterAt(c.unicode(), position + static_cast<int>(accepted.size())))
            accepted += c;
        else
            SystemBeep();
    }
    return accepted;
}

}  // namespace

void FilterIdentifierKey(QLineEdit* sender, QChar& key) {
    if (PassesUnjudged(key.unicode())) return;
    if (!IdentifierCharacterAt(key.unicode(), TypingPosition(sender))) {
        key = QChar(0);
        SystemBeep();
    }
}

IdentifierKeyFilter::IdentifierKeyFilter(QLineEdit* edit) : QObject(edit), edit_(edit) {
    edit->installEventFilter(this);
}

bool IdentifierKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_) return false;
    if (event->type() == QEvent::InputMethod) {
        // What an input method commits is typed text too; the text it is
        // still composing is not yet, and is left alone.
        auto* input = static_cast<QInputMethodEvent*>(event);
        const QString commit = input->commitString();
        if (commit.isEmpty()) return false;
        const QString accepted = AcceptedCharacters(commit, TypingPosition(edit_) + input->replacementStart());
        if (accepted != commit) input->setCommitString(accepted, input->replacementStart(), input->replacementLength());
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int k = keyEvent->key();
    // Keys that move, delete, tab or escape are not typed characters.
    if (k == Qt::Key_Delete || k == Qt::Key_Escape || k == Qt::Key_Tab || k == Qt::Key_Backtab) return false;
    QChar key;
    if (keyEvent->modifiers().testFlag(Qt::ControlModifier) && k >= Qt::Key_A && k <= Qt::Key_Z) {
        key = QChar(static_cast<char16_t>(k - Qt::Key_A + 1));
    } else if (keyEvent->text().size() > 1) {
        // Several characters in one event (a repeated key, some keyboards):
        // the accepted ones are typed in their place.
        const QString accepted = AcceptedCharacters(keyEvent->text(), TypingPosition(edit_));
        if (accepted == keyEvent->text()) return false;
        if (!accepted.isEmpty()) edit_->insert(accepted);
        return true;
    } else if (!keyEvent->text().isEmpty()) {
        key = keyEvent->text().front();
    } else {
        return false;
    }
    FilterIdentifierKey(edit_, key);
    return key.isNull();
}

}  // namespace quorvex
