/*
 * Builds the Failure values of a run and their texts. System failures carry the error number and
 * its text, the run's own failures carry 0, and Concerning swaps the subject while keeping both.
 * System texts are cut to at most 255 characters, with trailing spaces, full stops and control
 * characters stripped. On Windows a Win32 code first gets the run's own words for faults only
 * Windows has, then the errno text of a matching fault, and only otherwise the system's own
 * message.
 */
#include "conversion/Failure.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quorvex {

Failure SystemFailure(int error, std::string subject) {
    return Failure{std::move(subject), SystemErrorText(error), error};
}

Failure OwnFailure(std::string reason, std::string subject) {
    return Failure{std::move(subject), std::move(reason), 0};
}

Failure Concerning(Failure failure, std::string subject) {
    failure.Subject = std::move(subject);
    return failure;
}

std::string BoxText(const Failure& failure) {
    // With no subject the box shows the reason alone; otherwise "a.bin" and "Permission denied"
    // become "a.bin\r\rPermission denied".
    return failure.Subject.empty() ? failure.Reason : failure.Subject + "\r\r" + failure.Reason;
}

namespace {

#ifdef _WIN32
// The C library of Windows words some errors otherwise and knows nothing of
// the POSIX numbers past the first forty: the texts a Linux user reads.
const char* LinuxText(int error) {
    // Numbers not listed give nullptr, and SystemErrorText then falls back to the C library's
    // strerror.
    switch (error) {
        case EPERM: return "Operation not permitted";
        case ENOENT: return "No such file or directory";
        case EINTR: return "Interrupted system call";
        case EIO: return "Input/output error";
        case ENXIO: return "No such device or address";
        case EBADF: return "Bad file descriptor";
        case EAGAIN: return "Resource temporarily unavailable";
        case ENOMEM: return "Cannot allocate memory";
        case EACCES: return "Permission denied";
        case EBUSY: return "Device or resource busy";
        case EEXIST: return "File exists";
        case EXDEV: return "Invalid cross-device link";
        case ENODEV: return "No such device";
        case ENOTDIR: return "Not a directory";
        case EISDIR: return "Is a directory";
        case EINVAL: return "Invalid argument";
        case EMFILE: return "Too many open files";
        case EFBIG: return "File too large";
        case ENOSPC: return "No space left on device";
        case ESPIPE: return "Illegal seek";
        case EROFS: return "Read-only file system";
        case EPIPE: return "Broken pipe";
        case ENAMETOOLONG: return "File name too long";
        case ENOTEMPTY: return "Directory not empty";
        case EILSEQ: return "Invalid or incomplete multibyte or wide character";
        case ELOOP: return "Too many levels of symbolic links";
        case EOPNOTSUPP: return "Operation not supported";
        case EWOULDBLOCK: return "Resource temporarily unavailable";
        case ETIMEDOUT: return "Connection timed out";
        default: return nullptr;
    }
}
#endif

}  // namespace

std::string SystemErrorText(int errorNumber) {
#ifdef _WIN32
    const char* known = LinuxText(errorNumber);
    std::string text = known ? known : std::strerror(errorNumber);
#else
    char buffer[256];
    // The GNU form of strerror_r returns a char pointer, which may point to buffer or to a static
    // text; either way it is copied into the string.
    std::string text = ::strerror_r(errorNumber, buffer, sizeof buffer);
#endif
    // The text is cut before it is trimmed, so the loop below removes the trailing characters of
    // the shortened text.
    if (text.size() > 255) text.resize(255);
    // Strips spaces, full stops, control characters and DEL from the end, so "Permission
    // denied.\n" becomes "Permission denied"; a text made only of these ends up empty.
    while (!text.empty()) {
        unsigned char c = static_cast<unsigned char>(text.back());
        if (c == ' ' || c == '.' || c < 0x20 || c == 0x7F)
            text.pop_back();
        else
            break;
    }
    return text;
}

#ifdef _WIN32
int ErrnoOfWindowsError(unsigned long code) {
    // Any code not listed gives 0, which tells WindowsFailure to ask the system for a message
    // instead.
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_CANNOT_MAKE:
        case ERROR_NETWORK_ACCESS_DENIED: return EACCES;
        case ERROR_PRIVILEGE_NOT_HELD: return EPERM;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_INVALID_PARAMETER:
        case ERROR_NEGATIVE_SEEK: return EINVAL;
        case ERROR_NOT_SUPPORTED:
        case ERROR_CALL_NOT_IMPLEMENTED: return EOPNOTSUPP;
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_IO_DEVICE: return EIO;
        case ERROR_BUSY: return EBUSY;
        case ERROR_NO_UNICODE_TRANSLATION: return EILSEQ;
        default: return 0;
    }
}

Failure WindowsFailure(unsigned long code, std::string subject) {
    // These codes are checked before the errno mapping, so they keep the run's own words and a
    // SystemError of 0.
    switch (code) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return OwnFailure(
                "The file is open in another program, which does not let it be replaced; close it there "
                "and run again",
                std::move(subject));
        case ERROR_LOCK_VIOLATION:
            return OwnFailure("Another program has locked a part of the file", std::move(subject));
        case ERROR_DELETE_PENDING:
            return OwnFailure("The file is being deleted by another program", std::move(subject));
        case ERROR_INVALID_NAME: return OwnFailure("The name is not allowed on Windows", std::move(subject));
        default: break;
    }
    if (const int error = ErrnoOfWindowsError(code)) return SystemFailure(error, std::move(subject));
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // text, hence the cast of that pointer's address; length counts wide characters and is 0 on
    // failure.
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason;
    if (length > 0) {
        // The first call measures the UTF-8 length and the second fills the resized string; a
        // failed conversion gives 0 bytes and so an empty reason.
        const int bytes =
            ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        reason.resize(static_cast<std::size_t>(bytes));
        ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), reason.data(), bytes, nullptr, nullptr);
    }
    // The buffer that FormatMessageW allocated is released with LocalFree.
    if (text) ::LocalFree(text);
    // Trailing full stops, spaces and control characters, such as a message's closing ".\r\n", are
    // trimmed.
    while (!reason.empty() && (reason.back() == '.' || static_cast<unsigned char>(reason.back()) <= ' '))
        reason.pop_back();
    // When no message comes back, the code itself is shown, for example "Windows error 1234".
    if (reason.empty()) reason = "Windows error " + std::to_string(code);
    return OwnFailure(std::move(reason), std::move(subject));
}
#endif

}  // namespace quorvex
