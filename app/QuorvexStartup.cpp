#include "app/QuorvexStartup.h"

#include "app/IntegrityCheck.h"
#include "app/KavoType.h"
#include "app/uQuorvex.h"
#include "common/KavoUnit.h"
#include "dirdialog/KavoSelectDirFiles.h"
#include "platform/Application.h"
#include "presentation/KavoCursor.h"

#include <QEventLoop>
#include <QPointer>

#include <csignal>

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

int RunUntilClosed(QWidget* mainWindow) {
    QEventLoop loop;
    QObject::connect(mainWindow, &QObject::destroyed, &loop, &QEventLoop::quit);
    mainWindow->show();
    loop.exec();
    return ExitClosed;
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
    app.setApplicationDisplayName(ProgramName);
    app.setWindowIcon(ApplicationIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvex"));

    QPointer<QWidget> mainWindow;
    try {
        mainWindow = createMainWindow(shared);
    } catch (...) {
        exceptionLog.LogException(std::current_exception());
        return ExitNoMainWindow;
    }
    return RunUntilClosed(mainWindow);
}

}  // namespace quorvex
