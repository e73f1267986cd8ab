// The units on 64-bit Windows: a unit of every form, and bundles (compressed
// too), compiled by Free Pascal for win64 in its modes and run under wine,
// where the program reads every byte back and compares it with the source;
// the string form's bytes stay read-only there, and Data_NAME lies where
// --align promises.
// The units are those the Linux tool writes: they are the same bytes on both
// systems.
#include "conversion/Bundle.h"
#include "conversion/ConversionRun.h"

#include "RecordingHost.h"
#include "TestFiles.h"
#include "Win64Programs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using test::Windows;

// Writes SOURCE (DIR/UNIT.bin) as the unit UNIT.
void WriteUnit(const test::TempDir& dir, const std::string& unit, const std::string& bytes, ConversionOptions options) {
    const std::string source = dir / (unit + ".bin");
    test::WriteFile(source, bytes);
    ConversionState state;
    state.SourceFile = source;
    state.TargetDir = dir.path();
    test::RecordingHost host;
    ASSERT_EQ(RunConversion(state, host, unit, options).Status, ConversionStatus::Done)
        << ::testing::PrintToString(host.errors);
}

// Each unit's .ppu goes before a compilation in another mode, so that the
// unit is compiled afresh in each.
void ForgetCompiledUnits(const test::TempDir& dir) {
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().extension() == ".ppu") fs::remove(entry.path());
}

std::string EveryByteValue() {
    std::string bytes;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes + "''''x'" + std::string(250, '\'') + std::string(3, '\0');
}

struct Source {
    std::string unit;
    std::string bytes;
    int align = 0;  // --align
};

// Every size that matters side by side in one program: an empty source
// (where the form allows one: an empty array does not compile), one byte,
// 17, a few hundred kilobytes, and every byte value with runs of quotes.
std::vector<Source> Sources(OutputForm form) {
    std::vector<Source> sources;
    if (form != OutputForm::Array) sources.push_back({"Empty", ""});
    sources.push_back({"One", "\x7f"});
    // The resource form refuses --align.
    const int align = form == OutputForm::Resource ? 0 : 64;
    sources.push_back({"Seventeen", test::RandomBytes(17, 17), align});
    sources.push_back({"Large", test::RandomBytes(300000, 300)});
    sources.push_back({"Every", EveryByteValue(), align / 2});
    return sources;
}

// Reads each unit's source and compares it with the unit, block by block;
// prints what differs and ends with exit code 1, or prints "ok". With the
// arguments "write UNIT", a string unit's, it only writes a byte through
// Data_UNIT, and ends with exit code 3 should the write go through.
std::string CheckProgram(OutputForm form, const std::vector<Source>& sources) {
    std::string uses, checks, writes;
    for (const Source& s : sources) {
        const std::string& u = s.unit;
        uses += (uses.empty() ? "" : ", ") + u;
        if (form == OutputForm::Array) {
            checks += "  Check('" + u + "', @Data_" + u + ", Size_" + u + ", High(Data_" + u + "));\n";
        } else {
            // An empty unit's data type still has one element.
            const std::string declared = s.bytes.empty() ? "0" : "High(Data_" + u + "^)";
            checks += "  Check('" + u + "', PByte(Data_" + u + "), Size_" + u + ", " + declared + ");\n";
        }
        if (s.align)
            checks += "  if PtrUInt(" + (form == OutputForm::Array ? "@Data_" + u : "Data_" + u) + ") mod " +
                      std::to_string(s.align) + " <> 0 then Fail('" + u + "', 'alignment');\n";
        if (form == OutputForm::String)
            checks += "  if Text_" + u + "[Size_" + u + "] <> #0 then Fail('" + u + "', 'no #0 after the bytes');\n";
        if (form == OutputForm::String && !s.bytes.empty())
            writes += "    if ParamStr(2) = '" + u + "' then Data_" + u + "^[1] := 0;\n";
    }
    return "program check;\n"
           "uses " +
           uses +
           ";\n"
           "var Failures: Integer = 0;\n"
           "procedure Fail(const Name, What: AnsiString);\n"
           "begin\n"
           "  WriteLn(Name, ': ', What); Inc(Failures);\n"
           "end;\n"
           "procedure Check(const Name: AnsiString; Data: PByte; Size, Declared: Int64);\n"
           "var F: file; Block: array[0..65535] of Byte; Got: LongInt; At: Int64;\n"
           "begin\n"
           "  if Declared <> Size then Fail(Name, 'declared size');\n"
           "  if (Size > 0) and (Data = nil) then begin Fail(Name, 'no data'); Exit; end;\n"
           "  Assign(F, Name + '.bin'); Reset(F, 1);\n"
           "  if FileSize(F) <> Size then Fail(Name, 'size');\n"
           "  At := 0;\n"
           "  repeat\n"
           "    BlockRead(F, Block, SizeOf(Block), Got);\n"
           "    if (At + Got > Size) or (CompareByte(Block, PByte(PtrUInt(Data) + PtrUInt(At))^, Got) <> 0) then "
           "begin\n"
           "      Fail(Name, 'bytes'); Break;\n"
           "    end;\n"
           "    Inc(At, Got);\n"
           "  until Got = 0;\n"
           "  Close(F);\n"
           "end;\n"
           "begin\n"
           "  if (ParamCount = 2) and (ParamStr(1) = 'write') then begin\n" +
           writes +
           "    Halt(3);\n"
           "  end;\n" +
           checks +
           "  if Failures > 0 then Halt(1);\n"
           "  WriteLn('ok');\n"
           "end.\n";
}

