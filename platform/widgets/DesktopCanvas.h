// Text measuring in a given font, shared by everything that fits text to a width.
#pragma once

#include <QFont>
#include <QString>

namespace quorvex {

class DesktopCanvas {
public:
    void setFont(const QFont& font) { font_ = font; }
    const QFont& font() const { return font_; }
    // Width in pixels of the text drawn in the current font; 0 for an empty text.
    int textWidth(const QString& text) const;

private:
    QFont font_;
};

}  // namespace quorvex
