// The window program itself, on an X server of its own (Xvfb): what the
// desktop reads from its window, and how it ends when asked to by a signal.
#include "Process.h"
#include "TestFiles.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a program has written to its standard error so far, for a failure's message.
std::string ErrorOutput(const test::Process& program) {
    const std::string text = program.Errors();
    return text.empty() ? "(its standard error is empty)" : "its standard error:\n" + text;
}

// A program beside the test, with the environment of ProgramEnvironment and
// nothing but its standard error kept.
test::Command Beside(std::vector<std::string> args, const std::map<std::string, std::string>& environment) {
    test::Command command{.args = std::move(args), .output = test::Sink::Nothing()};
    for (const auto& [name, value] : environment) command.environment[name] = value;
    return command;
}

bool Installed(const char* program) {
    return test::RunToEnd({.args = {"sh", "-c", std::string("command -v ") + program}}).exitCode == 0;
}

// The id of the top-level window whose name contains `part`, with its whole name.
std::optional<std::pair<std::string, std::string>> FindWindow(const std::string& display, const std::string& part) {
    const test::ProcessResult tree = test::RunToEnd({.args = {"xwininfo", "-display", display, "-root", "-children"}});
    static const std::regex line(R"((0x[0-9a-f]+) \"([^\"]*)\")");
    for (std::sregex_iterator it(tree.out.begin(), tree.out.end(), line), end; it != end; ++it)
        if ((*it)[2].str().find(part) != std::string::npos) return std::make_pair((*it)[1].str(), (*it)[2].str());
    return std::nullopt;
}

// The program's start on a display of its own, with its settings, state and
// runtime folders in `home`; `wrapper` comes before it on the command line.
std::map<std::string, std::string> ProgramEnvironment(const std::string& display, const test::TempDir& home) {
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    return {{"DISPLAY", display},
            {"QT_QPA_PLATFORM", ""},
            {"WAYLAND_DISPLAY", ""},
            {"XDG_RUNTIME_DIR", home / "runtime"},
            {"XDG_CONFIG_HOME", home / "config"},
            {"XDG_STATE_HOME", home / "state"},
            {"PULSE_SERVER", "unix:" + home / "no-sound-server"}};
}

// Waits for the main window of `program` on `display`; nothing once the program has ended.
std::optional<std::pair<std::string, std::string>> AwaitMainWindow(const std::string& display, test::Process& program) {
    std::optional<std::pair<std::string, std::string>> window;
    for (auto until = std::chrono::steady_clock::now() + 30s; !window && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(50ms)) {
        window = FindWindow(display, "Convert Binary file");
        if (!window && program.Wait(0ms)) break;
    }
    return window;
}

// The first of `tools` that is not installed; empty when all are.
std::string MissingTool(std::initializer_list<const char*> tools) {
    for (const char* tool : tools)
        if (!Installed(tool)) return tool;
    return {};
}

// SIGTERM ends the program as closing it does, with 128 plus the signal's number.
void ExpectSigtermEndsIt(test::Process& program) {
    ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    const std::optional<test::Ending> end = program.Wait(20s);
    ASSERT_TRUE(end) << "still running 20 s after SIGTERM; " << ErrorOutput(program);
    ASSERT_EQ(end->signal, 0) << "ended by signal " << end->signal << "; " << ErrorOutput(program);
    EXPECT_EQ(end->exitCode, 128 + SIGTERM) << ErrorOutput(program);
}