struct FormCase {
    const char* label;
    OutputForm form;
    std::vector<const char*> modes;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.label; }

class Win64UnitTest : public ::testing::TestWithParam<FormCase> {};

// The resource form finds its resource through System.HINSTANCE, the
// program's module; the string form's text lies in a read-only section, so
// that a write through Data_NAME ends the program with run-time error 216
// (an access violation), as on Linux.
TEST_P(Win64UnitTest, EveryModeReadsEveryByteBack) {
    const FormCase& c = GetParam();
    test::TempDir dir;
    ConversionOptions options;
    options.Form = c.form;
    const std::vector<Source> sources = Sources(c.form);
    for (const Source& s : sources) {
        options.Align = s.align;
        ASSERT_NO_FATAL_FAILURE(WriteUnit(dir, s.unit, s.bytes, options));
    }
    test::WriteFile(dir / "check.pas", CheckProgram(c.form, sources));
    for (const char* mode : c.modes) {
        SCOPED_TRACE(mode);
        ForgetCompiledUnits(dir);
        const test::ProcessResult compiled = Windows().Compile(dir.path(), "check", mode);
        ASSERT_EQ(compiled.exitCode, 0) << compiled.out << compiled.err;
        const test::ProcessResult checked = Windows().Run(dir.path(), "check");
        EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
        EXPECT_EQ(checked.out, "ok\r\n");
        if (c.form != OutputForm::String) continue;
        for (const Source& s : sources) {
            if (s.bytes.empty()) continue;
            SCOPED_TRACE(s.unit);
            const test::ProcessResult written = Windows().Run(dir.path(), "check", {"write", s.unit});
            EXPECT_EQ(written.exitCode, 216) << written.out << written.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Win64UnitTest,
    ::testing::Values(FormCase{"Array", OutputForm::Array, {"-Mfpc", "-Mobjfpc", "-Mdelphi"}},
                      FormCase{"Resource", OutputForm::Resource, {"-Mfpc", "-Mobjfpc", "-Mdelphi"}},
                      // Unicode modes too: the unit sets its own.
                      FormCase{"String", OutputForm::String, {"-Mfpc", "-Mobjfpc", "-Mdelphi", "-Mdelphiunicode"}}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.label); });

// A bundle's files: small ones (an empty one, names with blanks, quotes and
// UTF-8, one name longer than Windows' 260-character paths) and large ones,
// text (which deflates) and random (which does not).
std::vector<std::pair<std::string, std::string>> BundleFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 60; ++i) {
        const std::string folder = i % 3 == 0 ? "" : i % 3 == 1 ? "icons/" : "sounds/deep/";
        files.push_back({folder + "file " + std::to_string(i) + (i % 7 == 0 ? "'s" : "") + ".bin",
                         test::RandomBytes(static_cast<std::size_t>(i * 37 % 1500), static_cast<std::uint32_t>(i))});
    }
    files.push_back({"caf\xc3\xa9.txt", "caf\xc3\xa9\n"});
    files.push_back({"long/" + std::string(200, 'L') + "/" + std::string(100, 'M'), "a long name"});
    std::string text;
    while (text.size() < (1u << 20))
        text += "the quick brown fox jumps over the lazy dog " + std::to_string(text.size()) + "\n";
    files.push_back({"big/text.txt", text});
    files.push_back({"big/random.bin", test::RandomBytes(512u << 10, 99)});
    return files;
}

