// A sealed program that checks its own file, as the program does at start.
// Exit status: the IntegrityStatus (0 intact); the reason on standard error.
#include "platform/system/SelfIntegrity.h"

#include <cstdio>

int main() {
    const quorvex::IntegrityResult result = quorvex::CheckOwnIntegrity();
    if (!result.ok()) std::fprintf(stderr, "%s\n", qPrintable(result.reason));
    return static_cast<int>(result.status);
}
