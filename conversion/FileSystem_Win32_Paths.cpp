// The Win32 file layer's ground: UTF-8 and UTF-16 names, long paths,
// identities, owners and failures.
#include "conversion/FileSystem_Win32.h"

#include <aclapi.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quorvex::files::win32 {

// The first call, with no buffer, only measures; the second fills a string of exactly that many
// UTF-16 units. Empty text returns at once, since a zero-length conversion would fail.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// Two passes as in Wide: measure the UTF-8 bytes, then convert into a string of that size.
std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                          nullptr);
    return narrow;
}

std::wstring LongPath(const std::string& path) {
    std::wstring wide = Wide(path.empty() ? std::string(".") : path);
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    // A path that already has the prefix is taken as it is, with nothing resolved.
    if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    // Resolves ".", ".." and the current folder and drive, which the prefix
    // would pass on unresolved; it takes paths of any length.
    DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    // On failure the path is still returned, with its slashes turned, but without the prefix.
    if (size == 0) return wide;
    std::wstring full(size, L'\0');
    size = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    // The second call returns the length without the null, so the resize drops it.
    full.resize(size);
    if (full.rfind(L"\\\\.\\", 0) == 0) return full;  // a device: no prefix
    // A network path loses its two leading backslashes: "\\server\share\x" becomes
    // "\\?\UNC\server\share\x".
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring InFolder(const std::wstring& folderPath, const std::string& name) {
    std::wstring path = folderPath;
    // A separator is added only when missing, so a root such as "C:\" gives "C:\name", and an
    // empty folder path gives the bare name.
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    std::wstring wide = Wide(name);
    // A relative name below the folder may use '/': "a/b" becomes "...\a\b".
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    return path + wide;
}

std::wstring InFolder(const Folder& folder, const std::string& name) { return InFolder(Wide(folder.path), name); }

Folder FolderOf(Handle handle) {
    Folder folder;
    // Each failure returns a folder with no handle and the reason in openError, which callers such
    // as Source::OpenBelow turn into their failure.
    if (!handle.valid()) {
        folder.openError = LastErrno();
        return folder;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info)) {
        folder.openError = LastErrno();
        return folder;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        folder.openError = ENOTDIR;
        return folder;
    }
    std::wstring path(512, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle.get(), path.data(), static_cast<DWORD>(path.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            folder.openError = LastErrno();
            return folder;
        }
        // A result shorter than the buffer is the path's length; otherwise it is the room needed,
        // and the loop tries again with that much.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length + 1);
    }
    folder.path = Narrow(path);
    // The handle is kept only once its path is read, so a folder has either both or an openError.
    folder.handle = std::move(handle);
    return folder;
}

Handle OpenPath(const std::wstring& path, DWORD access, DWORD share, DWORD flags, DWORD disposition) {
    HANDLE h = ::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    // CreateFileW's failure value becomes a null handle; GetLastError stays as CreateFileW set it.
    return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    // The file index's high word is shifted above the low one: high 1 and low 2 give 0x100000002.
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | static_cast<std::uint64_t>(info.nFileIndexLow)};
}

int LastErrno() {
    const int error = ErrnoOfWindowsError(::GetLastError());
    // A Windows error with no errno of its own becomes EIO.
    return error != 0 ? error : EIO;
}

Failure LastFailure() { return WindowsFailure(::GetLastError()); }

// Either error means nothing is at the name: the file is absent, or a folder on the way to it is.
bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

namespace {

// The owner's SID of an open file or folder, in `storage`; null when it cannot be read.
PSID OwnerOf(HANDLE object, PSECURITY_DESCRIPTOR& storage) {
    // `owner` points into `storage`, so the caller frees `storage` with LocalFree only after it is
    // done with `owner`.
    PSID owner = nullptr;
    storage = nullptr;
    if (::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &storage) != ERROR_SUCCESS)
        return nullptr;
    return owner;
}

}  // namespace

bool OwnedByRunnerOrFolderOwner(HANDLE file, HANDLE folder) {
    PSECURITY_DESCRIPTOR fileStorage = nullptr, folderStorage = nullptr;
    const PSID owner = OwnerOf(file, fileStorage);
    bool allowed = false;
    if (owner) {
        HANDLE token = nullptr;
        if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
            DWORD size = 0;
            ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
            std::vector<char> user(size);
            if (size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size))
                allowed = ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid) != FALSE;
            ::CloseHandle(token);
        }
        // The folder's owner is read only when the runner's own check fails and a folder was
        // given.
        if (!allowed && folder) {
            const PSID folderOwner = OwnerOf(folder, folderStorage);
            allowed = folderOwner && ::EqualSid(owner, folderOwner);
        }
    }
    // Both descriptors are freed last, as the SIDs compared point into them.
    if (fileStorage) ::LocalFree(fileStorage);
    if (folderStorage) ::LocalFree(folderStorage);
    return allowed;
}

bool RenameOpenFile(HANDLE file, const std::wstring& path, bool replace) {
    // The name is a full path: wine resolves a bare name against the current
    // folder and refuses a root folder handle.
    const std::size_t bytes = path.size() * sizeof(wchar_t);
    // FILE_RENAME_INFO ends in a one-character name, so room for the whole name is added. The
    // vector starts zeroed, which leaves a null after the copied name.
    std::vector<char> storage(sizeof(FILE_RENAME_INFO) + bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    // The length is in bytes and does not count the null.
    info->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(info->FileName, path.data(), bytes);
    return ::SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(storage.size())) != FALSE;
}

bool MarkForDeletion(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    // With `remove` false the mark is cleared, so the file stays when its handles close.
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

}  // namespace quorvex::files::win32
