// Writing files: temporary files beside their destinations, put in place
// together; the strays of runs that died; the folder's lock; comparing with
// what is on disk.
#include "conversion/FileSystem.h"
#include "conversion/FileSystem_Shared.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex::files {
namespace {

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in `folder` is still the file open as `fd`.
bool NameIsFile(int folder, const std::string& name, int fd) {
    struct stat byName {
    }, byFd{};
    return ::fstatat(folder, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &byFd) == 0 &&
           SameInode(byName, byFd);
}

// Links the open file `fd` under `name`; a link never replaces. Returns 0 or an error number.
int LinkOpenFile(int fd, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    // Without /proc, the privileged way by the descriptor itself.
    if (errno != ENOENT || ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) != 0) return errno;
    return 0;
}

int LinkThenUnlinkAt(int folder, const std::string& from, const std::string& to) {
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return errno;
    // The file stands under its name now; the second name goes.
    ::unlinkat(folder, from.c_str(), 0);
    return 0;
}

}  // namespace

Outcome TemporaryFile::Create(const Folder& folder, const std::string& base, bool namedOnly) {
    Discard();
    folder_ = &folder;
    const int at = folder.handle.get();
    base_ = base;
    // 0666 lets the umask decide, as for any new file of the user's.
    if (!namedOnly) {
        handle_ = Handle(::openat(at, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
        if (handle_.valid()) {
            // Locked too: while it is being moved into place it has a name
            // for a moment, and a stray sweep must leave it alone then.
            ::flock(handle_.get(), LOCK_EX | LOCK_NB);
            return {};
        }
        // Only a file system without unnamed files makes the named one worth a try.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return SystemFailure(errno);
    }
    std::mt19937 rng = SeededGenerator();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = HiddenName(base, rng, NAME_MAX);
        Handle file(::openat(at, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        if (!file.valid()) {
            if (errno == EEXIST) continue;
            return SystemFailure(errno);
        }
        // A sweep by another run may have taken the new file for a stray
        // between its creation and the lock: then the name is gone.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 || !NameIsFile(at, name, file.get())) continue;
        handle_ = std::move(file);
        name_ = std::move(name);
        return {};
    }
    return SystemFailure(EEXIST);
}

Outcome TemporaryFile::KeepPermissions(const Destination& replaced) {
    if (::fchmod(handle_.get(), replaced.permissions) != 0) return SystemFailure(errno);
    return {};
}

void TemporaryFile::Reserve(std::int64_t size) {
    if (size > 0) ::fallocate(handle_.get(), FALLOC_FL_KEEP_SIZE, 0, size);
}

Outcome TemporaryFile::Write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(handle_.get(), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return SystemFailure(errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

Outcome TemporaryFile::Flush() {
    if (::fsync(handle_.get()) != 0) return SystemFailure(errno);
    return {};
}

Outcome TemporaryFile::GiveName() {
    if (!name_.empty()) return {};
    std::mt19937 rng = SeededGenerator();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = HiddenName(base_, rng, NAME_MAX);
        const int error = LinkOpenFile(handle_.get(), folder_->handle.get(), name);
        if (error == EEXIST) continue;
        if (error != 0) return SystemFailure(error);
        name_ = std::move(name);
        return {};
    }
    return SystemFailure(EEXIST);
}

Outcome TemporaryFile::PlaceNew(const std::string& name) {
    const int folder = folder_->handle.get();
    int error = 0;
    if (name_.empty()) {
        error = LinkOpenFile(handle_.get(), folder, name);
    } else if (::renameat2(folder, name_.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0) {
        error = errno;
        if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) error = LinkThenUnlinkAt(folder, name_, name);
        if (error == 0) name_.clear();
    } else {
        name_.clear();
    }
    if (error == EEXIST) return OwnFailure(kAppeared);
    if (error != 0) return SystemFailure(error);
    return {};
}

Outcome TemporaryFile::Rewind() {
    if (::lseek(handle_.get(), 0, SEEK_SET) != 0) return SystemFailure(errno);
    return {};
}

std::int64_t TemporaryFile::Size() const {
    struct stat st {};
    return ::fstat(handle_.get(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

void TemporaryFile::Discard() {
    if (!name_.empty()) {
        // Removed while still locked, so no sweep can take another file for it.
        const int folder = folder_->handle.get();
        if (NameIsFile(folder, name_, handle_.get())) ::unlinkat(folder, name_.c_str(), 0);
        name_.clear();
    }
    handle_.Close();
}

int RemoveStrayFiles(const Folder& place) {
    const int folder = place.handle.get();
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return 0;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return 0;
    }
    const uid_t runner = ::geteuid();
    int removed = 0;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (!IsTemporaryFileName(name)) continue;
        // Looked at before it is opened: another user's file, a link, a
        // device or a file with other names is never ours.
        struct stat seen {};
        if (::fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
            seen.st_uid != runner || seen.st_nlink != 1)
            continue;
        Handle file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !SameInode(seen, opened)) continue;
        // A living run holds its file locked; the lock taken here keeps a
        // run that is just creating this name from using it.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (NameIsFile(folder, name, file.get()) && ::unlinkat(folder, name.c_str(), 0) == 0) ++removed;
    }
    ::closedir(entries);
    return removed;
}

Outcome Comparison::Open(const Destination& destination, bool lineEndsAlike) {
    Reset(lineEndsAlike);
    if (!destination.exists) return {};
    if (!destination.regularFile) return OwnFailure("Is not a regular file");
    file_ = Handle(::openat(destination.folder.handle.get(), destination.name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!file_.valid()) return errno == ENOENT ? Outcome() : SystemFailure(errno);
    if (::fstat(file_.get(), &opened) != 0) return SystemFailure(errno);
    if (!S_ISREG(opened.st_mode)) return OwnFailure("Is not a regular file");
    return {};
}

long long ReadSome(const Handle& file, char* buffer, std::size_t size, int& error) {
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, size);
        if (n >= 0) return n;
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

FolderLock::~FolderLock() = default;

Outcome FolderLock::Take(const Folder& folder, const std::function<void()>& waiting, int patienceMs) {
    folder_ = Handle(::openat(folder.handle.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_.valid()) return {};
    for (int waited = 0;; waited += 10) {
        if (::flock(folder_.get(), LOCK_EX | LOCK_NB) == 0) return {};
        if (errno != EWOULDBLOCK && errno != EINTR) return SystemFailure(errno);
        if (waited >= patienceMs)
            return OwnFailure("Another run kept the folder locked for " + std::to_string(patienceMs / 1000) +
                              " seconds; nothing was replaced");
        waiting();
        ::poll(nullptr, 0, 10);
    }
}

Outcome PlaceAll(Placement* placements, std::size_t count, std::size_t& failed) {
    // What each step did, so that a failure can undo the earlier ones.
    enum class Done { Nothing, Created, Exchanged, Replaced };
    std::vector<Done> done(count, Done::Nothing);
    const bool several = count > 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (!placements[i].replace) continue;
        if (Outcome unnamed = placements[i].file->GiveName()) {
            failed = i;
            return unnamed;
        }
    }
    Outcome failure;
    std::size_t i = 0;
    for (; i < count && !failure; ++i) {
        Placement& p = placements[i];
        const int to = p.destination->folder.handle.get();
        const char* name = p.destination->name.c_str();
        TemporaryFile& file = *p.file;
        if (!p.replace) {
            if (!(failure = file.PlaceNew(p.destination->name))) done[i] = Done::Created;
        } else if (several && ::renameat2(to, file.name().c_str(), to, name, RENAME_EXCHANGE) == 0) {
            // The hidden name now holds the old file, until all are in place.
            done[i] = Done::Exchanged;
        } else if (several && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            failure = errno == ENOENT ? OwnFailure(kDisappeared) : SystemFailure(errno);
        } else if (::renameat(to, file.name().c_str(), to, name) == 0) {
            done[i] = Done::Replaced;
            file.Renamed();
        } else {
            failure = errno == ENOENT ? OwnFailure(kDisappeared) : SystemFailure(errno);
        }
    }
    if (failure) {
        failed = i - 1;
        for (std::size_t j = failed; j-- > 0;) {
            Placement& p = placements[j];
            const int to = p.destination->folder.handle.get();
            if (done[j] == Done::Exchanged) {
                ::renameat2(to, p.file->name().c_str(), to, p.destination->name.c_str(), RENAME_EXCHANGE);
            } else if (done[j] == Done::Created && NameIsFile(to, p.destination->name, p.file->handle().get())) {
                ::unlinkat(to, p.destination->name.c_str(), 0);
            }
        }
        return failure;
    }
    for (std::size_t j = 0; j < count; ++j) {
        Placement& p = placements[j];
        if (done[j] != Done::Exchanged) continue;
        ::unlinkat(p.destination->folder.handle.get(), p.file->name().c_str(), 0);
        p.file->Renamed();
    }
    return {};
}

Outcome LinkThenUnlink(const Folder& folder, const std::string& from, const std::string& to) {
    if (const int error = LinkThenUnlinkAt(folder.handle.get(), from, to); error != 0) return SystemFailure(error);
    return {};
}

}  // namespace quorvex::files
