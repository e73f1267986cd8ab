// What a screen reader finds in the program's own windows.
#include "AccessibleTree.h"
#include "MainWindowFixture.h"
#include "app/KavoAbortIgnored.h"
#include "app/KavoCloseMsg.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>

namespace quorvex {
namespace {

using test::MainWindowTest;
using test::UnnamedControls;

// Every control, in every state the window shows: idle with the size up,
// and working with the gauge.
TEST_F(MainWindowTest, EveryControlOfTheMainWindowHasANameAndADescription) {
    Show();
    EXPECT_EQ(UnnamedControls(form), "");
    const std::string source = dir / "logo.bin";
    test::WriteFile(source, std::string(100000, 'x'));
    Prepare("Logo", source);
    EXPECT_EQ(UnnamedControls(form), "");
    std::string whileWorking = "not reached";
    Go([&] { whileWorking = UnnamedControls(form); });
    EXPECT_EQ(whileWorking, "");
}

TEST(AccessibilityTest, EveryControlOfTheCloseConfirmationAndTheBusyNoticeHasANameAndADescription) {
    TfrmCloseMsg question;
    question.setCaption("Quorvex");  // as the show function sets it
    question.show();
    EXPECT_EQ(UnnamedControls(&question), "");
    TfrmAbort notice;
    notice.show();
    EXPECT_EQ(UnnamedControls(&notice), "");
}

}  // namespace
}  // namespace quorvex
