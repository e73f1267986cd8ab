// The file operations of a conversion run, in the run's own terms: a folder,
// a source, the destination of a unit's file, a temporary file written beside
// it, putting files in place, a lock. The run's steps call these and never
// ask which system they are on.
//
// Every path is treated as hostile: another local user may plant a link, a
// pipe or a device where a file is expected, two names may lead to one file,
// and an entry may change between a look at it and its use. So the target
// side works from handles of folders, never from path strings once the run
// has started; a source is checked before it is opened and checked again once
// it is open.
//
// Two implementations stand behind it. FileSystem_Posix*.cpp rests on POSIX
// and Linux facts: folder descriptors and the *at calls, O_TMPFILE and linkat
// for files that have no name until they are complete, renameat2
// (RENAME_NOREPLACE, RENAME_EXCHANGE), flock, fallocate and fsync.
// FileSystem_Win32*.cpp rests on handles: a folder is an open directory
// handle that keeps it from being renamed or removed during the run, names
// are UTF-8 here and UTF-16 with the long-path prefix there, a file is known
// by its volume and file id, and a temporary file is marked for deletion
// until it is put in place, so that a killed process leaves nothing behind.
// Only those files see a handle's native value.
#pragma once

#include "conversion/Failure.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::files {

#ifdef _WIN32
using NativeHandle = void*;  // a HANDLE
#else
using NativeHandle = int;  // a file descriptor
#endif

// An open file or folder of the system, closed when it goes. Only the
// implementation looks at its native value.
class Handle {
public:
    Handle() = default;
    explicit Handle(NativeHandle native) : native_(native) {}
    Handle(Handle&& other) noexcept : native_(other.native_) { other.native_ = kNone; }
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }
    NativeHandle get() const { return native_; }
#ifdef _WIN32
    // Some calls fail with a null handle, others with INVALID_HANDLE_VALUE.
    bool valid() const { return native_ != kNone && native_ != reinterpret_cast<NativeHandle>(std::intptr_t{-1}); }
#else
    bool valid() const { return native_ >= 0; }
#endif
    // A second handle of the same open file.
    Handle Duplicate() const;
    void Close();

private:
#ifdef _WIN32
    static constexpr NativeHandle kNone = nullptr;
#else
    static constexpr NativeHandle kNone = -1;
#endif
    NativeHandle native_ = kNone;
};

// Tells two names of one file apart from two files.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A folder named once: a folder renamed while a run works neither redirects
// the unit nor strands its temporary files, and a long path counts only once.
struct Folder {
    Handle handle;
    int openError = 0;  // why it could not be opened, when it could not
    // Where the system names files only by full paths (Windows), the folder's
    // own final path, read from its handle when it was opened; empty elsewhere.
    std::string path;
    static Folder Open(const std::string& path);
    bool valid() const { return handle.valid(); }
    Folder Duplicate() const;
    // Whether an entry of that name (of any kind, a link leading nowhere too) is there.
    bool HasEntry(const std::string& name) const;
};

// An entry of a folder, as a listing sees it, without following a link.
struct FolderEntry {
    enum class Kind { File, Folder, Link, Other };
    std::string name;
    Kind kind = Kind::Other;
    FileIdentity identity;  // of the entry itself
    std::int64_t size = 0;  // a file's
};

// The entries of `folder` but "." and "..", in the order the system gives.
Outcome ListFolder(const Folder& folder, std::vector<FolderEntry>& entries);

// The folder `name` in `folder`; a link is followed only with `followLinks`
// (else opening it fails). Check `valid()` and `openError`.
Folder OpenFolderIn(const Folder& folder, const std::string& name, bool followLinks);

// What a path leads to (links followed), without opening it.
Outcome LookAt(const std::string& path, FolderEntry& entry);

// Whether `c` separates the names of a path: '/', and on Windows '\' too.
inline bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// Whether a name may follow `path` directly to name an entry of that folder:
// it ends with a separator, or (on Windows) it is a bare drive "D:", whose
// current folder "D:\" would not be.
inline bool EndsFolder(const std::string& path) {
    if (!path.empty() && IsSeparator(path.back())) return true;
#ifdef _WIN32
    return path.size() == 2 && path[1] == ':';
#else
    return false;
#endif
}

// Whether `path` is taken from no current folder: "/..." (on Windows also
// "\...", "C:\..." and "C:/...").
inline bool IsAbsolutePath(const std::string& path) {
    if (!path.empty() && IsSeparator(path.front())) return true;
#ifdef _WIN32
    return path.size() > 2 && path[1] == ':' && IsSeparator(path[2]);
#else
    return false;
#endif
}

// Reads the whole of a small file, a list of names, into `bytes`: a regular
// file or a pipe (a list from a command), as the user names it.
Outcome ReadSmallFile(const std::string& path, std::string& bytes);

