// Starts a private sound server as the sound tests do, writes the server's
// process id into the file named on the command line, and waits to be ended
// from outside: the tests end it as a timeout, Ctrl-C or a crash would, and
// look whether the server goes with it. Gives up by itself after a minute.
#include "platform/SoundServer.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <sys/resource.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PID-FILE\n", argv[0]);
        return 2;
    }
    // Ended by SIGABRT on purpose: no core file.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);

    quorvex::test::PrivateSoundServer server;
    if (!server.running()) {
        std::fprintf(stderr, "no sound server: %s\n", server.failure().c_str());
        return 1;
    }
    const std::string file = argv[1];
    quorvex::test::WriteFile(file + ".new", std::to_string(server.pid()) + "\n");
    if (std::rename((file + ".new").c_str(), file.c_str()) != 0) return 1;
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 3;
}
