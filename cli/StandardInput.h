// Standard input as the source of a unit. The unit declares the size before
// the bytes, so the input is first copied into a file without a name (on
// Windows one marked for deletion), which no one else can use and nothing
// has to remove.
#pragma once

#include "conversion/FileSystem.h"

#include <csignal>
#include <string>
#include <vector>

namespace quorvex::cli {

// What the unit's first line names when the source is standard input.
inline constexpr const char* kStandardInputName = "<stdin>";

// A folder the copy may be made in.
struct SpoolFolder {
    const files::Folder* folder;  // must outlive the copy
    std::string path;             // as messages name it
};

struct SpoolResult {
    Outcome failure;  // concerning a folder or "<stdin>"
    bool interrupted = false;
};

// Copies all of standard input into `spool`, made in the first of `folders`
// that lets it be made (one that refuses for want of permission or because
// it is read-only passes the turn to the next), and rewinds it. An interrupt
// (the flag set by a request to stop that also ends a waiting read) stops
// the copy.
SpoolResult SpoolInput(const std::vector<SpoolFolder>& folders, const std::string& unitName,
                       files::TemporaryFile& spool, const volatile std::sig_atomic_t* interruptFlag);

}  // namespace quorvex::cli
