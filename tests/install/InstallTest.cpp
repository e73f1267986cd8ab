#include "platform/SelfIntegrity.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunProcess;

const std::string kSource = QUORVEX_SOURCE_DIR;

// Width and height from a PNG file's header chunk.
std::pair<int, int> PngSize(const std::string& bytes) {
    auto at = [&](std::size_t i) {
        return (static_cast<unsigned char>(bytes[i]) << 24) | (static_cast<unsigned char>(bytes[i + 1]) << 16) |
               (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
    };
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    return {at(16), at(20)};
}

TEST(InstallTest, ProgramsAreCopiedByteForByteBesideTheDesktopEntryAndIcons) {
    test::TempDir prefix;
    const test::ProcessResult install =
        RunProcess({QUORVEX_CMAKE, "--install", QUORVEX_BUILD_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(install.exitCode, 0) << install.err;

    // Nothing may strip or patch an installed executable: the window program checks its own bytes.
    struct Program {
        const char* name;
        std::string built;
    };
    const Program programs[] = {{"quorvex-cli", QUORVEX_CLI_PATH}, {"quorvex", QUORVEX_WINDOW_PROGRAM}};
    for (const Program& program : programs) {
        const std::string installed = prefix / (std::string("bin/") + program.name);
        ASSERT_TRUE(fs::exists(installed)) << program.name;
        EXPECT_TRUE(ReadFile(installed) == ReadFile(program.built)) << program.name << " changed on install";
    }
    EXPECT_TRUE(CheckFileIntegrity(QString::fromStdString(prefix / "bin/quorvex")).ok());
    const test::ProcessResult version = RunProcess({prefix / "bin/quorvex-cli", "--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;

    EXPECT_EQ(ReadFile(prefix / "share/applications/quorvex.desktop"), ReadFile(kSource + "/resources/quorvex.desktop"));
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const std::string icon = prefix / "share/icons/hicolor" + "/" + std::to_string(size) + "x" +
                                 std::to_string(size) + "/apps/quorvex.png";
        ASSERT_TRUE(fs::exists(icon)) << icon;
        EXPECT_EQ(PngSize(ReadFile(icon)), std::make_pair(size, size)) << icon;
    }
}

TEST(InstallTest, TheBuiltWindowProgramPassesItsCheckAndACopyWithOneChangedByteDoesNot) {
    const std::string built = QUORVEX_WINDOW_PROGRAM;
    EXPECT_TRUE(CheckFileIntegrity(QString::fromStdString(built)).ok());
    std::string bytes = ReadFile(built);
    bytes[bytes.size() / 3] = static_cast<char>(bytes[bytes.size() / 3] ^ 0x20);
    test::TempDir dir;
    test::WriteFile(dir / "quorvex", bytes);
    EXPECT_EQ(CheckFileIntegrity(QString::fromStdString(dir / "quorvex")).status, IntegrityStatus::Mismatch);
}

TEST(InstallTest, TheDesktopEntryPassesTheValidatorAndNamesTheProgramAndItsIcon) {
    const std::string entry = kSource + "/resources/quorvex.desktop";
    const test::ProcessResult check = RunProcess({"desktop-file-validate", entry});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(check.out.find("error:"), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find("warning:"), std::string::npos) << check.out;
    const std::string text = ReadFile(entry);
    for (const char* line : {"\nName=Quorvex\n", "\nExec=quorvex\n", "\nIcon=quorvex\n", "\nType=Application\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace quorvex
