/*
 * Builds WAVE files byte by byte and feeds them to ReadWaveClip, checking which layouts it reads
 * as PCM, which it rejects with a reason, and how it decodes IMA ADPCM compared with sox's
 * decoding of the same files. The helpers nest: Fmt and ImaFmt build a "fmt " chunk, Chunk frames
 * any body with its id, little-endian size and pad byte, and Riff wraps the chunks in the RIFF
 * header. The last test reads the executable's own clips through ResourceBytes and checks their
 * stored format, channel count and length.
 */
#include "platform/sound/WaveClip.h"

#include "TestFiles.h"
#include "platform/system/Resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace quorvex {
namespace {

// Views the string's own bytes without copying, so the span is valid only while that string lives
// unchanged; each use passes it straight to one ReadWaveClip call.
std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Low byte first, only the low 16 bits kept: Le16(0x1234) is "\x34\x12"; Le32 joins two such
// halves, low half first, so Le32(0x11223344) is "\x44\x33\x22\x11".
std::string Le16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A chunk with its pad byte when its size is odd.
std::string Chunk(const char* id, const std::string& body, std::optional<std::uint32_t> declared = std::nullopt) {
    // `declared` lets a case write a size that differs from the body, for chunks that claim to run
    // past the file or to overflow; the body written is always the real one.
    std::string chunk = std::string(id, 4) + Le32(declared.value_or(static_cast<std::uint32_t>(body.size()))) + body;
    // The pad follows the real body size, not the declared one: Chunk("LIST", "abc") is 4 + 4 + 3
    // + 1 = 12 bytes.
    if (body.size() % 2) chunk += '\0';
    return chunk;
}

std::string Riff(const std::string& chunks, const char* form = "WAVE") {
    // The RIFF size counts the 4-byte form name and the chunks, but not the 8 bytes of "RIFF" and
    // the size itself.
    return "RIFF" + Le32(4 + chunks.size()) + form + chunks;
}

std::string Fmt(unsigned tag, unsigned channels, std::uint32_t rate, unsigned align, unsigned bits,
                std::optional<std::string> extension = std::nullopt) {
    // Tag, channels, rate, byte rate (rate × block align), block align and bits: 16 bytes; Fmt(1,
    // 1, 11025, 1, 8) declares a byte rate of 11025.
    std::string body = Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
    // The extension is preceded by its own 16-bit length, so the body grows to 18 bytes plus the
    // extension.
    if (extension) body += Le16(static_cast<unsigned>(extension->size())) + *extension;
    return Chunk("fmt ", body);
}

std::string ImaFmt(unsigned channels, unsigned align, unsigned samplesPerBlock, unsigned bits = 4) {
    // Tag 0x11 at 8000 Hz, with a two-byte extension holding only the samples per block.
    return Fmt(0x11, channels, 8000, align, bits, Le16(samplesPerBlock));
}

TEST(ReadWaveClipTest, ReadsPcm) {
    struct Case {
        const char* what;
        std::string file;
        int channels, bits;
        std::string samples;
    };
    // 8-bit mono at 11025 Hz: one byte per frame, so every data byte is a whole frame.
    const std::string pcm8 = Fmt(1, 1, 11025, 1, 8);
    // The first two bytes of the sub-format name PCM.
    const std::string extensible =
        Fmt(0xFFFE, 2, 8000, 4, 16, Le16(16) + Le32(0x4) + Le16(1) + std::string(14, '\x01'));
    // In the half-frame case the 4-byte block align keeps only "abcd" of seven bytes; in the last
    // case the RIFF size claims far more than the file holds, yet the chunks present are still
    // read.
    const Case cases[] = {
        {"8-bit mono", Riff(pcm8 + Chunk("data", "\x80\x90\xA0")), 1, 8, "\x80\x90\xA0"},
        {"odd-sized chunks are padded and skipped",
         Riff(Chunk("LIST", "abc") + pcm8 + Chunk("junk", "x") + Chunk("data", "\x01\x02")), 1, 8, "\x01\x02"},
        {"a trailing half frame is dropped", Riff(Fmt(1, 2, 8000, 4, 16) + Chunk("data", "abcdefg")), 2, 16, "abcd"},
        {"extensible form", Riff(extensible + Chunk("data", "abcd")), 2, 16, "abcd"},
        {"no samples", Riff(pcm8 + Chunk("data", "")), 1, 8, ""},
        {"the declared size is trusted only as far as the data goes",
         "RIFF" + Le32(0xFFFFFFF0u) + "WAVE" + pcm8 + Chunk("data", "\x7F"), 1, 8, "\x7F"},
    };
    for (const Case& c : cases) {
        std::string why;
        // On failure `why` receives the reader's reason, which the assertion prints.
        const std::optional<WaveClip> clip = ReadWaveClip(Bytes(c.file), &why);
        ASSERT_TRUE(clip) << c.what << ": " << why;
        EXPECT_EQ(clip->channels, c.channels) << c.what;
        EXPECT_EQ(clip->bitsPerSample, c.bits) << c.what;
        // Samples are compared as raw bytes, so PCM must come back exactly as stored.
        EXPECT_EQ(std::string(clip->samples.begin(), clip->samples.end()), c.samples) << c.what;
    }
}

TEST(ReadWaveClipTest, RejectsWhatCannotBePlayed) {
    struct Case {
        const char* what;
        std::string file;
    };
    const std::string data = Chunk("data", "abcd");
    const std::string pcm8 = Fmt(1, 1, 11025, 1, 8);
    const std::string block(256, '\0');  // header: sample 0, step index 0
    // "format after the declared end" appends the fmt chunk outside the RIFF size; in "format
    // extension past its chunk" substr(8) drops the id and size of a 16-byte fmt body, then an
    // extension length of 40 claims more than the 18-byte chunk holds.
    const Case cases[] = {
        {"empty", ""},
        {"header only", "RIFF"},
        {"not WAVE", Riff(pcm8 + data, "AVI ")},
        {"no format", Riff(data)},
        {"no data", Riff(pcm8)},
        {"format after the declared end", Riff(data) + pcm8},
        {"format too short", Riff(Chunk("fmt ", std::string(14, '\x01')) + data)},
        {"format extension past its chunk", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 1, 8).substr(8) + Le16(40)) + data)},
        {"no channels", Riff(Fmt(1, 0, 8000, 1, 8) + data)},
        {"too many channels", Riff(Fmt(1, 9, 8000, 9, 8) + data)},
        {"no sample rate", Riff(Fmt(1, 1, 0, 1, 8) + data)},
        {"absurd sample rate", Riff(Fmt(1, 1, 10000000, 1, 8) + data)},
        {"12-bit samples", Riff(Fmt(1, 1, 8000, 2, 12) + data)},
        {"block size not a frame", Riff(Fmt(1, 2, 8000, 3, 16) + data)},
        {"compressed format", Riff(Fmt(0x55, 1, 8000, 1, 0) + data)},
        {"extensible without its sub-format", Riff(Fmt(0xFFFE, 1, 8000, 1, 8, Le16(8)) + data)},
        {"chunk past the end", Riff(pcm8 + Chunk("data", "abcd", 5))},
        {"chunk size overflowing", Riff(pcm8 + Chunk("data", "abcd", 0xFFFFFFF8u))},
        {"ADPCM without samples per block", Riff(Fmt(0x11, 1, 8000, 256, 4) + Chunk("data", block))},
        {"ADPCM of 3 bits", Riff(ImaFmt(1, 256, 505, 3) + Chunk("data", block))},
        {"ADPCM block too small", Riff(ImaFmt(1, 4, 1) + Chunk("data", block))},
        {"ADPCM block not whole groups", Riff(ImaFmt(1, 255, 503) + Chunk("data", block))},
        {"ADPCM samples per block wrong", Riff(ImaFmt(1, 256, 506) + Chunk("data", block))},
        {"ADPCM with 3 channels", Riff(ImaFmt(3, 12 * 2, 9) + Chunk("data", block))},
        {"ADPCM step index past the table",
         Riff(ImaFmt(1, 256, 505) + Chunk("data", std::string("\0\0\x59\0", 4) + block.substr(4)))},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(ReadWaveClip(Bytes(c.file), &why)) << c.what;
        // Every rejection must also explain itself through `why`.
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

