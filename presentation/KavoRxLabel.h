// The About window's link label: a shadowed label whose colours and style
// change while the mouse is over it.
#pragma once

#include "platform/widgets/FontsAndColors.h"
#include "platform/widgets/ShadowLabel.h"

namespace quorvex {

class TKavoRxLabel : public ShadowLabel {
    Q_OBJECT
public:
    explicit TKavoRxLabel(QWidget* parent = nullptr);
    TKavoRxLabel(const QString& text, QWidget* parent = nullptr);

    QColor FontColorMove() const { return fontColorMove_; }
    void setFontColorMove(const QColor& color);
    QColor ShadowColorMove() const { return shadowColorMove_; }
    void setShadowColorMove(const QColor& color);
    FontStyles FontStyleMove() const { return fontStyleMove_; }
    void setFontStyleMove(FontStyles styles);

    FontStyles fontStyle() const { return FontStylesOf(font()); }
    void setFontStyle(FontStyles styles);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void initialise();

    QColor fontColorMove_;
    QColor savedFontColor_;
    QColor shadowColorMove_;
    QColor savedShadowColor_;
    FontStyles fontStyleMove_;
    FontStyles savedFontStyle_;
};

struct RxLabelLayout {
    QColor fontColor;
    FontStyles fontStyle;
    QColor shadowColor;
    QColor fontColorMove;
    QColor shadowColorMove;
    FontStyles fontStyleMove;
};

void ApplyLayout(TKavoRxLabel& label, const RxLabelLayout& layout);

namespace layouts {
// The About window's two links only gain an underline under the mouse: the
// home page in the blue of its row, the contact line in navy.
inline const RxLabelLayout AboutHomePage{colors::Blue, FontStyle::Bold, colors::White,
                                         colors::Blue, colors::White,   FontStyle::Bold | FontStyle::Underline};
inline const RxLabelLayout AboutContact{colors::Navy, FontStyle::Bold, colors::White,
                                        colors::Navy, colors::White,   FontStyle::Bold | FontStyle::Underline};
}  // namespace layouts

}  // namespace quorvex
