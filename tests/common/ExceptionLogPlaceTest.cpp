#include "common/KavoUnit.h"

#include "Process.h"
#include "SettingsTestSupport.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Runs `act` in a child process that has no power over other users' files
// (run as root, the child becomes "nobody") with XDG_STATE_HOME and HOME as
// given (nullopt: unset); returns what `act` returned.
std::string AsAnOrdinaryUser(const std::optional<std::string>& stateHome, const std::string& home,
                             const std::function<std::string()>& act) {
    const test::ProcessResult child = test::RunInChild([&]() -> std::string {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                                 ::setresuid(kNobody, kNobody, kNobody) != 0))
            ::_exit(3);
        if (stateHome)
            ::setenv("XDG_STATE_HOME", stateHome->c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
        ::setenv("HOME", home.c_str(), 1);
        // The parent's runtime folder is not this user's: Qt would fall back to
        // a /tmp/runtime-* folder that nothing removes.
        std::string runtime = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/run-XXXXXX");
        if (::mkdtemp(runtime.data()) == nullptr) ::_exit(5);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const std::string result = act();
        std::error_code ignored;
        fs::remove_all(runtime, ignored);
        return result;
    });
    EXPECT_EQ(child.exitCode, 0) << "3: could not become another user, 5: no runtime folder; " << child.err;
    return child.out;
}

// A folder the child may write in: its own when the test runs as root.
void MakeOwnFolder(const std::string& path) {
    fs::create_directories(path);
    if (::geteuid() == 0) {
        EXPECT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(ExceptionLogPlaceTest, ARecordGoesToTheUsersStateFolderWhenTheProgramsFolderIsReadOnly) {
    test::TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string home = dir / "home";
    MakeOwnFolder(home);
    MakeOwnFolder(home + "/own");
    MakeOwnFolder(home + "/linked");
    fs::create_directory(dir / "bin");
    fs::permissions(dir / "bin", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string victim = home + "/victim";
    test::WriteFile(victim, "mine");
    ASSERT_EQ(::symlink(victim.c_str(), (home + "/linked/quorvex.log").c_str()), 0);
    ASSERT_EQ(::mkfifo((home + "/own/pipe.log").c_str(), 0666), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(victim.c_str(), kNobody, kNobody), 0);  // the user's own file, which a link must not reach
        ASSERT_EQ(::lchown((home + "/linked/quorvex.log").c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown((home + "/own/pipe.log").c_str(), kNobody, kNobody), 0);
    }

    struct Case {
        const char* what;
        std::string log;
        std::optional<std::string> stateHome;
        std::string expected;  // where the record lands; empty: nowhere
    };
    const Case cases[] = {
        {"a writable folder keeps the log", home + "/own/quorvex.log", home + "/state", home + "/own/quorvex.log"},
        {"read-only: the state folder", dir / "bin/quorvex.log", home + "/state", home + "/state/quorvex.log"},
        {"read-only, no state folder set: under the home", dir / "bin/quorvex.log", std::nullopt,
         home + "/.local/state/quorvex.log"},
        {"a relative state folder is ignored", dir / "bin/quorvex.log", "relative/state",
         home + "/.local/state/quorvex.log"},
        {"a pipe in the log's place is passed by", home + "/own/pipe.log", home + "/piped", home + "/piped/pipe.log"},
        {"a link in the fallback's place is not followed", dir / "bin/quorvex.log", home + "/linked", ""},
    };
    for (const Case& c : cases) {
        const std::string record = std::string("quorvex\t") + c.what + ".\r";
        const std::string written = AsAnOrdinaryUser(c.stateHome, home, [&] {
            return tExceptClass::AppendWhereWritable(QString::fromStdString(c.log), record).toStdString();
        });
        EXPECT_EQ(written, c.expected) << c.what;
        if (!c.expected.empty()) {
            const std::string log = test::ReadFile(c.expected);
            EXPECT_TRUE(log.ends_with(record)) << c.what;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "bin/quorvex.log"));
    EXPECT_EQ(test::ReadFile(victim), "mine");
    // Made where missing, for the user alone.
    EXPECT_EQ(ModeOf(home + "/state"), 0700u);
    EXPECT_EQ(ModeOf(home + "/.local"), 0700u);
    EXPECT_EQ(ModeOf(home + "/.local/state"), 0700u);
}

// Without a usable HOME the state folder is under the home the password database gives.
TEST(ExceptionLogPlaceTest, WithoutHomeTheFallbackIsUnderThePasswordDatabasesHome) {
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_TRUE(user && user->pw_dir);
    const std::string expected = std::string(user->pw_dir) + "/.local/state/quorvex.log";
    const test::ScopedEnvironment environment({"HOME", "XDG_STATE_HOME"});
    qunsetenv("XDG_STATE_HOME");
    for (const char* home : {static_cast<const char*>(nullptr), ""}) {
        if (home)
            qputenv("HOME", home);
        else
            qunsetenv("HOME");
        EXPECT_EQ(tExceptClass::FallbackLogPath(QStringLiteral("/opt/quorvex/quorvex.log")).toStdString(), expected)
            << (home ? "empty" : "unset");
    }
}

}  // namespace
}  // namespace quorvex

namespace quorvex {
namespace {

// A state folder whose name is not UTF-8 is the one written to, not a folder
// of the misread name (U+FFFD for the byte) beside it.
TEST(ExceptionLogPlaceTest, AStateFolderNamedByBytesThatAreNotTextIsUsedAsItIs) {
    test::TempDir dir;
    const std::string state = dir / "state\xff";
    const test::ScopedEnvironment environment({"XDG_STATE_HOME"});
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state));
    const QString fallback = tExceptClass::FallbackLogPath(QStringLiteral("/opt/quorvex/quorvex.log"));
    ASSERT_FALSE(fallback.isEmpty());
    EXPECT_FALSE(
        tExceptClass::AppendWhereWritable(QStringLiteral("/nonexistent/folder/quorvex.log"), "a record\n").isEmpty());
    EXPECT_EQ(test::ReadFile(state + "/quorvex.log"), "a record\n");
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string(), "state\xff") << "a folder of another name was made";
}

}  // namespace
}  // namespace quorvex
