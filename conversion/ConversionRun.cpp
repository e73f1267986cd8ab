#include "conversion/ConversionRun.h"

#include "conversion/ConversionRun_Files.h"
#include "conversion/PascalUnitFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

constexpr std::size_t kBlockSize = 32768;
constexpr std::size_t kLinesPerBlock = kBlockSize / kBytesPerLine;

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

// The percentage of every line, divided out only when it changes: a run of
// 64 MiB has four million lines and a hundred different percentages.
class ProgressFigure {
public:
    explicit ProgressFigure(std::int64_t total) : total_(total) { advance(0); }
    int at(std::int64_t done) {
        if (done >= next_) advance(done);
        return percent_;
    }

private:
    void advance(std::int64_t done) {
        percent_ = Percentage(done, total_);
        // The first count that gives a higher percentage: ceil((p + 1) * total / 100).
        next_ = percent_ >= 100 || total_ <= 0
                    ? std::numeric_limits<std::int64_t>::max()
                    : static_cast<std::int64_t>((static_cast<__int128>(percent_ + 1) * total_ + 99) / 100);
    }
    std::int64_t total_;
    std::int64_t next_ = 0;
    int percent_ = 0;
};

std::string WithReason(const std::string& path, const std::string& reason) { return path + "\r\r" + reason; }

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
    const std::string entryName = unitName + ".pas";
    state.TargetFile += entryName;

    // Every step on the target works from this descriptor of its folder: a
    // folder renamed during the run neither redirects the unit nor strands
    // the temporary file, and a long path counts only once.
    files::FileDescriptor folder(
        ::open(state.TargetDir.empty() ? "." : state.TargetDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const int folderError = folder.valid() ? 0 : errno;

    struct stat existing {};
    const bool existed = folder.valid()
                             ? ::fstatat(folder.get(), entryName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0
                             : PathExists(state.TargetFile);
    const std::string itself = "The target is the source file itself";
    if (existed && files::IsSameFile(folder, entryName, state.SourceFile)) {
        host.ShowError(WithReason(state.TargetFile, itself));
        return result;
    }
    if (existed) {
        host.PlaySound("KavoBeep");
        if (!host.AskYesNo(state.TargetFile + "\r\rFile exist. Overwrite?")) {
            result.Status = ConversionStatus::Declined;
            return result;
        }
    }
    // Consent to replace is given here or never: without it the unit may only
    // be created, and a file that appears during the run is kept.
    const bool consent = existed;

    files::FileDescriptor source;
    struct stat sourceStat {};
    {
        struct stat checked {};
        std::string reason = files::CheckSource(state.SourceFile, checked);
        if (reason.empty()) reason = files::OpenCheckedSource(state.SourceFile, checked, source, sourceStat);
        if (!reason.empty()) {
            source.Close();
            host.ShowError(WithReason(state.SourceFile, reason));
            return result;
        }
    }
    // The size declared in the unit is the one the file has now; a file that
    // changes while it is read makes the run fail rather than lie.
    const std::int64_t declaredSize = static_cast<std::int64_t>(sourceStat.st_size);
    ::posix_fadvise(source.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    // The create step: refuse what the target cannot be, without opening it.
    const std::string appeared = "The file appeared during the run; it was not replaced";
    files::Destination destination;
    files::TemporaryTarget target;  // after the destination, whose folder it uses
    auto createFailed = [&](const std::string& reason) {
        source.Close();
        target.Discard();
        host.ShowError(WithReason(state.TargetFile, reason));
        return result;
    };
    if (!folder.valid()) return createFailed(SystemErrorText(folderError));
    if (std::string reason = files::FindDestination(std::move(folder), entryName, destination); !reason.empty())
        return createFailed(reason);
    const bool replacing = destination.exists;
    if (replacing && !consent) return createFailed(appeared);
    const bool replacingFile = replacing && S_ISREG(destination.entry.st_mode);
    if (replacingFile) {
        if (destination.entry.st_dev == sourceStat.st_dev && destination.entry.st_ino == sourceStat.st_ino)
            return createFailed(itself);
        // The system's verdict on writing it (a read-only file or file
        // system), asked without opening the file.
        if (::faccessat(destination.folder.get(), destination.name.c_str(), W_OK, 0) != 0)
            return createFailed(SystemErrorText(errno));
    }
    if (int error = target.Create(destination); error != 0) return createFailed(SystemErrorText(error));
    if (replacingFile && ::fchmod(target.fd(), destination.entry.st_mode & 07777) != 0)
        return createFailed(SystemErrorText(errno));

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
        ProgressFigure progress(declaredSize);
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
                host.ShowProgress(progress.at(counted));
                host.ProcessMessages();
            }
            writeOut(output.data(), static_cast<std::size_t>(out - output.data()));
        }
        if (failure.empty() && writeOut(kUnitFooter.data(), kUnitFooter.size())) {
            source.Close();
            // Flushed before the rename when an existing file is replaced, so a
            // crash cannot leave the user with neither the old unit nor the new.
            // The flush can take long: an interrupt that came meanwhile still
            // stops the run before anything is replaced.
            if (replacing) {
                if (int error = target.Flush(); error != 0)
                    failure = WithReason(state.TargetFile, SystemErrorText(error));
                else
                    host.ProcessMessages();
            }
            if (failure.empty()) {
                if (int error = target.Publish(destination, consent); error != 0)
                    failure = WithReason(state.TargetFile, error == EEXIST && !consent ? appeared : SystemErrorText(error));
            }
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
