// The README's recipes for using quorvex-cli in a build, run as printed there:
// make with fpc, fpmake, and CMake. Each builds a program that checks every
// byte of the unit against the source, and none rewrites an identical unit.
#include "Process.h"
#include "TestFiles.h"
#include "ToolUnderTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

namespace {

using quorvex::test::ProcessResult;
using quorvex::test::ReadFile;
using quorvex::test::RunToEnd;
using quorvex::test::TempDir;
using quorvex::test::WriteFile;

// The fenced block of the given language in the README's build section.
std::string Recipe(const std::string& language) {
    const std::string readme = ReadFile(std::string(QUORVEX_SOURCE_DIR) + "/README.md");
    const std::size_t section = readme.find("## Using Quorvex in a build");
    if (section == std::string::npos) throw std::runtime_error("no build section in README.md");
    const std::size_t open = readme.find("```" + language + "\n", section);
    if (open == std::string::npos) throw std::runtime_error("no " + language + " recipe in README.md");
    const std::size_t start = open + 4 + language.size();
    return readme.substr(start, readme.find("```", start) - start);
}

// game.pas reads logo.bin and compares it with the unit, in any form.
std::string GameProgram(bool pointer) {
    const std::string byte = pointer ? "Data_Logo^[i]" : "Data_Logo[i]";
    return "program game;\n"
           "uses Logo;\n"
           "var f: file of Byte; b: Byte; i: Int64;\n"
           "begin\n"
           "  Assign(f, 'logo.bin'); Reset(f);\n"
           "  if FileSize(f) <> Size_Logo then Halt(2);\n"
           "  for i := 1 to Size_Logo do begin\n"
           "    Read(f, b);\n"
           "    if b <> " +
           byte +
           " then Halt(4);\n"
           "  end;\n"
           "end.\n";
}

// Runs a command line in `dir` with quorvex-cli on the path, as a command
// that counts its runs in `dir`/quorvex-cli.runs.
ProcessResult Shell(const std::string& command, const std::string& dir) {
    const std::string bin = dir + "/bin";
    ::mkdir(bin.c_str(), 0755);
    WriteFile(bin + "/quorvex-cli", "#!/bin/sh\necho run >> '" + dir + "/quorvex-cli.runs'\nexec '" +
                                        quorvex::test::ToolPath() + "' \"$@\"\n");
    ::chmod((bin + "/quorvex-cli").c_str(), 0755);
    return RunToEnd({.args = {"bash", "-c", "PATH=\"$1:$PATH\"; " + command, "bash", bin}, .workDir = dir});
}

std::size_t Runs(const TempDir& dir) {
    const std::string log = ReadFile(dir / "quorvex-cli.runs");
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
}

timespec ModifiedAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {-1, 0};
    return st.st_mtim;
}

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

struct RecipeCase {
    const char* label;
    std::string file;       // where the recipe goes
    std::string language;   // of its README block
    bool pointer;           // the form it writes reads through Data_Logo^ (resource, string)
    std::string build;      // the command that builds
    std::string unitDir;    // where the unit is written, inside the folder
    std::string program;    // the built program, inside the folder
    std::string compiled;   // the compiled unit, inside the folder
    bool relinks;           // the program is linked anew whenever the pre-build step ran
    std::string sourceDir;  // where logo.bin and game.pas lie, inside the folder
    // How often a touched source is compared: at the next build only, or (for a
    // tool without stamps) at every build; -1: not counted (fpmake compares
    // times in whole seconds, so a touch within the second of the unit's
    // writing goes unseen).
    int comparedAtBuilds = 1;
    bool rewritesADeletedUnit = true;
};

void PrintTo(const RecipeCase& c, std::ostream* os) { *os << c.label; }

class BuildRecipesTest : public ::testing::TestWithParam<RecipeCase> {};

