// The resource form: NAME.res laid out as the 32-bit resource format says and
// as the resource compiler writes it, NAME.pas beside it, and the pair put in
// place together or not at all.
#include "conversion/ConversionRun.h"
#include "conversion/ResourceUnitFormat.h"

#include "ConversionFixture.h"
#include "Process.h"
#include "SameBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

using test::ReadFile;
using test::WriteFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One entry of a resource file, read by the format's rules.
struct ResourceEntry {
    std::uint32_t dataSize = 0;
    std::uint32_t headerSize = 0;
    std::string type;  // "#n" for a number, else the name
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t language = 0;
    std::string data;
};

std::uint32_t Read16(const std::string& f, std::size_t at) {
    return static_cast<unsigned char>(f.at(at)) | static_cast<unsigned char>(f.at(at + 1)) << 8;
}
std::uint32_t Read32(const std::string& f, std::size_t at) { return Read16(f, at) | Read16(f, at + 2) << 16; }

// A type or name field: 0xFFFF and a number, or UTF-16 text ended by 0.
std::string ReadIdent(const std::string& f, std::size_t& at) {
    if (Read16(f, at) == 0xFFFF) {
        std::string text = "#" + std::to_string(Read16(f, at + 2));
        at += 4;
        return text;
    }
    std::string text;
    for (std::uint32_t c; (c = Read16(f, at)) != 0; at += 2) text += static_cast<char>(c);
    at += 2;
    return text;
}

// Parses a whole file; a rule broken throws with the offset.
std::vector<ResourceEntry> ParseResourceFile(const std::string& f) {
    std::vector<ResourceEntry> entries;
    std::size_t at = 0;
    while (at < f.size()) {
        if (at % 4 != 0) throw std::runtime_error("entry not on a 4-byte boundary at " + std::to_string(at));
        ResourceEntry e;
        const std::size_t start = at;
        e.dataSize = Read32(f, at);
        e.headerSize = Read32(f, at + 4);
        at += 8;
        e.type = ReadIdent(f, at);
        e.name = ReadIdent(f, at);
        at = (at + 3) / 4 * 4;  // the fixed fields are 4-byte aligned
        at += 4;                // data version
        e.flags = static_cast<std::uint16_t>(Read16(f, at));
        e.language = static_cast<std::uint16_t>(Read16(f, at + 2));
        at += 12;  // flags, language, version, characteristics
        if (at - start != e.headerSize) throw std::runtime_error("header size disagrees at " + std::to_string(start));
        if (at + e.dataSize > f.size()) throw std::runtime_error("data runs past the end");
        e.data = f.substr(at, e.dataSize);
        at += e.dataSize;
        const std::size_t padded = (at + 3) / 4 * 4;
        if (padded > f.size() || f.substr(at, padded - at) != std::string(padded - at, '\0'))
            throw std::runtime_error("data not padded with zeros to a 4-byte boundary");
        at = padded;
        entries.push_back(e);
    }
    return entries;
}

std::string ResourceFile(const std::string& unit, const std::string& bytes) {
    return ResourceFileHeader(unit, static_cast<std::uint32_t>(bytes.size())) + bytes +
           std::string(ResourceDataPadding(bytes.size()), '\0');
}

TEST(ResourceFileTest, LayoutFollowsTheFormatsRules) {
    // Names of each length modulo 2 words, data of each length modulo 4.
    for (const std::string& unit : std::vector<std::string>{"A", "Ab", "Abc", "Abcd", "logo_2", std::string(64, 'n')}) {
        for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 1000u}) {
            SCOPED_TRACE(unit + ", " + std::to_string(size) + " bytes");
            const std::string bytes = test::RandomBytes(size, static_cast<std::uint32_t>(size));
            const std::string file = ResourceFile(unit, bytes);
            EXPECT_EQ(file.size() % 4, 0u);
            std::vector<ResourceEntry> entries;
            ASSERT_NO_THROW(entries = ParseResourceFile(file));
            ASSERT_EQ(entries.size(), 2u);
            // The leading empty entry that marks a 32-bit file: 32 bytes, all but its sizes and ids zero.
            EXPECT_EQ(file.substr(0, 32),
                      std::string("\0\0\0\0\x20\0\0\0\xFF\xFF\0\0\xFF\xFF\0\0", 16) + std::string(16, '\0'));
            EXPECT_EQ(entries[1].type, "#10");  // raw data
            EXPECT_EQ(entries[1].name, ResourceName(unit));
            EXPECT_EQ(entries[1].data, bytes);
        }
    }
    EXPECT_EQ(ResourceName("logo_2x"), "LOGO_2X");
}

