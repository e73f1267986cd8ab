// The resource form of a generated unit: the source's bytes in a standard
// 32-bit resource file NAME.res, and a small unit NAME.pas that links it.
//
// A Pascal compiler needs about a hundred bytes of memory per byte of a
// constant array, so a large source compiles only in this form; the bytes
// then stay where the program's resources are mapped. Pure formatting: no
// file is touched here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex {

// The data size of a resource entry is a 32-bit field.
inline constexpr std::int64_t kMaxResourceDataSize = 0xFFFFFFFF;

// The run-time error with which a resource unit stops its program when the
// resource linked is not of the unit's size. Neither Free Pascal nor Delphi
// uses this number for an error of its own.
inline constexpr int kResourceSizeRunError = 240;

// The resource's name: the unit name in upper case, as the resource
// functions look names up.
std::string ResourceName(std::string_view unitName);

// Everything of NAME.res that comes before the data: the empty leading entry,
// then the header of the one raw-data entry of `dataSize` bytes.
std::string ResourceFileHeader(std::string_view unitName, std::uint32_t dataSize);

// The pieces of a resource file of several entries: the leading empty entry
// that marks it as a 32-bit file, and each raw-data entry's header (its name
// in ASCII), whose data follows it, padded as ResourceDataPadding says.
std::string ResourceFileStart();
std::string ResourceEntryHeader(std::string_view name, std::uint32_t dataSize);

// The zero bytes that follow the data, so that the file ends on a 4-byte boundary.
std::size_t ResourceDataPadding(std::uint64_t dataSize);

// NAME.pas of the resource form (CR LF line ends, like the array form).
std::string ResourceUnitText(std::string_view unitName, std::string_view sourcePath, std::int64_t declaredSize);

}  // namespace quorvex
