/*
 * Checks and prepares what the process needs before the application object exists: a higher
 * open-file limit, a session bus address that fails fast, a reachable X or Wayland display, and
 * font data read ahead. Each function stands alone and shares no state; only X11Connection holds a
 * resource, the server connection it owns until it is closed, moved from or destroyed.
 */
#include "platform/application/ApplicationEnvironment.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

#include <algorithm>
#include <cstring>
#include <utility>

#include <fontconfig/fontconfig.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace quorvex {

// Example: soft 256 and hard 4096 give max(256, min(4096, 1024)) = 1024; soft 2048 stays 2048;
// hard 512 gives 512.
rlim_t RaisedDescriptorLimit(rlim_t soft, rlim_t hard) {
    constexpr rlim_t kSelectLimit = 1024;
    return std::max(soft, std::min(hard, kSelectLimit));
}

rlim_t RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return RLIM_INFINITY;  // nothing known: nothing to refuse
    const rlim_t wanted = RaisedDescriptorLimit(limit.rlim_cur, limit.rlim_max);
    // No setrlimit call is made when the limit would not change.
    if (wanted == limit.rlim_cur) return limit.rlim_cur;
    const rlimit raised{wanted, limit.rlim_max};
    // The hard limit is passed back as it was, so it is never lowered; when setrlimit fails, the
    // soft limit still in force is reported.
    return ::setrlimit(RLIMIT_NOFILE, &raised) == 0 ? wanted : limit.rlim_cur;
}

QByteArray SessionBusAddress(const QByteArray& address, const QByteArray& runtimeDir, const char* launcher) {
    // An address already set, or a launcher with execute permission, leaves the address untouched.
    if (!address.isEmpty() || ::access(launcher, X_OK) == 0) return address;
    struct stat bus {};
    // A socket at runtimeDir/bus means a bus exists, so the empty address is returned as it is.
    if (!runtimeDir.isEmpty() && ::stat((runtimeDir + "/bus").constData(), &bus) == 0 && S_ISSOCK(bus.st_mode))
        return address;
    return "disabled:";
}

X11Connection::X11Connection(const QByteArray& display) {
    if (display.isEmpty()) return;
    xcb_connection_t* connection = ::xcb_connect(display.constData(), nullptr);
    // xcb_connect returns a connection object even on failure, and that object must still be
    // disconnected, which the line after this branch does.
    if (::xcb_connection_has_error(connection) == 0) {
        connection_ = connection;
        return;
    }
    ::xcb_disconnect(connection);
}

X11Connection::X11Connection(X11Connection&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

X11Connection& X11Connection::operator=(X11Connection&& other) noexcept {
    // Without this guard a self-move would disconnect the handle and then take back nullptr.
    if (this != &other) {
        close();
        connection_ = std::exchange(other.connection_, nullptr);
    }
    return *this;
}

void X11Connection::close() {
    // A second call finds nullptr and does nothing, so the destructor may follow an explicit
    // close.
    if (connection_) ::xcb_disconnect(connection_);
    connection_ = nullptr;
}

bool WaylandDisplayReachable(const QByteArray& display, const QByteArray& runtimeDir) {
    if (display.isEmpty()) return false;
    QByteArray path = display;
    // A relative name is joined to the runtime folder, for example "wayland-0" in "/run/user/1000"
    // gives "/run/user/1000/wayland-0".
    if (!display.startsWith('/')) {
        if (runtimeDir.isEmpty()) return false;
        path = runtimeDir + '/' + display;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and a terminating zero, which the zeroed address supplies; a
    // path of sizeof sun_path bytes or more is refused rather than cut short.
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Only whether the connect succeeds matters; no data is exchanged before the socket is closed.
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
}

void ReadFontConfiguration() { ::FcInit(); }

void PrepareFontDatabase() {
    // The list of families is discarded; the call is made for its side effect of filling the
    // database.
    QFontDatabase::families();
    // The first engine made for a family asks for its fallbacks; this one is
    // this thread's and goes unused.
    QFontMetrics(QGuiApplication::font()).height();
}

}  // namespace quorvex
