/*
 * Decodes cursor and icon files, and animated cursors in RIFF ACON form, into top-down ARGB
 * images. ReadAnimatedCursor walks the RIFF chunks and passes each "icon" frame to ReadCursorFile,
 * which picks one directory entry and passes only that entry's bytes to ReadDib. Every read goes
 * through ByteReader after a has() bounds check, and each failure returns through Fail with a
 * message written to `error`, so callers get either a whole image or none.
 */
#include "platform/cursors/CursorFiles.h"

#include "platform/system/ByteReader.h"

namespace quorvex {
namespace {

using Reader = ByteReader;

// One image of a cursor or icon file: a device-independent bitmap with its
// colour (XOR) rows and its 1-bit transparency (AND) mask, both bottom-up.
std::optional<CursorImage> ReadDib(const Reader& r, std::string* error) {
    // A frame with this signature is refused, as its message says.
    if (r.has(0, 4) && r.u32(0) == 0x474E5089u) return Fail<CursorImage>(error, "PNG frames are not supported");
    if (!r.has(0, 40)) return Fail<CursorImage>(error, "image header truncated");
    const std::uint32_t headerSize = r.u32(0);
    // Headers longer than 40 bytes are accepted and skipped whole, because the palette and the
    // pixels start at headerSize.
    if (headerSize < 40 || !r.has(0, headerSize)) return Fail<CursorImage>(error, "bad image header size");
    const std::int32_t width = r.i32(4);
    const std::int32_t doubledHeight = r.i32(8);
    const std::uint16_t bitCount = r.u16(14);
    const std::uint32_t compression = r.u32(16);
    std::uint32_t colorsUsed = r.u32(32);
    if (width <= 0 || width > kMaxCursorSide) return Fail<CursorImage>(error, "bad image width");
    // The height field counts the colour rows and the mask rows together, so it must be even: 64
    // for a 32x32 image. A negative (top-down) height is refused.
    if (doubledHeight <= 0 || doubledHeight % 2 != 0 || doubledHeight / 2 > kMaxCursorSide)
        return Fail<CursorImage>(error, "bad image height");
    if (compression != 0) return Fail<CursorImage>(error, "compressed images are not supported");
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return Fail<CursorImage>(error, "unsupported colour depth");
    const int height = doubledHeight / 2;

    std::size_t offset = headerSize;
    std::vector<std::uint32_t> palette;
    if (bitCount <= 8) {
        const std::uint32_t full = 1u << bitCount;
        // Zero colours used means the whole palette, for example 16 entries at 4 bits.
        if (colorsUsed == 0 || colorsUsed > full) colorsUsed = full;
        if (!r.has(offset, colorsUsed * 4u)) return Fail<CursorImage>(error, "palette truncated");
        for (std::uint32_t i = 0; i < colorsUsed; ++i) {
            const std::size_t at = offset + i * 4u;
            palette.push_back(0xFF000000u | static_cast<std::uint32_t>(r.u8(at + 2)) << 16 |
                              static_cast<std::uint32_t>(r.u8(at + 1)) << 8 | r.u8(at));
        }
        // Padding to the full size lets any index found in the pixel bits name an entry; unlisted
        // ones are opaque black.
        palette.resize(full, 0xFF000000u);
        offset += colorsUsed * 4u;
    }
    // Rows are padded to 4 bytes: width 20 at 4 bits is 80 bits, (80 + 31) / 32 = 3 words, 12
    // bytes; its mask row is (20 + 31) / 32 = 1 word, 4 bytes.
    const std::size_t xorStride = ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
    const std::size_t andStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    const std::size_t xorSize = xorStride * static_cast<std::size_t>(height);
    const std::size_t andSize = andStride * static_cast<std::size_t>(height);
    if (!r.has(offset, xorSize)) return Fail<CursorImage>(error, "image bits truncated");
    // Some writers leave the mask out of 32-bit images; their alpha says it all.
    const bool hasMask = r.has(offset + xorSize, andSize);
    // Below 32 bits only the mask can give transparency, so it cannot be missing.
    if (!hasMask && bitCount != 32) return Fail<CursorImage>(error, "image mask truncated");

    CursorImage image;
    image.width = width;
    image.height = height;
    image.argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        // Stored rows run bottom-up, so output row y comes from stored row height - 1 - y.
        const std::size_t row = offset + xorStride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            switch (bitCount) {
                case 32: {
                    const std::size_t at = row + static_cast<std::size_t>(x) * 4;
                    pixel = r.u32(at);  // B G R A in memory is 0xAARRGGBB little-endian
                    if (pixel >> 24) anyAlpha = true;
                    break;
                }
                case 24: {
                    const std::size_t at = row + static_cast<std::size_t>(x) * 3;
                    pixel = 0xFF000000u | static_cast<std::uint32_t>(r.u8(at + 2)) << 16 |
                            static_cast<std::uint32_t>(r.u8(at + 1)) << 8 | r.u8(at);
                    break;
                }
                default: {
                    const std::size_t bit = static_cast<std::size_t>(x) * bitCount;
                    const std::uint8_t byte = r.u8(row + bit / 8);
                    // The leftmost pixel sits in the high bits: at 4 bits, x = 2 is bit 8, byte 1,
                    // shift 8 - 4 - 0 = 4, the high nibble; x = 3 gives shift 0, the low nibble.
                    const unsigned shift = 8 - bitCount - static_cast<unsigned>(bit % 8);
                    pixel = palette[(byte >> shift) & ((1u << bitCount) - 1)];
                    break;
                }
            }
            image.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                pixel;
        }
    }
    // A 32-bit image with any nonzero alpha keeps its own alpha and the mask is ignored; one whose
    // alpha is all zero falls through to the mask.
    if (bitCount == 32 && anyAlpha) return image;
    if (!hasMask) {
        // With no mask and no alpha, every pixel is made opaque.
        for (auto& p : image.argb) p |= 0xFF000000u;
        return image;
    }
    const std::size_t maskOffset = offset + xorSize;
    for (int y = 0; y < height; ++y) {
        const std::size_t row = maskOffset + andStride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            // A mask bit of 1 makes the pixel fully transparent (0); otherwise its alpha is forced
            // to full.
            const bool transparent = (r.u8(row + static_cast<std::size_t>(x) / 8) >> (7 - x % 8)) & 1;
            auto& p =
                image.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
            p = transparent ? 0u : (p | 0xFF000000u);
        }
    }
    return image;
}

}  // namespace

