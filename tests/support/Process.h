// The one way tests start a program: its arguments, environment, folder and
// standard streams chosen up front; a program that outlives the test (a
// timeout's SIGKILL, a crash) is killed with it, and one still running when
// its Process goes is killed and reaped.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quorvex::test {

// Where standard input comes from.
class Input {
public:
    enum class From { Nothing, Text, File, Terminal };

    Input() {}  // /dev/null
    static Input Nothing() { return {}; }
    // A regular file that holds `bytes`.
    static Input Text(std::string bytes) { return {From::Text, std::move(bytes)}; }
    static Input File(std::string path) { return {From::File, std::move(path)}; }
    // A pseudo-terminal that becomes the program's controlling terminal
    // (the program leads a session of its own); Process::terminal() is the
    // other side, where the test reads what it shows and types.
    static Input Terminal(std::string typedAhead = "") { return {From::Terminal, std::move(typedAhead)}; }

    From from() const { return from_; }
    // Text: the bytes; File: the path; Terminal: what is typed before the program starts.
    const std::string& text() const { return text_; }

private:
    Input(From from, std::string text) : from_(from), text_(std::move(text)) {}
    From from_ = From::Nothing;
    std::string text_;
};

// Where standard output or standard error goes.
class Sink {
public:
    enum class To { Memory, Nothing, File, Terminal, Output };

    Sink() {}  // a regular file in memory, readable while the program runs
    static Sink Memory() { return {}; }
    static Sink Nothing() { return {To::Nothing, {}, false}; }  // /dev/null
    // Created (mode 0600) or emptied first unless `append`.
    static Sink File(std::string path, bool append = false) { return {To::File, std::move(path), append}; }
    static Sink Terminal() { return {To::Terminal, {}, false}; }  // with Input::Terminal
    static Sink Output() { return {To::Output, {}, false}; }      // errors only: where output goes

    To to() const { return to_; }
    const std::string& path() const { return path_; }
    bool append() const { return append_; }

private:
    Sink(To to, std::string path, bool append) : to_(to), path_(std::move(path)), append_(append) {}
    To to_ = To::Memory;
    std::string path_;
    bool append_ = false;
};

// How to start a program. (The empty braces let a designated initializer
// leave fields out without a warning from GCC 12.)
struct Command {
    std::vector<std::string> args{};  // args[0] is looked up in PATH unless it names a path
    // Set on top of the test's own environment; nullopt removes a variable.
    std::map<std::string, std::optional<std::string>> environment{};
    std::string workDir{};  // empty: the test's own
    Input input{};
    Sink output{};
    Sink errors{};
    // Descriptors passed on at the same numbers; every other one above
    // standard error is closed, so that the program has only what it is
    // meant to have (descriptors of the test runner count against limits).
    std::vector<int> keepOpen{};
};

// How a program ended.
struct Ending {
    int exitCode = -1;  // 128 + the signal when a signal ended it
    int signal = 0;     // the signal that ended it; 0 when it exited
};

// A running program. Start it from the thread that outlives it (the test's
// main thread): the kernel sends the parent-death signal when the thread
// that started it ends.
class Process {
public:
    // Throws std::runtime_error when it cannot be set up (no pseudo-terminal,
    // an output file that cannot be opened, no fork). A program that cannot be
    // run at all ends at once with exit code 127, as in a shell, and started()
    // is false.
    explicit Process(const Command& command);
    // A copy of the test process (fork without exec) that runs `work` and
    // exits with what it returns (125 when it throws): for work that must
    // run in a process of its own, as another user, under other limits, or
    // to be killed halfway. It reports back through descriptors of its own.
    explicit Process(const std::function<int()>& work);
    ~Process();  // kills (SIGKILL) and reaps the program if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return started_; }
    // Why it did not start: the system's reason for the failed exec.
    const std::string& startError() const { return startError_; }

    // The ending once the program has ended; nullopt while it still runs after
    // `limit` (0: whether it has ended now).
    std::optional<Ending> Wait(std::chrono::milliseconds limit);
    void Signal(int number);  // nothing once it has ended
    Ending Kill();            // SIGKILL, and waits for the end

    // What went to memory so far (Sink::Memory; errors sent to output are in Output()).
    std::string Output() const;
    std::string Errors() const;
    // The test's side of the pseudo-terminal (Input::Terminal); -1 without one.
    int terminal() const { return terminal_; }
    // Processor time the program used, user and system, once it has ended.
    double ProcessorSeconds() const { return processorSeconds_; }

private:
    pid_t pid_ = -1;
    int pidFd_ = -1;  // readable once the program ends
    bool started_ = false;
    std::string startError_;
    std::optional<Ending> ending_;
    double processorSeconds_ = 0;
    int output_ = -1, errors_ = -1, terminal_ = -1;
};

// What a program that ran to its end did.
struct ProcessResult {
    int exitCode = -1;  // 128 + signal when killed
    std::string out;    // what went to memory (Sink::Memory)
    std::string err;
};

// Runs `work` in a copy of the test process (see Process) to its end; `out`
// is what `work` returned, and the exit code 0 once that is told (4 when it
// could not be). One still running after `deadline` is killed; `err` then says so.
ProcessResult RunInChild(const std::function<std::string()>& work,
                         std::chrono::seconds deadline = std::chrono::seconds(100));

// Runs a program to its end. One still running after `deadline` is killed;
// its standard error then ends with a line that says so.
ProcessResult RunToEnd(const Command& command, std::chrono::seconds deadline = std::chrono::seconds(100));

// RunToEnd for the common case: a program and its arguments, in `workDir`.
inline ProcessResult RunProcess(const std::vector<std::string>& args, const std::string& workDir = "") {
    return RunToEnd({.args = args, .workDir = workDir});
}

}  // namespace quorvex::test
