// The main window without the mouse: its buttons take no focus, so each has a
// key, and what a screen reader says of every control.
#include "app/uQuorvex.h"

#include "app/WindowKeys.h"
#include "common/KavoUnit.h"
#include "platform/application/Application.h"
#include "presentation/KavoBitBtn.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

namespace quorvex {
namespace {

// Shift and the keypad do not change what a key means here.
Qt::KeyboardModifiers Held(const QKeyEvent* event) {
    return event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

bool IsEnter(const QKeyEvent* event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

}  // namespace

bool TfrmQuorvex::previewKey(QKeyEvent* event) {
    if (closing_) return true;
    // The caption bar is the program's own: without a window manager nothing
    // else would answer Alt+F4.
    return HandleWindowKey(*this, event) || KeyboardCommand(event);
}

bool TfrmQuorvex::KeyboardCommand(QKeyEvent* event) {
    const Qt::KeyboardModifiers held = Held(event);
    const bool inUnitName = focusWidget() == edUnit;
    // Once per press: a held Enter would start GO again as soon as the
    // question it raised was answered by the mouse.
    const bool fresh = !event->isAutoRepeat();
    if (held == Qt::ControlModifier && event->key() == Qt::Key_O) {
        if (btnSource->isEnabled() && fresh) btnSourceClick();
        return true;
    }
    if (held == Qt::ControlModifier && event->key() == Qt::Key_D) {
        if (btnTarget->isEnabled() && fresh) btnTargetClick();
        return true;
    }
    if (IsEnter(event) && (held == Qt::ControlModifier || (held == Qt::NoModifier && inUnitName))) {
        // GO is there only while all three are filled and no run works.
        if (btnGo->isVisible() && fresh) btnGoClick();
        return true;
    }
    if (!inUnitName) return false;
    if (event->matches(QKeySequence::SelectAll)) {
        edUnit->selectAll();
        return true;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteIntoUnitName();
        return true;
    }
    // Alt with a letter is a command or nothing, never a typed character.
    return held.testFlag(Qt::AltModifier) && !held.testFlag(Qt::ControlModifier) && !event->text().isEmpty();
}

// Pasted text goes through the key filter character by character, as if it
// were typed: what cannot stand in an identifier is dropped with a beep. The
// line break that ends a copied line is no character of the name.
void TfrmQuorvex::PasteIntoUnitName() {
    const QString text = QGuiApplication::clipboard()->text();
    for (QChar c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) continue;
        FilterIdentifierKey(edUnit, c);
        if (!c.isNull() && c.isPrint()) edUnit->insert(QString(c));
    }
}

void TfrmQuorvex::NameControlsForReaders() {
    setAccessibleName(QString::fromLatin1(kCaption));
    setAccessibleDescription(
        QStringLiteral("Writes a file as a Pascal unit: its name, the source file, the target "
                       "directory, then GO."));
    edUnit->setAccessibleName(QStringLiteral("Unit name"));
    edUnit->setAccessibleDescription(QStringLiteral(
        "The name of the unit and of its file: a letter, then letters, digits and underscores. Enter is GO."));
    edSource->setAccessibleName(grbSource->title().trimmed());
    edSource->setAccessibleDescription(QStringLiteral("The file to convert. Ctrl+O chooses it."));
    edTarget->setAccessibleName(grbTarget->title().trimmed());
    edTarget->setAccessibleDescription(QStringLiteral("The folder the unit is written to. Ctrl+D chooses it."));
    btnSource->setAccessibleName(Application::ShortHint(btnSource->toolTip()).trimmed());
    btnSource->setAccessibleDescription(QStringLiteral("Opens the open dialog; Ctrl+O does the same."));
    btnTarget->setAccessibleName(Application::ShortHint(btnTarget->toolTip()).trimmed());
    btnTarget->setAccessibleDescription(QStringLiteral("Opens the directory dialog; Ctrl+D does the same."));
    btnGo->setAccessibleDescription(
        Application::ShortHint(btnGo->toolTip()).trimmed() +
        QStringLiteral(": writes the unit. Enter in the unit name or Ctrl+Enter does the same."));
    btnExit->setAccessibleDescription(Application::ShortHint(btnExit->toolTip()).trimmed());
    Gauge->setAccessibleName(QStringLiteral("Progress"));
    Gauge->setAccessibleDescription(QStringLiteral("How much of the source file has been written."));
}

}  // namespace quorvex
