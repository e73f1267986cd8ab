#include "app/QuorvexStartup.h"

#include "app/IntegrityCheck.h"
#include "state/KavoType.h"
#include "app/uQuorvex.h"
#include "common/KavoUnit.h"
#include "dirdialog/KavoSelectDirFiles.h"
#include "platform/application/Application.h"
#include "platform/application/ApplicationEnvironment.h"
#include "platform/application/TerminationSignals.h"
#include "platform/system/UserFolders.h"
#include "presentation/KavoCursor.h"

#include <QEventLoop>
#include <QIcon>
#include <QTimer>
#include <QPointer>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>
#include <utility>

namespace quorvex {
namespace {

const QString ProgramName = QStringLiteral("Quorvex");

// The exception log is the application's exception handler while it lives.
class InstalledExceptionLog {
public:
    InstalledExceptionLog(Application& app, tExceptClass& log) : app_(app) {
        app_.setExceptionHandler([&log](std::exception_ptr error) { log.LogException(error); });
    }
    ~InstalledExceptionLog() { app_.setExceptionHandler(nullptr); }
    InstalledExceptionLog(const InstalledExceptionLog&) = delete;
    InstalledExceptionLog& operator=(const InstalledExceptionLog&) = delete;

private:
    Application& app_;
};

// Runs `work` once `window` has painted its first frame: what the first frame
// does not need waits until the user sees the window.
class AfterFirstFrame : public QObject {
public:
    AfterFirstFrame(QWidget* window, std::function<void()> work) : QObject(window), work_(std::move(work)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == parent()) {
            // After the paint, once the frame has gone to the screen.
            QTimer::singleShot(0, parent(), std::move(work_));
            parent()->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> work_;
};

// Shows the main window and runs until it has closed and freed itself, or
// until a termination signal has ended every event loop.
int RunUntilClosed(QWidget* mainWindow, TerminationSignals& termination) {
    int status = ExitClosed;
    QPointer<QWidget> window(mainWindow);
    QEventLoop loop;
    QObject::connect(mainWindow, &QObject::destroyed, &loop, &QEventLoop::quit);
    QObject::connect(&termination, &TerminationSignals::received, &loop, [&status, &window](int number) {
        if (status != ExitClosed) return;
        status = ExitSignalBase + number;
        if (auto* form = qobject_cast<TfrmQuorvex*>(window.data())) form->StopRun(number);
        // Ends the modal windows' loops too; a run that works unwinds
        // through them before this loop returns.
        QCoreApplication::exit(status);
    });
    mainWindow->show();
    // The keyboard starts in the window; without a window manager nothing
    // else would give it there.
    mainWindow->activateWindow();
    loop.exec();
    delete window.data();  // still there when a signal ended the loop
    return status;
}

// The options Qt takes from every program's command line, without their
// dashes. Qt reads them with one dash or two; some also as NAME=VALUE.
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"geometry", true},
    {"title", true},           {"icon", true},
    {"display", true},         {"name", true},
    {"session", true},         {"style", true},
    {"stylesheet", true},      {"qmljsdebugger", true},
    {"reverse", false},        {"widgetcount", false},
    {"nograb", false},         {"dograb", false},
    {"sync", false},           {"testability", false},
};

// The Qt option a word names: exactly, or as NAME=VALUE.
const QtOption* QtOptionNamed(std::string_view word, bool& valueAttached) {
    word.remove_prefix(word.rfind("--", 0) == 0 ? 2 : 1);
    for (const QtOption& option : kQtOptions) {
        const std::string_view name = option.name;
        valueAttached = option.takesValue && word.size() > name.size() && word.substr(0, name.size()) == name &&
                        word[name.size()] == '=';
        if (word == name || valueAttached) return &option;
    }
    return nullptr;
}

// Writes the whole text, flushed; false when the stream would not take it.
bool WriteAll(std::FILE* stream, const std::string& text) {
    return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
}

}  // namespace

