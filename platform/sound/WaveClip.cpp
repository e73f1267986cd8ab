/*
 * Parses a RIFF WAVE file into playable samples. ReadWaveClip walks the chunks inside the declared
 * size, keeping the format, an optional fact frame count and the first data chunk. ReadFormat
 * checks the format chunk and reduces it to the fields used here. The tag then selects ReadPcm,
 * which keeps 8- or 16-bit samples as they are, or ReadImaAdpcm, which decodes 4-bit IMA ADPCM
 * into 16-bit samples. Every failure returns nullopt with the reason in *error.
 */
#include "platform/sound/WaveClip.h"

#include "platform/system/ByteReader.h"

#include <algorithm>
#include <array>

namespace quorvex {
namespace {

constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatImaAdpcm = 0x0011;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// The "fmt " chunk's fields that matter here.
struct Format {
    std::uint16_t tag = 0;
    int channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t samplesPerBlock = 0;  // IMA ADPCM only
};

std::optional<Format> ReadFormat(const ByteReader& r, std::size_t body, std::uint32_t size, std::string* error) {
    // The fields sit at fixed offsets: tag at 0, channels at 2, rate at 4, block size at 12 and
    // bits at 14. From 18 bytes on, an extension size at 16 must fit inside the chunk, so a
    // 20-byte chunk allows at most 2 extension bytes.
    if (size < 16) return Fail<Format>(error, "format chunk too short");
    Format f;
    f.tag = r.u16(body);
    f.channels = r.u16(body + 2);
    f.sampleRate = r.u32(body + 4);
    f.blockAlign = r.u16(body + 12);
    f.bitsPerSample = r.u16(body + 14);
    const std::uint16_t extra = size >= 18 ? r.u16(body + 16) : 0;
    if (size >= 18 && extra > size - 18) return Fail<Format>(error, "format extension runs past its chunk");
    // The extensible form names the real format in the first two bytes of its sub-format.
    if (f.tag == kFormatExtensible) {
        if (extra < 22) return Fail<Format>(error, "extensible format too short");
        f.tag = r.u16(body + 24);
    }
    if (f.tag == kFormatImaAdpcm) {
        // The ADPCM samples-per-block value is the extension's first two bytes.
        if (extra < 2) return Fail<Format>(error, "ADPCM format without samples per block");
        f.samplesPerBlock = r.u16(body + 18);
    }
    if (f.channels < 1 || f.channels > kMaxWaveChannels) return Fail<Format>(error, "bad channel count");
    if (f.sampleRate == 0 || f.sampleRate > kMaxWaveSampleRate) return Fail<Format>(error, "bad sample rate");
    return f;
}

WaveClip EmptyClip(const Format& f, int bits) {
    WaveClip clip;
    clip.sampleRate = static_cast<int>(f.sampleRate);
    clip.channels = f.channels;
    clip.bitsPerSample = bits;
    return clip;
}

std::optional<WaveClip> ReadPcm(const Format& f, std::span<const std::uint8_t> data, std::string* error) {
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return Fail<WaveClip>(error, "unsupported sample size");
    // Bytes per frame: two 16-bit channels make 4, and blockAlign must equal that. With 4-byte
    // frames, 10 data bytes keep 8.
    const std::size_t frameBytes = static_cast<std::size_t>(f.channels) * (f.bitsPerSample / 8);
    if (f.blockAlign != frameBytes) return Fail<WaveClip>(error, "block size does not match the sample size");
    WaveClip clip = EmptyClip(f, f.bitsPerSample);
    // A trailing part of a frame cannot be played; it is dropped.
    clip.samples.assign(data.begin(),
                        data.begin() + static_cast<std::ptrdiff_t>(data.size() / frameBytes * frameBytes));
    return clip;
}

// One channel's decoder state of IMA ADPCM.
class ImaChannel {
public:
    // Takes the block header's first sample and step index. An index above 88 would read past the
    // step table, so the block is rejected.
    bool start(std::int16_t sample, std::uint8_t index) {
        predictor_ = sample;
        index_ = index;
        return index <= 88;
    }
    std::int16_t predictor() const { return static_cast<std::int16_t>(predictor_); }
    // Builds the difference from an eighth of the step plus the nibble's three low bits as
    // fractions of the step. The nibble's 8 bit subtracts the difference, and the result is
    // clamped to 16 bits. With a step of 16, nibble 7 adds 2+4+8+16 = 30 and nibble 15 subtracts
    // 30. The low bits then move the step index, which is kept within 0..88.
    std::int16_t decode(unsigned nibble) {
        static constexpr std::array<int, 89> kStep = {
            7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
            31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
            130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
            544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
            2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
            9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
        static constexpr std::array<int, 8> kIndexStep = {-1, -1, -1, -1, 2, 4, 6, 8};
        const int step = kStep[static_cast<std::size_t>(index_)];
        int difference = step >> 3;
        if (nibble & 1) difference += step >> 2;
        if (nibble & 2) difference += step >> 1;
        if (nibble & 4) difference += step;
        predictor_ = std::clamp(nibble & 8 ? predictor_ - difference : predictor_ + difference, -32768, 32767);
        index_ = std::clamp(index_ + kIndexStep[nibble & 7], 0, 88);
        return predictor();
    }

private:
    int predictor_ = 0;
    int index_ = 0;
};

// Writes one 16-bit sample little-endian into interleaved frames: frame 3, channel 1 of 2 lands at
// byte (3*2+1)*2 = 14. The buffer must already be large enough to hold it.
void Append16(std::vector<std::uint8_t>& out, std::size_t frame, int channel, int channels, std::int16_t sample) {
    const std::size_t at = (frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)) * 2;
    out[at] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) >> 8);
}

