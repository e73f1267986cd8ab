/*
 * Converts parsed cursor images into Qt cursors. A cursor file becomes a one-frame entry. An
 * animated cursor becomes an entry whose frames keep their order, so the frame indices in its step
 * list still point at the same images. When parsing fails, the function returns nullopt and the
 * reader's reason stays in *error.
 */
#include "platform/cursors/CursorLoader.h"

#include <QImage>
#include <QPixmap>

namespace quorvex {
namespace {

// Copies the top-down 0xAARRGGBB array into a non-premultiplied ARGB32 image. Pixel (x, y) is
// element y*width+x, so pixel (3, 2) of a 32-wide cursor is element 67.
QImage ToImage(const CursorImage& image) {
    QImage result(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            result.setPixel(x, y,
                            image.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                       static_cast<std::size_t>(x)]);
    return result;
}

QCursor ToCursor(const CursorImage& image) {
    return QCursor(QPixmap::fromImage(ToImage(image)), image.hotspotX, image.hotspotY);
}

}  // namespace

std::optional<CursorEntry> LoadCursorFromBytes(std::span<const std::uint8_t> bytes, std::string* error) {
    std::optional<CursorImage> image = ReadCursorFile(bytes, error);
    if (!image) return std::nullopt;
    return CursorEntry::Static(ToCursor(*image));
}

std::optional<CursorEntry> LoadAnimatedCursorFromBytes(std::span<const std::uint8_t> bytes, std::string* error) {
    std::optional<AnimatedCursor> animation = ReadAnimatedCursor(bytes, error);
    if (!animation) return std::nullopt;
    CursorEntry entry;
    for (const CursorImage& frame : animation->frames) entry.frames.append(ToCursor(frame));
    entry.steps = QVector<int>(animation->steps.begin(), animation->steps.end());
    entry.jiffies = QVector<int>(animation->jiffies.begin(), animation->jiffies.end());
    return entry;
}

}  // namespace quorvex
