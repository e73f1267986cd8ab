// quorvex-cli as a build pipeline sees it: exit codes, messages, files.
#include "CliProcess.h"
#include "ToolUnderTest.h"
#include "Process.h"
#include "TestFiles.h"
#include "SameBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using quorvex::test::Call;
using quorvex::test::CliCall;
using quorvex::test::Here;
using quorvex::test::ProcessResult;
using quorvex::test::ReadFile;
using quorvex::test::RunCli;
using quorvex::test::RunToEnd;
using quorvex::test::TempDir;
using quorvex::test::WriteFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Why the Windows build skips tests at a pseudo-terminal.
constexpr const char* kPseudoTerminal =
    "a pseudo-terminal: wine makes it a console through a terminal emulation of its own (escape sequences, lines "
    "wrapped at its width, blanks drawn as cursor moves), so what the test reads and types is not what a Windows "
    "console shows and reads";

// Puts the tool's path in front of the arguments and runs it to its end through RunToEnd. Standard
// input and error are not on a terminal here, so standard error comes back apart from standard
// output. An empty workDir is passed on as it is.
ProcessResult Cli(std::vector<std::string> args, const std::string& workDir = "") {
    args.insert(args.begin(), quorvex::test::ToolPath());
    return RunToEnd({.args = args, .workDir = workDir});
}

