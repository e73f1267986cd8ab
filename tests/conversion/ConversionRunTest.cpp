/*
 * Runs RunConversion through the shared fixture and checks the unit it writes byte for byte,
 * against a worked example and ExpectedUnit, together with the host calls in their order and one
 * progress report per data line. The failure cases (bad unit name, unopenable source, uncreatable
 * target, a target that is the source, a failed write or read, a source that changes size, an
 * exception from the host) between them check that the old target stays, no stray file remains in
 * the folder and state.Busy ends false. A last test checks PathExists and FileSize64.
 */
#include "conversion/ConversionRun.h"

#include "ConversionFixture.h"
#include "ExpectedUnit.h"
#include "SameBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

using test::ExpectedUnit;
using test::ReadFile;
using test::RecordingHost;
using test::WriteFile;
using ::testing::ElementsAre;

using ConversionRunTest = test::ConversionFixture;

// Twenty counting bytes fill one line of 16 and a second of 4; every line ends in CRLF, the header
// comment holds the source path, and no comma follows the last byte.
TEST_F(ConversionRunTest, WritesTheWorkedExampleByteForByte) {
    const std::string path = Source(test::CountingBytes(20), "logo.bin");
    ASSERT_EQ(Run("Logo").Status, ConversionStatus::Done);

    const std::string expected = "{ " + path +
                                 " }\r\n"
                                 "\r\n"
                                 "unit Logo;\r\n"
                                 "\r\n"
                                 "interface\r\n"
                                 "\r\n"
                                 "const\r\n"
                                 "  Size_Logo = 20;\r\n"
                                 "  Data_Logo : array[1..Size_Logo] of Byte = (\r\n"
                                 "  $00,$01,$02,$03,$04,$05,$06,$07,$08,$09,$0A,$0B,$0C,$0D,$0E,$0F,\r\n"
                                 "  $10,$11,$12,$13\r\n"
                                 "  );\r\n"
                                 "\r\n"
                                 "implementation\r\n"
                                 "\r\n"
                                 "end.\r\n";
    EXPECT_EQ(ReadFile(dir / "Logo.pas"), expected);
    // The worked example's own path is 16 characters long and gives 243 bytes.
    EXPECT_EQ(expected.size() - path.size() + 16, 243u);
    EXPECT_EQ(state.TargetFile, dir / "Logo.pas");
    // No target existed, so no question is asked: the host sees only the start and end of the
    // work.
    EXPECT_THAT(host.calls, ElementsAre("BeginWork", "EndWork"));
    EXPECT_FALSE(state.Busy);
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "logo.bin"));
}

TEST_F(ConversionRunTest, DropsOnlyTheLastCommaWhateverTheSize) {
    // The sizes around a formatted block and a read of the source; a million
    // bytes fill the writer's buffers several times over.
    for (std::size_t size :
         {1u, 15u, 16u, 17u, 32u, 32767u, 32768u, 32769u, 100000u, 262143u, 262144u, 262145u, 1000000u}) {
        SCOPED_TRACE(size);
        const std::string bytes = test::RandomBytes(size, static_cast<std::uint32_t>(size));
        const std::string path = Source(bytes);
        host.progress.clear();
        // The fixture is shared by every size, so the progress list is emptied each round; the
        // unit name and source path stay the same.
        ASSERT_EQ(Run("Sized").Status, ConversionStatus::Done);
        const std::string unit = ReadFile(dir / "Sized.pas");
        EXPECT_EQ(unit, ExpectedUnit("Sized", path, bytes));
        // One progress report per data line: the counter's share of the size
        // (16 bytes a line, so the last line may pass the size), ending at 100.
        const std::size_t lines = (size + 15) / 16;
        std::vector<int> expected;
        for (std::size_t line = 1; line <= lines; ++line)
            expected.push_back(static_cast<int>(std::min<std::size_t>(100, 16 * line * 100 / size)));
        EXPECT_EQ(host.progress, expected);
        EXPECT_EQ(host.progress.back(), 100);
    }
}

TEST_F(ConversionRunTest, EmptySourceGivesHeaderAndFooterOnly) {
    const std::string path = Source("");
    ConversionResult result = Run("Empty");
    ASSERT_EQ(result.Status, ConversionStatus::Done);
    EXPECT_EQ(result.DataSize, 0);
    const std::string unit = ReadFile(dir / "Empty.pas");
    EXPECT_EQ(unit, ExpectedUnit("Empty", path, ""));
    // An empty source still gives a complete unit of 14 lines, with no data line and hence no
    // progress report.
    EXPECT_EQ(std::count(unit.begin(), unit.end(), '\n'), 14);
    EXPECT_TRUE(host.progress.empty());
    EXPECT_THAT(host.calls, ElementsAre("BeginWork", "EndWork"));
}

