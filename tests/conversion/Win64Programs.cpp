/*
 * Registers one Win64Programs environment with GoogleTest. Before the first test its SetUp builds
 * or finds the Win64 units and starts the wine session, and after the last test TearDown stops
 * that session. Compile runs fpc against those units and the program's folder. Run starts the
 * resulting .exe through the session's wine command, so both depend on SetUp having succeeded.
 */
#include "Win64Programs.h"

#include <chrono>

namespace quorvex::test {

using namespace std::chrono_literals;

namespace {

// AddGlobalTestEnvironment takes ownership and hands the object back as a plain Environment
// pointer, hence the cast.
Win64Programs* const kWindows = static_cast<Win64Programs*>(::testing::AddGlobalTestEnvironment(new Win64Programs));

}  // namespace

Win64Programs& Windows() { return *kWindows; }

void Win64Programs::SetUp() {
    const ProcessResult units = RunToEnd(
        {.args = {"bash", QUORVEX_FPC_WIN64_SCRIPT, QUORVEX_FPC_WIN64_UNITS}, .input = Input::Nothing()}, 120s);
    // A failed unit build ends SetUp here, printing the script's output, and wine is never
    // started.
    ASSERT_EQ(units.exitCode, 0) << units.out << units.err;
    const std::string failure = wine_.Start();
    ASSERT_EQ(failure, "");
}

void Win64Programs::TearDown() { EXPECT_EQ(wine_.Stop(), ""); }

ProcessResult Win64Programs::Compile(const std::string& dir, const std::string& program,
                                     const std::string& mode) const {
    // -n: none of the configuration for Linux programs.
    return RunToEnd({.args = {"fpc", "-n", "-Twin64", mode, "-v0", "-Fu" QUORVEX_FPC_WIN64_UNITS, "-Fu" + dir,
                              "-FU" + dir, "-FE" + dir, dir + "/" + program + ".pas"},
                     .workDir = dir,
                     .input = Input::Nothing()},
                    120s);
}

ProcessResult Win64Programs::Run(const std::string& dir, const std::string& program,
                                 const std::vector<std::string>& arguments) const {
    std::vector<std::string> args = {dir + "/" + program + ".exe"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    Command command = wine_.Wine(std::move(args));
    command.workDir = dir;
    return RunToEnd(command, 60s);
}

}  // namespace quorvex::test
