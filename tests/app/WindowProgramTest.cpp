// The window program itself, on an X server of its own (Xvfb): what the
// desktop reads from its window, and how it ends when asked to by a signal.
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A program running beside the test; killed if the test leaves it running.
class Background {
public:
    // `environment` is added to the test's own; `keepOpen` is passed on to the program.
    Background(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment = {},
               int keepOpen = -1) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        const int quiet = ::open("/dev/null", O_RDWR);
        ::dup2(quiet, 0);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        if (keepOpen >= 0) ::fcntl(keepOpen, F_SETFD, 0);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ~Background() {
        if (pid_ <= 0 || ended_) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    pid_t pid() const { return pid_; }
    // The wait status once the program has ended; nothing after `limit`.
    std::optional<int> WaitForEnd(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return status;
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

// An X server on a display number it picks itself; empty when it cannot start.
std::string StartXServer(std::optional<Background>& server) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    server.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0",
                                            "1280x800x24", "-nolisten", "tcp"},
                   std::map<std::string, std::string>{}, ends[1]);
    ::close(ends[1]);
    std::string number;
    char c;
    while (::read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ends[0]);
    return number.empty() ? std::string() : ":" + number;
}

bool Installed(const char* program) {
    return test::RunProcess({"sh", "-c", std::string("command -v ") + program}).exitCode == 0;
}

// The id of the top-level window whose name contains `part`, with its whole name.
std::optional<std::pair<std::string, std::string>> FindWindow(const std::string& display, const std::string& part) {
    const test::ProcessResult tree = test::RunProcess({"xwininfo", "-display", display, "-root", "-children"});
    static const std::regex line(R"((0x[0-9a-f]+) \"([^\"]*)\")");
    for (std::sregex_iterator it(tree.out.begin(), tree.out.end(), line), end; it != end; ++it)
        if ((*it)[2].str().find(part) != std::string::npos) return std::make_pair((*it)[1].str(), (*it)[2].str());
    return std::nullopt;
}

TEST(WindowProgramTest, TheCaptionIsExactlyTheProgramsOwnAndSigtermEndsItWith143) {
    for (const char* needed : {"Xvfb", "xwininfo", "xprop"})
        if (!Installed(needed)) GTEST_SKIP() << needed << " is not installed";
    std::optional<Background> server;
    const std::string display = StartXServer(server);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    test::TempDir home;
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    Background program({QUORVEX_WINDOW_PROGRAM}, {{"DISPLAY", display},
                                                  {"QT_QPA_PLATFORM", ""},
                                                  {"WAYLAND_DISPLAY", ""},
                                                  {"XDG_RUNTIME_DIR", home / "runtime"},
                                                  {"XDG_CONFIG_HOME", home / "config"},
                                                  {"XDG_STATE_HOME", home / "state"},
                                                  {"PULSE_SERVER", "unix:" + home / "no-sound-server"}});

    const std::string caption = "Convert Binary file to Pascal format.";
    std::optional<std::pair<std::string, std::string>> window;
    for (auto until = std::chrono::steady_clock::now() + 30s; !window && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(50ms))
        window = FindWindow(display, "Convert Binary file");
    ASSERT_TRUE(window) << "the main window did not appear";
    EXPECT_EQ(window->second, caption);  // what the window's name reads
    const test::ProcessResult names =
        test::RunProcess({"xprop", "-display", display, "-id", window->first, "_NET_WM_NAME"});
    EXPECT_EQ(names.out, "_NET_WM_NAME(UTF8_STRING) = \"" + caption + "\"\n");

    ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    const std::optional<int> status = program.WaitForEnd(20s);
    ASSERT_TRUE(status) << "still running 20 s after SIGTERM";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGTERM);
}

}  // namespace
}  // namespace quorvex