TEST_F(ConversionRunTest, ProgressRisesWithinRangeWhileBusy) {
    Source(test::RandomBytes(70000, 7));
    ASSERT_EQ(Run("Gauge").Status, ConversionStatus::Done);
    ASSERT_FALSE(host.progress.empty());
    EXPECT_TRUE(std::is_sorted(host.progress.begin(), host.progress.end()));
    EXPECT_GE(host.progress.front(), 0);
    EXPECT_EQ(host.progress.back(), 100);
    // The host's message pump runs once per progress report, and Busy is seen true during the work
    // and false after it.
    EXPECT_EQ(host.messageCalls, static_cast<long>(host.progress.size()));
    EXPECT_TRUE(host.busyDuringWork);
    EXPECT_FALSE(state.Busy);
}

TEST_F(ConversionRunTest, SixtyFourCharacterUnitNameStandsUnchanged) {
    // 1 + 62 + 1 = 64 characters, the longest accepted; a name of 65 is refused below.
    const std::string name = "N" + std::string(62, 'a') + "9";
    const std::string bytes = "\x01\x02\x03";
    const std::string path = Source(bytes);
    ASSERT_EQ(Run(name).Status, ConversionStatus::Done);
    EXPECT_TRUE(test::SameBytes(ReadFile(dir / (name + ".pas")), ExpectedUnit(name, path, bytes)));
}

TEST_F(ConversionRunTest, OverwriteAnsweredYesReplacesTheTarget) {
    const std::string bytes = "abc";
    const std::string path = Source(bytes);
    WriteFile(dir / "Logo.pas", "old unit");
    ::chmod((dir / "Logo.pas").c_str(), 0640);
    host.answer = true;
    ASSERT_EQ(Run("Logo").Status, ConversionStatus::Done);
    // An existing target brings a beep and then the question, whose text is the path, two CRs and
    // the prompt.
    EXPECT_EQ(host.calls.at(0), "PlaySound KavoBeep");
    EXPECT_EQ(host.calls.at(1), "AskYesNo " + dir / "Logo.pas" + "\r\rFile exist. Overwrite?");
    EXPECT_TRUE(test::SameBytes(ReadFile(dir / "Logo.pas"), ExpectedUnit("Logo", path, bytes)));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "Logo.pas").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced unit keeps its permissions";
}

TEST_F(ConversionRunTest, OverwriteAnsweredNoChangesNothing) {
    Source("abc");
    WriteFile(dir / "Logo.pas", "old unit");
    host.answer = false;
    // Declined ends the run before any work starts: no BeginWork, and Busy is left false.
    EXPECT_EQ(Run("Logo").Status, ConversionStatus::Declined);
    EXPECT_THAT(host.calls,
                ElementsAre("PlaySound KavoBeep", "AskYesNo " + dir / "Logo.pas" + "\r\rFile exist. Overwrite?"));
    EXPECT_EQ(ReadFile(dir / "Logo.pas"), "old unit");
    EXPECT_FALSE(state.Busy);
}

TEST_F(ConversionRunTest, InvalidUnitNameIsReportedBeforeAnythingIsOpened) {
    Source("abc");
    // Each name is refused for another reason: a parent step, a folder part, the reserved word
    // begin, emptiness and 65 characters; the error quotes the name, and nothing is written.
    for (const std::string& name :
         std::vector<std::string>{"../escape", "sub/Logo", "begin", "", std::string(65, 'a')}) {
        host.calls.clear();
        host.errors.clear();
        EXPECT_EQ(Run(name).Status, ConversionStatus::Failed);
        EXPECT_THAT(host.calls, ElementsAre("ShowError"));
        EXPECT_NE(host.errors.at(0).find("\"" + name + "\""), std::string::npos) << host.errors.at(0);
    }
    EXPECT_THAT(dir.Entries(), ElementsAre("source.bin"));
}

TEST_F(ConversionRunTest, SourceThatCannotBeOpenedIsReportedWithItsPath) {
    struct Case {
        std::string source;
        std::string reason;
    };
    ::mkdir((dir / "folder").c_str(), 0755);
    // Errors read path, two CRs, then the system's text for the failure, as for a missing file and
    // a directory here.
    const Case cases[] = {
        {dir / "missing.bin", "No such file or directory"},
        {dir / "folder", "Is a directory"},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        host.errors.clear();
        state.SourceFile = c.source;
        EXPECT_EQ(Run("Logo").Status, ConversionStatus::Failed);
        EXPECT_THAT(host.calls, ElementsAre("ShowError"));
        EXPECT_EQ(host.errors.at(0), c.source + "\r\r" + c.reason);
    }
    EXPECT_THAT(dir.Entries(), ElementsAre("folder"));
}

