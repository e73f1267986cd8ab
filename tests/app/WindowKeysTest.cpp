/*
 * Tests the keyboard of the close confirmation (TfrmCloseMsg) and the busy notice (TfrmAbort). F1
 * must reach the shared About procedure with no modifier, Shift, Control or Alt. Esc must close
 * either window, and other keys must do nothing. The confirmation takes Y or Enter as Yes and N or
 * Esc as No. The third test sends a key that went down before the modal window appeared and then
 * auto-repeats there; such a key must not answer it, while a fresh press must.
 */
#include "app/WindowKeys.h"

#include "app/KavoAbortIgnored.h"
#include "app/KavoCloseMsg.h"
#include "WindowTestSupport.h"
#include "common/HeldKeys.h"
#include "common/KavoUnit.h"
#include "state/KavoType.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace quorvex {
namespace {

TEST(WindowKeysTest, F1CallsAboutWithAnyModifiersEscClosesOtherKeysDoNothing) {
    KavoType shared("/opt/quorvex/quorvex");
    int abouts = 0;
    // The lambda counts each About call, so every click can be checked for exactly the number it
    // should cause.
    shared.AboutProc = [&abouts] { ++abouts; };
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int abouts;
        bool closes;
    };
    const Key keys[] = {
        {Qt::Key_F1, Qt::NoModifier, 1, false},      {Qt::Key_F1, Qt::ShiftModifier, 1, false},
        {Qt::Key_F1, Qt::ControlModifier, 1, false}, {Qt::Key_F1, Qt::AltModifier, 1, false},
        {Qt::Key_A, Qt::NoModifier, 0, false},       {Qt::Key_F4, Qt::NoModifier, 0, false},
        {Qt::Key_Escape, Qt::NoModifier, 0, true},
    };
    // Factories give each key a fresh window, since an Esc case leaves its window hidden for any
    // later case.
    const std::function<std::unique_ptr<Form>()> windows[] = {
        [] { return std::make_unique<TfrmCloseMsg>(); },
        [] { return std::make_unique<TfrmAbort>(); },
    };
    for (const auto& make : windows) {
        for (const Key& k : keys) {
            std::unique_ptr<Form> form = make();
            form->show();
            // Reset per click: the expected counts in keys are for one click each.
            abouts = 0;
            QTest::keyClick(form.get(), k.key, k.modifiers);
            // The class name tells in a failure message which of the two forms failed.
            const char* name = form->metaObject()->className();
            EXPECT_EQ(abouts, k.abouts) << name << " key " << k.key << " modifiers " << k.modifiers;
            EXPECT_EQ(form->isVisible(), !k.closes) << name << " key " << k.key;
        }
    }
    // Without an About procedure F1 is still harmless.
    shared.AboutProc = nullptr;
    // With AboutProc empty, F1 must not call it; calling an empty std::function would throw.
    TfrmAbort form;
    form.show();
    QTest::keyClick(&form, Qt::Key_F1);
    EXPECT_TRUE(form.isVisible());
}

// The buttons take no focus, so the answers have keys: Y or Enter is Yes,
// N or Esc is No; Enter or Esc closes the busy notice.
TEST(WindowKeysTest, TheCloseConfirmationAnswersYAndEnterWithYesAndNAndEscWithNo) {
    // The Ctrl+Y and Space rows leave the window shown and answer() false, so a modified Y is not
    // taken as Yes.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool closes, yes;
    } keys[] = {
        {Qt::Key_Y, Qt::NoModifier, true, true},        {Qt::Key_Y, Qt::ShiftModifier, true, true},
        {Qt::Key_Return, Qt::NoModifier, true, true},   {Qt::Key_Enter, Qt::KeypadModifier, true, true},
        {Qt::Key_N, Qt::NoModifier, true, false},       {Qt::Key_Escape, Qt::NoModifier, true, false},
        {Qt::Key_Y, Qt::ControlModifier, false, false}, {Qt::Key_Space, Qt::NoModifier, false, false},
    };
    for (const auto& k : keys) {
        TfrmCloseMsg question;
        question.show();
        QTest::keyClick(&question, k.key, k.modifiers);
        EXPECT_EQ(question.isVisible(), !k.closes) << k.key << " " << k.modifiers;
        EXPECT_EQ(question.answer(), k.yes) << k.key << " " << k.modifiers;
    }
    // The notice has no answer to check, only that each of these keys hides it.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        TfrmAbort notice;
        notice.show();
        QTest::keyClick(&notice, key);
        EXPECT_FALSE(notice.isVisible()) << key;
    }
}

// The Esc that asked to leave (or an Enter before it), still held when the
// confirmation or the busy notice comes, must not answer it: X repeats it
// there long before the user has read a word.
TEST(WindowKeysTest, AKeyHeldIntoTheCloseConfirmationOrTheBusyNoticeDoesNothingThere) {
    FollowKeysDown();  // as the main window does at its creation
    // The key goes down in this active window, standing for the main window, before any modal form
    // exists.
    QWidget before;
    before.show();
    before.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&before));
    const struct {
        bool confirmation;
        test::HeldKey key;
        bool yes;  // what the fresh press answers the confirmation
    } cases[] = {
        {true, {Qt::Key_Escape, Qt::NoModifier, "\x1b"}, false},
        {true, {Qt::Key_Return, Qt::NoModifier, "\r"}, true},
        {true, {Qt::Key_Y, Qt::NoModifier, "y"}, true},
        {false, {Qt::Key_Escape, Qt::NoModifier, "\x1b"}, false},
        {false, {Qt::Key_Return, Qt::NoModifier, "\r"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.confirmation ? "confirmation, key " : "notice, key ") << c.key.key);
        c.key.press(before.windowHandle());
        // Both start at the failing outcome, so if answer never runs, both expectations below
        // fail.
        bool answeredWhileHeld = true, answeredByAFreshPress = false;
        const auto answer = [&](Form& form) {
            QWindow* window = form.windowHandle();
            // The repeat reaches the new form while the key is still down from before.
            c.key.repeat(window);
            answeredWhileHeld = test::Answered(form);
            c.key.release(window);
            c.key.press(window);
            c.key.release(window);
            // Only the fresh press and release may close it, within 2000 ms.
            answeredByAFreshPress = QTest::qWaitFor([&] { return !form.isVisible(); }, 2000);
            // Closes a form still up, so the modal call below returns and the next case can run.
            if (form.isVisible()) form.reject();
        };
        bool yes = false;
        if (c.confirmation) {
            test::WhenModalUp<TfrmCloseMsg>(answer);
            // Blocks while the confirmation is shown; answer acts on it meanwhile, and the fresh
            // press sets the result, e.g. Return gives true.
            yes = ShowCloseMsg("Quorvex");
        } else {
            test::WhenModalUp<TfrmAbort>(answer);
            ShowAbortIgnored();
        }
        EXPECT_FALSE(answeredWhileHeld);
        EXPECT_TRUE(answeredByAFreshPress);
        // yes stays false in the notice cases, which matches their c.yes of false.
        EXPECT_EQ(yes, c.yes);
    }
}

}  // namespace
}  // namespace quorvex
