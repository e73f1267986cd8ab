// Looking at files on Windows: folders, sources and the destinations of a
// unit's files. A folder is a directory handle opened without sharing the
// right to delete, so that it cannot be renamed or removed while a run works
// in it, and its entries are named by the final path read from that handle.
#include "conversion/FileSystem_Win32.h"

#include <algorithm>
#include <cerrno>

namespace quorvex::files {

using namespace win32;

namespace {

// Opens a folder and keeps it where it is for the handle's life.
constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
constexpr DWORD kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Why an entry of this kind is neither read nor replaced; none for a regular file.
Outcome NotRegular(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info) {
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return SystemFailure(EISDIR);
    switch (::GetFileType(handle)) {
        case FILE_TYPE_DISK: return {};
        case FILE_TYPE_PIPE: return OwnFailure("Is a named pipe, not a regular file");
        case FILE_TYPE_CHAR: return OwnFailure("Is a character device, not a regular file");
        default: return OwnFailure("Is not a regular file");
    }
}

std::int64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
}

// The folder part and the last name of a final path.
void SplitFinalPath(const std::wstring& path, std::wstring& folder, std::wstring& name) {
    const std::wstring::size_type cut = path.rfind(L'\\');
    folder = path.substr(0, cut);
    name = path.substr(cut + 1);
}

std::wstring FinalPathOf(HANDLE handle) {
    std::wstring path(512, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

}  // namespace

Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        Close();
        native_ = other.native_;
        other.native_ = kNone;
    }
    return *this;
}

Handle Handle::Duplicate() const {
    if (!valid()) return Handle();
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), native_, ::GetCurrentProcess(), &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        return Handle();
    return Handle(copy);
}

void Handle::Close() {
    if (!valid()) return;
    ::CloseHandle(native_);
    native_ = kNone;
}

Folder Folder::Open(const std::string& path) {
    return FolderOf(OpenPath(LongPath(path), kFolderAccess, kFolderShare, FILE_FLAG_BACKUP_SEMANTICS));
}

Folder Folder::Duplicate() const {
    Folder copy;
    copy.handle = handle.Duplicate();
    copy.path = path;
    copy.openError = valid() && !copy.valid() ? LastErrno() : openError;
    return copy;
}

bool Folder::HasEntry(const std::string& name) const {
    return valid() && ::GetFileAttributesW(InFolder(*this, name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MayFollowLink(unsigned linkOwner, unsigned folderOwner, unsigned folderMode, unsigned runner) {
    constexpr unsigned kShared = 01000 | 02;  // sticky, and writable by anyone
    return linkOwner == runner || linkOwner == folderOwner || (folderMode & kShared) != kShared;
}

Outcome Source::Look(const std::string& path) {
    // Attributes only: opening for them reads nothing and touches no device.
    Handle handle = OpenPath(LongPath(path), FILE_READ_ATTRIBUTES, kShareAll, FILE_FLAG_BACKUP_SEMANTICS);
    if (!handle.valid()) return LastFailure();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info)) return LastFailure();
    if (Outcome refused = NotRegular(handle.get(), info)) return refused;
    lookedAt_ = IdentityOf(info);
    return {};
}

Outcome Source::Open(const std::string& path) {
    Handle handle = OpenPath(LongPath(path), GENERIC_READ, kShareAll, FILE_FLAG_SEQUENTIAL_SCAN);
    if (!handle.valid()) return LastFailure();
    return TakeIfSame(std::move(handle), lookedAt_, "The file was replaced while it was opened");
}

Outcome Source::Adopt(const Handle& file) {
    Handle copy = file.Duplicate();
    if (!copy.valid()) return LastFailure();
    return Take(std::move(copy));
}

Outcome Source::Take(Handle handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info)) return LastFailure();
    if (Outcome refused = NotRegular(handle.get(), info)) return refused;
    handle_ = std::move(handle);
    size_ = SizeOf(info);
    identity_ = IdentityOf(info);
    return {};
}

long long Source::Read(char* buffer, std::size_t size, int& error) {
    std::size_t got = 0;
    while (got < size) {
        DWORD n = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
        if (!::ReadFile(handle_.get(), buffer + got, ask, &n, nullptr)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            error = LastErrno();
            return -1;
        }
        if (n == 0) break;
        got += n;
    }
    return static_cast<long long>(got);
}

