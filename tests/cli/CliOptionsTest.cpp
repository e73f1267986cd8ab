/*
 * Checks how quorvex-cli turns its words into CliOptions, how TerminalHost words failures, asks
 * the overwrite question, draws progress and stops on an interrupt, and how DepfileRule writes a
 * make rule. Most tests are tables of cases run through one loop. Parse builds an argv the way a
 * shell would pass it. Ask points a host's input and error streams at memory, so a test can script
 * what is typed and read what was shown.
 */
#include "cli/CliOptions.h"
#include "cli/Depfile.h"
#include "cli/TerminalHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace quorvex::cli {
namespace {

// Puts the program name in front as argv[0] and ends the array with a null pointer, as C's argv
// is. The pointers lead into `words`, a by-value copy that lives until ParseCommandLine returns;
// the count passed leaves the null out.
ParsedCommandLine Parse(std::vector<std::string> words) {
    words.insert(words.begin(), "quorvex-cli");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(words.size()), argv.data());
}

// The cases cover separate and joined long options, a value joined to a short one (-uLogo),
// bundled flags (-fq), the source before its options, and "--", after which "-odd name" is taken
// as the source. Without --dir the target folder is ".".
TEST(CliOptionsTest, AcceptsTheUsualSpellings) {
    struct Case {
        std::vector<std::string> words;
        std::string unit, dir, source;
        bool force, quiet;
    };
    const Case cases[] = {
        {{"--unit", "Logo", "logo.bin"}, "Logo", ".", "logo.bin", false, false},
        {{"--unit=Logo", "--dir=out", "--force", "--quiet", "logo.bin"}, "Logo", "out", "logo.bin", true, true},
        {{"-uLogo", "-d", "out", "-fq", "logo.bin"}, "Logo", "out", "logo.bin", true, true},
        {{"logo.bin", "-u", "Logo"}, "Logo", ".", "logo.bin", false, false},
        {{"-u", "Logo", "--", "-odd name"}, "Logo", ".", "-odd name", false, false},
    };
    for (const Case& c : cases) {
        ParsedCommandLine p = Parse(c.words);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.action, CliOptions::Action::Convert);
        EXPECT_EQ(p.options.unitName, c.unit);
        EXPECT_EQ(p.options.targetDir, c.dir);
        EXPECT_EQ(p.options.source, c.source);
        EXPECT_EQ(p.options.force, c.force);
        EXPECT_EQ(p.options.quiet, c.quiet);
    }
    // Asking for help wins even after a full set of other options.
    EXPECT_EQ(Parse({"--help"}).options.action, CliOptions::Action::Help);
    EXPECT_EQ(Parse({"-u", "X", "-h"}).options.action, CliOptions::Action::Help);
    EXPECT_EQ(Parse({"--version"}).options.action, CliOptions::Action::Version);
}

TEST(CliOptionsTest, FormModeAndSourceName) {
    struct Case {
        std::vector<std::string> words;
        OutputForm form;
        bool formGiven;
        WriteMode mode;
        std::string sourceName;
    };
    // Without --form the form is Array and formGiven stays false. With --if-changed the mode stays
    // IfChanged even when --force comes after it, and "-" is a valid single source.
    const Case cases[] = {
        {{"-u", "A", "a"}, OutputForm::Array, false, WriteMode::Replace, ""},
        {{"-u", "A", "--form", "resource", "a"}, OutputForm::Resource, true, WriteMode::Replace, ""},
        {{"-u", "A", "--form=array", "--if-changed", "a"}, OutputForm::Array, true, WriteMode::IfChanged, ""},
        {{"-u", "A", "--check", "--source-name", "gen/a.bin", "-"},
         OutputForm::Array,
         false,
         WriteMode::Check,
         "gen/a.bin"},
        {{"-u", "A", "--if-changed", "--force", "a"}, OutputForm::Array, false, WriteMode::IfChanged, ""},
        {{"-u", "A", "--form", "string", "a"}, OutputForm::String, true, WriteMode::Replace, ""},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine p = Parse(c.words);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.form, c.form);
        EXPECT_EQ(p.options.formGiven, c.formGiven);
        EXPECT_EQ(p.options.mode, c.mode);
        EXPECT_EQ(p.options.sourceName, c.sourceName);
    }
    EXPECT_EQ(Parse({"-u", "A", "-"}).options.source, "-");
    // Several sources are kept as typed and in order, a trailing slash and an @ name included.
    // --all shows up as `hidden`.
    const ParsedCommandLine bundle =
        Parse({"-u", "A", "--all", "--follow", "--compress", "--depfile", "A.d", "--depfile-target", "A.stamp", "--eol",
               "lf", "a.png", "icons/", "@more.txt"});
    ASSERT_TRUE(bundle.ok) << bundle.error;
    EXPECT_EQ(bundle.options.sources, (std::vector<std::string>{"a.png", "icons/", "@more.txt"}));
    EXPECT_TRUE(bundle.options.hidden && bundle.options.followLinks && bundle.options.compress);
    EXPECT_EQ(bundle.options.depfile, "A.d");
    EXPECT_EQ(bundle.options.depTarget, "A.stamp");
    EXPECT_EQ(bundle.options.eol, LineEnds::Lf);
    // Each of 16, 32 and 64 is accepted with both the array and the string form.
    for (const char* align : {"16", "32", "64"})
        for (const char* form : {"array", "string"})
            EXPECT_EQ(Parse({"-u", "A", "--form", form, "--align", align, "a"}).options.align, std::stoi(align));
}

