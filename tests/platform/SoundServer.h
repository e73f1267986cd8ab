// For the sound tests: child processes with an environment of their own, and
// a private sound server (Debian's pulseaudio with one null output) that the
// test starts and ends itself. Nothing of the user's own sound setup is used.
#pragma once

#include "TestFiles.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quorvex::test {

// The calling process's environment with some variables set to new values.
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes);

// A program started with its output (both streams) going to one file. It is
// killed when the process that started it ends, however that ends; start it
// from the main thread, as the kernel ties that to the thread that starts it.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                 const std::string& outputPath);
    ~ChildProcess();  // a child still running is killed and reaped
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The exit code (128 + signal when killed) once ended; nullopt while it
    // still runs after `timeout`.
    std::optional<int> waitFor(std::chrono::milliseconds timeout);
    void signal(int number);

private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

class PrivateSoundServer {
public:
    // The server's program; empty when it is not installed.
    static std::string Binary();

    PrivateSoundServer();   // starts the server and waits until it answers
    ~PrivateSoundServer();  // ends it
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool running() const { return running_; }
    // The server's process.
    pid_t pid() const { return server_ ? server_->pid() : -1; }
    // Why it is not running: the server's own output.
    std::string failure() const;
    // What a client sets to reach this server and no other.
    std::map<std::string, std::string> ClientEnvironment() const;
    // A held output plays nothing out, so every stream stays open however
    // short its clip, until the output is released.
    bool HoldOutput(bool hold) const;
    // The playback streams open on the server now: index -> sample format
    // as the server sees it (such as "u8 1ch 11025Hz").
    std::map<int, std::string> Streams() const;

private:
    std::optional<std::string> Control(const std::vector<std::string>& args) const;

    TempDir dir_;
    std::unique_ptr<ChildProcess> server_;
    bool running_ = false;
};

}  // namespace quorvex::test
