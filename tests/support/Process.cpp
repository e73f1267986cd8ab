/*
 * Starts programs for tests and ties them to the test process. The Command constructor builds
 * every string, the argv and envp arrays and each descriptor before fork, so between fork and exec
 * the child only makes system calls: it moves the chosen descriptors to 0, 1 and 2, then execs. A
 * close-on-exec pipe carries a StartFailure record back when a child step fails, and a read of
 * zero bytes means exec worked. The second constructor forks a copy that runs a function instead.
 * Wait reaps with wait4 and caches the Ending, which Signal, Kill and the destructor check, so a
 * reaped pid is never signalled.
 */
#include "Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

// The test's own environment, copied by EnvironmentFor.
extern char** environ;

namespace quorvex::test {
namespace {

// Everything the child needs, made before fork: between fork and exec the
// child of a process with threads may only make system calls.
struct Prepared {
    // Resolved before fork, because execve itself does no PATH search.
    std::string program;
    std::vector<std::string> args, environment;
    // These point into args and environment, so those vectors must not change after the pointers
    // are taken.
    std::vector<char*> argv, envp;
    // Empty when no stream uses a terminal; the child opens the slave by this name.
    std::string terminalName;
};

// Keeps each inherited entry whose name is not in the command's map, then adds the map's set
// values, so a name mapped to nullopt is dropped entirely. Example: with HOME=/h inherited and
// {HOME: "/x", TMP: nullopt}, the result holds HOME=/x and no TMP at all.
std::vector<std::string> EnvironmentFor(const Command& command) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!command.environment.contains(text.substr(0, text.find('=')))) environment.push_back(text);
    }
    for (const auto& [name, value] : command.environment)
        if (value) environment.push_back(name + "=" + *value);
    return environment;
}

// The program's path as execvp would find it with the program's own PATH.
std::string ProgramPath(const std::string& name, const std::vector<std::string>& environment) {
    // A name with a slash is used as given; a relative one resolves against workDir, since the
    // child changes folder before execve.
    if (name.find('/') != std::string::npos) return name;
    // Used when the environment has no PATH; when there are several PATH entries, the last one
    // wins.
    std::string path = "/usr/local/bin:/usr/bin:/bin";
    for (const std::string& entry : environment)
        if (entry.starts_with("PATH=")) path = entry.substr(5);
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty element, as in "a::b", means the test's current folder, because access runs
        // here and not in the child.
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return name;  // exec fails, with ENOENT
}

// Reads errno at the moment of the call, so callers must call it before anything else can change
// errno.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

int OpenOrFail(const std::string& path, int flags) {
    // Close-on-exec keeps the descriptor from reaching other programs; the child clears it only on
    // the copies it places at 0, 1 and 2.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) Fail("cannot open " + path);
    return fd;
}

int MemoryFile(const char* name) {
    // An anonymous file in memory; what the program writes to it can be read by offset while the
    // program still runs.
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) Fail("memfd_create");
    return fd;
}

// pread from offset 0 leaves the file offset alone, so the program's writes carry on where they
// were and each call returns everything written so far. A descriptor of -1 gives an empty string,
// and a read error ends the text early.
std::string ReadAll(int fd) {
    std::string text;
    char block[65536];
    ssize_t n = 0;
    for (off_t at = 0; fd >= 0 && (n = ::pread(fd, block, sizeof block, at)) > 0; at += n)
        text.append(block, static_cast<std::size_t>(n));
    return text;
}

// Loops over partial writes and retries on EINTR; a write of zero counts as a failure, so the loop
// cannot spin.
void WriteAll(int fd, const std::string& bytes, const char* what) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail(what);
        done += static_cast<std::size_t>(n);
    }
}

// A descriptor owned until it is handed on.
struct Descriptor {
    // Closed when the holder leaves scope, so an early throw in the constructor closes whatever
    // was opened; release hands the number to a member instead.
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        const int kept = fd;
        fd = -1;
        return kept;
    }
};

// What the child reports when it cannot become the program: the step and errno.
struct StartFailure {
    int step = 0;  // 1: parent already gone, 2: terminal, 3: streams, 4: folder, 5: exec
    // errno at the failing step, taken before _exit.
    int error = 0;
};