// Each block starts with a header per channel (first sample, step index);
// then groups of four bytes per channel in turn, eight samples each, low
// nibble first. The last block may be cut short.
std::optional<WaveClip> ReadImaAdpcm(const Format& f, std::span<const std::uint8_t> data,
                                     std::optional<std::uint32_t> frameCount, std::string* error) {
    if (f.bitsPerSample != 4) return Fail<WaveClip>(error, "ADPCM samples are not 4 bits");
    if (f.channels > 2) return Fail<WaveClip>(error, "ADPCM with more than two channels");
    // Mono 256-byte blocks have 4 header bytes and 63 groups of 4, so 63*8+1 = 505 frames per
    // block, counting the header's sample.
    const std::size_t header = 4u * static_cast<std::size_t>(f.channels);
    const std::size_t group = header;  // four bytes per channel
    if (f.blockAlign <= header || (f.blockAlign - header) % group != 0)
        return Fail<WaveClip>(error, "bad ADPCM block size");
    const std::size_t framesPerBlock = (f.blockAlign - header) / group * 8 + 1;
    if (f.samplesPerBlock != framesPerBlock)
        return Fail<WaveClip>(error, "ADPCM samples per block do not match the block size");

    // The first pass counts the frames the data holds, including the whole groups of a short last
    // block: a 100-byte mono tail gives 1 + 24*8 = 193. A fact count can only shorten the clip.
    std::size_t frames = 0;
    for (std::size_t at = 0; at < data.size(); at += f.blockAlign) {
        const std::size_t length = std::min<std::size_t>(f.blockAlign, data.size() - at);
        if (length >= header) frames += 1 + (length - header) / group * 8;
    }
    if (frameCount) frames = std::min<std::size_t>(frames, *frameCount);

    WaveClip clip = EmptyClip(f, 16);
    clip.samples.resize(frames * static_cast<std::size_t>(f.channels) * 2);
    const ByteReader r(data);
    std::size_t frame = 0;
    for (std::size_t block = 0; frame < frames && block < data.size(); block += f.blockAlign) {
        const std::size_t length = std::min<std::size_t>(f.blockAlign, data.size() - block);
        if (length < header) break;
        // Both decoders restart from each block's own header, so decoding state does not cross a
        // block boundary.
        std::array<ImaChannel, 2> channel;
        for (int c = 0; c < f.channels; ++c) {
            const std::size_t at = block + 4u * static_cast<std::size_t>(c);
            if (!channel[static_cast<std::size_t>(c)].start(r.i16(at), r.u8(at + 2)))
                return Fail<WaveClip>(error, "bad ADPCM step index");
            Append16(clip.samples, frame, c, f.channels, channel[static_cast<std::size_t>(c)].predictor());
        }
        ++frame;
        // Only whole groups are decoded. groupFrames stops at the frame total, so a fact count may
        // end decoding in the middle of a group.
        for (std::size_t g = header; g + group <= length && frame < frames; g += group) {
            const std::size_t groupFrames = std::min<std::size_t>(8, frames - frame);
            for (int c = 0; c < f.channels; ++c) {
                const std::size_t bytes = block + g + 4u * static_cast<std::size_t>(c);
                for (std::size_t i = 0; i < groupFrames; ++i) {
                    // Sample i of a group is in byte i/2: the low nibble for even i, the high
                    // nibble for odd i.
                    const unsigned nibble = (r.u8(bytes + i / 2) >> (i % 2 * 4)) & 0x0F;
                    Append16(clip.samples, frame + i, c, f.channels,
                             channel[static_cast<std::size_t>(c)].decode(nibble));
                }
            }
            frame += groupFrames;
        }
    }
    return clip;
}

}  // namespace

