// Window tests run by ModalWindowsTest: the first waits for a box that never
// comes and must fail for it; the second must not meet that wait.
#include "ModalWindows.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace quorvex {
namespace {

TEST(ModalWindowsProbe, AWindowWaitedForThatNeverCame) { test::AnswerNextBoxWith(QMessageBox::Yes); }

TEST(ModalWindowsProbe, ALaterTestsBoxIsNotAnsweredByAnEarlierTestsWait) {
    QTimer::singleShot(300, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(QMessageBox::question(nullptr, "Probe", "Which answer?"), QMessageBox::No);
}

}  // namespace
}  // namespace quorvex