TEST_P(BuildRecipesTest, BuildsTheProgramAndRewritesTheUnitOnlyWhenTheSourceChanged) {
    const RecipeCase& c = GetParam();
    TempDir dir;
    const std::string source = dir / c.sourceDir;
    ::mkdir(source.c_str(), 0755);
    WriteFile(source + "/logo.bin", quorvex::test::RandomBytes(3000, 61));
    WriteFile(source + "/game.pas", GameProgram(c.pointer));
    WriteFile(source + "/" + c.file, Recipe(c.language));
    const std::string unit = dir / c.unitDir + "/Logo.pas";
    const std::string program = dir / c.program;
    const std::string run = "cd " + c.sourceDir + " && " + program;

    ProcessResult built = Shell(c.build, dir.path());
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    EXPECT_EQ(Shell(run, dir.path()).exitCode, 0) << "the program does not hold logo.bin";

    // The source touched but unchanged: the unit keeps its time, so the
    // compiler does not compile it again, nor (mostly) link the program.
    const timespec unitTime = ModifiedAt(unit), programTime = ModifiedAt(program),
                   compiledTime = ModifiedAt(dir / c.compiled);
    ASSERT_FALSE(compiledTime == (timespec{-1, 0})) << "no " << c.compiled;
    ASSERT_EQ(::utimensat(AT_FDCWD, (source + "/logo.bin").c_str(), nullptr, 0), 0);
    const std::size_t runsBefore = Runs(dir);
    built = Shell(c.build, dir.path());
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    if (c.comparedAtBuilds > 0) {
        EXPECT_EQ(Runs(dir), runsBefore + 1) << "the touched source was not compared";
    }
    EXPECT_TRUE(ModifiedAt(unit) == unitTime) << "an identical unit was rewritten";
    EXPECT_TRUE(ModifiedAt(dir / c.compiled) == compiledTime) << "the unit was compiled again for nothing";
    if (!c.relinks) {
        EXPECT_TRUE(ModifiedAt(program) == programTime) << "the program was rebuilt for nothing";
    }
    // Once found up to date, the touched source is left alone.
    built = Shell(c.build, dir.path());
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    if (c.comparedAtBuilds > 0) {
        EXPECT_EQ(Runs(dir), runsBefore + static_cast<std::size_t>(c.comparedAtBuilds))
            << "the generation ran again for nothing";
    }
    EXPECT_TRUE(ModifiedAt(unit) == unitTime);

    // fpc tells a changed unit by its time in whole seconds: the new one must
    // not be written within the second of the last compile.
    while (std::time(nullptr) <= unitTime.tv_sec) ::poll(nullptr, 0, 20);
    // Changed bytes reach the program.
    WriteFile(source + "/logo.bin", quorvex::test::RandomBytes(4000, 62));
    built = Shell(c.build, dir.path());
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    EXPECT_FALSE(ModifiedAt(unit) == (timespec{1000000000, 0}));
    EXPECT_EQ(Shell(run, dir.path()).exitCode, 0) << "the program does not hold the new logo.bin";

    // A unit deleted by hand comes back where the README says it does.
    if (c.rewritesADeletedUnit) {
        ASSERT_EQ(::unlink(unit.c_str()), 0);
        built = Shell(c.build, dir.path());
        ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
        EXPECT_EQ(ModifiedAt(unit).tv_sec == -1, false) << "the deleted unit was not written again";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readme, BuildRecipesTest,
    ::testing::Values(
        // `make` alone: the first rule builds the program.
        RecipeCase{"Makefile", "Makefile", "make", true, "make -s -C src", "src", "src/game", "src/Logo.ppu", false,
                   "src"},
        RecipeCase{"fpmake", "fpmake.pp", "pascal", true, "cd src && fpc -v0 fpmake.pp >/dev/null && ./fpmake build",
                   "src", "src/bin/x86_64-linux/game", "src/units/x86_64-linux/Logo.ppu", true, "src", -1},
        RecipeCase{"CMakeNinja", "CMakeLists.txt", "cmake", true,
                   "\"" QUORVEX_CMAKE "\" -S src -B out -G Ninja >/dev/null && \"" QUORVEX_CMAKE "\" --build out",
                   "out", "out/game", "out/Logo.ppu", false, "src", 1, false},
        RecipeCase{"CMakeUnixMakefiles", "CMakeLists.txt", "cmake", true,
                   "\"" QUORVEX_CMAKE "\" -S src -B out -G 'Unix Makefiles' >/dev/null && \"" QUORVEX_CMAKE
                   "\" --build out >/dev/null",
                   "out", "out/game", "out/Logo.ppu", false, "src", 1, false}),
    [](const ::testing::TestParamInfo<RecipeCase>& info) { return std::string(info.param.label); });

}  // namespace

