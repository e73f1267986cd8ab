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

// Marks the open file for deletion when its last handle closes, or unmarks it.
bool MarkForDeletion(HANDLE file, bool remove);

}  // namespace quorvex::files::win32
