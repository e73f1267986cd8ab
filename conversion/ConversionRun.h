// The conversion run: turns the chosen source file into a Pascal unit in the
// target directory, reaching the user only through a host.
#pragma once

#include "conversion/Failure.h"
#include "conversion/UnitForm.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex {

namespace files {
class Handle;
}
struct Bundle;

// How the lines of a unit's text end.
enum class LineEnds {
    CrLf,  // CR LF, as the format has it
    Lf,    // LF alone
};

// The program's conversion state. The GUI keeps its one instance in the
// shared state; the command-line tool fills a local one.
struct ConversionState {
    std::string SourceFile;        // full path of the source file
    std::int64_t SourceSize = -1;  // size measured when the source was chosen; -1 when missing
    std::string TargetDir;         // target directory, ending with a path separator
    std::string TargetFile;        // rebuilt at the start of every run
    bool Busy = false;             // true while a run is working
};

// What a run needs from the window (or terminal) that started it.
class ConversionHost {
public:
    virtual ~ConversionHost() = default;
    virtual void PlaySound(const std::string& name) = 0;  // starts the sound, returns at once
    // Asks `question` about `subject` (a path); true only for Yes.
    virtual bool AskYesNo(const std::string& subject, const std::string& question) = 0;
    virtual void ShowError(const Failure& failure) = 0;  // returns once the user has seen it
    virtual void BeginWork() = 0;
    virtual void ShowProgress(int percent) = 0;  // 0..100
    virtual void ProcessMessages() = 0;          // called once per 16 source bytes
    virtual void EndWork() = 0;
};

enum class WriteMode {
    Replace,    // write the unit; an existing one is replaced after the overwrite question
    IfChanged,  // replace without asking, but write nothing when the files on disk are already identical
    Check,      // write nothing; compare the files on disk with what would be written
};

// How one run writes; the defaults are the window's run.
struct ConversionOptions {
    OutputForm Form = OutputForm::Array;
    WriteMode Mode = WriteMode::Replace;
    std::string SourceName;  // written in the unit's first line in place of SourceFile; empty: SourceFile
    const files::Handle* SourceHandle = nullptr;  // an open regular file read in place of SourceFile (not taken over)
    bool NamedTemporaryOnly = false;              // write through named hidden files even where unnamed ones work
    int Align = 0;                  // Data_NAME at a multiple of 16, 32 or 64 bytes; 0: as the compiler places it
    const Bundle* Files = nullptr;  // the files of a bundle, written in place of SourceFile (string or resource form)
    bool Compress = false;          // a bundle's files deflated where that saves at least a tenth
    LineEnds Eol = LineEnds::CrLf;  // a unit on disk that differs only in its line ends counts as the same
};

enum class ConversionStatus {
    Done,      // the unit was written
    Declined,  // the user answered No to the overwrite question; nothing changed
    Failed,    // an error was shown through the host; nothing changed
    UpToDate,  // IfChanged or Check: the files on disk are what the run would write; nothing was written
    Differs,   // Check: a file on disk is missing or differs (see Compared)
};

enum class FileComparison { Same, Missing, Different };

struct ComparedFile {
    std::string Path;
    FileComparison State = FileComparison::Missing;
};

struct ConversionResult {
    ConversionStatus Status = ConversionStatus::Failed;
    std::int64_t DataSize = 0;           // bytes declared and written, when Done
    std::vector<std::string> Files;      // the unit's files: NAME.pas, or NAME.res and NAME.pas
    std::vector<ComparedFile> Compared;  // IfChanged and Check: each file against the one on disk
};

// Runs one conversion of state.SourceFile into state.TargetDir + unitName +
// ".pas" (and ".res" in the resource form). Every failure is shown through
// the host and concerns the file a user would look at.
// Only a regular file is read, and only a regular file is replaced; neither a
// pipe nor a device is ever opened, and a link is followed only where a link
// planted by another user cannot be. A source that is the target itself is
// refused before anything is asked. Each file is written to a temporary file
// beside its target, one without a name where the file system allows it (so
// a killed process leaves nothing behind), and put in place only once
// complete: the files of one unit all together or none, so an existing
// target survives every failure; a target that did not exist at the start
// (so no question was asked) is never replaced by the final step. The host
// is called once per 16 source bytes (ShowProgress, ProcessMessages).
// An exception from the host is passed on after the clean-up.
ConversionResult RunConversion(ConversionState& state, ConversionHost& host, const std::string& unitName,
                               const ConversionOptions& options = {});

// True when the path names an existing entry of any kind, a folder included.
bool PathExists(const std::string& path);

// The size of a file; -1 when nothing is found. A folder gives 0.
std::int64_t FileSize64(const std::string& path);

}  // namespace quorvex
