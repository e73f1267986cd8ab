/*
 * A link label that, on mouse entry, saves its text colour, shadow colour and font style, then
 * shows the hover ones. On leaving it restores the saved ones. ApplyLayout sets the normal look
 * first and the hover look after it.
 */
#include "presentation/KavoRxLabel.h"

namespace quorvex {

TKavoRxLabel::TKavoRxLabel(QWidget* parent) : ShadowLabel(parent) { initialise(); }

TKavoRxLabel::TKavoRxLabel(const QString& text, QWidget* parent) : ShadowLabel(text, parent) { initialise(); }

// Defaults: a white shadow normally, white text on a black shadow under the mouse, and the same
// font styles.
void TKavoRxLabel::initialise() {
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(false);  // the parent's colour shows through
    fontColorMove_ = colors::White;
    setShadowColor(colors::White);
    shadowColorMove_ = colors::Black;
    fontStyleMove_ = FontStylesOf(font());
    update();
}

void TKavoRxLabel::setFontColorMove(const QColor& color) {
    fontColorMove_ = color;
    update();
}

void TKavoRxLabel::setShadowColorMove(const QColor& color) {
    shadowColorMove_ = color;
    update();
}

void TKavoRxLabel::setFontStyleMove(FontStyles styles) {
    fontStyleMove_ = styles;
    update();
}

void TKavoRxLabel::setFontStyle(FontStyles styles) {
    QFont f = font();
    ApplyFontStyles(f, styles);
    setFont(f);
}

void TKavoRxLabel::enterEvent(QEnterEvent*) {
    // All three saved values are read before any setter changes them.
    savedFontColor_ = fontColor();
    savedShadowColor_ = shadowColor();
    setFontColor(fontColorMove_);
    setShadowColor(shadowColorMove_);
    savedFontStyle_ = fontStyle();
    setFontStyle(fontStyleMove_);
}

void TKavoRxLabel::leaveEvent(QEvent*) {
    setFontColor(savedFontColor_);
    setShadowColor(savedShadowColor_);
    setFontStyle(savedFontStyle_);
}

void ApplyLayout(TKavoRxLabel& label, const RxLabelLayout& layout) {
    label.setFontColor(layout.fontColor);
    label.setFontStyle(layout.fontStyle);
    label.setShadowColor(layout.shadowColor);
    label.setFontColorMove(layout.fontColorMove);
    label.setShadowColorMove(layout.shadowColorMove);
    label.setFontStyleMove(layout.fontStyleMove);
}

}  // namespace quorvex
