// Bundles: the files gathered from files, folders and lists, named and sorted
// as the unit's lookup expects; and the unit itself judged by Free Pascal,
// which finds every file by its name and holds every byte, in both forms,
// deflated or not, and inflates one file for two threads at once whole.
#include "conversion/Bundle.h"
#include "conversion/BundleUnitFormat.h"
#include "conversion/ConversionRun.h"

#include "RecordingHost.h"
#include "Process.h"
#include "TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Collects the bundle's names in the order the gather left them, so a comparison with a case's
// list checks both the naming and the sorting.
std::vector<std::string> Names(const Bundle& bundle) {
    std::vector<std::string> names;
    for (const BundleFile& file : bundle.files) names.push_back(file.name);
    return names;
}

// Creates any missing parent folders first, since several names below lie in folders that do not
// exist yet; the default content is a single byte.
void Write(const std::string& path, const std::string& bytes = "x") {
    fs::create_directories(fs::path(path).parent_path());
    test::WriteFile(path, bytes);
}

TEST(GatherBundleTest, FilesFoldersAndListsGiveNamesSortedByTheirBytes) {
    test::TempDir dir;
    Write(dir / "assets/b.png");
    Write(dir / "assets/A.png");
    Write(dir / "assets/sounds/boom.wav");
    Write(dir / "assets/.hidden/secret");
    Write(dir / "assets/.profile");
    Write(dir / "assets/caf\xc3\xa9 menu.txt");
    // A named pipe, a link to a file and a link to a folder sit among the assets: the plain and
    // --all cases leave all three out, while --follow adds the two links under their own names.
    ASSERT_EQ(::mkfifo((dir / "assets/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("b.png", (dir / "assets/link.png").c_str()), 0);
    ASSERT_EQ(::symlink("sounds", (dir / "assets/more").c_str()), 0);
    Write(dir / "lose/z.bin");
    Write(dir / "one.bin");
    // The list mixes CRLF and LF endings, holds a blank line, and gives one relative and one
    // absolute path; the relative line is taken from the list's own folder, as the expected read
    // set shows, and each listed file keeps only its base name.
    test::WriteFile(dir / "list.txt", "lose/z.bin\r\n\r\n" + dir / "one.bin" + "\n");

    struct Case {
        const char* label;
        BundleOptions options;
        std::vector<std::string> names;
    };
    // The two option flags are --all then --follow. Names sort by their bytes, so "A.png" (0x41)
    // comes before "b.png" (0x62) and the UTF-8 name comes after both; folder walks give paths
    // below the given folder, and dot names are kept only with --all.
    const Case cases[] = {
        {"plain", {}, {"A.png", "b.png", "caf\xc3\xa9 menu.txt", "one.bin", "sounds/boom.wav", "z.bin"}},
        {"--all",
         {true, false},
         {".hidden/secret", ".profile", "A.png", "b.png", "caf\xc3\xa9 menu.txt", "one.bin", "sounds/boom.wav",
          "z.bin"}},
        {"--follow",
         {false, true},
         {"A.png", "b.png", "caf\xc3\xa9 menu.txt", "link.png", "more/boom.wav", "one.bin", "sounds/boom.wav",
          "z.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bundle bundle;
        // A false Outcome means the gather succeeded; the trailing separator on the folder and the
        // leading @ on the list are both accepted as given.
        ASSERT_FALSE(GatherBundle({dir / "assets/", "@" + dir / "list.txt"}, c.options, bundle));
        EXPECT_EQ(Names(bundle), c.names);
        // What was read: the list, every folder walked and every file, for a dependency file.
        EXPECT_THAT(bundle.read, ::testing::IsSupersetOf({dir / "assets/", dir / "assets/sounds", dir / "list.txt",
                                                          dir / "lose/z.bin", dir / "one.bin"}));
    }
}

TEST(GatherBundleTest, WhatCannotBeOneBundleIsRefusedNamingTheSources) {
    test::TempDir dir;
    Write(dir / "a/logo.png");
    Write(dir / "b/logo.png");
    Write(dir / "loop/file");
    // With --follow, the link "up" leads back to the test folder, so walking it reaches loop again
    // as loop/up/loop, which the gather must refuse.
    ASSERT_EQ(::symlink("..", (dir / "loop/up").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "empty").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> sources;
        BundleOptions options;
        std::string subject, reason;
    };
    // Each case names the path that is blamed: for a clash the second of the two files, and for an
    // empty bundle the word "Sources"; a pipe given by name is refused, although one met inside a
    // folder is skipped.
    const Case cases[] = {
        {{dir / "a/logo.png", dir / "b/logo.png"},
         {},
         dir / "b/logo.png",
         "Has the name \"logo.png\" of " + dir / "a/logo.png" +
             " in the bundle; two files of one name cannot both be found"},
        {{dir / "a", dir / "b"},
         {},
         dir / "b/logo.png",
         "Has the name \"logo.png\" of " + dir / "a/logo.png" +
             " in the bundle; two files of one name cannot both be found"},
        {{dir / "loop"}, {false, true}, dir / "loop/up/loop", "Is a link that leads back into a folder above it"},
        {{dir / "empty"}, {}, "Sources", "The bundle holds no file"},
        {{dir / "pipe"}, {}, dir / "pipe", "Is a named pipe, not a regular file"},
        {{dir / "missing"}, {}, dir / "missing", "No such file or directory"},
        {{"@" + dir / "nolist"}, {}, dir / "nolist", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sources.front());
        Bundle bundle;
        const Outcome refused = GatherBundle(c.sources, c.options, bundle);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->Subject, c.subject);
        EXPECT_EQ(refused->Reason, c.reason);
    }
}

// The files of a bundle: a few hundred small ones (empty ones, names with
// blanks, quotes and UTF-8, one name longer than 255 bytes) and a few large
// ones, text (which deflates) and random (which does not).
std::vector<std::pair<std::string, std::string>> AssetFiles() {
    // Files rotate through three folders by i mod 3, every seventh name gets a quote, and sizes
    // are i * 37 mod 1500, so within 300 files only file 0 is empty and every small file stays
    // under 1500 bytes.
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 300; ++i) {
        const std::string folder = i % 3 == 0 ? "" : i % 3 == 1 ? "icons/" : "sounds/deep/";
        files.push_back({folder + "file " + std::to_string(i) + (i % 7 == 0 ? "'s" : "") + ".bin",
                         test::RandomBytes(static_cast<std::size_t>(i * 37 % 1500), static_cast<std::uint32_t>(i))});
    }
    files.push_back({"caf\xc3\xa9.txt", "caf\xc3\xa9\n"});
    // A name longer than a literal may be: 306 bytes in three parts.
    files.push_back({"long/" + std::string(200, 'L') + "/" + std::string(100, 'M'), "a long name"});
    // About 3 MiB of numbered lines: repetitive enough to deflate, unlike the 2 MiB of random
    // bytes that follow.
    std::string text;
    while (text.size() < (3u << 20))
        text += "the quick brown fox jumps over the lazy dog " + std::to_string(text.size()) + "\n";
    files.push_back({"big/text.txt", text});
    files.push_back({"big/random.bin", test::RandomBytes(2u << 20, 99)});
    files.push_back({"big/zeros.bin", std::string(1u << 20, '\0')});
    return files;
}

// Reads "names.txt" (each line a name, a tab, the path of its file), finds
// each by name in the bundle and compares every byte; a name that is not
// there must not be found, and two threads inflating one file at once must
// both get it whole.
std::string BundleCheckProgram(const std::string& unit) {
    // Exit codes tell the failures apart: 2 for a wrong count, 3 for a name not found, 4 for a
    // wrong size, 5 for wrong bytes, 6 when a name with a trailing blank or the empty name is
    // found, and 7 when eight threads inflating one deflated entry do not all get the same pointer
    // that Bytes_ gives afterwards. CompareMem runs only for a size above zero, so the empty file
    // is checked by its size alone.
    return "program check;\n"
           "uses {$IFDEF UNIX}cthreads,{$ENDIF} Classes, SysUtils, " +
           unit +
           ";\n"
           "type TReader = class(TThread) Index: NativeInt; Got: PByte; procedure Execute; override; end;\n"
           "procedure TReader.Execute; begin Got := Bytes_" +
           unit +
           "(Index); end;\n"
           "var Lines: TStringList; Line, Name, Path: AnsiString; Tab, I, J: Integer; Data: PByte; Size: NativeInt;\n"
           "  Stream: TMemoryStream; Readers: array[0..7] of TReader;\n"
           "begin\n"
           "  Lines := TStringList.Create; Lines.LoadFromFile('names.txt');\n"
           "  if Lines.Count <> Count_" +
           unit +
           " then Halt(2);\n"
           "  for I := 0 to Lines.Count - 1 do begin\n"
           "    Line := Lines[I]; Tab := Pos(#9, Line);\n"
           "    Name := Copy(Line, 1, Tab - 1); Path := Copy(Line, Tab + 1, Length(Line));\n"
           "    if not Find_" +
           unit +
           "(Name, Data, Size) then begin WriteLn('not found: ', Name); Halt(3); end;\n"
           "    Stream := TMemoryStream.Create; Stream.LoadFromFile(Path);\n"
           "    if Stream.Size <> Size then begin WriteLn('size of ', Name); Halt(4); end;\n"
           "    if (Size > 0) and not CompareMem(Stream.Memory, Data, Size) then begin WriteLn('bytes of ', Name); "
           "Halt(5); end;\n"
           "    Stream.Free;\n"
           "  end;\n"
           "  if Find_" +
           unit + "('file 1.bin ', Data, Size) or Find_" + unit +
           "('', Data, Size) then Halt(6);\n"
           "  for I := 0 to Count_" +
           unit +
           " - 1 do\n"
           "    if Entries_" +
           unit +
           "[I].Deflated then begin\n"
           "      for J := 0 to 7 do begin Readers[J] := TReader.Create(True); Readers[J].Index := I; end;\n"
           "      for J := 0 to 7 do Readers[J].Start;\n"
           "      for J := 0 to 7 do begin Readers[J].WaitFor;\n"
           "        if (Readers[J].Got <> Readers[0].Got) or (Readers[J].Got <> Bytes_" +
           unit +
           "(I)) then Halt(7); end;\n"
           "    end;\n"
           "  WriteLn('ok');\n"
           "end.\n";
}

struct BundleCase {
    const char* label;
    OutputForm form;
    bool compress;
};

// Lets gtest print a parameter by its label rather than as raw bytes.
void PrintTo(const BundleCase& c, std::ostream* os) { *os << c.label; }

class BundleCompilerTest : public ::testing::TestWithParam<BundleCase> {};

TEST_P(BundleCompilerTest, FindsEveryFileByNameAndHoldsEveryByte) {
    const BundleCase& c = GetParam();
    test::TempDir dir;
    std::string names;
    for (const auto& [name, bytes] : AssetFiles()) {
        Write(dir / ("assets/" + name), bytes);
        names += name + "\t" + dir / ("assets/" + name) + "\n";
    }
    test::WriteFile(dir / "names.txt", names);
    Bundle bundle;
    // The names in names.txt are paths below assets/, so the gather must name each file relative
    // to the folder it was given.
    ASSERT_FALSE(GatherBundle({dir / "assets"}, {}, bundle));
    ConversionState state;
    state.TargetDir = dir.path();
    test::RecordingHost host;
    ConversionOptions options;
    options.Form = c.form;
    // No source file is set: the bundle is the input, reached by pointer, so it must stay alive
    // through RunConversion.
    options.Files = &bundle;
    options.Compress = c.compress;
    ASSERT_EQ(RunConversion(state, host, "Assets", options).Status, ConversionStatus::Done)
        << ::testing::PrintToString(host.errors);
    const std::string unit = test::ReadFile(dir / "Assets.pas");
    // The 3 MiB text file deflates, so with compression at least one entry is marked, and without
    // it none may be.
    EXPECT_EQ(unit.find("Deflated: True") != std::string::npos, c.compress) << "text deflates, when asked";
    test::WriteFile(dir / "check.pas", BundleCheckProgram("Assets"));
    for (const char* mode : {"-Mobjfpc", "-Mdelphi"}) {
        SCOPED_TRACE(mode);
        // Deleting the compiled unit makes each mode compile Assets.pas anew instead of reusing
        // the previous mode's result.
        std::remove((dir / "Assets.ppu").c_str());
        const test::ProcessResult compiled = test::RunProcess(
            {"fpc", mode, "-v0", "-FE" + dir.path(), "-FU" + dir.path(), "-Fu" + dir.path(), dir / "check.pas"},
            dir.path());
        ASSERT_EQ(compiled.exitCode, 0) << compiled.out << compiled.err;
        // The program runs in the folder because it loads names.txt by a relative name.
        const test::ProcessResult checked = test::RunProcess({dir / "check"}, dir.path());
        EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
        EXPECT_EQ(checked.out, "ok\n");
    }
}

// Four instances: the string and resource forms, each plain and deflated, named after their
// labels.
INSTANTIATE_TEST_SUITE_P(Forms, BundleCompilerTest,
                         ::testing::Values(BundleCase{"String", OutputForm::String, false},
                                           BundleCase{"StringCompressed", OutputForm::String, true},
                                           BundleCase{"Resource", OutputForm::Resource, false},
                                           BundleCase{"ResourceCompressed", OutputForm::Resource, true}),
                         [](const ::testing::TestParamInfo<BundleCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace quorvex