StartArguments ReadStartArguments(int argc, const char* const argv[]) {
    StartArguments read;
    const auto wrong = [&read](std::string why) {
        read.action = StartArguments::Action::Wrong;
        read.error = std::move(why);
        return read;
    };
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // "-" is a name like any other: the window reads no standard input.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            files.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
        } else if (word == "-h" || word == "--help") {
            if (read.action == StartArguments::Action::Start) read.action = StartArguments::Action::Help;
        } else if (word == "--version") {
            if (read.action == StartArguments::Action::Start) read.action = StartArguments::Action::Version;
        } else if (bool attached = false; const QtOption* option = QtOptionNamed(word, attached)) {
            if (option->takesValue && !attached && ++i >= argc) return wrong("option '" + word + "' needs an argument");
        } else {
            return wrong("unknown option '" + word + "'");
        }
    }
    if (files.size() > 1) return wrong("only one FILE may be given");
    if (!files.empty()) read.source = files.front();
    return read;
}

std::string WindowUsageText() {
    return "Usage: quorvex [Qt options] [FILE]\n"
           "Turn any file into a Pascal source unit, in a window.\n"
           "FILE is chosen as the source file, as if picked with the source button.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "\n"
           "Qt's own options, such as -platform NAME and -display DISPLAY, are passed on to Qt.\n"
           "quorvex-cli converts files without a window (quorvex-cli --help).\n"
           "Exit status: 0 the window was closed, 1 the program could not start or its file is\n"
           "damaged, 2 wrong usage or no main window, 128+N ended by signal N.\n";
}

std::optional<int> AnswerCommandLine(const StartArguments& arguments, std::FILE* out, std::FILE* err) {
    std::string answer;
    switch (arguments.action) {
        case StartArguments::Action::Start: return std::nullopt;
        case StartArguments::Action::Wrong:
            WriteAll(err, "quorvex: " + arguments.error + "\nTry 'quorvex --help' for more information.\n");
            return ExitWrongUsage;
        case StartArguments::Action::Help: answer = WindowUsageText(); break;
        case StartArguments::Action::Version: answer = std::string("quorvex ") + QUORVEX_VERSION + "\n"; break;
    }
    if (WriteAll(out, answer)) return 0;
    // A full device or a closed descriptor: said, and not taken for success.
    const int error = errno;
    WriteAll(err, "quorvex: standard output: " + SystemErrorText(error) + "\n");
    return 1;
}

// Windows place themselves, which only X11 allows them. The answer is a
// list: Qt tries the next platform when the X11 plugin cannot load or connect.
QByteArray PreferredPlatforms(const QByteArray& requested, const QByteArray& display,
                              const QByteArray& waylandDisplay) {
    if (!requested.isEmpty()) return {};
    if (display.isEmpty()) return waylandDisplay.isEmpty() ? QByteArray() : QByteArray("wayland");
    return waylandDisplay.isEmpty() ? QByteArray("xcb") : QByteArray("xcb;wayland");
}

std::string TooFewFileDescriptors(rlim_t openFiles) {
    if (openFiles >= LeastFileDescriptors) return {};
    return "only " + std::to_string(openFiles) +
           " files may be open at once (ulimit -n), and the window program needs " +
           std::to_string(LeastFileDescriptors) +
           ".\nRaise the limit, or convert with quorvex-cli, which needs a handful.";
}

std::string NoReachableDisplay(const QByteArray& x11, const QByteArray& wayland) {
    const auto described = [](const char* name, const QByteArray& value) {
        QByteArray text(name);
        text += value.isEmpty() ? QByteArray(" is not set") : '=' + value + " does not answer";
        return text.toStdString();
    };
    return "no display is reachable: " + described("DISPLAY", x11) + ", and " + described("WAYLAND_DISPLAY", wayland) +
           ".\nThe window needs one; quorvex-cli converts files without a display (quorvex-cli --help).";
}