std::optional<WaveClip> ReadWaveClip(std::span<const std::uint8_t> data, std::string* error) {
    const ByteReader r(data);
    if (!r.tag(0, "RIFF") || !r.tag(8, "WAVE")) return Fail<WaveClip>(error, "not a WAV file (RIFF WAVE)");
    // Trust the declared size only as far as the data goes.
    const std::size_t end = std::min<std::size_t>(r.size(), static_cast<std::size_t>(r.u32(4)) + 8);

    std::optional<Format> format;
    std::optional<std::uint32_t> frameCount;
    std::span<const std::uint8_t> samples;
    bool haveSamples = false;
    // Chunks begin at 12, after the RIFF header and the WAVE tag. Each 8-byte chunk header must
    // lie inside end, and a body that would pass end fails the whole file.
    for (std::size_t at = 12; at + 8 <= end;) {
        const std::uint32_t size = r.u32(at + 4);
        const std::size_t body = at + 8;
        if (size > end - body) return Fail<WaveClip>(error, "chunk runs past the end of the file");
        if (r.tag(at, "fmt ")) {
            format = ReadFormat(r, body, size, error);
            if (!format) return std::nullopt;
        } else if (r.tag(at, "fact") && size >= 4) {
            // A fact chunk shorter than 4 bytes is skipped like an unknown one, and a later fact
            // chunk overrides an earlier one.
            frameCount = r.u32(body);
        } else if (r.tag(at, "data") && !haveSamples) {
            // Only the first data chunk is used; later ones are skipped.
            samples = r.sub(body, size);
            haveSamples = true;
        }
        // An odd-sized body is followed by a pad byte, so a 5-byte body puts the next chunk 6
        // bytes on.
        at = body + size + (size & 1);
    }
    if (!format) return Fail<WaveClip>(error, "no format chunk");
    if (!haveSamples) return Fail<WaveClip>(error, "no data chunk");
    // The tag here is the real format, already taken from the sub-format of an extensible chunk.
    switch (format->tag) {
        case kFormatPcm: return ReadPcm(*format, samples, error);
        case kFormatImaAdpcm: return ReadImaAdpcm(*format, samples, frameCount, error);
        default: return Fail<WaveClip>(error, "unsupported sample format");
    }
}

}  // namespace quorvex
