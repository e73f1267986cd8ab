#include "platform/system/SelfIntegrity.h"

#include "Process.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunToEnd;

const std::string kSource = QUORVEX_SOURCE_DIR;
const std::string kDocs = QUORVEX_DOC_DIR;  // the manual pages as built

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
        RunToEnd({.args = {QUORVEX_CMAKE, "--install", QUORVEX_BUILD_DIR, "--prefix", prefix.path()}});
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
    const test::ProcessResult version = RunToEnd({.args = {prefix / "bin/quorvex-cli", "--version"}});
    EXPECT_EQ(version.exitCode, 0) << version.err;

    EXPECT_EQ(ReadFile(prefix / "share/applications/quorvex.desktop"), ReadFile(QUORVEX_DESKTOP_ENTRY));
    EXPECT_EQ(ReadFile(prefix / ("share/metainfo/" + fs::path(QUORVEX_METAINFO).filename().string())),
              ReadFile(QUORVEX_METAINFO));
    EXPECT_EQ(ReadFile(prefix / "share/doc/quorvex/copyright"), ReadFile(kSource + "/doc/copyright"));
    // Compressed: what the manual and the changelog readers open.
    const struct {
        const char* installed;
        std::string plain;
    } compressed[] = {
        {"share/man/man1/quorvex.1.gz", kDocs + "/quorvex.1"},
        {"share/man/man1/quorvex-cli.1.gz", kDocs + "/quorvex-cli.1"},
        {"share/doc/quorvex/changelog.gz", kSource + "/doc/changelog"},
    };
    for (const auto& file : compressed) {
        const std::string path = prefix / file.installed;
        ASSERT_TRUE(fs::exists(path)) << path;
        const test::ProcessResult unpacked = RunToEnd({.args = {"gzip", "-dc", path}});
        EXPECT_EQ(unpacked.exitCode, 0) << unpacked.err;
        EXPECT_EQ(unpacked.out, ReadFile(file.plain)) << path;
        // As `gzip -9n` writes it, so that every build gives the same bytes: no
        // file name, no time, the best compression.
        const std::string bytes = ReadFile(path);
        ASSERT_GE(bytes.size(), 10u);
        EXPECT_EQ(bytes[3] & 0x08, 0) << path << " holds a file name";
        EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << path << " holds a time";
        EXPECT_EQ(bytes[8], 2) << path << " is not compressed with -9";
    }
    // The software centres' own check of what the tree holds together.
    const test::ProcessResult tree =
        RunToEnd({.args = {"appstreamcli", "validate-tree", "--pedantic", "--explain", "--no-net", prefix.path()}});
    EXPECT_EQ(tree.exitCode, 0) << tree.out << tree.err;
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

// The validators' hints count too: a clean entry shows in every menu as meant.
TEST(InstallTest, TheDesktopEntryAndTheMetainfoPassTheirValidatorsWithoutAHint) {
    const test::ProcessResult entry = RunToEnd({.args = {"desktop-file-validate", QUORVEX_DESKTOP_ENTRY}});
    EXPECT_EQ(entry.exitCode, 0) << entry.out << entry.err;
    EXPECT_EQ(entry.out + entry.err, "");
    const std::string text = ReadFile(QUORVEX_DESKTOP_ENTRY);
    for (const char* line : {"\nName=Quorvex\n", "\nExec=quorvex %f\n", "\nIcon=quorvex\n", "\nType=Application\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    const test::ProcessResult metainfo =
        RunToEnd({.args = {"appstreamcli", "validate", "--pedantic", "--explain", "--no-net", QUORVEX_METAINFO}});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.out << metainfo.err;
    EXPECT_FALSE(std::regex_search(metainfo.out, std::regex("(^|\n)[EWIP]: "))) << metainfo.out;
    EXPECT_NE(ReadFile(QUORVEX_METAINFO).find("<launchable type=\"desktop-id\">quorvex.desktop</launchable>"),
              std::string::npos);
}

// The manual pages as `man` formats them, with its warnings on.
TEST(InstallTest, TheManualPagesFormatWithoutAWarning) {
    for (const char* page : {"quorvex.1", "quorvex-cli.1"}) {
        const test::ProcessResult shown =
            RunToEnd({.args = {"env", "LC_ALL=C.UTF-8", "MANROFFSEQ=", "MANWIDTH=80", "man", "--warnings", "-E",
                               "UTF-8", "-l", "-Tutf8", "-Z", kDocs + "/" + page}});
        EXPECT_EQ(shown.exitCode, 0) << page << shown.err;
        EXPECT_EQ(shown.err, "") << page;
        EXPECT_GT(shown.out.size(), 2000u) << page;
    }
}

// The options (such as "-u" and "--unit") in a text.
std::set<std::string> OptionsIn(const std::string& text) {
    static const std::regex option(R"((?:^|[\s,\[|])(--?[A-Za-z][-A-Za-z0-9]*))");
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) found.insert((*it)[1].str());
    return found;
}

// The options a manual page describes: those in the tag of a paragraph of its
// OPTIONS section (the line after ".TP"), read without font changes and with
// its escaped hyphens as plain ones.
std::set<std::string> DescribedOptions(const std::string& page) {
    std::string text = std::regex_replace(page, std::regex(R"(\\f[A-Z])"), "");
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    text = std::regex_replace(text, std::regex("\""), " ");
    std::set<std::string> described;
    bool inOptions = false, tagNext = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(".SH ")) inOptions = line == ".SH OPTIONS";
        if (!inOptions) continue;
        if (tagNext) described.merge(OptionsIn(line.substr(line.find(' ') + 1)));
        tagNext = line == ".TP" || line == ".TQ";  // .TQ: another tag of the same paragraph
    }
    return described;
}