std::optional<CursorImage> ReadCursorFile(std::span<const std::uint8_t> data, std::string* error) {
    const Reader r(data);
    if (!r.has(0, 6)) return Fail<CursorImage>(error, "file too short for a cursor directory");
    const std::uint16_t type = r.u16(2);
    const std::uint16_t count = r.u16(4);
    // Type 2 entries hold a hotspot where type 1 entries hold a bit count.
    if (r.u16(0) != 0 || (type != 1 && type != 2)) return Fail<CursorImage>(error, "not a cursor or icon file");
    if (count == 0) return Fail<CursorImage>(error, "cursor file holds no image");
    // The directory is a 6-byte header followed by 16 bytes per entry.
    if (!r.has(6, static_cast<std::size_t>(count) * 16)) return Fail<CursorImage>(error, "cursor directory truncated");

    // The largest image, then the deepest, is the one shown.
    int best = -1;
    std::uint64_t bestScore = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = 6 + static_cast<std::size_t>(i) * 16;
        // A size byte of 0 stands for 256.
        const int w = r.u8(at) ? r.u8(at) : 256;
        const int h = r.u8(at + 1) ? r.u8(at + 1) : 256;
        // Area times 64 plus the bit count lets area decide first for bit counts below 64: 48x48
        // beats 32x32 at any depth. For type 2 the score is area alone.
        const std::uint64_t score =
            static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 64 + (type == 1 ? r.u16(at + 6) : 0);
        // The comparison is strict, so among equal scores the earliest entry wins.
        if (best < 0 || score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    const std::size_t entry = 6 + static_cast<std::size_t>(best) * 16;
    const std::uint32_t bytes = r.u32(entry + 8);
    const std::uint32_t offset = r.u32(entry + 12);
    if (!r.has(offset, bytes)) return Fail<CursorImage>(error, "cursor image lies outside the file");
    // ReadDib sees only this entry's bytes, so its reads cannot run into other images.
    std::optional<CursorImage> image = ReadDib(Reader(r.sub(offset, bytes)), error);
    if (!image) return image;
    if (type == 2) {
        // In type 2 entries, bytes 4 and 6 hold the hotspot; it must lie inside the decoded image.
        image->hotspotX = r.u16(entry + 4);
        image->hotspotY = r.u16(entry + 6);
        if (image->hotspotX >= image->width || image->hotspotY >= image->height)
            return Fail<CursorImage>(error, "hotspot outside the image");
    }
    return image;
}

std::optional<AnimatedCursor> ReadAnimatedCursor(std::span<const std::uint8_t> data, std::string* error) {
    const Reader r(data);
    if (!r.tag(0, "RIFF") || !r.tag(8, "ACON"))
        return Fail<AnimatedCursor>(error, "not an animated cursor (RIFF ACON)");
    // Trust the declared size only as far as the data goes.
    const std::size_t end = std::min<std::size_t>(r.size(), static_cast<std::size_t>(r.u32(4)) + 8);

    bool haveHeader = false;
    std::uint32_t frameCount = 0, stepCount = 0, defaultRate = 0, flags = 0;
    std::vector<int> rates, sequence;
    std::vector<CursorImage> frames;
    bool haveFrames = false;

    // Only whole 4-byte entries are read, so 1 to 3 trailing bytes are ignored; each value is
    // clamped to the int range.
    auto readTable = [&](std::size_t at, std::uint32_t size, std::vector<int>& out) {
        out.clear();
        for (std::uint32_t i = 0; i + 4 <= size; i += 4)
            out.push_back(static_cast<int>(std::min<std::uint32_t>(r.u32(at + i), 0x7FFFFFFF)));
    };

    std::size_t at = 12;
    while (at + 8 <= end) {
        const std::uint32_t size = r.u32(at + 4);
        const std::size_t body = at + 8;
        // Comparing with end - body cannot overflow as body + size could; the loop condition keeps
        // body at or below end.
        if (size > end - body) return Fail<AnimatedCursor>(error, "chunk runs past the end of the file");
        if (r.tag(at, "anih")) {
            if (size < 36) return Fail<AnimatedCursor>(error, "anih header too short");
            frameCount = r.u32(body + 4);
            stepCount = r.u32(body + 8);
            defaultRate = r.u32(body + 28);
            flags = r.u32(body + 32);
            haveHeader = true;
        } else if (r.tag(at, "rate")) {
            // The size is checked before the table is read, which caps how much readTable appends.
            if (size / 4 > kMaxAnimationSteps) return Fail<AnimatedCursor>(error, "too many steps");
            readTable(body, size, rates);
        } else if (r.tag(at, "seq ")) {
            if (size / 4 > kMaxAnimationSteps) return Fail<AnimatedCursor>(error, "too many steps");
            readTable(body, size, sequence);
        } else if (r.tag(at, "LIST") && size >= 4 && r.tag(body, "fram")) {
            haveFrames = true;
            std::size_t inner = body + 4;
            const std::size_t listEnd = body + size;
            while (inner + 8 <= listEnd) {
                const std::uint32_t frameSize = r.u32(inner + 4);
                // The loop condition ensures inner + 8 <= listEnd, so the subtraction cannot wrap.
                if (frameSize > listEnd - inner - 8) return Fail<AnimatedCursor>(error, "frame runs past its list");
                if (r.tag(inner, "icon")) {
                    if (frames.size() >= kMaxAnimationFrames) return Fail<AnimatedCursor>(error, "too many frames");
                    std::string why;
                    std::optional<CursorImage> frame = ReadCursorFile(r.sub(inner + 8, frameSize), &why);
                    if (!frame)
                        return Fail<AnimatedCursor>(error, "frame " + std::to_string(frames.size()) + ": " + why);
                    frames.push_back(std::move(*frame));
                }
                // Subchunks are padded to even length: a 5-byte frame is followed by one pad byte.
                inner += 8 + static_cast<std::size_t>(frameSize) + (frameSize & 1);
            }
        }
        // The same even padding applies to top-level chunks: size 5 puts the next chunk at body +
        // 6.
        at = body + size + (size & 1);
    }

    if (!haveHeader) return Fail<AnimatedCursor>(error, "no anih header");
    // The flag's low bit must be set; frames without it are the raw bitmaps this reader refuses.
    if (!(flags & 1)) return Fail<AnimatedCursor>(error, "raw bitmap frames are not supported");
    if (!haveFrames || frames.empty()) return Fail<AnimatedCursor>(error, "no frames");
    // The header's frame count must match the frames actually found.
    if (frameCount != frames.size()) return Fail<AnimatedCursor>(error, "frame count does not match the header");
    if (stepCount == 0 || stepCount > kMaxAnimationSteps) return Fail<AnimatedCursor>(error, "bad step count");

    AnimatedCursor cursor;
    cursor.frames = std::move(frames);
    // The second flag bit means the "seq " table orders the steps; each entry must name an
    // existing frame.
    if (flags & 2) {
        if (sequence.size() != stepCount) return Fail<AnimatedCursor>(error, "sequence does not match the step count");
        for (int index : sequence)
            if (index < 0 || static_cast<std::size_t>(index) >= cursor.frames.size())
                return Fail<AnimatedCursor>(error, "sequence names a missing frame");
        cursor.steps = sequence;
    } else {
        // Without a sequence the frames repeat in order: 3 frames and 5 steps give 0, 1, 2, 0, 1.
        // frameCount is nonzero here because it equals the non-empty frame count.
        for (std::uint32_t i = 0; i < stepCount; ++i) cursor.steps.push_back(static_cast<int>(i % frameCount));
    }
    // A rate table needs one entry per step; without one every step takes the header's default
    // rate.
    if (!rates.empty()) {
        if (rates.size() != stepCount) return Fail<AnimatedCursor>(error, "rate table does not match the step count");
        cursor.jiffies = rates;
    } else {
        cursor.jiffies.assign(stepCount, static_cast<int>(std::min<std::uint32_t>(defaultRate, 0x7FFFFFFF)));
    }
    return cursor;
}

}  // namespace quorvex
