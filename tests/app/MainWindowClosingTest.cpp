/*
 * Tests of closing the main window TfrmQuorvex. Only Esc asks for confirmation through
 * TfrmCloseMsg, and every way that closes fades windowOpacity before the window is freed. Once the
 * fade has begun, inputs are disabled and nothing starts. While a run is busy, every close attempt
 * brings up the TfrmAbort notice instead and the run finishes writing its unit. The window is
 * watched through the fixture's QPointer, which becomes null once the window is freed.
 */
#include "app/uQuorvex.h"

#include "MainWindowFixture.h"
#include "app/KavoAbortIgnored.h"
#include "app/KavoCloseMsg.h"
#include "conversion/ExpectedUnit.h"
#include "platform/application/Application.h"
#include "SameBytes.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPropertyAnimation>

#include <filesystem>

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using test::EveryModal;
using test::MainWindowTest;
using test::ReadFile;
using test::WriteFile;

// Delivers what a close would have left waiting (the close queued after the
// fade, the window's deferred deletion), then checks that the window stayed
// as it was and no fade began.
void ExpectStillOpen(const QPointer<TfrmQuorvex>& form) {
    QCoreApplication::processEvents();
    // processEvents does not deliver deferred deletions, so they are sent explicitly. A window
    // that was about to be freed would be freed here and caught by the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowOpacity(), 1.0);
    EXPECT_EQ(form->findChild<QPropertyAnimation*>(), nullptr);
}

TEST_F(MainWindowTest, ClosingAsksOnlyForEscAndEveryWayEndsInTheFade) {
    const struct {
        const char* way;
        std::function<void(MainWindowTest&)> act;
        bool asks, closes;
    } cases[] = {
        {"Esc, No", [](MainWindowTest& t) { t.Press(Qt::Key_Escape); }, true, false},
        {"Esc, Yes", [](MainWindowTest& t) { t.Press(Qt::Key_Escape); }, true, true},
        {"Exit", [](MainWindowTest& t) { QTest::mouseClick(t.form->btnExit, Qt::LeftButton); }, false, true},
        {"Alt+F4", [](MainWindowTest& t) { t.Press(Qt::Key_F4, Qt::AltModifier); }, false, true},
        {"system menu Close", [](MainWindowTest& t) { t.form->sendSystemCommand(ScClose); }, false, true},
        {"caption close button",
         [](MainWindowTest& t) { QTest::mouseClick(t.form->captionBar()->closeButton(), Qt::LeftButton); }, false,
         true},
        {"the desktop", [](MainWindowTest& t) { t.form->close(); }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        // A case that closed freed the window, so the next case gets a fresh one, again with no
        // fade.
        if (!form) {
            form = new TfrmQuorvex(shared);
            form->setFadeDuration(0);
        }
        Show();
        // Each confirmation is answered Yes or No depending on whether the case expects the window
        // to close.
        EveryModal<TfrmCloseMsg> questions([&](TfrmCloseMsg& question) {
            QTest::mouseClick(c.closes ? question.btnYes : question.btnNo, Qt::LeftButton);
        });
        c.act(*this);
        // Only the two Esc cases may ask, and they ask exactly once.
        EXPECT_EQ(questions.count, c.asks ? 1 : 0);
        if (c.closes)
            EXPECT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, 2000));  // faded out, then freed
        else
            ExpectStillOpen(form);
    }
}

TEST_F(MainWindowTest, TheWindowFadesToTransparentInHalfASecondAndGoesOnlyThen) {
    // The fixture's zero-fade window is replaced so that the default fade can be measured.
    delete form.data();
    form = new TfrmQuorvex(shared);  // with the fade it has by default
    Show();
    QElapsedTimer clock;
    clock.start();
    form->close();
    // The fade must already exist as a child animation of the window right after close().
    auto* fade = form->findChild<QPropertyAnimation*>();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->targetObject(), form.data());
    EXPECT_EQ(fade->propertyName(), "windowOpacity");
    EXPECT_EQ(fade->duration(), 500);
    EXPECT_EQ(fade->endValue().toDouble(), 0.0);
    double opacityAtTheEnd = -1;
    // The opacity is recorded when the fade finishes, while the window still exists.
    QObject::connect(fade, &QAbstractAnimation::finished, [&] { opacityAtTheEnd = form->windowOpacity(); });

    bool sawItHalfFaded = false;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The opacity is sampled on every poll, so the test can show that an intermediate
            // value was ever reached.
            if (form) sawItHalfFaded |= form->windowOpacity() > 0.0 && form->windowOpacity() < 1.0;
            return form.isNull();
        },
        5000));
    EXPECT_TRUE(sawItHalfFaded);
    EXPECT_EQ(opacityAtTheEnd, 0.0);  // the window was still there, transparent
    EXPECT_GE(clock.elapsed(), 500);
}

