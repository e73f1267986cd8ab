#include "common/KavoUnit.h"

#include "common/ModalBoxes.h"
#include "platform/SoundPlayer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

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

TEST(SoundTest, ClipsAreFoundInAnyCaseAndANewOneReplacesTheLast) {
    SoundPlayer& player = SoundPlayer::instance();
    for (const char* name : {"KavoBeep", "KavoMessage", "KavoAbout", "Incorrec", "KavoIntegrity"})
        EXPECT_TRUE(player.play(name)) << name;
    EXPECT_TRUE(player.play("kavobeep"));
    EXPECT_EQ(player.current(), ":/sounds/KavoBeep.wav");
    EXPECT_TRUE(player.play("KAVOABOUT"));
    EXPECT_EQ(player.current(), ":/sounds/KavoAbout.wav");
    EXPECT_FALSE(player.play("NoSuchClip"));
    EXPECT_FALSE(player.play(""));
    EXPECT_EQ(player.current(), ":/sounds/KavoAbout.wav");
    PlaySoundResource("NoSuchClip");  // silent, and returns at once
}

}  // namespace
}  // namespace quorvex
