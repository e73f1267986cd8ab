// The conversion run as the steps a reader expects: check the name, plan the
// files, refuse what cannot be asked, ask, open the source, prepare the new
// files, write them, then compare or put them in place; the clean-up runs on
// every way out of the working state.
#include "conversion/ConversionRun.h"

#include "conversion/Bundle.h"
#include "conversion/BundleUnitFormat.h"
#include "conversion/DataCopy.h"
#include "conversion/Deflate.h"
#include "conversion/FileSystem.h"
#include "conversion/PascalUnitFormat.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace quorvex {

bool PathExists(const std::string& path) { return files::EntryExists(path); }

std::int64_t FileSize64(const std::string& path) { return files::FileSizeAt(path); }

namespace {

// How long a run waits for another run writing into the same folder to put
// its files in place (which takes a moment) before it gives up.
constexpr int kLockPatienceMs = 60000;

const char* const kItself = "The target is the source file itself";

// Pieces smaller than this are gathered before they are written.
constexpr std::size_t kGatherSize = 256 << 10;
const char* const kAppeared = "The file appeared during the run; it was not replaced";

std::string OneFileReason(const std::string& otherPath) {
    return "Is the same file as " + otherPath + "; the two files of a unit must be two files, so nothing was changed";
}

// Calls a function when the scope ends, however it ends.
template <typename Function>
class ScopeExit {
public:
    explicit ScopeExit(Function function) : function_(std::move(function)) {}
    ~ScopeExit() { function_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Function function_;
};

// One file of the unit, from its name to its new content.
struct OutputFile {
    std::string name;      // in the target folder
    std::string path;      // as messages name it
    bool existed = false;  // found at the start, before the question
    files::Destination destination;
    files::TemporaryFile file;  // after the destination, whose folder it uses
    files::Comparison comparison;
    Outcome refusal;             // why the file on disk may not be replaced, when IfChanged waits for the comparison
    bool text = false;           // a unit's text, whose line ends follow the options
    std::string pending;         // small pieces gathered into larger writes (a bundle's rows and files)
    std::string withoutReturns;  // the text being written with LF line ends, kept from piece to piece
};

// One file the unit holds, from its source to the bytes stored.
struct EntrySource {
    std::string path;  // as messages name it
    UnitEntry entry;
    files::Source source;  // open from the look at it until it is read, for a single source
    files::FileIdentity identity;
    files::TemporaryFile packed;  // the deflated bytes, when they are stored so
};

class Run {
public:
    Run(ConversionState& state, ConversionHost& host, const std::string& unitName, const ConversionOptions& options)
        : state_(state),
          host_(host),
          unitName_(unitName),
          options_(options),
          form_(options.Files ? BundleFormOf(options.Form) : FormOf(options.Form)),
          writing_(options.Mode != WriteMode::Check),
          comparing_(options.Mode != WriteMode::Replace) {}

    ConversionResult Go();

private:
    Outcome CheckName() const;
    void PlanFiles();
    Outcome RefuseWhatCannotBeAsked() const;
    bool AskToReplace();
    Outcome OpenSource();
    Outcome LookAtBundle();
    Outcome Pack(EntrySource& source);
    Outcome OpenEntry(std::size_t index, files::Source& opened);
    Outcome PrepareFiles();
    Outcome WriteFiles();
    Outcome CompareOrPutInPlace();
    Outcome PutInPlace();

    Outcome Emit(OutputFile& output, const char* data, std::size_t size);
    Outcome WritePending(OutputFile& output);
    UnitPlan Plan() const;
    ConversionResult Fail(const Failure& failure);
    void Discard();
    static Failure About(const OutputFile& output, const Outcome& failure) { return Concerning(*failure, output.path); }

