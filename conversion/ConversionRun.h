// The conversion run: turns the chosen source file into a Pascal unit in the
// target directory, reaching the user only through a host.
#pragma once

#include <cstdint>
#include <string>

namespace quorvex {

// The program's conversion state. The GUI keeps its one instance in the
// shared state; the command-line tool fills a local one.
struct ConversionState {
    std::string SourceFile;       // full path of the source file
    std::int64_t SourceSize = -1; // size measured when the source was chosen; -1 when missing
    std::string TargetDir;        // target directory, ending with a path separator
    std::string TargetFile;       // rebuilt at the start of every run
    bool Busy = false;            // true while a run is working
};

// What a run needs from the window (or terminal) that started it.
class ConversionHost {
public:
    virtual ~ConversionHost() = default;
    virtual void PlaySound(const std::string& name) = 0;  // starts the sound, returns at once
    virtual bool AskYesNo(const std::string& text) = 0;   // true only for Yes
    virtual void ShowError(const std::string& text) = 0;  // returns once the user has seen it
    virtual void BeginWork() = 0;
    virtual void ShowProgress(int percent) = 0;           // 0..100
    virtual void ProcessMessages() = 0;                   // called once per data line
    virtual void EndWork() = 0;
};

enum class ConversionStatus {
    Done,      // the unit was written
    Declined,  // the user answered No to the overwrite question; nothing changed
    Failed,    // an error was shown through the host; nothing changed
};

struct ConversionResult {
    ConversionStatus Status = ConversionStatus::Failed;
    std::int64_t DataSize = 0;  // bytes declared and written, when Done
};

// Runs one conversion of state.SourceFile into state.TargetDir + unitName + ".pas".
// Messages use lone carriage returns as line breaks ("path\r\rreason").
// Only a regular file is read, and only a regular file is replaced; neither a
// pipe nor a device is ever opened, and a link is followed only where a link
// planted by another user cannot be. The unit is written to a temporary file
// beside the target and renamed over it only once complete, so an existing
// target survives every failure; a target that did not exist at the start
// (so no question was asked) is never replaced by the final rename.
// An exception from the host is passed on after the clean-up.
ConversionResult RunConversion(ConversionState& state, ConversionHost& host, const std::string& unitName);

// True when the path names an existing entry of any kind, a folder included.
bool PathExists(const std::string& path);

// The size of a file; -1 when nothing is found. A folder gives 0.
std::int64_t FileSize64(const std::string& path);

// The system's text for an error number: at most 255 characters, without
// trailing spaces, control characters and full stops.
std::string SystemErrorText(int errorNumber);

}  // namespace quorvex
