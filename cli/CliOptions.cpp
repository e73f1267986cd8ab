/*
 * Turns quorvex-cli's command line into a filled CliOptions or an error text, and builds the help
 * text and the advice printed for a large source. ParseCommandLine sets fields as getopt_long
 * hands over each option and returns at the first bad value. After the scan it checks the
 * combinations in a fixed order, so the first rule broken names the error. Help and version skip
 * those checks. LargeSourceAdvice prices each form through CompilerMemory and AdvisedForms, and
 * BinaryAmount formats the byte counts.
 */
#include "cli/CliOptions.h"

#include "conversion/FormAdvice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <getopt.h>

namespace quorvex::cli {

// The options listed here are those in kLongOptions, and the forms, alignments and line ends named
// are exactly the values the switch in ParseCommandLine accepts.
std::string UsageText() {
    return "Usage: quorvex-cli --unit NAME [--dir DIR] [--form array|resource|string] [--align N]\n"
           "                  [--force | --if-changed | --check] [--source-name TEXT] [--quiet]\n"
           "                  [--eol lf|crlf] [--depfile FILE [--depfile-target TARGET]]\n"
           "                  [--all] [--follow] [--compress] SOURCE...\n"
           "Write SOURCE as the Pascal unit DIR/NAME.pas, declaring Size_NAME and Data_NAME.\n"
           "SOURCE '-' reads standard input (a pipe or a file, not a terminal). Several SOURCEs, a\n"
           "folder or an @LIST (one path a line) make a bundle: one unit holding every file, found\n"
           "by name with Find_NAME.\n"
           "\n"
           "  -u, --unit NAME       unit name: a letter, then letters, digits or underscores (at most 64)\n"
           "  -d, --dir DIR         target directory (default: the current directory)\n"
           "      --form FORM       array: the bytes as a constant array in NAME.pas (default);\n"
           "                        resource: the bytes in NAME.res, linked by a small NAME.pas;\n"
           "                        string: the bytes as one read-only string constant in NAME.pas\n"
           "                        (a bundle is a string unit unless --form resource is given)\n"
           "      --align N         Data_NAME at a multiple of N bytes (16, 32 or 64): the array and\n"
           "                        string forms, through Free Pascal's CODEALIGN (Delphi has no\n"
           "                        such setting); resource data is 8-aligned on Linux and 4-aligned\n"
           "                        on Windows, so the resource form refuses --align\n"
           "  -f, --force           overwrite an existing unit without asking\n"
           "      --if-changed      write nothing when the unit on disk is already identical;\n"
           "                        otherwise overwrite it as --force does\n"
           "      --check           write nothing; exit 0 when the unit on disk is identical,\n"
           "                        1 when it is missing or differs\n"
           "      --source-name TEXT  name the source TEXT in the unit's first line\n"
           "  -q, --quiet           show no progress bar and no \"up to date\" line\n"
           "      --eol lf|crlf     line ends of the unit (default crlf); a unit that differs only\n"
           "                        in its line ends counts as identical\n"
           "      --depfile FILE    write a Make-style rule: the unit (or --depfile-target TARGET)\n"
           "                        depends on every file and folder read\n"
           "      --all             a bundle's hidden files and folders too\n"
           "      --follow          follow links below a bundle's folders\n"
           "      --compress        deflate a bundle's files where that saves at least a tenth\n"
           "  -h, --help            show this help and exit\n"
           "      --version         show the version and exit\n"
           "\n"
           "An existing unit is replaced only with --force or --if-changed, or after a yes at\n"
           "the question asked when standard input is a terminal.\n"
           "A source above 16 MiB draws a warning unless --form is given: as an array it needs\n"
           "about 100 bytes of compiler memory per byte (1.6 GiB at 16 MiB), as a string unit\n"
           "about 7, as a resource little more than the data.\n"
           "Exit status: 0 done (or up to date), 1 conversion failed or declined (with --check:\n"
           "the unit is missing or differs), 2 wrong usage, 130 interrupted (nothing is written then).\n"
           "The units and resource files quorvex-cli writes are yours: no licence of ours applies to them.\n";
}

namespace {

// "280 MiB" or "3.8 GiB": binary units, as --help gives the threshold.
std::string BinaryAmount(double bytes) {
    // Below one GiB the amount is whole mebibytes, for example 293601280 bytes gives "280 MiB";
    // from one GiB up it is tenths of a gibibyte, for example 1717986918 bytes gives "1.6 GiB".
    constexpr double kMiB = 1024.0 * 1024.0, kGiB = kMiB * 1024.0;
    char text[32];
    if (bytes < kGiB)
        std::snprintf(text, sizeof text, "%.0f MiB", bytes / kMiB);
    else
        std::snprintf(text, sizeof text, "%.1f GiB", bytes / kGiB);
    return text;
}

}  // namespace

std::string LargeSourceAdvice(const std::string& source, std::int64_t size, const std::string& unitName) {
    constexpr double kMiB = 1024.0 * 1024.0;
    // Rounded up to a tenth, so that a size just over the threshold does not read as the threshold.
    const double mebibytes = std::ceil(static_cast<double>(size) * 10.0 / kMiB) / 10.0;
    char shown[32];
    // Example: 16 MiB plus one byte gives 160.0000095 tenths, ceil makes 161, so the text reads
    // "16.1 MiB" rather than "16.0 MiB".
    std::snprintf(shown, sizeof shown, "%.1f MiB", mebibytes);
    std::string text = source + " is " + shown + ": compiled as an array it needs about " +
                       BinaryAmount(static_cast<double>(CompilerMemory(OutputForm::Array, size))) +
                       " of compiler memory. Use ";
    // Adds one clause per advised form, and every form other than String is worded as the resource
    // form. If AdvisedForms returns nothing, the text goes straight to the array clause.
    for (OutputForm form : AdvisedForms(size)) {
        const std::string cost = BinaryAmount(static_cast<double>(CompilerMemory(form, size)));
        text += form == OutputForm::String
                    ? "--form string for one .pas (about " + cost + " to compile), "
                    : "--form resource to write " + unitName + ".res beside a small unit (about " + cost + "), ";
    }
    return text + "or --form array to keep the array.";
}

// On failure, ok stays false and error holds one message; options then holds whatever was set
// before the failing word.
ParsedCommandLine ParseCommandLine(int argc, char* const argv[]) {
    // The long-only codes start at 1000 so they never equal the short option letters u, d, f, q, h
    // or getopt's ':' and '?' returns.
    enum {
        kVersion = 1000,
        kForm,
        kIfChanged,
        kCheck,
        kSourceName,
        kAlign,
        kAll,
        kFollow,
        kCompress,
        kDepfile,
        kDepfileTarget,
        kEol
    };
    // The all-null last entry ends the table for getopt_long.
    static const option kLongOptions[] = {
        {"unit", required_argument, nullptr, 'u'},
        {"dir", required_argument, nullptr, 'd'},
        {"form", required_argument, nullptr, kForm},
        {"force", no_argument, nullptr, 'f'},
        {"if-changed", no_argument, nullptr, kIfChanged},
        {"check", no_argument, nullptr, kCheck},
        {"source-name", required_argument, nullptr, kSourceName},
        {"align", required_argument, nullptr, kAlign},
        {"all", no_argument, nullptr, kAll},
        {"follow", no_argument, nullptr, kFollow},
        {"compress", no_argument, nullptr, kCompress},
        {"depfile", required_argument, nullptr, kDepfile},
        {"depfile-target", required_argument, nullptr, kDepfileTarget},
        {"eol", required_argument, nullptr, kEol},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    // These two are kept apart from the options and folded into o.mode after the scan, so their
    // order on the line does not matter and --check can be tested against them.
    bool ifChanged = false, check = false;
    ParsedCommandLine parsed;
    CliOptions& o = parsed.options;
    // Records that --unit appeared at all, even with an empty value; the name itself is not
    // checked here.
    bool unitGiven = false;

    opterr = 0;  // our own messages, not getopt's
    optind = 0;  // a fresh scan each call
    for (;;) {
        // The leading ':' makes getopt return ':' for a missing argument instead of '?', which the
        // case below uses to give its own message.
        int c = getopt_long(argc, argv, ":u:d:fqh", kLongOptions, nullptr);
        if (c == -1) break;
        // The word getopt has just looked at, for the messages below.
        std::string word = optind - 1 < argc ? argv[optind - 1] : "";
        switch (c) {
            case 'u':
                o.unitName = optarg;
                unitGiven = true;
                break;
            case 'd': o.targetDir = optarg; break;
            case 'f': o.force = true; break;
            case 'q': o.quiet = true; break;
            case 'h': o.action = CliOptions::Action::Help; break;
            case kVersion: o.action = CliOptions::Action::Version; break;
            case kForm:
                // A repeated --form, --align, --eol or --dir simply overwrites the earlier value:
                // the last one wins.
                if (std::string(optarg) == "array") {
                    o.form = OutputForm::Array;
                } else if (std::string(optarg) == "resource") {
                    o.form = OutputForm::Resource;
                } else if (std::string(optarg) == "string") {
                    o.form = OutputForm::String;
                } else {
                    parsed.error = "unknown form '" + std::string(optarg) + "' (array, resource or string)";
                    return parsed;
                }
                o.formGiven = true;
                break;
            case kAlign: {
                const std::string value = optarg;
                // Only the exact texts are accepted, so "016" or "8" end with the error below.
                o.align = value == "16" ? 16 : value == "32" ? 32 : value == "64" ? 64 : 0;
                if (o.align == 0) {
                    parsed.error = "unknown alignment '" + value + "' (16, 32 or 64)";
                    return parsed;
                }
                break;
            }
            case kAll: o.hidden = true; break;
            case kFollow: o.followLinks = true; break;
            case kCompress: o.compress = true; break;
            case kDepfile:
            case kDepfileTarget:
                if (*optarg == '\0') {
                    // For "--depfile=" the word is the whole "--depfile=", and cutting at '='
                    // leaves "--depfile" for the message.
                    parsed.error = word.substr(0, word.find('=')) + " needs a file name";
                    return parsed;
                }
                (c == kDepfile ? o.depfile : o.depTarget) = optarg;
                break;
            case kEol:
                if (std::string(optarg) == "crlf") {
                    o.eol = LineEnds::CrLf;
                } else if (std::string(optarg) == "lf") {
                    o.eol = LineEnds::Lf;
                } else {
                    parsed.error = "unknown line end '" + std::string(optarg) + "' (lf or crlf)";
                    return parsed;
                }
                break;
            case kIfChanged: ifChanged = true; break;
            case kCheck: check = true; break;
            case kSourceName:
                if (*optarg == '\0') {
                    parsed.error = "the source name is empty";
                    return parsed;
                }
                o.sourceName = optarg;
                o.sourceNameGiven = true;
                break;
            case ':': parsed.error = "option '" + word + "' needs an argument"; return parsed;
            default:
                // optopt holds the letter of an unknown short option; when it is zero, as for an
                // unknown long option, the whole word is quoted instead.
                parsed.error = optopt ? std::string("unknown option '-") + static_cast<char>(optopt) + "'"
                                      : "unknown option '" + word + "'";
                return parsed;
        }
    }
    // Help and version return before every later check, so they succeed even without --unit or a
    // SOURCE. If both are given, the later one decides the action.
    if (o.action != CliOptions::Action::Convert) {
        parsed.ok = true;
        return parsed;
    }
    // Only --check conflicts with the others. --force together with --if-changed is accepted, and
    // the next line then picks IfChanged.
    if (check && (ifChanged || o.force)) {
        parsed.error =
            std::string("--check writes nothing; it cannot go with ") + (ifChanged ? "--if-changed" : "--force");
        return parsed;
    }
    o.mode = check ? WriteMode::Check : ifChanged ? WriteMode::IfChanged : WriteMode::Replace;
    // The alignment is tested against the form in effect, whether given or default; a refusal
    // carries its own Reason, which follows "--align N:" in the error.
    if (o.align != 0)
        if (const Outcome refused = FormOf(o.form).RefuseAlignment(o.align)) {
            parsed.error = "--align " + std::to_string(o.align) + ": " + refused->Reason;
            return parsed;
        }
    if (!unitGiven) {
        parsed.error = "missing --unit NAME";
        return parsed;
    }
    // Reached when -d is given an empty value.
    if (o.targetDir.empty()) {
        parsed.error = "the target directory is empty";
        return parsed;
    }
    // getopt_long leaves optind at the first operand, so argv from there to the end are the
    // SOURCEs.
    if (optind >= argc) {
        parsed.error = "missing SOURCE file";
        return parsed;
    }
    o.sources.assign(argv + optind, argv + argc);
    o.source = o.sources.front();
    for (const std::string& source : o.sources)
        if (source.empty() || source == "@") {
            parsed.error = "a SOURCE file name is empty";
            return parsed;
        }
    // Standard input may only be the single source, never one member of a bundle.
    if (o.sources.size() > 1 && std::find(o.sources.begin(), o.sources.end(), "-") != o.sources.end()) {
        parsed.error = "standard input '-' cannot be part of a bundle";
        return parsed;
    }
    // --depfile-target alone is refused, because only a depfile uses it; the order of the two
    // options on the line does not matter.
    if (!o.depTarget.empty() && o.depfile.empty()) {
        parsed.error = "--depfile-target names the target of a --depfile";
        return parsed;
    }
    parsed.ok = true;
    return parsed;
}

}  // namespace quorvex::cli