// Whether `path` names an entry of any kind (a link leading nowhere too).
bool EntryExists(const std::string& path);

// The size of the file at `path` (links followed); 0 for a folder, -1 when
// nothing can be looked at there.
std::int64_t FileSizeAt(const std::string& path);

// The system's temporary folder: $TMPDIR, else /tmp (on Windows: %TEMP%).
std::string TemporaryFolderPath();

// Whether a link may be followed: the link belongs to the runner or to the
// owner of its folder, or the folder is not both sticky and writable by
// anyone. It is the rule by which the kernel lets a plain redirect follow a
// link, applied whatever the system's setting, so that a link planted in a
// shared folder such as /tmp cannot steer the unit onto another file.
bool MayFollowLink(unsigned linkOwner, unsigned folderOwner, unsigned folderMode, unsigned runner);

// A source opened for reading: a regular file, and the very one that was
// looked at before it was opened.
class Source {
public:
    // Looks at `path` without opening it: opening a pipe blocks, and opening
    // a device can have effects of its own.
    Outcome Look(const std::string& path);
    // Opens `path` without blocking (a pipe swapped in since the look would
    // block the open until a writer came) and makes sure that it is the very
    // file that was looked at.
    Outcome Open(const std::string& path);
    // Reads from a second handle of `file`, which must be an open regular file.
    Outcome Adopt(const Handle& file);
    // The folder a bundle's last file was opened in, kept for the next file
    // of the same folder (files sorted by name come folder by folder).
    struct LastFolder {
        std::string path;  // below the folder given; empty: none kept
        Handle handle;
    };
    // Opens the file `below` (parts joined by "/") under `folder`, a link on
    // the way followed only with `followLinks`, and makes sure that it is the
    // file `identity` that was listed there.
    Outcome OpenBelow(const Folder& folder, const std::string& below, bool followLinks, FileIdentity identity,
                      LastFolder& last);
    std::int64_t size() const { return size_; }
    FileIdentity identity() const { return identity_; }
    // Reads until `buffer` is full or the file ends; returns the count, or -1
    // with `error` set (an errno value, on Windows too where one fits).
    long long Read(char* buffer, std::size_t size, int& error);
    void Close() { handle_.Close(); }

private:
    Outcome Take(Handle handle);
    // Take, then make sure that the file is `expected`; `replaced` says otherwise.
    Outcome TakeIfSame(Handle handle, FileIdentity expected, const char* replaced);
    Handle handle_;
    std::int64_t size_ = 0;
    FileIdentity identity_;
    FileIdentity lookedAt_;
};

// Where one file of a unit goes: a name in a folder, reached by following the
// links that MayFollowLink allows from the name the user asked for.
struct Destination {
    Folder folder;             // the folder that receives the file
    std::string name;          // the entry's name in that folder
    bool exists = false;       // an entry was found: a regular file, or a link leading nowhere
    bool regularFile = false;  // that entry is a regular file
    FileIdentity identity;     // and which one
    unsigned permissions = 0;  // its permission bits
};

// Looks up `name` in `folder` and fills `out`. Fails with the reason the entry
// cannot be replaced (a planted link, a pipe, a device, a folder).
Outcome FindDestination(const Folder& folder, const std::string& name, Destination& out);

// Whether two destinations are one existing file (a link, two names of one
// file); a link that leads nowhere is no file.
bool SameFile(const Destination& a, const Destination& b);
// Whether the entry `name` of `folder`, followed as FindDestination follows
// it, is the file at `path`. False when either cannot be looked at.
bool LeadsToFile(const Folder& folder, const std::string& name, const std::string& path);
// Whether two entries of `folder`, each followed as FindDestination follows
// it, are one file. False when either cannot be looked at.
bool LeadToOneFile(const Folder& folder, const std::string& first, const std::string& second);

// The system's verdict on writing the destination's file (a read-only file or
// file system), asked without opening it.
Outcome MayWrite(const Destination& destination);

// Whether a failure is the system's refusal to let this user write there (no
// permission, a read-only file system), as opposed to a fault.
bool IsWriteRefusal(const Failure& failure);

struct Placement;

