// Windows programs run by tests under wine: a wine prefix of the session's
// own (so that nothing of the user's is read or changed, and nothing is left
// in it) and one wine server kept running meanwhile, so that a program starts
// in tens of milliseconds instead of half a second.
//
// A keeper process, in a session of its own, starts the server and waits for
// the test process to end, however it ends (a timeout's SIGKILL included):
// then it stops the server with every program of the prefix, kills any
// program of the prefix still there, and removes the session's folder (the
// prefix is some hundreds of megabytes).
#pragma once

#include "Process.h"

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quorvex::test {

class WineSession {
public:
    WineSession() = default;
    ~WineSession();  // Stop()
    WineSession(const WineSession&) = delete;
    WineSession& operator=(const WineSession&) = delete;

    // Makes the session's folder under TMPDIR, starts the keeper and the
    // server, and fills the prefix (some seconds). Returns what went wrong,
    // or an empty text.
    std::string Start();
    // Ends the server and every program of the prefix and removes the folder;
    // returns what went wrong, or an empty text. Nothing once stopped.
    std::string Stop();

    bool running() const { return keeper_ > 0; }
    // The session's folder: the prefix, the server's folder, a home for wine.
    const std::string& folder() const { return folder_; }
    // `wine ARGS...` in the session, standard input empty.
    Command Wine(std::vector<std::string> args) const;
    // The environment a wine program of the session needs, set on top of the test's.
    std::map<std::string, std::optional<std::string>> Environment() const;
    // The path a Windows program of the session sees for a Linux path ("Z:\tmp\x").
    static std::string WindowsPath(const std::string& linuxPath);

private:
    std::string WaitForServer();

    std::string folder_;
    pid_t keeper_ = -1;
    int keeperPipe_ = -1;  // the test's end: the keeper stops everything once it closes
};

}  // namespace quorvex::test
