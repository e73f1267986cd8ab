/*
 * Tests the readers of animated (.ani) and static (.cur) cursor files against the project's own
 * cursor files: frame counts, step orders, per-step rates, frame sizes, hotspots and transparency.
 * It also checks that the compiled-in data units match those files byte for byte. Truncated,
 * field-damaged or randomly damaged input must be refused, or must still yield a consistent
 * cursor. The damage tests find RIFF chunks by their four-byte tags, overwrite little-endian
 * 32-bit fields in place, and compare the exact error text the reader reports.
 */
#include "platform/cursors/CursorFiles.h"

#include "TestFiles.h"
#include "presentation/cur3dgMove.h"
#include "presentation/cur3dgSizeNS.h"
#include "presentation/cur3dgSizeWE.h"
#include "presentation/cur3dgWait.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace quorvex {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Reads a file from the cursor directory fixed at build time and returns its raw bytes.
Bytes ProjectFile(const std::string& name) {
    const std::string text = test::ReadFile(std::string(QUORVEX_CURSOR_DIR) + "/" + name);
    return Bytes(text.begin(), text.end());
}

// Expected result for one .ani file: the number of frames, the step sequence of frame indices, and
// the rate of each step in jiffies.
struct AnimationCase {
    std::string file;
    std::size_t frames;
    std::vector<int> steps, jiffies;
};

TEST(CursorFilesTest, ProjectCursorsHaveTheirFramesOrdersAndRates) {
    // wait.ani's rates are eleven steps of 14 jiffies followed by 40, 5, 5, 5, which makes fifteen
    // rates, one for each of its fifteen steps.
    std::vector<int> waitRates(11, 14);
    waitRates.insert(waitRates.end(), {40, 5, 5, 5});
    const AnimationCase cases[] = {
        {"wait.ani", 15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, waitRates},
        {"sizens.ani", 3, {0, 1, 2, 1}, {5, 5, 5, 5}},
        {"sizewe.ani", 3, {0, 1, 2, 1}, {5, 5, 5, 5}},
        {"move.ani", 5, {0, 1, 2, 1, 0, 3, 4, 3}, std::vector<int>(8, 3)},
    };
    for (const AnimationCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        std::optional<AnimatedCursor> cursor = ReadAnimatedCursor(ProjectFile(c.file), &error);
        ASSERT_TRUE(cursor) << error;
        EXPECT_EQ(cursor->frames.size(), c.frames);
        EXPECT_EQ(cursor->steps, c.steps);
        EXPECT_EQ(cursor->jiffies, c.jiffies);
        // Every frame of every project animation is 32×32 with its hotspot at the centre, (16,
        // 16).
        for (const CursorImage& frame : cursor->frames) {
            EXPECT_EQ(frame.width, 32);
            EXPECT_EQ(frame.height, 32);
            EXPECT_EQ(frame.hotspotX, 16);
            EXPECT_EQ(frame.hotspotY, 16);
        }
    }
}

TEST(CursorFilesTest, StaticCursorsHaveHotspotsAndTransparency) {
    const std::pair<std::string, std::pair<int, int>> cases[] = {{"arrow.cur", {1, 1}}, {"hand.cur", {11, 1}}};
    for (const auto& [file, hotspot] : cases) {
        std::optional<CursorImage> image = ReadCursorFile(ProjectFile(file));
        ASSERT_TRUE(image) << file;
        EXPECT_EQ(std::make_pair(image->hotspotX, image->hotspotY), hotspot);
        // Counts pixels whose alpha, the top 8 bits of ARGB, is zero; the bounds 100 and 974
        // (32*32-50) demand both transparent and opaque areas in a 32×32 image.
        const auto transparent =
            std::count_if(image->argb.begin(), image->argb.end(), [](auto p) { return p >> 24 == 0; });
        EXPECT_GT(transparent, 100);
        EXPECT_LT(transparent, 32 * 32 - 50);
    }
}

TEST(CursorFilesTest, DataUnitsHoldTheFilesByteForByte) {
    const std::pair<std::span<const std::uint8_t>, std::string> units[] = {{cur3dgWait(), "wait.ani"},
                                                                           {cur3dgMove(), "move.ani"},
                                                                           {cur3dgSizeNS(), "sizens.ani"},
                                                                           {cur3dgSizeWE(), "sizewe.ani"}};
    for (const auto& [bytes, file] : units) EXPECT_THAT(bytes, ElementsAreArray(ProjectFile(file))) << file;
}

// Every proper prefix, from zero bytes up to one byte short of the whole file, must be refused;
// the loop stops before n reaches the size, so the whole file is not read here.
TEST(CursorFilesTest, EveryTruncationIsRejected) {
    for (const std::string file : {"sizens.ani", "arrow.cur"}) {
        const Bytes whole = ProjectFile(file);
        const bool animated = file.ends_with(".ani");
        for (std::size_t n = 0; n < whole.size(); ++n) {
            const std::span<const std::uint8_t> prefix(whole.data(), n);
            const bool read = animated ? ReadAnimatedCursor(prefix).has_value() : ReadCursorFile(prefix).has_value();
            ASSERT_FALSE(read) << file << " cut to " << n << " bytes";
        }
    }
}

