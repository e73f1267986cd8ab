// The About window's movements: the start of each entry path, the entry
// movement on every activation and the exit movement on closing.
#include "presentation/KavoAbout.h"

#include "presentation/KavoRxLabel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTime>
#include <QTimer>

#include <cmath>

namespace quorvex {
namespace KavoAbout {

// The real machine's timing: the clock's current second, a pause that runs a local event loop
// until a single-shot timer quits it after the given milliseconds, and the processor's measured
// speed.
Timing MachineTiming() {
    return {[] { return QTime::currentTime().second(); },
            [](int milliseconds) {
                // Clicks, repaints of other windows and a running conversion go on meanwhile.
                QEventLoop loop;
                QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
                loop.exec();
            },
            [] { return MeasureCpuMHz(); }};
}

// One shared Timing, built on first use and returned by non-const reference, so a caller can
// assign another Timing and every later movement uses it.
Timing& CurrentTiming() {
    static Timing timing = MachineTiming();
    return timing;
}

// Scales the vertical step by the target's left-to-top ratio so both coordinates arrive together:
// left 300, top 200, step 10 gives 15; 250, 200, 10 gives 12.5, which becomes 12. A zero top
// returns the vertical step, at least 1.
int SlideHorzStep(int targetLeft, int targetTop, int vertStep) {
    if (targetTop == 0) return std::max(1, vertStep);
    // std::lrint rounds halves to even.
    const long step = std::lrint(static_cast<double>(targetLeft) / targetTop * vertStep);
    return static_cast<int>(std::clamp<long>(step, 1, 1 << 20));
}

// Variants 1 to 8 start off the work area, going clockwise: straight above the target, above the
// right edge, right at the target's height, bottom-right, straight below, bottom-left, left at the
// target's height, top-left. Any other variant starts on the target.
QPoint EntryStart(int variant, QPoint target, QSize outer, const WorkArea& area) {
    const int above = NegAbs(outer.height());
    const int leftOf = NegAbs(outer.width());
    switch (variant) {
        case 1: return {target.x(), above};
        case 2: return {area.width, above};
        case 3: return {area.width, target.y()};
        case 4: return {area.width, area.height};
        case 5: return {target.x(), area.height};
        case 6: return {leftOf, area.height};
        case 7: return {leftOf, target.y()};
        case 8: return {leftOf, above};
        default: return target;
    }
}

// Variants 1 and 5 travel straight down or up, so x stays fixed.
bool MovesLeft(int variant) { return variant != 1 && variant != 5; }

// Variants 3 and 7 travel straight left or right, so y stays fixed.
bool MovesTop(int variant) { return variant != 3 && variant != 7; }

// Returns one step, or nullopt when a step is not positive, the variant is outside 1 to 8, or the
// step would pass the target. With target y 300, y 295 and step 10 moving down, 305 passes;
// reaching exactly 300 is still returned.
std::optional<QPoint> NextEntryPosition(int variant, QPoint running, QPoint target, int horzStep, int vertStep) {
    if (horzStep <= 0 || vertStep <= 0) return std::nullopt;
    // Left and up are the directions of paths 2 to 4 and 4 to 6.
    const int dx = !MovesLeft(variant) ? 0 : (variant >= 2 && variant <= 4 ? -horzStep : horzStep);
    const int dy = !MovesTop(variant) ? 0 : (variant >= 4 && variant <= 6 ? -vertStep : vertStep);
    const QPoint next = running + QPoint(dx, dy);
    // The vertical coordinate decides wherever the path moves vertically.
    const bool passed = dy > 0   ? next.y() > target.y()
                        : dy < 0 ? next.y() < target.y()
                        : dx < 0 ? next.x() < target.x()
                                 : next.x() > target.x();
    if (passed || (variant < 1 || variant > 8)) return std::nullopt;
    return next;
}

}  // namespace KavoAbout

using namespace KavoAbout;

namespace {
// A small stand-in for the system's smallest window: room for the caption
// bar's two buttons and a few letters of the caption.
constexpr int kMinimumWindowWidth = 112;

// Sets the referenced flag for the guard's lifetime and clears it when the scope ends, also on an
// exception.
struct Running {
    explicit Running(bool& flag) : flag_(flag) { flag_ = true; }
    ~Running() { flag_ = false; }
    bool& flag_;
};
}  // namespace

// The height the window adds around its client area: the layout's top and bottom margins plus the
// caption bar.
int TfrmAbout::frameHeight() const {
    const QMargins margins = layout()->contentsMargins();
    return margins.top() + margins.bottom() + captionBar()->height();
}

int TfrmAbout::clientHeight() const { return height() - frameHeight(); }

void TfrmAbout::setClientHeight(int height) { resize(width(), height + frameHeight()); }

// The frame with a client height of zero.
QSize TfrmAbout::minimumWindowSize() const { return {kMinimumWindowWidth, frameHeight()}; }

// Works out the centred target, the entry variant and the saved client height, then puts the
// window where its entry movement begins.
void TfrmAbout::placeForEntry() {
    const QMargins margins = layout()->contentsMargins();
    const QPoint target = CentreInWorkArea(width() - margins.left() - margins.right(), clientHeight(), 0, 0);
    TargetLeft = target.x();
    TargetTop = target.y();
    HorzStep = SlideHorzStep(TargetLeft, TargetTop, VertStep);
    // The clock's second picks the variant. Second 37 gives 7, a slide from the left at the
    // target's height; the added 10 keeps a negative remainder in range.
    EntryVariant = (CurrentTiming().seconds() % 10 + 10) % 10;
    SavedClientHeight = clientHeight();
    mhz_ = CurrentTiming().measureMHz();

    switch (EntryVariant) {
        case 0:
            move(target);
            setClientHeight(1);
            break;
        case 9: {
            SavedWidth = width();
            SavedHeight = height();
            VertStep = 5;
            // The growth steps keep the saved size's aspect: 400 x 300 with step 5 gives a
            // horizontal step of 7.
            HorzStep = SlideHorzStep(SavedWidth, SavedHeight, VertStep);
            const QSize least = minimumWindowSize();
            resize(least);
            move(CentreInWorkArea(least.width(), least.height(), 0, 0));
            break;
        }
        default: move(EntryStart(EntryVariant, target, size(), PrimaryWorkArea()));
    }
}

bool TfrmAbout::event(QEvent* event) {
    // Runs after the activation has been delivered, from the event loop.
    if (event->type() == QEvent::WindowActivate)
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Skipped when the window was hidden before the queued call ran.
                if (isVisible()) FormActivate();
            },
            Qt::QueuedConnection);
    return Form::event(event);
}

