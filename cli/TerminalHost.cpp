#include "cli/TerminalHost.h"

#include "cli/Console.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace quorvex::cli {

namespace {

void AppendEscaped(std::string& out, unsigned char c) {
    static constexpr char kDigits[] = "0123456789abcdef";
    switch (c) {
        case '\r': out += "\\r"; return;
        case '\n': out += "\\n"; return;
        case '\t': out += "\\t"; return;
        default:
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
    }
}

}  // namespace

std::string EscapedName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F) {
            AppendEscaped(out, c);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // A C1 control character in UTF-8, which some terminals obey.
            AppendEscaped(out, c);
            AppendEscaped(out, next);
            ++i;
        } else {
            out += name[i];
        }
    }
    return out;
}

std::string TerminalText(const Failure& failure) {
    std::string line;
    if (!failure.Subject.empty()) line = EscapedName(failure.Subject) + ": ";
    // The reason's own line breaks become blanks; nothing else in it may
    // reach the terminal raw either.
    std::string reason = failure.Reason;
    std::replace(reason.begin(), reason.end(), '\r', ' ');
    return line + EscapedName(reason);
}

void TerminalHost::Write(std::string_view text) const { WriteText(s_.err, text); }

void TerminalHost::PlaySound(const std::string&) {
    // The only sound of a run announces the overwrite question; a terminal
    // bell stands in for it where the question is really asked.
    if (s_.interactive && !s_.force) Write("\a");
}

bool TerminalHost::AskYesNo(const std::string& subject, const std::string& question) {
    if (s_.force) return true;
    const std::string target = EscapedName(subject);
    if (!s_.interactive) {
        Write("quorvex-cli: " + target + ": the file exists; use --force to overwrite it\n");
        return false;
    }
    // Only an answer typed after the question was asked counts: a "y" and
    // Enter typed ahead (or a key held down) would replace data unread.
    DiscardTypeAhead();
    Write("quorvex-cli: " + target + ": " + EscapedName(question) + " [y/N] ");
    std::fflush(s_.err);
    // An interrupt ends the wait for the answer and stops the run like an
    // interrupt anywhere else.
    std::string word;
    if (!ReadAnswer(word)) {
        word.clear();
        Write("\n");
        if (Interrupt()) throw Interrupted();
    }
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!word.empty() && blank(word.back())) word.pop_back();
    word.erase(word.begin(), std::find_if_not(word.begin(), word.end(), blank));
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    if (word == "y" || word == "yes") return true;
    // A pipeline reads only the exit status; a person should see why nothing happened.
    Write("quorvex-cli: " + target + ": not replaced\n");
    return false;
}

void TerminalHost::ShowError(const Failure& failure) { Write("quorvex-cli: " + TerminalText(failure) + "\n"); }

void TerminalHost::BeginWork() {
    shownPercent_ = -1;
    if (s_.showProgress) DrawBar(0);
}

void TerminalHost::ShowProgress(int percent) {
    percent = std::clamp(percent, 0, 100);
    // Called once per 16 source bytes: draw only when the figure changes.
    if (percent != shownPercent_ && s_.showProgress) DrawBar(percent);
}

void TerminalHost::ProcessMessages() {
    if (Interrupt()) throw Interrupted();
}

bool TerminalHost::Interrupt() const { return s_.interruptFlag && *s_.interruptFlag; }

void TerminalHost::EndWork() {
    if (barVisible_) {
        EraseBar();
        std::fflush(s_.err);
        barVisible_ = false;
    }
}

void TerminalHost::DrawBar(int percent) {
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    char figure[8];
    std::snprintf(figure, sizeof figure, "%3d%%", percent);
    Write("\r[" + bar + "] " + figure);
    std::fflush(s_.err);
    shownPercent_ = percent;
    barVisible_ = true;
}

}  // namespace quorvex::cli
