// Font styles as a set, and the named colours the windows' layouts use.
#pragma once

#include <QColor>
#include <QFlags>
#include <QFont>

namespace quorvex {

enum class FontStyle : unsigned char { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };
Q_DECLARE_FLAGS(FontStyles, FontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(FontStyles)

inline FontStyles FontStylesOf(const QFont& font) {
    FontStyles styles;
    if (font.bold()) styles |= FontStyle::Bold;
    if (font.italic()) styles |= FontStyle::Italic;
    if (font.underline()) styles |= FontStyle::Underline;
    if (font.strikeOut()) styles |= FontStyle::StrikeOut;
    return styles;
}

// A font whose size is a character height in pixels, as the layouts give them.
inline QFont PixelFont(QFont base, int pixels, bool bold = false) {
    base.setPixelSize(pixels);
    base.setBold(bold);
    return base;
}
inline QFont PixelFont(const char* family, int pixels, bool bold = false) {
    return PixelFont(QFont(QString::fromLatin1(family)), pixels, bold);
}

inline void ApplyFontStyles(QFont& font, FontStyles styles) {
    font.setBold(styles.testFlag(FontStyle::Bold));
    font.setItalic(styles.testFlag(FontStyle::Italic));
    font.setUnderline(styles.testFlag(FontStyle::Underline));
    font.setStrikeOut(styles.testFlag(FontStyle::StrikeOut));
}

// The sixteen basic colours by the names the layouts give them.
namespace colors {
inline const QColor Black{0, 0, 0};
inline const QColor Maroon{128, 0, 0};
inline const QColor Green{0, 128, 0};
inline const QColor Navy{0, 0, 128};
inline const QColor Purple{128, 0, 128};
inline const QColor Teal{0, 128, 128};
inline const QColor Gray{128, 128, 128};
inline const QColor Silver{192, 192, 192};
inline const QColor Red{255, 0, 0};
inline const QColor Lime{0, 255, 0};
inline const QColor Yellow{255, 255, 0};
inline const QColor Blue{0, 0, 255};
inline const QColor Fuchsia{255, 0, 255};
inline const QColor Aqua{0, 255, 255};
inline const QColor White{255, 255, 255};
}  // namespace colors

}  // namespace quorvex
