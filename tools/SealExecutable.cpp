// quorvex-seal FILE          appends the checksum trailer the program checks at
//                            start; on a sealed file it changes nothing.
// quorvex-seal --check FILE  checks the trailer as the program does.
#include "platform/system/SelfIntegrity.h"

#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: quorvex-seal [--check] FILE\n");
        return 2;
    }
    const char* file = argv[argc - 1];
    QString reason;
    if (check) {
        const quorvex::IntegrityResult result = quorvex::CheckFileIntegrity(QFile::decodeName(file));
        if (result.ok()) return 0;
        reason = result.reason;
    } else if (quorvex::SealFile(QFile::decodeName(file), &reason) != quorvex::SealOutcome::Failed) {
        return 0;
    }
    std::fprintf(stderr, "quorvex-seal: %s: %s\n", file, qPrintable(reason));
    return 1;
}
