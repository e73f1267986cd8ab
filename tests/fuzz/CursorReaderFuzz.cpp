// libFuzzer target for the cursor-file and animated-cursor readers: any
// input must end in a result or a rejection, never a crash or a read outside
// the data. Build and run with tools/fuzz_readers.sh.
#include "platform/cursors/CursorFiles.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (auto cursor = quorvex::ReadAnimatedCursor(bytes)) {
        for (int step : cursor->steps)
            if (step < 0 || static_cast<std::size_t>(step) >= cursor->frames.size()) __builtin_trap();
    }
    if (auto image = quorvex::ReadCursorFile(bytes)) {
        if (image->argb.size() != static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height))
            __builtin_trap();
    }
    return 0;
}
