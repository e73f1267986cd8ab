#include "app/IntegrityCheck.h"

#include "common/ModalBoxes.h"
#include "platform/SoundPlayer.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>

namespace quorvex {
namespace {

TEST(IntegrityCheckTest, AFailedCheckPlaysTheClipAndSaysTheFileIsDamaged) {
    const struct {
        IntegrityResult result;
        const char* reason;
    } cases[] = {
        {{IntegrityStatus::Mismatch, "its contents do not match its checksum"}, "its contents do not match"},
        {{IntegrityStatus::MissingTrailer, "it carries no checksum"}, "it carries no checksum"},
        {{IntegrityStatus::Unreadable, "Permission denied"}, "Permission denied"},
    };
    for (const auto& c : cases) {
        std::shared_ptr<test::SeenBox> box = test::AnswerNextBoxWith(QMessageBox::Ok);
        EXPECT_FALSE(PassesIntegrityCheck("/usr/bin/quorvex", c.result, "Quorvex"));
        EXPECT_EQ(box->title, " Quorvex");
        EXPECT_EQ(box->icon, QMessageBox::Critical);
        EXPECT_TRUE(box->text.startsWith("/usr/bin/quorvex\n\n")) << box->text.toStdString();
        EXPECT_TRUE(box->text.contains("damaged")) << box->text.toStdString();
        EXPECT_TRUE(box->text.contains("reinstall")) << box->text.toStdString();
        EXPECT_TRUE(box->text.contains(c.reason)) << box->text.toStdString();
        EXPECT_TRUE(SoundPlayer::instance().current().endsWith("KavoIntegrity.wav", Qt::CaseInsensitive));
    }
}

TEST(IntegrityCheckTest, ThisSealedTestProgramPassesSilently) {
    // Any box that came up would be recorded and closed, and the test would fail.
    QString seen;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&seen] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = box->text();
            box->reject();
        }
    });
    guard.start(5);
    EXPECT_TRUE(PassesOwnIntegrityCheck("Quorvex"));
    EXPECT_TRUE(PassesIntegrityCheck("/usr/bin/quorvex", {IntegrityStatus::Ok, {}}, "Quorvex"));
    EXPECT_EQ(seen, QString());
}

}  // namespace
}  // namespace quorvex
