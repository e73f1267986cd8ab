// The keys every secondary window answers alike.
#pragma once

class QKeyEvent;

namespace quorvex {

class Form;

// Esc closes the window (its answer stays No), F1 calls the About procedure
// whatever modifiers are held, and Alt+F4 sends the window the close command,
// as the window manager would. True when the key was one of them.
bool HandleSecondaryWindowKey(Form& form, QKeyEvent* event);

}  // namespace quorvex
