// quorvex: the window program.
#include "app/QuorvexStartup.h"
#include "app/StartupThread.h"
#include "platform/application/Application.h"
#include "platform/application/ApplicationEnvironment.h"

#include <cstdio>
#include <optional>

int main(int argc, char** argv) {
    // --help and --version answer without a display.
    const quorvex::StartArguments arguments = quorvex::ReadStartArguments(argc, argv);
    if (const std::optional<int> answered = quorvex::AnswerCommandLine(arguments, stdout, stderr)) return *answered;
    // Held until Qt has its own connection (see X11Connection).
    quorvex::X11Connection display;
    if (const std::string refusal = quorvex::PrepareProcess(&display); !refusal.empty()) {
        std::fprintf(stderr, "quorvex: %s\n", refusal.c_str());
        return quorvex::ExitCannotStart;
    }
    return quorvex::StatusReportingUncaughtExceptions([&] {
        // Goes last: the thread that prepares for the main window uses it.
        std::optional<quorvex::Application> app;
        quorvex::StartupThread preparation(quorvex::CheckOwnIntegrity, quorvex::PrepareFontDatabase);
        app.emplace(argc, argv);
        display.close();
        preparation.ApplicationMade();
        return quorvex::RunQuorvex(*app, quorvex::MainWindowWithSource(arguments.source),
                                   [&preparation] { return preparation.Integrity(); });
    });
}
