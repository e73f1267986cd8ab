// Writing files on Windows: temporary files beside their destinations, the
// strays of runs that died, the folder's lock, reading what is on disk.
//
// Windows has no files without a name. A temporary file is a hidden file
// ".NAME.quorvex-XXXXXXXX" that is marked for deletion from its creation
// until the moment it is put in place: when the process dies, however it
// dies, the system removes it. Its handle does not share the right to
// delete, so no other run can remove or rename it while it lives.
#include "conversion/FileSystem_Shared.h"
#include "conversion/FileSystem_Win32.h"

#include <sddl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace quorvex::files {

using namespace win32;

namespace {

// The longest name Windows allows, in bytes of UTF-8 it is at least that.
constexpr std::size_t kNameLimit = 255;

}  // namespace

Outcome TemporaryFile::Create(const Folder& folder, const std::string& base, bool /*namedOnly: always named here*/) {
    Discard();
    folder_ = &folder;
    base_ = base;
    kept_ = 0;
    std::mt19937 rng = SeededGenerator();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = HiddenName(base, rng, kNameLimit);
        Handle file = OpenPath(InFolder(folder, name), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                               FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, CREATE_NEW);
        if (!file.valid()) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return WindowsFailure(error);
        }
        // Where the file system cannot mark it, the file stays a stray if the
        // process dies; the next run's sweep removes it.
        MarkForDeletion(file.get(), true);
        handle_ = std::move(file);
        name_ = std::move(name);
        return {};
    }
    return SystemFailure(EEXIST);
}

Outcome TemporaryFile::KeepPermissions(const Destination& replaced) {
    // The access rights come from the folder, as for any new file; the
    // attributes that a user sets (hidden, system, not indexed) are kept.
    kept_ = replaced.permissions & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    return {};
}

void TemporaryFile::Reserve(std::int64_t) {
    // Windows grows a file written in large pieces well enough; the call that
    // reserves room (FileAllocationInfo) fails under wine.
}

Outcome TemporaryFile::Write(const char* data, std::size_t size) {
    while (size > 0) {
        DWORD written = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!::WriteFile(handle_.get(), data, ask, &written, nullptr)) return LastFailure();
        data += written;
        size -= written;
    }
    return {};
}

Outcome TemporaryFile::Flush() {
    if (!::FlushFileBuffers(handle_.get())) return LastFailure();
    return {};
}

Outcome TemporaryFile::Rewind() {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN)) return LastFailure();
    return {};
}

std::int64_t TemporaryFile::Size() const {
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(handle_.get(), &size) ? static_cast<std::int64_t>(size.QuadPart) : -1;
}

Outcome TemporaryFile::GiveName() { return {}; }

void TemporaryFile::Discard() {
    // Still under its hidden name: marked again (placing unmarks it), so
    // that closing the handle removes it.
    if (!name_.empty() && handle_.valid()) MarkForDeletion(handle_.get(), true);
    name_.clear();
    handle_.Close();
}

int RemoveStrayFiles(const Folder& folder) {
    // Under the folder's lock: while a run puts its files in place, the old
    // files it keeps for a moment under hidden names are no strays. A busy
    // folder is swept by a later run.
    FolderLock lock;
    if (lock.Take(
            folder, [] {}, 0))
        return 0;
    WIN32_FIND_DATAW found{};
    HANDLE search =
        ::FindFirstFileExW(InFolder(folder, ".*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int removed = 0;
    do {
        const std::string name = Narrow(found.cFileName);
        if (!IsTemporaryFileName(name)) continue;
        // The right to delete is refused while a living run holds the file
        // (its handle does not share it), and the open takes the entry
        // itself, never what a reparse point names.
        Handle file = OpenPath(InFolder(folder, name), DELETE | FILE_READ_ATTRIBUTES | READ_CONTROL,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_FLAG_OPEN_REPARSE_POINT);
        if (!file.valid()) continue;
        BY_HANDLE_FILE_INFORMATION info{};
        // A folder, a link, a file with other names or another user's file is never ours.
        if (!::GetFileInformationByHandle(file.get(), &info) || info.nNumberOfLinks != 1 ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            ::GetFileType(file.get()) != FILE_TYPE_DISK || !OwnedByRunnerOrFolderOwner(file.get(), nullptr))
            continue;
        if (MarkForDeletion(file.get(), true)) ++removed;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return removed;
}

Outcome Comparison::Open(const Destination& destination, bool lineEndsAlike) {
    Reset(lineEndsAlike);
    if (!destination.exists) return {};
    if (!destination.regularFile) return OwnFailure("Is not a regular file");
    // Shared in every way, so that reading it never keeps another program
    // from its work; closed before anything is put in its place.
    file_ = OpenPath(InFolder(destination.folder, destination.name), GENERIC_READ, kShareAll,
                     FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!file_.valid()) return IsMissing(::GetLastError()) ? Outcome() : LastFailure();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file_.get(), &info)) return LastFailure();
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        ::GetFileType(file_.get()) != FILE_TYPE_DISK)
        return OwnFailure("Is not a regular file");
    return {};
}

long long ReadSome(const Handle& file, char* buffer, std::size_t size, int& error) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), buffer, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &n, nullptr)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
        error = LastErrno();
        return -1;
    }
    return n;
}

FolderLock::~FolderLock() {
    // The mutex stays owned until released; closing the handle alone would
    // leave it owned until the thread ends.
    if (folder_.valid()) ::ReleaseMutex(folder_.get());
}

Outcome FolderLock::Take(const Folder& folder, const std::function<void()>& waiting, int patienceMs) {
    // A lock that leaves no file behind: a mutex named after the folder's
    // identity, which the system releases when its owner dies.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder.valid() || !::GetFileInformationByHandle(folder.handle.get(), &info)) return {};
    const FileIdentity identity = IdentityOf(info);
    wchar_t name[96];
    std::swprintf(name, sizeof name / sizeof name[0], L"Global\\quorvex-folder-%016llx-%016llx",
                  static_cast<unsigned long long>(identity.device), static_cast<unsigned long long>(identity.number));
    // Open to every user's runs, as a lock on the folder is on Linux: by
    // default only its creator could wait for it.
    SECURITY_ATTRIBUTES open{sizeof open, nullptr, FALSE};
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;0x00100001;;;WD)", SDDL_REVISION_1,
                                                           &open.lpSecurityDescriptor, nullptr);
    Handle mutex(::CreateMutexW(open.lpSecurityDescriptor ? &open : nullptr, FALSE, name));
    if (open.lpSecurityDescriptor) ::LocalFree(open.lpSecurityDescriptor);
    if (!mutex.valid()) {
        // As a folder that cannot be opened for reading is not locked on Linux.
        if (::GetLastError() == ERROR_ACCESS_DENIED) return {};
        return LastFailure();
    }
    for (int waited = 0;; waited += 10) {
        const DWORD got = ::WaitForSingleObject(mutex.get(), 0);
        // An abandoned mutex was held by a run that died: it is this run's now.
        if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
            folder_ = std::move(mutex);
            return {};
        }
        if (got == WAIT_FAILED) return LastFailure();
        if (waited >= patienceMs)
            return OwnFailure("Another run kept the folder locked for " + std::to_string(patienceMs / 1000) +
                              " seconds; nothing was replaced");
        waiting();
        ::Sleep(10);
    }
}

}  // namespace quorvex::files
