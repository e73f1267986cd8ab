// 64-bit Windows programs built and run on Linux. Free Pascal compiles them
// against units built from its own sources (scripts/fpc-win64-units.sh, kept
// in the build folder across runs); wine runs them in a session of the test
// run's own (WineSession).
#pragma once

#include "Process.h"
#include "WineSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvex::test {

// Set up once before the first test of the executable and ended after the
// last: the units built (or found), the wine session started; at the end the
// session is stopped, its programs with it, also when the test process is killed.
class Win64Programs : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    // Compiles DIR/PROGRAM.pas into DIR/PROGRAM.exe in `mode` ("-Mobjfpc", ...),
    // finding the program's units in DIR.
    ProcessResult Compile(const std::string& dir, const std::string& program, const std::string& mode) const;
    // Runs DIR/PROGRAM.exe under wine, in DIR, with these arguments.
    ProcessResult Run(const std::string& dir, const std::string& program,
                      const std::vector<std::string>& arguments = {}) const;

private:
    WineSession wine_;
};

// The one instance, registered with the test runner.
Win64Programs& Windows();

}  // namespace quorvex::test
