// The Win32 file layer under wine: the probe (FileLayerProbe.cpp, built for
// Windows) calls the layer; the files are looked at from the Linux side.
#include "WineSession.h"
#include "TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvex::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kBuild = QUORVEX_WINDOWS_BUILD_DIR;

std::string ProbePath() { return kBuild + "/quorvex-file-layer-probe.exe"; }

// One wine session for all the cases.
class Win32FileLayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (kBuild.empty() || !fs::exists(ProbePath())) return;
        wine_ = new WineSession;
        startFailure_ = new std::string(wine_->Start());
    }
    static void TearDownTestSuite() {
        delete wine_;
        wine_ = nullptr;
        delete startFailure_;
        startFailure_ = nullptr;
    }
    void SetUp() override {
        if (kBuild.empty())
            GTEST_SKIP() << "no Windows build: configure with -DQUORVEX_WINDOWS_BUILD_DIR (scripts/test.sh does)";
        if (!fs::exists(ProbePath())) GTEST_SKIP() << "the Windows build has no probe: " << ProbePath();
        ASSERT_TRUE(startFailure_->empty()) << *startFailure_;
    }

    // Runs the probe; its lines.
    static std::vector<std::string> Probe(std::vector<std::string> args) {
        args.insert(args.begin(), ProbePath());
        const ProcessResult r = RunToEnd(wine_->Wine(args), std::chrono::seconds(120));
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        std::vector<std::string> lines;
        std::string line;
        for (char c : r.out) {
            if (c == '\r') continue;
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        if (!line.empty()) lines.push_back(line);
        return lines;
    }
    static std::string W(const std::string& path) { return WineSession::WindowsPath(path); }

    static WineSession* wine_;
    static std::string* startFailure_;
};

WineSession* Win32FileLayerTest::wine_ = nullptr;
std::string* Win32FileLayerTest::startFailure_ = nullptr;

// Two names of one file are told apart from two files by the volume and
// file id (mingw's st_ino is always 0, so a stat-based check calls every pair one file).
TEST_F(Win32FileLayerTest, IdentityThroughHardLinks) {
    TempDir dir;
    WriteFile(dir / "a.pas", "unit a;");
    ASSERT_EQ(::link((dir / "a.pas").c_str(), (dir / "hard.pas").c_str()), 0);
    WriteFile(dir / "copy.pas", "unit a;");
    fs::create_directory(dir / "other");
    ASSERT_EQ(::link((dir / "a.pas").c_str(), (dir / "other/far.pas").c_str()), 0);
    struct Case {
        const char* second;
        const char* verdict;
    };
    for (const Case& c : {Case{"hard.pas", "same"}, Case{"other/far.pas", "same"}, Case{"copy.pas", "different"}}) {
        SCOPED_TRACE(c.second);
        const std::string verdict = c.verdict;
        EXPECT_THAT(Probe({"identity", W(dir / "a.pas"), W(dir / c.second)}),
                    ElementsAre(verdict, "looked at: " + verdict, "leads to: " + verdict));
    }
}

// A unit that another program holds open (as an editor does) cannot be
// replaced on Windows: the run says so, and the old unit stays whole with
// nothing beside it. Without the hold the same steps replace it.
TEST_F(Win32FileLayerTest, ReplacingAUnitHeldOpenFailsAndKeepsIt) {
    TempDir dir;
    WriteFile(dir / "Logo.pas", "old unit");
    const std::vector<std::string> held = Probe({"place-held", W(dir.path()), "Logo.pas", "new unit"});
    ASSERT_EQ(held.size(), 2u);
    EXPECT_THAT(held[0], StartsWith("failed at Logo.pas: The file is open in another program"));
    EXPECT_EQ(held[1], "was held");
    EXPECT_EQ(ReadFile(dir / "Logo.pas"), "old unit");
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas"));

    EXPECT_THAT(Probe({"place", W(dir.path()), "Logo.pas", "new unit"}), ElementsAre("placed"));
    EXPECT_EQ(ReadFile(dir / "Logo.pas"), "new unit");
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas"));
}