void TfrmAbout::FormActivate() {
    // An activation while the window is still on its way changes nothing.
    if (entering_) return;
    const Running running(entering_);
    captionBar()->setCaption(AboutCaption(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    // A queued activation delivered here finds entering_ set and returns. The pending layout work
    // settles before the label widths are read.
    QCoreApplication::processEvents();
    const int spare = pnlCopyright->width() - (lblEnd->x() - lblCopyright->x());
    // Half the row's spare width, never negative: panel 400 and a span of 300 give 50.
    lblDisp->resize(std::max(0, spare / 2), lblDisp->height());
    layOutCopyrightRow();

    switch (EntryVariant) {
        case 0: unroll(); break;
        case 9: growIn(); break;
        default: slideIn();
    }
}

void TfrmAbout::unroll() {
    // One pixel per step, painted at once, from the height of 1 set for variant 0 up to the saved
    // height.
    for (int height = clientHeight(); height <= SavedClientHeight; ++height) {
        setClientHeight(height);
        repaint();
    }
}

void TfrmAbout::slideIn() {
    const int variant = EntryVariant;
    const QPoint target(TargetLeft, TargetTop);
    QPoint at = pos();
    while (const std::optional<QPoint> next = NextEntryPosition(variant, at, target, HorzStep, VertStep)) {
        at = *next;
        // Only the axes the path uses are set; the other keeps the window's present coordinate.
        move(MovesLeft(variant) ? at.x() : x(), MovesTop(variant) ? at.y() : y());
        CurrentTiming().tick(TickMilliseconds);
    }
    // The last step never lands past the target, so the window snaps onto it.
    move(MovesLeft(variant) ? TargetLeft : x(), MovesTop(variant) ? TargetTop : y());
}

// Each round recentres the window and grows it by one step. When a step would exceed the saved
// size, it takes the saved size, recentres once more and sets a fast step of 50 for the exit.
void TfrmAbout::growIn() {
    for (;;) {
        QPoint centre = CentreInWorkArea(width(), height(), 0, 0);
        TargetLeft = centre.x();
        TargetTop = centre.y();
        move(centre);
        if (width() + HorzStep > SavedWidth || height() + VertStep > SavedHeight) {
            resize(SavedWidth, SavedHeight);
            centre = CentreInWorkArea(width(), height(), 0, 0);
            TargetLeft = centre.x();
            TargetTop = centre.y();
            move(centre);
            VertStep = 50;
            return;
        }
        resize(width() + HorzStep, height() + VertStep);
        CurrentTiming().tick(TickMilliseconds);
    }
}

void TfrmAbout::leave() {
    if (EntryVariant == 0) {
        for (int height = SavedClientHeight; height >= 1; --height) {
            setClientHeight(height);
            repaint();
        }
        return;
    }
    // Every variant but 0 drops straight down, at least a pixel per tick, until its top reaches
    // the primary screen's bottom.
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    while (screenHeight > y()) {
        move(x(), y() + std::max(1, VertStep));
        CurrentTiming().tick(TickMilliseconds);
    }
}

void TfrmAbout::done(int result) {
    // A second close request while the window leaves is the same request.
    if (closing_) return;
    {
        const Running running(closing_);
        leave();
    }
    Form::done(result);
}

// Brings the window back inside the work area once a move has finished.
void TfrmAbout::moveEnded() { move(ClampToWorkArea(x(), y(), width(), height())); }

}  // namespace quorvex
