#include "app/WindowKeys.h"

#include "state/KavoType.h"
#include "platform/Form.h"

#include <QKeyEvent>

namespace quorvex {

bool HandleWindowKey(Form& form, QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            form.reject();
            return true;
        case Qt::Key_F1:
            if (KavoType* shared = KavoType::Instance(); shared && shared->AboutProc) shared->AboutProc();
            return true;
        case Qt::Key_F4:
            if (event->modifiers() != Qt::AltModifier) return false;
            form.sendSystemCommand(ScClose);
            return true;
        default: return false;
    }
}

}  // namespace quorvex
