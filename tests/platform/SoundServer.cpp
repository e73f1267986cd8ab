#include "platform/SoundServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorvex::test {

std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!changes.contains(text.substr(0, text.find('=')))) environment.push_back(text);
    }
    for (const auto& [name, value] : changes) environment.push_back(name + "=" + value);
    return environment;
}

namespace {

// The program's path as execvp would find it, looked up before fork: between
// fork and exec the child may only make system calls.
std::string ProgramPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return name;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                           const std::string& outputPath) {
    const std::string program = ProgramPath(args.at(0));
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Tells the parent why exec failed; closed by a successful exec.
    int failure[2];
    if (::pipe2(failure, O_CLOEXEC) != 0) return;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child ends with the test however the test ends (a timeout's
        // SIGKILL, Ctrl-C, a failed assertion's abort) instead of living on
        // with parent 1. The signal comes when the thread that forked ends:
        // start children from the main thread.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent) {
            const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (in >= 0 && out >= 0 && ::dup2(in, 0) == 0 && ::dup2(out, 1) == 1 && ::dup2(out, 2) == 2)
                ::execve(program.c_str(), argv.data(), envp.data());
        }
        const int error = errno;
        (void)!::write(failure[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(failure[1]);
    int error = 0;
    ssize_t got;
    while ((got = ::read(failure[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(failure[0]);
    if (pid < 0) return;
    if (got > 0) {
        ::waitpid(pid, nullptr, 0);
        return;
    }
    pid_ = pid;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !exitCode_) {
        ::kill(pid_, SIGKILL);
        waitFor(std::chrono::seconds(10));
    }
}

std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
    if (exitCode_ || pid_ <= 0) return exitCode_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitCode_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void ChildProcess::signal(int number) {
    if (pid_ > 0 && !exitCode_) ::kill(pid_, number);
}

std::string PrivateSoundServer::Binary() {
    for (const char* path : {"/usr/bin/pulseaudio", "/bin/pulseaudio"})
        if (::access(path, X_OK) == 0) return path;
    return {};
}

PrivateSoundServer::PrivateSoundServer() {
    const std::string binary = Binary();
    if (binary.empty()) return;
    // The server keeps its socket, cookie and state in the test's own folder.
    const std::string socket = dir_ / "native";
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{binary, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                 "--load=module-null-sink sink_name=null",
                                 "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket},
        EnvironmentWith({{"HOME", dir_.path()}, {"XDG_RUNTIME_DIR", dir_.path()},
                         {"XDG_CONFIG_HOME", dir_ / "config"}}),
        dir_ / "server.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server_->started() && !server_->waitFor(std::chrono::milliseconds(20))) {
        if (Control({"info"})) {
            running_ = true;
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) return;
    }
}

PrivateSoundServer::~PrivateSoundServer() {
    if (!server_) return;
    server_->signal(SIGTERM);
    server_->waitFor(std::chrono::seconds(10));
}

std::string PrivateSoundServer::failure() const {
    try {
        return ReadFile(dir_ / "server.log");
    } catch (...) {
        return Binary().empty() ? "pulseaudio is not installed" : "the server wrote nothing";
    }
}

std::map<std::string, std::string> PrivateSoundServer::ClientEnvironment() const {
    return {{"PULSE_SERVER", "unix:" + (dir_ / "native")}, {"PULSE_COOKIE", dir_ / "client-cookie"}};
}

std::optional<std::string> PrivateSoundServer::Control(const std::vector<std::string>& args) const {
    static int calls = 0;
    const std::string output = dir_ / ("pactl-" + std::to_string(++calls));
    std::vector<std::string> command{"pactl"};
    command.insert(command.end(), args.begin(), args.end());
    ChildProcess pactl(command, EnvironmentWith(ClientEnvironment()), output);
    const std::optional<int> code = pactl.waitFor(std::chrono::seconds(10));
    std::string text;
    try {
        text = ReadFile(output);
    } catch (...) {
    }
    ::unlink(output.c_str());
    if (code != 0) return std::nullopt;
    return text;
}

bool PrivateSoundServer::HoldOutput(bool hold) const {
    return Control({"suspend-sink", "null", hold ? "1" : "0"}).has_value();
}

std::map<int, std::string> PrivateSoundServer::Streams() const {
    // One line a stream: index, sink, client, driver, sample format, tab-separated.
    std::map<int, std::string> streams;
    std::istringstream lines(Control({"list", "short", "sink-inputs"}).value_or(""));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        streams[std::stoi(line)] = line.substr(line.rfind('\t') + 1);
    }
    return streams;
}

}  // namespace quorvex::test
