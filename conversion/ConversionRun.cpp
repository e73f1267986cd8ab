#include "conversion/ConversionRun.h"

#include "conversion/ConversionRun_Files.h"
#include "conversion/ConversionRun_Writer.h"
#include "conversion/PascalUnitFormat.h"
#include "conversion/ResourceUnitFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

// The calling thread reads the source into a few large buffers and calls the
// host for every line; a second thread formats each buffer's text and writes
// it while the next one is read. Formatted where it is written, the text is
// still in that core's cache when the kernel copies it into the page cache,
// and only the source's bytes pass from one core to the other.
constexpr std::size_t kReadSize = 256 << 10;  // each read of the page cache costs a fixed part besides its copy
constexpr std::size_t kWriteBufferSize = 512 << 10;
constexpr std::size_t kWriteBuffers = 3;
static_assert(kWriteBufferSize % kReadSize == 0 && kReadSize % kBytesPerLine == 0);
// The text of this many source bytes (about 1.1 MB) is formatted and written
// at once: each write costs the kernel a part of its own besides the copy,
// and the text is still in the cache when it is copied.
constexpr std::size_t kFormatSize = 256 << 10;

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

// Reads the source to its end into the writer's buffers, calling the host
// once per 16 source bytes. Returns the message of a source that cannot be
// read or changes; a failed write leaves its error number in `writeError`.
std::string CopyData(int source, std::int64_t declaredSize, const std::string& sourcePath, ConversionHost& host,
                     files::BackgroundWriter& writer, int& writeError) {
    const std::string changedSize = WithReason(
        sourcePath, "The file changed while it was read; it had " + std::to_string(declaredSize) +
                        " bytes when it was opened");
    std::int64_t counted = 0;
    ProgressFigure progress(declaredSize);
    std::int64_t total = 0;  // bytes actually read
    for (;;) {
        if (writer.Room() < kReadSize && (writeError = writer.Submit()) != 0) return {};
        const ssize_t got = ReadBlock(source, reinterpret_cast<unsigned char*>(writer.Free()), kReadSize);
        if (got < 0) return WithReason(sourcePath, SystemErrorText(errno));
        if (got == 0) break;
        total += got;
        if (total > declaredSize) return changedSize;
        writer.Advance(static_cast<std::size_t>(got));
        // The host hears of every line, once the piece is in.
        for (std::int64_t end = total; counted < end;) {
            counted += static_cast<std::int64_t>(kBytesPerLine);
            host.ShowProgress(progress.at(counted));
            host.ProcessMessages();
        }
    }
    if (total != declaredSize) return changedSize;
    writeError = writer.Finish();
    return {};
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

namespace {

// One file of the unit, from its name to its new content.
struct Output {
    std::string entryName;  // in the target folder
    std::string path;       // as messages name it
    bool existed = false;   // found at the start, before the question
    files::Destination destination;
    files::OutputFile file;  // after the destination, whose folder it uses
    files::Comparison comparison;
    std::string refusal;  // why the file on disk may not be replaced, when it may not
};

}  // namespace

ConversionResult RunConversion(ConversionState& state, ConversionHost& host, const std::string& unitName,
                               const ConversionOptions& options) {
    ConversionResult result;

    // The name becomes part of a path and a Pascal identifier: check it before
    // anything is opened.
    if (UnitNameProblem problem = CheckUnitName(unitName); problem != UnitNameProblem::Valid) {
        host.ShowError(UnitNameErrorText(unitName, problem));
        return result;
    }
    const bool resource = options.Form == OutputForm::Resource;
    const bool writing = options.Mode != WriteMode::Check;
    const bool comparing = options.Mode != WriteMode::Replace;

    std::string folderPath = state.TargetDir;
    if (!folderPath.empty() && folderPath.back() != '/') folderPath += '/';
    state.TargetFile = folderPath + unitName + ".pas";
    // The resource first: a unit never stands without the resource it names.
    std::vector<Output> outputs(resource ? 2 : 1);
    if (resource) outputs[0].entryName = unitName + ".res";
    outputs.back().entryName = unitName + ".pas";
    for (Output& o : outputs) {
        o.path = folderPath + o.entryName;
        result.Files.push_back(o.path);
    }

    // Every step on the target works from this descriptor of its folder: a
    // folder renamed during the run neither redirects the unit nor strands
    // the temporary file, and a long path counts only once.
    files::FileDescriptor folder(
        ::open(state.TargetDir.empty() ? "." : state.TargetDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const int folderError = folder.valid() ? 0 : errno;

    const std::string itself = "The target is the source file itself";
    const Output* asked = nullptr;  // the first file found, which the question names
    for (Output& o : outputs) {
        struct stat existing {};
        o.existed = folder.valid() ? ::fstatat(folder.get(), o.entryName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0
                                   : PathExists(o.path);
        if (!o.existed) continue;
        if (!asked) asked = &o;
        if (options.SourceDescriptor < 0 && files::IsSameFile(folder, o.entryName, state.SourceFile)) {
            host.ShowError(WithReason(o.path, itself));
            return result;
        }
    }
    if (asked && options.Mode == WriteMode::Replace) {
        host.PlaySound("KavoBeep");
        if (!host.AskYesNo(asked->path + "\r\rFile exist. Overwrite?")) {
            result.Status = ConversionStatus::Declined;
            return result;
        }
    }
    // Consent to replace is given here or never: without it the unit may only
    // be created, and a file that appears during the run is kept.
    const bool consent = asked != nullptr || options.Mode == WriteMode::IfChanged;

    files::FileDescriptor source;
    struct stat sourceStat {};
    {
        std::string reason;
        if (options.SourceDescriptor >= 0) {
            source = files::FileDescriptor(::fcntl(options.SourceDescriptor, F_DUPFD_CLOEXEC, 0));
            if (!source.valid() || ::fstat(source.get(), &sourceStat) != 0)
                reason = SystemErrorText(errno);
            else
                reason = files::NotRegularReason(sourceStat.st_mode);
        } else {
            struct stat checked {};
            reason = files::CheckSource(state.SourceFile, checked);
            if (reason.empty()) reason = files::OpenCheckedSource(state.SourceFile, checked, source, sourceStat);
        }
        if (!reason.empty()) {
            source.Close();
            host.ShowError(WithReason(state.SourceFile, reason));
            return result;
        }
    }
    // The size declared in the unit is the one the file has now; a file that
    // changes while it is read makes the run fail rather than lie.
    const std::int64_t declaredSize = static_cast<std::int64_t>(sourceStat.st_size);
    if (resource && declaredSize > kMaxResourceDataSize) {
        host.ShowError(WithReason(state.SourceFile, "Is too large for a resource file, which holds at most " +
                                                        std::to_string(kMaxResourceDataSize) + " bytes"));
        return result;
    }
    ::posix_fadvise(source.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    // The create step: refuse what a target cannot be, without opening it.
    const std::string appeared = "The file appeared during the run; it was not replaced";
    auto createFailed = [&](const std::string& path, const std::string& reason) {
        source.Close();
        for (Output& o : outputs) o.file.Discard();
        host.ShowError(WithReason(path, reason));
        return result;
    };
    if (!folder.valid()) return createFailed(outputs.front().path, SystemErrorText(folderError));
    bool replacing = false;
    for (Output& o : outputs) {
        files::FileDescriptor copy(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
        if (std::string reason = files::FindDestination(std::move(copy), o.entryName, o.destination); !reason.empty())
            return createFailed(o.path, reason);
        const files::Destination& d = o.destination;
        const bool replacingFile = d.exists && S_ISREG(d.entry.st_mode);
        if (replacingFile && d.entry.st_dev == sourceStat.st_dev && d.entry.st_ino == sourceStat.st_ino)
            return createFailed(o.path, itself);
        if (comparing)
            if (std::string reason = o.comparison.Open(d); !reason.empty()) return createFailed(o.path, reason);
        if (!writing) continue;
        if (d.exists && !consent) return createFailed(o.path, appeared);
        // The system's verdict on writing it (a read-only file or file
        // system), asked without opening the file.
        // With IfChanged a read-only file that is already up to date is no
        // failure: the verdict waits until the comparison is done.
        if (replacingFile && ::faccessat(d.folder.get(), d.name.c_str(), W_OK, 0) != 0) {
            o.refusal = SystemErrorText(errno);
            if (options.Mode != WriteMode::IfChanged) return createFailed(o.path, o.refusal);
        }
        replacing = replacing || d.exists;
        // A run killed outright leaves a hidden file only on a file system
        // without unnamed files; the next run into the folder removes it.
        files::RemoveStrayFiles(d.folder.get());
        if (int error = o.file.Create(d.folder.get(), d.name, options.NamedTemporaryOnly); error != 0)
            return createFailed(o.path, SystemErrorText(error));
        if (replacingFile && ::fchmod(o.file.fd(), d.entry.st_mode & 07777) != 0)
            return createFailed(o.path, SystemErrorText(errno));
    }

    host.BeginWork();
    state.Busy = true;
    // Runs on every way out of the working state, an exception included.
    auto cleanUp = [&] {
        state.Busy = false;
        source.Close();
        for (Output& o : outputs) o.file.Discard();
        host.EndWork();
    };
    std::string failure;  // the message to show; empty while all goes well
    try {
        auto writeOut = [&](Output& o, const char* data, std::size_t size) {
            int error = 0;
            if (writing) error = WriteAll(o.file.fd(), data, size);
            if (error == 0 && comparing) error = o.comparison.Feed(data, size);
            if (error != 0) failure = WithReason(o.path, SystemErrorText(error));
            return failure.empty();
        };
        const std::string& shownSource = options.SourceName.empty() ? state.SourceFile : options.SourceName;
        Output& unit = outputs.back();
        Output& data = outputs.front();
        const std::string header =
            resource ? ResourceFileHeader(unitName, static_cast<std::uint32_t>(declaredSize))
                     : UnitHeader(unitName, shownSource, declaredSize);
        writeOut(data, header.data(), header.size());
        if (failure.empty()) {
            // Reading and writing overlap: the writer's thread formats, writes
            // (and compares) one buffer while the next one is read here.
            auto emit = [&](const char* bytes, std::size_t size) {
                int error = writing ? WriteAll(data.file.fd(), bytes, size) : 0;
                if (error == 0 && comparing) error = data.comparison.Feed(bytes, size);
                return error;
            };
            // The writer's thread formats the text (a resource's bytes go as
            // they are); these belong to it alone.
            const std::unique_ptr<char[]> text(resource ? nullptr : new char[kFormatSize / kBytesPerLine * kMaxDataLineLength]);
            std::int64_t formatted = 0;
            auto format = [&](const char* bytes, std::size_t size) {
                for (std::size_t offset = 0; offset < size; offset += kFormatSize) {
                    const std::size_t count = std::min(kFormatSize, size - offset);
                    const std::size_t length =
                        FormatDataLines(reinterpret_cast<const unsigned char*>(bytes) + offset, count, formatted,
                                        declaredSize, text.get());
                    formatted += static_cast<std::int64_t>(count);
                    if (int error = emit(text.get(), length); error != 0) return error;
                }
                return 0;
            };
            // The file's size is known before its first byte is written:
            // reserving its blocks at once spares the file system finding
            // them write by write (a sixth of the writing's time on ext4).
            // The size stays as written; where the file system cannot
            // reserve (or has no room), the writes go on and report.
            if (writing) {
                const std::int64_t size =
                    static_cast<std::int64_t>(header.size()) +
                    (resource ? declaredSize + static_cast<std::int64_t>(
                                                   ResourceDataPadding(static_cast<std::uint64_t>(declaredSize)))
                              : DataLinesLength(declaredSize) + static_cast<std::int64_t>(kUnitFooter.size()));
                ::fallocate(data.file.fd(), FALLOC_FL_KEEP_SIZE, 0, size);
            }
            files::BackgroundWriter writer(resource ? files::BackgroundWriter::Sink(emit) : format,
                                           kWriteBufferSize, kWriteBuffers);
            int writeError = 0;
            failure = CopyData(source.get(), declaredSize, state.SourceFile, host, writer, writeError);
            if (failure.empty() && writeError != 0) failure = WithReason(data.path, SystemErrorText(writeError));
        }
        if (failure.empty()) {
            if (resource) {
                static constexpr char kZeros[4] = {};
                const std::string text = ResourceUnitText(unitName, shownSource, declaredSize);
                if (writeOut(data, kZeros, ResourceDataPadding(static_cast<std::uint64_t>(declaredSize))))
                    writeOut(unit, text.data(), text.size());
            } else {
                writeOut(unit, kUnitFooter.data(), kUnitFooter.size());
            }
        }
        bool allSame = comparing;
        for (Output& o : outputs) {
            if (!failure.empty() || !comparing) break;
            if (int error = o.comparison.Finish(); error != 0) failure = WithReason(o.path, SystemErrorText(error));
            const FileComparison verdict = o.comparison.missing() ? FileComparison::Missing
                                           : o.comparison.same()  ? FileComparison::Same
                                                                  : FileComparison::Different;
            result.Compared.push_back({o.path, verdict});
            allSame = allSame && verdict == FileComparison::Same;
        }
        for (Output& o : outputs)
            if (failure.empty() && !allSame && !o.refusal.empty()) failure = WithReason(o.path, o.refusal);
        if (failure.empty() && (allSame || !writing)) {
            // Nothing to write: the files stay as they are, their times too.
            result.Status = allSame ? ConversionStatus::UpToDate : ConversionStatus::Differs;
        } else if (failure.empty()) {
            source.Close();
            // Flushed before anything is replaced, so a crash cannot leave the
            // user with neither the old unit nor the new. The flush can take
            // long: an interrupt that came meanwhile still stops the run
            // before anything is replaced.
            if (replacing) {
                for (Output& o : outputs)
                    if (int error = o.file.Flush(); error != 0 && failure.empty())
                        failure = WithReason(o.path, SystemErrorText(error));
                if (failure.empty()) host.ProcessMessages();
            }
            if (failure.empty()) {
                std::vector<files::Placement> placements;
                for (Output& o : outputs) placements.push_back({&o.file, &o.destination, o.destination.exists});
                std::size_t failed = 0;
                if (int error = files::PlaceAll(placements.data(), placements.size(), failed); error != 0) {
                    const bool taken = error == EEXIST && !placements[failed].replace;
                    const bool gone = error == ENOENT && placements[failed].replace;
                    failure = WithReason(outputs[failed].path,
                                         taken  ? appeared
                                         : gone ? "The file disappeared during the run; nothing was replaced"
                                                : SystemErrorText(error));
                }
            }
            if (failure.empty()) result.Status = ConversionStatus::Done;
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();

    if (!failure.empty()) {
        host.ShowError(failure);
        result.Status = ConversionStatus::Failed;
        result.Compared.clear();
        return result;
    }
    result.DataSize = declaredSize;
    return result;
}

}  // namespace quorvex
