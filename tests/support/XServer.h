// An X server of a test's own (Xvfb), on a display number it picks itself
// among the free ones, so that tests running side by side never meet.
#pragma once

#include "Process.h"

#include <memory>
#include <string>

namespace quorvex::test {

class XServer {
public:
    // What the server does once its last client has left. A bare server
    // resets, dropping whoever connects meanwhile; the tests' own tools come
    // and go, so a server stays as it is (-noreset) unless a test asks for
    // one that ends instead (-terminate).
    enum class WhenLastClientLeaves { Stay, End };

    // Starts Xvfb (1280x800, 24 bits, no TCP) and waits until it accepts
    // clients; display() is empty when it did not within 30 s.
    explicit XServer(WhenLastClientLeaves last = WhenLastClientLeaves::Stay);
    ~XServer();  // SIGTERM, so that it removes its socket; SIGKILL after 10 s
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return display_; }  // ":N"
    // Why it did not start: what the server said, or that it is not installed.
    std::string failure() const;

private:
    std::unique_ptr<Process> server_;
    std::string display_;
};

}  // namespace quorvex::test
