// The conversion run against what another local user can do to its paths:
// plant links, pipes, devices and sockets, and change entries during a run.
#include "conversion/ConversionRun.h"
#include "conversion/FileSystem.h"

#include "ConversionFixture.h"
#include "ExpectedUnit.h"
#include "Process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorvex {
namespace {

using test::ReadFile;
using test::WriteFile;
using ::testing::ElementsAre;
using ::testing::StartsWith;

using HostilePathsTest = test::ConversionFixture;

// Users no test machine has, to own what "another user" planted.
constexpr uid_t kIntruder = 4242;
constexpr uid_t kFolderOwner = 4343;
constexpr uid_t kNobody = 65534;

bool RunningAsRoot() { return ::geteuid() == 0; }

// Binds a Unix socket at `path`; the entry stays after the socket is closed.
void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

std::vector<std::string> EntriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t KindOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

TEST(LinkRuleTest, FollowsALinkOnlyWhereAPlainRedirectWould) {
    struct Case {
        uid_t link, folder;
        mode_t folderMode;
        uid_t runner;
        bool follow;
    };
    const Case cases[] = {
        {1000, 0, 01777, 1000, true},    // the runner's own link in /tmp
        {0, 0, 01777, 1000, true},       // the link of the shared folder's owner
        {2000, 0, 01777, 1000, false},   // another user's link in /tmp
        {2000, 0, 01777, 0, false},      // root is no exception
        {2000, 0, 0777, 1000, true},     // writable by anyone, but not sticky
        {2000, 0, 01775, 1000, true},    // sticky, writable by its group only
        {2000, 3000, 0755, 1000, true},  // a folder only its owner writes to
    };
    for (const Case& c : cases)
        EXPECT_EQ(files::MayFollowLink(c.link, c.folder, c.folderMode, c.runner), c.follow)
            << "link " << c.link << ", folder " << c.folder << " " << std::oct << c.folderMode << std::dec
            << ", runner " << c.runner;
}

TEST_F(HostilePathsTest, TargetsThatAreNoPlainFileAreRefusedBeforeAnythingIsWritten) {
    Source("new bytes");
    const std::string victim = dir / "victim.pas";
    WriteFile(victim, "precious");
    std::vector<int> readers;  // keep a pipe open for reading, so that opening it to write would succeed
    struct Case {
        const char* label;
        bool needsRoot;  // only root can hand a link to another user
        std::function<void(const std::string& folder, const std::string& target)> plant;
        std::string reason;
    };
    const Case cases[] = {
        {"link planted by another user in a shared folder", true,
         [&](const std::string& folder, const std::string& target) {
             ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
             ASSERT_EQ(::chown(folder.c_str(), kFolderOwner, kFolderOwner), 0);
             ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
             ASSERT_EQ(::lchown(target.c_str(), kIntruder, kIntruder), 0);
         },
         "Is a link owned by another user in a folder open to everyone; it is not followed"},
        {"named pipe with a reader", false,
         [&](const std::string&, const std::string& target) {
             ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
             readers.push_back(::open(target.c_str(), O_RDONLY | O_NONBLOCK));
         },
         "Is a named pipe, not a regular file"},
        {"link to a named pipe", false,
         [&](const std::string& folder, const std::string& target) {
             ASSERT_EQ(::mkfifo((folder + "/pipe").c_str(), 0666), 0);
             readers.push_back(::open((folder + "/pipe").c_str(), O_RDONLY | O_NONBLOCK));
             ASSERT_EQ(::symlink("pipe", target.c_str()), 0);
         },
         "Is a named pipe, not a regular file"},
        {"device", false,
         [&](const std::string&, const std::string& target) {
             // A node of our own where we may make one; elsewhere a link to the system's.
             if (RunningAsRoot()) {
                 ASSERT_EQ(::mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             } else {
                 ASSERT_EQ(::symlink("/dev/null", target.c_str()), 0);
             }
         },
         "Is a character device, not a regular file"},
        {"socket", false, [&](const std::string&, const std::string& target) { MakeSocket(target); },
         "Is a socket, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsRoot && !RunningAsRoot()) continue;
        test::TempDir place;
        const std::string target = place / "Hostile.pas";
        c.plant(place.path(), target);
        const std::vector<std::string> entries = place.Entries();
        const mode_t kind = KindOf(target);
        host.calls.clear();
        host.errors.clear();
        state.TargetDir = place.path();
        EXPECT_EQ(Run("Hostile").Status, ConversionStatus::Failed);
        EXPECT_THAT(host.calls, ElementsAre("PlaySound KavoBeep", StartsWith("AskYesNo"), "ShowError"));
        EXPECT_THAT(host.errors, ElementsAre(target + "\r\r" + c.reason));
        EXPECT_EQ(place.Entries(), entries) << "no file was left beside the target";
        EXPECT_EQ(KindOf(target), kind);
        EXPECT_EQ(ReadFile(victim), "precious");
    }
    for (int fd : readers) ::close(fd);

    // The owner of a shared folder may point into it: that link is followed.
    if (RunningAsRoot()) {
        test::TempDir shared;
        ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
        ASSERT_EQ(::chown(shared.path().c_str(), kFolderOwner, kFolderOwner), 0);
        ASSERT_EQ(::symlink(victim.c_str(), (shared / "Owned.pas").c_str()), 0);
        ASSERT_EQ(::lchown((shared / "Owned.pas").c_str(), kFolderOwner, kFolderOwner), 0);
        state.TargetDir = shared.path();
        EXPECT_EQ(Run("Owned").Status, ConversionStatus::Done);
        EXPECT_EQ(ReadFile(victim), test::ExpectedUnit("Owned", state.SourceFile, "new bytes"));
    }
}

// Runs the conversion in a child process, as an unprivileged user when the
// tests run as root (whom no mode bit stops), and returns the error it showed.
std::string ErrorOfAnUnprivilegedRun(const ConversionState& state, const std::string& unit) {
    const test::ProcessResult child = test::RunInChild([&]() -> std::string {
        if (RunningAsRoot() && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(3);
        ConversionState copy = state;
        test::RecordingHost host;
        RunConversion(copy, host, unit);
        return host.errors.empty() ? "" : host.errors.front();
    });
    return child.exitCode == 0 ? child.out : "the child failed";
}

TEST_F(HostilePathsTest, ReadOnlyTargetIsRefusedWithTheSystemsReason) {
    const std::string source = Source("abc");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(source.c_str(), 0644), 0);
    // A folder anyone may write to, so that only the file's own mode stands in the way.
    test::TempDir place;
    ASSERT_EQ(::chmod(place.path().c_str(), 0777), 0);
    WriteFile(place / "Fixed.pas", "read-only unit");
    ASSERT_EQ(::chmod((place / "Fixed.pas").c_str(), 0444), 0);
    state.TargetDir = place.path();
    EXPECT_EQ(ErrorOfAnUnprivilegedRun(state, "Fixed"), place / "Fixed.pas" + "\r\rPermission denied");
    EXPECT_EQ(ReadFile(place / "Fixed.pas"), "read-only unit");
    EXPECT_THAT(place.Entries(), ElementsAre("Fixed.pas"));
}

TEST_F(HostilePathsTest, SourcesThatAreNoPlainFileAreRefusedBeforeTheyAreOpened) {
    WriteFile(dir / "Kept.pas", "good unit");
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    if (RunningAsRoot()) {
        ASSERT_EQ(::mknod((dir / "disk").c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);
    }
    MakeSocket(dir / "socket");
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    // A writer that closes at once: a run that opened the pipe would read an empty file.
    std::thread writer([pipe] {
        const int fd = ::open(pipe.c_str(), O_WRONLY);
        if (fd >= 0) ::close(fd);
    });

    const std::pair<std::string, std::string> cases[] = {
        {pipe, "Is a named pipe, not a regular file"},
        {"/dev/null", "Is a character device, not a regular file"},
        {::ptsname(terminal), "Is a character device, not a regular file"},
        {dir / "disk", "Is a block device, not a regular file"},
        {dir / "socket", "Is a socket, not a regular file"},
    };
    for (const auto& [source, reason] : cases) {
        SCOPED_TRACE(source);
        if (KindOf(source) == 0) continue;  // the block device, where we may not make one
        host.calls.clear();
        host.errors.clear();
        state.SourceFile = source;
        EXPECT_EQ(Run("Kept").Status, ConversionStatus::Failed);
        EXPECT_THAT(host.calls, ElementsAre("PlaySound KavoBeep", StartsWith("AskYesNo"), "ShowError"));
        EXPECT_THAT(host.errors, ElementsAre(source + "\r\r" + reason));
        EXPECT_EQ(ReadFile(dir / "Kept.pas"), "good unit");
    }
    // A reader of our own lets the writer's open return.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    ::close(reader);
    ::close(terminal);
}

TEST_F(HostilePathsTest, ChangesDuringARunNeitherReplaceWithoutConsentNorStrandTheTemporaryFile) {
    // Larger than one read of the source, so that the change comes before its end.
    const std::string source = Source(test::RandomBytes(600000, 11));
    const long lines = 600000 / 16;
    const std::string out = dir / "out", moved = dir / "moved";
    struct Case {
        const char* label;
        bool oldUnit;  // an old unit stands there, and its replacement was agreed to
        std::function<void(long call)> during;
        std::string folderAfter;                // where the target folder is at the end
        std::string error;                      // the message; empty when the host's exception ends the run
        std::vector<std::string> entriesAfter;  // of the target folder
        std::string unitAfter;                  // what Kept.pas holds at the end, when it exists
    };
    const Case cases[] = {
        {"a file appears under the target's name",
         false,
         [&](long call) {
             if (call == 1) WriteFile(out + "/Kept.pas", "theirs");
         },
         out,
         out + "/Kept.pas\r\rThe file appeared during the run; it was not replaced",
         {"Kept.pas"},
         "theirs"},
        {"the target folder is renamed, then the run fails",
         false,
         [&](long call) {
             if (call != 1) return;
             ASSERT_EQ(::rename(out.c_str(), moved.c_str()), 0);
             ASSERT_EQ(::truncate(source.c_str(), 40000), 0);
         },
         moved,
         source + "\r\rThe file changed while it was read; it had 600000 bytes when it was opened",
         {},
         ""},
        {"an interrupt comes during the final flush",
         true,
         [&](long call) {
             if (call > lines) throw std::runtime_error("interrupted");
         },
         out,
         "",
         {"Kept.pas"},
         "old unit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(source, test::RandomBytes(600000, 11));
        ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
        if (c.oldUnit) WriteFile(out + "/Kept.pas", "old unit");
        state.TargetDir = out;
        host.answer = true;
        host.errors.clear();
        host.messageCalls = 0;
        host.onMessages = c.during;
        if (c.error.empty()) {
            EXPECT_THROW(Run("Kept"), std::runtime_error);
        } else {
            EXPECT_EQ(Run("Kept").Status, ConversionStatus::Failed);
            EXPECT_THAT(host.errors, ElementsAre(c.error));
        }
        EXPECT_EQ(EntriesOf(c.folderAfter), c.entriesAfter);
        if (!c.unitAfter.empty()) {
            EXPECT_EQ(ReadFile(c.folderAfter + "/Kept.pas"), c.unitAfter);
        }
        std::filesystem::remove_all(c.folderAfter);
    }
}

TEST(SourceCheckTest, ASourceSwappedAfterItsCheckIsRefusedWithoutBlocking) {
    test::TempDir dir;
    const std::string source = dir / "source.bin";
    struct Case {
        const char* label;
        std::function<void()> swap;  // replaces the source after its check
        std::string reason;
    };
    const Case cases[] = {
        {"by a named pipe nobody writes to",
         [&] {
             ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0666), 0);
             ASSERT_EQ(::rename((dir / "pipe").c_str(), source.c_str()), 0);
         },
         "Is a named pipe, not a regular file"},
        {"by another file",
         [&] {
             WriteFile(dir / "other", "other bytes");
             ASSERT_EQ(::rename((dir / "other").c_str(), source.c_str()), 0);
         },
         "The file was replaced while it was opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(source, "checked bytes");
        files::Source opened;
        ASSERT_FALSE(opened.Look(source));
        c.swap();
        const Outcome refused = opened.Open(source);
        EXPECT_EQ(refused ? refused->Reason : "", c.reason);
        ASSERT_EQ(::unlink(source.c_str()), 0);
    }
}

TEST(SourceCheckTest, FallbackMoveGivesTheNameOnlyWhileItIsFree) {
    test::TempDir dir;
    const files::Folder folder = files::Folder::Open(dir.path());
    WriteFile(dir / ".Kept.pas.tmp", "new unit");
    WriteFile(dir / "Taken.pas", "theirs");
    const Outcome taken = files::LinkThenUnlink(folder, ".Kept.pas.tmp", "Taken.pas");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->SystemError, EEXIST);
    EXPECT_EQ(ReadFile(dir / "Taken.pas"), "theirs");
    EXPECT_FALSE(files::LinkThenUnlink(folder, ".Kept.pas.tmp", "Kept.pas"));
    EXPECT_EQ(ReadFile(dir / "Kept.pas"), "new unit");
    EXPECT_THAT(dir.Entries(), ElementsAre("Kept.pas", "Taken.pas"));
}

}  // namespace
}  // namespace quorvex
