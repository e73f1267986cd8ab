#include "platform/system/SelfIntegrity.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

static_assert(sizeof(IntegrityMark) == IntegrityMarkSize + 1, "the mark is 16 bytes");

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// An open file that is known to be a regular file; closed on every way out.
class RegularFile {
public:
    RegularFile(const QString& path, int access) {
        // O_NONBLOCK: a FIFO planted where the file should be must not hang the open.
        fd_ = ::open(QFile::encodeName(path).constData(), access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) {
            error_ = SystemText(errno);
            return;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            error_ = SystemText(errno);
        } else if (!S_ISREG(st.st_mode)) {
            error_ = QStringLiteral("not a regular file");
        } else {
            size_ = st.st_size;
        }
    }
    ~RegularFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    int fd() const { return fd_; }
    off_t size() const { return size_; }

private:
    int fd_ = -1;
    off_t size_ = 0;
    QString error_;
};

// Reads exactly `length` bytes at `offset`; false with the reason otherwise.
bool ReadAt(int fd, char* into, std::size_t length, off_t offset, QString& error) {
    while (length > 0) {
        const ssize_t n = ::pread(fd, into, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = SystemText(errno);
            return false;
        }
        if (n == 0) {
            error = QStringLiteral("the file became shorter while it was read");
            return false;
        }
        into += n;
        length -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// The SHA-256 of the file's first `length` bytes; empty with the reason on a failed read.
// Qt's own digest: Qt Core is loaded anyway, and a library of the system's
// (libcrypto, libgcrypt) would want its own loading and global set-up before
// other threads use it, while the check runs beside the application's start.
QByteArray HashPrefix(int fd, off_t length, QString& error) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A block that stays in the processor's cache, not cleared first: a
    // fresh megabyte cost more than the hashing of it.
    constexpr std::size_t kBlock = 64 * 1024;
    const std::unique_ptr<char[]> buffer(new char[kBlock]);
    char* const block = buffer.get();
    for (off_t done = 0; done < length;) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<off_t>(kBlock, length - done));
        if (!ReadAt(fd, block, chunk, done, error)) return {};
        hash.addData(QByteArrayView(block, static_cast<qsizetype>(chunk)));
        done += static_cast<off_t>(chunk);
    }
    return hash.result();
}

// The file's trailer, when it ends with one: the checksum it holds.
struct Trailer {
    bool present = false;
    QByteArray digest;
};

bool ReadTrailer(const RegularFile& file, Trailer& trailer, QString& error) {
    if (file.size() < IntegrityTrailerSize) return true;
    char bytes[IntegrityTrailerSize];
    if (!ReadAt(file.fd(), bytes, sizeof bytes, file.size() - IntegrityTrailerSize, error)) return false;
    trailer.present = std::memcmp(bytes, IntegrityMark, IntegrityMarkSize) == 0;
    if (trailer.present)
        trailer.digest = QByteArray(bytes + IntegrityMarkSize, IntegrityTrailerSize - IntegrityMarkSize);
    return true;
}

IntegrityResult Check(const RegularFile& file) {
    QString error;
    Trailer trailer;
    if (!file.ok()) return {IntegrityStatus::Unreadable, file.error()};
    if (!ReadTrailer(file, trailer, error)) return {IntegrityStatus::Unreadable, error};
    if (!trailer.present) return {IntegrityStatus::MissingTrailer, QStringLiteral("it carries no checksum")};
    const QByteArray digest = HashPrefix(file.fd(), file.size() - IntegrityTrailerSize, error);
    if (digest.isEmpty()) return {IntegrityStatus::Unreadable, error};
    if (digest != trailer.digest)
        return {IntegrityStatus::Mismatch, QStringLiteral("its contents do not match its checksum")};
    return {IntegrityStatus::Ok, {}};
}

}  // namespace

IntegrityResult CheckFileIntegrity(const QString& path) { return Check(RegularFile(path, O_RDONLY)); }

IntegrityResult CheckOwnIntegrity() { return CheckFileIntegrity(QString::fromLatin1(OwnExecutable)); }

SealOutcome SealFile(const QString& path, QString* reason) {
    QString error;
    auto fail = [&](const QString& why) {
        if (reason) *reason = why;
        return SealOutcome::Failed;
    };
    const RegularFile file(path, O_RDWR);
    if (!file.ok()) return fail(file.error());
    Trailer trailer;
    if (!ReadTrailer(file, trailer, error)) return fail(error);
    if (trailer.present) {
        const IntegrityResult existing = Check(file);
        if (existing.ok()) return SealOutcome::AlreadySealed;
        return fail(
            QStringLiteral("it already ends with a checksum trailer that does not match (%1)").arg(existing.reason));
    }
    const QByteArray digest = HashPrefix(file.fd(), file.size(), error);
    if (digest.isEmpty()) return fail(error);
    const QByteArray appended = QByteArray(IntegrityMark, IntegrityMarkSize) + digest;
    off_t at = file.size();
    for (qsizetype written = 0; written < appended.size();) {
        const ssize_t n = ::pwrite(file.fd(), appended.constData() + written,
                                   static_cast<std::size_t>(appended.size() - written), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const QString why = n < 0 ? SystemText(errno) : QStringLiteral("nothing could be written");
            // Leave no partial trailer behind: the file must read as unsealed, not as damaged.
            if (::ftruncate(file.fd(), file.size()) != 0)
                return fail(why + QStringLiteral("; a partial trailer remains"));
            return fail(why);
        }
        written += n;
        at += n;
    }
    return SealOutcome::Sealed;
}

}  // namespace quorvex
