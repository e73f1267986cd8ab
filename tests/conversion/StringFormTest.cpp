// The string form: one unit whose bytes are a string constant, built as a
// balanced tree of short literals, which Free Pascal compiles in every mode a
// program may use and places where the program cannot write.
#include "conversion/ConversionRun.h"
#include "conversion/StringUnitFormat.h"

#include "RecordingHost.h"
#include "SameBytes.h"
#include "Process.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace quorvex {
namespace {

// Walks the brackets literal by literal. Opens are added before the deepest level is taken and
// closes after, so each literal is measured while it sits inside its own brackets. Depth may never
// go below zero, and it must stay above zero until the last literal, so that all literals form one
// group.
TEST(StringLiteralsTest, TheBracketsMakeOneBalancedTreeOverAnyNumberOfLiterals) {
    for (std::int64_t count : {1, 2, 3, 5, 8, 100, 255, 256, 257, 1000, 4097}) {
        SCOPED_TRACE(count);
        int depth = 0, deepest = 0, opened = 0;
        for (std::int64_t i = 0; i < count; ++i) {
            const Brackets b = BracketsAt(i, count);
            depth += b.open;
            opened += b.open;
            deepest = std::max(deepest, depth);
            depth -= b.close;
            ASSERT_GE(depth, 0) << "closed before it was opened, at " << i;
            ASSERT_TRUE(depth > 0 || i == count - 1) << "the tree ends early, at " << i;
        }
        EXPECT_EQ(depth, 0);
        // A tree over n leaves joins n - 1 times. For example, 5 literals need 4 bracket pairs,
        // and a single literal needs none.
        EXPECT_EQ(opened, count - 1) << "one bracket pair per join";
        // The smallest height that holds count leaves. For 257, 1 << 8 = 256 is still below 257,
        // so the loop stops at 9; for 256 it stops at 8; for 1 it stays 0.
        int balanced = 0;
        while ((std::int64_t{1} << balanced) < count) ++balanced;
        EXPECT_EQ(deepest, balanced) << "not a balanced tree";
    }
}

// Feeds the bytes piece by piece into one StringLiterals that was told the total size up front, so
// its state carries across calls. Each buffer is sized by MaxEncodedLength and then cut to the
// length that Encode returns.
std::string Encoded(const std::string& bytes, std::size_t piece) {
    StringLiterals literals(static_cast<std::int64_t>(bytes.size()));
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t count = std::min(piece, bytes.size() - at);
        std::string out(literals.MaxEncodedLength(count), '\0');
        out.resize(literals.Encode(reinterpret_cast<const unsigned char*>(bytes.data()) + at, count, out.data()));
        text += out;
    }
    return text;
}

TEST(StringLiteralsTest, PiecesOfAnySizeGiveTheSameLines) {
    // The random bytes are followed by a run of 300 quotes and a run of 300 letters, so pieces
    // also split inside quoted runs.
    const std::string bytes = test::RandomBytes(5000, 71) + std::string(300, '\'') + std::string(300, 'a');
    const std::string whole = Encoded(bytes, bytes.size());
    // The sizes 239, 240 and 241 straddle the 240-byte length of the OneLiteral case below. A size
    // of 1 splits at every byte.
    for (std::size_t piece : {1u, 7u, 239u, 240u, 241u, 4096u})
        EXPECT_TRUE(test::SameBytes(Encoded(bytes, piece), whole)) << piece;
    // Printable bytes stay inside quotes, with a quote written twice. Other bytes become #$ and
    // two hex digits. The line is indented four spaces and ends with a semicolon and CR LF.
    const std::string small = Encoded(std::string("ab'c\0\xff", 6), 6);
    EXPECT_EQ(small, "    'ab''c'#$00#$FF;\r\n");
}