// Without a display Qt would abort; the program says what is missing instead.
TEST(WindowProgramTest, WithoutADisplayItSaysSoAndEndsWithStatus1) {
    const struct {
        const char *display, *wayland, *says;
    } cases[] = {
        {"", "", "DISPLAY is not set, and WAYLAND_DISPLAY is not set"},
        {":9917", "", "DISPLAY=:9917 does not answer"},
        {"", "wayland-nowhere", "WAYLAND_DISPLAY=wayland-nowhere does not answer"},
    };
    for (const auto& c : cases) {
        const test::ProcessResult run = test::RunToEnd(
            {.args = {"timeout", "60", "env", std::string("DISPLAY=") + c.display,
                      std::string("WAYLAND_DISPLAY=") + c.wayland, "QT_QPA_PLATFORM=", QUORVEX_WINDOW_PROGRAM}});
        EXPECT_EQ(run.exitCode, 1) << c.says;
        EXPECT_EQ(run.err.rfind("quorvex: no display is reachable: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("quorvex-cli"), std::string::npos) << run.err;
    }
}

// Starved of file descriptors Qt aborts or hangs with a window that never
// draws: the program raises its limit where the hard limit allows, and says
// so before any window where it does not.
TEST(WindowProgramTest, TooFewFileDescriptorsAreRaisedOrRefusedBeforeAnyWindow) {
    if (const std::string missing = MissingTool({"Xvfb", "xwininfo", "prlimit"}); !missing.empty())
        GTEST_SKIP() << missing << " is not installed";
    const test::XServer server;
    const std::string display = server.display();
    ASSERT_FALSE(display.empty()) << server.failure();
    test::TempDir home;
    const auto environment = ProgramEnvironment(display, home);

    for (const char* limit : {"8:8", "16:16", "63:63"}) {
        std::vector<std::string> args{"timeout", "60", "env"};
        for (const auto& [name, value] : environment) args.push_back(name + "=" + value);
        args.insert(args.end(), {"prlimit", std::string("--nofile=") + limit, QUORVEX_WINDOW_PROGRAM});
        const test::ProcessResult run = test::RunToEnd({.args = args});
        EXPECT_EQ(run.exitCode, 1) << limit;
        EXPECT_EQ(run.err.rfind("quorvex: only ", 0), 0u) << limit << ": " << run.err;
        EXPECT_NE(run.err.find("(ulimit -n), and the window program needs 64"), std::string::npos) << run.err;
        EXPECT_FALSE(FindWindow(display, "Convert Binary file")) << limit;
    }

    test::Process program(Beside({"prlimit", "--nofile=8:4096", QUORVEX_WINDOW_PROGRAM}, environment));
    const auto window = AwaitMainWindow(display, program);
    if (!window) {
        const std::optional<test::Ending> end = program.Wait(0ms);
        FAIL() << "the main window did not appear with the soft limit at 8 and the hard one at 4096; the program "
               << (end ? "ended with exit code " + std::to_string(end->exitCode) : std::string("still runs")) << "; "
               << ErrorOutput(program);
    }
    EXPECT_EQ(test::RunToEnd({.args = {"prlimit", "--nofile", "--raw", "--noheadings", "--output=SOFT", "--pid",
                                       std::to_string(program.pid())}})
                  .out,
              "1024\n");
    ExpectSigtermEndsIt(program);
}

// Installed with mode 0711, the program can be run by a user who cannot read
// it, nor therefore check it: it starts, and says in its log why it was not
// checked. Needs root, to install it so and to run it as another user.
TEST(WindowProgramTest, AProgramItsUserCannotReadStartsAndLogsWhyItWasNotChecked) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    if (const std::string missing = MissingTool({"Xvfb", "xwininfo", "setpriv"}); !missing.empty())
        GTEST_SKIP() << missing << " is not installed";
    const test::XServer server;
    const std::string display = server.display();
    ASSERT_FALSE(display.empty()) << server.failure();
    test::TempDir installed;
    fs::permissions(installed.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string program = installed / "quorvex";
    fs::copy_file(QUORVEX_WINDOW_PROGRAM, program);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(installed / "home");
    const uid_t nobody = 65534;
    auto environment = ProgramEnvironment(display, installed);
    for (const char* folder : {"home", "runtime"}) ASSERT_EQ(::chown((installed / folder).c_str(), nobody, nobody), 0);
    environment["HOME"] = installed / "home";
    environment["XDG_STATE_HOME"] = installed / "home/state";
    environment["XDG_CONFIG_HOME"] = installed / "home/config";

    test::Process run(Beside({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program}, environment));
    EXPECT_TRUE(AwaitMainWindow(display, run)) << "the main window did not appear; " << ErrorOutput(run);
    ExpectSigtermEndsIt(run);
    // The folder beside the program is not the user's to write: the log is in its state folder.
    const std::string log = test::ReadFile(installed / "home/state/quorvex.log");
    EXPECT_EQ(log.rfind("quorvex\t", 0), 0u) << log;
    EXPECT_TRUE(
        log.ends_with("\tThe program's integrity check could not run: /proc/self/exe could not be read "
                      "(Permission denied).\r"))
        << log;
}

// True once `program` has a socket open (its first connection to the X
// server, where nothing else is asked for); false when it ends first.
bool AwaitSocket(test::Process& program) {
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(5ms)) {
        std::error_code error;
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(program.pid()) + "/fd", error))
            if (fs::read_symlink(fd.path(), error).string().starts_with("socket:")) return true;
        if (program.Wait(0ms)) return false;
    }
    return false;
}

// An X server that no client is left on resets, as a bare server does,
// dropping whoever connects meanwhile; Qt aborts when its connection fails.
// The connection that found the server answering is therefore still open
// when Qt opens its own. This server ends as soon as it has no client, so
// the program's start never meets it empty; the test's own tools connect
// only once the program has.
TEST(WindowProgramTest, AServerThatEndsWithItsLastClientIsNeverLeftEmptyDuringTheStart) {
    if (const std::string missing = MissingTool({"Xvfb", "xwininfo"}); !missing.empty())
        GTEST_SKIP() << missing << " is not installed";
    const test::XServer server(test::XServer::WhenLastClientLeaves::End);
    const std::string display = server.display();
    ASSERT_FALSE(display.empty()) << server.failure();
    test::TempDir home;
    test::Process program(Beside({QUORVEX_WINDOW_PROGRAM}, ProgramEnvironment(display, home)));
    ASSERT_TRUE(AwaitSocket(program)) << "the program ended before it connected; " << ErrorOutput(program);
    ASSERT_TRUE(AwaitMainWindow(display, program)) << "the main window did not appear; " << ErrorOutput(program);
    ExpectSigtermEndsIt(program);
}

