// The busy notice: tells the user that the program will not close while a
// conversion runs. A borderless window with rounded corners, dragged by its face.
#pragma once

#include "platform/widgets/Form.h"

#include <QRegion>

namespace quorvex {

class ShadowLabel;
class TKavoBitBtn;

class TfrmAbort : public Form {
    Q_OBJECT
public:
    explicit TfrmAbort(QWidget* parent = nullptr);

    static constexpr QSize kClientSize{292, 121};
    static constexpr int kCornerEllipse = 40;

    // The window's outline: the rectangle of `size` with its corners cut along
    // ellipses `corner` pixels wide and high. Clicks outside it pass the window by.
    static QRegion RoundedOutline(QSize size, int corner);

    bool dragging() const { return dragging_; }

    QWidget* const Shape;
    ShadowLabel* const lblTitle;
    TKavoBitBtn* const btnClose;

protected:
    // A press, move or release on the window, `Shape` or `lblTitle` (the
    // controls let their mouse events through to the window).
    void mousePressEvent(QMouseEvent* event) override;    // FormMouseDown
    void mouseMoveEvent(QMouseEvent* event) override;     // FormMouseMove
    void mouseReleaseEvent(QMouseEvent* event) override;  // FormMouseUp
    bool previewKey(QKeyEvent* event) override;           // FormKeyDown
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FormCreate();
    void endDrag();

    bool dragging_ = false;
    QPoint pressGlobal_;    // where the button went down, on the screen
    QPoint pressPosition_;  // where the window was then
    int cursorBeforeDrag_ = 0;
};

// Shows the busy notice until the user closes it.
void ShowAbortIgnored();

}  // namespace quorvex
