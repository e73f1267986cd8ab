#include "cli/CliOptions.h"

#include <getopt.h>

namespace quorvex::cli {

std::string UsageText() {
    return "Usage: quorvex-cli --unit NAME [--dir DIR] [--force] [--quiet] SOURCE\n"
           "Write SOURCE as the Pascal unit DIR/NAME.pas, declaring Size_NAME and Data_NAME.\n"
           "\n"
           "  -u, --unit NAME  unit name: a letter, then letters, digits or underscores (at most 64)\n"
           "  -d, --dir DIR    target directory (default: the current directory)\n"
           "  -f, --force      overwrite an existing unit without asking\n"
           "  -q, --quiet      show no progress bar\n"
           "  -h, --help       show this help and exit\n"
           "      --version    show the version and exit\n"
           "\n"
           "An existing unit is replaced only with --force, or after a yes at the question\n"
           "asked when standard input is a terminal.\n"
           "Exit status: 0 done, 1 conversion failed or declined, 2 wrong usage,\n"
           "130 interrupted (nothing is written then).\n";
}

ParsedCommandLine ParseCommandLine(int argc, char* const argv[]) {
    enum { kVersion = 1000 };
    static const option kLongOptions[] = {
        {"unit", required_argument, nullptr, 'u'}, {"dir", required_argument, nullptr, 'd'},
        {"force", no_argument, nullptr, 'f'},      {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},       {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    ParsedCommandLine parsed;
    CliOptions& o = parsed.options;
    bool unitGiven = false;

    opterr = 0;  // our own messages, not getopt's
    optind = 0;  // a fresh scan each call
    for (;;) {
        int c = getopt_long(argc, argv, ":u:d:fqh", kLongOptions, nullptr);
        if (c == -1) break;
        // The word getopt has just looked at, for the messages below.
        std::string word = optind - 1 < argc ? argv[optind - 1] : "";
        switch (c) {
            case 'u': o.unitName = optarg; unitGiven = true; break;
            case 'd': o.targetDir = optarg; break;
            case 'f': o.force = true; break;
            case 'q': o.quiet = true; break;
            case 'h': o.action = CliOptions::Action::Help; break;
            case kVersion: o.action = CliOptions::Action::Version; break;
            case ':': parsed.error = "option '" + word + "' needs an argument"; return parsed;
            default:
                parsed.error = optopt ? std::string("unknown option '-") + static_cast<char>(optopt) + "'"
                                      : "unknown option '" + word + "'";
                return parsed;
        }
    }
    if (o.action != CliOptions::Action::Convert) {
        parsed.ok = true;
        return parsed;
    }
    if (!unitGiven) {
        parsed.error = "missing --unit NAME";
        return parsed;
    }
    if (o.targetDir.empty()) {
        parsed.error = "the target directory is empty";
        return parsed;
    }
    if (optind >= argc) {
        parsed.error = "missing SOURCE file";
        return parsed;
    }
    if (argc - optind > 1) {
        parsed.error = "only one SOURCE file may be given";
        return parsed;
    }
    o.source = argv[optind];
    if (o.source.empty()) {
        parsed.error = "the SOURCE file name is empty";
        return parsed;
    }
    parsed.ok = true;
    return parsed;
}

}  // namespace quorvex::cli
