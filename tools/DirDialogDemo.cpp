// Shows the directory dialog alone, as the main window's target button does,
// and prints what it returned.
//   quorvex-dirdialog-demo [--editable] [--hidden] [--filter "desc|mask|..."]
//                          [--screenshot FILE] [DIRECTORY]
// Without a DIRECTORY the dialog starts at the home folder.
// With --screenshot the dialog saves a picture of the screen once its folder
// and files are shown, then closes.
#include "ToolShots.h"
#include "state/KavoType.h"
#include "common/KavoUnit.h"
#include "dirdialog/KavoSelectDirFiles.h"
#include "platform/application/Application.h"
#include "platform/system/FileNames.h"
#include "presentation/KavoAbout.h"
#include "presentation/KavoCursor.h"

#include <QCommandLineParser>
#include <QDir>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

#include <cstdio>

using namespace quorvex;

namespace {

// Saves the screen around the dialog once its "Work" page is up and the tree has had time to fill.
void ScreenshotWhenShown(const QString& file) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, file] {
        auto* dialog = qobject_cast<TfrmSelectFile*>(QApplication::activeModalWidget());
        if (!dialog || dialog->Notebook->currentWidget() != dialog->pageWork) return;
        poll->stop();
        QTimer::singleShot(1500, dialog, [dialog, file] {
            tools::SaveShotAround(*dialog, 12, file);
            dialog->reject();
        });
    });
    poll->start(50);
}

}  // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    KavoType shared(QCoreApplication::applicationFilePath());
    KavoCursor cursors;
    InitializeSelectDirFiles();

    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({"editable", "The path may be typed into."});
    options.addOption({"hidden", "The tree shows hidden folders."});
    options.addOption({"filter", "Filter of the filter box.", "filter", "Delphi source file|*.pas"});
    options.addOption({"screenshot", "Save a picture of the dialog and close it.", "file"});
    options.addPositionalArgument("directory", "The folder to start from.");
    options.process(app);

    shared.ProgramTitle = QStringLiteral("Quorvex");
    DetectWindowsVersion(shared);
    shared.AboutProc = [] { ShowAboutWindow(QStringLiteral("3.0"), QStringLiteral("2001-2009")); };
    // The About item of every system menu is answered once, here.
    app.setMessageHandler([&shared](QObject*, const SystemCommandEvent& command) {
        if (command.commandId() != AboutCommandId) return false;
        if (shared.AboutProc) shared.AboutProc();
        return true;
    });
    if (options.isSet("screenshot")) ScreenshotWhenShown(options.value("screenshot"));

    // The folder as its bytes, also when its name is not UTF-8 (the parser's text would lose them).
    QString directory = options.positionalArguments().isEmpty() ? QString() : FileNameText(QByteArray(argv[argc - 1]));
    const bool confirmed = SelectDirectoryDialog(directory, options.isSet("editable"), options.value("filter"),
                                                 options.isSet("hidden"), FileAttribute::Normal, 0, 0, false);
    std::printf("%s: %s\n", confirmed ? "Confirmed" : "Cancelled", FileNameBytes(directory).constData());
    return confirmed ? 0 : 1;
}
