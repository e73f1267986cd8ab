/*
 * Paints the text twice: first a copy in the shadow colour moved by the shadow offset, then the
 * text in the palette's window-text colour over it. Both size hints grow by the shadow size so
 * that the moved copy fits. That is why only the size setter also asks for new geometry, while the
 * colour and position setters just repaint.
 */
#include "platform/widgets/ShadowLabel.h"

#include <QPainter>

namespace quorvex {

ShadowLabel::ShadowLabel(QWidget* parent) : QLabel(parent) {}

ShadowLabel::ShadowLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void ShadowLabel::setShadowColor(const QColor& color) {
    shadowColor_ = color;
    update();
}

void ShadowLabel::setShadowSize(int pixels) {
    // Negative sizes clamp to 0, which draws no shadow at all.
    shadowSize_ = std::max(0, pixels);
    updateGeometry();
    update();
}

void ShadowLabel::setShadowPosition(ShadowPosition position) {
    shadowPosition_ = position;
    update();
}

QColor ShadowLabel::fontColor() const { return palette().color(QPalette::WindowText); }

void ShadowLabel::setFontColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

QSize ShadowLabel::sizeHint() const { return QLabel::sizeHint() + QSize(shadowSize_, shadowSize_); }

QSize ShadowLabel::minimumSizeHint() const { return QLabel::minimumSizeHint() + QSize(shadowSize_, shadowSize_); }

QPoint ShadowLabel::shadowOffset() const {
    switch (shadowPosition_) {
        case ShadowPosition::LeftTop: return {-shadowSize_, -shadowSize_};
        case ShadowPosition::RightTop: return {shadowSize_, -shadowSize_};
        case ShadowPosition::LeftBottom: return {-shadowSize_, shadowSize_};
        // RightBottom, like any value not listed, takes the positive offset below; a size of 2
        // gives (2, 2), and RightTop would give (2, -2).
        case ShadowPosition::RightBottom: break;
    }
    return {shadowSize_, shadowSize_};
}

void ShadowLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    // The text and its shadow share the area less the shadow's reach.
    const QPoint offset = shadowOffset();
    // Each side the shadow points toward loses that many pixels. An offset of (2, -2) trims 2 off
    // the top and 2 off the right, so the text's shadow, moved by the offset, still ends inside
    // the contents.
    QRect area = contentsRect().adjusted(std::max(0, -offset.x()), std::max(0, -offset.y()), -std::max(0, offset.x()),
                                         -std::max(0, offset.y()));
    const int flags = static_cast<int>(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
    if (shadowSize_ > 0) {
        painter.setPen(shadowColor_);
        painter.drawText(area.translated(offset), flags, text());
    }
    painter.setPen(fontColor());
    painter.drawText(area, flags, text());
}

}  // namespace quorvex