// A new name is taken only while it is free, and the new file is no longer
// hidden once it is in place (the temporary file was).
TEST_F(Win32FileLayerTest, NewUnitIsPlacedVisible) {
    TempDir dir;
    EXPECT_THAT(Probe({"place", W(dir.path()), "Fresh.pas", "fresh"}), ElementsAre("placed"));
    EXPECT_EQ(ReadFile(dir / "Fresh.pas"), "fresh");
    EXPECT_THAT(dir.Entries(), ElementsAre("Fresh.pas"));
    EXPECT_THAT(Probe({"list", W(dir.path())}), ElementsAre("Fresh.pas file 5"));
    const ProcessResult attributes = RunToEnd(wine_->Wine({"cmd", "/c", "attrib", W(dir / "Fresh.pas")}));
    EXPECT_THAT(attributes.out, Not(HasSubstr(" H "))) << attributes.out;
}

// The unit and its resource come from one run or stay as they were. A
// resource held open is found before anything is replaced; a resource that
// another program makes while the run writes is found only once the unit
// was replaced, which is then put back.
TEST_F(Win32FileLayerTest, PairIsPlacedWholeOrNotAtAll) {
    struct Case {
        const char* how;
        bool resourceExists;
        const char* failure;
        const char* resourceAfter;
    };
    for (const Case& c :
         {Case{"held", true, "failed at Logo.res: The file is open in another program", "old resource"},
          Case{"appears", false, "failed at Logo.res: The file appeared during the run; it was not replaced",
               "another run's"}}) {
        SCOPED_TRACE(c.how);
        TempDir dir;
        WriteFile(dir / "Logo.pas", "old unit");
        if (c.resourceExists) WriteFile(dir / "Logo.res", "old resource");
        const std::vector<std::string> lines = Probe({"pair", W(dir.path()), "Logo.pas", "Logo.res", "new", c.how});
        ASSERT_FALSE(lines.empty());
        EXPECT_THAT(lines[0], StartsWith(c.failure));
        EXPECT_EQ(ReadFile(dir / "Logo.pas"), "old unit");
        EXPECT_EQ(ReadFile(dir / "Logo.res"), c.resourceAfter);
        EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "Logo.res"));
    }
    TempDir dir;
    WriteFile(dir / "Logo.pas", "old unit");
    WriteFile(dir / "Logo.res", "old resource");
    EXPECT_THAT(Probe({"pair", W(dir.path()), "Logo.pas", "Logo.res", "new", "no-hold"}), ElementsAre("placed"));
    EXPECT_EQ(ReadFile(dir / "Logo.pas"), "new");
    EXPECT_EQ(ReadFile(dir / "Logo.res"), "new");
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "Logo.res"));
}

// Two runs placing one pair at once: both succeed, one after the other, and
// the pair on disk comes from one of them. On Windows no file can be renamed
// over while any handle has it open, so a run must not keep the files it
// placed open, and must wait out the other run's short looks at them.
TEST_F(Win32FileLayerTest, TwoRunsPlacingOnePairAtOnce) {
    TempDir dir;
    WriteFile(dir / "Logo.pas", "old");
    WriteFile(dir / "Logo.res", "old");
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        Process first(wine_->Wine({ProbePath(), "pair", W(dir.path()), "Logo.pas", "Logo.res", "first", "-"}));
        Process second(wine_->Wine({ProbePath(), "pair", W(dir.path()), "Logo.pas", "Logo.res", "second", "-"}));
        ASSERT_TRUE(first.Wait(std::chrono::seconds(60)).has_value());
        ASSERT_TRUE(second.Wait(std::chrono::seconds(60)).has_value());
        EXPECT_EQ(first.Output(), "placed\r\n");
        EXPECT_EQ(second.Output(), "placed\r\n");
        EXPECT_EQ(ReadFile(dir / "Logo.pas"), ReadFile(dir / "Logo.res"));
        ASSERT_THAT(dir.Entries(), ElementsAre("Logo.pas", "Logo.res"));
    }
}

