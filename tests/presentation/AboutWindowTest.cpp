/*
 * Drives the About window, TfrmAbout, through its entry and exit movements and checks its
 * contents, with the timing hooks replaced so that no real time passes. The fixture swaps
 * CurrentTiming for a clock that returns the chosen seconds, a pause that records the window's
 * geometry at each 50 ms tick instead of waiting, and a fixed clock measurement of 2500, which the
 * window shows as 2.50 GHz. The seconds given when a window is created select EntryVariant, the
 * path it comes in by; in every case here the variant is the seconds modulo 10, so 21 gives path 1
 * and 50 path 0. Tests then compare the recorded geometries with HorzStep, VertStep and
 * TargetLeft/TargetTop.
 */
#include "presentation/KavoAbout.h"

#include "AccessibleTree.h"
#include "GuiTestSupport.h"
#include "ModalWindows.h"
#include "state/KavoType.h"
#include "platform/application/Application.h"
#include "platform/widgets/ShadowLabel.h"
#include "presentation/KavoBitBtn.h"
#include "presentation/KavoCursor.h"
#include "presentation/KavoRxLabel.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace quorvex {
namespace {

using namespace KavoAbout;

// A window under test with a fake clock, a tick that only records where the
// window stands, and a fixed clock measurement.
class AboutWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The real timing is saved before it is replaced so that TearDown can restore it.
        saved_ = CurrentTiming();
        CurrentTiming() = {[this] { return seconds; },
                           [this](int milliseconds) {
                               // Every pause the window takes must be one 50 ms tick; the geometry
                               // is found through TheWindow because no window exists yet when this
                               // hook is set.
                               EXPECT_EQ(milliseconds, 50);
                               ticks.push_back(TheWindow()->geometry());
                           },
                           [] { return 2500.0; }};
        // These fields are what the window shows as title and system lines, checked by the
        // contents test.
        shared.ProgramTitle = "Quorvex";
        shared.WindowsVersionText = "Debian GNU/Linux 12 (bookworm)";
        shared.WindowsServicePack = "Linux 6.1.0-18-amd64";
        AboutVersion = "3.0";
        AboutYears = "2001-2009";
    }
    void TearDown() override {
        // VertStep is reset as well, because path 9 lowers it to 5 while growing and a test that
        // stops early would leave it so.
        CurrentTiming() = saved_;
        VertStep = 50;
    }

    std::unique_ptr<TfrmAbout> Create(int secondsOfTheClock) {
        // The clock must be set before construction, since the variant is already fixed when the
        // constructor returns; clearing `ticks` keeps pauses of an earlier window out.
        seconds = secondsOfTheClock;
        ticks.clear();
        return std::make_unique<TfrmAbout>();
    }
    // The one About window in existence.
    static TfrmAbout* TheWindow() {
        TfrmAbout* found = nullptr;
        // Scans every top-level widget so that a leftover window from an earlier case shows up as
        // a second one.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* about = qobject_cast<TfrmAbout*>(window)) {
                EXPECT_EQ(found, nullptr) << "two About windows";
                found = about;
            }
        }
        return found;
    }
    // Shows the window and runs its entry movement.
    void Enter(TfrmAbout& form) {
        form.show();
        // Ticks taken while showing are dropped; FormActivate runs the whole movement before it
        // returns, so afterwards `ticks` holds one geometry per step.
        ticks.clear();
        form.FormActivate();
    }

    KavoType shared{"/opt/quorvex/quorvex"};
    KavoCursor cursors;
    int seconds = 0;
    std::vector<QRect> ticks;

private:
    Timing saved_;
};

// Client heights in the order the window takes them.
class HeightRecorder : public QObject {
public:
    // Records clientHeight on each Resize; returning false lets the window handle the event as
    // usual.
    explicit HeightRecorder(TfrmAbout& form) : form_(form) { form.installEventFilter(this); }
    std::vector<int> heights;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) heights.push_back(form_.clientHeight());
        return false;
    }

private:
    TfrmAbout& form_;
};