namespace {

// game.pas finds every file named in names.txt (a name, a tab, its path) in
// the bundle, compares its bytes, and checks that the bundle holds no other.
std::string BundleGameProgram() {
    return "program game;\n"
           "uses Classes, SysUtils, Assets;\n"
           "var Lines: TStringList; Name, Path: AnsiString; I, Tab: Integer; Data: PByte; Size: NativeInt;\n"
           "  Stream: TMemoryStream;\n"
           "begin\n"
           "  Lines := TStringList.Create; Lines.LoadFromFile('names.txt');\n"
           "  if Lines.Count <> Count_Assets then Halt(2);\n"
           "  for I := 0 to Lines.Count - 1 do begin\n"
           "    Tab := Pos(#9, Lines[I]); Name := Copy(Lines[I], 1, Tab - 1); Path := Copy(Lines[I], Tab + 1, 999);\n"
           "    if not Find_Assets(Name, Data, Size) then Halt(3);\n"
           "    Stream := TMemoryStream.Create; Stream.LoadFromFile(Path);\n"
           "    if (Stream.Size <> Size) or ((Size > 0) and not CompareMem(Stream.Memory, Data, Size)) then Halt(4);\n"
           "    Stream.Free;\n"
           "  end;\n"
           "end.\n";
}

struct BundleRecipeCase {
    const char* label;
    std::string file, language, build, unitDir, program;
    bool comparesAfterRemoval;  // a removed file stays among the build system's dependencies
};

void PrintTo(const BundleRecipeCase& c, std::ostream* os) { *os << c.label; }

class BundleRecipesTest : public ::testing::TestWithParam<BundleRecipeCase> {};

TEST_P(BundleRecipesTest, AFileAddedChangedOrRemovedRebuildsAndNothingElseDoes) {
    const BundleRecipeCase& c = GetParam();
    TempDir dir;
    const std::string source = dir / "src";
    ::mkdir(source.c_str(), 0755);
    ::mkdir((source + "/assets").c_str(), 0755);
    WriteFile(source + "/game.pas", BundleGameProgram());
    WriteFile(source + "/" + c.file, Recipe(c.language));
    auto assets = [&](const std::vector<std::pair<std::string, std::string>>& files) {
        std::string names;
        for (const auto& [name, bytes] : files) {
            if (!bytes.empty()) WriteFile(source + "/assets/" + name, bytes);
            if (!bytes.empty()) names += name + "\t" + source + "/assets/" + name + "\n";
        }
        WriteFile(source + "/names.txt", names);
    };
    const std::string unit = dir / c.unitDir + "/Assets.pas";
    const std::string program = dir / c.program;
    auto build = [&](const char* step) {
        SCOPED_TRACE(step);
        const ProcessResult built = Shell(c.build, dir.path());
        EXPECT_EQ(built.exitCode, 0) << built.out << built.err;
        const ProcessResult run = Shell("cd src && " + program, dir.path());
        EXPECT_EQ(run.exitCode, 0) << "the program does not hold the assets";
    };
    // Each step a second after the last: fpc tells a changed unit by its time in whole seconds.
    auto nextSecond = [&] {
        const time_t now = std::time(nullptr);
        while (std::time(nullptr) <= now) ::poll(nullptr, 0, 20);
    };

    assets({{"a.txt", "alpha"}, {"b.bin", quorvex::test::RandomBytes(3000, 63)}});
    build("first");
    std::size_t runs = Runs(dir);
    timespec programTime = ModifiedAt(program);
    build("nothing changed");
    EXPECT_EQ(Runs(dir), runs) << "the tool ran again for nothing";
    EXPECT_TRUE(ModifiedAt(program) == programTime) << "the program was rebuilt for nothing";

    const std::pair<const char*, std::vector<std::pair<std::string, std::string>>> steps[] = {
        {"added", {{"a.txt", "alpha"}, {"b.bin", quorvex::test::RandomBytes(3000, 63)}, {"c.txt", "gamma"}}},
        {"changed", {{"a.txt", "alpha"}, {"b.bin", quorvex::test::RandomBytes(3000, 64)}, {"c.txt", "gamma"}}},
        {"removed", {{"b.bin", quorvex::test::RandomBytes(3000, 64)}, {"c.txt", "gamma"}}},
    };
    for (const auto& [what, files] : steps) {
        SCOPED_TRACE(what);
        nextSecond();
        if (std::string(what) == "removed") ::unlink((source + "/assets/a.txt").c_str());
        runs = Runs(dir);
        assets(files);
        build(what);
        EXPECT_GT(Runs(dir), runs) << "the tool did not run";
        EXPECT_FALSE(ModifiedAt(program) == programTime) << "the program was not rebuilt";
        programTime = ModifiedAt(program);
    }
    const timespec unitTime = ModifiedAt(unit);
    runs = Runs(dir);
    build("nothing changed since");
    if (!c.comparesAfterRemoval) {
        EXPECT_EQ(Runs(dir), runs) << "the tool ran again for nothing";
    }
    EXPECT_TRUE(ModifiedAt(unit) == unitTime) << "the unit was rewritten for nothing";
    EXPECT_TRUE(ModifiedAt(program) == programTime) << "the program was rebuilt for nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Readme, BundleRecipesTest,
    ::testing::Values(
        BundleRecipeCase{"Makefile", "Makefile", "make bundle", "make -s -C src", "src", "src/game", false},
        BundleRecipeCase{"CMakeNinja", "CMakeLists.txt", "cmake bundle",
                         "\"" QUORVEX_CMAKE "\" -S src -B out -G Ninja >/dev/null && \"" QUORVEX_CMAKE "\" --build out",
                         "out", "out/game", false},
        BundleRecipeCase{"CMakeUnixMakefiles", "CMakeLists.txt", "cmake bundle",
                         "\"" QUORVEX_CMAKE "\" -S src -B out -G 'Unix Makefiles' >/dev/null && \"" QUORVEX_CMAKE
                         "\" --build out >/dev/null",
                         "out", "out/game", true}),
    [](const ::testing::TestParamInfo<BundleRecipeCase>& info) { return std::string(info.param.label); });

}  // namespace
