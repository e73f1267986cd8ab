/*
 * Serialises images into the little-endian byte layouts of a Windows cursor file and of a RIFF
 * "ACON" animated cursor. WriteCursorFile builds one complete single-image cursor, and
 * WriteAnimatedCursor embeds such files unchanged as its "icon" chunks after an info list, header,
 * rates and optional sequence. The helpers append values low byte first, four-character tags and
 * even-padded chunks.
 */
#include "CursorWriter.h"

#include <cstring>

namespace quorvex::tools {
namespace {

void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void PutTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }
void PutChunk(Bytes& b, const char* tag, const Bytes& body) {
    PutTag(b, tag);
    Put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    // RIFF chunks are padded to an even length, while the size field written above keeps the
    // unpadded count.
    if (body.size() & 1) b.push_back(0);
}

}  // namespace

Bytes WriteCursorFile(const QImage& source, QPoint hotspot) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    const std::uint32_t xorSize = static_cast<std::uint32_t>(w * h * 4);
    // Mask rows are padded to whole 32-bit words: width 32 gives 4 bytes, width 40 gives 8.
    const std::uint32_t andStride = static_cast<std::uint32_t>(((w + 31) / 32) * 4);
    const std::uint32_t andSize = andStride * static_cast<std::uint32_t>(h);
    // 40 is the bitmap info header; a 32 × 32 image gives 40 + 4096 + 128 = 4264.
    const std::uint32_t dibSize = 40 + xorSize + andSize;

    Bytes b;
    Put16(b, 0);
    Put16(b, 2);  // cursor
    Put16(b, 1);
    b.push_back(static_cast<std::uint8_t>(w == 256 ? 0 : w));
    b.push_back(static_cast<std::uint8_t>(h == 256 ? 0 : h));
    b.push_back(0);
    b.push_back(0);
    // In a cursor directory entry these two fields hold the hotspot instead of planes and bit
    // count.
    Put16(b, static_cast<std::uint32_t>(hotspot.x()));
    Put16(b, static_cast<std::uint32_t>(hotspot.y()));
    Put32(b, dibSize);
    // Image data starts at 22: the 6-byte directory header plus one 16-byte entry.
    Put32(b, 22);

    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(w));
    // The height counts both the colour rows and the mask rows.
    Put32(b, static_cast<std::uint32_t>(h * 2));
    Put16(b, 1);
    Put16(b, 32);
    Put32(b, 0);
    Put32(b, xorSize + andSize);
    for (int i = 0; i < 4; ++i) Put32(b, 0);
    // Rows go bottom-up; each ARGB pixel written low byte first comes out as blue, green, red,
    // alpha.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) Put32(b, image.pixel(x, y));
    for (int y = h - 1; y >= 0; --y) {
        Bytes row(andStride, 0);
        // A set mask bit marks a fully transparent pixel, most significant bit first: x = 9 sets
        // 0x40 in byte 1.
        for (int x = 0; x < w; ++x)
            if (qAlpha(image.pixel(x, y)) == 0)
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

Bytes WriteAnimatedCursor(const std::vector<Bytes>& frames, const std::vector<int>& steps,
                          const std::vector<int>& jiffies, const char* title) {
    const std::size_t stepCount = steps.empty() ? frames.size() : steps.size();
    Bytes info;
    PutTag(info, "INFO");
    Bytes name(title, title + std::strlen(title) + 1);
    PutChunk(info, "INAM", name);

    Bytes header;
    Put32(header, 36);
    Put32(header, static_cast<std::uint32_t>(frames.size()));
    Put32(header, static_cast<std::uint32_t>(stepCount));
    for (int i = 0; i < 4; ++i) Put32(header, 0);  // size and depth come from the frames
    Put32(header, static_cast<std::uint32_t>(jiffies.empty() ? 10 : jiffies.front()));
    // Flag 1 marks the frames as icon data; adding 2 announces the "seq " chunk written below.
    Put32(header, steps.empty() ? 1u : 3u);  // icon frames, and a sequence when given

    Bytes rate;
    for (int j : jiffies) Put32(rate, static_cast<std::uint32_t>(j));
    Bytes sequence;
    for (int s : steps) Put32(sequence, static_cast<std::uint32_t>(s));
    Bytes list;
    PutTag(list, "fram");
    for (const Bytes& frame : frames) PutChunk(list, "icon", frame);

    Bytes body;
    PutTag(body, "ACON");
    PutChunk(body, "LIST", info);
    PutChunk(body, "anih", header);
    PutChunk(body, "rate", rate);
    if (!steps.empty()) PutChunk(body, "seq ", sequence);
    PutChunk(body, "LIST", list);

    Bytes file;
    PutTag(file, "RIFF");
    Put32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

}  // namespace quorvex::tools
