#include "platform/application/ApplicationEnvironment.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace quorvex {
namespace {

TEST(ApplicationEnvironmentTest, TheSoftLimitGoesUpToTheHardLimitButNotPastWhatSelectBears) {
    const struct {
        rlim_t soft, hard, expected;
    } cases[] = {
        {8, 16, 16},
        {8, 4096, 1024},
        {1024, 1048576, 1024},
        {1024, 1024, 1024},
        {4096, 8192, 4096},  // already more: left as it is
        {8, RLIM_INFINITY, 1024},
        {64, 64, 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RaisedDescriptorLimit(c.soft, c.hard), c.expected) << c.soft << " / " << c.hard;
}

// A Unix socket bound at `path`; -1 when it cannot be made.
int BoundSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// A listening socket stands for the compositor; a name with nothing behind it
// and an absent runtime folder are no display.
TEST(ApplicationEnvironmentTest, AWaylandDisplayAnswersOnlyWhereSomethingListens) {
    test::TempDir runtime;
    const std::string socketPath = runtime / "wayland-7";
    const int listening = BoundSocket(socketPath);
    ASSERT_GE(listening, 0);
    ASSERT_EQ(::listen(listening, 1), 0);
    const QByteArray dir = QByteArray::fromStdString(runtime.path());
    EXPECT_TRUE(WaylandDisplayReachable("wayland-7", dir));
    EXPECT_TRUE(WaylandDisplayReachable(QByteArray::fromStdString(socketPath), ""));
    EXPECT_FALSE(WaylandDisplayReachable("wayland-8", dir));
    EXPECT_FALSE(WaylandDisplayReachable("wayland-7", ""));
    EXPECT_FALSE(WaylandDisplayReachable("", dir));
    ::close(listening);
    EXPECT_FALSE(WaylandDisplayReachable("wayland-7", dir));  // the socket file stays; nobody listens
}

// Where no bus is named and none can be launched, the address is one that
// fails at once rather than one the D-Bus library tries to launch a bus for.
TEST(ApplicationEnvironmentTest, TheSessionBusIsLeftAloneUnlessNoneIsNamedAndNoneCanBeLaunched) {
    test::TempDir withBus, withFile, empty, tools;
    const int bus = BoundSocket(withBus / "bus");
    ASSERT_GE(bus, 0);
    test::WriteFile(withFile / "bus", "not a socket");
    const auto dir = [](const test::TempDir& d) { return QByteArray::fromStdString(d.path()); };
    const std::string launcher = tools / "dbus-launch", missing = tools / "missing";
    test::WriteFile(launcher, "#!/bin/sh\n");
    ASSERT_EQ(::chmod(launcher.c_str(), 0755), 0);
    const struct {
        QByteArray address, runtimeDir;
        std::string launcher;
        QByteArray expected;
    } cases[] = {
        {"unix:path=/run/user/1000/bus", "", missing, "unix:path=/run/user/1000/bus"},
        {"unix:path=/run/user/1000/bus", dir(empty), missing, "unix:path=/run/user/1000/bus"},
        {"", dir(withBus), missing, ""},
        {"", dir(empty), launcher, ""},
        {"", "", launcher, ""},
        {"", dir(withFile), missing, "disabled:"},
        {"", dir(empty), missing, "disabled:"},
        {"", "", missing, "disabled:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionBusAddress(c.address, c.runtimeDir, c.launcher.c_str()), c.expected)
            << c.address.constData() << " in " << c.runtimeDir.constData() << " with " << c.launcher;
    ::close(bus);
}

TEST(ApplicationEnvironmentTest, AnX11DisplayWithNoServerBehindItDoesNotAnswer) {
    for (const char* display : {"", ":9917", "no display at all"}) {
        X11Connection connection(display);
        EXPECT_FALSE(connection.isOpen()) << display;
        connection.close();  // closing none is harmless
    }
    EXPECT_FALSE(X11Connection().isOpen());
}

}  // namespace
}  // namespace quorvex
