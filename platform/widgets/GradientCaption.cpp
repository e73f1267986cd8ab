#include "platform/widgets/GradientCaption.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QIcon>
#include <QPixmap>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

namespace quorvex {
namespace {

// A caption button paints its own glyph and border: the look a style sheet
// would give (the glyph bold in one colour, a border of that colour while the
// mouse is over it, no bevel), without the style sheet's parsing and
// per-button style that cost the window's first frame about 1 M instructions.
class CaptionGlyphButton : public QToolButton {
public:
    explicit CaptionGlyphButton(QWidget* parent) : QToolButton(parent) {
        // The glyph keeps the font the button was made with, bold: a window
        // that sets its own font later leaves its caption buttons as they are.
        QFont bold = font();
        bold.setBold(true);
        bold.setResolveMask(QFont::AllPropertiesResolved);
        setFont(bold);
    }
    void setGlyphColor(const QColor& color) {
        glyph_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        if (option.state & QStyle::State_MouseOver) {
            painter.setPen(glyph_);
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        option.rect = rect().adjusted(1, 1, -1, -1);
        option.palette.setColor(QPalette::ButtonText, glyph_);
        painter.drawControl(QStyle::CE_ToolButtonLabel, option);
    }

private:
    QColor glyph_;
};

QToolButton* CaptionButton(QWidget* parent, const QString& text, const QString& tip, const QString& description) {
    auto* button = new CaptionGlyphButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    // A screen reader names the button by what it does, not by its glyph.
    button->setAccessibleName(tip);
    button->setAccessibleDescription(description);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(20, 18);
    return button;
}

// Buttons stand on either end of the gradient: their glyphs take whichever
// of black or white reads best on the colour behind them.
void StyleCaptionButton(QToolButton* button, const QColor& behind) {
    static_cast<CaptionGlyphButton*>(button)->setGlyphColor(behind.lightness() > 140 ? Qt::black : Qt::white);
}

// A small window glyph for the system-menu button of a window without an icon.
QIcon WindowGlyph() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 11);
    p.fillRect(2, 3, 12, 3, QColor(0, 0, 128));
    p.fillRect(10, 4, 2, 1, Qt::white);
    return QIcon(pixmap);
}

}  // namespace

GradientCaption::GradientCaption(QWidget* window) : QWidget(window) {
    captionFont_ = font();
    captionFont_.setBold(true);
    endColor_ = palette().color(QPalette::Window);
    setAttribute(Qt::WA_OpaquePaintEvent);

    menuButton_ = CaptionButton(this, QString(), tr("System menu"), tr("Opens the window's menu."));
    menuButton_->setIcon(window->windowIcon().isNull() ? WindowGlyph() : window->windowIcon());
    helpButton_ = CaptionButton(this, QStringLiteral("?"), tr("What's this?"),
                                tr("Then click a control to read what it is for."));
    helpButton_->hide();
    closeButton_ = CaptionButton(this, QStringLiteral("\u2715"), tr("Close"), tr("Closes the window."));
    StyleCaptionButton(menuButton_, startColor_);
    StyleCaptionButton(helpButton_, endColor_);
    StyleCaptionButton(closeButton_, endColor_);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(1);
    layout->addWidget(menuButton_);
    layout->addStretch(1);
    layout->addWidget(helpButton_);
    layout->addWidget(closeButton_);

    connect(menuButton_, &QToolButton::clicked, this,
            [this] { emit systemMenuRequested(menuButton_->mapToGlobal(QPoint(0, menuButton_->height()))); });
    connect(helpButton_, &QToolButton::clicked, this, &GradientCaption::helpRequested);
    connect(closeButton_, &QToolButton::clicked, this, &GradientCaption::closeRequested);
}

void GradientCaption::setCaption(const QString& text) {
    caption_ = text;
    update();
}

void GradientCaption::setCaptionFont(const QFont& font) {
    captionFont_ = font;
    updateGeometry();
    update();
}

void GradientCaption::setStartColor(const QColor& color) {
    startColor_ = color;
    StyleCaptionButton(menuButton_, startColor_);
    update();
}

void GradientCaption::setEndColor(const QColor& color) {
    endColor_ = color;
    StyleCaptionButton(helpButton_, endColor_);
    StyleCaptionButton(closeButton_, endColor_);
    update();
}

void GradientCaption::setCaptionColor(const QColor& color) {
    captionColor_ = color;
    update();
}

void GradientCaption::setHelpButtonVisible(bool visible) { helpButton_->setVisible(visible); }

void GradientCaption::setIcon(const QIcon& icon) { menuButton_->setIcon(icon); }

QSize GradientCaption::sizeHint() const {
    const int text = QFontMetrics(captionFont_).height() + 6;
    return {200, std::max(text, 20)};
}

void GradientCaption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, startColor_);
    gradient.setColorAt(1, endColor_);
    painter.fillRect(rect(), gradient);
    painter.setFont(captionFont_);
    painter.setPen(captionColor_);
    const int left = menuButton_->geometry().right() + 6;
    int right = closeButton_->geometry().left() - 4;
    if (helpButton_->isVisible()) right = helpButton_->geometry().left() - 4;
    const QRect textRect(left, 0, std::max(0, right - left), height());
    const QString shown = QFontMetrics(captionFont_).elidedText(caption_, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
}

void GradientCaption::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true;
    moved_ = false;
    grabOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    event->accept();
}

void GradientCaption::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    const QPoint target = event->globalPosition().toPoint() - grabOffset_;
    if (target != window()->frameGeometry().topLeft()) {
        window()->move(target);
        moved_ = true;
    }
    event->accept();
}

void GradientCaption::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    event->accept();
    if (moved_) emit dragFinished();
}

void GradientCaption::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    dragging_ = false;
    event->accept();
    emit doubleClicked();
}

}  // namespace quorvex
