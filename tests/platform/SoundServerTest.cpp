// The private sound server of the sound tests ends with the test process,
// however that process ends.
#include "platform/SoundServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>

namespace quorvex {
namespace {

using namespace std::chrono_literals;

// The wait status of `pid`, a child of this process, once it has ended; nothing after `limit`.
std::optional<int> WaitForEnd(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
}

// A process that holds a server is ended as a timeout (SIGKILL) or a failed
// assertion (SIGABRT) ends a test. This process takes in the orphaned server
// (as a subreaper), so that it can tell whether the server ended and reap it.
TEST(SoundServerTest, TheServerEndsWithTheProcessThatStartedItHoweverThatProcessEnds) {
    if (test::PrivateSoundServer::Binary().empty()) GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const int signal : {SIGKILL, SIGABRT}) {
        SCOPED_TRACE(::strsignal(signal));
        test::TempDir dir;
        const std::string pidFile = dir / "server-pid";
        test::Process holder({.args = {QUORVEX_SOUND_SERVER_HOLDER, pidFile},
                              .environment = {{"TMPDIR", dir.path()}},
                              .errors = test::Sink::Output()});
        ASSERT_TRUE(holder.started()) << holder.startError();
        pid_t server = -1;
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (server <= 0 && std::chrono::steady_clock::now() < until && !holder.Wait(20ms)) {
            try {
                server = std::stoi(test::ReadFile(pidFile));
            } catch (...) {
            }
        }
        ASSERT_GT(server, 0) << holder.Output();
        ASSERT_EQ(::kill(server, 0), 0) << "the server is not running";

        holder.Signal(signal);
        EXPECT_EQ(holder.Wait(10s).value_or(test::Ending{}).exitCode, 128 + signal);
        const std::optional<int> end = WaitForEnd(server, 10s);
        if (!end) {
            ::kill(server, SIGKILL);
            ::waitpid(server, nullptr, 0);
        }
        EXPECT_TRUE(end.has_value()) << "the server outlived the process that started it";
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
}  // namespace quorvex
