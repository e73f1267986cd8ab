/*
 * Tests of how the program reacts to an IntegrityResult. A mismatch or a missing trailer gives a
 * critical box that names the file, calls it damaged, advises reinstalling and gives the reason;
 * it also plays the integrity clip and makes PassesIntegrityCheck return false. An unreadable file
 * passes without a box, and UncheckedIntegrityNote logs why. The test program's own check must
 * pass silently. BoxDuring watches for a box while an action runs and closes any box it sees.
 */
#include "app/IntegrityCheck.h"

#include "ModalWindows.h"
#include "platform/application/Application.h"
#include "platform/sound/SoundPlayer.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace quorvex {
namespace {

// A box that came up while `act` ran, recorded and closed; empty when none did.
QString BoxDuring(const std::function<void()>& act) {
    QString seen;
    // The timer fires from inside the modal loop of any box that `act` opens. It records the box's
    // text and rejects the box so that `act` can return.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&seen] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = box->text();
            box->reject();
        }
    });
    guard.start(5);
    act();
    return seen;
}

TEST(IntegrityCheckTest, BytesThatDoNotMatchPlayTheClipAndSayTheFileIsDamaged) {
    const struct {
        IntegrityResult result;
        const char* reason;
    } cases[] = {
        {{IntegrityStatus::Mismatch, "its contents do not match its checksum"}, "its contents do not match"},
        {{IntegrityStatus::MissingTrailer, "it carries no checksum"}, "it carries no checksum"},
    };
    for (const auto& c : cases) {
        // The box's title, icon and text are read from the returned SeenBox after the check has
        // answered it with Ok.
        std::shared_ptr<test::SeenBox> box = test::AnswerNextBoxWith(QMessageBox::Ok);
        EXPECT_FALSE(PassesIntegrityCheck("/usr/bin/quorvex", c.result, "Quorvex"));
        // The title carries a leading space before the program's name.
        EXPECT_EQ(box->title, " Quorvex");
        EXPECT_EQ(box->icon, QMessageBox::Critical);
        EXPECT_TRUE(box->text.startsWith("/usr/bin/quorvex\n\n")) << box->text.toStdString();
        EXPECT_TRUE(box->text.contains("damaged")) << box->text.toStdString();
        EXPECT_TRUE(box->text.contains("reinstall")) << box->text.toStdString();
        EXPECT_TRUE(box->text.contains(c.reason)) << box->text.toStdString();
        EXPECT_TRUE(Application::instance()->sounds().current().endsWith("KavoIntegrity.wav", Qt::CaseInsensitive));
        // A file found damaged was checked, so there is no "could not run" note.
        EXPECT_EQ(UncheckedIntegrityNote("/proc/self/exe", c.result), "");
    }
}

// A file that cannot be read proves nothing: the program starts, and the log
// says why nothing was checked.
TEST(IntegrityCheckTest, AFileThatCannotBeReadIsNotCalledDamaged) {
    const IntegrityResult unreadable{IntegrityStatus::Unreadable, "Permission denied"};
    bool passes = false;
    // An empty result means no message box appeared during the check.
    EXPECT_EQ(BoxDuring([&] { passes = PassesIntegrityCheck("/usr/bin/quorvex", unreadable, "Quorvex"); }), "");
    EXPECT_TRUE(passes);
    EXPECT_EQ(UncheckedIntegrityNote("/proc/self/exe", unreadable),
              "The program's integrity check could not run: /proc/self/exe could not be read (Permission denied)");
}

TEST(IntegrityCheckTest, ThisSealedTestProgramPassesSilently) {
    // The test program's own integrity check must succeed, and `reason` is printed if it does not.
    const IntegrityResult own = CheckOwnIntegrity();
    EXPECT_TRUE(own.ok()) << own.reason.toStdString();
    EXPECT_EQ(BoxDuring([&] { EXPECT_TRUE(PassesIntegrityCheck("/usr/bin/quorvex", own, "Quorvex")); }), "");
    EXPECT_EQ(UncheckedIntegrityNote("/proc/self/exe", own), "");
}

}  // namespace
}  // namespace quorvex