Outcome Source::OpenBelow(const Folder& folder, const std::string& below, bool followLinks, FileIdentity identity,
                          LastFolder& last) {
    const DWORD noFollow = followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
    const std::string::size_type slash = below.rfind('/');
    const std::string inside = slash == std::string::npos ? std::string() : below.substr(0, slash);
    const std::string name = slash == std::string::npos ? below : below.substr(slash + 1);
    std::wstring at = Wide(folder.path);
    if (!inside.empty()) {
        if (last.path != inside || !last.handle.valid()) {
            // Without following links, each folder on the way is opened on
            // its own and must not be a reparse point, so that no link in the
            // middle of the path is followed either. Each stays open, kept
            // where it is, until the next is open.
            Folder here = folder.Duplicate();
            std::string rest = inside;
            while (here.valid() && !rest.empty()) {
                const std::string::size_type cut = followLinks ? std::string::npos : rest.find('/');
                const std::string part = rest.substr(0, cut);
                rest.erase(0, cut == std::string::npos ? rest.size() : cut + 1);
                here = OpenFolderIn(here, part, followLinks);
            }
            if (!here.valid()) return SystemFailure(here.openError);
            last.path = inside;
            last.handle = std::move(here.handle);
        }
        at = FinalPathOf(last.handle.get());
    }
    Handle handle = OpenPath(InFolder(at, name), GENERIC_READ, kShareAll, FILE_FLAG_SEQUENTIAL_SCAN | noFollow);
    if (!handle.valid()) return LastFailure();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!followLinks && ::GetFileInformationByHandle(handle.get(), &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return SystemFailure(ELOOP);
    return TakeIfSame(std::move(handle), identity, "The file was replaced after the folder was read");
}

Outcome ListFolder(const Folder& folder, std::vector<FolderEntry>& entries) {
    WIN32_FIND_DATAW found{};
    HANDLE search =
        ::FindFirstFileExW(InFolder(folder, "*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND ? Outcome() : LastFailure();
    Outcome failed;
    do {
        const std::string name = Narrow(found.cFileName);
        if (name == "." || name == "..") continue;
        FolderEntry entry;
        entry.name = name;
        const DWORD attributes = found.dwFileAttributes;
        entry.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FolderEntry::Kind::Link
                     : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? FolderEntry::Kind::Folder
                                                                 : FolderEntry::Kind::File;
        // The listing gives no file ids: each entry is opened for its
        // attributes, the entry itself and not what a reparse point names.
        Handle opened = OpenPath(InFolder(folder, name), FILE_READ_ATTRIBUTES, kShareAll,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
        BY_HANDLE_FILE_INFORMATION info{};
        if (!opened.valid() || !::GetFileInformationByHandle(opened.get(), &info)) {
            // Gone since it was listed, or a run's temporary file on its way out.
            const DWORD error = ::GetLastError();
            if (IsMissing(error) || error == ERROR_DELETE_PENDING ||
                (error == ERROR_ACCESS_DENIED && IsTemporaryFileName(name)))
                continue;
            failed = LastFailure();
            break;
        }
        if (entry.kind == FolderEntry::Kind::File && ::GetFileType(opened.get()) != FILE_TYPE_DISK)
            entry.kind = FolderEntry::Kind::Other;
        entry.identity = IdentityOf(info);
        entry.size = SizeOf(info);
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(search, &found));
    if (!failed && ::GetLastError() != ERROR_NO_MORE_FILES) failed = LastFailure();
    ::FindClose(search);
    return failed;
}

Folder OpenFolderIn(const Folder& folder, const std::string& name, bool followLinks) {
    Handle opened = OpenPath(InFolder(folder, name), kFolderAccess, kFolderShare,
                             FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT));
    BY_HANDLE_FILE_INFORMATION info{};
    if (opened.valid() && !followLinks && ::GetFileInformationByHandle(opened.get(), &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        Folder refused;
        refused.openError = ELOOP;  // as a link is refused where links are not followed
        return refused;
    }
    return FolderOf(std::move(opened));
}

Outcome LookAt(const std::string& path, FolderEntry& entry) {
    Handle opened = OpenPath(LongPath(path), FILE_READ_ATTRIBUTES, kShareAll, FILE_FLAG_BACKUP_SEMANTICS);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!opened.valid() || !::GetFileInformationByHandle(opened.get(), &info)) return LastFailure();
    const bool disk = ::GetFileType(opened.get()) == FILE_TYPE_DISK;
    entry.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FolderEntry::Kind::Folder
                 : disk                                             ? FolderEntry::Kind::File
                                                                    : FolderEntry::Kind::Other;
    entry.identity = IdentityOf(info);
    entry.size = SizeOf(info);
    if (entry.kind == FolderEntry::Kind::Other) return NotRegular(opened.get(), info);
    return {};
}

Outcome ReadSmallFile(const std::string& path, std::string& bytes) {
    const Handle file = OpenPath(LongPath(path), GENERIC_READ, kShareAll, FILE_FLAG_SEQUENTIAL_SCAN);
    if (!file.valid()) return LastFailure();
    char chunk[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr)) {
            // A pipe's writer that closed its end is the end of the list.
            if (::GetLastError() == ERROR_BROKEN_PIPE || ::GetLastError() == ERROR_HANDLE_EOF) return {};
            return LastFailure();
        }
        if (n == 0) return {};
        bytes.append(chunk, n);
    }
}

bool EntryExists(const std::string& path) {
    return !path.empty() && ::GetFileAttributesW(LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::int64_t FileSizeAt(const std::string& path) {
    if (path.empty()) return -1;
    Handle opened = OpenPath(LongPath(path), FILE_READ_ATTRIBUTES, kShareAll, FILE_FLAG_BACKUP_SEMANTICS);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!opened.valid() || !::GetFileInformationByHandle(opened.get(), &info)) return -1;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : SizeOf(info);
}

std::string TemporaryFolderPath() {
    wchar_t path[MAX_PATH + 2];
    const DWORD length = ::GetTempPathW(MAX_PATH + 2, path);
    std::wstring folder(path, length);
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    return folder.empty() ? std::string(".") : Narrow(folder);
}

Outcome FindDestination(const Folder& folder, const std::string& name, Destination& out) {
    out.folder = folder.Duplicate();
    out.name = name;
    out.exists = false;
    out.regularFile = false;
    if (!out.folder.valid()) return SystemFailure(out.folder.openError);
    // The entry itself: a reparse point is looked at, not followed.
    Handle entry = OpenPath(InFolder(folder, name), FILE_READ_ATTRIBUTES, kShareAll,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!entry.valid()) return IsMissing(::GetLastError()) ? Outcome() : LastFailure();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(entry.get(), &info)) return LastFailure();
    auto found = [&out](HANDLE handle, const BY_HANDLE_FILE_INFORMATION& seen) {
        out.exists = true;
        out.regularFile = !(seen.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
                          ::GetFileType(handle) == FILE_TYPE_DISK;
        out.identity = IdentityOf(seen);
        out.permissions = seen.dwFileAttributes;
    };
    found(entry.get(), info);
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return NotRegular(entry.get(), info);

    // A symbolic link or a junction. Windows folders have no sticky bit: any
    // folder may be one that others can write, so a reparse point is
    // followed only when it belongs to the runner or to the folder's owner,
    // as a link in a shared folder is on Linux. The system then follows it
    // to its end, and the file found there is the destination.
    // Its owner is read through a handle that may read it (the first needed
    // no more than the attributes, which anyone may read).
    const Handle owned = OpenPath(InFolder(folder, name), READ_CONTROL, kShareAll,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!owned.valid() || !OwnedByRunnerOrFolderOwner(owned.get(), folder.handle.get()))
        return OwnFailure("Is a link owned by another user; it is not followed");
    Handle target = OpenPath(InFolder(folder, name), FILE_READ_ATTRIBUTES, kShareAll, FILE_FLAG_BACKUP_SEMANTICS);
    // A link that leads nowhere is itself replaced, as a plain file would be.
    if (!target.valid()) return IsMissing(::GetLastError()) ? Outcome() : LastFailure();
    BY_HANDLE_FILE_INFORMATION reached{};
    if (!::GetFileInformationByHandle(target.get(), &reached)) return LastFailure();
    if (Outcome refused = NotRegular(target.get(), reached)) return refused;
    std::wstring folderPath, finalName;
    SplitFinalPath(FinalPathOf(target.get()), folderPath, finalName);
    Folder reachedFolder = Folder::Open(Narrow(folderPath));
    if (!reachedFolder.valid()) return SystemFailure(reachedFolder.openError);
    out.folder = std::move(reachedFolder);
    out.name = Narrow(finalName);
    found(target.get(), reached);
    return {};
}

bool LeadsToFile(const Folder& folder, const std::string& name, const std::string& path) {
    Destination destination;
    if (FindDestination(folder, name, destination) || !destination.regularFile) return false;
    Handle file = OpenPath(LongPath(path), FILE_READ_ATTRIBUTES, kShareAll, FILE_FLAG_BACKUP_SEMANTICS);
    BY_HANDLE_FILE_INFORMATION info{};
    return file.valid() && ::GetFileInformationByHandle(file.get(), &info) && destination.identity == IdentityOf(info);
}

Outcome MayWrite(const Destination& destination) {
    if (destination.permissions & FILE_ATTRIBUTE_READONLY) return SystemFailure(EACCES);
    // Asking for the right to delete opens nothing for reading or writing, and
    // is what putting a file in place of this one needs. It also tells,
    // before any work, that another program holds the file open.
    Handle probe;
    const std::wstring path = InFolder(destination.folder, destination.name);
    if (!Retrying(
            [&] {
                probe = OpenPath(path, DELETE | FILE_WRITE_DATA, kShareAll, FILE_FLAG_OPEN_REPARSE_POINT);
                return probe.valid();
            },
            ERROR_SHARING_VIOLATION, kBusyPatienceMs))
        return LastFailure();
    return {};
}

bool IsWriteRefusal(const Failure& failure) {
    return failure.SystemError == EACCES || failure.SystemError == EPERM || failure.SystemError == EROFS;
}

}  // namespace quorvex::files
