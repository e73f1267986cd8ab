// What the Win32 file layer's files share: names as Windows wants them,
// identities, owners and the mapping of failures.
#pragma once

#include "conversion/FileSystem.h"

#include <windows.h>

#include <string>

namespace quorvex::files::win32 {

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);

// `path` (UTF-8, relative or absolute, '/' or '\\') as an absolute path with
// the "\\?\" prefix, which lifts the length limit and passes every name to
// the file system as it is. Empty: the current folder.
std::wstring LongPath(const std::string& path);

// The entry `name` of `folder`, by the folder's final path.
std::wstring InFolder(const Folder& folder, const std::string& name);
// The same for a path given in UTF-16 already.
std::wstring InFolder(const std::wstring& folderPath, const std::string& name);

// A folder from an open directory handle: its final path read from the handle.
Folder FolderOf(Handle handle);

// Opens `path`; invalid on failure, with GetLastError set.
Handle OpenPath(const std::wstring& path, DWORD access, DWORD share, DWORD flags, DWORD disposition = OPEN_EXISTING);

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info);

// The errno value for the last Win32 error, EIO where none fits.
int LastErrno();
// The failure for the last Win32 error.
Failure LastFailure();

// Whether the error means that nothing is at the name.
bool IsMissing(DWORD error);

// Whether the owner of `file` is the user running this program, or (when
// `folder` is given) the owner of that folder: a reparse point is followed
// only then. False when an owner cannot be read.
bool OwnedByRunnerOrFolderOwner(HANDLE file, HANDLE folder);

// Gives the open file `file` the name `path`, replacing an existing file only with `replace`.
bool RenameOpenFile(HANDLE file, const std::wstring& path, bool replace);

// Runs `attempt` (a call that returns false with GetLastError set) again
// while it fails with `busy` (another handle has the file open: a sharing
// violation for an open, ERROR_ACCESS_DENIED for a rename over it), for up to
// `patienceMs`: another run looks at a file for a moment (finding it, asking
// whether it may be written), and no file that a handle holds can be renamed
// over meanwhile. An editor's hold outlasts it.
template <typename Attempt>
bool Retrying(Attempt attempt, DWORD busy, int patienceMs) {
    for (int waited = 0;; waited += 10) {
        if (attempt()) return true;
        const DWORD error = ::GetLastError();
        if (error != busy || waited >= patienceMs) return false;
        ::Sleep(10);
        ::SetLastError(error);
    }
}

// How long a run waits out other handles on a file it replaces.
constexpr int kBusyPatienceMs = 2000;

// Marks the open file for deletion when its last handle closes, or unmarks it.
bool MarkForDeletion(HANDLE file, bool remove);

}  // namespace quorvex::files::win32