TEST(ResourceFileTest, IsTheResourceCompilersFileUpToTheFinalPadding) {
    test::TempDir dir;
    for (std::size_t size : {0u, 1u, 7u, 20u, 4096u}) {
        SCOPED_TRACE(size);
        const std::string bytes = test::RandomBytes(size, 40 + static_cast<std::uint32_t>(size));
        WriteFile(dir / "data.bin", bytes);
        WriteFile(dir / "x.rc", "ABCDE RCDATA \"data.bin\"\n");
        const test::ProcessResult made = test::RunToEnd(
            {.args = {"fpcres", dir / "x.rc", "-of", "res", "-o", dir / "ref.res"}, .workDir = dir.path()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const std::string ours = ResourceFile("Abcde", bytes);
        const std::string theirs = ReadFile(dir / "ref.res");
        // The compiler leaves the file's last padding out; the format asks for it.
        EXPECT_EQ(ours.substr(0, theirs.size()), theirs);
        EXPECT_EQ(ours.substr(theirs.size()), std::string(ResourceDataPadding(size), '\0'));
    }
}

class ResourceFormTest : public test::ConversionFixture {
protected:
    ConversionOptions options;
    ResourceFormTest() { options.Form = OutputForm::Resource; }
    ConversionResult RunResource(const std::string& unit) {
        state.TargetDir = dir.path() + "/";
        return RunConversion(state, host, unit, options);
    }
};

TEST_F(ResourceFormTest, WritesTheResourceAndTheUnitThatLinksIt) {
    const std::string bytes = test::RandomBytes(1000, 50);
    const std::string path = Source(bytes);
    const ConversionResult result = RunResource("Logo");
    ASSERT_EQ(result.Status, ConversionStatus::Done);
    EXPECT_THAT(result.Files, ElementsAre(dir / "Logo.res", dir / "Logo.pas"));
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "Logo.res", "source.bin"));
    EXPECT_TRUE(test::SameBytes(ReadFile(dir / "Logo.res"), ResourceFile("Logo", bytes)));
    EXPECT_EQ(ReadFile(dir / "Logo.pas"), ResourceUnitText("Logo", path, 1000));
    const std::string unit = ReadFile(dir / "Logo.pas");
    EXPECT_THAT(unit, HasSubstr("{$R Logo.res}"));
    EXPECT_THAT(unit, HasSubstr("  Size_Logo = 1000;\r\n"));
    EXPECT_THAT(host.calls, ElementsAre("BeginWork", "EndWork"));
    EXPECT_EQ(host.progress.size(), 1000u / 16 + 1) << "the host is served once per 16 source bytes";
}