// Reads the file named on its command line and compares it with the unit,
// and its text form with the bytes and the #0 after them.
std::string StringCheckProgram(const std::string& unit) {
    // Each failure has its own exit code: 2 for the file size, 3 for the declared High, 4 for a
    // Data byte, 7 for a Text byte, 6 for the byte count and 8 for a missing #0. Data is indexed
    // from 1 and Text from 0. A second argument makes the program write through Data_, which is
    // meant to stop it.
    const std::string size = "Size_" + unit, data = "Data_" + unit, text = "Text_" + unit;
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
           "  i := 1;\n"
           "  repeat\n"
           "    BlockRead(f, block, SizeOf(block), got);\n"
           "    for j := 0 to got - 1 do begin\n"
           "      if block[j] <> " +
           data +
           "^[i] then Halt(4);\n"
           "      if Byte(" +
           text +
           "[i - 1]) <> block[j] then Halt(7);\n"
           "      Inc(i);\n"
           "    end;\n"
           "  until got = 0;\n"
           "  if i <> " +
           size +
           " + 1 then Halt(6);\n"
           "  if " +
           text + "[" + size +
           "] <> #0 then Halt(8);\n"
           "  Close(f);\n"
           "  if ParamCount > 1 then " +
           data +
           "^[1] := 0;\n"
           "end.\n";
}

struct StringCase {
    const char* label;
    std::string bytes;
};

// Makes gtest print only the label, not megabytes of parameter bytes.
void PrintTo(const StringCase& c, std::ostream* os) { *os << c.label; }

// Three rounds of all 256 values, then quote patterns, a run of 250 quotes and trailing zeros.
std::string EveryByteValue() {
    std::string bytes;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes + "''''x'" + std::string(250, '\'') + std::string(3, '\0');
}

class StringCompilerTest : public ::testing::TestWithParam<StringCase> {};

// Whatever mode the program is compiled in, Unicode ones too: the unit sets its own.
TEST_P(StringCompilerTest, CompilesInEveryModeAndHoldsEveryByte) {
    const StringCase& c = GetParam();
    test::TempDir dir;
    const std::string source = dir / "data.bin";
    test::WriteFile(source, c.bytes);
    ConversionState state;
    state.SourceFile = source;
    state.TargetDir = dir.path();
    test::RecordingHost host;
    ConversionOptions options;
    options.Form = OutputForm::String;
    ASSERT_EQ(RunConversion(state, host, "Blob", options).Status, ConversionStatus::Done);
    // The string form writes a single unit and nothing else beside the source.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Blob.pas", "data.bin"}));
    test::WriteFile(dir / "check.pas", StringCheckProgram("Blob"));
    for (const char* mode : {"-Mfpc", "-Mobjfpc", "-Mdelphi", "-Mdelphiunicode"}) {
        SCOPED_TRACE(mode);
        // Removes the compiled unit so that Blob.pas is compiled again in each mode.
        std::remove((dir / "Blob.ppu").c_str());
        const test::ProcessResult compiled = test::RunProcess(
            {"fpc", mode, "-v0", "-FE" + dir.path(), "-FU" + dir.path(), "-Fu" + dir.path(), dir / "check.pas"},
            dir.path());
        ASSERT_EQ(compiled.exitCode, 0) << compiled.out << compiled.err;
        const test::ProcessResult checked = test::RunProcess({dir / "check", source});
        EXPECT_EQ(checked.exitCode, 0) << "the program does not hold the source's bytes";
        // An empty source has no byte to write through.
        if (!c.bytes.empty()) {
            // The text is read-only: a write through the data pointer stops the program.
            const test::ProcessResult written = test::RunProcess({dir / "check", source, "write"});
            // Run-time error 216 is the access violation.
            EXPECT_EQ(written.exitCode, 216) << written.out << written.err;
        }
    }
}

// The sizes sit around 240 and 256, plus 3 << 20 = 3145728 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, StringCompilerTest,
                         ::testing::Values(StringCase{"Empty", ""}, StringCase{"OneByte", "\x7f"},
                                           StringCase{"OneLiteral", test::RandomBytes(240, 72)},
                                           StringCase{"LiteralAndOneByte", test::RandomBytes(241, 73)},
                                           StringCase{"Bytes255", test::RandomBytes(255, 74)},
                                           StringCase{"Bytes256", test::RandomBytes(256, 75)},
                                           StringCase{"EveryByteValue", EveryByteValue()},
                                           StringCase{"ThreeMebibytes", test::RandomBytes(3u << 20, 76)}),
                         [](const ::testing::TestParamInfo<StringCase>& info) {
                             // Names each instance by its label, for example
                             // Sizes/StringCompilerTest.CompilesInEveryModeAndHoldsEveryByte/Bytes256.
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace quorvex
