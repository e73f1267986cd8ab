// The Free Pascal compiler as the judge: generated units must compile and
// hold exactly the source's bytes, in the compiler's default and Delphi modes.
#include "conversion/ConversionRun.h"

#include "RecordingHost.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>

namespace quorvex {
namespace {

// Reads the file named on its command line and compares it with the unit.
std::string CheckProgram(const std::string& unit) {
    return "program check;\n"
           "uses " + unit + ";\n"
           "var f: file of Byte; b: Byte; i: Int64;\n"
           "begin\n"
           "  Assign(f, ParamStr(1)); Reset(f);\n"
           "  if FileSize(f) <> Size_" + unit + " then Halt(2);\n"
           "  if High(Data_" + unit + ") <> Size_" + unit + " then Halt(3);\n"
           "  for i := 1 to Size_" + unit + " do begin\n"
           "    Read(f, b);\n"
           "    if b <> Data_" + unit + "[i] then Halt(4);\n"
           "  end;\n"
           "  Close(f);\n"
           "end.\n";
}

struct CompileCase {
    const char* label;
    std::size_t size;
    std::string unit;
    std::string folder;  // where the source lies, inside the test folder
};

void PrintTo(const CompileCase& c, std::ostream* os) { *os << c.label; }

class PascalCompilerTest : public ::testing::TestWithParam<CompileCase> {};

TEST_P(PascalCompilerTest, GeneratedUnitCompilesAndHoldsTheSourceBytes) {
    const CompileCase& c = GetParam();
    test::TempDir dir;
    const std::string sourceDir = dir / c.folder;
    ::mkdir(sourceDir.c_str(), 0755);
    const std::string source = sourceDir + "/data.bin";
    test::WriteFile(source, test::RandomBytes(c.size, static_cast<std::uint32_t>(c.size)));

    ConversionState state;
    state.SourceFile = source;
    state.SourceSize = FileSize64(source);
    state.TargetDir = dir.path();
    test::RecordingHost host;
    ASSERT_EQ(RunConversion(state, host, c.unit).Status, ConversionStatus::Done);

    // Free Pascal looks a unit up by its lower-case file name.
    std::string lower = c.unit;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower != c.unit) {
        ASSERT_EQ(::rename(state.TargetFile.c_str(), (dir / lower + ".pas").c_str()), 0);
    }
    test::WriteFile(dir / "check.pas", CheckProgram(c.unit));

    for (const char* mode : {"-Mfpc", "-Mdelphi", "-Mobjfpc"}) {
        SCOPED_TRACE(mode);
        // Each mode compiles the unit afresh.
        std::remove((dir / lower + ".ppu").c_str());
        test::ProcessResult compiled = test::RunProcess(
            {"fpc", mode, "-v0", "-FE" + dir.path(), "-FU" + dir.path(), "-Fu" + dir.path(), dir / "check.pas"},
            dir.path());
        ASSERT_EQ(compiled.exitCode, 0) << compiled.out << compiled.err;
        test::ProcessResult checked = test::RunProcess({dir / "check", source});
        EXPECT_EQ(checked.exitCode, 0) << "the unit does not hold the source's bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Units, PascalCompilerTest,
    ::testing::Values(CompileCase{"OneByte", 1, "One", "src"},
                      CompileCase{"SeventeenBytes", 17, "Seventeen", "src"},
                      CompileCase{"BlockAndOneByte", 32769, "BlockPlusOne", "src"},
                      CompileCase{"LongName", 1000, "L" + std::string(62, 'n') + "g", "src"},
                      CompileCase{"BracesInPath", 300, "Braces", "a{b}c {x} }{"},
                      CompileCase{"NestedCommentsInPath", 40, "Nested", "{{ (* *) } //"}),
    [](const ::testing::TestParamInfo<CompileCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quorvex
