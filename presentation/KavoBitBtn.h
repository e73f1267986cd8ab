// The captioned button of every window: its caption changes colour and
// style while the mouse is over it.
#pragma once

#include "platform/widgets/FontsAndColors.h"

#include <QPushButton>
#include <QStyle>

namespace quorvex {

class TKavoBitBtn : public QPushButton {
    Q_OBJECT
public:
    explicit TKavoBitBtn(QWidget* parent = nullptr);
    TKavoBitBtn(const QString& caption, QWidget* parent = nullptr);

    QColor FontColorMove() const { return fontColorMove_; }
    void setFontColorMove(const QColor& color);  // takes effect at the next entry
    FontStyles FontStyleMove() const { return fontStyleMove_; }
    void setFontStyleMove(FontStyles styles);

    // The caption's colour and style as shown now.
    QColor fontColor() const;
    void setFontColor(const QColor& color);
    FontStyles fontStyle() const;
    void setFontStyle(FontStyles styles);

protected:
    // Not passed on to the base: the button's own hover look does not apply.
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Paints without the style's hover state: the caption's look is the only
    // sign of the mouse.
    void initStyleOption(QStyleOptionButton* option) const override;

private:
    void initialise();

    QColor fontColorMove_;
    QColor savedFontColor_;
    FontStyles fontStyleMove_;
    FontStyles savedFontStyle_;
};

// The look a window's layout gives a button: its font, then its hover values.
struct BitBtnLayout {
    QColor fontColor;
    FontStyles fontStyle;
    QColor fontColorMove;
    FontStyles fontStyleMove;
};

void ApplyLayout(TKavoBitBtn& button, const BitBtnLayout& layout);

// The picture of a window's button: the standard picture that Qt draws for
// `picture` where the desktop names no icon theme, the same on every desktop;
// the style's own where Qt has none.
QIcon ButtonPicture(QStyle::StandardPixmap picture, const QWidget* button);

// A window's captioned button: the layout's look and its picture,
// 75 x 25 pixels, reached by the mouse only (no tab stop, never the default button).
TKavoBitBtn* WindowButton(const QString& caption, const BitBtnLayout& layout, QStyle::StandardPixmap picture,
                          QWidget* parent);

// The buttons of the program's windows.
namespace layouts {
inline const BitBtnLayout MainGo{colors::Green, FontStyle::Bold, colors::Teal, FontStyle::Bold};
inline const BitBtnLayout MainExit{colors::Red, FontStyle::Bold, colors::Teal, FontStyle::Bold};
inline const BitBtnLayout CloseMsgYes{colors::Green, FontStyle::Bold, colors::Teal, FontStyle::Bold};
inline const BitBtnLayout CloseMsgNo{colors::Red, FontStyle::Bold, colors::Fuchsia, FontStyle::Bold};
inline const BitBtnLayout BusyClose{colors::Red, FontStyle::Bold, colors::Fuchsia, FontStyle::Bold};
inline const BitBtnLayout DirDialogOk{colors::Green, FontStyle::Bold, colors::Teal, FontStyle::Bold};
inline const BitBtnLayout DirDialogClose{colors::Red, FontStyle::Bold, colors::Teal, FontStyle::Bold};
inline const BitBtnLayout AboutClose{colors::Red, FontStyle::Bold, colors::Fuchsia, FontStyle::Bold};
}  // namespace layouts

}  // namespace quorvex