// A new file written beside its destination and put in place only when
// complete. Where the file system allows it the file has no name until then,
// so a process killed outright (SIGKILL, the OOM killer) leaves nothing
// behind. Elsewhere it is a hidden file ".NAME.quorvex-XXXXXXXX" that is
// locked for its whole life, so that a later run can tell a stray left by a
// dead process (RemoveStrayFiles) from the file of a run still working. On
// Windows it is always such a file, held without sharing the right to delete
// it and marked for deletion until it is put in place, so that the system
// removes it when the process dies.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() { Discard(); }

    // Creates the file, open for reading and writing, in `folder` (which must
    // outlive it), naming strays after `base`. With `namedOnly` the hidden
    // named file is used even where an unnamed one could be.
    Outcome Create(const Folder& folder, const std::string& base, bool namedOnly = false);
    bool created() const { return handle_.valid(); }
    const Handle& handle() const { return handle_; }
    // The file's hidden name while it has one; empty otherwise.
    const std::string& name() const { return name_; }
    // Gives the file the permissions of the one it replaces.
    Outcome KeepPermissions(const Destination& replaced);
    // Reserves room for `size` bytes, so that the file system need not find
    // its blocks write by write; the file's size stays as written. Where the
    // file system cannot (or has no room), the writes go on and report.
    void Reserve(std::int64_t size);
    Outcome Write(const char* data, std::size_t size);
    // Writes the file's data through to the disk.
    Outcome Flush();
    // Goes back to the start, to read what was written (Source::Adopt).
    Outcome Rewind();
    // The file's size as written; -1 when the system cannot tell.
    std::int64_t Size() const;
    void Discard();

private:
    friend Outcome PlaceAll(Placement* placements, std::size_t count, std::size_t& failed);
    Outcome GiveName();
    Outcome PlaceNew(const std::string& name);
    void Renamed() { name_.clear(); }

    const Folder* folder_ = nullptr;  // not owned
    std::string base_;
    unsigned kept_ = 0;  // on Windows: the replaced file's attributes, given to this one as it is placed
    std::string name_;
    Handle handle_;
};

// Whether `name` has the form of a TemporaryFile's hidden name.
bool IsTemporaryFileName(const std::string& name);

// Removes from `folder` the hidden files of runs that ended without cleaning
// up: entries named as IsTemporaryFileName says, regular files with one link,
// owned by the user running this, that no living process holds. Nothing else
// is touched. Returns how many were removed. (On Windows under the folder's
// lock, and not at all while another run holds it.)
int RemoveStrayFiles(const Folder& folder);

// Reads an existing file alongside what a run writes, to tell whether the new
// file would be byte for byte the same.
class Comparison {
public:
    // Opens the destination's entry when it is a regular file; without one
    // the comparison says "missing". With `lineEndsAlike`, a CR LF on either
    // side counts as the LF alone (a text that a checkout gave other line
    // ends is the same text). Fails when it cannot be read.
    Outcome Open(const Destination& destination, bool lineEndsAlike = false);
    bool missing() const { return !file_.valid(); }
    // Compares the next bytes.
    Outcome Feed(const char* data, std::size_t size);
    // After the last Feed: the same length and content.
    Outcome Finish();
    bool same() const { return file_.valid() && same_; }
    // Lets the file go, which a run does before it puts files in place: on
    // Windows no file that a handle holds open can be renamed over.
    void Close() { file_.Close(); }

private:
    // Takes CR LF as LF, keeping a CR at the end until the next bytes tell.
    struct LineEndFolding {
        bool heldReturn = false;
        void Fold(const char* data, std::size_t size, std::string& out);
        void End(std::string& out);
    };
    // Forgets any earlier comparison and closes its file.
    void Reset(bool lineEndsAlike);
    Outcome Compare(std::string_view expected, bool atEnd);

    Handle file_;
    bool same_ = true;
    bool lineEndsAlike_ = false;
    LineEndFolding ours_, theirs_;
    std::string pending_;        // the file's (folded) bytes read ahead of what was fed
    std::size_t pendingAt_ = 0;  // where in pending_ the bytes not yet compared begin
    std::string buffer_;
};

// The lock that every run takes on its target folder while it puts its files
// in place, so that two runs writing one unit at once cannot leave the file
// of one beside the file of the other. It is a lock on the folder itself (on
// Windows a mutex named after the folder's identity), so it leaves no file
// behind; a folder that cannot be opened for reading is not locked. Released
// when it goes, or when its process dies.
class FolderLock {
public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();
    // Takes the lock, calling `waiting` about every 10 ms while another run
    // holds it, and gives up after `patienceMs`.
    Outcome Take(const Folder& folder, const std::function<void()>& waiting, int patienceMs);

private:
    Handle folder_;  // on Windows: a mutex named after the folder's identity
};

// One new file and the destination it goes to.
struct Placement {
    TemporaryFile* file;
    const Destination* destination;
    bool replace;  // an existing file is replaced, with the user's consent
};

// Puts every file in place, or none: a new name is taken only while it is
// free, and an existing file is replaced atomically. Several files are
// exchanged with the ones they replace one after another, with no step in
// between that can stop the sequence but a failure, and a failure swaps the
// earlier ones back. A failure concerns the file whose index `failed` tells.
Outcome PlaceAll(Placement* placements, std::size_t count, std::size_t& failed);

// Gives the entry `from` of the folder the name `to` unless `to` exists, for
// file systems whose rename cannot be told not to replace.
Outcome LinkThenUnlink(const Folder& folder, const std::string& from, const std::string& to);

}  // namespace quorvex::files
