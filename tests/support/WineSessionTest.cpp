// The wine session: a Windows program runs in it, and when the test process
// ends without a word (SIGKILL, as a test runner's timeout sends), no program
// of its prefix is left and its folder is gone.
#include "Process.h"
#include "TestFiles.h"
#include "WineSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/stat.h>

namespace quorvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The processes whose environment names this prefix: the server and every
// program of the prefix.
std::vector<std::string> ProgramsOf(const std::string& prefix) {
    const test::ProcessResult found =
        test::RunToEnd({.args = {"bash", "-c", "grep -lzxF \"WINEPREFIX=$1\" /proc/[0-9]*/environ 2>/dev/null; true",
                                 "bash", prefix}});
    std::vector<std::string> programs;
    std::string line;
    for (char c : found.out) {
        if (c != '\n') {
            line += c;
        } else {
            programs.push_back(line);
            line.clear();
        }
    }
    return programs;
}

TEST(WineSessionTest, ProgramsRunAndNothingOutlivesAKilledTest) {
    test::TempDir dir;
    // The killed "test": a copy of this process that starts a session, runs a
    // Windows program in it, tells its folder and waits to be killed.
    test::Process killed([&]() -> int {
        test::WineSession wine;
        if (const std::string failure = wine.Start(); !failure.empty()) {
            test::WriteFile(dir / "failure", failure);
            return 1;
        }
        test::Command echo = wine.Wine({"cmd", "/c", "echo", "from", "Windows"});
        const test::ProcessResult ran = test::RunToEnd(echo, 60s);
        test::WriteFile(dir / "ran", ran.out);
        test::WriteFile(dir / "folder.new", wine.folder());
        fs::rename(dir / "folder.new", dir / "folder");
        for (;;) std::this_thread::sleep_for(1s);
    });
    ASSERT_TRUE(killed.started());
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!fs::exists(dir / "folder") && !killed.Wait(0ms) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(dir / "folder")) << (fs::exists(dir / "failure") ? test::ReadFile(dir / "failure") : "");
    EXPECT_EQ(test::ReadFile(dir / "ran"), "from Windows\r\n");
    const std::string folder = test::ReadFile(dir / "folder");
    const std::string prefix = folder + "/prefix";
    ASSERT_GE(ProgramsOf(prefix).size(), 2u) << "the server and the prefix's services run";

    killed.Kill();
    const auto ended = std::chrono::steady_clock::now() + 60s;
    while ((!ProgramsOf(prefix).empty() || fs::exists(folder)) && std::chrono::steady_clock::now() < ended)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ProgramsOf(prefix), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace quorvex
