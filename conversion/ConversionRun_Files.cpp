/*
 * Checks a source before and after opening it, and finds where a unit goes by following links one
 * at a time from folder descriptors. CheckSource records the source's identity with stat, and
 * OpenCheckedSource must come after it, because it compares what it opened against that record by
 * device and inode. FindDestination resolves the target name, testing each link against
 * MayFollowLink in the folder that holds it. IsSameFile and LeadToOneFile compare files by device
 * and inode through FindDestination. FileDescriptor owns each descriptor these steps pass around.
 */
#include "conversion/ConversionRun_Files.h"

#include "conversion/ConversionRun.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <unistd.h>

namespace quorvex::files {
namespace {

// The kernel's own limit on links followed while resolving one path.
constexpr int kMaxLinks = 40;

// The copy has close-on-exec set; on failure it is -1, so the wrapping FileDescriptor is invalid
// and callers then read errno.
int Duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without the self-check, Close would shut the very descriptor that is about to be kept.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

int FileDescriptor::Close() {
    if (fd_ < 0) return 0;
    int rc = ::close(fd_);
    // The field is cleared even when close fails, so a second Close or the destructor does
    // nothing.
    fd_ = -1;
    return rc == 0 ? 0 : errno;
}

bool MayFollowLink(uid_t linkOwner, uid_t folderOwner, mode_t folderMode, uid_t runner) {
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    // Both bits are needed to count as shared. A folder of mode 01777 refuses a link owned by
    // neither the runner nor the folder's owner, while a folder of mode 0777 without the sticky
    // bit allows it.
    return linkOwner == runner || linkOwner == folderOwner || (folderMode & kShared) != kShared;
}

std::string NotRegularReason(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return SystemErrorText(EISDIR);
    if (S_ISFIFO(mode)) return "Is a named pipe, not a regular file";
    if (S_ISSOCK(mode)) return "Is a socket, not a regular file";
    if (S_ISCHR(mode)) return "Is a character device, not a regular file";
    if (S_ISBLK(mode)) return "Is a block device, not a regular file";
    return "Is not a regular file";
}

std::string CheckSource(const std::string& path, struct stat& checked) {
    // stat follows links, so a link as source is accepted, and `checked` holds the identity of the
    // file it reaches.
    if (::stat(path.c_str(), &checked) != 0) return SystemErrorText(errno);
    return NotRegularReason(checked.st_mode);
}

std::string OpenCheckedSource(const std::string& path, const struct stat& checked, FileDescriptor& fd,
                              struct stat& opened) {
    // Without O_NONBLOCK a pipe swapped in after the check would block the
    // open until a writer came; with it, the check below refuses the pipe.
    fd = FileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0) return SystemErrorText(errno);
    if (std::string reason = NotRegularReason(opened.st_mode); !reason.empty()) return reason;
    if (opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino)
        return "The file was replaced while it was opened";
    // The flag is cleared only once the file is known to be regular and the checked one.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return SystemErrorText(errno);
    return {};
}

std::string FindDestination(FileDescriptor folder, const std::string& name, Destination& out) {
    out.folder = std::move(folder);
    out.name = name;
    out.exists = false;
    struct stat entry {};
    // The name itself is looked at, not what it points to. ENOENT leaves exists false with no
    // reason: the unit is a new file.
    if (::fstatat(out.folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? std::string() : SystemErrorText(errno);
    out.exists = true;
    out.entry = entry;
    if (!S_ISLNK(entry.st_mode)) return NotRegularReason(entry.st_mode);

    // Links are followed one by one, so that the rule is applied to each of
    // them in its own folder. The folders named inside a link are opened by
    // the system, under its own rules.
    FileDescriptor here(Duplicate(out.folder.get()));
    std::string linkName = name;
    struct stat link = entry;
    for (int hops = 0;; ++hops) {
        if (!here.valid()) return SystemErrorText(errno);
        if (hops == kMaxLinks) return SystemErrorText(ELOOP);
        struct stat folderStat {};
        if (::fstat(here.get(), &folderStat) != 0) return SystemErrorText(errno);
        if (!MayFollowLink(link.st_uid, folderStat.st_uid, folderStat.st_mode, ::geteuid()))
            return "Is a link owned by another user in a folder open to everyone; it is not followed";
        char text[PATH_MAX];
        const ssize_t length = ::readlinkat(here.get(), linkName.c_str(), text, sizeof text);
        if (length < 0) return SystemErrorText(errno);
        // readlinkat does not end the text with a null and cuts it silently, so a full buffer may
        // hold a cut path.
        if (static_cast<std::size_t>(length) == sizeof text) return SystemErrorText(ENAMETOOLONG);
        const std::string pointsTo(text, static_cast<std::size_t>(length));

        const std::string::size_type slash = pointsTo.rfind('/');
        // For example, "sub/x.pas" opens "sub" relative to the link's folder and looks for
        // "x.pas". "/x" opens "/". A bare "x.pas" stays in the same folder.
        std::string base = slash == std::string::npos ? pointsTo : pointsTo.substr(slash + 1);
        // For example, "dir/" gives an empty base, so "." is used; fstatat then finds a folder and
        // NotRegularReason refuses it.
        if (base.empty()) base.push_back('.');  // a link to a folder: refused below as one
        FileDescriptor next(slash == std::string::npos
                                ? Duplicate(here.get())
                                : ::openat(here.get(), slash == 0 ? "/" : pointsTo.substr(0, slash).c_str(),
                                           O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat found {};
        // Here `out` still names the first link itself, with exists true, so that link is what
        // gets replaced.
        if (!next.valid() || ::fstatat(next.get(), base.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
            // A link that leads nowhere is itself replaced, as a plain file would be.
            return errno == ENOENT ? std::string() : SystemErrorText(errno);
        }
        here = std::move(next);
        linkName = base;
        if (!S_ISLNK(found.st_mode)) {
            if (std::string reason = NotRegularReason(found.st_mode); !reason.empty()) return reason;
            // The destination becomes the file at the end of the chain, so the unit replaces that
            // file, not the link.
            out.folder = std::move(here);
            out.name = linkName;
            out.entry = found;
            return {};
        }
        link = found;
    }
}

bool IsSameFile(const FileDescriptor& folder, const std::string& name, const std::string& path) {
    Destination destination;
    struct stat source {};
    // The folder is duplicated because FindDestination takes over what it is given, while the
    // caller keeps its own descriptor open.
    if (!FindDestination(FileDescriptor(Duplicate(folder.get())), name, destination).empty() || !destination.exists ||
        !S_ISREG(destination.entry.st_mode) || ::stat(path.c_str(), &source) != 0)
        return false;
    return destination.entry.st_dev == source.st_dev && destination.entry.st_ino == source.st_ino;
}

bool LeadToOneFile(const FileDescriptor& folder, const std::string& first, const std::string& second) {
    Destination a, b;
    if (!FindDestination(FileDescriptor(Duplicate(folder.get())), first, a).empty() ||
        !FindDestination(FileDescriptor(Duplicate(folder.get())), second, b).empty())
        return false;
    return SameFile(a, b);
}

bool SameFile(const Destination& a, const Destination& b) {
    return a.exists && b.exists && S_ISREG(a.entry.st_mode) && S_ISREG(b.entry.st_mode) &&
           a.entry.st_dev == b.entry.st_dev && a.entry.st_ino == b.entry.st_ino;
}

}  // namespace quorvex::files
