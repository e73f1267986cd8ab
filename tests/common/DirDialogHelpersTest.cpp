/*
 * Tests directory-dialog helpers through what each one leaves behind, since SplitText and
 * SplitPath return nothing the test reads. Their parts are read back from WorkList of a KavoType
 * built first. SetTreeNodeState is checked through a model role, and LoadSystemBitmap through the
 * label's pixmap. ShowFileProperties opens a visible top-level window named FileProperties, which
 * PropertiesWindow finds and LabelTexts reads. Each window is closed and waited out before the
 * next call, so PropertiesWindow never finds a stale one.
 */
#include "common/KavoUnit.h"

#include "TestFiles.h"
#include "platform/system/FileNames.h"
#include "state/KavoType.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QStandardItemModel>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

TEST(SplitTextTest, PartsAreTrimmedAndOnlyATrailingSeparatorAddsNoPart) {
    // SplitText and SplitPath write into this object's WorkList, so it must exist before the first
    // call and is read after each one.
    KavoType shared(QStringLiteral("/opt/quorvex/quorvex"));
    struct Case {
        QString text;
        QChar separator;
        QStringList parts;
    };
    // A leading separator keeps an empty first part and a doubled one an empty middle part, but a
    // trailing one adds none: "/usr/lib/x/" gives "", usr, lib, x. Parts are trimmed, so
    // whitespace-only or empty text gives no parts, while "/" gives a single empty part.
    const Case cases[] = {
        {"C:\\Windows\\System\\", '\\', {"C:", "Windows", "System"}},
        {"\\\\Server\\Share", '\\', {"", "", "Server", "Share"}},
        {"/usr/lib/x/", '/', {"", "usr", "lib", "x"}},
        {"//server/share", '/', {"", "", "server", "share"}},
        {"a//b", '/', {"a", "", "b"}},
        {"  a /  b \t", '/', {"a", "b"}},
        {"/", '/', {""}},
        {"no separator", '/', {"no separator"}},
        {" \t ", '/', {}},
        {"", '/', {}},
    };
    for (const Case& c : cases) {
        SplitText(c.text, c.separator);
        EXPECT_EQ(*shared.WorkList, c.parts) << c.text.toStdString();
    }
    // SplitPath splits on '/' by the same rules, so "/home/ann/" gives "", home, ann.
    SplitPath(QStringLiteral("/home/ann/"));
    EXPECT_EQ(*shared.WorkList, QStringList({"", "home", "ann"}));
}

TEST(TreeNodeStateTest, BoldAndCutBitsChangeTogetherAndOtherBitsStay) {
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("node")));
    const QModelIndex node = model.index(0, 0);
    // An unrelated bit set beforehand; each later check requires it to survive.
    model.setData(node, 0x01, TreeNodeStateRole);
    SetTreeNodeState(node, TreeNodeCut);
    EXPECT_EQ(node.data(TreeNodeStateRole).toInt(), 0x01 | TreeNodeCut);
    // Setting Bold clears Cut: the two bits are replaced as a pair, not added to.
    SetTreeNodeState(node, TreeNodeBold);
    EXPECT_EQ(node.data(TreeNodeStateRole).toInt(), 0x01 | TreeNodeBold);
    // Zero clears both bits and leaves the rest.
    SetTreeNodeState(node, 0);
    EXPECT_EQ(node.data(TreeNodeStateRole).toInt(), 0x01);
    // An invalid index must be ignored without a crash.
    EXPECT_NO_FATAL_FAILURE(SetTreeNodeState(QModelIndex(), TreeNodeBold));
}

