// The terminal host's part that depends on a POSIX terminal: type-ahead
// dropped with tcflush, the answer awaited with ppoll, the bar erased with an
// escape sequence.
#include "cli/TerminalHost.h"

#include "cli/Console.h"

#include <cerrno>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace quorvex::cli {

namespace {

// False when an interrupt came before any input.
bool WaitForInput(std::FILE* in, const volatile std::sig_atomic_t* interruptFlag) {
    auto interrupted = [&] { return interruptFlag && *interruptFlag; };
    const int fd = ::fileno(in);
    if (fd < 0) return !interrupted();  // a stream in memory: nothing to wait for
    // The interrupt signals are held back between the look at the flag and
    // the wait, and let in only by the wait itself: one that comes just
    // before the wait ends it instead of being missed.
    sigset_t held, previous;
    sigemptyset(&held);
    for (int signal : kInterruptSignals) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous);
    bool ready = false;
    while (!ready && !interrupted()) {
        pollfd input{fd, POLLIN, 0};
        // An error other than an interrupt is left to the read to report.
        ready = ::ppoll(&input, 1, nullptr, &previous) > 0 || errno != EINTR;
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ready;
}

}  // namespace

void TerminalHost::DiscardTypeAhead() const {
    if (const int fd = ::fileno(s_.in); fd >= 0 && ::isatty(fd) == 1) ::tcflush(fd, TCIFLUSH);
}

bool TerminalHost::ReadAnswer(std::string& answer) const {
    char line[64];
    if (!WaitForInput(s_.in, s_.interruptFlag) || std::fgets(line, sizeof line, s_.in) == nullptr) return false;
    answer = line;
    return true;
}

void TerminalHost::EraseBar() const { Write("\r\033[K"); }

}  // namespace quorvex::cli