TEST(CliToolTest, ConvertsSilentlyIntoTheCurrentDirectoryByDefault) {
    TempDir dir;
    // The length 3 is given because the first byte is a NUL: built from the literal alone, the
    // string would stop before it and be empty.
    WriteFile(dir / "logo.bin", std::string("\x00\x01\xFF", 3));
    ProcessResult r = Cli({"--unit", "Logo", "logo.bin"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const std::string unit = ReadFile(dir / "Logo.pas");
    // The unit starts with the source's name in braces, and every line ends in CRLF. Size_Logo is
    // the count of source bytes (3 here), and the array holds them as $-prefixed hex.
    EXPECT_THAT(unit, ::testing::StartsWith("{ logo.bin }\r\n\r\nunit Logo;\r\n"));
    EXPECT_THAT(unit, HasSubstr("  Size_Logo = 3;\r\n"));
    EXPECT_THAT(unit, HasSubstr("(\r\n  $00,$01,$FF\r\n  );\r\n"));
}

TEST(CliToolTest, ExistingTargetIsReplacedOnlyWithForce) {
    TempDir dir;
    WriteFile(dir / "a.bin", "A");
    // ASSERT, not EXPECT: every later step writes into out/, so the test stops if the folder
    // cannot be made.
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
    WriteFile(dir / "out/A.pas", "old");

    // Without --force an existing target makes the run fail with status 1. The message names the
    // full target path, and the old content stays byte for byte.
    ProcessResult refused = Cli({"-u", "A", "-d", dir / "out", dir / "a.bin"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "quorvex-cli: " + dir / "out/A.pas" + ": the file exists; use --force to overwrite it\n");
    EXPECT_EQ(ReadFile(dir / "out/A.pas"), "old");

    // The folder is given with a trailing slash here, and the expected content $41 is the hex of
    // the source's one byte 'A'.
    ProcessResult forced = Cli({"-u", "A", "-d", dir / "out/", "--force", dir / "a.bin"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_THAT(ReadFile(dir / "out/A.pas"), HasSubstr("  $41\r\n"));
}

// Each case puts standard input and error on a pseudo-terminal and types an answer once the prompt
// ending in "[y/N] " has shown. Only a typed y replaces the unit; an empty line, "no" and a lone
// control byte all keep the old one.
TEST(CliToolTest, AnswersAtTheOverwriteQuestionAreHeldTo) {
    SKIP_FOR_WINDOWS(kPseudoTerminal);
    TempDir dir;
    WriteFile(dir / "a.bin", "A");
    WriteFile(dir / "A.pas", "old");
    struct Case {
        const char* answer;
        int exitCode;
        bool replaced;
        const char* typedAhead = "";  // before the question was asked: it must not count
    };
    // The last two cases type a yes (or a run of y's and blank lines) before the tool starts and
    // then answer n. They pass only if input waiting before the question is thrown away rather
    // than read as the answer.
    const Case cases[] = {{"n\n", 1, false},
                          {"no\n", 1, false},
                          {"\n", 1, false},
                          {"\x04", 1, false},
                          {"y\n", 0, true},
                          {"n\n", 1, false, "y\n"},
                          {"n\n", 1, false, "yyyyyy\n\n\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.typedAhead) + " then " + c.answer));
        // Restored each round because the "y\n" case replaces the unit, and every later case
        // expects "old" to still be there.
        WriteFile(dir / "A.pas", "old");
        const ProcessResult r =
            RunCli(Call({"-u", "A", "a.bin"}).In(dir.path()).AtTerminalAnswering(c.answer).TypingAhead(c.typedAhead));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_THAT(r.err, HasSubstr("quorvex-cli: " + Here("A.pas") + ": File exist. Overwrite? [y/N] "));
        if (c.replaced) {
            EXPECT_THAT(r.err, ::testing::Not(HasSubstr("not replaced")));
            EXPECT_THAT(ReadFile(dir / "A.pas"), HasSubstr("unit A;"));
        } else {
            EXPECT_THAT(r.err, HasSubstr("quorvex-cli: " + Here("A.pas") + ": not replaced"));
            EXPECT_EQ(ReadFile(dir / "A.pas"), "old");
        }
        // Whatever the answer, the folder holds only the source and the unit afterwards, so no
        // temporary file outlives a refused or accepted question.
        EXPECT_THAT(dir.Entries(), ElementsAre("A.pas", "a.bin"));
    }
}

// A missing source is reported by the source's path, a missing target folder by the target's full
// path. Both exit with 1 and create nothing.
TEST(CliToolTest, FailuresNameTheFileAndTheReason) {
    TempDir dir;
    WriteFile(dir / "a.bin", "A");
    ProcessResult missing = Cli({"-u", "A", "-d", dir.path(), dir / "nope.bin"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "quorvex-cli: " + dir / "nope.bin" + ": No such file or directory\n");

    // The -d folder does not exist; the message names absent/A.pas, the file that could not be
    // made, not the folder.
    ProcessResult noDir = Cli({"-u", "A", "-d", dir / "absent", dir / "a.bin"});
    EXPECT_EQ(noDir.exitCode, 1);
    EXPECT_EQ(noDir.err, "quorvex-cli: " + dir / "absent/A.pas" + ": No such file or directory\n");
    EXPECT_THAT(dir.Entries(), ElementsAre("a.bin"));
}

// Status 2 marks wrong usage. The cases are: no arguments, no unit, no source, an unknown option,
// a unit name with a path in it, and the Pascal reserved word begin as a unit name. Each must
// point to --help and print nothing on standard output.
TEST(CliToolTest, WrongUsageExitsWithTwoAndWritesNothing) {
    TempDir dir;
    WriteFile(dir / "a.bin", "A");
    const std::vector<std::string> cases[] = {
        {}, {"a.bin"}, {"-u", "A"}, {"--bogus", "-u", "A", "a.bin"}, {"-u", "../A", "a.bin"}, {"-u", "begin", "a.bin"},
    };
    for (const auto& args : cases) {
        ProcessResult r = Cli(args, dir.path());
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_THAT(r.err, HasSubstr("Try 'quorvex-cli --help'"));
        EXPECT_EQ(r.out, "");
    }
    // A second run of the ../A case, to check that the refused name itself is quoted in the
    // message.
    EXPECT_THAT(Cli({"-u", "../A", "a.bin"}, dir.path()).err, HasSubstr("Invalid unit name \"../A\""));
    // No case, not even the refused ones, leaves a file beside the source.
    EXPECT_THAT(dir.Entries(), ElementsAre("a.bin"));
}

TEST(CliToolTest, HelpAndVersionGoToStandardOutput) {
    ProcessResult help = Cli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, ::testing::StartsWith("Usage: quorvex-cli --unit NAME"));
    ProcessResult version = Cli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The version is the tool's name, then at least two dot-separated numbers and a newline, on
    // standard output only.
    EXPECT_THAT(version.out, ::testing::MatchesRegex("quorvex-cli [0-9]+(\\.[0-9]+)+\n"));
}

// An empty source still gives a unit, with an array of no elements, exit 0 and a warning on
// standard error.
TEST(CliToolTest, EmptySourceIsWrittenWithAWarning) {
    TempDir dir;
    WriteFile(dir / "empty.bin", "");
    ProcessResult r = Cli({"-u", "Nothing", "empty.bin"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.err, HasSubstr("warning: empty.bin is empty"));
    EXPECT_THAT(r.err, HasSubstr("compilers reject"));
    EXPECT_THAT(ReadFile(dir / "Nothing.pas"), HasSubstr("= (\r\n  );\r\n"));
}

// Makes the folders of a path of exactly `length` characters below `base`.
std::string LongFolder(const std::string& base, std::size_t length) {
    // Adds "/" plus at most 200 'd's until the path has exactly `length` characters. room leaves
    // one character for the slash. Example: a 10-character base and length 215 give a
    // 200-character folder (size 211), then room 3 adds "/ddd" (size 215). A base already that
    // long is kept as it is.
    std::string path = base;
    while (path.size() < length) {
        const std::size_t room = length - path.size() - 1;
        path += "/" + std::string(std::min<std::size_t>(room, 200), 'd');
    }
    // std::filesystem::create_directories without an error_code throws on failure, so a folder
    // that cannot be made ends the test with an exception.
    std::filesystem::create_directories(path);
    return path;
}

// Each case must end with the folder as it was: only the source and the old A.pas, with its
// content unchanged.
TEST(CliToolTest, SignalsStopTheRunCleanly) {
    SKIP_FOR_WINDOWS("a file-size limit (ulimit -f), and POSIX signals sent at a pseudo-terminal's question");
    TempDir dir;
    // 200000 source bytes give a unit far larger than the 64 blocks of 1024 bytes that bash's
    // ulimit -f allows the first case.
    WriteFile(dir / "big.bin", quorvex::test::RandomBytes(200000, 4));
    WriteFile(dir / "A.pas", "old unit");
    struct Case {
        const char* label;
        CliCall call;
        int exitCode;
        std::string errShows;
    };
    // The first case writes Big.pas. The common check that only A.pas and big.bin remain is what
    // shows that no partial Big.pas or temporary file was left.
    const Case cases[] = {
        // Past the limit a write must fail with EFBIG and be cleaned up after,
        // not end the process with the partial file left behind.
        {"file-size limit", Call({"-u", "Big", "-d", dir.path(), dir / "big.bin"}).After("ulimit -f 64"), 1,
         "quorvex-cli: " + dir / "Big.pas" + ": File too large\n"},
        {"Ctrl-C at the overwrite question",
         Call({"-u", "A", "big.bin"}).In(dir.path()).AtTerminalSignalledAtQuestion(SIGINT), 130,
         "interrupted; nothing was written"},
        {"SIGTERM at the overwrite question",
         Call({"-u", "A", "big.bin"}).In(dir.path()).AtTerminalSignalledAtQuestion(SIGTERM), 130,
         "interrupted; nothing was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // In the two terminal cases, RunCli sends the signal once the "[y/N] " prompt has been
        // read from the terminal. Both SIGINT and SIGTERM are expected to end with status 130.
        const ProcessResult r = RunCli(c.call);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.errShows));
        EXPECT_THAT(dir.Entries(), ElementsAre("A.pas", "big.bin"));
        EXPECT_EQ(ReadFile(dir / "A.pas"), "old unit");
    }
}

// Runs a bash command line with $Q standing for quorvex-cli.
ProcessResult Shell(const std::string& command, const std::string& workDir) {
    // bash -c takes the word after the command as $0 ("bash") and the next as $1. The tool's path
    // therefore becomes $1, and it is copied into Q so every command can write "$Q".
    return RunToEnd(
        {.args = {"bash", "-c", "Q=\"$1\"; " + command, "bash", quorvex::test::ToolPath()}, .workDir = workDir});
}

// Returns -1 when stat fails, so a missing file can never match the fixed time Age sets.
time_t ModifiedAt(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// Sets both the access and the modification time to 1000000000 seconds. gtest's ASSERT may only be
// used in a void function; a failure returns from Age, not from the test.
void Age(const std::string& path) {
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The steps run in order on one folder, and each relies on the files left by the steps before it.
// For example, "check, same" passes only because "if-changed writes" made A.pas.
TEST(CliToolTest, IfChangedAndCheckTellWhatTheyFoundByMessageAndStatus) {
    TempDir dir;
    WriteFile(dir / "a.bin", "ABC");
    struct Step {
        const char* label;
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // In resource form a check names A.res first and then A.pas: the existing A.pas is an array
    // unit, so it differs. Changing --source-name alters only the header of A.pas, so only A.pas
    // is said to differ.
    const Step steps[] = {
        {"check, nothing there", {"--check"}, 1, "quorvex-cli: " + Here("A.pas") + " is missing\n"},
        {"if-changed writes", {"--if-changed"}, 0, ""},
        {"if-changed again", {"--if-changed"}, 0, "quorvex-cli: " + Here("A.pas") + " is up to date\n"},
        {"quietly", {"--if-changed", "--quiet"}, 0, ""},
        {"check, same", {"--check"}, 0, "quorvex-cli: " + Here("A.pas") + " is up to date\n"},
        {"check, resource form missing",
         {"--check", "--form", "resource"},
         1,
         "quorvex-cli: " + Here("A.res") + " is missing\nquorvex-cli: " + Here("A.pas") + " differs\n"},
        {"resource form", {"--if-changed", "--form=resource"}, 0, ""},
        {"resource form again",
         {"--if-changed", "--form=resource"},
         0,
         "quorvex-cli: " + Here("A.res") + " and " + Here("A.pas") + " are up to date\n"},
        {"check, another source name",
         {"--check", "--form=resource", "--source-name", "x.bin"},
         1,
         "quorvex-cli: " + Here("A.pas") + " differs\n"},
        {"check and force",
         {"--check", "--force"},
         2,
         "quorvex-cli: --check writes nothing; it cannot go with --force\n"},
        {"unknown form", {"--form", "table"}, 2, "quorvex-cli: unknown form 'table' (array, resource or string)\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        // A.pas is given an old time before the second --if-changed. The "quietly" step then finds
        // the same time, so neither of the two runs rewrote an identical unit.
        if (std::string(step.label) == "if-changed again") {
            Age(dir / "A.pas");
        }
        std::vector<std::string> args = {"-u", "A"};
        args.insert(args.end(), step.args.begin(), step.args.end());
        args.push_back("a.bin");
        const ProcessResult r = Cli(args, dir.path());
        EXPECT_EQ(r.exitCode, step.exitCode) << r.err;
        EXPECT_THAT(r.err, ::testing::StartsWith(step.err));
        if (std::string(step.label) == "quietly") {
            EXPECT_EQ(ModifiedAt(dir / "A.pas"), 1000000000) << "an identical unit was rewritten";
        }
    }
    // The last unit written is the resource form, which names A.res in its {$R} directive.
    EXPECT_THAT(dir.Entries(), ElementsAre("A.pas", "A.res", "a.bin"));
    EXPECT_THAT(ReadFile(dir / "A.pas"), HasSubstr("{$R A.res}"));
}

TEST(CliToolTest, StandardInputIsReadFromAPipeOrAFifoButNotFromATerminal) {
    TempDir dir;
    const std::string bytes = quorvex::test::RandomBytes(300000, 31);
    WriteFile(dir / "data.bin", bytes);
    // A reference unit made from the file under the source name "<stdin>". expected is its text
    // after the header, so it can be compared with units of other names.
    ASSERT_EQ(Cli({"-u", "Ref", "--source-name", "<stdin>", "data.bin"}, dir.path()).exitCode, 0);
    const std::string expected = ReadFile(dir / "Ref.pas").substr(std::string("{ <stdin> }\r\n\r\nunit Ref").size());
    auto sameAsFile = [&](const std::string& unit, const std::string& name) {
        const std::string text = ReadFile(dir / unit + ".pas");
        const std::string head = "{ " + name + " }\r\n\r\nunit " + unit;
        EXPECT_THAT(text, ::testing::StartsWith(head));
        // std::min keeps substr from throwing std::out_of_range when the text is shorter than the
        // header; the StartsWith check has already reported that case.
        std::string rest = text.substr(std::min(head.size(), text.size()));
        // The same unit but for its name.
        for (std::size_t at; (at = rest.find("_" + unit)) != std::string::npos;)
            rest.replace(at, unit.size() + 1, "_Ref");
        // EXPECT_TRUE on == rather than EXPECT_EQ means a failure prints the unit's name, not two
        // texts of several hundred kilobytes.
        EXPECT_TRUE(rest == expected) << unit << " does not hold the source's bytes";
    };
    ProcessResult r = Shell("cat data.bin | \"$Q\" -u Piped -", dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    sameAsFile("Piped", "<stdin>");
    // /dev/null gives standard input with no bytes, which must still yield a unit of size 0.
    r = Shell("\"$Q\" -u Empty - < /dev/null", dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(ReadFile(dir / "Empty.pas"), HasSubstr("  Size_Empty = 0;"));

    // From here on the test needs a FIFO and a pseudo-terminal.
    SKIP_FOR_WINDOWS("a FIFO, and " << kPseudoTerminal);
    // cat writes into the FIFO in the background while the tool reads it as standard input. The
    // tool's status is kept in s before the FIFO is removed, so the shell exits with the tool's
    // status, not rm's.
    r = Shell(
        "mkfifo fifo && { cat data.bin > fifo & } && \"$Q\" -u Fifo --source-name gen/data.bin - < fifo; s=$?; rm "
        "fifo; exit $s",
        dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    sameAsFile("Fifo", "gen/data.bin");

    // Standard input on a terminal is refused with status 2. The answer "y\n" is only typed if a
    // "[y/N] " prompt ever shows.
    const ProcessResult fromTerminal = RunCli(Call({"-u", "Typed", "-"}).In(dir.path()).AtTerminalAnswering("y\n"));
    EXPECT_EQ(fromTerminal.exitCode, 2);
    EXPECT_THAT(fromTerminal.err,
                HasSubstr("quorvex-cli: standard input is a terminal; pipe the data in or name a SOURCE file"));
    // No Typed.pas: the refused terminal run wrote nothing, and the FIFO was removed.
    EXPECT_THAT(dir.Entries(), ElementsAre("Empty.pas", "Fifo.pas", "Piped.pas", "Ref.pas", "data.bin"));
}

TEST(CliToolTest, LargeSourcesGetTheAdviceToUseTheResourceFormUnlessAFormWasChosen) {
    TempDir dir;
    // The comma expression first makes an empty big.bin, then yields its path. truncate extends it
    // to 16777217 bytes, one byte above the 16 MiB named in --help, without writing data.
    ASSERT_EQ(::truncate((WriteFile(dir / "big.bin", ""), dir / "big.bin").c_str(), (16 << 20) + 1), 0);
    const std::string advice =
        "quorvex-cli: warning: big.bin is 16.1 MiB: compiled as an array it needs about 1.6 GiB of compiler memory. "
        "Use --form string for one .pas (about 123 MiB to compile), --form resource to write Big.res beside a small "
        "unit (about 29 MiB), or --form array to keep the array.\n";
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{}, true}, {{"--form", "array"}, false}, {{"--form", "resource"}, false}, {{"--check"}, false}};
    for (const auto& [extra, advised] : cases) {
        std::vector<std::string> args = {"-u", "Big", "--force", "-q"};
        // --check goes without --force, since the two together are a usage error with status 2.
        if (extra == std::vector<std::string>{"--check"}) args = {"-u", "Big", "-q"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("big.bin");
        const ProcessResult r = Cli(args, dir.path());
        SCOPED_TRACE(::testing::PrintToString(extra));
        // A warning must appear exactly when no form was chosen and nothing is only checked. When
        // it does, the whole standard error must be that advice.
        EXPECT_EQ(r.err.find("warning") != std::string::npos, advised) << r.err;
        if (advised) {
            EXPECT_EQ(r.err, advice);
        }
    }
}

TEST(CliToolTest, AKilledRunLeavesNothingBehind) {
    TempDir dir;
    // Sparse: quick to make, and about a second's work for the tool.
    ASSERT_EQ(::truncate((WriteFile(dir / "big.bin", ""), dir / "big.bin").c_str(), 256 << 20), 0);
    for (const bool oldUnit : {false, true}) {
        SCOPED_TRACE(oldUnit ? "over an old unit" : "a new unit");
        if (oldUnit) WriteFile(dir / "Big.pas", "old unit");
        // RunCli polls the tool's open files and sends SIGKILL once it holds its temporary file.
        // The status 128 + SIGKILL therefore shows that the kill came before the tool could end.
        const ProcessResult r =
            RunCli(Call({"-u", "Big", "--force", "-d", dir.path(), dir / "big.bin"}).KilledWhileWriting());
        EXPECT_EQ(r.exitCode, 128 + SIGKILL) << "the tool ended before it was killed";
        const std::vector<std::string> expected =
            oldUnit ? std::vector<std::string>{"Big.pas", "big.bin"} : std::vector<std::string>{"big.bin"};
        // After the kill only files that were there before remain: no unit in the first round, the
        // old unit in the second.
        EXPECT_EQ(dir.Entries(), expected);
        // A run that was not killed wrote a unit of over a gigabyte: its size alone says so.
        if (oldUnit && std::filesystem::file_size(dir / "Big.pas") < 1024) {
            EXPECT_TRUE(quorvex::test::SameBytes(ReadFile(dir / "Big.pas"), "old unit"));
        } else if (oldUnit) {
            ADD_FAILURE() << "Big.pas holds " << std::filesystem::file_size(dir / "Big.pas")
                          << " bytes, not the old unit";
        }
    }
}

TEST(CliToolTest, MessagesAreSafeForTheTerminalAndTheExitStatusTellsTheTruth) {
    TempDir dir;
    WriteFile(dir / "a.bin", "A");
    std::string tooLong;
    while (tooLong.size() < PATH_MAX) tooLong += "/" + std::string(200, 'x');
    const bool windows = quorvex::test::ToolIsWindows();
    struct Case {
        const char* label;
        CliCall call;
        int exitCode;
        std::string errShows;
        std::string outShows;
    };
    const Case cases[] = {
        {"help to a full device", Call({"--help"}).Output("/dev/full"), 1,
         "quorvex-cli: standard output: No space left on device\n", ""},
        {"version to a full device", Call({"--version"}).Output("/dev/full"), 1,
         "quorvex-cli: standard output: No space left on device\n", ""},
        {"help names every exit status", Call({"--help"}), 0, "", "130 interrupted"},
        // Windows names cannot hold control characters.
        {"control characters in a file name", Call({"-u", "A", "bad\x1b[2J\r.bin"}).In(dir.path()), 1,
         std::string("quorvex-cli: bad\\x1b[2J\\r.bin: ") +
             (windows ? "The name is not allowed on Windows\n" : "No such file or directory\n"),
         ""},
        {"control characters in a unit name", Call({"-u", "X\x1b]0;owned\x07", "a.bin"}).In(dir.path()), 2,
         "Invalid unit name \"X\\x1b]0;owned\\x07\"", ""},
        {"control characters in an option", Call({"--\x1b[31m", "-u", "A", "a.bin"}).In(dir.path()), 2,
         "unknown option '--\\x1b[31m'", ""},
        // Windows paths have no such limit: the folder is simply not there.
        {"target folder beyond PATH_MAX", Call({"-u", "A", "-d", tooLong, dir / "a.bin"}), 1,
         "quorvex-cli: " + tooLong + (windows ? "/A.pas: No such file or directory\n" : "/A.pas: File name too long\n"),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ProcessResult r = RunCli(c.call);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // An empty errShows means standard error must be empty. An empty outShows matches any
        // output, so only the help case checks standard output.
        if (c.errShows.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_THAT(r.err, HasSubstr(c.errShows));
        }
        EXPECT_THAT(r.out, HasSubstr(c.outShows));
    }
}

// A unit's name linked to a file whose name has NAME_MAX characters, in a
// folder only its owner may write: the unit is written through the link.
TEST(CliToolTest, ATargetLinkedToAFileWithTheLongestNameIsWrittenThroughTheLink) {
    SKIP_FOR_WINDOWS(
        "wine 8 shows a Linux symbolic link to a Windows program as the file it leads to, not as a "
        "reparse point (the Win32 file-layer test has those)");
    TempDir dir;
    WriteFile(dir / "a.bin", "A");
    // NAME_MAX characters is the longest a single folder entry may have. The unit's name
    // Linked.pas is a symbolic link to that file.
    const std::string longName = dir / std::string(NAME_MAX, 'n');
    WriteFile(longName, "old unit");
    ASSERT_EQ(::symlink(longName.c_str(), (dir / "Linked.pas").c_str()), 0);
    const ProcessResult r = RunCli(Call({"-u", "Linked", "--force", "a.bin"}).In(dir.path()));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The content arrives in the file the link leads to, so the link itself was written through
    // and not replaced.
    EXPECT_THAT(ReadFile(longName), HasSubstr("unit Linked;\r\n"));
}

// A target path one byte short of PATH_MAX: the temporary name must not be what fails.
TEST(CliToolTest, ATargetPathNearPathMaxIsWritten) {
    SKIP_FOR_WINDOWS(
        "wine reaches /tmp/... as PREFIX/dosdevices/z:/tmp/..., which makes a path near PATH_MAX "
        "longer than Linux lets a path be");
    TempDir dir;
    WriteFile(dir / "a.bin", "A");
    // The folder length is PATH_MAX - 1 - 6, so folder plus "/A.pas" is PATH_MAX - 1 characters.
    // With a PATH_MAX of 4096 that is a 4089-character folder and a 4095-character target, leaving
    // the one byte PATH_MAX counts for the terminating NUL.
    const std::string longFolder = LongFolder(dir.path(), PATH_MAX - 1 - std::string("/A.pas").size());
    const ProcessResult r = RunCli(Call({"-u", "A", "-d", longFolder, dir / "a.bin"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(ReadFile(longFolder + "/A.pas"), HasSubstr("unit A;\r\n"));
}

}  // namespace

namespace {

// A folder the tool may read but not write, run as a user the folder's mode
// binds: root may write anywhere, so as root the tool runs as nobody.
struct ReadOnlyFolder {
    // The member TempDir is destroyed after the destructor's body, so the folder's write bit is
    // back before TempDir clears it out.
    TempDir dir;
    std::string runAs;  // a prefix for the shell command
    ReadOnlyFolder() {
        // Only root gets the setpriv prefix, to uid and gid 65534 with no extra groups. The folder
        // is opened to 0755 so that user may enter it and read it.
        if (::geteuid() == 0) {
            runAs = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
            EXPECT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        }
    }
    // Takes the write bit away from everyone. It is called only after every file the test needs
    // has been made.
    void Close() { EXPECT_EQ(::chmod(dir.path().c_str(), 0555), 0); }
    ~ReadOnlyFolder() { ::chmod(dir.path().c_str(), 0755); }
};

// Comparing needs no room beside the unit: a check, and an --if-changed that
// finds the unit up to date, work in a folder the user may not write.
TEST(CliToolTest, StandardInputIsComparedWhereTheFolderCannotBeWritten) {
    SKIP_FOR_WINDOWS(
        "a folder closed by POSIX modes to a tool run as another user (wine refuses a prefix that "
        "another user owns)");
    ReadOnlyFolder place;
    const TempDir& dir = place.dir;
    WriteFile(dir / "data.bin", quorvex::test::RandomBytes(5000, 33));
    // Logo.pas is made while the folder can still be written. Every later run only reads it.
    ASSERT_EQ(Cli({"-u", "Logo", "--source-name", "data.bin", "data.bin"}, dir.path()).exitCode, 0);
    place.Close();
    const std::string run = place.runAs + "\"$Q\" -u Logo --source-name data.bin ";
    struct Case {
        const char* label;
        std::string command;
        int exitCode;
        std::string err;
    };
    // Up to date, neither --check nor --if-changed needs to write, so both succeed in the closed
    // folder. A source that differs makes --check report it and makes --if-changed fail with
    // EACCES when it comes to write.
    const Case cases[] = {
        {"check, up to date", run + "--check - < data.bin", 0, "quorvex-cli: ./Logo.pas is up to date\n"},
        {"if-changed, up to date", run + "--if-changed - < data.bin", 0, "quorvex-cli: ./Logo.pas is up to date\n"},
        {"check, differs", "printf x | " + run + "--check -", 1, "quorvex-cli: ./Logo.pas differs\n"},
        {"if-changed, differs", "printf x | " + run + "--if-changed -", 1,
         "quorvex-cli: ./Logo.pas: Permission denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ProcessResult r = Shell(c.command, dir.path());
        EXPECT_EQ(r.exitCode, c.exitCode);
        // The whole of standard error is compared, so no other message may appear beside the
        // expected one.
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "data.bin"));
}

// Where files without a name cannot be made (vfat, some network mounts), the
// run, the copy of standard input and every other file of the tool are named
// hidden files: whatever way a run ends, none of them stays behind.
TEST(CliToolTest, WithoutFilesWithoutANameNothingOfOursStaysBehind) {
    SKIP_FOR_WINDOWS(
        "a library preloaded into a Linux program (LD_PRELOAD), and a FIFO; on Windows every "
        "temporary file is named");
    TempDir dir, temporary;
    WriteFile(dir / "data.bin", quorvex::test::RandomBytes(70000, 34));
    // QUORVEX_NO_UNNAMED_FILES is joined to the literals around it, so it must expand to a string
    // literal. ASan's link-order check is turned off because another library is preloaded. TMPDIR
    // points at a folder of its own, so files made there can be counted.
    const std::string tool = "TMPDIR=" + temporary.path() +
                             " LD_PRELOAD=" QUORVEX_NO_UNNAMED_FILES " ASAN_OPTIONS=verify_asan_link_order=0 \"$Q\" ";
    struct Case {
        const char* label;
        std::string command;
        int exitCode;
    };
    // The cases run in order on one folder. The first makes Logo.pas; the second, without -f and
    // without a terminal, is refused with 1; the third replaces it.
    const Case cases[] = {
        {"a new unit from a pipe", "cat data.bin | " + tool + "-u Logo -", 0},
        {"an old unit kept", "cat data.bin | " + tool + "-u Logo -", 1},
        {"an old unit replaced", "cat data.bin | " + tool + "-u Logo -f -", 0},
        {"a check", tool + "-u Logo --check - < data.bin", 0},
        {"an up-to-date unit", tool + "-u Logo --if-changed - < data.bin", 0},
        {"a resource pair from a file", tool + "-u Pair --form resource data.bin", 0},
        {"a missing source", tool + "-u Missing missing.bin", 1},
        // The copy of standard input has a name while it waits for more.
        {"interrupted while reading standard input",
         "mkfifo in && { " + tool +
             "-u Slow - < in & } && pid=$! && exec 3> in && "
             "until ls -A | grep -q '^\\.Slow\\.stdin\\.quorvex-'; do sleep 0.01; done; "
             "kill -TERM $pid; wait $pid; s=$?; exec 3>&-; rm in; exit $s",
         130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ProcessResult r = Shell(c.command, dir.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // After every case no hidden file is left in the folder and nothing is left in TMPDIR.
        EXPECT_THAT(dir.Entries(), ::testing::Each(::testing::Not(::testing::StartsWith("."))));
        EXPECT_THAT(temporary.Entries(), ElementsAre());
    }
    // Neither Slow.pas nor Missing.pas appears, so the interrupted run and the failed one wrote no
    // unit.
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "Pair.pas", "Pair.res", "data.bin"));
}

// Two build jobs writing one resource unit at once: the pair on disk always
// comes from one of them, never NAME.res of one beside NAME.pas of the other.
TEST(CliToolTest, TwoRunsWritingOneResourceUnitLeaveBothFilesOfOneRun) {
    TempDir dir;
    WriteFile(dir / "small.bin", quorvex::test::RandomBytes(1000, 35));
    WriteFile(dir / "large.bin", quorvex::test::RandomBytes(2000, 36));
    const std::string run = "\"$Q\" -u Logo --form resource --force -q ";
    // A pair there at the start: a unit that appears during a run is never replaced without consent.
    ASSERT_EQ(Shell(run + "small.bin", dir.path()).exitCode, 0);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const ProcessResult r =
            Shell(run + "small.bin & a=$!; " + run + "large.bin & b=$!; wait $a; x=$?; wait $b; exit $((x | $?))",
                  dir.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string unit = ReadFile(dir / "Logo.pas");
        const std::size_t resource = std::filesystem::file_size(dir / "Logo.res");
        // Exactly one of the two sizes must be named in the unit; the .res size must then be the
        // one that goes with that same run.
        const bool small = unit.find("Size_Logo = 1000;") != std::string::npos;
        const bool large = unit.find("Size_Logo = 2000;") != std::string::npos;
        ASSERT_TRUE(small != large) << unit;
        // The header of the one entry is 32 + 20 bytes ("LOGO" in UTF-16 and padding) after the empty one.
        EXPECT_EQ(resource, 32u + 40u + (small ? 1000u : 2000u)) << (small ? "1000" : "2000") << "-byte unit";
        ASSERT_THAT(dir.Entries(), ElementsAre("Logo.pas", "Logo.res", "large.bin", "small.bin"));
    }
}

TEST(CliToolTest, AnArrayUnitOverAResourceUnitSaysThatTheResourceIsLeft) {
    TempDir dir;
    WriteFile(dir / "a.bin", "A");
    // A first run in resource form leaves Logo.pas and Logo.res.
    ASSERT_EQ(Cli({"-u", "Logo", "--form", "resource", "a.bin"}, dir.path()).exitCode, 0);
    const ProcessResult r = Cli({"-u", "Logo", "--form", "array", "-f", "a.bin"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "quorvex-cli: warning: " + Here("Logo.res") + " is left from the resource form; the array unit " +
                         Here("Logo.pas") +
                         " "
                         "does not use it (remove it if nothing else does)\n");
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "Logo.res", "a.bin"));
    ::unlink((dir / "Logo.res").c_str());
    // With Logo.res removed, the same kind of replacement prints nothing at all.
    EXPECT_EQ(Cli({"-u", "Logo", "-f", "a.bin"}, dir.path()).err, "");
}

TEST(CliToolTest, HelpSaysThatTheWrittenFilesAreTheUsersOwn) {
    const ProcessResult r = Cli({"--help"});
    EXPECT_THAT(r.out, ::testing::EndsWith("The units and resource files quorvex-cli writes are yours: "
                                           "no licence of ours applies to them.\n"));
    // Help mentions the 16 MiB threshold of the large-source advice.
    EXPECT_THAT(r.out, HasSubstr("above 16 MiB"));
}

}  // namespace

namespace {

TEST(CliToolTest, BundlesAreMadeOfFilesFoldersAndListsWithADependencyFile) {
    TempDir dir;
    WriteFile(dir / "logo.png", "png bytes");
    std::filesystem::create_directories(dir / "sounds/deep");
    WriteFile(dir / "sounds/boom.wav", "boom");
    WriteFile(dir / "sounds/deep/hit.wav", "hit");
    WriteFile(dir / "more.txt", "logo.png\n");
    WriteFile(dir / "extra.bin", "extra");
    WriteFile(dir / "list.txt", "extra.bin\n");

    // A bundle of a file, a folder with a trailing slash and an @list file. Count_Assets is 4:
    // logo.png, the two .wav files and extra.bin from list.txt.
    ProcessResult r = Cli({"-u", "Assets", "--depfile", "Assets.d", "logo.png", "sounds/", "@list.txt"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string unit = ReadFile(dir / "Assets.pas");
    EXPECT_THAT(unit, HasSubstr("{ logo.png sounds/ @list.txt }\r\n"));
    EXPECT_THAT(unit, HasSubstr("  Count_Assets = 4;\r\n"));
    // The dependency file lists every input, the list file and the folders included, one per line.
    // Each one also gets an empty rule of its own.
    EXPECT_EQ(ReadFile(dir / "Assets.d"),
              "Assets.pas: \\\n  extra.bin \\\n  list.txt \\\n  logo.png \\\n  sounds \\\n"
              "  sounds/boom.wav \\\n  sounds/deep \\\n  sounds/deep/hit.wav\n"
              "\nextra.bin:\n\nlist.txt:\n\nlogo.png:\n\nsounds:\n\nsounds/boom.wav:\n"
              "\nsounds/deep:\n\nsounds/deep/hit.wav:\n");
    // Up to date: said, and the dependency file written all the same.
    ::unlink((dir / "Assets.d").c_str());
    // The unit is up to date, yet the removed dependency file is written again, and
    // --depfile-target replaces the unit's name as its target.
    r = Cli({"-u", "Assets", "--if-changed", "--depfile", "Assets.d", "--depfile-target", "assets.stamp", "logo.png",
             "sounds/", "@list.txt"},
            dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "quorvex-cli: " + Here("Assets.pas") + " is up to date\n");
    EXPECT_THAT(ReadFile(dir / "Assets.d"), ::testing::StartsWith("assets.stamp: \\\n"));

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // Form array and --compress on one file are usage errors (2). Two files with one name,
    // logo.png named directly and again through @more.txt, fail with 1, as does a missing source.
    const Case cases[] = {
        {{"-u", "B", "--form", "array", "sounds"},
         2,
         "quorvex-cli: a bundle is written as a string unit or as a resource: --form string or --form resource\n"},
        {{"-u", "B", "--compress", "logo.png"},
         2,
         "quorvex-cli: --compress is for bundles: several SOURCEs, a folder or an @LIST\n"},
        {{"-u", "B", "logo.png", "@more.txt"},
         1,
         "quorvex-cli: logo.png: Has the name \"logo.png\" of logo.png in the bundle; two files of one name cannot "
         "both "
         "be found\n"},
        {{"-u", "B", "logo.png", "missing.bin"}, 1, "quorvex-cli: missing.bin: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        r = Cli(c.args, dir.path());
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_THAT(r.err, ::testing::StartsWith(c.err));
    }
    // The last case reads logo.png before failing on missing.bin, yet B.pas must not exist.
    EXPECT_FALSE(std::filesystem::exists(dir / "B.pas")) << "nothing is written before every source was read";
}

}  // namespace