TEST_F(ConversionRunTest, TargetThatCannotBeCreatedIsReportedWithItsPath) {
    Source("abc");
    // A missing target folder fails at create time, before any question, since no target exists
    // there.
    state.TargetDir = dir / "no-such-dir/";
    EXPECT_EQ(Run("Logo").Status, ConversionStatus::Failed);
    EXPECT_THAT(host.calls, ElementsAre("ShowError"));
    EXPECT_EQ(host.errors.at(0), dir / "no-such-dir/Logo.pas" + "\r\rNo such file or directory");

    // A folder named like the target counts as existing: the question comes,
    // then the create step refuses and the folder is left as it was.
    host.calls.clear();
    host.errors.clear();
    state.TargetDir = dir.path();  // no trailing separator: one is added
    ::mkdir((dir / "Logo.pas").c_str(), 0755);
    WriteFile(dir / "Logo.pas/keep", "x");
    EXPECT_EQ(Run("Logo").Status, ConversionStatus::Failed);
    EXPECT_THAT(host.calls, ElementsAre("PlaySound KavoBeep", ::testing::StartsWith("AskYesNo"), "ShowError"));
    EXPECT_EQ(host.errors.at(0), dir / "Logo.pas" + "\r\rIs a directory");
    EXPECT_EQ(ReadFile(dir / "Logo.pas/keep"), "x");
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "source.bin"));
}

TEST_F(ConversionRunTest, SourceThatIsTheTargetIsRefusedAndLeftUntouched) {
    const std::string original = "unit Logo; interface implementation end.";
    const std::string real = Source(original, "Logo.pas");
    ::mkdir((dir / "links").c_str(), 0755);
    ASSERT_EQ(::symlink(real.c_str(), (dir / "links/Sym.pas").c_str()), 0);
    ASSERT_EQ(::link(real.c_str(), (dir / "links/Hard.pas").c_str()), 0);

    ASSERT_EQ(::symlink(real.c_str(), (dir / "links/source.bin").c_str()), 0);

    struct Case {
        std::string targetDir, unit, source;
    };
    // The target meets the source four ways: same path, a symlink to it, a hard link to it, and a
    // source that is itself a symlink to the target; the error names the target path as built from
    // folder and unit.
    const Case cases[] = {{dir.path() + "/", "Logo", real},
                          {dir / "links/", "Sym", real},
                          {dir / "links/", "Hard", real},
                          {dir.path() + "/", "Logo", dir / "links/source.bin"}};
    for (const auto& [targetDir, unit, source] : cases) {
        SCOPED_TRACE(targetDir + unit + " from " + source);
        host.calls.clear();
        host.errors.clear();
        state.TargetDir = targetDir;
        state.SourceFile = source;
        EXPECT_EQ(Run(unit).Status, ConversionStatus::Failed);
        // Refused before the question: no beep, nothing asked.
        EXPECT_THAT(host.calls, ElementsAre("ShowError"));
        EXPECT_EQ(host.errors.at(0), targetDir + unit + ".pas\r\rThe target is the source file itself");
        EXPECT_EQ(ReadFile(real), original);
    }
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "links"));
}

TEST_F(ConversionRunTest, LinkedTargetIsFollowedAndTheLinkKept) {
    const std::string bytes = "xyz";
    const std::string path = Source(bytes);
    WriteFile(dir / "real.pas", "old");
    // Logo.pas is a relative link to real.pas; the new unit goes into real.pas and Logo.pas stays
    // a link.
    ASSERT_EQ(::symlink("real.pas", (dir / "Logo.pas").c_str()), 0);
    ASSERT_EQ(Run("Logo").Status, ConversionStatus::Done);
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "Logo.pas").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(test::SameBytes(ReadFile(dir / "real.pas"), ExpectedUnit("Logo", path, bytes)));
}