// One small write of the whole record, then _exit, which skips the test's atexit handlers and
// stdio flushing.
[[noreturn]] void ChildFails(int report, int step, int exitCode) {
    const StartFailure failure{step, errno};
    (void)!::write(report, &failure, sizeof failure);
    ::_exit(exitCode);
}

// Puts `from` at `to` in the child, to survive exec.
bool Place(int from, int to) {
    if (from == to) return ::fcntl(to, F_SETFD, 0) == 0;
    // dup2 gives the new number without close-on-exec, so it survives exec.
    return ::dup2(from, to) == to;
}

}  // namespace

Process::Process(const Command& command) {
    // args[0] names the program, so an empty args cannot start anything.
    if (command.args.empty()) throw std::invalid_argument("no program to run");
    Prepared p;
    p.args = command.args;
    p.environment = EnvironmentFor(command);
    p.program = ProgramPath(p.args[0], p.environment);
    for (std::string& a : p.args) p.argv.push_back(a.data());
    p.argv.push_back(nullptr);
    for (std::string& e : p.environment) p.envp.push_back(e.data());
    p.envp.push_back(nullptr);

    // Closed when the constructor returns or throws unless released. The child never returns, so
    // its copies live until exec or _exit.
    Descriptor in, out, err, terminal;
    if (command.input.from() == Input::From::Terminal || command.output.to() == Sink::To::Terminal ||
        command.errors.to() == Sink::To::Terminal) {
        // One pseudo-terminal serves every stream that asks for one; O_NOCTTY keeps it from
        // becoming the test's controlling terminal.
        terminal.fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal.fd < 0 || ::grantpt(terminal.fd) != 0 || ::unlockpt(terminal.fd) != 0) Fail("no pseudo-terminal");
        p.terminalName = ::ptsname(terminal.fd);
        // Writes input.text() to the master side before the program starts; with Input::Terminal
        // this is the typed-ahead text, which then waits for the program's first read.
        WriteAll(terminal.fd, command.input.text(), "cannot type ahead");
    }
    switch (command.input.from()) {
        case Input::From::Nothing: in.fd = OpenOrFail("/dev/null", O_RDONLY); break;
        case Input::From::File: in.fd = OpenOrFail(command.input.text(), O_RDONLY); break;
        // Copied into a memory file and rewound, so the program reads any bytes, NUL included,
        // from the start of a regular file.
        case Input::From::Text:
            in.fd = MemoryFile("standard-input");
            WriteAll(in.fd, command.input.text(), "cannot write standard input");
            if (::lseek(in.fd, 0, SEEK_SET) != 0) Fail("lseek");
            break;
        // The descriptor comes from the terminal, which the child opens after fork.
        case Input::From::Terminal: break;
    }
    // Only Memory, Nothing and File open something here; Terminal and Output are resolved in the
    // child from tty and the output descriptor.
    auto open = [](const Sink& sink, const char* name, Descriptor& fd) {
        switch (sink.to()) {
            case Sink::To::Memory: fd.fd = MemoryFile(name); break;
            case Sink::To::Nothing: fd.fd = OpenOrFail("/dev/null", O_WRONLY); break;
            case Sink::To::File:
                fd.fd = OpenOrFail(sink.path(), O_WRONLY | O_CREAT | (sink.append() ? O_APPEND : O_TRUNC));
                break;
            case Sink::To::Terminal:
            case Sink::To::Output: break;
        }
    };
    // Only errors may follow output.
    if (command.output.to() == Sink::To::Output) throw std::invalid_argument("output cannot go to itself");
    open(command.output, "standard-output", out);
    open(command.errors, "standard-error", err);
    for (int fd : command.keepOpen)
        if (fd <= 2) throw std::invalid_argument("standard streams are set by input, output and errors");

    // Both ends are close-on-exec. A successful execve closes the child's write end, so the parent
    // reads 0 bytes; every failing step writes a StartFailure first.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) Fail("pipe2");
    // Taken before fork so the child can tell whether the parent had already died before
    // PR_SET_PDEATHSIG took effect.
    const pid_t parent = ::getpid();
    const bool terminalIn = command.input.from() == Input::From::Terminal;
    const bool terminalOut = command.output.to() == Sink::To::Terminal;
    const bool terminalErr = command.errors.to() == Sink::To::Terminal;
    const bool errorsToOutput = command.errors.to() == Sink::To::Output;
    const pid_t pid = ::fork();
    if (pid < 0) {
        // Saved because close may change errno, which Fail reports.
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        errno = error;
        Fail("fork");
    }
    if (pid == 0) {
        ::close(report[0]);
        // Ends with the test however the test ends, instead of living on with parent 1.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ChildFails(report[1], 1, 127);
        int tty = -1;
        if (!p.terminalName.empty()) {
            // A session of its own, where the first terminal opened is the controlling one.
            if (::setsid() < 0 || (tty = ::open(p.terminalName.c_str(), O_RDWR)) < 0) ChildFails(report[1], 2, 125);
        }
        // With errors sent to output, errFd is outFd, which is tty when output is a terminal.
        const int inFd = terminalIn ? tty : in.fd;
        const int outFd = terminalOut ? tty : out.fd;
        const int errFd = terminalErr ? tty : errorsToOutput ? outFd : err.fd;
        // Out of the way of 0, 1 and 2 first, so that placing one cannot overwrite another.
        const int high[3] = {::fcntl(inFd, F_DUPFD_CLOEXEC, 3), ::fcntl(outFd, F_DUPFD_CLOEXEC, 3),
                             ::fcntl(errFd, F_DUPFD_CLOEXEC, 3)};
        // Each placed stream loses close-on-exec, while the high copies keep it and go at exec.
        // When errFd equals outFd, 1 and 2 share one open file and one offset, so the writes
        // interleave in order.
        for (int i = 0; i < 3; ++i)
            if (high[i] < 0 || !Place(high[i], i)) ChildFails(report[1], 3, 125);
        if (!command.workDir.empty() && ::chdir(command.workDir.c_str()) != 0) ChildFails(report[1], 4, 126);
        // Every other descriptor goes at exec; the report pipe too, which tells the parent that exec worked.
        if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) ChildFails(report[1], 3, 125);
        // Clears the flag that close_range just set, so each kept descriptor reaches the program
        // at its own number; a number that is not open fails with step 3.
        for (int fd : command.keepOpen)
            if (::fcntl(fd, F_SETFD, 0) != 0) ChildFails(report[1], 3, 125);
        ::execve(p.program.c_str(), p.argv.data(), p.envp.data());
        // execve returns only when it fails.
        ChildFails(report[1], 5, 127);
    }
    ::close(report[1]);
    pid_ = pid;
    // pidfd_open can fail and leave -1; Wait then falls back to short sleeps.
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    StartFailure failure;
    ssize_t got;
    // Blocks until exec closes the write end (0 bytes) or the child writes its record; EINTR
    // retries.
    while ((got = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // Any bytes, or a read error, mean the child did not reach the program.
    started_ = got == 0;
    if (!started_) {
        static const char* const steps[] = {"",
                                            "the test ended",
                                            "cannot open the terminal",
                                            "cannot set the standard streams",
                                            "cannot enter the working folder",
                                            "cannot run the program"};
        // A short read or an unknown step is reported as an exec failure.
        const bool told = got == static_cast<ssize_t>(sizeof failure) && failure.step >= 1 && failure.step <= 5;
        const int step = told ? failure.step : 5;
        startError_ = std::string(steps[step]) + ": " + std::strerror(failure.error);
    }
    // Only Memory sinks are kept; files and /dev/null close with their Descriptor, since the child
    // holds its own copies.
    if (command.output.to() == Sink::To::Memory) output_ = out.release();
    if (command.errors.to() == Sink::To::Memory) errors_ = err.release();
    // -1 when no stream uses a terminal.
    terminal_ = terminal.release();
}

Process::Process(const std::function<int()>& work) {
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        int code = 127;
        // The same parent-death guard as the Command constructor; if the parent is already gone,
        // work never runs and the code stays 127.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent) {
            try {
                code = work();
            } catch (...) {
                code = 125;
            }
        }
        // Never back into the test runner, nor through the test's exit handlers.
        ::_exit(code);
    }
    pid_ = pid;
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // There is no exec to report on, so the copy counts as started at once.
    started_ = true;
}

