// A dependency file: one Make-style rule, "TARGET: PREREQUISITE ...", that
// tells a build system (make, Ninja, CMake's DEPFILE) what a unit was made
// from, so that a source changed, added or removed makes it run again.
#pragma once

#include "conversion/Failure.h"

#include <string>
#include <vector>

namespace quorvex::cli {

// The rule, every name escaped as make reads it (a blank, "#", "$", a
// backslash before them), one prerequisite a line, and an empty rule for each
// prerequisite, so that a file removed since does not stop make.
std::string DepfileRule(const std::string& target, const std::vector<std::string>& prerequisites);

// Writes `text` to `path` whole or not at all: a build that reads the file
// while it is written sees the old rule or the new one.
Outcome WriteDepfile(const std::string& path, const std::string& text);

}  // namespace quorvex::cli
