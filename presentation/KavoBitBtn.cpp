#include "presentation/KavoBitBtn.h"

#include <QStyleOptionButton>

namespace quorvex {

TKavoBitBtn::TKavoBitBtn(QWidget* parent) : QPushButton(parent) { initialise(); }

TKavoBitBtn::TKavoBitBtn(const QString& caption, QWidget* parent) : QPushButton(caption, parent) { initialise(); }

void TKavoBitBtn::initialise() {
    setCursor(Qt::PointingHandCursor);
    QPalette p = palette();
    p.setColor(QPalette::Button, QPalette().color(QPalette::Button));
    setPalette(p);
    fontColorMove_ = colors::White;
    fontStyleMove_ = FontStylesOf(font());
    update();
}

void TKavoBitBtn::setFontColorMove(const QColor& color) {
    fontColorMove_ = color;
    update();
}

void TKavoBitBtn::setFontStyleMove(FontStyles styles) {
    fontStyleMove_ = styles;
    update();
}

QColor TKavoBitBtn::fontColor() const { return palette().color(QPalette::ButtonText); }

void TKavoBitBtn::setFontColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, color);
    setPalette(p);
}

FontStyles TKavoBitBtn::fontStyle() const { return FontStylesOf(font()); }

void TKavoBitBtn::setFontStyle(FontStyles styles) {
    QFont f = font();
    ApplyFontStyles(f, styles);
    setFont(f);
}

void TKavoBitBtn::enterEvent(QEnterEvent*) {
    savedFontColor_ = fontColor();
    setFontColor(fontColorMove_);
    savedFontStyle_ = fontStyle();
    setFontStyle(fontStyleMove_);
}

void TKavoBitBtn::leaveEvent(QEvent*) {
    setFontColor(savedFontColor_);
    setFontStyle(savedFontStyle_);
}

void TKavoBitBtn::initStyleOption(QStyleOptionButton* option) const {
    QPushButton::initStyleOption(option);
    option->state &= ~QStyle::State_MouseOver;
}

void ApplyLayout(TKavoBitBtn& button, const BitBtnLayout& layout) {
    button.setFontColor(layout.fontColor);
    button.setFontStyle(layout.fontStyle);
    button.setFontColorMove(layout.fontColorMove);
    button.setFontStyleMove(layout.fontStyleMove);
}

TKavoBitBtn* WindowButton(const QString& caption, const BitBtnLayout& layout, QStyle::StandardPixmap picture,
                          QWidget* parent) {
    auto* button = new TKavoBitBtn(caption, parent);
    ApplyLayout(*button, layout);
    button->setIcon(button->style()->standardIcon(picture));
    button->setFixedSize(75, 25);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    return button;
}

}  // namespace quorvex
