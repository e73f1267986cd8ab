// A label that paints its text with a shadow of settable colour, size and position.
#pragma once

#include <QColor>
#include <QLabel>

namespace quorvex {

class ShadowLabel : public QLabel {
    Q_OBJECT
public:
    enum class ShadowPosition { LeftTop, RightTop, LeftBottom, RightBottom };

    explicit ShadowLabel(QWidget* parent = nullptr);
    explicit ShadowLabel(const QString& text, QWidget* parent = nullptr);

    QColor shadowColor() const { return shadowColor_; }
    void setShadowColor(const QColor& color);
    int shadowSize() const { return shadowSize_; }
    void setShadowSize(int pixels);
    ShadowPosition shadowPosition() const { return shadowPosition_; }
    void setShadowPosition(ShadowPosition position);

    // The text colour (the palette's window text).
    QColor fontColor() const;
    void setFontColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint shadowOffset() const;

    QColor shadowColor_{Qt::gray};
    int shadowSize_ = 1;
    ShadowPosition shadowPosition_ = ShadowPosition::RightBottom;
};

}  // namespace quorvex
