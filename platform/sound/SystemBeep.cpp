/*
 * Sends beeps to a replaceable function kept in a function-local static, and falls back to the
 * toolkit's beep when that function is empty.
 */
#include "platform/sound/SystemBeep.h"

#include <QApplication>

namespace quorvex {
namespace {
std::function<void()>& Sink() {
    static std::function<void()> sink;
    return sink;
}
}  // namespace

void SystemBeep() {
    if (Sink())
        Sink()();
    else
        QApplication::beep();
}

std::function<void()> SetBeepSink(std::function<void()> sink) {
    std::function<void()> previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

}  // namespace quorvex
