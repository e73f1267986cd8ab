// Writes cursor files and animated-cursor files, for the cursor generator.
#pragma once

#include <QImage>
#include <QPoint>

#include <cstdint>
#include <vector>

namespace quorvex::tools {

using Bytes = std::vector<std::uint8_t>;

// A one-image cursor file: 32-bit colour with alpha, plus the 1-bit mask.
Bytes WriteCursorFile(const QImage& image, QPoint hotspot);

// A RIFF "ACON" file. `steps` empty: the frames are shown in order.
Bytes WriteAnimatedCursor(const std::vector<Bytes>& frames, const std::vector<int>& steps,
                          const std::vector<int>& jiffies, const char* title);

}  // namespace quorvex::tools
