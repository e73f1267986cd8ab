/*
 * Tests of the close confirmation TfrmCloseMsg. They cover its layout, text, question icon, system
 * menu and cursors. ShowCloseMsg must answer true only for Yes among six ways of answering. Every
 * way must hide the window, keep the caption passed in, play the Incorrec clip and leave no
 * TfrmCloseMsg behind. A drag that would leave the window off the work area must snap back.
 */
#include "app/KavoCloseMsg.h"

#include "GuiTestSupport.h"
#include "WindowTestSupport.h"
#include "common/KavoUnit.h"
#include "platform/widgets/ShadowLabel.h"
#include "platform/application/Application.h"
#include "platform/sound/SoundPlayer.h"
#include "presentation/KavoBitBtn.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTest>
#include <QToolButton>

namespace quorvex {
namespace {

using test::DistinctCursors;

// Returns true while any TfrmCloseMsg still exists among the top-level widgets.
bool AnyCloseMsgLeft() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<TfrmCloseMsg*>(window)) return true;
    return false;
}

TEST(CloseMsgTest, LayoutTextIconMenuAndCursors) {
    DistinctCursors cursors;
    TfrmCloseMsg form;
    EXPECT_EQ(form.client()->size(), QSize(325, 87));
    EXPECT_EQ(form.lblText->text(), "Do you want to close this application\nand Exit from program?");
    EXPECT_EQ(form.btnYes->text(), "Yes");
    EXPECT_EQ(form.btnNo->text(), "No");
    EXPECT_EQ(form.btnYes->FontColorMove(), colors::Teal);
    EXPECT_EQ(form.btnNo->FontColorMove(), colors::Fuchsia);
    EXPECT_EQ(form.btnYes->size(), QSize(75, 25));
    // btnNo starts 5 pixels after btnYes's 75 pixels, and the panel is 75 + 5 + 75 = 155 pixels
    // wide.
    EXPECT_EQ(form.btnNo->geometry(), QRect(80, 0, 75, 25));
    EXPECT_EQ(form.pnlButton->width(), 155);
    EXPECT_EQ(form.systemMenu().texts(), QStringList({"&Move", "&Close", "-", "&About..."}));
    EXPECT_EQ(form.pos(), CentreInWorkArea(form.width(), form.height(), 0, 0));

    // The icon is compared as an image against the same style's 32×32 question icon, pixel for
    // pixel.
    const QImage question = form.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32).toImage();
    EXPECT_EQ(form.imgIcon->pixmap().toImage(), question);

    for (QWidget* face : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.pnlGeneralPanel),
                          form.pnlGeneralWork, form.pnlIcon, form.pnlAllButton, form.pnlButton})
        EXPECT_EQ(face->cursor().shape(), DistinctCursors::ShapeOf(1)) << face->metaObject()->className();
    EXPECT_EQ(form.btnYes->cursor().shape(), DistinctCursors::ShapeOf(2));
    EXPECT_EQ(form.btnNo->cursor().shape(), DistinctCursors::ShapeOf(2));
}

TEST(CloseMsgTest, OnlyYesAnswersTrueAndTheWindowIsAlwaysFreed) {
    struct Case {
        const char* way;
        std::function<void(TfrmCloseMsg&)> act;
        bool answer;
    };
    const Case cases[] = {
        {"Esc", [](TfrmCloseMsg& f) { QTest::keyClick(&f, Qt::Key_Escape); }, false},
        {"No", [](TfrmCloseMsg& f) { QTest::mouseClick(f.btnNo, Qt::LeftButton); }, false},
        {"Alt+F4", [](TfrmCloseMsg& f) { QTest::keyClick(&f, Qt::Key_F4, Qt::AltModifier); }, false},
        {"system menu Close",
         [](TfrmCloseMsg& f) {
             // The popup is built and its Close item is triggered without ever being shown.
             const std::unique_ptr<QMenu> menu = f.createSystemMenuPopup();
             for (QAction* item : menu->actions())
                 if (item->text() == "&Close") item->trigger();
         },
         false},
        {"caption close button",
         [](TfrmCloseMsg& f) { QTest::mouseClick(f.captionBar()->closeButton(), Qt::LeftButton); }, false},
        {"Yes", [](TfrmCloseMsg& f) { QTest::mouseClick(f.btnYes, Qt::LeftButton); }, true},
    };
    for (const Case& c : cases) {
        QString caption;
        bool closedByTheWay = false;
        test::WhenModalUp<TfrmCloseMsg>([&](TfrmCloseMsg& f) {
            caption = f.captionBar()->caption();
            c.act(f);
            // Visibility is read straight after the action, before the reject below can hide the
            // window.
            closedByTheWay = !f.isVisible();
            if (!closedByTheWay) f.reject();  // so that a failing way ends the test instead of hanging it
        });
        // Only the "Yes" case expects true; the other five close without agreeing.
        EXPECT_EQ(ShowCloseMsg("Quorvex"), c.answer) << c.way;
        EXPECT_TRUE(closedByTheWay) << c.way;
        EXPECT_EQ(caption, "Quorvex") << c.way;
        EXPECT_TRUE(Application::instance()->sounds().current().endsWith("Incorrec.wav", Qt::CaseInsensitive)) << c.way;
        // This is checked after ShowCloseMsg has returned, so a window hidden but not freed would
        // fail the case.
        EXPECT_FALSE(AnyCloseMsgLeft()) << c.way;
    }
}

TEST(CloseMsgTest, AMoveEndingOffTheWorkAreaSnapsBack) {
    TfrmCloseMsg form;
    form.show();
    const WorkArea area = PrimaryWorkArea();
    form.move(area.left + 100, area.top + 100);
    const QPoint grip(60, 8);
    // Drag the caption so that the window would stand 40 pixels past the top-left corner.
    test::Drag(form.captionBar(), grip, grip - QPoint(140, 140));
    // Starting from (left+100, top+100) and dragging by (−140,−140) would give (left−40, top−40).
    // The release snaps the window to the corner.
    EXPECT_EQ(form.pos(), QPoint(area.left, area.top));
}

}  // namespace
}  // namespace quorvex