Process::~Process() {
    // Kill waits until the child is reaped, so the pid is reaped before the descriptors close.
    if (pid_ > 0 && !ending_) Kill();
    for (int fd : {pidFd_, output_, errors_, terminal_})
        if (fd >= 0) ::close(fd);
}

std::optional<Ending> Process::Wait(std::chrono::milliseconds limit) {
    // A cached ending is returned again, since wait4 on a reaped pid would fail.
    if (ending_ || pid_ <= 0) return ending_;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        rusage used{};
        // WNOHANG returns 0 while the child runs; rusage gives the processor time of that child
        // alone.
        const pid_t done = ::wait4(pid_, &status, WNOHANG, &used);
        if (done == pid_) {
            Ending ending;
            ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            // Follows the shell: SIGTERM (15) gives 128 + 15 = 143, which only the signal field
            // tells apart from an exit with 143.
            ending.exitCode = ending.signal ? 128 + ending.signal : WEXITSTATUS(status);
            // User plus system time; for example, 1 s 600000 µs user and 0 s 500000 µs system give
            // 1 + 1.1 = 2.1.
            processorSeconds_ = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                                static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
            ending_ = ending;
            return ending_;
        }
        if (done < 0 && errno != EINTR) throw std::runtime_error("wait4: " + std::string(std::strerror(errno)));
        using std::chrono::duration_cast, std::chrono::milliseconds;
        const milliseconds left = duration_cast<milliseconds>(until - std::chrono::steady_clock::now());
        // Checked after wait4, so a zero limit still reports an ending that is already there.
        if (left.count() <= 0) return std::nullopt;
        if (pidFd_ >= 0) {
            pollfd ended{pidFd_, POLLIN, 0};
            ::poll(&ended, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        } else {
            // Without a pidfd, the loop checks every 2 ms.
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(2)));
        }
    }
}

