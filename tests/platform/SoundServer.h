// For the sound tests: a private sound server (Debian's pulseaudio with one
// null output) that the test starts and ends itself. Nothing of the user's own
// sound setup is used.
#pragma once

#include "Process.h"
#include "TestFiles.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quorvex::test {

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
    std::unique_ptr<Process> server_;
    bool running_ = false;
};

}  // namespace quorvex::test
