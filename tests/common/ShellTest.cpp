/*
 * Tests how paths and URLs are handed to the desktop and checks two drawing and number helpers.
 * The fixture puts a recording opener in place through SetUrlOpener for each test and restores the
 * previous one afterwards. ShellOpen, OpenHomePage and OpenMailTo all reach that opener, so the
 * tests read back the URLs it was given. When the opener answers false, an information box must
 * appear, which the box helper answers.
 */
#include "common/KavoUnit.h"

#include "ModalWindows.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

#include <climits>

namespace quorvex {
namespace {

// Records what would have been opened, and answers as the desktop would.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUrlOpener hands back the opener it replaces; keeping it lets TearDown put it back, so
        // no later test calls a lambda bound to this destroyed fixture.
        previous_ = SetUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return desktopOpens;
        });
    }
    void TearDown() override { SetUrlOpener(previous_); }

    std::vector<QUrl> opened;
    // The opener returns this value to its caller; setting it to false makes the desktop refuse
    // the target.
    bool desktopOpens = true;

private:
    UrlOpener previous_;
};

TEST_F(ShellTest, OpensWebPagesMailAddressesAndDocuments) {
    EXPECT_TRUE(ShellOpen("https://www.example.org/quorvex"));
    OpenHomePage("https://www.example.org/quorvex/news");
    OpenMailTo("mailto:quorvex@example.org");
    EXPECT_TRUE(ShellOpen("/tmp/notes.txt"));
    // An empty home page and an empty mail address must open nothing: the expected list below has
    // only four URLs.
    OpenHomePage("");
    OpenMailTo("");
    EXPECT_EQ(opened,
              (std::vector<QUrl>{QUrl("https://www.example.org/quorvex"), QUrl("https://www.example.org/quorvex/news"),
                                 QUrl("mailto:quorvex@example.org"), QUrl::fromLocalFile("/tmp/notes.txt")}));
}

TEST_F(ShellTest, ATargetTheDesktopCannotOpenIsReportedInAnInformationBox) {
    desktopOpens = false;
    // The box is modal and blocks ShellOpen, so its answer has to be queued before the call.
    const auto seen = test::AnswerNextBoxWith(QMessageBox::Ok);
    EXPECT_FALSE(ShellOpen("mailto:quorvex@example.org"));
    EXPECT_EQ(seen->title, " ");
    EXPECT_EQ(seen->icon, QMessageBox::Information);
    EXPECT_EQ(seen->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(seen->text, "Unable to start \"Load Page\".\n\nMake sure you have it properly set-up on your system.");
    // The opener is still asked once; the information box comes only after it refuses.
    EXPECT_EQ(opened.size(), 1u);
}

// A 32-pixel icon: red, with a blue top-left quarter and a transparent bottom-right one.
QIcon QuarteredIcon(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height() / 2, Qt::blue);
    // Source mode writes the transparent colour as it is; the default mode would blend it over the
    // red and leave the red unchanged.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(size.width() / 2, size.height() / 2, size.width() / 2, size.height() / 2, Qt::transparent);
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

TEST(DrawIconScaledTest, TheImageHeightScalesTheIconInBothDirections) {
    QLabel image;
    image.resize(64, 64);
    // The icon is scaled twice to fill 64 pixels, so (10, 10) falls in the blue quarter, which now
    // covers 0 to 31. With true the transparent quarter stays transparent; with false it is drawn
    // on white.
    DrawIconScaled(QuarteredIcon(QSize(32, 32)), &image, true);
    QImage drawn = image.pixmap().toImage();
    ASSERT_EQ(drawn.size(), QSize(64, 64));
    EXPECT_EQ(drawn.pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_EQ(drawn.pixelColor(50, 10), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(50, 50).alpha(), 0) << "transparent";

    DrawIconScaled(QuarteredIcon(QSize(32, 32)), &image, false);
    EXPECT_EQ(image.pixmap().toImage().pixelColor(50, 50), QColor(Qt::white)) << "the icon stands on white";

    // A narrow icon keeps its aspect: 16 x 32 becomes 32 x 64.
    DrawIconScaled(QuarteredIcon(QSize(16, 32)), &image, true);
    drawn = image.pixmap().toImage();
    // The stretched 16 x 32 icon covers x 0 to 31, so x 24 is in its red right half and x 40 is
    // past its edge.
    EXPECT_EQ(drawn.pixelColor(24, 10), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(40, 10).alpha(), 0) << "nothing right of the stretched icon";
}

TEST(NegAbsTest, AlwaysNegativeOrZero) {
    // INT_MAX maps to -INT_MAX, and INT_MIN stays as it is because its positive value does not fit
    // in an int.
    const std::pair<int, int> cases[] = {{5, -5}, {-5, -5}, {0, 0}, {INT_MAX, -INT_MAX}, {INT_MIN, INT_MIN}};
    for (const auto& [value, expected] : cases) EXPECT_EQ(NegAbs(value), expected) << value;
}

}  // namespace
}  // namespace quorvex
