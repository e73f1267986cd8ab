// The quorvex-cli the tests run: the Linux build, or, with QUORVEX_CLI_WINDOWS
// set to the Windows build's .exe, that build under wine. The tests run the
// tool through ToolPath() either way: for Windows it is a script that runs
// the .exe in the test run's wine session (one prefix, one server, started
// before the first test and stopped after the last), so that shells, make and
// build recipes can call it as they call the Linux program. Windows reads the
// Linux paths the tests give (/tmp/... is \tmp\... on the drive Z: that holds
// the root), and the tool prints paths as they were given.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace quorvex::test {

// Whether the tool under test is the Windows build.
bool ToolIsWindows();
// A program to run as quorvex-cli: QUORVEX_CLI_PATH, or the script that runs the .exe under wine.
const std::string& ToolPath();
// How the tool names NAME in the current folder when no --dir was given:
// "./NAME", on Windows ".\NAME".
inline std::string Here(const std::string& name) { return (ToolIsWindows() ? ".\\" : "./") + name; }

}  // namespace quorvex::test

// Skips what has no meaning for the Windows build (a pseudo-terminal, POSIX
// signals and limits, FIFOs, /proc, POSIX modes, preloaded libraries) or what
// wine cannot show a Windows program, saying why.
#define SKIP_FOR_WINDOWS(reason) \
    if (::quorvex::test::ToolIsWindows()) GTEST_SKIP() << "not for the Windows build under wine: " << reason
