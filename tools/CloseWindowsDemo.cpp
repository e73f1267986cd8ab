// Shows the close confirmation, then the busy notice, over a plain backdrop,
// with the program's cursors. The answer of the confirmation is printed.
// `--screenshot DIR` saves DIR/close-confirmation.png and DIR/busy-notice.png
// (each window enlarged twice, with a margin of backdrop) and closes them.
#include "ToolShots.h"
#include "app/KavoAbortIgnored.h"
#include "app/KavoCloseMsg.h"
#include "state/KavoType.h"
#include "platform/application/Application.h"
#include "presentation/KavoCursor.h"

#include <QDir>
#include <QScreen>
#include <QTimer>

#include <cstdio>

using namespace quorvex;

namespace {

// Once a modal window is up: saves a picture of it and its surroundings, then closes it.
void ShootNextModal(const QString& file) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, file] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        QTimer::singleShot(400, window, [window, file] {
            tools::SaveShotAround(*window, 24, file);
            window->reject();
        });
    });
    poll->start(20);
}

}  // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    KavoType shared(QCoreApplication::applicationFilePath());
    shared.ProgramTitle = QStringLiteral("Quorvex");
    KavoCursor cursors;

    QWidget backdrop;
    backdrop.setStyleSheet(QStringLiteral("background: #d8dce4"));
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.show();

    const QStringList args = app.arguments();
    const int shot = args.indexOf(QStringLiteral("--screenshot"));
    const QDir dir(shot > 0 && shot + 1 < args.size() ? args.at(shot + 1) : QString());
    if (shot > 0) ShootNextModal(dir.filePath(QStringLiteral("close-confirmation.png")));
    const bool leave = ShowCloseMsg(shared.ProgramTitle);
    std::printf("close confirmation answered %s\n", leave ? "Yes" : "No");
    if (shot > 0) ShootNextModal(dir.filePath(QStringLiteral("busy-notice.png")));
    ShowAbortIgnored();
    return 0;
}