TEST(CliOptionsTest, RejectsWrongUsageWithAReason) {
    // Each reason is compared word for word. With only "logo.bin", the missing unit is reported;
    // it is not reported as a missing source. The resource form refuses any --align, and "-"
    // cannot stand among several sources.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "missing --unit NAME"},
        {{"logo.bin"}, "missing --unit NAME"},
        {{"--unit", "Logo"}, "missing SOURCE file"},
        {{"--unit"}, "option '--unit' needs an argument"},
        {{"--colour", "-u", "X", "a"}, "unknown option '--colour'"},
        {{"-x", "-u", "X", "a"}, "unknown option '-x'"},
        {{"-u", "X", "--dir=", "a"}, "the target directory is empty"},
        {{"-u", "X", "--form", "Resource", "a"}, "unknown form 'Resource' (array, resource or string)"},
        {{"-u", "X", "--align", "8", "a"}, "unknown alignment '8' (16, 32 or 64)"},
        {{"-u", "X", "--align=0x10", "a"}, "unknown alignment '0x10' (16, 32 or 64)"},
        {{"-u", "X", "--form", "resource", "--align", "16", "a"},
         "--align 16: The resource form cannot promise an alignment: a program's resources are 8-aligned on Linux "
         "and 4-aligned on Windows"},
        {{"-u", "X", "--check", "--if-changed", "a"}, "--check writes nothing; it cannot go with --if-changed"},
        {{"-u", "X", "--source-name=", "a"}, "the source name is empty"},
        {{"-u", "X", "--eol", "cr", "a"}, "unknown line end 'cr' (lf or crlf)"},
        {{"-u", "X", "--depfile=", "a"}, "--depfile needs a file name"},
        {{"-u", "X", "--depfile-target", "t", "a"}, "--depfile-target names the target of a --depfile"},
        {{"-u", "X", "a", "-"}, "standard input '-' cannot be part of a bundle"},
        {{"-u", "X", "a", ""}, "a SOURCE file name is empty"},
    };
    // Every case must fail, and the error text must match exactly.
    for (const auto& [words, error] : cases) {
        ParsedCommandLine p = Parse(words);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.error, error);
    }
}

TEST(TerminalHostTest, FailuresBecomeOneConventionalLineWithNamesEscaped) {
    struct Case {
        Failure failure;
        std::string line;
    };
    // A system failure reads its text from the errno value. In a subject, control bytes become \r,
    // \n, \t or \xNN; a UTF-8 C1 control is escaped byte by byte; other bytes above 127 pass
    // unchanged. A reason with no subject shows its carriage return as a space.
    const Case cases[] = {
        {SystemFailure(ENOENT, "/tmp/a.bin"), "/tmp/a.bin: No such file or directory"},
        {OwnFailure("one\rtwo"), "one two"},
        {OwnFailure("reason", "/tmp/a\rb\n\t.bin"), "/tmp/a\\rb\\n\\t.bin: reason"},
        {OwnFailure("reason", "/tmp/\x1b[2J\x7f"), "/tmp/\\x1b[2J\\x7f: reason"},
        {OwnFailure("reason", "/tmp/a\r\r"), "/tmp/a\\r\\r: reason"},
        {OwnFailure("reason",
                    "/tmp/\xc2\x9b"
                    "31m"),
         "/tmp/\\xc2\\x9b31m: reason"},                                                    // a C1 control in UTF-8
        {OwnFailure("reason", "/tmp/caf\xc3\xa9 \xff"), "/tmp/caf\xc3\xa9 \xff: reason"},  // other bytes stand
        {OwnFailure("Is the same file as /x\x1b.pas", "/x.res"), "/x.res: Is the same file as /x\\x1b.pas"},
    };
    for (const Case& c : cases) EXPECT_EQ(TerminalText(c.failure), c.line) << c.failure.Subject;
}

// Runs AskYesNo with the given settings and typed answer; returns the answer and what was shown.
std::pair<bool, std::string> Ask(TerminalSettings settings, const std::string& typed) {
    // The stream's size counts the string's terminating null, so even an empty answer gives a
    // stream of one byte.
    std::string input = typed;
    std::FILE* in = ::fmemopen(input.data(), input.size() + 1, "r");
    char* shown = nullptr;
    std::size_t shownSize = 0;
    // open_memstream collects whatever the host writes. `shown` and `shownSize` can only be read
    // once the stream is closed, so the text is copied after fclose and then released with
    // std::free.
    std::FILE* err = ::open_memstream(&shown, &shownSize);
    settings.in = in;
    settings.err = err;
    TerminalHost host(settings);
    bool answer = host.AskYesNo("/out/Logo.pas", "File exist. Overwrite?");
    std::fclose(err);
    std::fclose(in);
    std::string text(shown, shownSize);
    std::free(shown);
    return {answer, text};
}