TEST_F(AboutWindowTest, EachSlidingPathStartsOffTheScreenAndArrivesWithoutOvershoot) {
    const WorkArea area = PrimaryWorkArea();
    struct Case {
        int seconds, variant;
        int dx, dy;  // direction of travel
        std::function<QPoint(QPoint target, QSize outer)> start;
    };
    // dx and dy give the sign of each step, and `start` gives where the window must stand before
    // entering: path 1 right above the screen at the target's x, path 4 at the bottom-right corner
    // of the work area.
    const Case cases[] = {
        {21, 1, 0, 1, [](QPoint t, QSize s) { return QPoint(t.x(), -s.height()); }},
        {2, 2, -1, 1, [&](QPoint, QSize s) { return QPoint(area.width, -s.height()); }},
        {33, 3, -1, 0, [&](QPoint t, QSize) { return QPoint(area.width, t.y()); }},
        {4, 4, -1, -1, [&](QPoint, QSize) { return QPoint(area.width, area.height); }},
        {45, 5, 0, -1, [&](QPoint t, QSize) { return QPoint(t.x(), area.height); }},
        {6, 6, 1, -1, [&](QPoint, QSize s) { return QPoint(-s.width(), area.height); }},
        {7, 7, 1, 0, [](QPoint t, QSize s) { return QPoint(-s.width(), t.y()); }},
        {58, 8, 1, 1, [](QPoint, QSize s) { return QPoint(-s.width(), -s.height()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        auto form = Create(c.seconds);
        ASSERT_EQ(EntryVariant, c.variant);
        EXPECT_EQ(form->clientHeight(), 179);
        // The target centres the client area, not the whole window.
        const QPoint target((area.width - 436) / 2, (area.height - 179) / 2);
        ASSERT_EQ(QPoint(TargetLeft, TargetTop), target);
        ASSERT_EQ(HorzStep, SlideHorzStep(target.x(), target.y(), 50));
        const QPoint start = c.start(target, form->size());
        EXPECT_EQ(form->pos(), start);

        Enter(*form);
        ASSERT_FALSE(ticks.empty());
        // Every tick moves by exactly one step, e.g. path 2 moves (−HorzStep, +50) each time.
        const QPoint step(c.dx * HorzStep, c.dy * VertStep);
        QPoint expected = start;
        for (const QRect& tick : ticks) {
            expected += step;
            EXPECT_EQ(tick.topLeft(), expected);
        }
        // The last tick is the last position that does not pass the target.
        const QPoint last = ticks.back().topLeft();
        const QPoint beyond = last + step;
        // Diagonal paths are judged by their vertical travel; only the horizontal paths 3 and 7
        // are judged by x.
        if (c.dy != 0) {
            EXPECT_TRUE(c.dy > 0 ? last.y() <= target.y() && beyond.y() > target.y()
                                 : last.y() >= target.y() && beyond.y() < target.y());
        } else {
            EXPECT_TRUE(c.dx > 0 ? last.x() <= target.x() && beyond.x() > target.x()
                                 : last.x() >= target.x() && beyond.x() < target.x());
        }
        // After the last step the window is placed on the target exactly, whatever remainder the
        // steps left.
        EXPECT_EQ(form->pos(), target);
        // The outer width of 438 frames a 436-pixel client; the height adds the frame to the
        // client's 179.
        EXPECT_EQ(form->size(), QSize(438, 179 + form->height() - form->clientHeight()));
    }
}

TEST_F(AboutWindowTest, PathSevenSlidesRightAtTheTargetHeight) {
    auto form = Create(7);  // opened at 12:00:07
    // From −width to TargetLeft; whole steps only, e.g. (294 + 438) / 53 = 13 ticks, the first at
    // −438 + 53 = −385.
    const int travel = TargetLeft + form->width();
    Enter(*form);
    ASSERT_EQ(static_cast<int>(ticks.size()), travel / HorzStep);
    for (const QRect& tick : ticks) EXPECT_EQ(tick.top(), TargetTop);
    EXPECT_EQ(ticks.front().left(), -form->width() + HorzStep);
}

// Path 0 starts at the target with a client height of 1, unrolls by resizing without pauses, and
// on reject rolls back down to 1 before hiding.
TEST_F(AboutWindowTest, PathZeroUnrollsOnePixelAtATimeAndRollsUpOnClosing) {
    auto form = Create(50);
    ASSERT_EQ(EntryVariant, 0);
    EXPECT_EQ(form->pos(), QPoint(TargetLeft, TargetTop));
    EXPECT_EQ(form->clientHeight(), 1);
    EXPECT_EQ(SavedClientHeight, 179);

    form->show();
    HeightRecorder recorder(*form);
    form->FormActivate();
    EXPECT_TRUE(ticks.empty()) << "no pauses";
    std::vector<int> unrolled;
    for (int h = 2; h <= 179; ++h) unrolled.push_back(h);
    EXPECT_EQ(recorder.heights, unrolled);
    EXPECT_EQ(form->pos(), QPoint(TargetLeft, TargetTop));

    recorder.heights.clear();
    form->reject();
    std::vector<int> rolledUp;
    for (int h = 178; h >= 1; --h) rolledUp.push_back(h);
    EXPECT_EQ(recorder.heights, rolledUp);
    EXPECT_EQ(form->clientHeight(), 1);
    EXPECT_FALSE(form->isVisible());
}

// Path 9 starts at the smallest window with no client height, grows by (HorzStep, 5) per tick
// while recentring, and stops before either side would exceed the full size.
TEST_F(AboutWindowTest, PathNineGrowsFromTheSmallestWindowToItsSizeCentred) {
    auto form = Create(19);
    ASSERT_EQ(EntryVariant, 9);
    const QSize full(SavedWidth, SavedHeight);
    EXPECT_EQ(full.width(), 438);
    EXPECT_EQ(VertStep, 5);
    EXPECT_EQ(HorzStep, SlideHorzStep(full.width(), full.height(), 5));
    const QSize least = form->minimumWindowSize();
    EXPECT_EQ(form->size(), least);
    EXPECT_EQ(form->clientHeight(), 0);

    Enter(*form);
    ASSERT_FALSE(ticks.empty());
    QSize expected = least;
    for (const QRect& tick : ticks) {
        expected += QSize(HorzStep, 5);
        ASSERT_EQ(tick.size(), expected);
        // Each tick centres the size it had before it grew.
        EXPECT_EQ(tick.topLeft(), CentreInWorkArea(tick.width() - HorzStep, tick.height() - 5, 0, 0));
        EXPECT_LE(tick.width(), full.width());
        EXPECT_LE(tick.height(), full.height());
    }
    const QSize last = ticks.back().size();
    // The last tick is the last growth at which both sides still fit.
    EXPECT_TRUE(last.width() + HorzStep > full.width() || last.height() + 5 > full.height());
    EXPECT_EQ(form->size(), full);
    EXPECT_EQ(form->pos(), CentreInWorkArea(full.width(), full.height(), 0, 0));
    EXPECT_EQ(QPoint(TargetLeft, TargetTop), form->pos());
    // Growing done, the vertical step is back to 50 for the exit movement.
    EXPECT_EQ(VertStep, 50);
}

TEST_F(AboutWindowTest, EveryPathButZeroLeavesOffTheBottomOfTheScreen) {
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    for (int variant = 1; variant <= 9; ++variant) {
        SCOPED_TRACE(variant);
        auto form = Create(variant);
        Enter(*form);
        const QPoint rest = form->pos();
        ticks.clear();
        form->reject();
        ASSERT_FALSE(ticks.empty());
        int top = rest.y();
        for (const QRect& tick : ticks) {
            // The top is checked before each step, so a step may only happen while the window
            // still stands on the screen.
            EXPECT_LT(top, screenHeight) << "moved after it had left";
            top += 50;
            // Each exit tick drops the window by 50 pixels, straight down from where it rested.
            EXPECT_EQ(tick.topLeft(), QPoint(rest.x(), top));
        }
        EXPECT_GE(form->y(), screenHeight);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), QDialog::Rejected);
    }
}

TEST_F(AboutWindowTest, EscapeCloseButtonAndSystemMenuCloseAllRunTheExitMovement) {
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    const std::pair<const char*, std::function<void(TfrmAbout&)>> ways[] = {
        {"Escape", [](TfrmAbout& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"Close button", [](TfrmAbout& f) { QTest::mouseClick(f.btnClose, Qt::LeftButton); }},
        {"system menu",
         [](TfrmAbout& f) {
             // The popup menu is owned here and freed after its Close action has been triggered.
             std::unique_ptr<QMenu> menu = f.createSystemMenuPopup();
             for (QAction* action : menu->actions())
                 if (action->text() == "&Close") action->trigger();
         }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        auto form = Create(3);
        Enter(*form);
        ticks.clear();
        close(*form);
        EXPECT_FALSE(ticks.empty());
        EXPECT_GE(form->y(), screenHeight);
        EXPECT_FALSE(form->isVisible());
    }
}

TEST_F(AboutWindowTest, ADialogSystemMenuOfMoveAndClose) {
    auto form = Create(1);
    // "-" stands for the separator between the two entries.
    EXPECT_EQ(form->systemMenu().texts(), QStringList({"&Move", "-", "&Close"}));
}

TEST_F(AboutWindowTest, AnotherActivationKeepsAWindowAtItsTargetAndBringsAMovedOneBack) {
    auto form = Create(7);
    Enter(*form);
    const QPoint target = form->pos();
    ticks.clear();
    // A window already at its target takes no steps when activated again.
    form->FormActivate();
    EXPECT_TRUE(ticks.empty());
    EXPECT_EQ(form->pos(), target);

    // Path 7 moves only horizontally: the height the user chose stays.
    form->move(0, 40);
    form->FormActivate();
    // From x = 0 at y = 40, path 7 slides back in whole steps, target.x / HorzStep of them,
    // keeping the height the user gave it.
    ASSERT_EQ(static_cast<int>(ticks.size()), target.x() / HorzStep);
    EXPECT_EQ(ticks.front().topLeft(), QPoint(HorzStep, 40));
    EXPECT_EQ(form->pos(), QPoint(target.x(), 40));
}

TEST_F(AboutWindowTest, ShowsTheProgramTheSystemAndTheHardware) {
    auto form = Create(1);
    Enter(*form);
    // The caption carries the running test program's name, not ProgramTitle.
    EXPECT_EQ(form->captionBar()->caption(), QString::fromUtf8(" About for «presentation_tests» ..."));
    EXPECT_EQ(form->windowTitle(), " About");
    EXPECT_EQ(form->lblTitle->text(), "Quorvex");
    EXPECT_EQ(form->lblVersion->text(), "3.0");
    EXPECT_EQ(form->lblVM->text(), "v.m");
    EXPECT_EQ(form->lblCopyright->text(), QString::fromUtf8("Copyright © 2001-2009 Orlevant"));
    EXPECT_EQ(form->lblWindows->text(), "Debian GNU/Linux 12 (bookworm)   (Linux 6.1.0-18-amd64)");
    EXPECT_EQ(form->lblLicense->text(), "Freeware License for personal, NON-commercial use.");
    const QString info = form->lblInfo->text();
    // The hardware line must not open with a comma, whatever this machine's processor fields hold,
    // and shows the fixed measurement in the current locale's format.
    EXPECT_FALSE(info.startsWith(',')) << info.toStdString();
    EXPECT_TRUE(info.contains(QLocale().toString(2.5, 'f', 2) + " GHz, ")) << info.toStdString();
    EXPECT_TRUE(info.endsWith(" RAM")) << info.toStdString();
    EXPECT_EQ(form->imgIcon->pixmap().size(), QSize(64, 64));
    EXPECT_EQ(form->client()->size(), QSize(436, 179));

    // The copyright notice stands in the middle of its row.
    const int middle = form->lblCopyright->geometry().center().x();
    // Within one pixel, as halving an odd width rounds.
    EXPECT_NEAR(middle, form->pnlCopyright->width() / 2, 1);
}

TEST_F(AboutWindowTest, LinksShowTheHandTheirHintsAndOpenTheirAddresses) {
    auto form = Create(1);
    EXPECT_EQ(form->lblCopyright->toolTip(), QString::fromUtf8(" open «main home page» |"));
    EXPECT_EQ(form->lblTelephote->toolTip(), " come in contact |");
    EXPECT_EQ(form->btnClose->toolTip(), " close application |");
    // The hot spots tell the cursors apart: the hand on links and the button, the arrow on the
    // window and its panels.
    const QPoint hand(11, 1), arrow(1, 1);  // hot spots of cursors 2 and 1
    for (QWidget* link : std::initializer_list<QWidget*>{form->lblCopyright, form->lblTelephote, form->btnClose})
        EXPECT_EQ(link->cursor().hotSpot(), hand) << link->metaObject()->className();
    for (QWidget* panel : std::initializer_list<QWidget*>{form.get(), form->pnlGeneralWork, form->pnlInfo})
        EXPECT_EQ(panel->cursor().hotSpot(), arrow);
    EXPECT_EQ(form->btnClose->focusPolicy(), Qt::NoFocus);

    std::vector<QUrl> opened;
    // Clicks are recorded instead of opened; the previous opener is kept and put back after the
    // clicks.
    const UrlOpener previous = SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    Enter(*form);
    QTest::mouseClick(form->lblCopyright, Qt::LeftButton);
    QTest::mouseClick(form->lblTelephote, Qt::LeftButton);
    SetUrlOpener(previous);
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("https://www.example.org/quorvex"), QUrl("mailto:quorvex@example.org")}));
}

