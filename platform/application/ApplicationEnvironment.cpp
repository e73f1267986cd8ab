#include "platform/application/ApplicationEnvironment.h"

#include "platform/system/LibrarySymbols.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLibraryInfo>

#include <algorithm>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace quorvex {

rlim_t RaisedDescriptorLimit(rlim_t soft, rlim_t hard) {
    constexpr rlim_t kSelectLimit = 1024;
    return std::max(soft, std::min(hard, kSelectLimit));
}

rlim_t RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return RLIM_INFINITY;  // nothing known: nothing to refuse
    const rlim_t wanted = RaisedDescriptorLimit(limit.rlim_cur, limit.rlim_max);
    if (wanted == limit.rlim_cur) return limit.rlim_cur;
    const rlimit raised{wanted, limit.rlim_max};
    return ::setrlimit(RLIMIT_NOFILE, &raised) == 0 ? wanted : limit.rlim_cur;
}

QByteArray SessionBusAddress(const QByteArray& address, const QByteArray& runtimeDir, const char* launcher) {
    if (!address.isEmpty() || ::access(launcher, X_OK) == 0) return address;
    struct stat bus {};
    if (!runtimeDir.isEmpty() && ::stat((runtimeDir + "/bus").constData(), &bus) == 0 && S_ISSOCK(bus.st_mode))
        return address;
    return "disabled:";
}

// The X and font configuration client libraries are Qt's own dependencies,
// loaded with it whatever this program does: opened here by name, not
// linked, they stay out of the program's own list of libraries, which the
// loader searches ahead of Qt's for each of the thousands of symbols it binds
// before main (measured: linked, they cost the start about 0.5 M
// instructions there). Opening a library already loaded only counts it.
X11Connection::X11Connection(const QByteArray& display) {
    if (display.isEmpty()) return;
    library_ = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!library_) return;  // without it Qt's X11 platform cannot load either
    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_connection_has_error) hasError = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;
    FindSymbol(library_, "xcb_connect", connect);
    FindSymbol(library_, "xcb_connection_has_error", hasError);
    FindSymbol(library_, "xcb_disconnect", disconnect);
    if (connect && hasError && disconnect) {
        xcb_connection_t* connection = connect(display.constData(), nullptr);
        if (hasError(connection) == 0) {
            connection_ = connection;
            disconnect_ = disconnect;
            return;
        }
        disconnect(connection);
    }
    close();
}

X11Connection::X11Connection(X11Connection&& other) noexcept
    : library_(std::exchange(other.library_, nullptr)),
      connection_(std::exchange(other.connection_, nullptr)),
      disconnect_(std::exchange(other.disconnect_, nullptr)) {}

X11Connection& X11Connection::operator=(X11Connection&& other) noexcept {
    if (this != &other) {
        close();
        library_ = std::exchange(other.library_, nullptr);
        connection_ = std::exchange(other.connection_, nullptr);
        disconnect_ = std::exchange(other.disconnect_, nullptr);
    }
    return *this;
}

void X11Connection::close() {
    if (connection_) disconnect_(connection_);
    if (library_) ::dlclose(library_);
    library_ = nullptr;
    connection_ = nullptr;
    disconnect_ = nullptr;
}

bool WaylandDisplayReachable(const QByteArray& display, const QByteArray& runtimeDir) {
    if (display.isEmpty()) return false;
    QByteArray path = display;
    if (!display.startsWith('/')) {
        if (runtimeDir.isEmpty()) return false;
        path = runtimeDir + '/' + display;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
}

void ReadFontConfiguration() {
    void* library = ::dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!library) return;  // Qt reads the configuration itself, if it can
    decltype(&FcInit) init = nullptr;
    FindSymbol(library, "FcInit", init);
    if (init) init();
    // Not closed: the configuration read lives in the library, which Qt uses.
}

QByteArray ImagePluginFolder() {
    return QFile::encodeName(QLibraryInfo::path(QLibraryInfo::PluginsPath)) + "/imageformats";
}

void LoadImagePlugins(const QByteArray& folder) {
    DIR* entries = ::opendir(folder.constData());
    if (!entries) return;
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        // As Qt opens its plugins: symbols bound when first used, kept to the plugin.
        if (name.endsWith(".so")) ::dlopen((folder + '/' + name).constData(), RTLD_LAZY | RTLD_LOCAL);
    }
    ::closedir(entries);
}

void PrepareFontDatabase() {
    QFontDatabase::families();
    // The first engine made for a family asks for its fallbacks; this one is
    // this thread's and goes unused.
    QFontMetrics(QGuiApplication::font()).height();
}

}  // namespace quorvex
