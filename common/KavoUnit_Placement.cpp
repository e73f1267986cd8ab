// Window placement and the system menu's shape.
#include "common/KavoUnit.h"

#include "platform/widgets/Form.h"
#include "platform/widgets/SystemMenu.h"

#include <QGuiApplication>
#include <QScreen>

namespace quorvex {

// The primary screen's available geometry, which leaves out panels and docks; with no screen, a
// default WorkArea comes back.
WorkArea PrimaryWorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QRect r = screen->availableGeometry();
    return {r.left(), r.top(), r.width(), r.height()};
}

// A window starting within the margin m of the left or top snaps to that edge, and one reaching
// within m of the far side is moved to end there; any negative result ends at 0. With area
// {0,0,1920,1040}, left 1800 and width 300, 2100 exceeds 1920 - m for any margin under 180, so x
// becomes 1620.
QPoint ClampToWorkArea(int left, int top, int width, int height, const WorkArea& area) {
    const int m = WorkAreaMargin;
    int x = left;
    int y = top;
    if (left < area.left + m) x = area.left;
    if (top < area.top + m) y = area.top;
    // The work area's width stands in for its right edge, and the tests use
    // the position passed in, not the one just corrected.
    if (left + width > area.width - m) x = area.width - width;
    if (top + height > area.height - m) y = area.height - height;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    return {x, y};
}

QPoint ClampToWorkArea(int left, int top, int width, int height) {
    return ClampToWorkArea(left, top, width, height, PrimaryWorkArea());
}

// Horizontal 0 centres, 1 takes the left edge and 3 the right; vertical 0 centres, 2 takes the top
// and 4 the bottom. Other codes, and results outside 0 to the area's size, give 0: width 2000 in
// an area 1920 wide centres to -40 and lands at 0.
QPoint CentreInWorkArea(int width, int height, std::uint8_t horzPlacement, std::uint8_t vertPlacement,
                        const WorkArea& area) {
    int x = 0;
    switch (horzPlacement) {
        case 0: x = (area.width - width) / 2; break;
        case 1: x = area.left; break;
        case 3: x = area.width - width; break;
        default: x = 0; break;
    }
    if (x < 0 || x > area.width) x = 0;
    int y = 0;
    switch (vertPlacement) {
        case 0: y = (area.height - height) / 2; break;
        case 2: y = area.top; break;
        case 4: y = area.height - height; break;
        default: y = 0; break;
    }
    if (y < 0 || y > area.height) y = 0;
    return {x, y};
}

QPoint CentreInWorkArea(int width, int height, std::uint8_t horzPlacement, std::uint8_t vertPlacement) {
    return CentreInWorkArea(width, height, horzPlacement, vertPlacement, PrimaryWorkArea());
}

// Item 0 goes first. Then keepSize removes the three items after the first two that are left, and
// otherwise the four after the first one. The separator and About entry are appended last.
void TrimSystemMenu(SystemMenu& menu, bool keepSize) {
    menu.deleteAt(0);
    for (int i = 0; i < (keepSize ? 3 : 4); ++i) menu.deleteAt(keepSize ? 2 : 1);
    menu.appendSeparator();
    menu.append(QString::fromLatin1(AboutItemText), AboutCommandId);
}

void TrimSystemMenu(Form& form, bool keepSize) { TrimSystemMenu(form.systemMenu(), keepSize); }

}  // namespace quorvex
