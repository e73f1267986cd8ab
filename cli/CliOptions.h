// Command-line arguments of quorvex-cli.
#pragma once

#include "conversion/ConversionRun.h"

#include <string>
#include <vector>

namespace quorvex::cli {

struct CliOptions {
    enum class Action { Convert, Help, Version };
    Action action = Action::Convert;
    std::string unitName;
    std::string targetDir = ".";
    std::string source;                // "-": standard input; the first of `sources`
    std::vector<std::string> sources;  // every SOURCE given: more than one, a folder or @LIST make a bundle
    bool hidden = false;               // --all: a bundle's hidden files and folders too
    bool followLinks = false;          // --follow: links below a bundle's folders followed
    bool compress = false;             // --compress: a bundle's files deflated where that saves a tenth
    std::string depfile;               // --depfile: a Make-style rule of what the unit was made from
    std::string depTarget;             // --depfile-target: the rule's target; empty: the unit
    LineEnds eol = LineEnds::CrLf;
    OutputForm form = OutputForm::Array;
    bool formGiven = false;  // --form was given: no advice on the form then
    int align = 0;           // --align: Data_NAME at a multiple of this many bytes; 0 when not given
    WriteMode mode = WriteMode::Replace;
    std::string sourceName;  // --source-name; empty when not given
    bool sourceNameGiven = false;
    bool force = false;
    bool quiet = false;
};

struct ParsedCommandLine {
    bool ok = false;
    CliOptions options;
    std::string error;  // what is wrong with the arguments, when !ok
};

ParsedCommandLine ParseCommandLine(int argc, char* const argv[]);

std::string UsageText();

// The warning for a source above the threshold of the resource form, when no
// form was chosen: its size and the compiler memory an array would take, in
// binary units as --help gives the threshold, and the two ways on.
std::string LargeSourceAdvice(const std::string& source, std::int64_t size, const std::string& unitName);

}  // namespace quorvex::cli
