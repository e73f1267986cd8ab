#include "common/KavoUnit.h"

#include "common/ModalBoxes.h"
#include "platform/Application.h"
#include "platform/SoundPlayer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>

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
