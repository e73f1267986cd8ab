// Windows programs run under wine in a prefix of the test's own, with one
// wine server kept running meanwhile (a program then starts in tens of
// milliseconds). A keeper process in a session of its own stops the server
// with every program of the prefix, and removes the prefix, once the test
// process ends, however it ends (a timeout's SIGKILL included).
#pragma once

#include "Process.h"

#include <string>
#include <vector>

namespace quorvex::test {

class PrivateWine {
public:
    PrivateWine() = default;
    ~PrivateWine() { Stop(); }
    PrivateWine(const PrivateWine&) = delete;
    PrivateWine& operator=(const PrivateWine&) = delete;

    // Starts the keeper and the server and fills the prefix; returns what
    // went wrong, or an empty text.
    std::string Start();
    // Ends the server, the prefix's programs and the prefix (also done by the keeper on its own).
    void Stop();
    // `wine ARGS...` in the prefix.
    Command Wine(std::vector<std::string> args) const;
    // The path a Windows program sees for a Linux path ("Z:\tmp\x").
    static std::string WindowsPath(const std::string& linuxPath);

private:
    std::string folder_;
    int keeperPipe_ = -1;  // the keeper stops everything once this closes
    int keeperDone_ = -1;  // ends when the keeper is done
};

}  // namespace quorvex::test
