/*
 * A push button that swaps its caption to a hover colour and font style when the mouse enters, and
 * restores the saved ones when it leaves, with the style's own hover painting turned off. Enter
 * saves the palette's ButtonText colour and the font's styles before applying the hover values,
 * and leave puts them back. Window buttons are built from a layout and sized 75 x 25. Their
 * picture comes from Qt's common-style images where a file name is known, and from the widget's
 * style otherwise.
 */
#include "presentation/KavoBitBtn.h"

#include <QFile>
#include <QStyleOptionButton>

#include <map>

namespace quorvex {

TKavoBitBtn::TKavoBitBtn(QWidget* parent) : QPushButton(parent) { initialise(); }

TKavoBitBtn::TKavoBitBtn(const QString& caption, QWidget* parent) : QPushButton(caption, parent) { initialise(); }

// The Button role takes the default palette's colour. Hover starts as white in the font's present
// styles, so by default only the colour changes.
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

// Normal look first, then the hover values used at the next entry.
void ApplyLayout(TKavoBitBtn& button, const BitBtnLayout& layout) {
    button.setFontColor(layout.fontColor);
    button.setFontStyle(layout.fontStyle);
    button.setFontColorMove(layout.fontColorMove);
    button.setFontStyleMove(layout.fontStyleMove);
}

namespace {

// Looking the picture up in the desktop's icon theme first, as the style
// does, searches every folder of the theme and took the main window's first
// frame about a tenth of its time; a button's picture belongs to the
// window's layout, not to the desktop.
const char* PictureName(QStyle::StandardPixmap picture) {
    // Only these seven pictures have files; any other gets nullptr and so the style's icon.
    static const std::map<QStyle::StandardPixmap, const char*> kNames = {
        {QStyle::SP_DialogOpenButton, "standardbutton-open"},
        {QStyle::SP_DirOpenIcon, "diropen"},
        {QStyle::SP_MediaPlay, "media-play"},
        {QStyle::SP_DialogCloseButton, "standardbutton-close"},
        {QStyle::SP_DialogApplyButton, "standardbutton-apply"},
        {QStyle::SP_DialogCancelButton, "standardbutton-cancel"},
        {QStyle::SP_DialogOkButton, "standardbutton-ok"},
    };
    const auto it = kNames.find(picture);
    return it == kNames.end() ? nullptr : it->second;
}

// Each size found is added, so the icon can pick the one closest to its drawn size.
constexpr int kPictureSizes[] = {16, 32};

QString PictureFile(const char* name, int size) {
    // Ok at 16 gives ":/qt-project.org/styles/commonstyle/images/standardbutton-ok-16.png".
    return QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(QLatin1String(name)).arg(size);
}

}  // namespace

QIcon ButtonPicture(QStyle::StandardPixmap picture, const QWidget* button) {
    QIcon icon;
    if (const char* name = PictureName(picture)) {
        for (const int size : kPictureSizes) {
            const QString file = PictureFile(name, size);
            if (QFile::exists(file)) icon.addFile(file, QSize(size, size));
        }
    }
    // With no known name or no file found, the icon stays null and the style supplies it.
    return icon.isNull() ? button->style()->standardIcon(picture, nullptr, button) : icon;
}

TKavoBitBtn* WindowButton(const QString& caption, const BitBtnLayout& layout, QStyle::StandardPixmap picture,
                          QWidget* parent) {
    // The parent, when given, owns and deletes the button.
    auto* button = new TKavoBitBtn(caption, parent);
    ApplyLayout(*button, layout);
    button->setIcon(ButtonPicture(picture, button));
    button->setFixedSize(75, 25);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    return button;
}

}  // namespace quorvex