void Process::Signal(int number) {
    // Once reaped, the pid could name some other process, so nothing is sent.
    if (pid_ > 0 && !ending_) ::kill(pid_, number);
}

Ending Process::Kill() {
    Signal(SIGKILL);
    std::optional<Ending> ending;
    // Repeats 60-second waits until the SIGKILLed child is reaped.
    while (!(ending = Wait(std::chrono::seconds(60)))) {
    }
    return *ending;
}

std::string Process::Output() const { return ReadAll(output_); }

std::string Process::Errors() const { return ReadAll(errors_); }

// The pipe carries the string that work returns; the copy exits 0 once all of it is written, or 4
// when a write fails.
ProcessResult RunInChild(const std::function<std::string()>& work, std::chrono::seconds deadline) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) Fail("pipe2");
    Process child([&] {
        ::close(channel[0]);
        const std::string report = work();
        for (std::size_t told = 0; told < report.size();) {
            const ssize_t n = ::write(channel[1], report.data() + told, report.size() - told);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return 4;
            told += static_cast<std::size_t>(n);
        }
        return 0;
    });
    ::close(channel[1]);
    const auto until = std::chrono::steady_clock::now() + deadline;
    ProcessResult result;
    for (;;) {
        using std::chrono::duration_cast, std::chrono::milliseconds;
        const milliseconds left = duration_cast<milliseconds>(until - std::chrono::steady_clock::now());
        pollfd readable{channel[0], POLLIN, 0};
        // Reads until end of file or the deadline; once the deadline has passed, poll is skipped
        // and reading stops.
        const int ready = left.count() <= 0 ? 0 : ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char block[4096];
        const ssize_t n = ::read(channel[0], block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.out.append(block, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    using std::chrono::duration_cast, std::chrono::milliseconds;
    // Gets whatever time is left, at least 0. Example: with a 1 s deadline already spent, Wait(0)
    // checks once, and a copy still running is killed and noted in err.
    std::optional<Ending> ending =
        child.Wait(std::max(milliseconds(0), duration_cast<milliseconds>(until - std::chrono::steady_clock::now())));
    if (!ending) {
        ending = child.Kill();
        result.err = "[the child was killed: still running after " + std::to_string(deadline.count()) + " s]\n";
    }
    result.exitCode = ending->exitCode;
    return result;
}

ProcessResult RunToEnd(const Command& command, std::chrono::seconds deadline) {
    Process process(command);
    std::optional<Ending> ending = process.Wait(deadline);
    ProcessResult result;
    // Read before any kill, so the deadline note comes after what the program wrote to errors.
    result.err = process.Errors();
    if (!ending) {
        ending = process.Kill();
        result.err +=
            "\n[" + command.args[0] + " was killed: still running after " + std::to_string(deadline.count()) + " s]\n";
    }
    result.exitCode = ending->exitCode;
    result.out = process.Output();
    return result;
}

}  // namespace quorvex::test
