// The data's way from the source into the unit's file, the hot part of a run:
// the calling thread reads and keeps the host informed, a second thread
// formats and writes. Callers of the run include ConversionRun.h only.
#pragma once

#include "conversion/ConversionRun.h"
#include "conversion/ConversionRun_Writer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvex {

// A message naming the file and the system's reason, as the host shows it.
inline std::string WithReason(const std::string& path, const std::string& reason) {
    return path + "\r\r" + reason;
}

namespace files {

// Writes all of `data`, going on after interrupts; returns 0 or the error
// number of the failed write.
int WriteAll(int fd, const char* data, std::size_t size);

// Reads `source` to its end, calling the host once per 16 source bytes, while
// a second thread formats the bytes as data lines (or, for a resource, takes
// them as they are) and hands the result to `emit`. When `reserveIn` is a
// descriptor, room for `reserveSize` bytes is reserved in that file first.
// Returns the message of a source that cannot be read or changes; a failed
// `emit` leaves its error number in `writeError`.
std::string CopyData(int source, std::int64_t declaredSize, const std::string& sourcePath, bool raw, int reserveIn,
                     std::int64_t reserveSize, const BackgroundWriter::Sink& emit, ConversionHost& host,
                     int& writeError);

}  // namespace files
}  // namespace quorvex
