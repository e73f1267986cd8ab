// A run killed outright (SIGKILL: the OOM killer, a logout) cannot clean up.
// Its unit is written into a file without a name, so nothing stays behind;
// where a file system has no such files, the hidden named file it leaves is
// removed by the next run into the folder, and nothing else is.
#include "conversion/ConversionRun.h"
#include "conversion/FileSystem.h"

#include "ConversionFixture.h"
#include "ExpectedUnit.h"
#include "Process.h"
#include "SameBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

using test::ReadFile;
using test::WriteFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::SizeIs;

using KilledRunTest = test::ConversionFixture;

// Runs the conversion in a child process, which the window program's run is
// too, and kills it with SIGKILL halfway through the source. Returns the
// folder's entries as they were just before the kill.
std::vector<std::string> RunAndKillHalfway(test::ConversionFixture& f, ConversionState& state, const std::string& unit,
                                           ConversionOptions options, const test::TempDir& dir) {
    int ready[2];
    if (::pipe(ready) != 0) return {"no pipe"};
    test::Process child([&] {
        ::close(ready[0]);
        test::RecordingHost host;
        const long halfway = (state.SourceSize / 16) / 2;
        host.onMessages = [&](long call) {
            if (call != halfway) return;
            ::write(ready[1], "k", 1);
            for (;;) ::pause();
        };
        RunConversion(state, host, unit, options);
        return 0;  // the kill must come first
    });
    ::close(ready[1]);
    char byte = 0;
    const bool halfwayReached = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    std::vector<std::string> during = dir.Entries();
    const test::Ending end = child.Kill();
    EXPECT_TRUE(halfwayReached);
    EXPECT_EQ(end.signal, SIGKILL) << "exit code " << end.exitCode;
    (void)f;
    return during;
}

TEST_F(KilledRunTest, AKilledRunLeavesNothingBehind) {
    for (OutputForm form : {OutputForm::Array, OutputForm::Resource}) {
        SCOPED_TRACE(form == OutputForm::Array ? "array" : "resource");
        Source(test::RandomBytes(1 << 20, 21));
        state.TargetDir = dir.path() + "/";
        ConversionOptions options;
        options.Form = form;
        EXPECT_THAT(RunAndKillHalfway(*this, state, "Big", options, dir), ElementsAre("source.bin"));
        EXPECT_THAT(dir.Entries(), ElementsAre("source.bin"));

        // Over an old unit the same: the old one stays as it was.
        WriteFile(dir / "Big.pas", "old unit");
        EXPECT_THAT(RunAndKillHalfway(*this, state, "Big", options, dir), ElementsAre("Big.pas", "source.bin"));
        EXPECT_THAT(dir.Entries(), ElementsAre("Big.pas", "source.bin"));
        EXPECT_TRUE(test::SameBytes(ReadFile(dir / "Big.pas"), "old unit"));
        ::unlink((dir / "Big.pas").c_str());
    }
}

TEST_F(KilledRunTest, TheStrayOfAKilledRunIsRemovedByTheNextRunAndNothingElseIs) {
    const std::string bytes = test::RandomBytes(1 << 20, 22);
    const std::string path = Source(bytes);
    state.TargetDir = dir.path() + "/";
    ConversionOptions named;
    named.NamedTemporaryOnly = true;
    const std::vector<std::string> during = RunAndKillHalfway(*this, state, "Big", named, dir);
    ASSERT_THAT(during, SizeIs(2));
    const std::string stray = during[0];
    EXPECT_THAT(stray, MatchesRegex("\\.Big\\.pas\\.quorvex-[A-Za-z0-9]{8}"));
    EXPECT_TRUE(files::IsTemporaryFileName(stray));

    // Beside it, what is not a stray of ours: the file of a run that is still
    // working (this process holds it), a link, a file with a second name, a
    // folder, and names that only look alike.
    const std::string living = ".Other.pas.quorvex-Living01";
    WriteFile(dir / living, "a run at work");
    const int held = ::open((dir / living).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::symlink("source.bin", (dir / ".Link.pas.quorvex-Symlink1").c_str()), 0);
    WriteFile(dir / ".Hard.pas.quorvex-TwoNames", "x");
    ASSERT_EQ(::link((dir / ".Hard.pas.quorvex-TwoNames").c_str(), (dir / "second-name").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / ".Dir.pas.quorvex-AFolder1").c_str(), 0755), 0);
    for (const char* lookalike : {".Big.pas.quorvex-short", "Big.pas.quorvex-NoDot123", ".Big.pas.quorvex-Has.dot1"})
        WriteFile(dir / lookalike, "the user's");
    std::vector<std::string> kept = dir.Entries();
    kept.erase(std::find(kept.begin(), kept.end(), stray));
    if (::geteuid() == 0) {
        // Another user's file is never ours, whatever its name.
        WriteFile(dir / ".Theirs.pas.quorvex-Another1", "theirs");
        ASSERT_EQ(::chown((dir / ".Theirs.pas.quorvex-Another1").c_str(), 4242, 4242), 0);
        kept.push_back(".Theirs.pas.quorvex-Another1");
        std::sort(kept.begin(), kept.end());
    }

    ASSERT_EQ(Run("Big").Status, ConversionStatus::Done);
    kept.push_back("Big.pas");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(dir.Entries(), kept);
    EXPECT_TRUE(test::SameBytes(ReadFile(dir / "Big.pas"), test::ExpectedUnit("Big", path, bytes)));
    EXPECT_EQ(ReadFile(dir / living), "a run at work");
    ::close(held);
}

TEST_F(KilledRunTest, NamedFilesAreUsedOnlyWhereNeededAndCleanedUpAfterEveryEnd) {
    // With named files forced, every way a run ends still leaves no file.
    const std::string bytes = test::RandomBytes(50000, 23);
    const std::string path = Source(bytes);
    ConversionOptions named;
    named.NamedTemporaryOnly = true;
    std::vector<std::string> seenDuring;
    host.onMessages = [&](long call) {
        if (call == 1) seenDuring = dir.Entries();
    };
    state.TargetDir = dir.path() + "/";
    ASSERT_EQ(RunConversion(state, host, "Named", named).Status, ConversionStatus::Done);
    EXPECT_THAT(seenDuring, ElementsAre(MatchesRegex("\\.Named\\.pas\\.quorvex-.*"), "source.bin"));
    EXPECT_THAT(dir.Entries(), ElementsAre("Named.pas", "source.bin"));
    EXPECT_TRUE(test::SameBytes(ReadFile(dir / "Named.pas"), test::ExpectedUnit("Named", path, bytes)));

    // Replacing, with consent, then a failure: the old unit and nothing else.
    host.messageCalls = 0;
    host.onMessages = [&](long call) {
        if (call == 10) throw std::runtime_error("stopped");
    };
    EXPECT_THROW(RunConversion(state, host, "Named", named), std::runtime_error);
    EXPECT_THAT(dir.Entries(), ElementsAre("Named.pas", "source.bin"));
    EXPECT_TRUE(test::SameBytes(ReadFile(dir / "Named.pas"), test::ExpectedUnit("Named", path, bytes)));

    // Unnamed by default: nothing shows during the run.
    host.messageCalls = 0;
    host.onMessages = [&](long call) {
        if (call == 1) seenDuring = dir.Entries();
    };
    ASSERT_EQ(Run("Unnamed").Status, ConversionStatus::Done);
    EXPECT_THAT(seenDuring, ElementsAre("Named.pas", "source.bin"));
}

}  // namespace
}  // namespace quorvex