// Names of any script and paths past MAX_PATH (here over 400 characters).
TEST_F(Win32FileLayerTest, LongAndNonAsciiPaths) {
    TempDir dir;
    std::string deep = dir.path();
    while (deep.size() < 420) deep += "/Ünïcødé 日本語 папка";
    fs::create_directories(deep);
    const std::string name = "Élan-日本.pas";
    EXPECT_THAT(Probe({"place", W(deep), name, "first"}), ElementsAre("placed"));
    EXPECT_THAT(Probe({"place", W(deep), name, "second"}), ElementsAre("placed"));
    EXPECT_EQ(ReadFile(deep + "/" + name), "second");
    EXPECT_THAT(Probe({"list", W(deep)}), ElementsAre(name + " file 6"));
    ASSERT_EQ(::link((deep + "/" + name).c_str(), (dir / "short.pas").c_str()), 0);
    EXPECT_THAT(Probe({"identity", W(deep + "/" + name), W(dir / "short.pas")}),
                ElementsAre("same", "looked at: same", "leads to: same"));
}

// A run killed while it writes (TerminateProcess: no clean-up of its own)
// leaves no temporary file, and the old unit whole.
TEST_F(Win32FileLayerTest, KilledRunLeavesNoTemporaryFile) {
    TempDir dir;
    WriteFile(dir / "Logo.pas", "old unit");
    EXPECT_THAT(Probe({"killed", W(dir.path()), "Logo.pas", std::string(20000, 'x')}),
                ElementsAre("temporary file seen", "no temporary file left"));
    EXPECT_EQ(ReadFile(dir / "Logo.pas"), "old unit");
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas"));
}

// The same for a run killed from outside (SIGKILL to its wine process, as
// the OOM killer or a closed session would): wine's server, which holds the
// handles, removes the file once it sees the process gone.
TEST_F(Win32FileLayerTest, RunKilledFromLinuxLeavesNoTemporaryFile) {
    TempDir dir;
    WriteFile(dir / "Logo.pas", "old unit");
    Process writer(wine_->Wine({ProbePath(), "write-forever", W(dir.path()), "Logo.pas", "new unit"}));
    const auto temporaryFileThere = [&dir] {
        for (const std::string& name : dir.Entries())
            if (name.rfind(".Logo.pas.quorvex-", 0) == 0) return true;
        return false;
    };
    // Once it has written (its file is marked by then), not between the
    // file's creation and the mark: a stray from that moment is the sweep's.
    for (int i = 0; i < 3000 && writer.Output().find("written") == std::string::npos; ++i) ::usleep(10000);
    ASSERT_EQ(writer.Output().substr(0, 7), "written") << writer.Errors();
    ASSERT_TRUE(temporaryFileThere());
    writer.Kill();
    for (int i = 0; i < 1000 && temporaryFileThere(); ++i) ::usleep(10000);
    EXPECT_EQ(ReadFile(dir / "Logo.pas"), "old unit");
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas"));
}

// The folder's lock keeps a second run from placing its files while the
// first holds it, and dies with its process: the next run goes on.
TEST_F(Win32FileLayerTest, FolderLockIsExclusiveAndDiesWithItsRun) {
    TempDir dir;
    Process holder(wine_->Wine({ProbePath(), "lock-forever", W(dir.path())}));
    for (int i = 0; i < 3000 && holder.Output().find("locked") == std::string::npos; ++i) ::usleep(10000);
    ASSERT_EQ(holder.Output().substr(0, 6), "locked") << holder.Errors();
    EXPECT_THAT(Probe({"place", W(dir.path()), "Logo.pas", "new unit"}),
                ElementsAre("failed: Another run kept the folder locked for 5 seconds; nothing was replaced"));
    EXPECT_THAT(dir.Entries(), ElementsAre());
    holder.Kill();
    EXPECT_THAT(Probe({"place", W(dir.path()), "Logo.pas", "new unit"}), ElementsAre("placed"));
}

