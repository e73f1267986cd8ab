/*
 * Starts Xvfb as a Process and learns its display through -displayfd. The child keeps the write
 * end of a close-on-exec pipe open; the parent reads the digits up to a newline within 30 s.
 * display_ stays empty on timeout, read error or end of pipe, and failure() then explains why from
 * the start error or the server's error output.
 */
#include "XServer.h"

#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace quorvex::test {

XServer::XServer(WhenLastClientLeaves last) {
    int ready[2];
    // If pipe2 fails, server_ stays null, and failure() reports "no pipe".
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    // Xvfb writes the display number it took to this pipe once it listens.
    Command command;
    command.args = {"Xvfb",      "-displayfd", std::to_string(ready[1]),
                    "-screen",   "0",          "1280x800x24",
                    "-nolisten", "tcp",        last == WhenLastClientLeaves::Stay ? "-noreset" : "-terminate"};
    command.output = Sink::Nothing();
    command.keepOpen = {ready[1]};
    try {
        server_ = std::make_unique<Process>(command);
    } catch (...) {
        ::close(ready[0]);
        ::close(ready[1]);
        throw;
    }
    ::close(ready[1]);
    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (char c = 0; c != '\n';) {
        // The remaining time is computed again for each byte, so the whole read stays within 30 s.
        // For example, "99\n" gives ":99".
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd readable{ready[0], POLLIN, 0};
        if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) != 1 || ::read(ready[0], &c, 1) != 1) {
            number.clear();
            break;
        }
        if (c != '\n') number += c;
    }
    ::close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
}

XServer::~XServer() {
    if (!server_) return;
    server_->Signal(SIGTERM);
    if (!server_->Wait(std::chrono::seconds(10))) server_->Kill();
}

std::string XServer::failure() const {
    if (!server_ || !server_->started()) return "Xvfb did not start: " + (server_ ? server_->startError() : "no pipe");
    const std::string said = server_->Errors();
    return said.empty() ? "Xvfb said nothing" : "Xvfb said:\n" + said;
}

}  // namespace quorvex::test
