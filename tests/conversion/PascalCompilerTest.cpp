// The Free Pascal compiler as the judge: generated units must compile and
// hold exactly the source's bytes, in the compiler's default, Delphi and ObjFPC
// modes; and the names the run refuses must really be ones it cannot compile.
#include "conversion/ConversionRun.h"
#include "conversion/PascalUnitFormat.h"
#include "conversion/ResourceUnitFormat.h"

#include "RecordingHost.h"
#include "Process.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include <sys/stat.h>

namespace quorvex {
namespace {

// Reads the file named on its command line and compares it with the unit.
std::string CheckProgram(const std::string& unit) {
    // The generated Pascal program exits with code 2 when the file's size is not Size_UNIT, 3 when
    // the array's upper bound is not Size_UNIT (so the data must be indexed from 1), and 4 at the
    // first byte that differs. Exit code 0 therefore means every byte matched. It reads one byte
    // at a time, which is fine for the small sizes of these cases.
    return "program check;\n"
           "uses " +
           unit +
           ";\n"
           "var f: file of Byte; b: Byte; i: Int64;\n"
           "begin\n"
           "  Assign(f, ParamStr(1)); Reset(f);\n"
           "  if FileSize(f) <> Size_" +
           unit +
           " then Halt(2);\n"
           "  if High(Data_" +
           unit + ") <> Size_" + unit +
           " then Halt(3);\n"
           "  for i := 1 to Size_" +
           unit +
           " do begin\n"
           "    Read(f, b);\n"
           "    if b <> Data_" +
           unit +
           "[i] then Halt(4);\n"
           "  end;\n"
           "  Close(f);\n"
           "end.\n";
}

// One parametrized case. Size is both the byte count and the random seed, so each case gets
// different bytes that repeat from run to run. Folder is created inside the test folder to hold
// data.bin, so the source path that goes into the unit can carry braces and comment markers.
struct CompileCase {
    const char* label;
    std::size_t size;
    std::string unit;
    std::string folder;  // where the source lies, inside the test folder
};

// Makes gtest print a failing parameter as its label instead of dumping the struct's bytes.
void PrintTo(const CompileCase& c, std::ostream* os) { *os << c.label; }

class PascalCompilerTest : public ::testing::TestWithParam<CompileCase> {};

TEST_P(PascalCompilerTest, GeneratedUnitCompilesAndHoldsTheSourceBytes) {
    const CompileCase& c = GetParam();
    test::TempDir dir;
    const std::string sourceDir = dir / c.folder;
    ::mkdir(sourceDir.c_str(), 0755);
    const std::string source = sourceDir + "/data.bin";
    // Seeding with the size keeps the bytes of two cases apart and the same on every run.
    test::WriteFile(source, test::RandomBytes(c.size, static_cast<std::uint32_t>(c.size)));

    ConversionState state;
    state.SourceFile = source;
    state.SourceSize = FileSize64(source);
    state.TargetDir = dir.path();
    test::RecordingHost host;
    // Default options. TargetFile is filled in by the run, and it is renamed below.
    ASSERT_EQ(RunConversion(state, host, c.unit).Status, ConversionStatus::Done);

    // Free Pascal looks a unit up by its lower-case file name.
    std::string lower = c.unit;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The compiler would not find "BlockPlusOne.pas" for "uses BlockPlusOne", so the file becomes
    // "blockplusone.pas". An all-lower-case name needs no rename.
    if (lower != c.unit) {
        ASSERT_EQ(::rename(state.TargetFile.c_str(), (dir / lower + ".pas").c_str()), 0);
    }
    test::WriteFile(dir / "check.pas", CheckProgram(c.unit));

    for (const char* mode : {"-Mfpc", "-Mdelphi", "-Mobjfpc"}) {
        SCOPED_TRACE(mode);
        // Each mode compiles the unit afresh.
        std::remove((dir / lower + ".ppu").c_str());
        // -v0 keeps the compiler quiet. -FE and -FU put the program and the compiled units in the
        // test folder, and -Fu makes the compiler search it for the unit, so the executable lands
        // at dir/check.
        test::ProcessResult compiled =
            test::RunToEnd({.args = {"fpc", mode, "-v0", "-FE" + dir.path(), "-FU" + dir.path(), "-Fu" + dir.path(),
                                     dir / "check.pas"},
                            .workDir = dir.path()});
        // A unit that does not compile ends the case and shows the compiler's output. Running
        // check would mean nothing then.
        ASSERT_EQ(compiled.exitCode, 0) << compiled.out << compiled.err;
        // The source's path becomes ParamStr(1). The exit code is then one of the Halt codes of
        // CheckProgram.
        test::ProcessResult checked = test::RunToEnd({.args = {dir / "check", source}});
        EXPECT_EQ(checked.exitCode, 0) << "the unit does not hold the source's bytes";
    }
}

// The sizes are one byte, one full 16-item line plus one, and one byte past 32768. LongName is 1 +
// 62 + 1 = 64 characters, the longest name CheckUnitName accepts. The last two folders put braces,
// "(*", "*)" and "//" into the path written into the unit's comment, so the unit compiles only if
// that comment stays closed.
INSTANTIATE_TEST_SUITE_P(Units, PascalCompilerTest,
                         ::testing::Values(CompileCase{"OneByte", 1, "One", "src"},
                                           CompileCase{"SeventeenBytes", 17, "Seventeen", "src"},
                                           CompileCase{"BlockAndOneByte", 32769, "BlockPlusOne", "src"},
                                           CompileCase{"LongName", 1000, "L" + std::string(62, 'n') + "g", "src"},
                                           CompileCase{"BracesInPath", 300, "Braces", "a{b}c {x} }{"},
                                           CompileCase{"NestedCommentsInPath", 40, "Nested", "{{ (* *) } //"}),
                         [](const ::testing::TestParamInfo<CompileCase>& info) {
                             // The label also names the instance, for example
                             // "Units/PascalCompilerTest.GeneratedUnitCompilesAndHoldsTheSourceBytes/OneByte".
                             return std::string(info.param.label);
                         });

// The same check for the resource form, whose bytes are reached through a
// pointer; the file is read in blocks, since sizes of megabytes are checked.
std::string ResourceCheckProgram(const std::string& unit) {
    // Here Data_UNIT is a pointer, so its bytes are reached through "^". Reset with record size 1
    // makes BlockRead count bytes. Halt 3 is checked only for a nonzero size, 5 means a nil
    // pointer, and 6 means the count read differs. i starts at 1 and ends at Size + 1 when every
    // byte was compared.
    const std::string size = "Size_" + unit, data = "Data_" + unit;
    return "program check;\n"
           "uses " +
           unit +
           ";\n"
           "var f: file; block: array[0..65535] of Byte; got, j: LongInt; i: Int64;\n"
           "begin\n"
           "  Assign(f, ParamStr(1)); Reset(f, 1);\n"
           "  if FileSize(f) <> " +
           size +
           " then Halt(2);\n"
           "  if (" +
           size + " > 0) and (High(" + data + "^) <> " + size +
           ") then Halt(3);\n"
           "  if " +
           data +
           " = nil then Halt(5);\n"
           "  i := 1;\n"
           "  repeat\n"
           "    BlockRead(f, block, SizeOf(block), got);\n"
           "    for j := 0 to got - 1 do begin\n"
           "      if block[j] <> " +
           data +
           "^[i] then Halt(4);\n"
           "      Inc(i);\n"
           "    end;\n"
           "  until got = 0;\n"
           "  if i <> " +
           size +
           " + 1 then Halt(6);\n"
           "  Close(f);\n"
           "end.\n";
}

// The parameter is the source's size in bytes.
class ResourceCompilerTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ResourceCompilerTest, ResourceFormCompilesInEveryModeAndHoldsTheSourceBytes) {
    const std::size_t size = GetParam();
    test::TempDir dir;
    const std::string source = dir / "data.bin";
    // The +7 keeps these bytes apart from those of the array cases of the same size.
    test::WriteFile(source, test::RandomBytes(size, static_cast<std::uint32_t>(size) + 7));
    ConversionState state;
    state.SourceFile = source;
    state.SourceSize = FileSize64(source);
    state.TargetDir = dir.path();
    test::RecordingHost host;
    ConversionOptions options;
    options.Form = OutputForm::Resource;
    // The resource form writes Blob.pas and Blob.res into the folder, and the next test swaps the
    // latter.
    ASSERT_EQ(RunConversion(state, host, "Blob", options).Status, ConversionStatus::Done);
    test::WriteFile(dir / "check.pas", ResourceCheckProgram("Blob"));
    for (const char* mode : {"-Mfpc", "-Mdelphi", "-Mobjfpc"}) {
        SCOPED_TRACE(mode);
        std::remove((dir / "Blob.ppu").c_str());
        const test::ProcessResult compiled =
            test::RunToEnd({.args = {"fpc", mode, "-v0", "-FE" + dir.path(), "-FU" + dir.path(), "-Fu" + dir.path(),
                                     dir / "check.pas"},
                            .workDir = dir.path()});
        ASSERT_EQ(compiled.exitCode, 0) << compiled.out << compiled.err;
        const test::ProcessResult checked = test::RunToEnd({.args = {dir / "check", source}});
        EXPECT_EQ(checked.exitCode, 0) << "the program does not hold the source's bytes";
    }
}

// Size 0 takes the guard on Halt 3 and still needs a non-nil pointer. 16 and 17 sit on a line
// boundary, and 3 << 20 is 3145728 bytes, read by the program in 64 KiB blocks.
INSTANTIATE_TEST_SUITE_P(Sizes, ResourceCompilerTest, ::testing::Values(0u, 1u, 16u, 17u, 3u << 20));

// NAME.res of another run beside NAME.pas: the program stops at its start
// with the run-time error the unit's comment names, in every mode, instead
// of reading past the resource's data.
TEST(ResourceCompilerTest, AResourceOfAnotherSizeStopsTheProgramAtItsStart) {
    // Two folders, so that two runs with the same unit name each leave their own Blob.res.
    test::TempDir dir, other;
    ConversionOptions options;
    options.Form = OutputForm::Resource;
    auto write = [&](const test::TempDir& where, std::size_t size) {
        const std::string source = where / "data.bin";
        test::WriteFile(source, test::RandomBytes(size, static_cast<std::uint32_t>(size)));
        ConversionState state;
        state.SourceFile = source;
        state.TargetDir = where.path();
        test::RecordingHost host;
        return RunConversion(state, host, "Blob", options).Status;
    };
    ASSERT_EQ(write(dir, 1000), ConversionStatus::Done);
    ASSERT_EQ(write(other, 2000), ConversionStatus::Done);
    const std::string unit = test::ReadFile(dir / "Blob.pas");
    // The unit's text must name the exact run-time error the program is expected to stop with.
    ASSERT_NE(unit.find("run-time error " + std::to_string(kResourceSizeRunError)), std::string::npos) << unit;
    // Blob.pas now declares 1000 bytes while the resource beside it holds 2000.
    test::WriteFile(dir / "Blob.res", test::ReadFile(other / "Blob.res"));
    test::WriteFile(dir / "check.pas", ResourceCheckProgram("Blob"));
    for (const char* mode : {"-Mfpc", "-Mdelphi", "-Mobjfpc"}) {
        SCOPED_TRACE(mode);
        std::remove((dir / "Blob.ppu").c_str());
        const test::ProcessResult compiled =
            test::RunToEnd({.args = {"fpc", mode, "-v0", "-FE" + dir.path(), "-FU" + dir.path(), "-Fu" + dir.path(),
                                     dir / "check.pas"},
                            .workDir = dir.path()});
        ASSERT_EQ(compiled.exitCode, 0) << compiled.out << compiled.err;
        const test::ProcessResult checked = test::RunToEnd({.args = {dir / "check", dir / "data.bin"}});
        // The process's exit code is the run-time error number, so the program stopped before any
        // of the check's own Halt codes.
        EXPECT_EQ(checked.exitCode, kResourceSizeRunError) << checked.out << checked.err;
    }
}

// The names the run refuses although they are identifiers: the compiler must
// reject a unit of each in at least one mode, and accept a near miss in all.
TEST(PascalCompilerNamesTest, RefusedNamesReallyBreakTheUnitAndNearMissesDoNot) {
    // Each name is paired with whether the compiler takes it. The false ones are words
    // CheckUnitName calls reserved or names it calls taken. "Bytes" and "ObjPascal" are near
    // misses of "Byte" and "ObjPas".
    const std::pair<std::string, bool> cases[] = {
        {"bitpacked", false}, {"otherwise", false}, {"cppclass", false}, {"Byte", false},
        {"System", false},    {"ObjPas", false},    {"fpintres", false}, {"lineinfo", false},
        {"si_prc", false},    {"Bytes", true},      {"ObjPascal", true},
    };
    for (const auto& [unit, compiles] : cases) {
        SCOPED_TRACE(unit);
        // This ties CheckUnitName to the compiler: a name counts as valid exactly when the
        // compiler accepts it below.
        EXPECT_EQ(CheckUnitName(unit) == UnitNameProblem::Valid, compiles);
        test::TempDir dir;
        std::string lower = unit;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // The text the run would write for two bytes.
        const unsigned char bytes[] = {0x41, 0x42};
        char line[kMaxDataLineLength];
        // FormatDataLine returns how many characters it wrote into line. True drops the final
        // comma of this single, last line.
        const std::string text = UnitHeader(unit, "data.bin", 2) +
                                 std::string(line, FormatDataLine(bytes, 2, true, line)) + std::string(kUnitFooter);
        test::WriteFile(dir / lower + ".pas", text);
        test::WriteFile(dir / "data.bin", "AB");
        test::WriteFile(dir / "check.pas", CheckProgram(unit));
        // Counts the modes in which the unit does not compile or the program does not hold the
        // bytes.
        int failedModes = 0;
        for (const char* mode : {"-Mfpc", "-Mdelphi", "-Mobjfpc"}) {
            std::remove((dir / lower + ".ppu").c_str());
            const test::ProcessResult compiled =
                test::RunToEnd({.args = {"fpc", mode, "-v0", "-FE" + dir.path(), "-FU" + dir.path(), "-Fu" + dir.path(),
                                         dir / "check.pas"},
                                .workDir = dir.path()});
            // The program runs only if it compiled.
            const bool works =
                compiled.exitCode == 0 && test::RunToEnd({.args = {dir / "check", dir / "data.bin"}}).exitCode == 0;
            if (!works) ++failedModes;
        }
        // A near miss must work in all three modes. A refused name must break at least one of
        // them, otherwise refusing it is needless.
        if (compiles)
            EXPECT_EQ(failedModes, 0);
        else
            EXPECT_GT(failedModes, 0) << "the compiler takes this name: it need not be refused";
    }
}

}  // namespace
}  // namespace quorvex
