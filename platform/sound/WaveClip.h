// Reader of the WAV clips the executable carries: a RIFF "WAVE" file with a
// "fmt " and a "data" chunk holding PCM (8-bit unsigned or 16-bit signed) or
// 4-bit IMA ADPCM, which is decoded here to 16-bit PCM. Plain C++: it takes
// untrusted bytes, checks every size and offset against them, and rejects
// what it cannot read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvex {

// Samples ready for an audio output.
struct WaveClip {
    int sampleRate = 0;  // frames per second
    int channels = 0;
    int bitsPerSample = 0;              // 8 (unsigned) or 16 (signed)
    std::vector<std::uint8_t> samples;  // whole frames, channels interleaved, little-endian
};

// Bounds no real clip comes near: a hostile header cannot make the reader
// or the audio output work with absurd values.
inline constexpr int kMaxWaveChannels = 8;
inline constexpr std::uint32_t kMaxWaveSampleRate = 384000;

// nullopt, with *error (when given) set to the reason, for what cannot be played.
std::optional<WaveClip> ReadWaveClip(std::span<const std::uint8_t> data, std::string* error = nullptr);

}  // namespace quorvex