TEST(LoadSystemBitmapTest, EveryKindGivesAPictureAndOthersClearIt) {
    QLabel image;
    // Each of kinds 0 to 25 must give a picture with at least one pixel that is not fully
    // transparent; kind 26 must leave the label with no pixmap.
    for (int kind = 0; kind <= 25; ++kind) {
        LoadSystemBitmap(&image, kind);
        const QImage picture = image.pixmap().toImage();
        ASSERT_FALSE(picture.isNull()) << kind;
        bool drawn = false;
        for (int y = 0; y < picture.height() && !drawn; ++y)
            for (int x = 0; x < picture.width() && !drawn; ++x) drawn = qAlpha(picture.pixel(x, y)) != 0;
        EXPECT_TRUE(drawn) << "kind " << kind << " is blank";
    }
    LoadSystemBitmap(&image, 26);
    EXPECT_TRUE(image.pixmap().isNull());
}

// Returns nullptr once the window is hidden or gone, which the qWaitFor calls below poll for.
QWidget* PropertiesWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FileProperties") && w->isVisible()) return w;
    return nullptr;
}

QStringList LabelTexts(QWidget* window) {
    QStringList texts;
    for (QLabel* label : window->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

TEST(ShowFilePropertiesTest, ShowsNameTypeSizePermissionsAndOwnerWithoutOpeningTheFile) {
    test::TempDir dir;
    // The "<b>" prefix checks that the name is shown as literal text and not as rich text; 1234
    // bytes gives the size text checked below.
    test::WriteFile(dir / "<b>unit.pas", std::string(1234, 'x'));
    ::chmod((dir / "<b>unit.pas").c_str(), 0640);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    ShowFileProperties(QString::fromStdString(dir / "<b>unit.pas"));
    QWidget* window = PropertiesWindow();
    ASSERT_TRUE(window);
    const QStringList texts = LabelTexts(window);
    EXPECT_THAT(texts, ::testing::Contains(QStringLiteral("<b>unit.pas")));  // shown as it is, not as markup
    EXPECT_THAT(texts, ::testing::Contains(QStringLiteral("Pascal source code")));
    // The size ends the label in the current locale's digit grouping, e.g. "(1,234 bytes)" in an
    // English locale.
    const QString size = QStringLiteral("(%1 bytes)").arg(QLocale().toString(1234));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&size](const QString& t) { return t.endsWith(size); }));
    EXPECT_THAT(texts, ::testing::Contains(QStringLiteral("rw-r-----")));
    const QFileInfo info(QString::fromStdString(dir / "<b>unit.pas"));
    EXPECT_THAT(texts, ::testing::Contains(info.owner() + QLatin1Char(':') + info.group()));
    window->close();
    // Closing may finish later, so this waits up to 1000 ms for the window to go.
    EXPECT_TRUE(QTest::qWaitFor([] { return !PropertiesWindow(); }, 1000));

    // A FIFO is described, never opened (opening one would wait for a writer).
    ShowFileProperties(QString::fromStdString(dir / "pipe"));
    window = PropertiesWindow();
    ASSERT_TRUE(window);
    EXPECT_THAT(LabelTexts(window),
                ::testing::Contains(QMimeDatabase().mimeTypeForName(QStringLiteral("inode/fifo")).comment()));
    window->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return !PropertiesWindow(); }, 1000));

    // A name that is not UTF-8 is described too, shown with a replacement character.
    test::WriteFile(dir / "f\xe9.pas", "x");
    // FileNameText turns the raw bytes into text; the byte that is not UTF-8 shows as U+FFFD, and
    // the type is still found from the .pas ending.
    ShowFileProperties(FileNameText(QByteArray::fromStdString(dir / "f\xe9.pas")));
    window = PropertiesWindow();
    ASSERT_TRUE(window);
    EXPECT_THAT(LabelTexts(window), ::testing::Contains(QStringLiteral("f\ufffd.pas")));
    EXPECT_THAT(LabelTexts(window), ::testing::Contains(QStringLiteral("Pascal source code")));
    window->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return !PropertiesWindow(); }, 1000));

    // An empty path and a missing file must open no window.
    ShowFileProperties(QString());
    ShowFileProperties(QString::fromStdString(dir / "missing"));
    EXPECT_FALSE(PropertiesWindow());
}

}  // namespace
}  // namespace quorvex
