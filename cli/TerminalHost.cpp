#include "cli/TerminalHost.h"

#include <algorithm>
#include <cctype>

namespace quorvex::cli {

std::string TerminalText(const std::string& hostText) {
    std::string line;
    line.reserve(hostText.size());
    for (std::size_t i = 0; i < hostText.size(); ++i) {
        if (hostText.compare(i, 2, "\r\r") == 0) {
            line += ": ";
            ++i;
        } else if (hostText[i] == '\r') {
            line += ' ';
        } else {
            line += hostText[i];
        }
    }
    return line;
}

void TerminalHost::PlaySound(const std::string&) {
    // The only sound of a run announces the overwrite question; a terminal
    // bell stands in for it where the question is really asked.
    if (s_.interactive && !s_.force) std::fputc('\a', s_.err);
}

bool TerminalHost::AskYesNo(const std::string& text) {
    if (s_.force) return true;
    const std::string question = TerminalText(text);
    if (!s_.interactive) {
        std::string::size_type cut = question.rfind(": ");
        std::string target = cut == std::string::npos ? question : question.substr(0, cut);
        std::fprintf(s_.err, "quorvex-cli: %s: the file exists; use --force to overwrite it\n", target.c_str());
        return false;
    }
    std::fprintf(s_.err, "quorvex-cli: %s [y/N] ", question.c_str());
    std::fflush(s_.err);
    char answer[64];
    if (!std::fgets(answer, sizeof answer, s_.in)) {
        std::fputc('\n', s_.err);
        return false;
    }
    std::string word(answer);
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!word.empty() && blank(word.back())) word.pop_back();
    word.erase(word.begin(), std::find_if_not(word.begin(), word.end(), blank));
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    return word == "y" || word == "yes";
}

void TerminalHost::ShowError(const std::string& text) {
    std::fprintf(s_.err, "quorvex-cli: %s\n", TerminalText(text).c_str());
}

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
    if (s_.interruptFlag && *s_.interruptFlag) throw Interrupted();
}

void TerminalHost::EndWork() {
    if (barVisible_) {
        std::fputs("\r\033[K", s_.err);
        std::fflush(s_.err);
        barVisible_ = false;
    }
}

void TerminalHost::DrawBar(int percent) {
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    std::fprintf(s_.err, "\r[%s] %3d%%", bar.c_str(), percent);
    std::fflush(s_.err);
    shownPercent_ = percent;
    barVisible_ = true;
}

}  // namespace quorvex::cli
