#include "app/QuorvexStartup.h"

#include "app/IntegrityCheck.h"
#include "state/KavoType.h"
#include "app/uQuorvex.h"
#include "common/KavoUnit.h"
#include "dirdialog/KavoSelectDirFiles.h"
#include "platform/Application.h"
#include "platform/TerminationSignals.h"
#include "presentation/KavoCursor.h"

#include <QEventLoop>
#include <QPointer>

#include <csignal>
#include <memory>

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
    loop.exec();
    delete window.data();  // still there when a signal ended the loop
    return status;
}

}  // namespace

// Windows place themselves, which only X11 allows them. The answer is a
// list: Qt tries the next platform when the X11 plugin cannot load or connect.
QByteArray PreferredPlatforms(const QByteArray& requested, const QByteArray& display, const QByteArray& waylandDisplay) {
    if (!requested.isEmpty() || display.isEmpty()) return {};
    return waylandDisplay.isEmpty() ? QByteArray("xcb") : QByteArray("xcb;wayland");
}

void PreparePlatform() {
    const QByteArray platforms =
        PreferredPlatforms(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
    if (!platforms.isEmpty()) qputenv("QT_QPA_PLATFORM", platforms);
    std::signal(SIGXFSZ, SIG_IGN);
}

QWidget* CreateMainWindow(KavoType& shared) { return new TfrmQuorvex(shared); }

int RunQuorvex(Application& app, const MainWindowFactory& createMainWindow) {
    const QString executable = QCoreApplication::applicationFilePath();
    // The units' start-up, in their order; their shutdown runs in reverse
    // as these go out of scope.
    KavoType shared(executable);
    DetectWindowsVersion(shared);
    KavoCursor cursors;
    InitializeSelectDirFiles();

    shared.ProgramTitle = ProgramName;
    if (!PassesOwnIntegrityCheck(shared.ProgramTitle)) return ExitDamaged;
    PlaySoundResource(QStringLiteral("KavoMessage"));
    shared.LogPath = KavoType::LogPathFor(executable);
    tExceptClass exceptionLog(shared);
    InstalledExceptionLog installed(app, exceptionLog);
    // The name, not the display name: Qt would append a display name to
    // every window's title, and the captions are the program's own.
    QCoreApplication::setApplicationName(ProgramName);
    app.setWindowIcon(ApplicationIcon());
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
    return RunUntilClosed(mainWindow, *termination);
}

}  // namespace quorvex
