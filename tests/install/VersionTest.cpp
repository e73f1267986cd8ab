// Every place a user reads the version shows the one the build sets.
#include "app/WindowTestSupport.h"
#include "app/uQuorvex.h"
#include "presentation/KavoAbout.h"
#include "state/KavoType.h"

#include "SettingsTestSupport.h"
#include "Process.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>

#include <regex>

namespace quorvex {
namespace {

using test::ReadFile;

// The version string must match exactly in every check below; a suffix or a trailing newline from
// the build would fail them all.
const std::string kVersion = QUORVEX_PROJECT_VERSION;
const std::string kReleaseDate = QUORVEX_RELEASE_DATE;  // YYYY-MM-DD

// The first match of `pattern`'s group 1 in `text`; empty when none.
std::string Find(const std::string& text, const std::string& pattern) {
    std::smatch found;
    return std::regex_search(text, found, std::regex(pattern)) ? found[1].str() : std::string();
}

// "Sun, 13 Dec 2026 04:00:00 +0000" as "2026-12-13".
std::string IsoDay(const std::string& changelogDate) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::smatch part;
    // For "Sun, 13 Dec 2026 04:00:00 +0000" the groups are "13", "Dec" and "2026"; an unknown
    // month name falls through to the empty result, which then fails the comparison with the
    // release date.
    if (!std::regex_search(changelogDate, part, std::regex(R"((\d{1,2}) (\w{3}) (\d{4}))"))) return {};
    for (int m = 0; m < 12; ++m)
        if (part[2] == months[m]) {
            char day[16];
            // "Dec" is index 11, so the month prints as 12; the day is padded to two digits,
            // giving "2026-12-13" in ten characters, well inside the buffer.
            std::snprintf(day, sizeof day, "%s-%02d-%02d", part[3].str().c_str(), m + 1, std::stoi(part[1]));
            return day;
        }
    return {};
}

TEST(VersionTest, TheAboutWindowOfTheWindowProgramShowsTheBuildsVersion) {
    test::IsolatedConfig config;
    KavoType shared{QCoreApplication::applicationFilePath()};
    QPointer<TfrmQuorvex> form = new TfrmQuorvex(shared);
    KavoAbout::Timing saved = KavoAbout::CurrentTiming();
    KavoAbout::CurrentTiming() = {[] { return 0; }, [](int) {}, [] { return 2500.0; }};
    // This default stays in the failure message when the About window never comes up.
    std::string shown = "(no About window)";
    // The callback is set before AboutProc runs, because the modal window blocks until it is
    // closed; reject() ends that wait.
    test::WhenModalUp<TfrmAbout>([&](TfrmAbout& about) {
        shown = about.lblVersion->text().toStdString();
        about.reject();
    });
    ASSERT_TRUE(shared.AboutProc);
    shared.AboutProc();
    // The timing is restored before the form is deleted, so later tests see the original.
    KavoAbout::CurrentTiming() = saved;
    delete form.data();
    EXPECT_EQ(shown, kVersion);
}

TEST(VersionTest, TheToolTheDesktopFilesTheManualPagesAndTheChangelogCarryTheBuildsVersion) {
    const test::ProcessResult cli = test::RunToEnd({.args = {QUORVEX_CLI_PATH, "--version"}});
    EXPECT_EQ(cli.exitCode, 0) << cli.err;
    EXPECT_EQ(cli.out, "quorvex-cli " + kVersion + "\n");

    // Desktop entries have no key for a program's version: ours is an extension key.
    EXPECT_EQ(Find(ReadFile(QUORVEX_DESKTOP_ENTRY), "\nX-Quorvex-Version=([^\n]*)\n"), kVersion);

    // The newest release comes first.
    const std::string metainfo = ReadFile(QUORVEX_METAINFO);
    EXPECT_EQ(Find(metainfo, R"re(<release\s+version="([^"]*)")re"), kVersion);
    // The [^>]* keeps the date inside the same first release tag.
    EXPECT_EQ(Find(metainfo, R"re(<release\s[^>]*date="([^"]*)")re"), kReleaseDate);

    for (const char* page : {"quorvex.1", "quorvex-cli.1"}) {
        const std::string text = ReadFile(std::string(QUORVEX_DOC_DIR) + "/" + page);
        const std::string header = Find(text, "(?:^|\n)(\\.TH [^\n]*)");
        // The date and the version must be adjacent quoted arguments of .TH.
        EXPECT_NE(header.find("\"" + kReleaseDate + "\" \"Quorvex " + kVersion + "\""), std::string::npos)
            << page << ": " << header;
    }

    const std::string changelog = ReadFile(std::string(QUORVEX_SOURCE_DIR) + "/doc/changelog");
    // Without multiline mode, ^ matches only the start of the text, so this reads the newest
    // entry's heading.
    EXPECT_EQ(Find(changelog, R"(^quorvex \(([^)]*)\))"), kVersion);
    EXPECT_EQ(IsoDay(Find(changelog, "\n -- [^\n]*>  ([^\n]*)")), kReleaseDate);
}

}  // namespace
}  // namespace quorvex