// Copies the sample bytes into a string so that gtest can compare and print them.
std::string Samples(const WaveClip& clip) { return {clip.samples.begin(), clip.samples.end()}; }

// sox's own decoding of the same file is the reference. sox ignores the
// "fact" chunk's frame count and decodes the padding of the last block too.
TEST(ReadWaveClipTest, DecodesImaAdpcmAsSoxDoes) {
    struct Case {
        const char* name;
        int channels;
        std::size_t frames;  // the length of the sweep that was encoded
    };
    // Each case reads two files from the test data: the ADPCM file and sox's 16-bit decoding of
    // it.
    for (const Case& c : {Case{"adpcm-mono", 1, 1200}, Case{"adpcm-stereo", 2, 800}}) {
        const std::string file = test::ReadFile(std::string(QUORVEX_SOUND_DATA "/") + c.name + ".wav");
        const std::optional<WaveClip> sox =
            ReadWaveClip(Bytes(test::ReadFile(std::string(QUORVEX_SOUND_DATA "/") + c.name + ".sox16.wav")));
        ASSERT_TRUE(sox) << c.name;
        std::string why;
        const std::optional<WaveClip> clip = ReadWaveClip(Bytes(file), &why);
        ASSERT_TRUE(clip) << c.name << ": " << why;
        EXPECT_EQ(clip->sampleRate, 8000);
        EXPECT_EQ(clip->channels, c.channels);
        EXPECT_EQ(clip->bitsPerSample, 16);
        // Decoded samples are 16-bit, so the length is frames × 2 × channels, e.g. 1200 × 2 × 1 =
        // 2400 bytes for mono; as this follows the fact chunk's count, only that prefix of sox's
        // output is compared.
        ASSERT_EQ(clip->samples.size(), c.frames * 2 * static_cast<std::size_t>(c.channels)) << c.name;
        EXPECT_EQ(Samples(*clip), Samples(*sox).substr(0, clip->samples.size())) << c.name;

        // Without its frame count the whole last block is decoded, as sox does.
        const std::size_t fact = file.find("fact");
        ASSERT_NE(fact, std::string::npos);
        std::string unCounted = file;
        // Renaming the id to "xxxx" turns the fact chunk into an unknown chunk, leaving the reader
        // without a frame count.
        unCounted.replace(fact, 4, "xxxx");
        const std::optional<WaveClip> whole = ReadWaveClip(Bytes(unCounted));
        ASSERT_TRUE(whole) << c.name;
        EXPECT_EQ(Samples(*whole), Samples(*sox)) << c.name;
    }
}

