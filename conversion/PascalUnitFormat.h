// The text of a generated Pascal unit: header, data lines and footer.
//
// Everything here is pure formatting over byte strings; no file is touched.
// Paths and unit names are written as the file system's own bytes, and every
// line ends with CR LF so that the units look the same on every platform.
#pragma once

#include "conversion/Failure.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex {

inline constexpr std::size_t kBytesPerLine = 16;
// Longest data line: two spaces, 16 items of "$XX," and CR LF.
inline constexpr std::size_t kMaxDataLineLength = 2 + kBytesPerLine * 4 + 2;
inline constexpr std::size_t kMaxUnitNameLength = 64;

// The footer literal, written once after the last data line.
inline constexpr std::string_view kUnitFooter = "  );\r\n\r\nimplementation\r\n\r\nend.\r\n";

// Why a unit name was rejected; Valid when it may be used.
enum class UnitNameProblem { Valid, Empty, TooLong, BadFirstCharacter, BadCharacter, ReservedWord, TakenName };

// A unit name becomes both a Pascal identifier and a file name, so it must be
// 1 to 64 characters, an ASCII letter first, then letters, digits and
// underscores, not a reserved word of the Pascal dialects we target, and not
// a name the unit or every program already uses (Byte, System, ...).
UnitNameProblem CheckUnitName(std::string_view name);
bool IsPascalReservedWord(std::string_view word);

// Why a name was rejected, concerning the name in quotes.
Failure UnitNameFailure(std::string_view name, UnitNameProblem problem);

// The path as it stands inside the "{ ... }" comment of line 1. A path without
// braces or line breaks is kept byte for byte; otherwise those characters (and
// "%", so the text stays unambiguous) are written as %XX escapes, because a
// brace would end or nest the comment and a line break would split it.
std::string PathForComment(std::string_view path);

// Lines 1 to 9, each with its CR LF.
std::string UnitHeader(std::string_view unitName, std::string_view sourcePath, std::int64_t declaredSize);

// Writes one data line for `count` (1..16) bytes into `out`, which must have
// room for kMaxDataLineLength characters, and returns the number written.
// With `last` the trailing comma is left out.
std::size_t FormatDataLine(const unsigned char* bytes, std::size_t count, bool last, char* out);

// Writes the data lines of one block of `count` bytes into `out`, which must
// have room for (count + 15) / 16 * kMaxDataLineLength characters, and
// returns the number written. `counted` is the byte counter before the block:
// it advances by 16 per line, and a line after which it reaches
// `declaredSize` loses its trailing comma, as FormatDataLine does with `last`.
std::size_t FormatDataLines(const unsigned char* bytes, std::size_t count, std::int64_t counted,
                            std::int64_t declaredSize, char* out);

// The length of the data lines of a source of `size` bytes: four characters
// per byte, four per line (the indent and CR LF), less the last comma.
constexpr std::int64_t DataLinesLength(std::int64_t size) {
    return size <= 0 ? 0 : 4 * size + 4 * ((size + 15) / 16) - 1;
}

// The ways a block's full lines can be formatted; the plain one works
// everywhere, SSE2 where the build has it, AVX-512 (VBMI) where the processor
// has it, and FormatDataLines takes the fastest there is.
enum class LineFormatter { Portable, Sse2, Avx512 };
bool LineFormatterAvailable(LineFormatter formatter);
LineFormatter FastestLineFormatter();
// FormatDataLines with the given formatter, which must be available.
std::size_t FormatDataLines(const unsigned char* bytes, std::size_t count, std::int64_t counted,
                            std::int64_t declaredSize, char* out, LineFormatter formatter);

}  // namespace quorvex
