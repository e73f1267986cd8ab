// The conversion host of the command-line tool: messages and the overwrite
// question on the terminal, a progress bar on standard error. How the answer
// is read and the bar erased depends on the system: TerminalHost_Posix.cpp,
// TerminalHost_Win32.cpp.
#pragma once

#include "conversion/ConversionRun.h"

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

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

// A failure as one conventional line: "subject: reason", with the control
// characters of both shown escaped ("\r", "\x1b") and the reason's line
// breaks as blanks.
std::string TerminalText(const Failure& failure);

// A file name as it may be printed to a terminal: control characters (C1 ones
// in UTF-8 too) are shown as "\r", "\n", "\t" or "\xHH", other bytes as they are.
std::string EscapedName(std::string_view name);

class TerminalHost final : public ConversionHost {
public:
    explicit TerminalHost(TerminalSettings settings) : s_(settings) {}

    void PlaySound(const std::string& name) override;
    bool AskYesNo(const std::string& subject, const std::string& question) override;
    void ShowError(const Failure& failure) override;
    void BeginWork() override;
    void ShowProgress(int percent) override;
    void ProcessMessages() override;
    void EndWork() override;

private:
    void Write(std::string_view text) const;
    void DrawBar(int percent);
    bool Interrupt() const;  // an interrupt has been requested
    // The system's part:
    void DiscardTypeAhead() const;  // what was typed before the question was asked
    // The line typed in answer; false when none came (the input ended, or
    // an interrupt came first).
    bool ReadAnswer(std::string& answer) const;
    void EraseBar() const;  // the bar's line made blank, the cursor at its start

    TerminalSettings s_;
    int shownPercent_ = -1;
    bool barVisible_ = false;
};

}  // namespace quorvex::cli
