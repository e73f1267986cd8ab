// The tool's side of a POSIX system: the bytes of argv, signals.
#include "cli/Console.h"

#include <cerrno>

#include <signal.h>
#include <unistd.h>

namespace quorvex::cli {

namespace {

volatile std::sig_atomic_t* gInterruptFlag = nullptr;

void OnInterrupt(int) {
    if (gInterruptFlag) *gInterruptFlag = 1;
}

}  // namespace

std::vector<std::string> CommandLineWords(int argc, char* argv[]) { return {argv, argv + argc}; }

void UseBinaryStandardStreams() {}

bool IsTerminal(std::FILE* stream) {
    const int fd = ::fileno(stream);
    return fd >= 0 && ::isatty(fd) == 1;
}

void WriteText(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

void CatchInterrupts(volatile std::sig_atomic_t* flag) {
    gInterruptFlag = flag;
    // No SA_RESTART: an interrupt also ends a read that is waiting.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : kInterruptSignals) sigaction(signal, &action, nullptr);
    // Past a file-size limit a write then fails with EFBIG, which the run
    // reports and cleans up after, instead of the signal ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

long long ReadStandardInput(char* buffer, std::size_t size, int& error) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, size);
    if (got < 0) error = errno;
    return got;
}

std::string AsFolderPrefix(std::string folder) {
    if (folder.empty()) return "./";
    if (folder.back() != '/') folder += '/';
    return folder;
}

bool IsSeparator(char c) { return c == '/'; }

}  // namespace quorvex::cli
