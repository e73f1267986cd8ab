#include "platform/system/SelfIntegrity.h"
#include "platform/system/LibrarySymbols.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <gcrypt.h>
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

// libgcrypt's digest functions, from the library opened at the first check.
// The program's own libraries (the session bus's, through the system
// manager's client library) have loaded it before main on this system, so
// opening it costs no loading, where libcrypto's loading and set-up cost
// the start several milliseconds on the thread that checks, while the main
// thread made the application. Opened rather than linked, it is only loaded
// where that is not so, and only when the check runs.
struct Digests {
    decltype(&gcry_md_open) open = nullptr;
    decltype(&gcry_md_write) write = nullptr;
    decltype(&gcry_md_read) read = nullptr;
    decltype(&gcry_md_close) close = nullptr;
    QString error;  // why they are missing; empty when all are there
};

// The library's soname carries its ABI's number, 20 since 1.6.
constexpr const char* kLibgcrypt = "libgcrypt.so.20";

const Digests& Libgcrypt() {
    static const Digests digests = [] {
        Digests d;
        void* library = ::dlopen(kLibgcrypt, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            d.error = QStringLiteral("%1 could not be loaded").arg(QLatin1String(kLibgcrypt));
            return d;
        }
        decltype(&gcry_check_version) checkVersion = nullptr;
        decltype(&gcry_control) control = nullptr;
        FindSymbol(library, "gcry_check_version", checkVersion);
        FindSymbol(library, "gcry_control", control);
        FindSymbol(library, "gcry_md_open", d.open);
        FindSymbol(library, "gcry_md_write", d.write);
        FindSymbol(library, "gcry_md_read", d.read);
        FindSymbol(library, "gcry_md_close", d.close);
        // The library is set up once, by the program, before its first use:
        // the version check is its initialisation. Nothing else here uses it.
        if (!checkVersion || !control || !d.open || !d.write || !d.read || !d.close || !checkVersion(nullptr))
            d.error = QStringLiteral("%1 lacks the digest functions").arg(QLatin1String(kLibgcrypt));
        else
            control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return d;
    }();
    return digests;
}

// The SHA-256 of the file's first `length` bytes; empty with the reason on a failed read.
// libgcrypt's digest uses the processor's SHA instructions where it has them,
// several times faster than a portable one: the check runs at every start.
QByteArray HashPrefix(int fd, off_t length, QString& error) {
    const Digests& crypto = Libgcrypt();
    if (!crypto.error.isEmpty()) {
        error = QStringLiteral("the checksum could not be computed: ") + crypto.error;
        return {};
    }
    gcry_md_hd_t handle = nullptr;
    if (crypto.open(&handle, GCRY_MD_SHA256, 0) != 0 || !handle) {
        error = QStringLiteral("the checksum could not be computed");
        return {};
    }
    const std::unique_ptr<gcry_md_handle, decltype(crypto.close)> context(handle, crypto.close);
    // A block that stays in the processor's cache, not cleared first: a
    // fresh megabyte cost more than the hashing of it.
    constexpr std::size_t kBlock = 64 * 1024;
    const std::unique_ptr<char[]> buffer(new char[kBlock]);
    char* const block = buffer.get();
    for (off_t done = 0; done < length;) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<off_t>(kBlock, length - done));
        if (!ReadAt(fd, block, chunk, done, error)) return {};
        crypto.write(handle, block, chunk);
        done += static_cast<off_t>(chunk);
    }
    const unsigned char* digest = crypto.read(handle, GCRY_MD_SHA256);
    if (!digest) {
        error = QStringLiteral("the checksum could not be computed");
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(digest), 32);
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
    if (trailer.present) trailer.digest = QByteArray(bytes + IntegrityMarkSize, IntegrityTrailerSize - IntegrityMarkSize);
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
        return fail(QStringLiteral("it already ends with a checksum trailer that does not match (%1)")
                        .arg(existing.reason));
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
            if (::ftruncate(file.fd(), file.size()) != 0) return fail(why + QStringLiteral("; a partial trailer remains"));
            return fail(why);
        }
        written += n;
        at += n;
    }
    return SealOutcome::Sealed;
}

}  // namespace quorvex
