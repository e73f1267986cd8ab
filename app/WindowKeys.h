// The keys the program's windows answer alike.
#pragma once

class QKeyEvent;

namespace quorvex {

class Form;

// Esc rejects the window (a secondary window closes with its answer No; the
// main window asks first), F1 calls the About procedure whatever modifiers
// are held, and Alt+F4 sends the window the close command, as the window
// manager would. An auto-repeated press of one of them does nothing. True
// when the key was one of them.
bool HandleWindowKey(Form& form, QKeyEvent* event);

}  // namespace quorvex
