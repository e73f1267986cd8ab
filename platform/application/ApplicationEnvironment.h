// What the window program needs of its process before the application object
// exists: enough file descriptors, and a display it can reach. Qt meets the
// lack of either by aborting or by hanging, so both are checked first.
#pragma once

#include <QByteArray>

#include <sys/resource.h>

struct xcb_connection_t;

namespace quorvex {

// The soft limit of open files worth asking for: the hard limit, but no more
// than 1024, the most a child that still uses select() can bear (the program
// starts the desktop's URL opener), and never below what is in force.
rlim_t RaisedDescriptorLimit(rlim_t soft, rlim_t hard);

// Raises this process's soft limit so; returns the soft limit in force afterwards.
rlim_t RaiseDescriptorLimit();

// A connection to the X server at `display` (the form of DISPLAY), open while
// this object lives. Asking whether a server answers must not close the
// question's connection before Qt has opened its own: a server that is left
// with no client resets (a bare X server does, and Xvfb), dropping whoever
// connects meanwhile, and Qt aborts when its connection fails. Keep it until
// the application object exists.
class X11Connection {
public:
    X11Connection() = default;
    explicit X11Connection(const QByteArray& display);
    ~X11Connection() { close(); }
    X11Connection(X11Connection&& other) noexcept;
    X11Connection& operator=(X11Connection&& other) noexcept;
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // True when the server accepted the connection and it is still held.
    bool isOpen() const { return connection_ != nullptr; }
    void close();

private:
    xcb_connection_t* connection_ = nullptr;
};

// True when a Wayland compositor listens at `display` (the form of
// WAYLAND_DISPLAY: a socket name in `runtimeDir`, or an absolute path).
bool WaylandDisplayReachable(const QByteArray& display, const QByteArray& runtimeDir);

// The session bus address this process should use, given its
// DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR: "disabled:", which fails at
// once, where neither names a bus ("bus" is the socket of the user's own bus
// in the runtime folder) and the D-Bus library's bus launcher `launcher` is
// not installed; otherwise `address` as it is. Qt's accessibility connects to
// the session bus for the first frame, and with no bus named the library
// forks and execs the launcher, which fails where it is missing: 7 to 14 ms
// the first frame waited for nothing. Where the launcher is installed it may
// find or start a bus, and is left to.
QByteArray SessionBusAddress(const QByteArray& address, const QByteArray& runtimeDir,
                             const char* launcher = "/usr/bin/dbus-launch");

// Reads the font configuration (dozens of XML files), which the first text
// the program lays out waits for otherwise. Fontconfig keeps one
// configuration per process, made safely from any thread: called on another
// thread while the application object is made, it has the configuration
// ready for Qt's own call.
void ReadFontConfiguration();

// Fills Qt's font database and its list of fallback families for the
// application's font; call once the application object exists. Both are
// kept once per process (font engines and glyphs are kept per thread, so the
// window's thread still loads its own): made on another thread while the main
// window is being made, the window's first text finds them ready.
void PrepareFontDatabase();

}  // namespace quorvex