    ConversionState& state_;
    ConversionHost& host_;
    const std::string& unitName_;
    const ConversionOptions& options_;
    const UnitForm& form_;
    const bool writing_;
    const bool comparing_;
    ConversionResult result_;
    files::Folder folder_;
    std::vector<OutputFile> outputs_;       // the data's file first
    const OutputFile* asked_ = nullptr;     // the first file found, which the question names
    bool consent_ = false;                  // an existing file may be replaced
    bool replacing_ = false;                // one will be
    std::vector<EntrySource> sources_;      // what the unit holds: one source, or a bundle's files
    files::Folder temporary_;               // where deflated bytes wait, never the target folder
    files::Source::LastFolder lastFolder_;  // where the last of a bundle's files was opened
};

ConversionResult Run::Go() {
    if (Outcome refused = CheckName()) return Fail(*refused);
    PlanFiles();
    if (Outcome refused = RefuseWhatCannotBeAsked()) return Fail(*refused);
    if (!AskToReplace()) {
        result_.Status = ConversionStatus::Declined;
        return result_;
    }
    if (Outcome failed = OpenSource()) return Fail(*failed);
    if (Outcome failed = PrepareFiles()) return Fail(*failed);

    host_.BeginWork();
    state_.Busy = true;
    Outcome failed;
    {
        // On every way out of the working state, an exception included.
        const ScopeExit cleanUp([this] {
            state_.Busy = false;
            for (EntrySource& source : sources_) source.source.Close();
            Discard();
            host_.EndWork();
        });
        failed = WriteFiles();
        if (!failed) failed = CompareOrPutInPlace();
    }
    if (failed) {
        result_.Compared.clear();
        return Fail(*failed);
    }
    for (const EntrySource& source : sources_) result_.DataSize += source.entry.size;
    return result_;
}

// The name becomes part of a path and a Pascal identifier, and an alignment
// the form cannot promise would be a false one: both are checked before
// anything is opened.
Outcome Run::CheckName() const {
    if (const UnitNameProblem problem = CheckUnitName(unitName_); problem != UnitNameProblem::Valid)
        return UnitNameFailure(unitName_, problem);
    if (options_.Files && options_.Form == OutputForm::Array)
        return OwnFailure("A bundle is written as a string unit or as a resource, not as an array", "--form array");
    if (options_.Align != 0 && !IsAlignment(options_.Align))
        return OwnFailure("Data can be aligned to 16, 32 or 64 bytes", "Alignment " + std::to_string(options_.Align));
    if (options_.Align != 0)
        if (Outcome refused = form_.RefuseAlignment(options_.Align))
            return Concerning(*refused, "Alignment " + std::to_string(options_.Align));
    return {};
}

void Run::PlanFiles() {
    std::string folderPath = state_.TargetDir;
    if (!folderPath.empty() && !files::EndsFolder(folderPath)) folderPath += '/';
    state_.TargetFile = folderPath + unitName_ + ".pas";
    const std::vector<std::string> names = form_.FileNames(unitName_);
    outputs_ = std::vector<OutputFile>(names.size());
    folder_ = files::Folder::Open(state_.TargetDir);
    for (std::size_t i = 0; i < names.size(); ++i) {
        OutputFile& o = outputs_[i];
        o.name = names[i];
        o.text = o.name.size() > 4 && o.name.compare(o.name.size() - 4, 4, ".pas") == 0;
        o.path = folderPath + o.name;
        result_.Files.push_back(o.path);
        o.existed = folder_.valid() ? folder_.HasEntry(o.name) : PathExists(o.path);
        if (o.existed && !asked_) asked_ = &o;
    }
}

// A question about replacing a file with itself, or about a unit whose two
// files are one (the data and the unit's text would take it in turn), would
// be pointless.
Outcome Run::RefuseWhatCannotBeAsked() const {
    for (const OutputFile& o : outputs_)
        if (o.existed && !options_.SourceHandle && !options_.Files &&
            files::LeadsToFile(folder_, o.name, state_.SourceFile))
            return OwnFailure(kItself, o.path);
    for (std::size_t i = 0; i < outputs_.size(); ++i)
        for (std::size_t j = i + 1; j < outputs_.size(); ++j)
            if (outputs_[i].existed && outputs_[j].existed &&
                files::LeadToOneFile(folder_, outputs_[i].name, outputs_[j].name))
                return OwnFailure(OneFileReason(outputs_[j].path), outputs_[i].path);
    return {};
}

bool Run::AskToReplace() {
    if (asked_ && options_.Mode == WriteMode::Replace) {
        host_.PlaySound("KavoBeep");
        if (!host_.AskYesNo(asked_->path, "File exist. Overwrite?")) return false;
    }
    // Consent to replace is given here or never: without it the unit may only
    // be created, and a file that appears during the run is kept.
    consent_ = asked_ != nullptr || options_.Mode == WriteMode::IfChanged;
    return true;
}

// The size declared in the unit is the one the file has now; a file that
// changes while it is read makes the run fail rather than lie.
Outcome Run::OpenSource() {
    if (options_.Files) return LookAtBundle();
    sources_ = std::vector<EntrySource>(1);
    EntrySource& one = sources_[0];
    one.path = state_.SourceFile;
    files::Source& source = one.source;
    Outcome failed = options_.SourceHandle ? source.Adopt(*options_.SourceHandle) : source.Look(state_.SourceFile);
    if (!failed && !options_.SourceHandle) failed = source.Open(state_.SourceFile);
    if (!failed) failed = form_.Refuse(source.size());
    if (failed) return Concerning(*failed, state_.SourceFile);
    one.identity = source.identity();
    one.entry.size = one.entry.storedSize = source.size();
    return {};
}

// Each file of a bundle is opened, measured and closed again (a bundle may
// hold more files than a process may keep open), and deflated now where
// asked: the unit's table declares every size before the first byte.
Outcome Run::LookAtBundle() {
    const Bundle& bundle = *options_.Files;
    sources_ = std::vector<EntrySource>(bundle.files.size());
    if (options_.Compress) {
        temporary_ = files::Folder::Open(files::TemporaryFolderPath());
        if (!temporary_.valid()) return SystemFailure(temporary_.openError, files::TemporaryFolderPath());
    }
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        EntrySource& entry = sources_[i];
        const BundleFile& file = bundle.files[i];
        entry.path = file.path;
        entry.entry.name = file.name;
        // As listed: the file must still be that one, of that size, when it is read.
        entry.identity = file.identity;
        entry.entry.size = entry.entry.storedSize = file.size;
        if (Outcome refused = form_.Refuse(entry.entry.size)) return Concerning(*refused, entry.path);
        if (!options_.Compress) continue;
        if (Outcome failed = OpenEntry(i, entry.source)) return Concerning(*failed, entry.path);
        if (Outcome failed = Pack(entry)) return failed;
        entry.source.Close();
    }
    return {};
}

Outcome Run::OpenEntry(std::size_t index, files::Source& opened) {
    const Bundle& bundle = *options_.Files;
    const BundleFile& file = bundle.files[index];
    if (file.folder >= 0)
        return opened.OpenBelow(bundle.folders[static_cast<std::size_t>(file.folder)], file.below, bundle.followLinks,
                                file.identity, lastFolder_);
    if (Outcome refused = opened.Look(file.path)) return refused;
    if (Outcome failed = opened.Open(file.path)) return failed;
    if (opened.identity() != file.identity) return OwnFailure("The file was replaced after it was looked at");
    return {};
}

// Deflates an entry into a temporary file, and keeps it only where it saves
// at least a tenth: random data, pictures and sounds are stored as they are.
Outcome Run::Pack(EntrySource& entry) {
    if (entry.entry.size == 0 || entry.entry.size > kMaxPackedSize) return {};
    if (Outcome failed = entry.packed.Create(temporary_, "packed"))
        return Concerning(*failed, files::TemporaryFolderPath());
    bool writeFailed = false;
    std::int64_t packedSize = 0;
    if (Outcome failed = Deflate(entry.source, entry.entry.size, entry.packed, packedSize, writeFailed))
        return Concerning(*failed, writeFailed ? files::TemporaryFolderPath() : entry.path);
    if (packedSize * 10 > entry.entry.size * 9) {
        entry.packed.Discard();
        return {};
    }
    entry.entry.compressed = true;
    entry.entry.storedSize = packedSize;
    return {};
}
// Refuses what a target cannot be, without opening it, and makes each new
// file beside its destination.
Outcome Run::PrepareFiles() {
    if (!folder_.valid()) return SystemFailure(folder_.openError, outputs_.front().path);
    for (OutputFile& o : outputs_) {
        if (Outcome refused = files::FindDestination(folder_, o.name, o.destination)) return About(o, refused);
        const files::Destination& d = o.destination;
        const bool replacingFile = d.exists && d.regularFile;
        for (const EntrySource& source : sources_)
            if (replacingFile && d.identity == source.identity) return OwnFailure(kItself, o.path);
        if (&o != &outputs_.front() && files::SameFile(d, outputs_.front().destination))
            return OwnFailure(OneFileReason(o.path), outputs_.front().path);
        if (comparing_)
            if (Outcome unreadable = o.comparison.Open(d, o.text)) return About(o, unreadable);
        if (!writing_) continue;
        if (d.exists && !consent_) return OwnFailure(kAppeared, o.path);
        // With IfChanged a read-only file that is already up to date is no
        // failure: the verdict waits until the comparison is done.
        if (replacingFile)
            if (Outcome refused = files::MayWrite(d)) {
                o.refusal = About(o, refused);
                if (options_.Mode != WriteMode::IfChanged) return o.refusal;
            }
        replacing_ = replacing_ || d.exists;
        // A run killed outright leaves a hidden file only on a file system
        // without unnamed files; the next run into the folder removes it.
        files::RemoveStrayFiles(d.folder);
        if (Outcome failed = o.file.Create(d.folder, d.name, options_.NamedTemporaryOnly)) {
            // A folder the user may not write holds no new file, but a unit
            // there that is already up to date is no failure either.
            if (options_.Mode != WriteMode::IfChanged || !files::IsWriteRefusal(*failed)) return About(o, failed);
            if (!o.refusal) o.refusal = About(o, failed);
            continue;
        }
        if (replacingFile)
            if (Outcome failed = o.file.KeepPermissions(d)) return About(o, failed);
    }
    return {};
}

Outcome Run::Emit(OutputFile& output, const char* data, std::size_t size) {
    if (output.text && options_.Eol == LineEnds::Lf) {
        // The text holds carriage returns only at its line ends.
        std::string& lf = output.withoutReturns;
        lf.resize(size);
        lf.resize(static_cast<std::size_t>(std::remove_copy(data, data + size, lf.data(), '\r') - lf.data()));
        data = lf.data();
        size = lf.size();
    }
    if (output.file.created()) {
        // A bundle's thousands of small pieces go out in writes of a useful size.
        if (output.pending.size() + size <= kGatherSize) {
            output.pending.append(data, size);
        } else {
            if (Outcome failed = WritePending(output)) return failed;
            if (Outcome failed = output.file.Write(data, size)) return failed;
        }
    }
    if (comparing_) return output.comparison.Feed(data, size);
    return {};
}

Outcome Run::WritePending(OutputFile& output) {
    if (output.pending.empty()) return {};
    Outcome failed = output.file.Write(output.pending.data(), output.pending.size());
    output.pending.clear();
    return failed;
}

UnitPlan Run::Plan() const {
    UnitPlan plan;
    plan.unitName = unitName_;
    plan.sourceName = options_.SourceName.empty() ? state_.SourceFile : options_.SourceName;
    plan.align = options_.Align;
    for (const EntrySource& source : sources_) plan.entries.push_back(source.entry);
    return plan;
}

Outcome Run::WriteFiles() {
    std::vector<UnitFile> contents = form_.Files(Plan());
    Progress progress;
    for (const EntrySource& source : sources_) progress.total += source.entry.storedSize;
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        OutputFile& o = outputs_[i];
        // The file's whole size is known before its data is read (its least, where it depends on the bytes).
        std::int64_t length = 0;
        for (const FilePiece& piece : contents[i].pieces) {
            length += static_cast<std::int64_t>(piece.text.size());
            if (piece.entry >= 0)
                length +=
                    piece.encoder->EncodedLength(sources_[static_cast<std::size_t>(piece.entry)].entry.storedSize);
        }
        if (o.file.created()) o.file.Reserve(length);
        for (FilePiece& piece : contents[i].pieces) {
            if (Outcome failed = Emit(o, piece.text.data(), piece.text.size())) return About(o, failed);
            // Before a large file's bytes, which a thread of their own writes.
            if (piece.entry >= 0 && sources_[static_cast<std::size_t>(piece.entry)].entry.storedSize >
                                        static_cast<std::int64_t>(kGatherSize))
                if (Outcome failed = WritePending(o)) return About(o, failed);
            if (piece.entry < 0) continue;
            EntrySource& source = sources_[static_cast<std::size_t>(piece.entry)];
            files::Source reopened;
            files::Source* reading = &source.source;
            if (source.entry.compressed) {
                if (Outcome failed = reopened.Adopt(source.packed.handle())) return Concerning(*failed, source.path);
                reading = &reopened;
            } else if (options_.Files) {
                if (Outcome failed = OpenEntry(static_cast<std::size_t>(piece.entry), reopened))
                    return Concerning(*failed, source.path);
                reading = &reopened;
            }
            bool writeFailed = false;
            if (Outcome failed = CopyData(
                    *reading, source.entry.storedSize, *piece.encoder,
                    [this, &o](const char* data, std::size_t size) { return Emit(o, data, size); }, host_, progress,
                    writeFailed))
                return Concerning(*failed, writeFailed ? o.path : source.path);
            progress.done += source.entry.storedSize;
        }
        if (Outcome failed = WritePending(o)) return About(o, failed);
    }
    return {};
}

