// What the POSIX and the Win32 file layers share, for their files only.
#pragma once

#include "conversion/FileSystem.h"

#include <cstddef>
#include <random>
#include <string>

namespace quorvex::files {

inline const char* const kAppeared = "The file appeared during the run; it was not replaced";
inline const char* const kDisappeared = "The file disappeared during the run; nothing was replaced";

// ".BASE.quorvex-XXXXXXXX", the base cut (on a character's start) so that the
// name takes at most `limit` bytes.
std::string HiddenName(const std::string& base, std::mt19937& rng, std::size_t limit);

// A generator seeded apart from every other process's.
std::mt19937 SeededGenerator();

// One read of at most `size` bytes from the file's position; 0 at its end,
// -1 with `error` (an errno value) on failure.
long long ReadSome(const Handle& file, char* buffer, std::size_t size, int& error);

}  // namespace quorvex::files
