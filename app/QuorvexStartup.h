// The program's start-up and shutdown: the shared state and the services
// come up in the order they depend on each other, the main window runs, and
// everything goes down again in reverse.
#pragma once

#include <QByteArray>

#include <functional>

class QWidget;

namespace quorvex {

class Application;
class KavoType;

// Before the application object exists: the X11 platform is preferred when
// the session offers a display, and a write beyond the file-size limit fails
// with an error instead of ending the program.
void PreparePlatform();

// The platform plugins to ask Qt for, given QT_QPA_PLATFORM, DISPLAY and
// WAYLAND_DISPLAY: X11 first where a display is offered and nothing was asked
// for, then what else the session has; empty leaves Qt its own choice.
QByteArray PreferredPlatforms(const QByteArray& requested, const QByteArray& display, const QByteArray& waylandDisplay);

// Makes the main window; the window frees itself once it has closed.
using MainWindowFactory = std::function<QWidget*(KavoType& shared)>;
QWidget* CreateMainWindow(KavoType& shared);

// Exit statuses of the program.
inline constexpr int ExitClosed = 0;         // the main window was closed
inline constexpr int ExitDamaged = 1;        // the executable failed its integrity check
inline constexpr int ExitNoMainWindow = 2;   // making the main window (or the signals' pipe) failed; logged and shown
inline constexpr int ExitSignalBase = 128;   // plus the number of the signal that ended the program

// Runs the program on the application object and returns its exit status.
// The exception log is in force from before the main window is made until
// after it has been freed. SIGINT, SIGTERM and SIGHUP end the program in the
// same order as closing the window does, with ExitSignalBase + the signal's
// number: a run that works stops and removes its temporary file first, and
// modal windows open at that moment close.
int RunQuorvex(Application& app, const MainWindowFactory& createMainWindow = CreateMainWindow);

}  // namespace quorvex
