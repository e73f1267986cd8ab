// The answers to modal windows: a window waited for is answered from inside
// its loop; one that does not come fails the test that waited, at once.
#include "ModalWindows.h"
#include "Process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

namespace quorvex {
namespace {

using namespace std::chrono_literals;

TEST(ModalWindowsTest, TheBoxWaitedForIsRecordedAndAnswered) {
    const auto seen = test::AnswerNextBoxWith(QMessageBox::No);
    EXPECT_EQ(QMessageBox::question(nullptr, "Title", "Really?"), QMessageBox::No);
    EXPECT_EQ(seen->title, "Title");
    EXPECT_EQ(seen->text, "Really?");
    EXPECT_EQ(seen->icon, QMessageBox::Question);
    EXPECT_EQ(seen->buttons, QMessageBox::Yes | QMessageBox::No);
}

TEST(ModalWindowsTest, OnlyAWindowThatIsReadyIsActedOn) {
    int asked = 0;
    test::WhenModalUp<QDialog>([](QDialog& dialog) { dialog.done(7); },
                               [&asked](QDialog& dialog) { return ++asked > 3 && dialog.isVisible(); });
    QDialog dialog;
    EXPECT_EQ(dialog.exec(), 7);
    EXPECT_GT(asked, 3);
}

// Another window up at the deadline is closed, so that the test goes on to its end.
TEST(ModalWindowsTest, AWindowThatDoesNotComeFailsTheTestAtTheDeadline) {
    int result = -1;
    EXPECT_NONFATAL_FAILURE(
        {
            test::AnswerNextBox([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
            test::WhenModalWindowUp(
                "QMessageBox", [](QWidget& window) { return qobject_cast<QMessageBox*>(&window) != nullptr; },
                [](QWidget&) {}, 300ms);
            QDialog other;
            other.setWindowTitle("Other");
            result = other.exec();
        },
        "no QMessageBox came up within 300 ms; a QDialog titled \"Other\" was up instead, and is closed now");
    EXPECT_EQ(result, QDialog::Rejected);
    // The first wait, with the usual deadline, is still on: a box answers it.
    EXPECT_EQ(QMessageBox::information(nullptr, "Box", "Now"), QMessageBox::Ok);
}

TEST(ModalWindowsTest, AWindowStillWaitedForWhenTheTestEndsFailsThatTestAndNoLaterOne) {
    const test::ProcessResult probe =
        test::RunToEnd({.args = {QUORVEX_MODAL_WINDOWS_PROBE}, .errors = test::Sink::Output()});
    EXPECT_EQ(probe.exitCode, 1) << probe.out;
    EXPECT_NE(probe.out.find("no QMessageBox came up before the test ended"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("[  FAILED  ] ModalWindowsProbe.AWindowWaitedForThatNeverCame"), std::string::npos)
        << probe.out;
    EXPECT_NE(probe.out.find("[       OK ] ModalWindowsProbe.ALaterTestsBoxIsNotAnsweredByAnEarlierTestsWait"),
              std::string::npos)
        << probe.out;
}

}  // namespace
}  // namespace quorvex
