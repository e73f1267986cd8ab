// quorvex-cli as a build pipeline sees it: exit codes, messages, files.
#include "TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using quorvex::test::ProcessResult;
using quorvex::test::ReadFile;
using quorvex::test::RunProcess;
using quorvex::test::TempDir;
using quorvex::test::WriteFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

ProcessResult Cli(std::vector<std::string> args, const std::string& workDir = "") {
    args.insert(args.begin(), QUORVEX_CLI_PATH);
    return RunProcess(args, workDir);
}

TEST(CliToolTest, ConvertsSilentlyIntoTheCurrentDirectoryByDefault) {
    TempDir dir;
    WriteFile(dir / "logo.bin", std::string("\x00\x01\xFF", 3));
    ProcessResult r = Cli({"--unit", "Logo", "logo.bin"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const std::string unit = ReadFile(dir / "Logo.pas");
    EXPECT_THAT(unit, ::testing::StartsWith("{ logo.bin }\r\n\r\nunit Logo;\r\n"));
    EXPECT_THAT(unit, HasSubstr("  Size_Logo = 3;\r\n"));
    EXPECT_THAT(unit, HasSubstr("(\r\n  $00,$01,$FF\r\n  );\r\n"));
}

TEST(CliToolTest, ExistingTargetIsReplacedOnlyWithForce) {
    TempDir dir;
    WriteFile(dir / "a.bin", "A");
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
    WriteFile(dir / "out/A.pas", "old");

    ProcessResult refused = Cli({"-u", "A", "-d", dir / "out", dir / "a.bin"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "quorvex-cli: " + dir / "out/A.pas" + ": the file exists; use --force to overwrite it\n");
    EXPECT_EQ(ReadFile(dir / "out/A.pas"), "old");

    ProcessResult forced = Cli({"-u", "A", "-d", dir / "out/", "--force", dir / "a.bin"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_THAT(ReadFile(dir / "out/A.pas"), HasSubstr("  $41\r\n"));
}

TEST(CliToolTest, FailuresNameTheFileAndTheReason) {
    TempDir dir;
    WriteFile(dir / "a.bin", "A");
    ProcessResult missing = Cli({"-u", "A", "-d", dir.path(), dir / "nope.bin"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "quorvex-cli: " + dir / "nope.bin" + ": No such file or directory\n");

    ProcessResult noDir = Cli({"-u", "A", "-d", dir / "absent", dir / "a.bin"});
    EXPECT_EQ(noDir.exitCode, 1);
    EXPECT_EQ(noDir.err, "quorvex-cli: " + dir / "absent/A.pas" + ": No such file or directory\n");
    EXPECT_THAT(dir.Entries(), ElementsAre("a.bin"));
}

TEST(CliToolTest, WrongUsageExitsWithTwoAndWritesNothing) {
    TempDir dir;
    WriteFile(dir / "a.bin", "A");
    const std::vector<std::string> cases[] = {
        {},
        {"a.bin"},
        {"-u", "A"},
        {"-u", "A", "a.bin", "b.bin"},
        {"--bogus", "-u", "A", "a.bin"},
        {"-u", "../A", "a.bin"},
        {"-u", "begin", "a.bin"},
    };
    for (const auto& args : cases) {
        ProcessResult r = Cli(args, dir.path());
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_THAT(r.err, HasSubstr("Try 'quorvex-cli --help'"));
        EXPECT_EQ(r.out, "");
    }
    EXPECT_THAT(Cli({"-u", "../A", "a.bin"}, dir.path()).err, HasSubstr("Invalid unit name \"../A\""));
    EXPECT_THAT(dir.Entries(), ElementsAre("a.bin"));
}

TEST(CliToolTest, HelpAndVersionGoToStandardOutput) {
    ProcessResult help = Cli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, ::testing::StartsWith("Usage: quorvex-cli --unit NAME"));
    ProcessResult version = Cli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_THAT(version.out, ::testing::MatchesRegex("quorvex-cli [0-9]+\\.[0-9]+\\.[0-9]+\n"));
}

TEST(CliToolTest, EmptySourceIsWrittenWithAWarning) {
    TempDir dir;
    WriteFile(dir / "empty.bin", "");
    ProcessResult r = Cli({"-u", "Nothing", "empty.bin"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.err, HasSubstr("warning: empty.bin is empty"));
    EXPECT_THAT(r.err, HasSubstr("compilers reject"));
    EXPECT_THAT(ReadFile(dir / "Nothing.pas"), HasSubstr("= (\r\n  );\r\n"));
}

}  // namespace
