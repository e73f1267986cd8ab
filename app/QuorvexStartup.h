// The program's start-up and shutdown: the shared state and the services
// come up in the order they depend on each other, the main window runs, and
// everything goes down again in reverse.
#pragma once

#include "platform/system/SelfIntegrity.h"

#include <QByteArray>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include <sys/resource.h>

class QWidget;

namespace quorvex {

class Application;
class KavoType;
class X11Connection;

// What the command line asks of the window program.
struct StartArguments {
    enum class Action { Start, Help, Version, Wrong };
    Action action = Action::Start;
    std::string source;  // FILE, to be preselected as the source; empty when none was given
    std::string error;   // why the command line is wrong (Wrong)
};

// Reads the program's own options (-h, --help, --version) and at most one
// FILE ("--" ends the options). Qt's own options, with their values (such as
// -platform NAME, -display DISPLAY or -style=NAME, also with two dashes),
// are left to Qt; any other option is wrong.
StartArguments ReadStartArguments(int argc, const char* const argv[]);

std::string WindowUsageText();

// Answers --help and --version on `out` and a wrong command line on `err`,
// and gives the exit status: 0, 1 when the answer could not be written, 2
// for a wrong command line. Nothing when the window is to start. Needs no
// display, so it comes before the display is looked for.
std::optional<int> AnswerCommandLine(const StartArguments& arguments, std::FILE* out, std::FILE* err);

// The fewest open files the window program is let start with. Measured: a
// session with a sound server and every window open holds 25 at its peak,
// and below 26 the directory dialog hangs (the X server's shared memory
// needs descriptors too); the rest is room for what a desktop adds (input
// methods, accessibility, more icon themes).
inline constexpr rlim_t LeastFileDescriptors = 64;

// Before the application object exists: the soft limit of open files is
// raised; unless a platform was asked for (QT_QPA_PLATFORM), a display must
// answer, and the X11 platform is preferred where one does; a write beyond
// the file-size limit fails with an error instead of ending the program;
// Qt's own settings are kept in the user's configuration folder whatever its
// name (see KeepQtSettingsInUserConfigFolder).
// Returns why the window program cannot run here (for standard error), or
// nothing when it can. The connection that found the X server answering is
// moved into `heldDisplay` where one is given, for the caller to keep until
// the application object exists (see X11Connection); it is closed otherwise.
std::string PrepareProcess(X11Connection* heldDisplay = nullptr);

// The platform plugins to ask Qt for, given QT_QPA_PLATFORM and the DISPLAY
// and WAYLAND_DISPLAY that answer (empty for one that does not): X11 first
// where it answers and nothing was asked for, then what else the session has;
// empty leaves Qt its own choice.
QByteArray PreferredPlatforms(const QByteArray& requested, const QByteArray& display, const QByteArray& waylandDisplay);

// Why the window program cannot run with `openFiles` as its soft limit of
// open files; empty when it can.
std::string TooFewFileDescriptors(rlim_t openFiles);

// Why no display can be used, naming the two variables as they are set
// (`x11` and `wayland`, each empty when unset); shown when neither answers.
std::string NoReachableDisplay(const QByteArray& x11, const QByteArray& wayland);

// Makes the main window; the window frees itself once it has closed.
using MainWindowFactory = std::function<QWidget*(KavoType& shared)>;
QWidget* CreateMainWindow(KavoType& shared);
// The same, with `source` (the command line's FILE) preselected as if chosen
// in the open dialog; a path that names no regular file is reported once the
// window shows, and the window starts without a source. An empty path preselects nothing.
MainWindowFactory MainWindowWithSource(std::string source);

// Exit statuses of the program.
inline constexpr int ExitClosed = 0;        // the main window was closed
inline constexpr int ExitDamaged = 1;       // the executable failed its integrity check
inline constexpr int ExitCannotStart = 1;   // no display, or too few file descriptors; said on standard error
inline constexpr int ExitNoMainWindow = 2;  // making the main window (or the signals' pipe) failed; logged and shown
inline constexpr int ExitWrongUsage = 2;    // an unknown option, or more than one FILE; said on standard error
inline constexpr int ExitUncaughtException = 1;  // an exception nothing else caught; said on standard error
inline constexpr int ExitSignalBase = 128;       // plus the number of the signal that ended the program

// Checks the running executable's own bytes.
using IntegrityCheck = std::function<IntegrityResult()>;

// Runs the program on the application object and returns its exit status.
// The exception log is in force from before the main window is made until
// after it has been freed. SIGINT, SIGTERM and SIGHUP end the program in the
// same order as closing the window does, with ExitSignalBase + the signal's
// number: a run that works stops and removes its temporary file first, and
// modal windows open at that moment close.
// An executable that could not be read for its check starts all the same,
// with a line in the exception log that says why.
int RunQuorvex(Application& app, const MainWindowFactory& createMainWindow = CreateMainWindow,
               const IntegrityCheck& checkIntegrity = CheckOwnIntegrity);

}  // namespace quorvex
