// Command-line arguments of quorvex-cli.
#pragma once

#include <string>

namespace quorvex::cli {

struct CliOptions {
    enum class Action { Convert, Help, Version };
    Action action = Action::Convert;
    std::string unitName;
    std::string targetDir = ".";
    std::string source;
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

}  // namespace quorvex::cli
