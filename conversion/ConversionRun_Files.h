// The file steps of the conversion run, kept apart so that each can be tested
// on its own. Callers of the run include ConversionRun.h only.
//
// Every path is treated as hostile: another local user may plant a link, a
// pipe or a device where a file is expected, and an entry may change between
// a look at it and its use. So the target side works from descriptors of
// folders, never from path strings once the run has started.
#pragma once

#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace quorvex::files {

// Closes the descriptor it holds when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Close(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Returns 0 or the error number the close reported.
    int Close();

private:
    int fd_;
};

// Whether a link may be followed: the link belongs to the runner or to the
// owner of its folder, or the folder is not both sticky and writable by
// anyone. It is the rule by which the kernel lets a plain redirect follow a
// link, applied whatever the system's setting, so that a link planted in a
// shared folder such as /tmp cannot steer the unit onto another file.
bool MayFollowLink(uid_t linkOwner, uid_t folderOwner, mode_t folderMode, uid_t runner);

// Why an entry of this kind is neither read nor replaced ("Is a named pipe,
// not a regular file"); empty for a regular file.
std::string NotRegularReason(mode_t mode);

// The source is looked at before it is opened, because opening a pipe blocks
// and opening a device can have effects of its own. Both return the reason
// the source cannot be read, or an empty text.
std::string CheckSource(const std::string& path, struct stat& checked);
// Opens the checked source without blocking, then makes sure that what was
// opened is a regular file and the very one that was checked.
std::string OpenCheckedSource(const std::string& path, const struct stat& checked, FileDescriptor& fd,
                              struct stat& opened);

// Where the unit goes: a name in a folder, reached by following the links
// that MayFollowLink allows from the name the user asked for.
struct Destination {
    FileDescriptor folder;  // the folder that receives the unit
    std::string name;       // the entry's name in that folder
    bool exists = false;    // an entry of that name was found: a regular file, or a link leading nowhere
    struct stat entry {};   // that entry, when it exists
};

// Looks up `name` in `folder` (which it takes over) and fills `out`. Returns
// the reason the entry cannot be replaced (a planted link, a pipe, a device,
// a folder), or an empty text.
std::string FindDestination(FileDescriptor folder, const std::string& name, Destination& out);

// Whether the entry `name` of `folder`, followed as FindDestination follows
// it, is the file at `path`: a question about replacing it would be pointless.
// False when either cannot be looked at; the create step judges those.
bool IsSameFile(const FileDescriptor& folder, const std::string& name, const std::string& path);

// The new unit is written to a fresh file beside its destination and moved
// onto it only when complete; until then the file is removed on every way
// out, so a failure never leaves a half-written unit or a stray file behind.
class TemporaryTarget {
public:
    TemporaryTarget() = default;
    TemporaryTarget(const TemporaryTarget&) = delete;
    TemporaryTarget& operator=(const TemporaryTarget&) = delete;
    ~TemporaryTarget() { Discard(); }

    // Creates the file in the destination's folder, which must outlive this
    // object; returns 0 or an error number.
    int Create(const Destination& destination);
    int fd() const { return fd_; }
    // Writes the file's data through to the disk; returns 0 or an error number.
    int Flush();
    // Moves the file onto the destination's name. Without `mayReplace` an
    // entry that took the name in the meantime is kept and the result is
    // EEXIST. Returns 0 or an error number.
    int Publish(const Destination& destination, bool mayReplace);
    void Discard();

private:
    int folder_ = -1;  // the destination's folder, not owned
    std::string name_;
    int fd_ = -1;
};

// Gives the entry `from` of the folder the name `to` unless `to` exists
// (EEXIST then), for file systems whose rename cannot be told not to replace.
// Returns 0 or an error number.
int LinkThenUnlink(int folder, const std::string& from, const std::string& to);

}  // namespace quorvex::files
