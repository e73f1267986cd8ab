#include "app/QuorvexStartup.h"

#include "app/IntegrityCheck.h"
#include "state/KavoType.h"
#include "app/uQuorvex.h"
#include "common/KavoUnit.h"
#include "dirdialog/KavoSelectDirFiles.h"
#include "platform/Application.h"
#include "platform/ApplicationEnvironment.h"
#include "platform/Form.h"
#include "platform/GradientCaption.h"
#include "platform/PreparedImages.h"
#include "platform/Resources.h"
#include "platform/TerminationSignals.h"
#include "platform/UserFolders.h"
#include "presentation/KavoBitBtn.h"
#include "presentation/KavoCursor.h"

#include <QEventLoop>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <QPointer>

#include <csignal>
#include <stdexcept>
#include <memory>
#include <optional>
#include <utility>

namespace quorvex {
namespace {

const QString ProgramName = QStringLiteral("Quorvex");
// The icon's size the caption bar shows; its other sizes (up to 256, for the
// desktop) are read once the first frame is out.
const QString SmallIconFile = QStringLiteral(":/icons/quorvex-16.png");

// The icon's small size, read ahead by the other thread where it is ready.
QIcon SmallApplicationIcon() {
    if (const std::optional<QImage> read = PreparedImage(SmallIconFile)) return QIcon(QPixmap::fromImage(*read));
    return QIcon(SmallIconFile);
}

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

}  // namespace

// Windows place themselves, which only X11 allows them. The answer is a
// list: Qt tries the next platform when the X11 plugin cannot load or connect.
QByteArray PreferredPlatforms(const QByteArray& requested, const QByteArray& display, const QByteArray& waylandDisplay) {
    if (!requested.isEmpty()) return {};
    if (display.isEmpty()) return waylandDisplay.isEmpty() ? QByteArray() : QByteArray("wayland");
    return waylandDisplay.isEmpty() ? QByteArray("xcb") : QByteArray("xcb;wayland");
}

std::string TooFewFileDescriptors(rlim_t openFiles) {
    if (openFiles >= LeastFileDescriptors) return {};
    return "only " + std::to_string(openFiles) + " files may be open at once (ulimit -n), and the window program needs " +
           std::to_string(LeastFileDescriptors) + ".\nRaise the limit, or convert with quorvex-cli, which needs a handful.";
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

void PrepareMainWindow() {
    PrepareFontDatabase();
    // After the fonts, which the window needs first.
    InitResources();
    PrepareImages(ButtonPictureFiles(TfrmQuorvex::kPictures) << SmallIconFile);
}

QWidget* CreateMainWindow(KavoType& shared) { return new TfrmQuorvex(shared); }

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
    // Given once the window is made, before it is shown: by then the other
    // thread has read it. The caption bar took the application's icon as it
    // was made, that is none yet: it is given this one.
    const QIcon icon = SmallApplicationIcon();
    app.setWindowIcon(icon);
    if (auto* form = qobject_cast<Form*>(mainWindow)) form->captionBar()->setIcon(icon);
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
