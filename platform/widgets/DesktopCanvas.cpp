/*
 * Measures how wide a text is drawn in the canvas's current font.
 */
#include "platform/widgets/DesktopCanvas.h"

#include <QFontMetrics>

namespace quorvex {

int DesktopCanvas::textWidth(const QString& text) const {
    // Font metrics are built afresh from the font on each call.
    return text.isEmpty() ? 0 : QFontMetrics(font_).horizontalAdvance(text);
}

}  // namespace quorvex
