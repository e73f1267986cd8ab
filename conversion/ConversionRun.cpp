#include "conversion/ConversionRun.h"

#include "conversion/PascalUnitFormat.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

constexpr std::size_t kBlockSize = 32768;
constexpr std::size_t kLinesPerBlock = kBlockSize / kBytesPerLine;

// Closes the descriptor it holds when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Close(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Returns 0 or the error number the close reported.
    int Close() {
        if (fd_ < 0) return 0;
        int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// The new unit is written to a fresh file beside the target and renamed over
// it only when complete; until then the temporary file is removed on every
// way out, so a failure never leaves a half-written target behind.
class TemporaryTarget {
public:
    TemporaryTarget() = default;
    TemporaryTarget(const TemporaryTarget&) = delete;
    TemporaryTarget& operator=(const TemporaryTarget&) = delete;
    ~TemporaryTarget() { Discard(); }

    // Creates the file in the folder of `destination`; returns 0 or an error number.
    int Create(const std::string& destination) {
        std::string::size_type slash = destination.rfind('/');
        std::string dir = slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
        std::string base = slash == std::string::npos ? destination : destination.substr(slash + 1);
        static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::random_device seed;
        std::mt19937 rng(seed() ^ static_cast<unsigned>(::getpid()));
        std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = dir + "." + base + ".";
            for (int i = 0; i < 8; ++i) name += kChars[pick(rng)];
            // 0666 lets the umask decide, as for any new file of the user's.
            int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd >= 0) {
                path_ = std::move(name);
                fd_ = fd;
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }

    int fd() const { return fd_; }

    // Makes the file the destination; returns 0 or an error number.
    int Commit(const std::string& destination, bool flushFirst) {
        if (flushFirst && ::fsync(fd_) != 0) return errno;
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return errno;
        if (::rename(path_.c_str(), destination.c_str()) != 0) return errno;
        path_.clear();
        return 0;
    }

    void Discard() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (!path_.empty()) {
            ::unlink(path_.c_str());
            path_.clear();
        }
    }

private:
    std::string path_;
    int fd_ = -1;
};

// Reads until the buffer is full or the file ends, so that every block but
// the last yields whole 16-byte lines. Returns the count or -1 with errno set.
ssize_t ReadBlock(int fd, unsigned char* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Returns 0 or the error number of the failed write.
int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int Percentage(std::int64_t done, std::int64_t total) {
    if (total <= 0 || done <= 0) return 0;
    if (done >= total) return 100;
    return static_cast<int>(static_cast<__int128>(done) * 100 / total);
}

std::string WithReason(const std::string& path, const std::string& reason) { return path + "\r\r" + reason; }

// Where the unit really goes: a link to an existing file is followed, so the
// user's link survives and the file it points at receives the unit.
std::string ResolveDestination(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return target;
}

}  // namespace

