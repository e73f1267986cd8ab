/*
 * Tests of the "abort ignored" notice TfrmAbort. They cover its fixed layout, sound, tooltip and
 * cursors. They also check its window mask pixel by pixel against a rounded rectangle of radius
 * 20. Pressing any mouse button on its face drags the window with the move cursor, both
 * application-wide and on Shape, and releasing the button snaps the window back into the work
 * area. Closing with Esc in mid-drag restores the cursor, and ShowAbortIgnored returns once the
 * window is closed and leaves no TfrmAbort behind. Cursor shapes are compared against
 * DistinctCursors::ShapeOf(n).
 */
#include "app/KavoAbortIgnored.h"

#include "GuiTestSupport.h"
#include "WindowTestSupport.h"
#include "common/KavoUnit.h"
#include "platform/widgets/ShadowLabel.h"
#include "platform/application/Application.h"
#include "platform/sound/SoundPlayer.h"
#include "presentation/KavoBitBtn.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>

#include <cmath>

namespace quorvex {
namespace {

using test::DistinctCursors;
using test::SendMouse;

Qt::CursorShape ApplicationCursorShape() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    // The window uses the override cursor only during a drag, so BlankCursor serves here to mean
    // "none set".
    return cursor ? cursor->shape() : Qt::BlankCursor;  // blank: no application-wide cursor
}

TEST(AbortIgnoredTest, LayoutSoundHintAndCursors) {
    DistinctCursors cursors;
    TfrmAbort form;
    EXPECT_TRUE(Application::instance()->sounds().current().endsWith("KavoAbout.wav", Qt::CaseInsensitive));
    // The width is Shape's 272 plus a 10-pixel margin on each side: 10 + 272 + 10 = 292.
    EXPECT_EQ(form.size(), QSize(292, 121));  // no border, no caption
    EXPECT_FALSE(form.captionBar()->isVisible());
    EXPECT_EQ(form.Shape->geometry(), QRect(10, 10, 272, 100));
    EXPECT_EQ(form.lblTitle->geometry(), QRect(26, 20, 235, 42));
    EXPECT_EQ(form.lblTitle->text(), "Abort ignored.");
    EXPECT_EQ(form.lblTitle->shadowSize(), 2);
    EXPECT_EQ(form.lblTitle->shadowPosition(), ShadowLabel::ShadowPosition::RightTop);
    EXPECT_EQ(form.btnClose->geometry(), QRect(184, 76, 75, 25));
    EXPECT_EQ(form.btnClose->text(), "Close");
    EXPECT_EQ(form.btnClose->FontColorMove(), colors::Fuchsia);
    EXPECT_EQ(form.btnClose->toolTip(), " close application |");
    EXPECT_EQ(form.pos(), CentreInWorkArea(292, 121, 0, 0));
    EXPECT_EQ(form.cursor().shape(), DistinctCursors::ShapeOf(1));
    EXPECT_EQ(form.btnClose->cursor().shape(), DistinctCursors::ShapeOf(2));
}

// Whether a pixel lies inside the rounded outline, judged from its centre;
// nullopt for pixels within a pixel of a corner arc, where rasterisers may differ.
std::optional<bool> InsideRoundedRect(int x, int y, int w, int h, double r) {
    // Each pixel is judged at its centre, (x + 0.5, y + 0.5).
    const double px = x + 0.5, py = y + 0.5;
    // The centre is clamped into the rectangle inset by r. The distance to the clamped point is
    // zero everywhere except in the corner squares. For example, pixel (0,0) with r = 20 clamps to
    // (20,20), at a distance of about 27.6 > 20, so it lies outside.
    const double cx = px < r ? r : px > w - r ? w - r : px;
    const double cy = py < r ? r : py > h - r ? h - r : py;
    const double distance = std::hypot(px - cx, py - cy);
    // Both coordinates are clamped only inside a corner square. A pixel there within one pixel of
    // the arc is left undecided.
    if (std::abs(distance - r) < 1.0 && (cx != px && cy != py)) return std::nullopt;
    return distance <= r;
}

TEST(AbortIgnoredTest, TheWindowIsCutToARectangleWithFortyPixelCornerEllipses) {
    TfrmAbort form;
    const QRegion mask = form.mask();
    EXPECT_EQ(mask.boundingRect(), form.rect());
    int outside = 0;
    for (int y = 0; y < form.height(); ++y) {
        for (int x = 0; x < form.width(); ++x) {
            // A radius of 20 is the forty-pixel corner ellipse named in the test.
            const std::optional<bool> expected = InsideRoundedRect(x, y, form.width(), form.height(), 20.0);
            if (!expected) continue;
            ASSERT_EQ(mask.contains(QPoint(x, y)), *expected) << x << "," << y;
            outside += !*expected;
        }
    }
    // A full corner loses r²(1 − π/4) = 400 × 0.2146 ≈ 86 pixels. Some of these are skipped as
    // undecided, which still leaves well over 60 per corner.
    EXPECT_GT(outside, 4 * 60);  // each corner loses well over sixty pixels
}

TEST(AbortIgnoredTest, AnyButtonOnTheFaceDragsTheWindowWithTheMoveCursorEverywhere) {
    struct Case {
        const char* face;
        std::function<QWidget*(TfrmAbort&)> control;
        QPoint at;
        Qt::MouseButton button;
    };
    // The three faces are pressed with three different buttons, so the test shows that both the
    // face and the button are irrelevant.
    const Case cases[] = {
        {"margin", [](TfrmAbort& f) { return f.client(); }, {4, 60}, Qt::LeftButton},
        {"shape", [](TfrmAbort& f) { return f.Shape; }, {20, 90}, Qt::RightButton},
        {"title", [](TfrmAbort& f) { return static_cast<QWidget*>(f.lblTitle); }, {100, 20}, Qt::MiddleButton},
    };
    DistinctCursors cursors;
    const WorkArea area = PrimaryWorkArea();
    for (const Case& c : cases) {
        TfrmAbort form;
        form.show();
        // The window starts 100 pixels inside the work area, so the moves of up to (35,25) never
        // reach the snapping on release.
        const QPoint start(area.left + 100, area.top + 100);
        form.move(start);
        QWidget* control = c.control(form);
        SendMouse(control, QEvent::MouseButtonPress, c.at, c.button, c.button);
        EXPECT_TRUE(form.dragging()) << c.face;
        EXPECT_EQ(ApplicationCursorShape(), DistinctCursors::ShapeOf(6)) << c.face;
        EXPECT_EQ(form.Shape->cursor().shape(), DistinctCursors::ShapeOf(6)) << c.face;
        // Both moves are given in the control's coordinates as the mouse sees them.
        SendMouse(control, QEvent::MouseMove, c.at + QPoint(30, 20), c.button, c.button);
        // The window moves by the mouse's offset from the press point, here (30,20).
        EXPECT_EQ(form.pos(), start + QPoint(30, 20)) << c.face;
        // The control has moved with the window, so (5,5) past the press point in its coordinates
        // is a further (5,5) on screen. The total comes to (35,25).
        SendMouse(control, QEvent::MouseMove, c.at + QPoint(5, 5), c.button, c.button);
        EXPECT_EQ(form.pos(), start + QPoint(35, 25)) << c.face;
        // A release carries no held buttons but names the button that was released.
        SendMouse(control, QEvent::MouseButtonRelease, c.at, Qt::NoButton, c.button);
        EXPECT_FALSE(form.dragging()) << c.face;
        EXPECT_EQ(form.pos(), start + QPoint(35, 25)) << c.face;
        // After the release the override cursor is gone, and Shape and btnClose are back to their
        // own shapes.
        EXPECT_EQ(ApplicationCursorShape(), Qt::BlankCursor) << c.face;
        EXPECT_EQ(form.Shape->cursor().shape(), DistinctCursors::ShapeOf(1)) << c.face;
        EXPECT_EQ(form.btnClose->cursor().shape(), DistinctCursors::ShapeOf(2)) << c.face;
    }
}

TEST(AbortIgnoredTest, ReleasingSnapsTheWindowBackIntoTheWorkArea) {
    const WorkArea area = PrimaryWorkArea();
    struct Case {
        const char* what;
        QPoint by;
        QPoint expected;
    };
    const QPoint start(area.left + 50, area.top + 50);
    // Dragging by (−90,−70) from (left+50, top+50) would leave the window at (left−40, top−20).
    // The release snaps it to (left, top).
    const Case cases[] = {
        {"past the top-left corner", {-90, -70}, {area.left, area.top}},
        {"past the right edge", {area.width, 0}, {area.width - 292, start.y()}},
        {"past the bottom", {0, area.height}, {start.x(), area.height - 121}},
        {"a press and release without a move", {0, 0}, start},
    };
    for (const Case& c : cases) {
        TfrmAbort form;
        form.show();
        form.move(start);
        test::Drag(form.Shape, QPoint(40, 40), QPoint(40, 40) + c.by);
        EXPECT_EQ(form.pos(), c.expected) << c.what;
    }
}

TEST(AbortIgnoredTest, ClosingInTheMiddleOfADragGivesTheCursorBack) {
    DistinctCursors cursors;
    TfrmAbort form;
    form.show();
    SendMouse(form.Shape, QEvent::MouseButtonPress, QPoint(40, 40), Qt::LeftButton);
    ASSERT_EQ(ApplicationCursorShape(), DistinctCursors::ShapeOf(6));
    // Esc closes the window while the button is still held, and no release is ever sent.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(ApplicationCursorShape(), Qt::BlankCursor);
}

TEST(AbortIgnoredTest, ShowAbortIgnoredReturnsWhenClosedAndFreesTheWindow) {
    for (const char* way : {"Close", "Esc"}) {
        // The same check runs for both ways of closing: the Close button and Esc.
        test::WhenModalUp<TfrmAbort>([way](TfrmAbort& f) {
            if (QString(way) == "Close")
                QTest::mouseClick(f.btnClose, Qt::LeftButton);
            else
                QTest::keyClick(&f, Qt::Key_Escape);
        });
        ShowAbortIgnored();
        // No TfrmAbort may remain among the top-level widgets, so the window was freed and not
        // merely hidden.
        for (QWidget* window : QApplication::topLevelWidgets())
            EXPECT_EQ(qobject_cast<TfrmAbort*>(window), nullptr) << way;
    }
}

}  // namespace
}  // namespace quorvex
