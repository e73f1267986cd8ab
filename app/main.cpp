// quorvex: the window program.
#include "app/QuorvexStartup.h"
#include "platform/Application.h"
#include "platform/ApplicationEnvironment.h"

#include <cstdio>
#include <future>

int main(int argc, char** argv) {
    // --help and --version answer without a display.
    const quorvex::StartArguments arguments = quorvex::ReadStartArguments(argc, argv);
    if (const std::optional<int> answered = quorvex::AnswerCommandLine(arguments, stdout, stderr)) return *answered;
    if (const std::string refusal = quorvex::PrepareProcess(); !refusal.empty()) {
        std::fprintf(stderr, "quorvex: %s\n", refusal.c_str());
        return quorvex::ExitCannotStart;
    }
    // While the application object is made, one other thread hashes the
    // program's file, then reads the font configuration and opens Qt's image
    // plugins: one, as the machine's cores are the main thread's too. The
    // start waits only for the checksum, which comes first as it is the
    // shorter (a couple of milliseconds against several): on a busy machine
    // that thread may get the processor late. Should the fonts or an image be
    // needed before that thread is through, Qt reads the configuration or
    // opens the plugin too; the first to finish is kept.
    // Once the application object exists, the same thread fills Qt's font
    // database and reads the buttons' pictures while the main window is being
    // made.
    std::promise<quorvex::IntegrityResult> checked;
    std::future<quorvex::IntegrityResult> integrity = checked.get_future();
    std::promise<void> made;
    std::future<void> prepared = std::async(
        std::launch::async, [&checked, plugins = quorvex::ImagePluginFolder(), applicationMade = made.get_future()]() mutable {
            try {
                checked.set_value(quorvex::CheckOwnIntegrity());
            } catch (...) {
                checked.set_exception(std::current_exception());
            }
            quorvex::ReadFontConfiguration();
            quorvex::LoadImagePlugins(plugins);
            try {
                applicationMade.get();
            } catch (const std::future_error&) {
                return;  // the start ended before there was an application
            }
            quorvex::PrepareMainWindow();
        });
    // Given up before `prepared` waits for that thread, should the start end early.
    std::promise<void> applicationMade = std::move(made);
    quorvex::Application app(argc, argv);
    applicationMade.set_value();
    const int status =
        quorvex::RunQuorvex(app, quorvex::MainWindowWithSource(arguments.source), [&integrity] { return integrity.get(); });
    // That thread is through before the application goes.
    prepared.wait();
    return status;
}
