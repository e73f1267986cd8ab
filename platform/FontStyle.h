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

inline void ApplyFontStyles(QFont& font, FontStyles styles) {
    font.setBold(styles.testFlag(FontStyle::Bold));
    font.setItalic(styles.testFlag(FontStyle::Italic));
    font.setUnderline(styles.testFlag(FontStyle::Underline));
    font.setStrikeOut(styles.testFlag(FontStyle::StrikeOut));
}

// The sixteen basic colours by the names the layouts give them.
namespace colors {
inline const QColor Black{0, 0, 0};
inline const QColor Navy{0, 0, 128};
inline const QColor Green{0, 128, 0};
inline const QColor Teal{0, 128, 128};
inline const QColor Red{255, 0, 0};
inline const QColor Blue{0, 0, 255};
inline const QColor Fuchsia{255, 0, 255};
inline const QColor White{255, 255, 255};
}  // namespace colors

}  // namespace quorvex
