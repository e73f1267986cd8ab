// Readers of the cursor-file format (a single cursor image with its hotspot)
// and of the animated-cursor format (a RIFF "ACON" file: "anih" header,
// optional "rate" and "seq " chunks, a "fram" list of "icon" chunks, each a
// cursor file). Plain C++: both take untrusted bytes, check every size and
// offset against the data, and reject what they cannot read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvex {

struct CursorImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // premultiplied no; 0xAARRGGBB, rows top-down
    int hotspotX = 0;
    int hotspotY = 0;
};

struct AnimatedCursor {
    std::vector<CursorImage> frames;
    std::vector<int> steps;    // frame index of each step
    std::vector<int> jiffies;  // duration of each step in 1/60 s
};

// Upper bounds that no real cursor comes near; they keep a hostile file from
// making the readers allocate without limit.
inline constexpr int kMaxCursorSide = 256;
inline constexpr std::uint32_t kMaxAnimationFrames = 1024;
inline constexpr std::uint32_t kMaxAnimationSteps = 4096;

// Each returns nullopt and sets *error (when given) to the reason on failure.
std::optional<CursorImage> ReadCursorFile(std::span<const std::uint8_t> data, std::string* error = nullptr);
std::optional<AnimatedCursor> ReadAnimatedCursor(std::span<const std::uint8_t> data, std::string* error = nullptr);

}  // namespace quorvex
