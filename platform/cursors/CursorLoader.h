// Turns cursor-file and animated-cursor bytes into cursor-table entries.
#pragma once

#include "platform/cursors/CursorFiles.h"
#include "platform/cursors/CursorTable.h"

#include <optional>
#include <span>
#include <string>

namespace quorvex {

// nullopt (and the reason in *error) when the bytes are not a valid file of that kind.
std::optional<CursorEntry> LoadCursorFromBytes(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
std::optional<CursorEntry> LoadAnimatedCursorFromBytes(std::span<const std::uint8_t> bytes,
                                                       std::string* error = nullptr);

}  // namespace quorvex
