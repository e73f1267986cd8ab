// Standard input as the source of a unit. The unit declares the size before
// the bytes, so the input is first copied into a file without a name beside
// the target, which no one else can see and nothing has to remove.
#pragma once

#include "conversion/ConversionRun_Files.h"

#include <csignal>
#include <string>

namespace quorvex::cli {

// What the unit's first line names when the source is standard input.
inline constexpr const char* kStandardInputName = "<stdin>";

struct SpoolResult {
    std::string failedPath;  // the file a failure concerns (the target's folder or "<stdin>")
    std::string reason;      // why, empty when the copy is complete
    bool interrupted = false;
};

// Copies all of `input` into `spool`, created in `folder` (which must outlive
// it), and rewinds it. An interrupt (the flag set by a signal that ends a
// waiting read) stops the copy.
SpoolResult SpoolInput(int input, const files::FileDescriptor& folder, const std::string& folderPath,
                       const std::string& unitName, files::OutputFile& spool,
                       const volatile std::sig_atomic_t* interruptFlag);

}  // namespace quorvex::cli