// The sweep removes the runner's strays that nobody holds; it leaves the
// temporary file of a living run, a stray with a second name, and another
// user's.
TEST_F(Win32FileLayerTest, SweepRemovesOnlyDeadRunsStrays) {
    TempDir dir;
    WriteFile(dir / ".Logo.pas.quorvex-deadRun1", "stray");
    WriteFile(dir / ".Logo.pas.quorvex-linked12", "stray with a second name");
    ASSERT_EQ(::link((dir / ".Logo.pas.quorvex-linked12").c_str(), (dir / "second").c_str()), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        WriteFile(dir / ".Logo.pas.quorvex-othrUser", "another user's");
        ASSERT_EQ(::chown((dir / ".Logo.pas.quorvex-othrUser").c_str(), 65534, 65534), 0);
    }
    EXPECT_THAT(Probe({"sweep", W(dir.path())}), ElementsAre("removed 1", "own file kept"));
    std::vector<std::string> left = {".Logo.pas.quorvex-linked12", "second"};
    if (root) left.insert(left.begin() + 1, ".Logo.pas.quorvex-othrUser");
    EXPECT_EQ(dir.Entries(), left);
}

// A link planted at the unit's name cannot steer the unit onto another file.
// Wine shows a Linux symbolic link as the file it leads to, and renaming over
// the name replaces the link itself: the file it led to stays as it was.
TEST_F(Win32FileLayerTest, PlantedLinkAtUnitName) {
    TempDir dir;
    WriteFile(dir / "victim", "not a unit");
    fs::create_symlink("victim", dir / "Logo.pas");
    EXPECT_THAT(Probe({"place", W(dir.path()), "Logo.pas", "new unit"}), ElementsAre("placed"));
    EXPECT_EQ(ReadFile(dir / "victim"), "not a unit");
    EXPECT_FALSE(fs::is_symlink(dir / "Logo.pas"));
    EXPECT_EQ(ReadFile(dir / "Logo.pas"), "new unit");
}

// A reparse point at a unit's name is followed as a link in a folder open to
// everyone is on Linux (Windows folders have no sticky bit): only when it
// belongs to the runner or to the folder's owner. Wine 8 makes no reparse
// points, so the owners are those of plain entries; wine gives a file of
// another Linux user another owner.
TEST_F(Win32FileLayerTest, ReparsePointFollowedOnlyForItsOwners) {
    if (::geteuid() != 0) GTEST_SKIP() << "making files of another user needs root";
    TempDir dir;
    constexpr uid_t kOther = 65534;
    struct Case {
        const char* label;
        bool otherFolder, otherEntry;
        const char* verdict;
    };
    for (const Case& c : {Case{"the runner's, in the runner's folder", false, false, "follow"},
                          Case{"another user's, in the runner's folder", false, true, "refuse"},
                          Case{"the folder owner's, in another user's folder", true, true, "follow"},
                          Case{"the runner's, in another user's folder", true, false, "follow"}}) {
        SCOPED_TRACE(c.label);
        const std::string folder = dir / (std::string(c.otherFolder ? "other" : "own") + (c.otherEntry ? "-o" : "-r"));
        fs::create_directory(folder);
        WriteFile(folder + "/Logo.pas", "x");
        if (c.otherEntry) {
            ASSERT_EQ(::chown((folder + "/Logo.pas").c_str(), kOther, kOther), 0);
        }
        if (c.otherFolder) {
            ASSERT_EQ(::chown(folder.c_str(), kOther, kOther), 0);
        }
        EXPECT_THAT(Probe({"owner", W(folder), "Logo.pas"}), ElementsAre(c.verdict));
    }
}

// Sizes past 4 GiB, where 32-bit sizes (mingw's st_size) wrap.
TEST_F(Win32FileLayerTest, SizesPastFourGiB) {
    TempDir dir;
    WriteFile(dir / "big.bin", "");
    ASSERT_EQ(::truncate((dir / "big.bin").c_str(), 5LL << 30), 0);  // sparse: no room taken
    EXPECT_THAT(Probe({"size", W(dir / "big.bin")}), ElementsAre("5368709120", "source 5368709120"));
    EXPECT_THAT(Probe({"list", W(dir.path())}), ElementsAre("big.bin file 5368709120"));
}