// What the desktop reads from the window; where the keyboard is (without a
// window manager nothing gives a new window the keyboard: the program takes
// it itself, so that the unit name can be typed at once); the end on SIGTERM.
TEST(WindowProgramTest, TheCaptionIsTheProgramsOwnTheKeyboardIsInTheWindowAndSigtermEndsIt) {
    if (const std::string missing = MissingTool({"Xvfb", "xwininfo", "xprop"}); !missing.empty())
        GTEST_SKIP() << missing << " is not installed";
    const test::XServer server;
    const std::string display = server.display();
    ASSERT_FALSE(display.empty()) << server.failure();

    test::TempDir home;
    test::Process program(Beside({QUORVEX_WINDOW_PROGRAM}, ProgramEnvironment(display, home)));

    const std::string caption = "Convert Binary file to Pascal format.";
    const auto window = AwaitMainWindow(display, program);
    ASSERT_TRUE(window) << "the main window did not appear; " << ErrorOutput(program);
    EXPECT_EQ(window->second, caption);  // what the window's name reads
    const test::ProcessResult names =
        test::RunToEnd({.args = {"xprop", "-display", display, "-id", window->first, "_NET_WM_NAME"}});
    EXPECT_EQ(names.out, "_NET_WM_NAME(UTF8_STRING) = \"" + caption + "\"\n");

    if (Installed("xdotool")) {
        const std::string id = std::to_string(std::stoul(window->first, nullptr, 16));
        std::string focus;
        for (auto until = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < until && focus != id; std::this_thread::sleep_for(50ms)) {
            focus = test::RunToEnd({.args = {"env", "DISPLAY=" + display, "xdotool", "getwindowfocus"}}).out;
            if (!focus.empty() && focus.back() == '\n') focus.pop_back();
        }
        EXPECT_EQ(focus, id);
    }

    ExpectSigtermEndsIt(program);
}

// What `reader` receives within `limit`, up to its end or a line's.
std::string ReadLine(int reader, std::chrono::milliseconds limit) {
    std::string line;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (line.empty() || line.back() != '\n') {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd ready{reader, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) break;
        char c;
        if (::read(reader, &c, 1) != 1) break;
        line += c;
    }
    return line;
}

// The files the process has open in `folder` that have no name there: a
// unit being written.
int UnnamedFilesIn(pid_t pid, const std::string& folder) {
    int count = 0;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(fd.path(), error).string();
        count += target.starts_with(folder + "/#") && target.ends_with(" (deleted)");
    }
    return count;
}

// Killed outright (SIGKILL: the OOM killer, the desktop's kill at logout) in
// the middle of a run started by GO, the program cannot clean up; it leaves
// nothing in the target folder all the same, and an old unit as it was. The
// program runs offscreen, with a user's clicks and answers played to it.
TEST(WindowProgramTest, KilledOutrightInTheMiddleOfARunItLeavesNothingBehind) {
    test::TempDir home, dir;
    const std::string source = dir / "big.bin";
    test::WriteFile(source, "");
    // Costs nothing on disk, takes the program a second or more to write, and
    // is large enough for the resource form to be offered.
    fs::resize_file(source, 256 << 20);
    const struct {
        const char* form;              // the answer to the resource form's question
        std::vector<std::string> old;  // the unit's files there before
    } cases[] = {
        {"no", {}},
        {"no", {"Big.pas"}},
        {"yes", {"Big.pas", "Big.res"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "resource form: " << c.form << ", old files: " << c.old.size());
        for (const std::string& name : c.old) test::WriteFile(dir / name, "old " + name);
        int report[2];
        ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
        auto environment = ProgramEnvironment("", home);
        environment["QT_QPA_PLATFORM"] = "offscreen";
        test::Command command = Beside(
            {QUORVEX_WINDOW_RUN_PROBE, source, dir.path(), "Big", c.form, std::to_string(report[1])}, environment);
        command.keepOpen = {report[1]};
        test::Process program(command);
        ::close(report[1]);
        const std::string said = ReadLine(report[0], 60s);
        ::close(report[0]);
        ASSERT_EQ(said, "busy\n") << "the run did not get going";
        const int unnamed = UnnamedFilesIn(program.pid(), dir.path());
        ASSERT_EQ(::kill(program.pid(), SIGKILL), 0);
        const std::optional<test::Ending> end = program.Wait(20s);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->signal, SIGKILL) << "exit code " << end->exitCode;
        // The unit's files being written, which have no names to leave behind.
        EXPECT_EQ(unnamed, std::string(c.form) == "yes" ? 2 : 1);

        std::vector<std::string> expected = c.old;
        expected.push_back("big.bin");
        EXPECT_EQ(dir.Entries(), expected);
        for (const std::string& name : c.old) EXPECT_EQ(test::ReadFile(dir / name), "old " + name);
        for (const std::string& name : c.old) fs::remove(dir / name);
    }
}

}  // namespace
}  // namespace quorvex
