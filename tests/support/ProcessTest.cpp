// The tests' launcher and X server: what a program gets, what comes back,
// and that nothing it starts outlives the test.
#include "Process.h"
#include "TestFiles.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvex {
namespace {

using namespace std::chrono_literals;
using test::Command;
using test::Input;
using test::Sink;

// Each case runs through RunToEnd with memory sinks unless it names another, so out and err are
// exactly what the program wrote there.
TEST(ProcessTest, WhatTheProgramGetsAndWhatComesBack) {
    test::TempDir dir;
    test::WriteFile(dir / "input", "from a file");
    test::WriteFile(dir / "appended", "before ");
    ::setenv("QUORVEX_PROCESS_TEST_REMOVED", "still here", 1);
    const struct Case {
        const char* what;
        Command command;
        int exitCode;
        std::string out, err;
    } cases[] = {
        {"both streams and the exit code",
         {.args = {"sh", "-c", "printf out; printf err >&2; exit 3"}},
         3,
         "out",
         "err"},
        {"input from nothing", {.args = {"sh", "-c", "cat; echo end"}}, 0, "end\n", ""},
        {"input from text",
         {.args = {"cat"}, .input = Input::Text(std::string("a\0b", 3))},
         0,
         std::string("a\0b", 3),
         ""},
        {"input from a file", {.args = {"cat"}, .input = Input::File(dir / "input")}, 0, "from a file", ""},
        {"a variable set and one removed",
         {.args = {"sh", "-c", "printf '%s|%s' \"$QUORVEX_A\" \"${QUORVEX_PROCESS_TEST_REMOVED-unset}\""},
          .environment = {{"QUORVEX_A", "1"}, {"QUORVEX_PROCESS_TEST_REMOVED", std::nullopt}}},
         0,
         "1|unset",
         ""},
        {"the working folder",
         {.args = {"pwd", "-P"}, .workDir = dir.path()},
         0,
         std::filesystem::canonical(dir.path()).string() + "\n",
         ""},
        {"errors sent after the output",
         {.args = {"sh", "-c", "printf a; printf b >&2; printf c"}, .errors = Sink::Output()},
         0,
         "abc",
         ""},
        {"output appended to a file",
         {.args = {"printf", "after"}, .output = Sink::File(dir / "appended", true)},
         0,
         "",
         ""},
        {"ended by a signal", {.args = {"sh", "-c", "kill -TERM $$"}}, 128 + SIGTERM, "", ""},
        {"a program that is not there", {.args = {"quorvex-no-such-program"}}, 127, "", ""},
    };
    for (const Case& c : cases) {
        // Names the failing case in every failure inside the loop.
        SCOPED_TRACE(c.what);
        const test::ProcessResult run = test::RunToEnd(c.command);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
    // The append case writes nothing to memory; the file shows the old bytes kept and the new ones
    // added after them.
    EXPECT_EQ(test::ReadFile(dir / "appended"), "before after");
    ::unsetenv("QUORVEX_PROCESS_TEST_REMOVED");
}

TEST(ProcessTest, ASignalsEndIsToldApartFromAnExitWithTheSameCode) {
    // Both end with 143: the shell killed by SIGTERM gives 128 + 15, and the other exits with 143
    // itself; only signal tells them apart.
    test::Process signalled({.args = {"sh", "-c", "kill -TERM $$"}});
    test::Process exited({.args = {"sh", "-c", "exit 143"}});
    const std::optional<test::Ending> a = signalled.Wait(30s), b = exited.Wait(30s);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->exitCode, 143);
    EXPECT_EQ(a->signal, SIGTERM);
    EXPECT_EQ(b->exitCode, 143);
    EXPECT_EQ(b->signal, 0);
}

TEST(ProcessTest, AProgramThatCannotRunSaysWhy) {
    test::Process missing({.args = {"quorvex-no-such-program"}});
    EXPECT_FALSE(missing.started());
    // execve's ENOENT, since no folder in PATH held the name.
    EXPECT_NE(missing.startError().find("No such file or directory"), std::string::npos) << missing.startError();
    const std::optional<test::Ending> end = missing.Wait(30s);
    ASSERT_TRUE(end);
    // The child exits with 127 after reporting step 5.
    EXPECT_EQ(end->exitCode, 127);
}

// Only the standard streams and the descriptors asked for reach the program.
TEST(ProcessTest, OnlyTheDescriptorsAskedForArePassedOn) {
    // kept has close-on-exec, so only keepOpen carries it into the program; other has no flag, so
    // only close_range keeps it out.
    int kept[2], other[2];
    ASSERT_EQ(::pipe2(kept, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe(other), 0);  // inheritable, as the test runner's own may be
    const std::string script =
        "echo kept >&" + std::to_string(kept[1]) + " && echo other >&" + std::to_string(other[1]);
    const test::ProcessResult run = test::RunToEnd({.args = {"sh", "-c", script}, .keepOpen = {kept[1]}});
    ::close(kept[1]);
    ::close(other[1]);
    char buffer[16] = {};
    // The 5 bytes "kept\n" came through the kept descriptor.
    EXPECT_EQ(::read(kept[0], buffer, sizeof buffer - 1), 5);
    EXPECT_STREQ(buffer, "kept\n");
    // The second echo fails on a closed descriptor, and since it is last in the && chain, sh -c
    // ends non-zero.
    EXPECT_NE(run.exitCode, 0) << "the descriptor not asked for reached the program";
    // With the write ends closed here and none held by the program, the read sees end of file.
    EXPECT_EQ(::read(other[0], buffer, sizeof buffer), 0);
    ::close(kept[0]);
    ::close(other[0]);
}

TEST(ProcessTest, ATerminalBecomesTheProgramsOwnWithTheTypedAheadWaitingOnIt) {
    // Input and output share the terminal; errors stay in memory.
    test::Process program({.args = {"sh", "-c", "read line; echo \"read $line\"; tty"},
                           .input = Input::Terminal("typed\n"),
                           .output = Sink::Terminal()});
    std::string shown;
    char buffer[256];
    // Reads the master until read returns 0 or fails, which on Linux comes once every slave
    // descriptor is closed.
    for (ssize_t n; (n = ::read(program.terminal(), buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    const std::optional<test::Ending> end = program.Wait(30s);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exitCode, 0) << shown;
    // The terminal turns the echoed newline into \r\n, and tty prints the slave's /dev/pts name,
    // which shows it is the program's own terminal.
    EXPECT_NE(shown.find("read typed\r\n/dev/pts/"), std::string::npos) << shown;
}

TEST(ProcessTest, AProgramThatOutlivesItsDeadlineIsKilled) {
    const auto start = std::chrono::steady_clock::now();
    // A one-second deadline against sleep 60; the 30-second bound shows the kill did not wait for
    // sleep to finish.
    const test::ProcessResult run = test::RunToEnd({.args = {"sleep", "60"}}, 1s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_EQ(run.exitCode, 128 + SIGKILL);
    // The note names args[0].
    EXPECT_NE(run.err.find("sleep was killed: still running after 1 s"), std::string::npos) << run.err;
}

TEST(ProcessTest, AProgramStillRunningIsKilledWithItsProcessObject) {
    pid_t pid = -1;
    {
        test::Process program({.args = {"sleep", "60"}});
        pid = program.pid();
        // With 0 ms, Wait checks once without waiting.
        ASSERT_FALSE(program.Wait(0ms));
    }
    // kill with signal 0 only tests whether the pid exists; a zombie would still pass, so -1 shows
    // the program was both killed and reaped.
    EXPECT_EQ(::kill(pid, 0), -1) << "still there after its Process went";
}

// A test killed outright (its timeout) runs no destructor: the program is
// killed by the system when the test process ends. The test process here is
// a copy, and this process takes in the orphaned program to see it end.
TEST(ProcessTest, AProgramEndsWithTheTestThatStartedItHoweverThatEnds) {
    // As subreaper, this process becomes the parent of the orphaned sleep, so waitpid below can
    // reap it.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    // The copy plays the test: it starts sleep, reports its pid and waits until it is killed, so
    // its destructors never run.
    test::Process killedTest([&] {
        test::Process program({.args = {"sleep", "60"}});
        const pid_t pid = program.pid();
        if (::write(report[1], &pid, sizeof pid) != sizeof pid) return 1;
        for (;;) ::pause();
    });
    ::close(report[1]);
    pid_t program = -1;
    ASSERT_EQ(::read(report[0], &program, sizeof program), static_cast<ssize_t>(sizeof program));
    ::close(report[0]);
    // SIGKILL on the copy skips Process's destructor, leaving only the parent-death signal to end
    // sleep.
    EXPECT_EQ(killedTest.Kill().signal, SIGKILL);
    int status = 0;
    pid_t reaped = 0;
    // Polls for up to 10 s in 5 ms steps.
    for (auto until = std::chrono::steady_clock::now() + 10s; reaped == 0 && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(5ms))
        reaped = ::waitpid(program, &status, WNOHANG);
    // Ends a surviving sleep before the assertions fail, so it does not outlive this test either.
    if (reaped == 0) {
        ::kill(program, SIGKILL);
        ::waitpid(program, nullptr, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(reaped, program) << "the program outlived the test that started it";
    // Ended by SIGKILL and not by sleep's own exit, which shows the parent-death signal ended it.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

TEST(ProcessTest, WorkInACopyOfTheTestReportsBackOrIsKilledAtItsDeadline) {
    const test::ProcessResult told =
        test::RunInChild([] { return std::string("from the copy ") + std::to_string(::getpid()); });
    EXPECT_EQ(told.exitCode, 0);
    EXPECT_TRUE(told.out.starts_with("from the copy ")) << told.out;
    // The pid written differs from this process's own, so the work ran in the copy.
    EXPECT_NE(told.out, "from the copy " + std::to_string(::getpid()));

    // _exit(3) ends the copy before it writes anything, so its exit code comes back unchanged.
    const test::ProcessResult failed = test::RunInChild([]() -> std::string { ::_exit(3); });
    EXPECT_EQ(failed.exitCode, 3);

    // A copy that never returns is killed at 1 s, giving 128 + SIGKILL.
    const test::ProcessResult hung = test::RunInChild(
        []() -> std::string {
            for (;;) ::pause();
        },
        1s);
    EXPECT_EQ(hung.exitCode, 128 + SIGKILL);
    EXPECT_NE(hung.err.find("still running after 1 s"), std::string::npos) << hung.err;
}

TEST(ProcessTest, ProcessorTimeIsThatOfTheProgram) {
    // The loop spends shell processor time, so the child's rusage comes out above zero.
    test::Process busy({.args = {"sh", "-c", "i=0; while [ $i -lt 100000 ]; do i=$((i+1)); done"}});
    ASSERT_TRUE(busy.Wait(60s));
    EXPECT_GT(busy.ProcessorSeconds(), 0.0);
}

TEST(XServerTest, ItAnswersOnADisplayOfItsOwnAndGoesWithItsObject) {
    // command -v fails for a name that is not found, so the && chain fails if either tool is
    // missing.
    if (test::RunToEnd({.args = {"sh", "-c", "command -v Xvfb && command -v xwininfo"}}).exitCode != 0)
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    std::string socket;
    {
        // Two servers running at once must pick different displays.
        const test::XServer first, second;
        ASSERT_FALSE(first.display().empty()) << first.failure();
        ASSERT_FALSE(second.display().empty()) << second.failure();
        EXPECT_NE(first.display(), second.display());
        // Clients come and go without resetting it.
        for (int i = 0; i < 2; ++i) {
            const test::ProcessResult root =
                test::RunToEnd({.args = {"xwininfo", "-root", "-display", first.display()}});
            EXPECT_EQ(root.exitCode, 0) << root.err;
            EXPECT_NE(root.out.find("Width: 1280"), std::string::npos) << root.out;
        }
        // A display ":N" has its socket at /tmp/.X11-unix/XN; substr(1) drops the colon.
        socket = "/tmp/.X11-unix/X" + first.display().substr(1);
        EXPECT_TRUE(std::filesystem::exists(socket));
    }
    // Once both objects are gone, the socket file must be gone too.
    EXPECT_FALSE(std::filesystem::exists(socket)) << "the server did not end cleanly";
}

}  // namespace
}  // namespace quorvex