// A screen reader names every control and reads the links' and the button's hints.
TEST_F(AboutWindowTest, EveryControlHasANameAndADescriptionForAScreenReader) {
    auto form = Create(1);
    Enter(*form);
    // An empty list means every control has a name.
    EXPECT_EQ(test::UnnamedControls(form.get()), "");
    EXPECT_EQ(form->lblCopyright->accessibleDescription(), QString::fromUtf8("open «main home page»"));
    EXPECT_EQ(form->btnClose->accessibleDescription(), "close application");
}

TEST_F(AboutWindowTest, AWindowDraggedPartlyOffTheWorkAreaComesBack) {
    auto form = Create(1);
    Enter(*form);
    const WorkArea area = PrimaryWorkArea();
    // The drag moves the window by −(x + 100), so it would end 100 pixels left of the screen's
    // edge; it must snap back to the work area's left.
    test::Drag(form->captionBar(), QPoint(60, 8), QPoint(60 - form->x() - 100, 8));
    EXPECT_EQ(form->x(), area.left);
}

TEST_F(AboutWindowTest, ShowAboutWindowComesInRestsAndLeaves) {
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    // The version is cleared first, so the check below proves that ShowAboutWindow stores it;
    // seconds = 7 picks path 7.
    AboutVersion.clear();
    seconds = 7;
    QPoint rest;
    // Once the window has arrived, Escape closes it.
    test::WhenModalUp<TfrmAbout>(
        [&](TfrmAbout& about) {
            rest = about.pos();
            QTest::keyClick(&about, Qt::Key_Escape);
        },
        [](TfrmAbout& about) { return about.pos() == QPoint(TargetLeft, TargetTop); });
    // Runs modally: the action above presses Escape once the window rests at its target, and the
    // call returns after the exit movement, whose last tick stands at or below the screen's
    // bottom.
    ShowAboutWindow("3.0", "2001-2009");
    EXPECT_EQ(AboutVersion, "3.0");
    EXPECT_EQ(AboutYears, "2001-2009");
    EXPECT_EQ(EntryVariant, 7);
    EXPECT_EQ(rest, QPoint(TargetLeft, TargetTop));
    ASSERT_FALSE(ticks.empty());
    EXPECT_GE(ticks.back().top(), screenHeight);
}

}  // namespace
}  // namespace quorvex