Outcome Run::CompareOrPutInPlace() {
    if (!comparing_) return PutInPlace();
    bool allSame = true;
    for (OutputFile& o : outputs_) {
        if (Outcome unreadable = o.comparison.Finish()) return About(o, unreadable);
        const FileComparison verdict = o.comparison.missing() ? FileComparison::Missing
                                       : o.comparison.same()  ? FileComparison::Same
                                                              : FileComparison::Different;
        result_.Compared.push_back({o.path, verdict});
        allSame = allSame && verdict == FileComparison::Same;
    }
    if (!allSame)
        for (const OutputFile& o : outputs_)
            if (o.refusal) return o.refusal;
    if (allSame || !writing_) {
        // Nothing to write: the files stay as they are, their times too.
        result_.Status = allSame ? ConversionStatus::UpToDate : ConversionStatus::Differs;
        return {};
    }
    return PutInPlace();
}

Outcome Run::PutInPlace() {
    for (EntrySource& source : sources_) source.source.Close();
    for (OutputFile& o : outputs_) o.comparison.Close();
    // Flushed before anything is replaced, so a crash cannot leave the user
    // with neither the old unit nor the new. The flush can take long: an
    // interrupt that came meanwhile still stops the run before anything is
    // replaced.
    if (replacing_) {
        for (OutputFile& o : outputs_)
            if (Outcome failed = o.file.Flush()) return About(o, failed);
        host_.ProcessMessages();
    }
    files::FolderLock lock;
    if (Outcome failed = lock.Take(
            folder_, [this] { host_.ProcessMessages(); }, kLockPatienceMs))
        return About(outputs_.front(), failed);
    std::vector<files::Placement> placements;
    for (OutputFile& o : outputs_) placements.push_back({&o.file, &o.destination, o.destination.exists});
    std::size_t failedAt = 0;
    if (Outcome failed = files::PlaceAll(placements.data(), placements.size(), failedAt))
        return About(outputs_[failedAt], failed);
    result_.Status = ConversionStatus::Done;
    return {};
}

ConversionResult Run::Fail(const Failure& failure) {
    for (EntrySource& source : sources_) {
        source.source.Close();
        source.packed.Discard();
    }
    Discard();
    host_.ShowError(failure);
    result_.Status = ConversionStatus::Failed;
    return result_;
}

void Run::Discard() {
    for (OutputFile& o : outputs_) o.file.Discard();
}

}  // namespace

ConversionResult RunConversion(ConversionState& state, ConversionHost& host, const std::string& unitName,
                               const ConversionOptions& options) {
    return Run(state, host, unitName, options).Go();
}

}  // namespace quorvex
