// quorvex-cli run as a pipeline or a person at a terminal runs it: standard
// output to any file (a full device too), limits set by a shell first, and
// standard input and error on a pseudo-terminal that can be interrupted at the
// overwrite question. A run that outlives its deadline is killed.
#pragma once

#include "TestFiles.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvex::test {

// How to run the tool: Call({"--help"}).Output("/dev/full").
struct CliCall {
    std::vector<std::string> args;
    std::string workDir;
    std::string standardOutput;  // the file standard output goes to; empty: captured
    std::string shellFirst;      // a bash command run first in the same process ("ulimit -f 64")
    bool terminal = false;       // standard input and error on a pseudo-terminal
    int signalAtQuestion = 0;    // with `terminal`: sent once the overwrite question shows
    std::string answer;          // with `terminal`: typed once the overwrite question shows
    std::string typedAhead;      // with `terminal`: typed before the tool starts
    bool killWhileWriting = false;  // SIGKILL once the tool holds a file without a name open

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

// Whether the process holds open a file that has no name: the system shows
// its link as "/folder/#inode (deleted)".
inline bool WritesAFileWithoutName(pid_t pid) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* listing = ::opendir(fds.c_str());
    if (!listing) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(listing)) {
        char target[4096];
        const ssize_t n = ::readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target);
        const std::string link(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        if (link.find("/#") != std::string::npos && link.ends_with(" (deleted)")) found = true;
    }
    ::closedir(listing);
    return found;
}

inline ProcessResult RunCli(const CliCall& call) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    TempDir io;
    const std::string outPath = call.standardOutput.empty() ? io / "out" : call.standardOutput;
    const std::string errPath = io / "err";
    int terminal = -1;
    std::string terminalName;
    if (call.terminal) {
        terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
            throw std::runtime_error("no pseudo-terminal");
        terminalName = ::ptsname(terminal);
        if (!call.typedAhead.empty() &&
            ::write(terminal, call.typedAhead.data(), call.typedAhead.size()) != static_cast<ssize_t>(call.typedAhead.size()))
            throw std::runtime_error("cannot type ahead");
    }
    std::vector<std::string> args;
    if (!call.shellFirst.empty()) args = {"bash", "-c", call.shellFirst + "; exec \"$@\"", "bash"};
    args.push_back(QUORVEX_CLI_PATH);
    args.insert(args.end(), call.args.begin(), call.args.end());

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int in, err;
        if (call.terminal) {
            ::setsid();
            in = err = ::open(terminalName.c_str(), O_RDWR);  // also the controlling terminal
        } else {
            in = ::open("/dev/null", O_RDONLY);
            err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || err < 0 || out < 0) ::_exit(125);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (!call.workDir.empty() && ::chdir(call.workDir.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }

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
    int status = 0;
    for (;;) {
        if (terminal >= 0) {
            readTerminal(20);
            if (!signalled && shown.find("[y/N] ") != std::string::npos) {
                if (call.signalAtQuestion) ::kill(pid, call.signalAtQuestion);
                if (!call.answer.empty() &&
                    ::write(terminal, call.answer.data(), call.answer.size()) != static_cast<ssize_t>(call.answer.size()))
                    throw std::runtime_error("cannot type the answer");
                signalled = true;
            }
        } else {
            ::poll(nullptr, 0, 5);
        }
        if (call.killWhileWriting && !signalled && WritesAFileWithoutName(pid)) {
            ::kill(pid, SIGKILL);
            signalled = true;
        }
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
    }
    if (terminal >= 0) {
        while (readTerminal(0)) {
        }
        ::close(terminal);
    }
    ProcessResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (call.standardOutput.empty()) result.out = ReadFile(outPath);
    result.err = call.terminal ? shown : ReadFile(errPath);
    return result;
}

}  // namespace quorvex::test
