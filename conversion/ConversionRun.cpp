#include "conversion/ConversionRun.h"

#include "conversion/ConversionRun_Files.h"
#include "conversion/ConversionRun_Data.h"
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

// How long a run waits for another run writing into the same folder to put
// its files in place (which takes a moment) before it gives up.
constexpr int kLockPatienceMs = 60000;

std::string OneFileReason(const std::string& otherPath) {
    return "Is the same file as " + otherPath + "; the two files of a unit must be two files, so nothing was changed";
}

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
    // Written as two files, one name would hold the data and the other the
    // unit's text over it: the resource would be lost.
    if (resource && outputs[0].existed && outputs[1].existed &&
        files::LeadToOneFile(folder, outputs[0].entryName, outputs[1].entryName)) {
        host.ShowError(WithReason(outputs[0].path, OneFileReason(outputs[1].path)));
        return result;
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
        if (&o != &outputs.front() && files::SameFile(d, outputs.front().destination))
            return createFailed(outputs.front().path, OneFileReason(o.path));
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
        if (int error = o.file.Create(d.folder.get(), d.name, options.NamedTemporaryOnly); error != 0) {
            // A folder the user may not write holds no new file, but a unit
            // there that is already up to date is no failure either.
            const bool refused = error == EACCES || error == EPERM || error == EROFS;
            if (options.Mode != WriteMode::IfChanged || !refused) return createFailed(o.path, SystemErrorText(error));
            if (o.refusal.empty()) o.refusal = SystemErrorText(error);
            continue;
        }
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
            if (o.file.fd() >= 0) error = files::WriteAll(o.file.fd(), data, size);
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
            // The data file's whole size, known before it is written.
            const std::int64_t reserve =
                static_cast<std::int64_t>(header.size()) +
                (resource ? declaredSize + static_cast<std::int64_t>(
                                               ResourceDataPadding(static_cast<std::uint64_t>(declaredSize)))
                          : DataLinesLength(declaredSize) + static_cast<std::int64_t>(kUnitFooter.size()));
            int writeError = 0;
            failure = files::CopyData(
                source.get(), declaredSize, state.SourceFile, resource, data.file.fd(), reserve,
                [&](const char* bytes, std::size_t size) {
                    int error = data.file.fd() >= 0 ? files::WriteAll(data.file.fd(), bytes, size) : 0;
                    if (error == 0 && comparing) error = data.comparison.Feed(bytes, size);
                    return error;
                },
                host, writeError);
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
            files::FolderLock lock;
            if (failure.empty())
                if (int error = lock.Take(folder.get(), [&] { host.ProcessMessages(); }, kLockPatienceMs); error != 0)
                    failure = WithReason(outputs.front().path,
                                         error == ETIMEDOUT ? "Another run kept the folder locked for a minute; "
                                                              "nothing was replaced"
                                                            : SystemErrorText(error));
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