std::string PrepareProcess(X11Connection* heldDisplay) {
    if (std::string refusal = TooFewFileDescriptors(RaiseDescriptorLimit()); !refusal.empty()) return refusal;
    const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    if (requested.isEmpty()) {
        const QByteArray x11 = qgetenv("DISPLAY"), wayland = qgetenv("WAYLAND_DISPLAY");
        X11Connection x11Connection(x11);
        const bool x11Answers = x11Connection.isOpen();
        if (heldDisplay) *heldDisplay = std::move(x11Connection);
        const bool waylandAnswers = WaylandDisplayReachable(wayland, qgetenv("XDG_RUNTIME_DIR"));
        if (!x11Answers && !waylandAnswers) return NoReachableDisplay(x11, wayland);
        const QByteArray platforms =
            PreferredPlatforms(requested, x11Answers ? x11 : QByteArray(), waylandAnswers ? wayland : QByteArray());
        if (!platforms.isEmpty()) qputenv("QT_QPA_PLATFORM", platforms);
    }
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (const QByteArray address = SessionBusAddress(bus, qgetenv("XDG_RUNTIME_DIR")); address != bus)
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    std::signal(SIGXFSZ, SIG_IGN);
    KeepQtSettingsInUserConfigFolder();
    return {};
}

QWidget* CreateMainWindow(KavoType& shared) { return new TfrmQuorvex(shared); }

MainWindowFactory MainWindowWithSource(std::string source) {
    return [source = std::move(source)](KavoType& shared) -> QWidget* {
        auto* window = new TfrmQuorvex(shared);
        if (!source.empty()) window->PreselectSource(PathText(source));
        return window;
    };
}

int RunQuorvex(Application& app, const MainWindowFactory& createMainWindow, const IntegrityCheck& checkIntegrity) {
    const QString executable = QCoreApplication::applicationFilePath();
    // The units' start-up, in their order; their shutdown runs in reverse
    // as these go out of scope.
    KavoType shared(executable);
    DetectWindowsVersion(shared);
    // The cursor set is read (its animated cursors are dozens of frames) once
    // the window is on the screen; the cursor table gives the controls their
    // cursors as soon as it is, and the arrow stands in until then.
    std::optional<KavoCursor> cursors;
    InitializeSelectDirFiles();

    shared.ProgramTitle = ProgramName;
    const IntegrityResult integrity = checkIntegrity();
    if (!PassesIntegrityCheck(executable, integrity, shared.ProgramTitle)) return ExitDamaged;
    shared.LogPath = KavoType::LogPathFor(executable);
    tExceptClass exceptionLog(shared);
    if (const std::string note = UncheckedIntegrityNote(QString::fromLatin1(OwnExecutable), integrity); !note.empty())
        tExceptClass::AppendWhereWritable(shared.LogPath,
                                          exceptionLog.Record(std::make_exception_ptr(std::runtime_error(note))));
    InstalledExceptionLog installed(app, exceptionLog);
    // The name, not the display name: Qt would append a display name to
    // every window's title, and the captions are the program's own.
    QCoreApplication::setApplicationName(ProgramName);
    // The caption bar shows the icon at 16 pixels; reading its other sizes
    // (up to 256) for the desktop waits for the first frame.
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/quorvex-16.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvex"));

    std::unique_ptr<TerminationSignals> termination;
    QWidget* mainWindow = nullptr;
    try {
        termination = std::make_unique<TerminationSignals>();
        mainWindow = createMainWindow(shared);
    } catch (...) {
        exceptionLog.LogException(std::current_exception());
        return ExitNoMainWindow;
    }
    // What the first frame does not need waits for it: the cursor set, the
    // start-up sound (it plays on into the window's appearance; the sound
    // library's start cost the frame more than it is worth to the ear) and
    // the icon's larger sizes.
    new AfterFirstFrame(mainWindow, [&app, &cursors] {
        cursors.emplace();
        PlaySoundResource(QStringLiteral("KavoMessage"));
        app.setWindowIcon(ApplicationIcon());
    });
    return RunUntilClosed(mainWindow, *termination);
}

}  // namespace quorvex
