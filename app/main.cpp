// quorvex: the window program.
#include "app/QuorvexStartup.h"
#include "platform/Application.h"
#include "platform/ApplicationEnvironment.h"

#include <cstdio>
#include <future>

int main(int argc, char** argv) {
    if (const std::string refusal = quorvex::PrepareProcess(); !refusal.empty()) {
        std::fprintf(stderr, "quorvex: %s\n", refusal.c_str());
        return quorvex::ExitCannotStart;
    }
    // While the application object is made, one other thread reads the font
    // configuration, then hashes the program's file: one, as the machine's
    // cores are the main thread's too. The start waits for it where it needs
    // the result.
    std::future<quorvex::IntegrityResult> prepared = std::async(std::launch::async, [] {
        quorvex::ReadFontConfiguration();
        return quorvex::CheckOwnIntegrity();
    });
    quorvex::Application app(argc, argv);
    return quorvex::RunQuorvex(app, quorvex::CreateMainWindow, [&prepared] { return prepared.get(); });
}
