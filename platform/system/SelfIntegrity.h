// The executable's own checksum: after linking, a trailer is appended that
// holds the SHA-256 of every byte before it; at start the program checks it.
#pragma once

#include <QString>

namespace quorvex {

enum class IntegrityStatus {
    Ok,              // the trailer's checksum matches the bytes before it
    MissingTrailer,  // the file does not end with a checksum trailer
    Mismatch,        // the bytes before the trailer, or the checksum itself, have changed
    Unreadable,      // the file could not be opened or read to its end
};

struct IntegrityResult {
    IntegrityStatus status = IntegrityStatus::Unreadable;
    QString reason;  // for the user: what is wrong, with the system's own text where it has one
    bool ok() const { return status == IntegrityStatus::Ok; }
};

// The trailer: this 16-byte mark, then the 32-byte SHA-256 of everything before the mark.
inline constexpr char IntegrityMark[] = "QUORVEX:SHA-256:";
inline constexpr int IntegrityMarkSize = 16;
inline constexpr int IntegrityTrailerSize = IntegrityMarkSize + 32;

// Checks the file at `path`. Anything but a regular file (a FIFO, a device, a
// folder) is unreadable; nothing is opened for writing.
IntegrityResult CheckFileIntegrity(const QString& path);

// Checks the running executable through /proc/self/exe, which still names the
// started file when it has been replaced or removed on disk since.
inline constexpr const char* OwnExecutable = "/proc/self/exe";
IntegrityResult CheckOwnIntegrity();

enum class SealOutcome {
    Sealed,         // the trailer was appended
    AlreadySealed,  // the file already ends with a valid trailer; it is left as it is
    Failed,         // nothing usable was written; see the reason
};

// Appends the trailer to a freshly linked executable. A file that already
// carries a trailer is never given a second one: a valid trailer is kept, a
// damaged one is refused, so a resealed copy cannot hide a change.
SealOutcome SealFile(const QString& path, QString* reason = nullptr);

}  // namespace quorvex