// A typed answer counts as yes if it is y or yes, in any case and with spaces around it. Anything
// else is no, including an empty line, no input at all, and "yess". The question ends with [y/N],
// and a refusal adds a "not replaced" line.
TEST(TerminalHostTest, OverwriteQuestionOnlyWhereSomeoneCanAnswer) {
    TerminalSettings interactive;
    interactive.interactive = true;
    for (const char* yes : {"y\n", "YES\n", " yes \n"}) EXPECT_TRUE(Ask(interactive, yes).first) << yes;
    for (const char* no : {"n\n", "\n", "", "yess\n"}) EXPECT_FALSE(Ask(interactive, no).first) << no;
    EXPECT_EQ(Ask(interactive, "n\n").second,
              "quorvex-cli: /out/Logo.pas: File exist. Overwrite? [y/N] quorvex-cli: /out/Logo.pas: not replaced\n");

    // With default settings nobody is assumed to be at the keys: the typed "y" is ignored, the
    // answer is no, and the message points to --force.
    TerminalSettings batch;
    auto [answer, shown] = Ask(batch, "y\n");
    EXPECT_FALSE(answer) << "nobody typed that answer";
    EXPECT_EQ(shown, "quorvex-cli: /out/Logo.pas: the file exists; use --force to overwrite it\n");

    // --force answers yes without asking and prints nothing.
    TerminalSettings forced;
    forced.force = true;
    EXPECT_EQ(Ask(forced, "n\n"), std::make_pair(true, std::string()));
}

// ShowProgress gets 0,0,1,1,1,50,150,100. The bar is drawn once each for 0, 1 and 50. 150 is drawn
// as 100, so the final 100 draws nothing.
TEST(TerminalHostTest, ProgressBarRedrawsOnlyWhenTheFigureChangesAndIsClearedAtTheEnd) {
    char* shown = nullptr;
    std::size_t size = 0;
    std::FILE* err = ::open_memstream(&shown, &size);
    TerminalSettings settings;
    settings.showProgress = true;
    settings.err = err;
    TerminalHost host(settings);
    host.BeginWork();
    for (int p : {0, 0, 1, 1, 1, 50, 150, 100}) host.ShowProgress(p);
    host.EndWork();
    std::fclose(err);
    std::string text(shown, size);
    std::free(shown);
    std::size_t draws = 0;
    // Each drawing starts with a carriage return and "[", so the number of those pairs is the
    // number of redraws.
    for (std::size_t at = text.find("\r["); at != std::string::npos; at = text.find("\r[", at + 1)) ++draws;
    EXPECT_EQ(draws, 4u);  // 0, 1, 50, 100 (150 is clamped to 100 and not drawn twice)
    EXPECT_NE(text.find("] 100%"), std::string::npos);
    // EndWork leaves a carriage return and erase-to-end-of-line, so no bar is left on the
    // terminal.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");
}

// ProcessMessages reads the flag on each call. It returns while the flag is 0 and throws
// Interrupted once a signal handler would have set it.
TEST(TerminalHostTest, InterruptStopsTheRunAtTheNextLine) {
    volatile std::sig_atomic_t flag = 0;
    TerminalSettings settings;
    settings.interruptFlag = &flag;
    TerminalHost host(settings);
    EXPECT_NO_THROW(host.ProcessMessages());
    flag = 1;
    EXPECT_THROW(host.ProcessMessages(), Interrupted);
}

}  // namespace
}  // namespace quorvex::cli

namespace quorvex::cli {
namespace {

TEST(DepfileTest, OneRuleWithEveryNameAsMakeReadsIt) {
    // A leading "./" and a trailing slash are dropped. A space gets a backslash, $ is doubled for
    // make, and # is escaped; a backslash already before a space is doubled before the space is
    // escaped. Each prerequisite also gets an empty rule of its own, so make does not stop when
    // that file is later removed.
    EXPECT_EQ(DepfileRule("./out/Assets.pas", {"./assets/", "my file.png", "50$.bin", "#1.txt", "a\\ b"}),
              "out/Assets.pas: \\\n"
              "  assets \\\n"
              "  my\\ file.png \\\n"
              "  50$$.bin \\\n"
              "  \\#1.txt \\\n"
              "  a\\\\\\ b\n"
              "\nassets:\n\nmy\\ file.png:\n\n50$$.bin:\n\n\\#1.txt:\n\na\\\\\\ b:\n");
    // With no prerequisites, only the target line is written.
    EXPECT_EQ(DepfileRule("A.pas", {}), "A.pas:\n");
}

}  // namespace
}  // namespace quorvex::cli
