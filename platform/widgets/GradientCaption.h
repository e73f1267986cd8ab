// The caption bar of every window: a gradient with the caption text, a
// system-menu button on the left, an optional "?" and a close button on the
// right. Dragging it moves its window; the window hears when a drag ends and
// when the bar is double-clicked.
#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QWidget>

class QToolButton;

namespace quorvex {

class GradientCaption : public QWidget {
    Q_OBJECT
public:
    explicit GradientCaption(QWidget* window);

    void setCaption(const QString& text);
    QString caption() const { return caption_; }
    void setCaptionFont(const QFont& font);
    void setStartColor(const QColor& color);
    void setEndColor(const QColor& color);
    void setCaptionColor(const QColor& color);
    void setHelpButtonVisible(bool visible);
    void setIcon(const QIcon& icon);

    QToolButton* systemMenuButton() const { return menuButton_; }
    QToolButton* helpButton() const { return helpButton_; }
    QToolButton* closeButton() const { return closeButton_; }

    QSize sizeHint() const override;

signals:
    void systemMenuRequested(const QPoint& globalPos);
    void helpRequested();
    void closeRequested();
    void dragFinished();  // the user released the bar after moving the window
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString caption_;
    QFont captionFont_;
    QColor startColor_{0, 0, 128};
    QColor endColor_;
    QColor captionColor_{Qt::white};
    QToolButton* menuButton_;
    QToolButton* helpButton_;
    QToolButton* closeButton_;
    bool dragging_ = false;
    bool moved_ = false;
    QPoint grabOffset_;  // cursor position inside the window when the drag began
};

}  // namespace quorvex