TEST_F(ResourceFormTest, ThePairIsReplacedTogetherOrNotAtAll) {
    const std::string bytes = test::RandomBytes(100000, 51);
    const std::string path = Source(bytes);
    const long calls = 100000 / 16;
    auto oldPair = [&] {
        WriteFile(dir / "Logo.res", "old resource");
        WriteFile(dir / "Logo.pas", "old unit");
    };
    auto expectOld = [&] {
        EXPECT_EQ(ReadFile(dir / "Logo.res"), "old resource");
        EXPECT_EQ(ReadFile(dir / "Logo.pas"), "old unit");
        EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "Logo.res", "source.bin"));
    };
    // An interruption at the first call, halfway, at the last line and at the
    // pass that follows the flush, just before the files are put in place.
    for (long at : {1L, calls / 2, calls, calls + 1}) {
        SCOPED_TRACE(at);
        oldPair();
        host.messageCalls = 0;
        host.onMessages = [at](long call) {
            if (call == at) throw std::runtime_error("interrupted");
        };
        EXPECT_THROW(RunResource("Logo"), std::runtime_error);
        expectOld();
    }
    host.onMessages = nullptr;

    // One old file is enough for the question, which names the first one found.
    ::unlink((dir / "Logo.res").c_str());
    host.calls.clear();
    host.answer = false;
    EXPECT_EQ(RunResource("Logo").Status, ConversionStatus::Declined);
    EXPECT_THAT(host.calls,
                ElementsAre("PlaySound KavoBeep", "AskYesNo " + dir / "Logo.pas" + "\r\rFile exist. Overwrite?"));
    EXPECT_EQ(ReadFile(dir / "Logo.pas"), "old unit");
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "source.bin"));

    // The unit vanishes while the run works: the resource already swapped
    // in is swapped back, and the error names the unit.
    oldPair();
    host.answer = true;
    host.errors.clear();
    host.messageCalls = 0;
    host.onMessages = [&](long call) {
        if (call == 1) ::unlink((dir / "Logo.pas").c_str());
    };
    EXPECT_EQ(RunResource("Logo").Status, ConversionStatus::Failed);
    EXPECT_THAT(host.errors,
                ElementsAre(dir / "Logo.pas" + "\r\rThe file disappeared during the run; nothing was replaced"));
    EXPECT_EQ(ReadFile(dir / "Logo.res"), "old resource");
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.res", "source.bin"));

    // Without consent, a unit that appears meanwhile is kept, and the new
    // resource does not stay behind alone.
    ::unlink((dir / "Logo.res").c_str());
    host.errors.clear();
    host.messageCalls = 0;
    host.onMessages = [&](long call) {
        if (call == 1) WriteFile(dir / "Logo.pas", "theirs");
    };
    EXPECT_EQ(RunResource("Logo").Status, ConversionStatus::Failed);
    EXPECT_THAT(host.errors,
                ElementsAre(dir / "Logo.pas" + "\r\rThe file appeared during the run; it was not replaced"));
    EXPECT_EQ(ReadFile(dir / "Logo.pas"), "theirs");
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "source.bin"));

    // With consent both are replaced, and each keeps its permissions.
    oldPair();
    ::chmod((dir / "Logo.res").c_str(), 0640);
    host.onMessages = nullptr;
    ASSERT_EQ(RunResource("Logo").Status, ConversionStatus::Done);
    EXPECT_TRUE(test::SameBytes(ReadFile(dir / "Logo.res"), ResourceFile("Logo", bytes)));
    EXPECT_EQ(ReadFile(dir / "Logo.pas"), ResourceUnitText("Logo", path, 100000));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "Logo.res").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "Logo.res", "source.bin"));
}

TEST_F(ResourceFormTest, ASourceTooLargeForTheFormatIsRefusedBeforeAnythingIsWritten) {
    const std::string path = Source("");
    ASSERT_EQ(::truncate(path.c_str(), kMaxResourceDataSize + 1), 0);  // sparse
    EXPECT_EQ(RunResource("Huge").Status, ConversionStatus::Failed);
    EXPECT_THAT(host.errors,
                ElementsAre(path + "\r\rIs too large for a resource file, which holds at most 4294967295 bytes"));
    EXPECT_THAT(dir.Entries(), ElementsAre("source.bin"));
}

