/*
 * Start makes a private folder holding prefix, tmp and home, then spawns a bash keeper in a
 * session of its own. The keeper reads a pipe on descriptor 3 and holds another pipe's only writer
 * on descriptor 4. Start then waits for the wine server's socket and runs wineboot. Wine builds
 * Commands whose environment matches the keeper's inwine, so each program reaches that one server.
 * Stop closes the first pipe and waits for the second to end, which happens once the keeper has
 * removed the folder; keeperPipe_ at -1 means not running.
 */
#include "PrivateWine.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorvex::test {

using namespace std::chrono_literals;

namespace {

// Run by bash with the session's folder as $1; it leaves its starter at once
// (so that it is no descendant of the test) in a session of its own.
// Descriptor 3 ends when the test ends; descriptor 4 ends when it is done.
constexpr const char* kKeeper = R"KEEPER(
set -u
folder=$1
inwine() {
  env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$folder/prefix" WINEDEBUG=-all TMPDIR="$folder/tmp" \
      HOME="$folder/home" WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe=d' "$@" </dev/null >/dev/null 2>&1 3<&-
}
keep() {
  trap '' INT TERM HUP PIPE
  inwine wineserver --foreground --persistent 4>&- &
  server=$!
  while read -r -u 3 _; do :; done
  inwine timeout 30 wineserver --kill 4>&-
  kill -KILL "$server" 2>/dev/null
  wait "$server"
  for environment in $(grep -lzxF "WINEPREFIX=$folder/prefix" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${environment#/proc/}
    kill -KILL "${pid%/environ}" 2>/dev/null
  done
  rm -rf "$folder"
}
keep &
)KEEPER";

// Every value must match the keeper's inwine, or a program would miss the keeper's server; the two
// nullopt entries stand where inwine unsets DISPLAY and WAYLAND_DISPLAY.
std::map<std::string, std::optional<std::string>> WineEnvironment(const std::string& folder) {
    return {{"WINEPREFIX", folder + "/prefix"},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES", "mscoree,mshtml,winemenubuilder.exe=d"},
            {"TMPDIR", folder + "/tmp"},  // where Debian's wine puts the server's socket
            {"HOME", folder + "/home"},
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt}};
}

}  // namespace

std::string PrivateWine::Start() {
    // A second Start while running reports success without making another folder.
    if (keeperPipe_ >= 0) return {};
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp rewrites the six X's in place, so
    // pattern then holds the real name.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvex-layer-wine-XXXXXX";
    if (!::mkdtemp(pattern.data())) return std::string("mkdtemp: ") + std::strerror(errno);
    folder_ = pattern;
    for (const char* inside : {"/prefix", "/tmp", "/home"}) ::mkdir((folder_ + inside).c_str(), 0700);

    int toKeeper[2], fromKeeper[2];
    // O_CLOEXEC keeps these ends out of every program started later; only the keeper's dup2 copies
    // at 3 and 4 survive exec, so descriptor 3 ends exactly when the test's write end closes.
    if (::pipe2(toKeeper, O_CLOEXEC) != 0 || ::pipe2(fromKeeper, O_CLOEXEC) != 0)
        return std::string("pipe2: ") + std::strerror(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The keeper gets /dev/null for 0 to 2, so it holds none of the test's output pipes open.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, toKeeper[0], 3);
    posix_spawn_file_actions_adddup2(&actions, fromKeeper[1], 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::string bash = "bash", dashC = "-c", script = kKeeper, name = "quorvex-layer-wine-keeper";
    // With bash -c the word after the script becomes $0, the keeper's name, and folder_ becomes
    // $1.
    char* argv[] = {bash.data(), dashC.data(), script.data(), name.data(), folder_.data(), nullptr};
    pid_t starter = -1;
    const int spawned = ::posix_spawnp(&starter, "bash", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(toKeeper[0]);
    ::close(fromKeeper[1]);
    // Closing this end, or the test dying, ends the read loop on the keeper's descriptor 3.
    keeperPipe_ = toKeeper[1];
    keeperDone_ = fromKeeper[0];
    // The ends are stored before this check so Stop still closes them after a failed spawn.
    if (spawned != 0) return std::string("posix_spawn bash: ") + std::strerror(spawned);
    int status = 0;
    ::waitpid(starter, &status, 0);
    // The server must listen before the first program starts, or that
    // program would start a server of its own: its socket appears in TMPDIR.
    for (int i = 0; i < 1000; ++i) {
        // The glob sits outside the quotes, so ls succeeds only when a socket path exists.
        const ProcessResult found = RunProcess({"bash", "-c", "ls \"$1\"/tmp/wine-*/server-*/socket", "-", folder_});
        if (found.exitCode == 0) break;
        ::usleep(10000);
    }
    const ProcessResult boot = RunToEnd(Wine({"wineboot", "--init"}), 200s);
    if (boot.exitCode != 0) return "wineboot --init ended with " + std::to_string(boot.exitCode) + ": " + boot.err;
    return {};
}

void PrivateWine::Stop() {
    if (keeperPipe_ < 0) return;
    ::close(keeperPipe_);
    // Reset first so a later Stop or the destructor returns at once.
    keeperPipe_ = -1;
    // Waits until the keeper has stopped the server and removed the prefix.
    pollfd done{keeperDone_, POLLIN, 0};
    ::poll(&done, 1, 60000);
    ::close(keeperDone_);
    keeperDone_ = -1;
}

Command PrivateWine::Wine(std::vector<std::string> args) const {
    args.insert(args.begin(), "wine");
    return {.args = std::move(args), .environment = WineEnvironment(folder_), .input = Input::Nothing()};
}

std::string PrivateWine::WindowsPath(const std::string& linuxPath) {
    // Only slashes change: "/home/a b/c.pas" becomes "Z:\home\a b\c.pas", and a relative "a/b"
    // gives "Z:a\b".
    std::string path = "Z:" + linuxPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

}  // namespace quorvex::test
