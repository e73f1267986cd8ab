// The file steps of the conversion run, kept apart so that each can be tested
// on its own. Callers of the run include ConversionRun.h only.
//
// Every path is treated as hostile: another local user may plant a link, a
// pipe or a device where a file is expected, and an entry may change between
// a look at it and its use. So the target side works from descriptors of
// folders, never from path strings once the run has started.
#pragma once

#include <functional>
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

// Whether two destinations are one existing file (a link, or two names of
// one file); a link that leads nowhere is no file.
bool SameFile(const Destination& a, const Destination& b);
// The same for two entries of one folder, each followed as FindDestination
// follows it; false when either cannot be looked at.
bool LeadToOneFile(const FileDescriptor& folder, const std::string& first, const std::string& second);

// A new file written beside its destination and put in place only when
// complete. Where the file system allows it the file has no name until then,
// so a process killed outright (SIGKILL, the OOM killer) leaves nothing
// behind. Elsewhere it is a hidden file ".NAME.quorvex-XXXXXXXX" that is
// locked for its whole life, so that a later run can tell a stray left by a
// dead process (RemoveStrayFiles) from the file of a run still working.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Discard(); }

    // Creates the file, open for reading and writing, in `folder` (not owned; it must outlive this object),
    // naming strays after `base`. With `namedOnly` the hidden named file is
    // used even where an unnamed one could be. Returns 0 or an error number.
    int Create(int folder, const std::string& base, bool namedOnly = false);
    int fd() const { return fd_; }
    bool unnamed() const { return fd_ >= 0 && name_.empty(); }
    // The file's hidden name while it has one; empty otherwise.
    const std::string& name() const { return name_; }
    // Writes the file's data through to the disk; returns 0 or an error number.
    int Flush();
    // Gives an unnamed file its hidden name (a no-op for a named one), so
    // that it can be renamed. Returns 0 or an error number.
    int GiveName();
    // Puts the file under `name` in its folder unless that name is taken
    // (EEXIST then). Returns 0 or an error number.
    int PlaceNew(const std::string& name);
    // Forgets the hidden name after a rename moved the file away from it.
    void Renamed() { name_.clear(); }
    void Discard();

private:
    int folder_ = -1;  // not owned
    std::string base_;
    std::string name_;
    int fd_ = -1;
};

// Whether `name` has the form of an OutputFile's hidden name.
bool IsOutputFileName(const std::string& name);

// Removes from `folder` the hidden files of runs that ended without cleaning
// up: entries named as IsOutputFileName says, regular files with one link,
// owned by the user running this, that no living process holds. Nothing else
// is touched. Returns how many were removed.
int RemoveStrayFiles(int folder);

// Reads an existing file alongside what a run writes, to tell whether the new
// file would be byte for byte the same.
class Comparison {
public:
    // Opens the destination's entry when it is a regular file; without one
    // the comparison says "missing". Returns the reason it cannot be read, or
    // an empty text.
    std::string Open(const Destination& destination);
    bool missing() const { return !file_.valid(); }
    // Compares the next bytes; returns 0 or the error number of a failed read.
    int Feed(const char* data, std::size_t size);
    // After the last Feed: the same length and content. Returns 0 or an error number.
    int Finish();
    bool same() const { return file_.valid() && same_; }

private:
    FileDescriptor file_;
    bool same_ = true;
    std::string buffer_;
};

// One new file and the name it goes to.
struct Placement {
    OutputFile* file;
    const Destination* destination;
    bool replace;  // an existing file is replaced, with the user's consent
};

// Puts every file in place, or none: a new name is taken only while it is
// free, and an existing file is replaced atomically. Several files are
// exchanged with the ones they replace one after another (RENAME_EXCHANGE),
// with no step in between that can stop the sequence but a failure, and a
// failure swaps the earlier ones back. Returns 0 or the error number of the
// failing step, whose index `failed` tells.
int PlaceAll(Placement* placements, std::size_t count, std::size_t& failed);

// The lock that every run takes on its target folder while it puts its files
// in place, so that two runs writing one unit at once cannot leave the
// resource of one beside the unit text of the other. It is a lock on the
// folder itself (flock), so it leaves no file behind; a folder that cannot
// be opened for reading is not locked.
class FolderLock {
public:
    // Takes the lock on `folder`, calling `waiting` about every 10 ms while
    // another run holds it. Returns 0, or ETIMEDOUT when it was not had
    // within `patienceMs`, or the error number of a failed lock.
    int Take(int folder, const std::function<void()>& waiting, int patienceMs);
    // Released when the lock goes out of scope.

private:
    FileDescriptor folder_;
};

// Gives the entry `from` of the folder the name `to` unless `to` exists
// (EEXIST then), for file systems whose rename cannot be told not to replace.
// Returns 0 or an error number.
int LinkThenUnlink(int folder, const std::string& from, const std::string& to);

}  // namespace quorvex::files
