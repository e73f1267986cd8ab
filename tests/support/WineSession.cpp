#include "WineSession.h"

#include "TestFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorvex::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The keeper, run by bash with the session's folder as $1. It leaves the
// process that starts it at once, so that it is no descendant of the test
// (a test runner's timeout kills the test's descendants), and leads a session
// of its own (nor is it in the test's process group). Descriptor 3 is the
// test's pipe, which ends when the test ends; descriptor 4 tells the test the
// server's process id, and ends when the keeper is done.
constexpr const char* kKeeper = R"KEEPER(
set -u
folder=$1
prefix=$folder/prefix
inwine() {
  env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all TMPDIR="$folder/tmp" HOME="$folder/home" \
      WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe=d' "$@" \
      </dev/null >/dev/null 2>&1 3<&- 4>&-
}
keep() {
  trap '' INT TERM HUP PIPE
  inwine wineserver --foreground --persistent &
  server=$!
  echo "$server" >&4
  # Until the test ends, however it ends.
  while read -r -u 3 _; do :; done
  # Every program of the prefix, then the server.
  inwine timeout 30 wineserver --kill
  kill -KILL "$server" 2>/dev/null  # ended by now, as a rule
  wait "$server"
  # Any program of the prefix the server did not end (none, as a rule).
  for round in 1 2 3; do
    for environment in $(grep -lzxF "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null); do
      pid=${environment#/proc/}
      kill -KILL "${pid%/environ}" 2>/dev/null
    done
  done
  rm -rf "$folder"
}
keep &
)KEEPER";

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

WineSession::~WineSession() { Stop(); }

std::map<std::string, std::optional<std::string>> WineSession::Environment() const {
    return {{"WINEPREFIX", folder_ + "/prefix"},
            {"WINEDEBUG", "-all"},
            // No browser or .NET runtime to offer, and no menu entries or file
            // types for the desktop of the user who runs the tests.
            {"WINEDLLOVERRIDES", "mscoree,mshtml,winemenubuilder.exe=d"},
            // The server's folder goes into the session (Debian's wine makes it in TMPDIR).
            {"TMPDIR", folder_ + "/tmp"},
            {"HOME", folder_ + "/home"},
            // Console programs only: no window on whatever display the tests run beside.
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt}};
}

Command WineSession::Wine(std::vector<std::string> args) const {
    args.insert(args.begin(), "wine");
    return {.args = std::move(args), .environment = Environment(), .input = Input::Nothing()};
}

std::string WineSession::WindowsPath(const std::string& linuxPath) {
    std::string path = "Z:" + linuxPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string WineSession::Start() {
    if (running()) return {};
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvex-wine-XXXXXX";
    if (!::mkdtemp(pattern.data())) return SystemError("mkdtemp");
    folder_ = pattern;
    for (const char* inside : {"/prefix", "/tmp", "/home"})
        if (::mkdir((folder_ + inside).c_str(), 0700) != 0) return SystemError("mkdir");

    int toKeeper[2], fromKeeper[2];
    if (::pipe2(toKeeper, O_CLOEXEC) != 0 || ::pipe2(fromKeeper, O_CLOEXEC) != 0) return SystemError("pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, toKeeper[0], 3);
    posix_spawn_file_actions_adddup2(&actions, fromKeeper[1], 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::string bash = "bash", dashC = "-c", script = kKeeper, name = "quorvex-wine-keeper";
    char* argv[] = {bash.data(), dashC.data(), script.data(), name.data(), folder_.data(), nullptr};
    pid_t starter = -1;
    const int spawned = ::posix_spawnp(&starter, "bash", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(toKeeper[0]);
    ::close(fromKeeper[1]);
    keeperPipe_ = toKeeper[1];
    keeper_ = fromKeeper[0];  // the keeper is no child of ours: its end of this pipe tells when it is done
    if (spawned != 0) {
        errno = spawned;
        return SystemError("posix_spawn bash");
    }
    int status = 0;
    ::waitpid(starter, &status, 0);

    if (std::string failure = WaitForServer(); !failure.empty()) return failure;
    // Fills the prefix: some seconds, once.
    const ProcessResult boot = RunToEnd(Wine({"wineboot", "--init"}), 120s);
    if (boot.exitCode != 0) return "wineboot --init ended with " + std::to_string(boot.exitCode) + ": " + boot.err;
    return {};
}

// A program started before the server listens would start a server of its
// own, so the start waits for the server's socket: in TMPDIR/wine-XXXXXX/
// (named in the prefix's "wineserver" file) with Debian's wine, in
// /tmp/.wine-UID/ with wine's own.
std::string WineSession::WaitForServer() {
    std::string line;
    for (;;) {
        pollfd ready{keeper_, POLLIN, 0};
        if (::poll(&ready, 1, 30000) <= 0) return "the wine session's keeper does not answer";
        char c = 0;
        const ssize_t n = ::read(keeper_, &c, 1);
        if (n <= 0) return "the wine session's keeper ended before it started the server";
        if (c == '\n') break;
        line += c;
    }
    const pid_t server = static_cast<pid_t>(std::atoi(line.c_str()));
    const std::string prefix = folder_ + "/prefix";
    struct stat prefixStatus {};
    if (::stat(prefix.c_str(), &prefixStatus) != 0) return SystemError("stat prefix");
    char serverName[64];
    std::snprintf(serverName, sizeof serverName, "/server-%llx-%llx/socket",
                  static_cast<unsigned long long>(prefixStatus.st_dev),
                  static_cast<unsigned long long>(prefixStatus.st_ino));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
        std::vector<std::string> sockets = {"/tmp/.wine-" + std::to_string(::getuid()) + serverName};
        std::error_code missing;
        if (fs::exists(prefix + "/wineserver", missing))
            sockets.push_back(folder_ + "/tmp/" + Trimmed(ReadFile(prefix + "/wineserver")) + serverName);
        for (const std::string& socket : sockets) {
            struct stat status {};
            if (::lstat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) return {};
        }
        if (server <= 0 || ::kill(server, 0) != 0) return "the wine server ended at its start";
        if (std::chrono::steady_clock::now() > deadline) return "the wine server does not listen";
        std::this_thread::sleep_for(10ms);
    }
}

std::string WineSession::Stop() {
    if (!running()) return {};
    ::close(keeperPipe_);
    keeperPipe_ = -1;
    std::string failure;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    for (;;) {
        pollfd ready{keeper_, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            failure = "the wine session did not end within 90 s";
            break;
        }
        char buffer[256];
        if (::read(keeper_, buffer, sizeof buffer) <= 0) break;
    }
    ::close(keeper_);
    keeper_ = -1;
    return failure;
}

}  // namespace quorvex::test