TEST(ReadWaveClipTest, AnAdpcmBlockCutShortDecodesItsWholeGroups) {
    const std::string file = test::ReadFile(QUORVEX_SOUND_DATA "/adpcm-mono.wav");
    const std::optional<WaveClip> full = ReadWaveClip(Bytes(file));
    ASSERT_TRUE(full);
    // Keep the first block whole and 4 + 4 + 3 bytes of the second: its
    // header, one group of eight samples and a part group that is dropped.
    const std::size_t data = file.find("data");
    ASSERT_NE(data, std::string::npos);
    // data + 8 skips the data chunk's id and size; the first 256 bytes are one whole block,
    // matching the block align of 256 given to ImaFmt below.
    const std::string samples = file.substr(data + 8, 256 + 11);
    // The new file has no fact chunk, so the decoded length rests on the blocks alone.
    const std::string cut = Riff(ImaFmt(1, 256, 505) + Chunk("data", samples));
    const std::optional<WaveClip> clip = ReadWaveClip(Bytes(cut));
    ASSERT_TRUE(clip);
    // 505 frames from the first block, 1 from the second block's header and 8 from its one whole
    // group, at 2 bytes each: (505 + 1 + 8) × 2 = 1028; the 3 trailing bytes add nothing.
    EXPECT_EQ(clip->samples.size(), (505u + 1 + 8) * 2);
    EXPECT_EQ(Samples(*clip), Samples(*full).substr(0, clip->samples.size()));
}

TEST(ReadWaveClipTest, TheExecutablesClipsAreShortMonoClips) {
    struct Case {
        const char* name;
        std::uint16_t storedFormat;  // 1 PCM, 0x11 IMA ADPCM
        double minSeconds, maxSeconds;
    };
    const Case cases[] = {
        {"KavoBeep", 1, 0.1, 0.5},       {"Incorrec", 1, 0.1, 0.5},      {"KavoAbout", 1, 1.5, 2.5},
        {"KavoMessage", 0x11, 1.5, 2.5}, {"KavoIntegrity", 1, 0.1, 1.0},
    };
    for (const Case& c : cases) {
        // Reads the clip by name from the ":/sounds" resources.
        const QByteArray bytes = ResourceBytes(":/sounds", c.name);
        const std::string file(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        ASSERT_GE(file.size(), 22u) << c.name;
        // Bytes 20 and 21 hold the format tag, little-endian, when the fmt chunk directly follows
        // the 12-byte RIFF header and its own 8-byte chunk header; hence the 22-byte minimum
        // above.
        EXPECT_EQ(static_cast<std::uint8_t>(file[20]) | static_cast<std::uint8_t>(file[21]) << 8, c.storedFormat)
            << c.name;
        const std::optional<WaveClip> clip = ReadWaveClip(Bytes(file));
        ASSERT_TRUE(clip) << c.name;
        EXPECT_EQ(clip->channels, 1) << c.name;
        // Sample bytes over bytes per sample give samples, which equal frames since the clip is
        // mono; dividing by the rate gives seconds, e.g. 22050 bytes of 8-bit at 11025 Hz is 2.0
        // s.
        const double seconds = double(clip->samples.size()) / (clip->bitsPerSample / 8) / clip->sampleRate;
        EXPECT_GE(seconds, c.minSeconds) << c.name;
        EXPECT_LE(seconds, c.maxSeconds) << c.name;
    }
}

}  // namespace
}  // namespace quorvex
