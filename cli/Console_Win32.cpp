// The tool's side of Windows: the UTF-16 command line, binary standard
// streams, the console's characters and its control events.
#include "cli/Console.h"

#include "conversion/Failure.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

// The C runtime's own split of the UTF-16 command line (what `wmain` gets),
// without its wildcard expansion. CommandLineToArgvW would do too, but loading
// shell32 for it costs every start some 50 ms under wine.
extern "C" int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expandWildcards,
                                      int* startupInfo);

namespace quorvex::cli {

namespace {

volatile std::sig_atomic_t* gInterruptFlag = nullptr;
HANDLE gInterruptEvent = nullptr;  // manual reset: stays set once a stop was asked for

int ErrnoOf(DWORD failure) {
    const int error = ErrnoOfWindowsError(failure);
    return error != 0 ? error : EIO;
}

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
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // A closed console, a logoff or a shutdown: the process ends as soon as
    // this returns. The main thread cleans up and exits in the meantime.
    ::Sleep(INFINITE);
    return TRUE;
}

// Reads a pipe on a thread of its own, so that a request to stop ends the
// wait for the pipe's writer: a read that waits cannot be cancelled
// everywhere (wine does not), but a wait beside the interrupt event can. The
// thread reads into a buffer of its own, which outlives a wait given up.
class PipeReader {
public:
    long long Read(HANDLE pipe, char* buffer, std::size_t size, int& error) {
        if (!thread_) {
            pipe_ = pipe;
            request_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
            done_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
            thread_ = request_ && done_ ? ::CreateThread(nullptr, 0, &PipeReader::Loop, this, 0, nullptr) : nullptr;
            if (!thread_) return Failed(::GetLastError(), error);
        }
        wanted_ = static_cast<DWORD>(std::min(size, data_.size()));
        ::SetEvent(request_);
        const HANDLE waits[] = {done_, gInterruptEvent};
        if (::WaitForMultipleObjects(gInterruptEvent ? 2 : 1, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
            // The read goes on without us; the process ends before it could matter.
            error = EINTR;
            return -1;
        }
        if (!ok_) return Failed(failure_, error);
        std::copy_n(data_.data(), got_, buffer);
        return got_;
    }

    static long long Failed(DWORD failure, int& error) {
        // The writer closed the pipe: the end of the input.
        if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) return 0;
        error = ErrnoOf(failure);
        return -1;
    }

private:
    static DWORD WINAPI Loop(void* self) {
        auto& reader = *static_cast<PipeReader*>(self);
        for (;;) {
            ::WaitForSingleObject(reader.request_, INFINITE);
            reader.got_ = 0;
            reader.ok_ = ::ReadFile(reader.pipe_, reader.data_.data(), reader.wanted_, &reader.got_, nullptr);
            reader.failure_ = reader.ok_ ? 0 : ::GetLastError();
            ::SetEvent(reader.done_);
        }
    }

    HANDLE pipe_ = nullptr;
    HANDLE request_ = nullptr, done_ = nullptr, thread_ = nullptr;
    std::vector<char> data_ = std::vector<char>(1 << 16);
    DWORD wanted_ = 0, got_ = 0, failure_ = 0;
    BOOL ok_ = FALSE;
};

}  // namespace

std::vector<std::string> CommandLineWords(int argc, char* argv[]) {
    int count = 0;
    wchar_t** words = nullptr;
    wchar_t** environment = nullptr;
    int newMode = 0;
    if (::__wgetmainargs(&count, &words, &environment, 0, &newMode) < 0 || !words) return {argv, argv + argc};
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(Utf8(words[i], static_cast<int>(::wcslen(words[i]))));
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
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void* InterruptEvent() { return gInterruptEvent; }

long long ReadStandardInput(char* buffer, std::size_t size, int& error) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        error = EBADF;
        return -1;
    }
    if (gInterruptFlag && *gInterruptFlag) {
        error = EINTR;
        return -1;
    }
    // A file (or a device) answers at once; only a pipe may wait for its writer.
    if (::GetFileType(input) == FILE_TYPE_PIPE) {
        // Never destroyed: its thread may still be reading when the process ends.
        static PipeReader& reader = *new PipeReader;
        return reader.Read(input, buffer, size, error);
    }
    DWORD got = 0;
    if (!::ReadFile(input, buffer, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &got, nullptr))
        return PipeReader::Failed(::GetLastError(), error);
    return got;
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
