// The system's simple beep. Tests may route it to a sink of their own.
#pragma once

#include <functional>

namespace quorvex {

void SystemBeep();

// Replaces where beeps go (an empty function restores the real beep); returns the previous sink.
std::function<void()> SetBeepSink(std::function<void()> sink);

}  // namespace quorvex