std::string SystemErrorText(int errorNumber) {
    char buffer[256];
    std::string text = ::strerror_r(errorNumber, buffer, sizeof buffer);
    if (text.size() > 255) text.resize(255);
    while (!text.empty()) {
        unsigned char c = static_cast<unsigned char>(text.back());
        if (c == ' ' || c == '.' || c < 0x20 || c == 0x7F)
            text.pop_back();
        else
            break;
    }
    return text;
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

std::int64_t FileSize64(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
    return S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
}

ConversionResult RunConversion(ConversionState& state, ConversionHost& host, const std::string& unitName) {
    ConversionResult result;

    // The name becomes part of a path and a Pascal identifier: check it before
    // anything is opened.
    if (UnitNameProblem problem = CheckUnitName(unitName); problem != UnitNameProblem::Valid) {
        host.ShowError(UnitNameErrorText(unitName, problem));
        return result;
    }

    state.TargetFile = state.TargetDir;
    if (!state.TargetFile.empty() && state.TargetFile.back() != '/') state.TargetFile += '/';
    state.TargetFile += unitName + ".pas";

    if (PathExists(state.TargetFile)) {
        host.PlaySound("KavoBeep");
        if (!host.AskYesNo(state.TargetFile + "\r\rFile exist. Overwrite?")) {
            result.Status = ConversionStatus::Declined;
            return result;
        }
    }

    FileDescriptor source(::open(state.SourceFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!source.valid()) {
        host.ShowError(WithReason(state.SourceFile, SystemErrorText(errno)));
        return result;
    }
    struct stat sourceStat {};
    if (::fstat(source.get(), &sourceStat) != 0 || S_ISDIR(sourceStat.st_mode)) {
        int error = S_ISDIR(sourceStat.st_mode) ? EISDIR : errno;
        source.Close();
        host.ShowError(WithReason(state.SourceFile, SystemErrorText(error)));
        return result;
    }
    // The size declared in the unit is the one the file has now; a file that
    // changes while it is read makes the run fail rather than lie.
    const std::int64_t declaredSize = static_cast<std::int64_t>(sourceStat.st_size);
    ::posix_fadvise(source.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    // The create step: refuse what the target cannot be, without touching it.
    const std::string destination = ResolveDestination(state.TargetFile);
    struct stat targetStat {};
    const bool replacing = ::stat(destination.c_str(), &targetStat) == 0;
    auto createFailed = [&](const std::string& reason) {
        source.Close();
        host.ShowError(WithReason(state.TargetFile, reason));
        return result;
    };
    if (replacing) {
        if (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino)
            return createFailed("The target is the source file itself");
        // Opening for writing (without truncating) asks the system whether the
        // target may be replaced: a folder, a read-only file or a busy program
        // gives its own error here.
        int probe = ::open(destination.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (probe < 0) return createFailed(SystemErrorText(errno));
        ::close(probe);
    }
    TemporaryTarget target;
    if (int error = target.Create(destination); error != 0) return createFailed(SystemErrorText(error));
    if (replacing) ::fchmod(target.fd(), targetStat.st_mode & 07777);

    host.BeginWork();
    state.Busy = true;
    // Runs on every way out of the working state, an exception included.
    auto cleanUp = [&] {
        state.Busy = false;
        source.Close();
        target.Discard();
        host.EndWork();
    };
    std::string failure;  // the message to show; empty while all goes well
    try {
        auto writeOut = [&](const char* data, std::size_t size) {
            if (int error = WriteAll(target.fd(), data, size); error != 0)
                failure = WithReason(state.TargetFile, SystemErrorText(error));
            return failure.empty();
        };
        const std::string changedSize = WithReason(
            state.SourceFile,
            "The file changed while it was read; it had " + std::to_string(declaredSize) + " bytes when it was opened");

        std::vector<unsigned char> buffer(kBlockSize);
        std::vector<char> output(kLinesPerBlock * kMaxDataLineLength);
        const std::string header = UnitHeader(unitName, state.SourceFile, declaredSize);
        writeOut(header.data(), header.size());

        std::int64_t counted = 0;  // advances by 16 per line and drives the last comma
        std::int64_t total = 0;    // bytes actually read
        while (failure.empty()) {
            ssize_t got = ReadBlock(source.get(), buffer.data(), buffer.size());
            if (got < 0) {
                failure = WithReason(state.SourceFile, SystemErrorText(errno));
                break;
            }
            if (got == 0) {
                if (total != declaredSize) failure = changedSize;
                break;
            }
            total += got;
            if (total > declaredSize) {
                failure = changedSize;
                break;
            }
            const std::size_t count = static_cast<std::size_t>(got);
            char* out = output.data();
            for (std::size_t offset = 0; offset < count; offset += kBytesPerLine) {
                counted += static_cast<std::int64_t>(kBytesPerLine);
                std::size_t onLine = std::min(kBytesPerLine, count - offset);
                out += FormatDataLine(buffer.data() + offset, onLine, counted >= declaredSize, out);
                host.ShowProgress(Percentage(counted, declaredSize));
                host.ProcessMessages();
            }
            writeOut(output.data(), static_cast<std::size_t>(out - output.data()));
        }
        if (failure.empty() && writeOut(kUnitFooter.data(), kUnitFooter.size())) {
            source.Close();
            // Flushed before the rename when an existing file is replaced, so a
            // crash cannot leave the user with neither the old unit nor the new.
            if (int error = target.Commit(destination, replacing); error != 0)
                failure = WithReason(state.TargetFile, SystemErrorText(error));
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();

    if (!failure.empty()) {
        host.ShowError(failure);
        return result;
    }
    result.Status = ConversionStatus::Done;
    result.DataSize = declaredSize;
    return result;
}

}  // namespace quorvex