// Sets a file's modification time far into the past, so that a rewrite shows.
void Age(const std::string& path) {
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

time_t ModifiedAt(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

TEST_F(ResourceFormTest, IfChangedWritesOnlyWhatDiffersAndCheckWritesNothing) {
    for (OutputForm form : {OutputForm::Array, OutputForm::Resource}) {
        SCOPED_TRACE(form == OutputForm::Array ? "array" : "resource");
        options.Form = form;
        const std::vector<std::string> files = form == OutputForm::Array
                                                   ? std::vector<std::string>{dir / "Logo.pas"}
                                                   : std::vector<std::string>{dir / "Logo.res", dir / "Logo.pas"};
        Source(test::RandomBytes(5000, 52));
        auto run = [&](WriteMode mode) {
            options.Mode = mode;
            host.calls.clear();
            return RunResource("Logo");
        };
        auto compared = [](const ConversionResult& r) {
            std::vector<FileComparison> states;
            for (const ComparedFile& f : r.Compared) states.push_back(f.State);
            return states;
        };
        using enum FileComparison;
        const std::vector<FileComparison> allMissing(files.size(), Missing), allSame(files.size(), Same);

        ConversionResult r = run(WriteMode::Check);
        EXPECT_EQ(r.Status, ConversionStatus::Differs);
        EXPECT_EQ(compared(r), allMissing);
        EXPECT_THAT(dir.Entries(), ElementsAre("source.bin"));

        EXPECT_EQ(run(WriteMode::IfChanged).Status, ConversionStatus::Done);
        std::vector<std::string> written;
        for (const std::string& f : files) written.push_back(ReadFile(f));
        for (const std::string& f : files) Age(f);

        r = run(WriteMode::IfChanged);
        EXPECT_EQ(r.Status, ConversionStatus::UpToDate);
        EXPECT_EQ(compared(r), allSame);
        EXPECT_THAT(host.calls, ElementsAre("BeginWork", "EndWork")) << "nothing asked";
        EXPECT_EQ(run(WriteMode::Check).Status, ConversionStatus::UpToDate);
        for (const std::string& f : files) EXPECT_EQ(ModifiedAt(f), 1000000000) << f << " was touched";

        // One byte more in the unit, one byte less, another byte: each differs.
        const std::string unit = files.back();
        for (const std::string& changed :
             {written.back() + " ", written.back().substr(1), "X" + written.back().substr(1)}) {
            WriteFile(unit, changed);
            Age(unit);
            r = run(WriteMode::Check);
            EXPECT_EQ(r.Status, ConversionStatus::Differs);
            EXPECT_EQ(r.Compared.back().Path, unit);
            EXPECT_EQ(r.Compared.back().State, Different);
            EXPECT_TRUE(test::SameBytes(ReadFile(unit), changed));
            EXPECT_EQ(run(WriteMode::IfChanged).Status, ConversionStatus::Done);
            EXPECT_TRUE(test::SameBytes(ReadFile(unit), written.back()));
            EXPECT_NE(ModifiedAt(unit), 1000000000);
        }
        for (const std::string& f : files) ::unlink(f.c_str());
    }
}

// A read-only unit that is already what the run would write is up to date,
// not a failure; one that differs is refused as before. Root may write any
// file, so as root the runs are made by an ordinary user in a child process.
TEST_F(ResourceFormTest, IfChangedTakesAnIdenticalReadOnlyUnitAsUpToDate) {
    options.Form = OutputForm::Array;
    options.Mode = WriteMode::IfChanged;
    const std::string path = Source("read-only bytes");
    ASSERT_EQ(RunResource("Logo").Status, ConversionStatus::Done);
    const std::string unit = dir / "Logo.pas";
    ASSERT_EQ(::chmod(unit.c_str(), 0444), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        for (const std::string& p : {dir.path(), path, unit}) ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    }
    // Runs IfChanged as the unit's owner; returns the status and the error shown.
    auto runAsOwner = [&]() -> std::pair<int, std::string> {
        if (!root) {
            host.errors.clear();
            const ConversionStatus status = RunResource("Logo").Status;
            return {static_cast<int>(status), host.errors.empty() ? "" : host.errors[0]};
        }
        // The status comes first, as one byte, then the error.
        const test::ProcessResult child = test::RunInChild([&]() -> std::string {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
            test::RecordingHost childHost;
            state.TargetDir = dir.path() + "/";
            const ConversionStatus status = RunConversion(state, childHost, "Logo", options).Status;
            return static_cast<char>(status) + (childHost.errors.empty() ? "" : childHost.errors[0]);
        });
        if (child.exitCode != 0 || child.out.empty()) return {child.exitCode, child.out};
        return {child.out[0], child.out.substr(1)};
    };
    EXPECT_EQ(runAsOwner(), std::make_pair(static_cast<int>(ConversionStatus::UpToDate), std::string()));
    WriteFile(path, "other bytes");
    EXPECT_EQ(runAsOwner(), std::make_pair(static_cast<int>(ConversionStatus::Failed), unit + "\r\rPermission denied"));
    EXPECT_THAT(ReadFile(unit), HasSubstr("  Size_Logo = 15;"));
}

}  // namespace
}  // namespace quorvex