// Once the fade has begun the window is going: GO, the two buttons and
// drops must not start anything in it, or a run would work in a window that
// is freed under it.
TEST_F(MainWindowTest, OnceTheFadeHasBegunTheWindowTakesNoInputAndGoesWithNothingLeftBehind) {
    // A 300 ms fade leaves time to try every input before the window goes.
    form->setFadeDuration(300);
    Show();
    const std::string source = dir / "big.bin";
    // 8 << 20 gives an 8,388,608-byte source.
    WriteFile(source, test::CountingBytes(8 << 20));
    fs::create_directory(dir / "other");
    Prepare("Big", source);
    int dialogs = 0;
    // Any dialog is counted and rejected, so no dialog may appear at all.
    EveryModal<QDialog> anyDialog([&](QDialog& dialog) {
        ++dialogs;
        dialog.reject();
    });
    bool everBusy = false;
    QTimer watch;
    // Busy is polled every millisecond so that even a run that starts and stops quickly is
    // noticed.
    QObject::connect(&watch, &QTimer::timeout, [&] { everBusy |= shared.Conversion.Busy; });
    watch.start(1);

    QTest::mouseClick(form->btnExit, Qt::LeftButton);
    ASSERT_FALSE(form.isNull());
    for (QWidget* control : {static_cast<QWidget*>(form->btnGo), static_cast<QWidget*>(form->btnSource),
                             static_cast<QWidget*>(form->btnTarget), static_cast<QWidget*>(form->edUnit)})
        EXPECT_FALSE(control->isEnabled());
    QTest::mouseClick(form->btnGo, Qt::LeftButton);
    QTest::mouseClick(form->btnSource, Qt::LeftButton);
    QTest::mouseClick(form->btnTarget, Qt::LeftButton);
    // Both a folder and a file must be refused once the fade has begun.
    EXPECT_FALSE(Drop(dir / "other"));
    EXPECT_FALSE(Drop(source));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, 5000));
    EXPECT_FALSE(everBusy);
    EXPECT_EQ(dialogs, 0);
    // Only the two prepared entries remain, so no unit or partial file was written.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"big.bin", "other"}));
}

TEST_F(MainWindowTest, WhileARunWorksEveryCloseAttemptGetsTheBusyNoticeAndTheRunCompletes) {
    const struct {
        const char* way;
        std::function<void(MainWindowTest&)> act;
    } cases[] = {
        {"Esc, Yes", [](MainWindowTest& t) { t.Press(Qt::Key_Escape); }},
        {"Alt+F4", [](MainWindowTest& t) { t.Press(Qt::Key_F4, Qt::AltModifier); }},
        {"system menu Close", [](MainWindowTest& t) { t.form->sendSystemCommand(ScClose); }},
        {"caption close button",
         [](MainWindowTest& t) { QTest::mouseClick(t.form->captionBar()->closeButton(), Qt::LeftButton); }},
        {"the desktop", [](MainWindowTest& t) { t.form->close(); }},
    };
    Show();
    // Seed 3 makes the 65,536 source bytes the same on every run.
    const std::string bytes = test::RandomBytes(65536, 3);
    const std::string source = dir / "big.bin";
    WriteFile(source, bytes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        Prepare("Big", source);
        // Yes is given to the Esc question so that the attempt reaches the busy notice.
        EveryModal<TfrmCloseMsg> questions([](TfrmCloseMsg& question) { question.btnYes->click(); });
        EveryModal<TfrmAbort> notices([](TfrmAbort& notice) { notice.btnClose->click(); });
        bool busyThen = false;
        // The close attempt happens at the run's first pass through the events, while Busy is set.
        Go([&] {
            busyThen = shared.Conversion.Busy;
            c.act(*this);
        });
        EXPECT_TRUE(busyThen);
        // Each attempt gets exactly one notice.
        EXPECT_EQ(notices.count, 1);
        ExpectStillOpen(form);
        // The run finished despite the attempt, and the unit matches the expected output byte for
        // byte.
        EXPECT_TRUE(test::SameBytes(ReadFile(dir / "Big.pas"), test::ExpectedUnit("Big", source, bytes)));
        ExpectIdleAfterARun();
        // Big.pas is removed so that the next case starts with no output in the folder.
        fs::remove(dir / "Big.pas");
    }
}

}  // namespace
}  // namespace quorvex