// The manual page and the tool must not drift apart: the options that --help
// shows are the ones the manual page describes.
TEST(InstallTest, TheToolsHelpAndItsManualPageShowTheSameOptions) {
    const test::ProcessResult help = RunToEnd({.args = {QUORVEX_CLI_PATH, "--help"}});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    const std::set<std::string> shown = OptionsIn(help.out);
    EXPECT_TRUE(shown.contains("--unit") && shown.contains("-u")) << help.out;
    const std::set<std::string> described = DescribedOptions(ReadFile(kDocs + "/quorvex-cli.1"));
    for (const std::string& name : shown) EXPECT_TRUE(described.contains(name)) << name << " is not in quorvex-cli(1)";
    for (const std::string& name : described) EXPECT_TRUE(shown.contains(name)) << name << " is not in --help";
}

// The Debian package as `cpack` makes it: the version, the files a Debian user
// expects, and no error or warning from the archive's own checker.
TEST(PackageTest, TheDebianPackageCarriesTheVersionAndItsDocumentsAndPassesLintian) {
    test::TempDir out;
    const test::ProcessResult made =
        RunToEnd({.args = {QUORVEX_CPACK, "-G", "DEB", "--config",
                           std::string(QUORVEX_BUILD_DIR) + "/CPackConfig.cmake", "-B", out.path()}});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    std::string deb;
    for (const auto& entry : fs::directory_iterator(out.path()))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty()) << made.out;

    const test::ProcessResult fields = RunToEnd({.args = {"dpkg-deb", "--field", deb, "Package", "Version"}});
    EXPECT_EQ(fields.out, "Package: quorvex\nVersion: " + std::string(QUORVEX_PROJECT_VERSION) + "\n") << fields.err;
    const test::ProcessResult contents = RunToEnd({.args = {"dpkg-deb", "--contents", deb}});
    for (const std::string& file : std::vector<std::string>{
             "./usr/bin/quorvex", "./usr/bin/quorvex-cli", "./usr/share/applications/quorvex.desktop",
             "./usr/share/metainfo/" + fs::path(QUORVEX_METAINFO).filename().string(),
             "./usr/share/doc/quorvex/copyright", "./usr/share/doc/quorvex/changelog.gz",
             "./usr/share/man/man1/quorvex.1.gz", "./usr/share/man/man1/quorvex-cli.1.gz"})
        EXPECT_NE(contents.out.find(" " + file + "\n"), std::string::npos) << file << "\n" << contents.out;

    // A build with debugging information keeps its symbols on purpose. The
    // checker's own scratch files go into the test's folder: it leaves some
    // in the temporary folder otherwise.
    std::vector<std::string> lintian{"env", "TMPDIR=" + out.path(), "lintian"};
    if (!QUORVEX_PROGRAMS_STRIPPED) lintian.insert(lintian.end(), {"--suppress-tags", "unstripped-binary-or-object"});
    lintian.push_back(deb);
    const test::ProcessResult checked = RunToEnd({.args = lintian});
    EXPECT_FALSE(std::regex_search(checked.out, std::regex("(^|\n)[EW]: "))) << checked.out;
    EXPECT_NE(checked.exitCode, 1) << checked.err;  // lintian itself failed
}

}  // namespace
}  // namespace quorvex
