// Looking at files: folders, sources and the destinations of a unit's files.
#include "conversion/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <dirent.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex::files {
namespace {

// The kernel's own limit on links followed while resolving one path.
constexpr int kMaxLinks = 40;

// Device and inode together name one file regardless of path, so comparing two identities tells
// whether a name still leads to the file that was seen earlier.
FileIdentity IdentityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Why an entry of this kind is neither read nor replaced; none for a regular file.
Outcome NotRegular(mode_t mode) {
    // Returns an empty Outcome for a regular file. A folder gets the system's own EISDIR error,
    // while every other kind gets a message of its own.
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return SystemFailure(EISDIR);
    if (S_ISFIFO(mode)) return OwnFailure("Is a named pipe, not a regular file");
    if (S_ISSOCK(mode)) return OwnFailure("Is a socket, not a regular file");
    if (S_ISCHR(mode)) return OwnFailure("Is a character device, not a regular file");
    if (S_ISBLK(mode)) return OwnFailure("Is a block device, not a regular file");
    return OwnFailure("Is not a regular file");
}

Folder FolderOf(Handle handle) {
    Folder folder;
    // errno is read at once, before anything else runs, so openError holds the reason the open
    // failed; it stays 0 for a valid handle.
    folder.openError = handle.valid() ? 0 : errno;
    folder.handle = std::move(handle);
    return folder;
}

}  // namespace

// The self-check keeps a self-move from closing the very descriptor it would then take over.
Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        Close();
        native_ = other.native_;
        other.native_ = kNone;
    }
    return *this;
}

// F_DUPFD_CLOEXEC keeps close-on-exec on the copy. An invalid handle yields an invalid copy
// without any system call, so errno is left as it was.
Handle Handle::Duplicate() const { return Handle(native_ < 0 ? -1 : ::fcntl(native_, F_DUPFD_CLOEXEC, 0)); }

void Handle::Close() {
    if (native_ < 0) return;
    ::close(native_);
    native_ = kNone;
}

