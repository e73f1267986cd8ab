// The terminal host's part that depends on the Windows console: the answer is
// read from the console itself (CONIN$) as characters, type-ahead dropped
// from its input buffer, and the bar erased with blanks (a console need not
// understand escape sequences).
#include "cli/TerminalHost.h"

#include "cli/Console.h"

#include <iterator>
#include <string>

#include <windows.h>

namespace quorvex::cli {

namespace {

// The console's input opened by its name: the keyboard of the console the
// tool runs in.
class ConsoleInput {
public:
    ConsoleInput()
        : handle_(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr)) {}
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;
    ~ConsoleInput() {
        if (valid()) ::CloseHandle(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

// One line typed at the console, its end included; false when an interrupt
// came first or the console gave nothing.
bool ReadConsoleLine(HANDLE console, HANDLE interrupt, std::wstring& line) {
    HANDLE waits[] = {console, interrupt};
    const DWORD count = interrupt ? 2 : 1;
    // Any input event (a key released, the mouse, the focus) makes the
    // console ready; the read itself then waits for Enter.
    if (::WaitForMultipleObjects(count, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return false;
    wchar_t part[256];
    for (;;) {
        DWORD got = 0;
        if (!::ReadConsoleW(console, part, static_cast<DWORD>(std::size(part)), &got, nullptr) || got == 0) {
            // Ctrl+C ends the read with nothing; its handler, on a thread of its
            // own, may not have set the flag yet.
            if (interrupt) ::WaitForSingleObject(interrupt, 500);
            return false;
        }
        line.append(part, got);
        if (line.find(L'\n') != std::wstring::npos || line.size() > 4096) return true;
    }
}

}  // namespace

void TerminalHost::DiscardTypeAhead() const {
    if (!IsTerminal(s_.in)) return;
    ConsoleInput console;
    if (console.valid()) ::FlushConsoleInputBuffer(console.get());
}

bool TerminalHost::ReadAnswer(std::string& answer) const {
    if (!IsTerminal(s_.in)) {
        // Not a console (a test's stream): its line as it stands.
        char line[64];
        if (Interrupt() || std::fgets(line, sizeof line, s_.in) == nullptr) return false;
        answer = line;
        return true;
    }
    ConsoleInput console;
    if (!console.valid()) return false;
    DWORD mode = 0;
    const bool hadMode = ::GetConsoleMode(console.get(), &mode);
    // A line, shown as it is typed; Ctrl+C stays a request to stop.
    if (hadMode) ::SetConsoleMode(console.get(), mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    std::wstring line;
    const bool read = !Interrupt() && ReadConsoleLine(console.get(), static_cast<HANDLE>(InterruptEvent()), line);
    if (hadMode) ::SetConsoleMode(console.get(), mode);
    if (!read || Interrupt()) return false;
    answer = Utf8(line);
    return true;
}

void TerminalHost::EraseBar() const {
    // "\r[" + 40 + "] " + "100%": 47 columns.
    Write("\r" + std::string(47, ' ') + "\r");
}

}  // namespace quorvex::cli
