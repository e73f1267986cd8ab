#include "common/KavoUnit.h"

#include "common/HeldKeys.h"
#include "ModalWindows.h"
#include "platform/application/Application.h"
#include "platform/sound/SoundPlayer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QKeyEvent>

#include <vector>

namespace quorvex {
namespace {

using test::AnswerNextBoxWith;

TEST(MessageBoxTest, CaptionRule) {
    EXPECT_EQ(BoxCaption("", " Message"), " Message");
    EXPECT_EQ(BoxCaption("", " Error"), " Error");
    EXPECT_EQ(BoxCaption("Quorvex", " Message"), " Quorvex");
    EXPECT_EQ(BoxCaption("Select Directory", " Error"), " Select Directory");
}

TEST(MessageBoxTest, QuestionOffersYesAndNoWithYesAsDefault) {
    auto seen = AnswerNextBoxWith(QMessageBox::No);
    EXPECT_FALSE(AskQuestion("/tmp/Logo.pas\r\rFile exist. Overwrite?", "Quorvex"));
    EXPECT_EQ(seen->title, " Quorvex");
    EXPECT_EQ(seen->text, "/tmp/Logo.pas\n\nFile exist. Overwrite?");
    EXPECT_EQ(seen->icon, QMessageBox::Question);
    EXPECT_EQ(seen->buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(seen->defaultButton, QMessageBox::Yes);

    seen = AnswerNextBoxWith(QMessageBox::Yes);
    EXPECT_TRUE(AskQuestion("Sure?", ""));
    EXPECT_EQ(seen->title, " Message");
}

TEST(MessageBoxTest, ErrorBoxHasOnlyOkAndTheErrorIcon) {
    auto seen = AnswerNextBoxWith(QMessageBox::Ok);
    ShowErrorMessage("Exception condition: X\r\n\r\nPlease call", "");
    EXPECT_EQ(seen->title, " Error");
    EXPECT_EQ(seen->text, "Exception condition: X\n\nPlease call");
    EXPECT_EQ(seen->icon, QMessageBox::Critical);
    EXPECT_EQ(seen->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(MessageBoxTest, TextIsShownAsItIsWithLineBreaks) {
    // Read as markup, "<b>" and "</b>" would vanish and "&lt;" would become "<".
    const QString path = QStringLiteral("/tmp/<b>x</b>&lt;y.pas");
    for (const bool question : {true, false}) {
        auto seen = AnswerNextBoxWith(question ? QMessageBox::No : QMessageBox::Ok);
        if (question)
            AskQuestion(path + "\r\rFile exist. Overwrite?", "Quorvex");
        else
            ShowErrorMessage(path + "\r\rcannot be read", "Quorvex");
        EXPECT_EQ(seen->textFormat, Qt::PlainText) << question;
        const QFontMetrics metrics(seen->textFont);
        EXPECT_GE(seen->textSize.width(), metrics.horizontalAdvance(path)) << "the whole path is shown";
        EXPECT_GE(seen->textSize.height(), 3 * metrics.height()) << "three lines";
    }
}

// X repeats a held key as a release and a press with one time stamp; Qt
// flags both as repeats when it sees them together.
TEST(KeysHeldIntoBoxTest, OnlyAKeyPressedWhileTheBoxIsOnShowActs) {
    constexpr std::uint64_t kEnter = 36, kY = 29, kTab = 23;
    const auto press = [](std::uint64_t key, std::uint64_t time, bool repeat = false) {
        return KeyStroke{true, key, repeat, time, true};
    };
    const auto release = [](std::uint64_t key, std::uint64_t time, bool repeat = false) {
        return KeyStroke{false, key, repeat, time, true};
    };
    struct Step {
        KeyStroke stroke;
        bool lets;
    };
    const struct {
        const char* what;
        std::set<std::uint64_t> downWhenShown;
        std::vector<Step> steps;
    } cases[] = {
        {"held into the box and repeated",
         {kEnter},
         {{release(kEnter, 660, true), false},
          {press(kEnter, 660, true), false},
          {release(kEnter, 900), false},  // let go at last
          {press(kEnter, 1500), true}}},
        {"repeats the platform did not flag, told by their shared stamp",
         {kEnter},
         {{release(kEnter, 660), false},
          {press(kEnter, 660), false},
          {release(kEnter, 700), false},
          {press(kEnter, 700), false},
          {release(kEnter, 950), false},
          {press(kEnter, 1400), true}}},
        {"its release was never seen (it went to the blocked window): a fresh press answers",
         {kEnter},
         {{press(kEnter, 5000), true}, {release(kEnter, 5100), true}, {press(kEnter, 5300), true}}},
        {"pressed in the box, then held",
         {},
         {{press(kY, 100), true},
          {release(kY, 760, true), true},
          {press(kY, 760, true), false},
          {release(kY, 800), false},  // the release of a held key does nothing either
          {press(kY, 1000), true}}},
        {"another key than the held one",
         {kEnter},
         {{press(kTab, 300), true}, {release(kTab, 400), true}, {press(kEnter, 660, true), false}}},
        {"without the window system's stamps a shared stamp proves nothing",
         {},
         {{KeyStroke{false, kY, false, 50, false}, true}, {KeyStroke{true, kY, false, 50, false}, true}}},
    };
    for (const auto& c : cases) {
        KeysHeldIntoBox rule(c.downWhenShown);
        for (std::size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(rule.Lets(c.steps[i].stroke), c.steps[i].lets) << c.what << ", step " << i;
    }
}

// A key still down from before the box (the Enter that asked for it) and
// repeated by X must neither answer a question nor dismiss an error; the box
// takes the key once it has been released and pressed again.
TEST(MessageBoxTest, AKeyHeldFromBeforeTheBoxDoesNotAnswerItAFreshPressDoes) {
    FollowKeysDown();  // as the main window does at its creation
    QWidget before;
    before.show();
    before.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&before));
    const struct {
        bool question;
        test::HeldKey key;
        bool yes;  // what the fresh press answers a question
    } cases[] = {
        {true, {Qt::Key_Return, Qt::NoModifier, "\r"}, true},
        {true, {Qt::Key_Return, Qt::ControlModifier, "\r"}, true},
        {true, {Qt::Key_Enter, Qt::KeypadModifier, "\r"}, true},
        {true, {Qt::Key_Y, Qt::NoModifier, "y"}, true},
        {true, {Qt::Key_Space, Qt::NoModifier, " "}, true},
        {true, {Qt::Key_Escape, Qt::NoModifier, "\x1b"}, false},
        {false, {Qt::Key_Return, Qt::NoModifier, "\r"}, false},
        {false, {Qt::Key_Escape, Qt::NoModifier, "\x1b"}, false},
        {false, {Qt::Key_Space, Qt::NoModifier, " "}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.question ? "question, key " : "error, key ") << c.key.key << " "
                                        << c.key.modifiers);
        c.key.press(before.windowHandle());
        bool answeredWhileHeld = true, answeredByAFreshPress = false;
        test::AnswerNextBox([&](QMessageBox& box) {
            QWindow* window = box.windowHandle();
            c.key.repeat(window);
            answeredWhileHeld = test::Answered(box);
            c.key.release(window);
            c.key.press(window);
            c.key.release(window);
            answeredByAFreshPress = QTest::qWaitFor([&] { return !box.isVisible(); }, 2000);
            if (box.isVisible()) box.button(c.question ? QMessageBox::No : QMessageBox::Ok)->click();
        });
        const bool yes = c.question ? AskQuestion("/tmp/Logo.pas\r\rFile exist. Overwrite?", "Quorvex")
                                    : (ShowErrorMessage("/tmp/Logo.bin\r\rPermission denied", "Quorvex"), false);
        EXPECT_FALSE(answeredWhileHeld);
        EXPECT_TRUE(answeredByAFreshPress);
        EXPECT_EQ(yes, c.yes);
    }
}

// The Enter that asked the question is let go at once, before the box has the
// keyboard: its release goes to the window the box now blocks, where Qt drops
// it. The user's next Enter answers all the same.
TEST(MessageBoxTest, AFreshPressAnswersAlsoWhenTheReleaseBeforeItWasLost) {
    FollowKeysDown();
    QWidget before;
    before.show();
    before.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&before));
    const test::HeldKey enter{Qt::Key_Return, Qt::NoModifier, "\r"};
    enter.press(before.windowHandle());
    bool answered = false;
    test::AnswerNextBox([&](QMessageBox& box) {
        enter.release(before.windowHandle());  // blocked by the box: dropped
        enter.press(box.windowHandle());
        enter.release(box.windowHandle());
        answered = QTest::qWaitFor([&] { return !box.isVisible(); }, 2000);
        if (box.isVisible()) box.button(QMessageBox::No)->click();
    });
    EXPECT_TRUE(AskQuestion("/tmp/Logo.pas\r\rFile exist. Overwrite?", "Quorvex"));
    EXPECT_TRUE(answered) << "the first Enter pressed while the question is on show did not answer it";
}

TEST(PlaySoundResourceTest, PlaysThroughTheApplicationsPlayer) {
    // Nowhere to sound: the test is about which clip is started.
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/quorvex-test");
    const SoundPlayer& player = Application::instance()->sounds();
    PlaySoundResource("kavobeep");
    EXPECT_EQ(player.current(), ":/sounds/KavoBeep.wav");
    PlaySoundResource("NoSuchClip");
    EXPECT_EQ(player.current(), ":/sounds/KavoBeep.wav");
    PlaySoundResource("INCORREC");
    EXPECT_EQ(player.current(), ":/sounds/Incorrec.wav");
    saved.isNull() ? qunsetenv("PULSE_SERVER") : qputenv("PULSE_SERVER", saved);
}

}  // namespace
}  // namespace quorvex
