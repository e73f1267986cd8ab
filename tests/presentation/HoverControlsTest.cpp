/*
 * Checks the hover looks of TKavoBitBtn and TKavoRxLabel by sending them enter and leave events
 * directly. Each test either applies a layout or builds the control in code, enters it, checks the
 * hover colour and font style, then leaves and checks that the look saved at entry returns.
 * PaintedState is a proxy style that records the state of the last push button it painted. With
 * it, one test compares TKavoBitBtn with a plain QPushButton under a real mouse move.
 */
#include "presentation/KavoBitBtn.h"
#include "presentation/KavoRxLabel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTest>

#include <memory>

namespace quorvex {
namespace {

void Enter(QWidget* control) {
    // Local, window and global positions all point at (2, 2) inside the control. sendEvent
    // delivers the event synchronously, so the checks that follow already see the hover look.
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), control->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(control, &event);
}

void Leave(QWidget* control) {
    // A bare Leave event is enough; being sent directly, it does not depend on where the real
    // cursor is.
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(control, &event);
}

// With the MainGo layout, hovering gives teal text and leaving gives back green, and the bold
// style holds in both states.
TEST(KavoBitBtnTest, ShowsTheHoverLookAndRestoresTheSavedOne) {
    TKavoBitBtn go("GO");
    ApplyLayout(go, layouts::MainGo);
    Enter(&go);
    EXPECT_EQ(go.fontColor(), colors::Teal);
    EXPECT_EQ(go.fontStyle(), FontStyles(FontStyle::Bold));
    Leave(&go);
    EXPECT_EQ(go.fontColor(), colors::Green);
    EXPECT_EQ(go.fontStyle(), FontStyles(FontStyle::Bold));
}

// Colour and style set while hovering are thrown away on leaving: the red bold look saved at entry
// returns. The hover colour changed meanwhile shows only from the next entry on, as black.
TEST(KavoBitBtnTest, ChangesMadeWhileHoveringAreUndoneOnLeaving) {
    TKavoBitBtn no("No");
    ApplyLayout(no, layouts::CloseMsgNo);
    Enter(&no);
    no.setFontColor(Qt::yellow);
    no.setFontStyle(FontStyle::Italic);
    no.setFontColorMove(colors::Black);  // takes effect only at the next entry
    EXPECT_EQ(no.fontColor(), QColor(Qt::yellow));
    Leave(&no);
    EXPECT_EQ(no.fontColor(), colors::Red);
    EXPECT_EQ(no.fontStyle(), FontStyles(FontStyle::Bold));
    Enter(&no);
    EXPECT_EQ(no.fontColor(), colors::Black);
}

// A button built without a layout hovers white and takes its hover style from its parent's font,
// here italic, and shows a pointing-hand cursor. After it is disabled, leaving and entering again
// still turns it white.
TEST(KavoBitBtnTest, MadeInCodeItTurnsWhiteInItsOwnStyle) {
    QWidget parent;
    QFont parentFont = parent.font();
    parentFont.setItalic(true);
    parent.setFont(parentFont);
    TKavoBitBtn button("OK", &parent);
    EXPECT_EQ(button.FontColorMove(), colors::White);
    EXPECT_EQ(button.FontStyleMove(), FontStyles(FontStyle::Italic)) << "the parent's font is followed";
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    Enter(&button);
    EXPECT_EQ(button.fontColor(), colors::White);
    button.setEnabled(false);
    Leave(&button);
    Enter(&button);
    EXPECT_EQ(button.fontColor(), colors::White) << "a disabled button highlights too";
}

// Remembers the state a push button was last painted with.
class PaintedState : public QProxyStyle {
public:
    // Only CE_PushButton is recorded; every element is still drawn by the base style.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_PushButton) state = option->state;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    // Mutable because drawControl is const.
    mutable QStyle::State state;
};

// Runs twice. With QPushButton, State_MouseOver must be in the painted state, which proves the
// mouse really hovers. With TKavoBitBtn it must be absent, with the white text standing in for it.
TEST(KavoBitBtnTest, TheStylesOwnHoverLookIsLeftOut) {
    // A plain push button under the mouse shows that the hover state is really there.
    for (const bool ours : {true, false}) {
        // Declared before the window, so it is destroyed after it; the button itself is deleted
        // explicitly before the style at the end of each pass.
        auto style = std::make_unique<PaintedState>();
        QWidget window;
        window.resize(200, 80);
        QPushButton* button = ours ? new TKavoBitBtn("GO", &window) : new QPushButton("GO", &window);
        button->setGeometry(10, 10, 120, 40);
        button->setStyle(style.get());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(button, QPoint(30, 20));
        // Waits up to 2000 ms for the move to reach the button; the loop's value goes into the
        // message to tell the two passes apart.
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->underMouse(); }, 2000)) << ours;
        // grab() paints the button, which runs drawControl and so fills in the recorded state.
        button->grab();
        EXPECT_EQ(style->state.testFlag(QStyle::State_MouseOver), !ours) << (ours ? "TKavoBitBtn" : "QPushButton");
        EXPECT_TRUE(style->state.testFlag(QStyle::State_Enabled));
        if (ours) {
            EXPECT_EQ(static_cast<TKavoBitBtn*>(button)->fontColor(), colors::White) << "our own hover look";
        }
        delete button;  // before its style
    }
}

// With the AboutHomePage layout, hovering adds an underline to bold and keeps the blue text and
// white shadow. A shadow colour set while hovering is undone on leaving.
TEST(KavoRxLabelTest, LinkLabelGainsAnUnderlineAndKeepsItsColours) {
    TKavoRxLabel link("www");
    ApplyLayout(link, layouts::AboutHomePage);
    Enter(&link);
    EXPECT_EQ(link.fontColor(), colors::Blue);
    EXPECT_EQ(link.shadowColor(), colors::White);
    EXPECT_EQ(link.fontStyle(), FontStyle::Bold | FontStyle::Underline);
    link.setShadowColor(Qt::red);
    Leave(&link);
    EXPECT_EQ(link.fontColor(), colors::Blue);
    EXPECT_EQ(link.shadowColor(), colors::White);
    EXPECT_EQ(link.fontStyle(), FontStyles(FontStyle::Bold));
}

// A label made in code has a white shadow at rest and swaps to white text on a black shadow while
// hovered.
TEST(KavoRxLabelTest, MadeInCodeItSwapsToWhiteTextWithABlackShadow) {
    TKavoRxLabel label("x");
    EXPECT_EQ(label.shadowColor(), colors::White);
    Enter(&label);
    EXPECT_EQ(label.fontColor(), colors::White);
    EXPECT_EQ(label.shadowColor(), colors::Black);
    Leave(&label);
    EXPECT_EQ(label.shadowColor(), colors::White);
}

}  // namespace
}  // namespace quorvex
