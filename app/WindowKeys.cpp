#include "app/WindowKeys.h"

#include "state/KavoType.h"
#include "platform/widgets/Form.h"

#include <QKeyEvent>

namespace quorvex {

bool HandleWindowKey(Form& form, QKeyEvent* event) {
    // A command acts once per press: the repeats of a held key would open
    // and close windows behind the user's back.
    const bool repeated = event->isAutoRepeat();
    switch (event->key()) {
        case Qt::Key_Escape:
            if (!repeated) form.reject();
            return true;
        case Qt::Key_F1:
            if (KavoType* shared = KavoType::Instance(); shared && shared->AboutProc && !repeated) shared->AboutProc();
            return true;
        case Qt::Key_F4:
            if (event->modifiers() != Qt::AltModifier) return false;
            if (!repeated) form.sendSystemCommand(ScClose);
            return true;
        default: return false;
    }
}

}  // namespace quorvex
