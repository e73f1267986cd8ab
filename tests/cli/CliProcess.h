// quorvex-cli run as a pipeline or a person at a terminal runs it: standard
// output to any file (a full device too), limits set by a shell first, and
// standard input and error on a pseudo-terminal that can be interrupted at the
// overwrite question. A run that outlives its deadline is killed. A layer over
// the tests' one launcher that plays the person at the terminal.
#pragma once

#include "Process.h"
#include "ToolUnderTest.h"

#include <chrono>
#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex::test {

// How to run the tool: Call({"--help"}).Output("/dev/full").
struct CliCall {
    std::vector<std::string> args;
    std::string workDir;
    std::string standardOutput;     // the file standard output goes to; empty: captured
    std::string shellFirst;         // a bash command run first in the same process ("ulimit -f 64")
    bool terminal = false;          // standard input and error on a pseudo-terminal
    int signalAtQuestion = 0;       // with `terminal`: sent once the overwrite question shows
    std::string answer;             // with `terminal`: typed once the overwrite question shows
    std::string typedAhead;         // with `terminal`: typed before the tool starts
    bool killWhileWriting = false;  // SIGKILL once the tool holds its temporary file open

    CliCall In(std::string dir) const { return With(&CliCall::workDir, std::move(dir)); }
    CliCall Output(std::string path) const { return With(&CliCall::standardOutput, std::move(path)); }
    CliCall After(std::string command) const { return With(&CliCall::shellFirst, std::move(command)); }
    CliCall AtTerminalSignalledAtQuestion(int signal) const {
        CliCall c = With(&CliCall::terminal, true);
        c.signalAtQuestion = signal;
        return c;
    }
    CliCall KilledWhileWriting() const { return With(&CliCall::killWhileWriting, true); }
    CliCall AtTerminalAnswering(std::string text) const {
        CliCall c = With(&CliCall::terminal, true);
        c.answer = std::move(text);
        return c;
    }
    CliCall TypingAhead(std::string text) const { return With(&CliCall::typedAhead, std::move(text)); }

private:
    template <typename T>
    CliCall With(T CliCall::*field, T value) const {
        CliCall c = *this;
        c.*field = std::move(value);
        return c;
    }
};

inline CliCall Call(std::vector<std::string> args) {
    CliCall c;
    c.args = std::move(args);
    return c;
}

// Whether the process holds its temporary file open: on Linux a file that has
// no name, which the system shows as "/folder/#inode (deleted)"; on Windows,
// which has no such files, a hidden ".NAME.quorvex-XXXXXXXX" beside the unit
// (wine holds it open in the program's process) once it holds a mebibyte:
// the tool marks it for deletion just after it made it, and a kill between
// the two leaves it for the next run's sweep.
inline bool WritesItsTemporaryFile(pid_t pid) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* listing = ::opendir(fds.c_str());
    if (!listing) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string fd = fds + "/" + entry->d_name;
        char target[4096];
        const ssize_t n = ::readlink(fd.c_str(), target, sizeof target);
        const std::string link(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        if (link.find("/#") != std::string::npos && link.ends_with(" (deleted)")) found = true;
        const std::string name = link.substr(link.rfind('/') + 1);
        struct stat status {};
        if (ToolIsWindows() && name.starts_with(".") && name.find(".quorvex-") != std::string::npos &&
            ::stat(fd.c_str(), &status) == 0 && status.st_size >= (1 << 20))
            found = true;
    }
    ::closedir(listing);
    return found;
}

inline ProcessResult RunCli(const CliCall& call) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    Command command;
    if (!call.shellFirst.empty()) command.args = {"bash", "-c", call.shellFirst + "; exec \"$@\"", "bash"};
    command.args.push_back(ToolPath());
    command.args.insert(command.args.end(), call.args.begin(), call.args.end());
    command.workDir = call.workDir;
    if (!call.standardOutput.empty()) command.output = Sink::File(call.standardOutput);
    if (call.terminal) {
        command.input = Input::Terminal(call.typedAhead);
        command.errors = Sink::Terminal();
    }
    Process tool(command);

    const int terminal = tool.terminal();
    std::string shown;  // what the terminal showed
    bool signalled = false;
    auto readTerminal = [&](int timeoutMs) {
        pollfd ready{terminal, POLLIN, 0};
        char buffer[4096];
        ssize_t n = 0;
        if (::poll(&ready, 1, timeoutMs) > 0 && (n = ::read(terminal, buffer, sizeof buffer)) > 0)
            shown.append(buffer, static_cast<std::size_t>(n));
        return n > 0;
    };
    std::optional<Ending> ending;
    for (;;) {
        if (terminal >= 0) {
            readTerminal(20);
            if (!signalled && shown.find("[y/N] ") != std::string::npos) {
                if (call.signalAtQuestion) tool.Signal(call.signalAtQuestion);
                if (!call.answer.empty() && ::write(terminal, call.answer.data(), call.answer.size()) !=
                                                static_cast<ssize_t>(call.answer.size()))
                    throw std::runtime_error("cannot type the answer");
                signalled = true;
            }
        }
        if (call.killWhileWriting && !signalled && WritesItsTemporaryFile(tool.pid())) {
            tool.Signal(SIGKILL);
            signalled = true;
        }
        if ((ending = tool.Wait(terminal >= 0 ? 0ms : 5ms))) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ending = tool.Kill();
            break;
        }
    }
    if (terminal >= 0) {
        while (readTerminal(0)) {
        }
    }
    ProcessResult result;
    result.exitCode = ending->exitCode;
    result.out = tool.Output();
    result.err = call.terminal ? shown : tool.Errors();
    return result;
}

}  // namespace quorvex::test
