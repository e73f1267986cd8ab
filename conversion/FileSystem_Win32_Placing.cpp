// Putting files in place on Windows. A new file is renamed by its own handle
// (which alone holds the right to delete it) onto its name: a new name only
// while it is free, an existing file replaced in one step. Windows has no
// exchange of two names, so for several files the old ones are kept under
// hidden backup names (second links where the file system has them) until
// all are in place, and a failure puts them back.
#include "conversion/FileSystem_Shared.h"
#include "conversion/FileSystem_Win32.h"

#include <cerrno>
#include <vector>

namespace quorvex::files {

using namespace win32;

namespace {

constexpr std::size_t kNameLimit = 255;

// Why replacing `path` failed with ACCESS_DENIED: a file that another program
// holds open cannot be renamed over, which the user must hear as such.
Failure ReplaceFailure(DWORD error, const std::wstring& path) {
    if (error == ERROR_ACCESS_DENIED) {
        Handle probe = OpenPath(path, DELETE, kShareAll, FILE_FLAG_OPEN_REPARSE_POINT);
        const DWORD why = probe.valid() ? ERROR_SHARING_VIOLATION : ::GetLastError();
        if (why == ERROR_SHARING_VIOLATION)
            return OwnFailure(
                "The file is open in another program, which does not let it be replaced; close it "
                "there and run again. It was left as it was");
    }
    if (IsMissing(error)) return OwnFailure(kDisappeared);
    return WindowsFailure(error);
}

// Whether the file at `path` can be replaced now: a file that another
// program holds open cannot, and is better found before anything is done.
Outcome CanReplace(const std::wstring& path) {
    Handle probe;
    if (Retrying(
            [&] {
                probe = OpenPath(path, DELETE, kShareAll, FILE_FLAG_OPEN_REPARSE_POINT);
                return probe.valid();
            },
            ERROR_SHARING_VIOLATION, kBusyPatienceMs))
        return {};
    const DWORD error = ::GetLastError();
    return ReplaceFailure(error == ERROR_SHARING_VIOLATION ? ERROR_ACCESS_DENIED : error, path);
}

// An old file kept under a hidden name while its replacement goes in: a
// second link (the file is also still at its own name) or, where the file
// system has none, the file moved aside. No handle stays open on it, since
// no file that a handle holds can be renamed over; the folder's lock keeps
// other runs' sweeps away from it meanwhile.
struct Backup {
    std::wstring path;
    bool moved = false;
};

// Keeps the file at `path` under a hidden name beside it.
Outcome KeepBackup(const Destination& destination, Backup& backup) {
    const std::wstring path = InFolder(destination.folder, destination.name);
    std::mt19937 rng = SeededGenerator();
    for (int attempt = 0; attempt < 100; ++attempt) {
        backup.path = InFolder(destination.folder, HiddenName(destination.name, rng, kNameLimit));
        if (Retrying([&] { return ::CreateHardLinkW(backup.path.c_str(), path.c_str(), nullptr) != FALSE; },
                     ERROR_SHARING_VIOLATION, kBusyPatienceMs)) {
            backup.moved = false;
            return {};
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
        if (IsMissing(error)) return OwnFailure(kDisappeared);
        if (!::MoveFileExW(path.c_str(), backup.path.c_str(), MOVEFILE_WRITE_THROUGH))
            return ReplaceFailure(::GetLastError(), path);
        backup.moved = true;
        return {};
    }
    return SystemFailure(EEXIST);
}

// Gets the temporary file ready to go in: no longer marked for deletion, and
// no longer hidden unless the file it replaces was.
bool ReadyToPlace(HANDLE file, unsigned kept) {
    if (!MarkForDeletion(file, false)) return false;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
    return true;
}

}  // namespace

Outcome TemporaryFile::PlaceNew(const std::string& name) {
    if (!ReadyToPlace(handle_.get(), kept_)) return LastFailure();
    if (!RenameOpenFile(handle_.get(), InFolder(*folder_, name), false)) {
        const DWORD error = ::GetLastError();
        MarkForDeletion(handle_.get(), true);
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return OwnFailure(kAppeared);
        return WindowsFailure(error);
    }
    name_.clear();
    return {};
}

Outcome PlaceAll(Placement* placements, std::size_t count, std::size_t& failed) {
    enum class Done { Nothing, Created, Replaced };
    std::vector<Done> done(count, Done::Nothing);
    std::vector<Backup> backups(count);
    const bool several = count > 1;
    for (std::size_t i = 0; i < count; ++i)
        if (placements[i].replace)
            if (Outcome busy =
                    CanReplace(InFolder(placements[i].destination->folder, placements[i].destination->name))) {
                failed = i;
                return busy;
            }
    Outcome failure;
    std::size_t i = 0;
    for (; i < count; ++i) {
        Placement& p = placements[i];
        TemporaryFile& file = *p.file;
        if (!p.replace) {
            if ((failure = file.PlaceNew(p.destination->name))) break;
            done[i] = Done::Created;
            continue;
        }
        const std::wstring path = InFolder(p.destination->folder, p.destination->name);
        if (several && (failure = KeepBackup(*p.destination, backups[i]))) {
            backups[i].path.clear();
            break;
        }
        if (!ReadyToPlace(file.handle_.get(), file.kept_)) {
            failure = LastFailure();
        } else if (!Retrying([&] { return RenameOpenFile(file.handle_.get(), path, true); }, ERROR_ACCESS_DENIED,
                             kBusyPatienceMs)) {
            failure = ReplaceFailure(::GetLastError(), path);
            MarkForDeletion(file.handle_.get(), true);
        }
        if (failure) {
            // The old file is still at its name, or goes back there.
            if (backups[i].moved)
                ::MoveFileExW(backups[i].path.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
            else if (!backups[i].path.empty())
                ::DeleteFileW(backups[i].path.c_str());
            backups[i].path.clear();
            break;
        }
        done[i] = Done::Replaced;
    }
    if (failure) {
        failed = i;
        for (std::size_t j = failed; j-- > 0;) {
            Placement& p = placements[j];
            TemporaryFile& file = *p.file;
            if (done[j] == Done::Created) {
                // Under its name and still open: removed as it closes.
                MarkForDeletion(file.handle_.get(), true);
                file.name_.clear();
                continue;
            }
            if (done[j] != Done::Replaced || backups[j].path.empty()) continue;
            // The new file goes back to its hidden name, the old one back to
            // its own; what cannot go back stays, hidden, rather than be lost.
            const std::wstring path = InFolder(p.destination->folder, p.destination->name);
            if (RenameOpenFile(file.handle_.get(), InFolder(p.destination->folder, file.name_), false) &&
                ::MoveFileExW(backups[j].path.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH))
                backups[j].path.clear();
        }
        return failure;
    }
    for (std::size_t j = 0; j < count; ++j) {
        if (done[j] == Done::Replaced) placements[j].file->Renamed();
        // Placed: its handle goes now, since on Windows it would keep every
        // other run from replacing the file (and from asking whether it may).
        placements[j].file->handle_.Close();
        if (backups[j].path.empty()) continue;
        // The old file's last name: a read-only one would refuse to go.
        ::SetFileAttributesW(backups[j].path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(backups[j].path.c_str());
    }
    return {};
}

Outcome LinkThenUnlink(const Folder& folder, const std::string& from, const std::string& to) {
    if (!::MoveFileExW(InFolder(folder, from).c_str(), InFolder(folder, to).c_str(), MOVEFILE_WRITE_THROUGH))
        return WindowsFailure(::GetLastError());
    return {};
}

}  // namespace quorvex::files