// Lowers the file-size limit for its lifetime so that writes fail with EFBIG.
class FileSizeLimit {
public:
    // Only the soft limit is changed, and SIGXFSZ is ignored so that going past it fails the write
    // with EFBIG instead of ending the process; both are put back on destruction.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(ConversionRunTest, FailedWriteKeepsTheOldTargetAndRemovesTheTemporaryFile) {
    Source(test::RandomBytes(200000, 3));
    WriteFile(dir / "Logo.pas", "old unit");
    ConversionResult result;
    {
        // Each source byte takes several characters in the unit, so 200000 bytes need well over
        // the 100000 allowed; the limit ends with the block, so it is lifted before the checks and
        // the later tests.
        FileSizeLimit limit(100000);
        result = Run("Logo");
    }
    EXPECT_EQ(result.Status, ConversionStatus::Failed);
    EXPECT_EQ(host.calls.back(), "ShowError");
    EXPECT_EQ(host.errors.at(0), dir / "Logo.pas" + "\r\rFile too large");
    EXPECT_EQ(ReadFile(dir / "Logo.pas"), "old unit");
    // The temporary file that took the failed write is gone: only the old target and the source
    // remain.
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "source.bin"));
    EXPECT_FALSE(state.Busy);
    EXPECT_THAT(host.calls, ::testing::Contains("EndWork"));
}

TEST_F(ConversionRunTest, FailedReadIsReportedNotTakenForTheEnd) {
    // Reading a process's own memory at address 0 fails with an I/O error.
    state.SourceFile = "/proc/self/mem";
    state.SourceSize = 0;
    WriteFile(dir / "Mem.pas", "old unit");
    EXPECT_EQ(Run("Mem").Status, ConversionStatus::Failed);
    // The question comes first, as Mem.pas exists; the read error surfaces only after EndWork, and
    // no temporary file is left.
    EXPECT_THAT(host.calls, ElementsAre("PlaySound KavoBeep", ::testing::StartsWith("AskYesNo"), "BeginWork", "EndWork",
                                        "ShowError"));
    EXPECT_EQ(host.errors.at(0), "/proc/self/mem\r\rInput/output error");
    EXPECT_EQ(ReadFile(dir / "Mem.pas"), "old unit");
    EXPECT_THAT(dir.Entries(), ElementsAre("Mem.pas"));
}

TEST_F(ConversionRunTest, SourceChangingSizeWhileReadFailsAndKeepsTheOldTarget) {
    for (bool grow : {true, false}) {
        SCOPED_TRACE(grow ? "grows" : "shrinks");
        // Larger than one read of the source, so that the change comes before its end.
        const std::string path = Source(test::RandomBytes(600000, 5));
        WriteFile(dir / "Logo.pas", "old unit");
        host.errors.clear();
        host.messageCalls = 0;
        // The message call numbered 1, made while the read is still under way, rewrites the source
        // to 900000 bytes or cuts it to 40000; messageCalls is reset so that each round counts
        // afresh.
        host.onMessages = [&](long call) {
            if (call != 1) return;
            if (grow)
                WriteFile(path, test::RandomBytes(900000, 6));
            else
                ASSERT_EQ(::truncate(path.c_str(), 40000), 0);
        };
        EXPECT_EQ(Run("Logo").Status, ConversionStatus::Failed);
        ASSERT_EQ(host.errors.size(), 1u);
        // The error gives the size seen at open, 600000, whichever way the file changed.
        EXPECT_EQ(host.errors[0],
                  path + "\r\rThe file changed while it was read; it had 600000 bytes when it was opened");
        EXPECT_EQ(ReadFile(dir / "Logo.pas"), "old unit");
        EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "source.bin"));
    }
}

TEST_F(ConversionRunTest, ExceptionFromTheHostCleansUpAndPassesOn) {
    Source(test::RandomBytes(50000, 9));
    WriteFile(dir / "Logo.pas", "old unit");
    // Throwing from the progress report, at the first report of 50 or more, must unwind through
    // RunConversion with EndWork still called last, Busy cleared and the old target kept.
    host.onProgress = [](int percent) {
        if (percent >= 50) throw std::runtime_error("window gone");
    };
    EXPECT_THROW(Run("Logo"), std::runtime_error);
    EXPECT_FALSE(state.Busy);
    EXPECT_EQ(host.calls.back(), "EndWork");
    EXPECT_EQ(ReadFile(dir / "Logo.pas"), "old unit");
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "source.bin"));
}

TEST(FileProbeTest, PathExistsAndFileSize64) {
    test::TempDir dir;
    WriteFile(dir / "five", "12345");
    ::mkdir((dir / "folder").c_str(), 0755);
    EXPECT_TRUE(PathExists(dir / "five"));
    EXPECT_TRUE(PathExists(dir / "folder"));
    EXPECT_FALSE(PathExists(dir / "missing"));
    EXPECT_EQ(FileSize64(dir / "five"), 5);
    EXPECT_EQ(FileSize64(dir / "missing"), -1);
    // FileSize64 gives -1 for a missing path and 0 for a folder, while PathExists accepts folders
    // as well as files.
    EXPECT_EQ(FileSize64(dir / "folder"), 0);
}

}  // namespace
}  // namespace quorvex
