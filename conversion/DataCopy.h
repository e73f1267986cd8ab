// The data's way from the source into a unit's file, the hot part of a run:
// the calling thread reads and keeps the host informed, a second thread
// encodes and writes.
#pragma once

#include "conversion/BackgroundWriter.h"
#include "conversion/ConversionRun.h"
#include "conversion/FileSystem.h"
#include "conversion/UnitForm.h"

#include <cstdint>

namespace quorvex {

// How far a run has come through all the bytes it reads.
struct Progress {
    std::int64_t done = 0;   // bytes read before this source
    std::int64_t total = 0;  // bytes the run reads in all
};

// Reads `source` to its end, calling the host once per 16 source bytes, while
// a second thread encodes the bytes and hands the result to `emit`. Fails
// when the source cannot be read or has not `declaredSize` bytes, or with the
// failure of `emit` (then `emitFailed` is set): neither concerns a path yet.
Outcome CopyData(files::Source& source, std::int64_t declaredSize, DataEncoder& encoder,
                 const files::BackgroundWriter::Sink& emit, ConversionHost& host, Progress progress, bool& emitFailed);

}  // namespace quorvex