namespace quorvex {
namespace {

// Two names of one file would take the data and the unit's text in turn: the
// resource would be lost and every later --check would say "differs".
TEST_F(ResourceFormTest, TwoNamesOfOneFileAreRefusedAndNothingChanges) {
    const std::string bytes = test::RandomBytes(3000, 53);
    Source(bytes);
    struct Case {
        const char* label;
        std::function<void()> make;
    };
    const std::string res = dir / "Logo.res", pas = dir / "Logo.pas", other = dir / "other";
    const Case cases[] = {
        {"NAME.res a link to NAME.pas",
         [&] {
             WriteFile(pas, "unit");
             ASSERT_EQ(::symlink("Logo.pas", res.c_str()), 0);
         }},
        {"NAME.pas a link to NAME.res",
         [&] {
             WriteFile(res, "unit");
             ASSERT_EQ(::symlink("Logo.res", pas.c_str()), 0);
         }},
        {"both links to one file",
         [&] {
             WriteFile(other, "unit");
             ASSERT_EQ(::symlink("other", res.c_str()), 0);
             ASSERT_EQ(::symlink(other.c_str(), pas.c_str()), 0);
         }},
        {"two hard links",
         [&] {
             WriteFile(pas, "unit");
             ASSERT_EQ(::link(pas.c_str(), res.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        for (WriteMode mode : {WriteMode::Replace, WriteMode::IfChanged, WriteMode::Check}) {
            SCOPED_TRACE(std::string(c.label) + " mode " + std::to_string(static_cast<int>(mode)));
            for (const std::string& p : {res, pas, other}) ::unlink(p.c_str());
            c.make();
            const std::vector<std::string> before = dir.Entries();
            host.calls.clear();
            host.errors.clear();
            options.Mode = mode;
            EXPECT_EQ(RunResource("Logo").Status, ConversionStatus::Failed);
            EXPECT_THAT(host.errors,
                        ElementsAre(res + "\r\rIs the same file as " + pas +
                                    "; the two files of a unit must be two files, so nothing was changed"));
            EXPECT_THAT(host.calls, ElementsAre("ShowError")) << "refused before any question";
            EXPECT_EQ(ReadFile(pas), "unit");
            EXPECT_EQ(dir.Entries(), before);
        }
    }
}

// A second run that is putting its files in place holds the folder's lock: a
// run waits for it, so the pair on disk always comes from one run.
TEST_F(ResourceFormTest, FilesArePutInPlaceOnlyUnderTheFoldersLock) {
    Source(test::RandomBytes(2000, 54));
    WriteFile(dir / "Logo.res", "old resource");
    WriteFile(dir / "Logo.pas", "old unit");
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    // Called while the run waits for the lock, after every byte was written.
    bool waitedWithOldFiles = false;
    host.onMessages = [&](long call) {
        if (call < 2000 / 16 + 20) return;
        waitedWithOldFiles = ReadFile(dir / "Logo.res") == "old resource" && ReadFile(dir / "Logo.pas") == "old unit";
        ::flock(folder, LOCK_UN);
    };
    ASSERT_EQ(RunResource("Logo").Status, ConversionStatus::Done);
    ::close(folder);
    EXPECT_TRUE(waitedWithOldFiles) << "the run did not wait for the lock";
    EXPECT_EQ(ReadFile(dir / "Logo.res").size(), ResourceFileHeader("Logo", 2000).size() + 2000);
    EXPECT_THAT(dir.Entries(), ElementsAre("Logo.pas", "Logo.res", "source.bin"));
}

}  // namespace
}  // namespace quorvex
