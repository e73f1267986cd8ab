/*
 * Starts a private pulseaudio server with a null sink and an anonymous Unix socket, all kept in
 * the object's own temporary folder. The constructor waits until pactl can query the server, and
 * setting running_ records that this happened. Control runs pactl against that socket using
 * ClientEnvironment, and HoldOutput and Streams are built on it. The destructor stops the server.
 */
#include "platform/SoundServer.h"

#include <csignal>
#include <sstream>

#include <unistd.h>

namespace quorvex::test {

// Only these two fixed paths are tried; an empty result makes the constructor return without
// starting anything.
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
    // -n skips the default configuration, so only the null sink (named "null", which HoldOutput
    // suspends) and the socket module are loaded.
    server_ = std::make_unique<Process>(Command{
        .args = {binary, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                 "--load=module-null-sink sink_name=null",
                 "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket},
        .environment = {{"HOME", dir_.path()}, {"XDG_RUNTIME_DIR", dir_.path()}, {"XDG_CONFIG_HOME", dir_ / "config"}},
        .output = Sink::File(dir_ / "server.log", true),
        .errors = Sink::Output()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Each pass waits up to 20 ms for the server to exit and then asks pactl for info; the loop
    // ends if the server exits, if pactl answers, or after 20 seconds.
    while (server_->started() && !server_->Wait(std::chrono::milliseconds(20))) {
        if (Control({"info"})) {
            running_ = true;
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) return;
    }
}

// Gives the server up to 10 seconds to exit after SIGTERM.
PrivateSoundServer::~PrivateSoundServer() {
    if (!server_) return;
    server_->Signal(SIGTERM);
    server_->Wait(std::chrono::seconds(10));
}

// Returns the server's log when it can be read; otherwise it gives a reason based on whether the
// binary exists.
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

// Gives nullopt if pactl has not ended within 10 seconds or exits non-zero; otherwise returns
// pactl's standard output.
std::optional<std::string> PrivateSoundServer::Control(const std::vector<std::string>& args) const {
    Command command{.args = {"pactl"}, .errors = Sink::Output()};
    command.args.insert(command.args.end(), args.begin(), args.end());
    for (const auto& [name, value] : ClientEnvironment()) command.environment[name] = value;
    Process pactl(command);
    const std::optional<Ending> end = pactl.Wait(std::chrono::seconds(10));
    if (!end || end->exitCode != 0) return std::nullopt;
    return pactl.Output();
}

bool PrivateSoundServer::HoldOutput(bool hold) const {
    return Control({"suspend-sink", "null", hold ? "1" : "0"}).has_value();
}

std::map<int, std::string> PrivateSoundServer::Streams() const {
    // One line a stream: index, sink, client, driver, sample format, tab-separated.
    std::map<int, std::string> streams;
    // A failed pactl call yields empty text and so an empty map.
    std::istringstream lines(Control({"list", "short", "sink-inputs"}).value_or(""));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        // stoi reads the leading index and the text after the last tab is kept; for example,
        // "12\t0\t3\tprotocol-native.c\ts16le 2ch 44100Hz" maps 12 to "s16le 2ch 44100Hz".
        streams[std::stoi(line)] = line.substr(line.rfind('\t') + 1);
    }
    return streams;
}

}  // namespace quorvex::test