// The command-line tool for Windows over this layer.
class Win32ToolTest : public Win32FileLayerTest {
protected:
    void SetUp() override {
        Win32FileLayerTest::SetUp();
        if (IsSkipped()) return;
        if (!fs::exists(Tool())) GTEST_SKIP() << "the Windows build has no quorvex-cli.exe: " << Tool();
    }
    static std::string Tool() { return kBuild + "/quorvex-cli.exe"; }
};

// Standard input is binary: a 0x1A byte, which ends a text-mode read, is
// data like any other, whether the input is a file or a pipe.
TEST_F(Win32ToolTest, StandardInputKeepsEveryByte) {
    TempDir dir;
    std::string bytes = RandomBytes(100000, 26);
    bytes[100] = bytes[50000] = '\x1a';
    WriteFile(dir / "in.bin", bytes);
    struct Case {
        const char* label;
        bool piped;
    };
    for (const Case& c : {Case{"file", false}, Case{"pipe", true}}) {
        SCOPED_TRACE(c.label);
        fs::remove(dir / "Bytes.pas");
        Command run = wine_->Wine({Tool(), "-u", "Bytes", "-"});
        run.workDir = dir.path();
        if (c.piped) {
            run.args = {"bash", "-c", "cat in.bin | wine \"$1\" -u Bytes -", "-", Tool()};
        } else {
            run.input = Input::File(dir / "in.bin");
        }
        const ProcessResult r = RunToEnd(run, std::chrono::seconds(120));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_THAT(ReadFile(dir / "Bytes.pas"), HasSubstr("  Size_Bytes = 100000;"));
    }
}

// An @LIST named in any script, holding Windows paths: relative ones from the
// list's folder, absolute ones as they are, each file named by its last part.
TEST_F(Win32ToolTest, BundleFromAListOfWindowsPaths) {
    TempDir dir;
    fs::create_directories(dir / "lists/sub");
    WriteFile(dir / "lists/sub/a.bin", "aaa");
    WriteFile(dir / "far.bin", "bb");
    WriteFile(dir / "lists/Bücher.lst", "sub\\a.bin\r\n" + W(dir / "far.bin") + "\r\n");
    Command run = wine_->Wine({Tool(), "-u", "Books", "@lists\\Bücher.lst"});
    run.workDir = dir.path();
    const ProcessResult r = RunToEnd(run, std::chrono::seconds(120));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string unit = ReadFile(dir / "Books.pas");
    EXPECT_THAT(unit, HasSubstr("'a.bin'"));
    EXPECT_THAT(unit, HasSubstr("'far.bin'"));
    EXPECT_THAT(unit, HasSubstr("Count_Books = 2;"));
}

// A unit open in an editor: the tool says what happened, fails, and loses nothing.
TEST_F(Win32ToolTest, ReplacingAUnitHeldOpen) {
    TempDir dir;
    WriteFile(dir / "data.bin", "abc");
    WriteFile(dir / "Logo.pas", "old unit");
    Process holder(wine_->Wine({ProbePath(), "hold", W(dir.path()), "Logo.pas", "60000"}));
    for (int i = 0; i < 3000 && holder.Output().find("held") == std::string::npos; ++i) ::usleep(10000);
    ASSERT_EQ(holder.Output().substr(0, 4), "held") << holder.Errors();
    Command run = wine_->Wine({Tool(), "-u", "Logo", "--force", "data.bin"});
    run.workDir = dir.path();
    const ProcessResult r = RunToEnd(run, std::chrono::seconds(120));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("Logo.pas: The file is open in another program"));
    EXPECT_EQ(ReadFile(dir / "Logo.pas"), "old unit");
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "data.bin"));
    holder.Kill();
}

}  // namespace
}  // namespace quorvex::test
