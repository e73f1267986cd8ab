// The conversion host of the command-line tool: messages and the overwrite
// question on the terminal, a progress bar on standard error.
#pragma once

#include "conversion/ConversionRun.h"

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace quorvex::cli {

// Thrown from ProcessMessages once an interrupt has been requested, so that
// the run cleans up (its temporary file included) before the tool exits.
struct Interrupted : std::runtime_error {
    Interrupted() : std::runtime_error("interrupted") {}
};

struct TerminalSettings {
    bool force = false;         // overwrite without asking
    bool interactive = false;   // may ask the overwrite question on `in`
    bool showProgress = false;  // draw the progress bar on `err`
    std::FILE* in = stdin;
    std::FILE* err = stderr;
    const volatile std::sig_atomic_t* interruptFlag = nullptr;
};

// "path\r\rreason" as one conventional line: "path: reason".
std::string TerminalText(const std::string& hostText);

class TerminalHost final : public ConversionHost {
public:
    explicit TerminalHost(TerminalSettings settings) : s_(settings) {}

    void PlaySound(const std::string& name) override;
    bool AskYesNo(const std::string& text) override;
    void ShowError(const std::string& text) override;
    void BeginWork() override;
    void ShowProgress(int percent) override;
    void ProcessMessages() override;
    void EndWork() override;

private:
    void DrawBar(int percent);

    TerminalSettings s_;
    int shownPercent_ = -1;
    bool barVisible_ = false;
};

}  // namespace quorvex::cli
