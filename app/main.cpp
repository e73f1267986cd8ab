// quorvex: the window program.
#include "app/QuorvexStartup.h"
#include "platform/Application.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (const std::string refusal = quorvex::PrepareProcess(); !refusal.empty()) {
        std::fprintf(stderr, "quorvex: %s\n", refusal.c_str());
        return quorvex::ExitCannotStart;
    }
    quorvex::Application app(argc, argv);
    return quorvex::RunQuorvex(app);
}
