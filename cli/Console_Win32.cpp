// The tool's side of Windows: the UTF-16 command line, binary standard
// streams, the console's characters and its control events.
#include "cli/Console.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

namespace quorvex::cli {

namespace {

volatile std::sig_atomic_t* gInterruptFlag = nullptr;
HANDLE gInterruptEvent = nullptr;  // manual reset: stays set once a stop was asked for
HANDLE gMainThread = nullptr;      // a real handle of the thread that reads standard input
std::atomic<bool> gReadingInput{false};

std::string Utf8(const wchar_t* text, int length) {
    if (length <= 0) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

// Bytes that are not UTF-8 (a name escaped as "\xff" shows its bytes as
// they are) become U+FFFD.
std::wstring Utf16(std::string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), size);
    return out;
}

HANDLE ConsoleOf(std::FILE* stream) {
    const int fd = ::_fileno(stream);
    if (fd < 0) return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (gInterruptFlag) *gInterruptFlag = 1;
    ::SetEvent(gInterruptEvent);
    // A read of standard input that waits for a pipe's writer ends now; one
    // that began just after the look at the flag is ended by the next try.
    for (int tries = 0; tries < 100 && gReadingInput.load(); ++tries) {
        ::CancelSynchronousIo(gMainThread);
        ::Sleep(10);
    }
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // A closed console, a logoff or a shutdown: the process ends as soon as
    // this returns. The main thread cleans up and exits in the meantime.
    ::Sleep(INFINITE);
    return TRUE;
}

}  // namespace

std::vector<std::string> CommandLineWords(int argc, char* argv[]) {
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!words) return {argv, argv + argc};
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(Utf8(words[i], static_cast<int>(::wcslen(words[i]))));
    ::LocalFree(words);
    return out;
}

void UseBinaryStandardStreams() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

bool IsTerminal(std::FILE* stream) { return ConsoleOf(stream) != nullptr; }

void WriteText(std::FILE* stream, std::string_view text) {
    const HANDLE console = ConsoleOf(stream);
    if (!console) {
        std::fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    std::fflush(stream);
    const std::wstring characters = Utf16(text);
    std::size_t done = 0;
    while (done < characters.size()) {
        // Consoles of older systems refuse writes above about 64 KB.
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(characters.size() - done, 8192));
        DWORD written = 0;
        if (!::WriteConsoleW(console, characters.data() + done, part, &written, nullptr) || written == 0) return;
        done += written;
    }
}

void CatchInterrupts(volatile std::sig_atomic_t* flag) {
    gInterruptFlag = flag;
    gInterruptEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &gMainThread, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void* InterruptEvent() { return gInterruptEvent; }

long long ReadStandardInput(char* buffer, std::size_t size, int& error) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        error = EBADF;
        return -1;
    }
    gReadingInput = true;
    DWORD got = 0;
    BOOL ok = FALSE;
    if (gInterruptFlag && *gInterruptFlag) {
        ::SetLastError(ERROR_OPERATION_ABORTED);
    } else {
        ok = ::ReadFile(input, buffer, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &got, nullptr);
    }
    const DWORD failure = ok ? 0 : ::GetLastError();
    gReadingInput = false;
    if (ok) return got;
    switch (failure) {
        case ERROR_BROKEN_PIPE:  // the writer closed the pipe: the end of the input
        case ERROR_HANDLE_EOF: return 0;
        case ERROR_OPERATION_ABORTED: error = EINTR; break;
        case ERROR_ACCESS_DENIED: error = EACCES; break;
        case ERROR_INVALID_HANDLE: error = EBADF; break;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: error = ENOMEM; break;
        default: error = EIO;
    }
    return -1;
}

std::string AsFolderPrefix(std::string folder) {
    if (folder.empty()) return ".\\";
    const char last = folder.back();
    if (last == '/' || last == '\\') return folder;
    if (folder.size() == 2 && last == ':') return folder;  // "D:": the current folder of drive D
    const bool slashesOnly = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
    folder += slashesOnly ? '/' : '\\';
    return folder;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace quorvex::cli