// Returns the offset of the first four-byte match at or after from, or data.size() when there is
// none; the i + 4 bound keeps memcmp inside the data.
std::size_t Find(const Bytes& data, const char* tag, std::size_t from = 0) {
    for (std::size_t i = from; i + 4 <= data.size(); ++i)
        if (std::memcmp(&data[i], tag, 4) == 0) return i;
    return data.size();
}

// Writes value little-endian at at..at+3, so 9 becomes the bytes 09 00 00 00; there is no bounds
// check, so at+3 must lie inside data.
void Put32(Bytes& data, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(CursorFilesTest, CorruptedFieldsAreRejectedWithAReason) {
    const Bytes good = ProjectFile("move.ani");
    // Adding 8 skips a RIFF chunk's tag and size, so these offsets point at chunk data; anih - 4
    // is then the chunk's size field and anih - 8 its tag.
    const std::size_t anih = Find(good, "anih") + 8;
    const std::size_t seq = Find(good, "seq ") + 8;
    const std::size_t icon = Find(good, "icon") + 8;  // the first frame's cursor file
    // 22 bytes into the first frame's cursor file; the damages at dib+4, +8, +14 and +16 produce
    // the width, height, depth and compression reasons.
    const std::size_t dib = icon + 22;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::string reason;
    };
    const Case cases[] = {
        {"form type", [](Bytes& b) { b[8] = 'X'; }, "not an animated cursor (RIFF ACON)"},
        {"frame count", [&](Bytes& b) { Put32(b, anih + 4, 9); }, "frame count does not match the header"},
        {"step count", [&](Bytes& b) { Put32(b, anih + 8, 0); }, "bad step count"},
        {"sequence index", [&](Bytes& b) { Put32(b, seq + 8, 5); }, "sequence names a missing frame"},
        {"raw frames", [&](Bytes& b) { Put32(b, anih + 32, 0); }, "raw bitmap frames are not supported"},
        {"no header", [&](Bytes& b) { std::memcpy(&b[anih - 8], "xxxx", 4); }, "no anih header"},
        {"rate size",
         [&](Bytes& b) {
             // Seven steps cannot match the rate table, which sized for the file's eight steps;
             // the flag field is set to 1, not 0, because 0 is refused as raw frames, as the case
             // above shows.
             Put32(b, anih + 8, 7);
             Put32(b, anih + 32, 1);
         },
         "rate table does not match the step count"},
        {"chunk size", [&](Bytes& b) { Put32(b, anih - 4, 0x7FFFFFF0); }, "chunk runs past the end of the file"},
        {"image width", [&](Bytes& b) { Put32(b, dib + 4, 5000); }, "frame 0: bad image width"},
        {"odd height", [&](Bytes& b) { Put32(b, dib + 8, 63); }, "frame 0: bad image height"},
        {"colour depth", [&](Bytes& b) { b[dib + 14] = 7; }, "frame 0: unsupported colour depth"},
        {"compression", [&](Bytes& b) { b[dib + 16] = 1; }, "frame 0: compressed images are not supported"},
        {"hotspot", [&](Bytes& b) { b[icon + 10] = 40; }, "frame 0: hotspot outside the image"},
        {"image offset", [&](Bytes& b) { Put32(b, icon + 18, 0xFFFFFF00u); },
         "frame 0: cursor image lies outside the file"},
        {"directory type", [&](Bytes& b) { b[icon + 2] = 7; }, "frame 0: not a cursor or icon file"},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy of the good file, so one damage never masks the reason
        // for another.
        Bytes damaged = good;
        c.damage(damaged);
        std::string error;
        EXPECT_FALSE(ReadAnimatedCursor(damaged, &error)) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
    }
}

TEST(CursorFilesTest, RandomDamageNeverBreaksTheReader) {
    const Bytes good = ProjectFile("move.ani");
    // The fixed seed makes all 3000 rounds identical on every run; each round overwrites 1 to 8
    // random positions, which may repeat, with random byte values.
    std::mt19937 rng(12345);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = good;
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < flips; ++i) damaged[rng() % damaged.size()] = static_cast<std::uint8_t>(rng());
        std::optional<AnimatedCursor> cursor = ReadAnimatedCursor(damaged);
        if (!cursor) continue;
        ++accepted;  // damage in pixels or padding: the result must still be consistent
        // Any accepted result must keep these invariants: at least one frame, one rate per step,
        // every step naming an existing frame, and a pixel buffer of width×height.
        ASSERT_FALSE(cursor->frames.empty());
        ASSERT_EQ(cursor->steps.size(), cursor->jiffies.size());
        for (int step : cursor->steps) ASSERT_LT(static_cast<std::size_t>(step), cursor->frames.size());
        for (const CursorImage& f : cursor->frames)
            ASSERT_EQ(f.argb.size(), static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height));
    }
    // At least one damaged file must be accepted, so the invariant checks above really ran.
    EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace quorvex