Folder Folder::Open(const std::string& path) {
    // An empty path stands for the current folder. O_PATH gives a handle that is only good as the
    // base of *at calls, which is why ListFolder opens "." again to read entries.
    return FolderOf(Handle(::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
}

Folder Folder::Duplicate() const {
    Folder copy = FolderOf(handle.Duplicate());
    // Duplicating an invalid handle makes no call and sets no errno, so the original reason is
    // carried over instead of whatever errno held.
    if (!valid()) copy.openError = openError;
    return copy;
}

bool Folder::HasEntry(const std::string& name) const {
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes a link count as an entry even when it leads nowhere.
    return valid() && ::fstatat(handle.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool MayFollowLink(unsigned linkOwner, unsigned folderOwner, unsigned folderMode, unsigned runner) {
    constexpr unsigned kShared = S_ISVTX | S_IWOTH;
    // Refuses only when the folder is both sticky and writable by everyone and the link belongs to
    // neither the runner nor the folder's owner. Example: folder mode 01777 owned by 0, link uid
    // 1001, runner 1000 gives false; the same link in a 0755 folder gives true.
    return linkOwner == runner || linkOwner == folderOwner || (folderMode & kShared) != kShared;
}

Outcome Source::Look(const std::string& path) {
    struct stat checked {};
    // stat follows links, so the identity recorded is that of the final target, which Open
    // compares against.
    if (::stat(path.c_str(), &checked) != 0) return SystemFailure(errno);
    if (Outcome refused = NotRegular(checked.st_mode)) return refused;
    lookedAt_ = IdentityOf(checked);
    return {};
}

Outcome Source::Open(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging if a named pipe has taken the file's place, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    Handle handle(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!handle.valid()) return SystemFailure(errno);
    return TakeIfSame(std::move(handle), lookedAt_, "The file was replaced while it was opened");
}

Outcome Source::Adopt(const Handle& file) {
    // Source works on its own duplicate, so the caller's handle keeps its descriptor.
    Handle copy = file.Duplicate();
    if (!copy.valid()) return SystemFailure(errno);
    return Take(std::move(copy));
}

Outcome Source::Take(Handle handle) {
    struct stat opened {};
    // fstat on the open descriptor checks what was actually opened, not what the path names now.
    if (::fstat(handle.get(), &opened) != 0) return SystemFailure(errno);
    // A regular file's reads block as they would without O_NONBLOCK, which
    // only kept a pipe from blocking the open: it may stay.
    if (Outcome refused = NotRegular(opened.st_mode)) return refused;
    // Files of 1 MiB (1 << 20 bytes) or more get a sequential read-ahead hint; it is only advice,
    // so its result is ignored.
    if (opened.st_size >= (1 << 20)) ::posix_fadvise(handle.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    handle_ = std::move(handle);
    size_ = static_cast<std::int64_t>(opened.st_size);
    identity_ = IdentityOf(opened);
    return {};
}

long long Source::Read(char* buffer, std::size_t size, int& error) {
    std::size_t got = 0;
    while (got < size) {
        // EINTR is retried. The result is the byte count, 0 at the end, or -1 with error set.
        // Example: asking for 4096 with 1000 left returns 1000, and the next call returns 0.
        const ssize_t n = ::read(handle_.get(), buffer + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        // A regular file's read comes back short only at the file's end:
        // asking again would only hear so (a call per file of a bundle).
        if (got < size) break;
    }
    return static_cast<long long>(got);
}

Outcome Source::OpenBelow(const Folder& folder, const std::string& below, bool followLinks, FileIdentity identity,
                          LastFolder& last) {
    const int noFollow = followLinks ? 0 : O_NOFOLLOW;
    // Splits the relative path at its last slash: "a/b/c.txt" gives inside "a/b" and name "c.txt",
    // while "c.txt" gives an empty inside and opens directly in folder.
    const std::string::size_type slash = below.rfind('/');
    const std::string inside = slash == std::string::npos ? std::string() : below.substr(0, slash);
    const std::string name = slash == std::string::npos ? below : below.substr(slash + 1);
    int at = folder.handle.get();
    if (!inside.empty()) {
        // The cache is keyed by the inside path alone, so a LastFolder must be used with one
        // folder only. Files in the same subfolder then reuse its handle without opening the chain
        // again.
        if (last.path != inside || !last.handle.valid()) {
            // Without following links, each folder on the way is opened on
            // its own, so that no link in the middle of the path is followed either.
            Handle here = folder.handle.Duplicate();
            std::string rest = inside;
            while (here.valid() && !rest.empty()) {
                // When links are followed, the whole of inside goes to one openat and the system
                // resolves it. Otherwise "a/b" is opened as "a" and then "b", each with
                // O_NOFOLLOW.
                const std::string::size_type cut = followLinks ? std::string::npos : rest.find('/');
                const std::string part = rest.substr(0, cut);
                rest.erase(0, cut == std::string::npos ? rest.size() : cut + 1);
                here = Handle(::openat(here.get(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | noFollow));
            }
            if (!here.valid()) return SystemFailure(errno);
            // The cache changes only on success; a failed walk leaves the previous entry in place.
            last.path = inside;
            last.handle = std::move(here);
        }
        at = last.handle.get();
    }
    Handle handle(::openat(at, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | noFollow));
    if (!handle.valid()) return SystemFailure(errno);
    return TakeIfSame(std::move(handle), identity, "The file was replaced after the folder was read");
}

Outcome ListFolder(const Folder& folder, std::vector<FolderEntry>& entries) {
    // A new O_RDONLY descriptor is needed because the folder's O_PATH handle cannot be read.
    // fdopendir takes ownership of it, so closedir closes it, and it is closed by hand only when
    // fdopendir fails.
    const int listing = ::openat(folder.handle.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return SystemFailure(errno);
    DIR* stream = ::fdopendir(listing);
    if (!stream) {
        const int error = errno;
        ::close(listing);
        return SystemFailure(error);
    }
    Outcome failed;
    // readdir signals both the end and an error by returning null, so errno is cleared before each
    // call to tell them apart.
    errno = 0;
    while (const dirent* found = ::readdir(stream)) {
        const std::string name = found->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // Not following links here lets a link be reported as Link. Entries are appended, and the
        // vector is never cleared.
        if (::fstatat(listing, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // gone since it was listed
            failed = SystemFailure(errno);
            break;
        }
        FolderEntry entry;
        entry.name = name;
        entry.kind = S_ISREG(st.st_mode)   ? FolderEntry::Kind::File
                     : S_ISDIR(st.st_mode) ? FolderEntry::Kind::Folder
                     : S_ISLNK(st.st_mode) ? FolderEntry::Kind::Link
                                           : FolderEntry::Kind::Other;
        entry.identity = IdentityOf(st);
        entry.size = static_cast<std::int64_t>(st.st_size);
        entries.push_back(std::move(entry));
        errno = 0;
    }
    // After a break errno is already nonzero, so the !failed check keeps the first failure from
    // being overwritten.
    if (!failed && errno != 0) failed = SystemFailure(errno);
    ::closedir(stream);
    return failed;
}

Folder OpenFolderIn(const Folder& folder, const std::string& name, bool followLinks) {
    return FolderOf(Handle(::openat(folder.handle.get(), name.c_str(),
                                    O_PATH | O_DIRECTORY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW))));
}

// stat follows links, so Kind::Link never appears here. The fields are filled even when the entry
// is refused as Other.
Outcome LookAt(const std::string& path, FolderEntry& entry) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return SystemFailure(errno);
    entry.kind = S_ISREG(st.st_mode)   ? FolderEntry::Kind::File
                 : S_ISDIR(st.st_mode) ? FolderEntry::Kind::Folder
                                       : FolderEntry::Kind::Other;
    entry.identity = IdentityOf(st);
    entry.size = static_cast<std::int64_t>(st.st_size);
    if (entry.kind == FolderEntry::Kind::Other) return NotRegular(st.st_mode);
    return {};
}

// Reads in 64 KiB pieces until the end and appends to bytes, with no size cap; the open has no
// O_NONBLOCK, so a pipe would block.
Outcome ReadSmallFile(const std::string& path, std::string& bytes) {
    const Handle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file.valid()) return SystemFailure(errno);
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return SystemFailure(errno);
        }
        if (n == 0) return {};
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

bool EntryExists(const std::string& path) {
    struct stat st {};
    // lstat counts a dangling link as existing. An empty path is false without any system call.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

std::int64_t FileSizeAt(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
    // Returns -1 for an empty or missing path and 0 for a folder.
    return S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
}

std::string TemporaryFolderPath() {
    const char* tmp = std::getenv("TMPDIR");
    // A set but empty TMPDIR falls back to /tmp as well.
    return tmp && *tmp ? tmp : "/tmp";
}

Outcome FindDestination(const Folder& folder, const std::string& name, Destination& out) {
    out.folder = folder.Duplicate();
    out.name = name;
    // The fields are reset first, so any early return leaves a Destination that does not exist.
    // ENOENT is success: the name is simply free.
    out.exists = false;
    out.regularFile = false;
    if (!out.folder.valid()) return SystemFailure(out.folder.openError);
    struct stat entry {};
    if (::fstatat(out.folder.handle.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Outcome() : SystemFailure(errno);
    auto found = [&out](const struct stat& st) {
        out.exists = true;
        out.regularFile = S_ISREG(st.st_mode);
        out.identity = IdentityOf(st);
        // 07777 keeps the permission bits together with setuid, setgid and sticky, for
        // KeepPermissions to copy onto the new file.
        out.permissions = st.st_mode & 07777;
    };
    found(entry);
    // A non-link is described by found even when NotRegular refuses it.
    if (!S_ISLNK(entry.st_mode)) return NotRegular(entry.st_mode);

    // Links are followed one by one, so that the rule is applied to each of
    // them in its own folder. The folders named inside a link are opened by
    // the system, under its own rules.
    Handle here = folder.handle.Duplicate();
    std::string linkName = name;
    struct stat link = entry;
    for (int hops = 0;; ++hops) {
        if (!here.valid()) return SystemFailure(errno);
        // At most kMaxLinks links are followed before ELOOP.
        if (hops == kMaxLinks) return SystemFailure(ELOOP);
        struct stat folderStat {};
        if (::fstat(here.get(), &folderStat) != 0) return SystemFailure(errno);
        // The rule is checked against the folder that holds the current link, re-read on every
        // hop.
        if (!MayFollowLink(link.st_uid, folderStat.st_uid, folderStat.st_mode, ::geteuid()))
            return OwnFailure("Is a link owned by another user in a folder open to everyone; it is not followed");
        char text[PATH_MAX];
        const ssize_t length = ::readlinkat(here.get(), linkName.c_str(), text, sizeof text);
        if (length < 0) return SystemFailure(errno);
        // readlinkat neither terminates nor reports cutting, so a result that fills the whole
        // buffer may be cut short and is refused.
        if (static_cast<std::size_t>(length) == sizeof text) return SystemFailure(ENAMETOOLONG);
        const std::string pointsTo(text, static_cast<std::size_t>(length));

        const std::string::size_type slash = pointsTo.rfind('/');
        std::string base = slash == std::string::npos ? pointsTo : pointsTo.substr(slash + 1);
        if (base.empty()) base.push_back('.');  // a link to a folder: refused below as one
        // No slash means the target sits in the same folder, so the folder is duplicated. A
        // leading slash opens "/", and "sub/out.txt" opens "sub" under here; an absolute directory
        // part ignores here.
        Handle next(slash == std::string::npos
                        ? ::fcntl(here.get(), F_DUPFD_CLOEXEC, 0)
                        : ::openat(here.get(), slash == 0 ? "/" : pointsTo.substr(0, slash).c_str(),
                                   O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat target {};
        if (!next.valid() || ::fstatat(next.get(), base.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
            // A link that leads nowhere is itself replaced, as a plain file would be.
            return errno == ENOENT ? Outcome() : SystemFailure(errno);
        }
        here = std::move(next);
        linkName = base;
        if (!S_ISLNK(target.st_mode)) {
            if (Outcome refused = NotRegular(target.st_mode)) return refused;
            // The destination moves to the final target's folder and name, so writing replaces the
            // target and leaves the links standing.
            out.folder = FolderOf(std::move(here));
            out.name = linkName;
            found(target);
            return {};
        }
        link = target;
    }
}

bool LeadsToFile(const Folder& folder, const std::string& name, const std::string& path) {
    Destination destination;
    struct stat file {};
    // A true Outcome means failure. Only a destination that resolves to a regular file with the
    // same device and inode as path's target leads to it.
    if (FindDestination(folder, name, destination) || !destination.regularFile || ::stat(path.c_str(), &file) != 0)
        return false;
    return destination.identity == IdentityOf(file);
}

Outcome MayWrite(const Destination& destination) {
    // With flags 0, faccessat checks against the real user and group rather than the effective
    // ones, and it fails with ENOENT if the name is absent.
    if (::faccessat(destination.folder.handle.get(), destination.name.c_str(), W_OK, 0) != 0)
        return SystemFailure(errno);
    return {};
}

bool IsWriteRefusal(const Failure& failure) {
    // Permission denied, operation not permitted and read-only file system count as refusals; any
    // other error does not.
    return failure.SystemError == EACCES || failure.SystemError == EPERM || failure.SystemError == EROFS;
}

}  // namespace quorvex::files
