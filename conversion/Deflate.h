// Deflating a bundle's file into the zlib format, which the unit inflates on
// its first use with Free Pascal's paszlib or Delphi's ZLib.
#pragma once

#include "conversion/FileSystem.h"

#include <cstdint>

namespace quorvex {

// Free Pascal's uncompress counts in 32 bits: a larger file is stored as it is.
inline constexpr std::int64_t kMaxPackedSize = 0xFFFFFFFF;

// Reads `source` (of `size` bytes) to its end and writes it deflated into
// `packed`, then rewinds that; `packedSize` says how long it came out. A
// failure of the writing sets `writeFailed`.
Outcome Deflate(files::Source& source, std::int64_t size, files::TemporaryFile& packed, std::int64_t& packedSize,
                bool& writeFailed);

}  // namespace quorvex