// Reads "names.txt" (each line a name, a tab, the path of a copy of its file
// under a plain short name), finds each by name in the bundle and compares
// every byte; a name that is not there must not be found, and eight threads
// inflating one file at once must all get the one copy, whole. Only the units
// of the run-time library's core: no Classes, no SysUtils.
std::string BundleCheckProgram(const std::string& unit) {
    return "program check;\n"
           "uses " +
           unit +
           ";\n"
           "var Got: array[0..7] of PByte;\n"
           "function Reader(P: Pointer): PtrInt;\n"
           "begin\n"
           "  Got[PtrInt(P) mod 8] := Bytes_" +
           unit +
           "(PtrInt(P) div 8); Reader := 0;\n"
           "end;\n"
           "var Names: Text; Line, Name, Path: AnsiString; Tab, Count, I, J: Integer; Data, Expected: PByte;\n"
           "  Size: NativeInt; F: file; Threads: array[0..7] of TThreadID;\n"
           "begin\n"
           "  Assign(Names, 'names.txt'); Reset(Names); Count := 0;\n"
           "  while not Eof(Names) do begin\n"
           "    ReadLn(Names, Line); Inc(Count);\n"
           "    Tab := Pos(#9, Line); Name := Copy(Line, 1, Tab - 1); Path := Copy(Line, Tab + 1, Length(Line));\n"
           "    if not Find_" +
           unit +
           "(Name, Data, Size) then begin WriteLn('not found: ', Name); Halt(3); end;\n"
           "    Assign(F, Path); Reset(F, 1);\n"
           "    if FileSize(F) <> Size then begin WriteLn('size of ', Name); Halt(4); end;\n"
           "    GetMem(Expected, Size + 1);\n"
           "    if Size > 0 then BlockRead(F, Expected^, Size);\n"
           "    Close(F);\n"
           "    if (Size > 0) and (CompareByte(Expected^, Data^, Size) <> 0) then begin WriteLn('bytes of ', Name); "
           "Halt(5); end;\n"
           "    FreeMem(Expected);\n"
           "  end;\n"
           "  Close(Names);\n"
           "  if Count <> Count_" +
           unit +
           " then Halt(2);\n"
           "  if Find_" +
           unit + "('file 1.bin ', Data, Size) or Find_" + unit +
           "('', Data, Size) then Halt(6);\n"
           "  for I := 0 to Count_" +
           unit +
           " - 1 do\n"
           "    if Entries_" +
           unit +
           "[I].Deflated then begin\n"
           "      for J := 0 to 7 do Threads[J] := BeginThread(@Reader, Pointer(PtrInt(I * 8 + J)));\n"
           "      for J := 0 to 7 do begin WaitForThreadTerminate(Threads[J], 0); CloseThread(Threads[J]); end;\n"
           "      for J := 0 to 7 do if (Got[J] <> Got[0]) or (Got[J] <> Bytes_" +
           unit +
           "(I)) then Halt(7);\n"
           "    end;\n"
           "  WriteLn('ok');\n"
           "end.\n";
}

struct BundleCase {
    const char* label;
    OutputForm form;
    bool compress;
};

void PrintTo(const BundleCase& c, std::ostream* os) { *os << c.label; }

class Win64BundleTest : public ::testing::TestWithParam<BundleCase> {};

// The string form's entries and the resource form's resources, found by
// name; a compressed bundle inflates through paszlib, once for all threads.
TEST_P(Win64BundleTest, EveryModeFindsEveryFileAndReadsEveryByteBack) {
    const BundleCase& c = GetParam();
    test::TempDir dir;
    fs::create_directory(dir / "copies");
    std::string names;
    int copy = 0;
    for (const auto& [name, bytes] : BundleFiles()) {
        fs::create_directories(fs::path(dir / ("assets/" + name)).parent_path());
        test::WriteFile(dir / ("assets/" + name), bytes);
        const std::string copied = "copies/" + std::to_string(copy++);
        test::WriteFile(dir / copied, bytes);
        names += name + "\t" + copied + "\n";
    }
    test::WriteFile(dir / "names.txt", names);
    Bundle bundle;
    ASSERT_FALSE(GatherBundle({dir / "assets"}, {}, bundle));
    ConversionState state;
    state.TargetDir = dir.path();
    test::RecordingHost host;
    ConversionOptions options;
    options.Form = c.form;
    options.Files = &bundle;
    options.Compress = c.compress;
    ASSERT_EQ(RunConversion(state, host, "Assets", options).Status, ConversionStatus::Done)
        << ::testing::PrintToString(host.errors);
    EXPECT_EQ(test::ReadFile(dir / "Assets.pas").find("Deflated: True") != std::string::npos, c.compress);
    test::WriteFile(dir / "check.pas", BundleCheckProgram("Assets"));
    for (const char* mode : {"-Mfpc", "-Mobjfpc", "-Mdelphi"}) {
        SCOPED_TRACE(mode);
        ForgetCompiledUnits(dir);
        const test::ProcessResult compiled = Windows().Compile(dir.path(), "check", mode);
        ASSERT_EQ(compiled.exitCode, 0) << compiled.out << compiled.err;
        const test::ProcessResult checked = Windows().Run(dir.path(), "check");
        EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
        EXPECT_EQ(checked.out, "ok\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, Win64BundleTest,
                         ::testing::Values(BundleCase{"String", OutputForm::String, false},
                                           BundleCase{"StringCompressed", OutputForm::String, true},
                                           BundleCase{"Resource", OutputForm::Resource, false},
                                           BundleCase{"ResourceCompressed", OutputForm::Resource, true}),
                         [](const ::testing::TestParamInfo<BundleCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace quorvex
