/*
 * Tests the directory dialog's file list box against a temporary folder that the fixture fills
 * before each test. The tests cover which entries a mask and an attribute set let through and in
 * what order, the icon and type record each item carries, the hint for the selected file and its
 * path through the application's hint handler, byte-exact round trips of names that are not UTF-8,
 * and where an item's icon and text sit. Each test sets the directory, mask and file type on the
 * list and reads the rows back through Items.
 */
#include "dirdialog/KavoFileCtrl.h"

#include "TestFiles.h"
#include "platform/application/Application.h"
#include "platform/system/FileNames.h"
#include "platform/widgets/FileTypes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QMimeDatabase>
#include <QTest>
#include <QToolTip>

#include <filesystem>

#include <sys/stat.h>

namespace quorvex {
namespace {

// Collects each row's shown text in row order, so a folder comes back with the brackets the list
// gives it, e.g. "[sub]".
QStringList Items(const QListWidget& list) {
    QStringList items;
    for (int i = 0; i < list.count(); ++i) items << list.item(i)->text();
    return items;
}

class FileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // "<b>x.pas" checks that markup in a name is kept as plain text, and ".hidden.pas" is
        // listed only when Hidden is asked for.
        for (const char* name : {"a.pas", "B.PAS", "c.txt", "noext", ".hidden.pas", "<b>x.pas", "Logo.png"})
            test::WriteFile(dir / name, "x");
        std::filesystem::create_directory(dir / "sub");
        std::filesystem::create_directory(dir / ".hdir");
        // The link's target is never created, so the link dangles; in the cases below it and the
        // fifo show up only under SysFile.
        std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
        // An ASSERT in SetUp ends the test before its body runs, so no case runs against a folder
        // without its pipe.
        ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
        // Gives the viewport room for rows, which the tests that call visualItemRect and grab rely
        // on.
        list.resize(300, 400);
    }
    QString folder() const { return QString::fromStdString(dir.path()); }

    test::TempDir dir;
    tFileListBox list;
};

TEST_F(FileListTest, ListsWhatTheMaskAndAttributesAskForSortedByName) {
    using A = FileAttribute;
    struct Case {
        const char* mask;
        FileAttributes types;
        QStringList items;
    };
    // Rows sort by shown text without regard to case: '<' comes before '[' and '[' before letters,
    // so "[sub]" falls between "<b>x.pas" and "a.pas", and "a.pas" < "B.PAS" < "c.txt". "*.*" also
    // takes "noext", which has no dot, and "*.PAS; *.txt" shows that masks match without regard to
    // case and split on ';' with blanks around them.
    const Case cases[] = {
        {"*.*", A::Normal, {"<b>x.pas", "a.pas", "B.PAS", "c.txt", "Logo.png", "noext"}},
        {"*.pas", A::Normal, {"<b>x.pas", "a.pas", "B.PAS"}},
        {"*.PAS; *.txt", A::Normal, {"<b>x.pas", "a.pas", "B.PAS", "c.txt"}},
        {"?.txt", A::Normal, {"c.txt"}},
        {"*.*", A::Normal | A::Directory, {"<b>x.pas", "[sub]", "a.pas", "B.PAS", "c.txt", "Logo.png", "noext"}},
        {"*.*", A::Directory, {"[sub]"}},
        {"*.*", A::Directory | A::Hidden, {".hidden.pas", "[.hdir]", "[sub]"}},
        {"*.pas", A::Normal | A::Hidden, {".hidden.pas", "<b>x.pas", "a.pas", "B.PAS"}},
        {"*.*", A::SysFile, {"dangling", "pipe"}},
        {"*.zip", A::Normal, {}},
    };
    // Captured before the first read so that the last check can show that reading a folder never
    // changes the process's current directory.
    const QString before = QDir::currentPath();
    list.setDirectory(folder());
    for (const Case& c : cases) {
        list.setMask(QString::fromLatin1(c.mask));
        list.setFileType(c.types);
        EXPECT_EQ(Items(list), c.items) << c.mask << " " << c.types.toInt();
        // The list keeps one record slot per row after every reread.
        EXPECT_EQ(list.fileInfoCount(), list.count()) << c.mask;
    }
    // Reading a folder leaves the process where it was.
    EXPECT_EQ(QDir::currentPath(), before);
}

TEST_F(FileListTest, EveryItemHoldsItsIconAndTypeAndRereadsDoNotAccumulate) {
    list.setFileType(FileAttribute::Normal | FileAttribute::Directory);
    list.setShowGlyphs(true);
    list.show();
    list.setDirectory(folder());
    int types = 0;
    // Forty rereads alternate between the two masks; each round requires at least one built record
    // and never more than there are rows, so records from earlier reads must not pile up.
    for (int round = 0; round < 40; ++round) {
        list.setMask(round % 2 ? QStringLiteral("*.pas") : QStringLiteral("*.*"));
        QCoreApplication::processEvents();  // the items are laid out
        (void)list.viewport()->grab();      // and drawing makes the records of those shown
        ASSERT_EQ(list.fileInfoCount(), list.count());
        ASSERT_GT(list.madeFileInfos(), 0);
        ASSERT_LE(list.madeFileInfos(), list.count());
        // Taken after round 1, once both masks have been read, so any type registered in a later
        // round would fail the check at the end.
        if (round == 1) types = FileTypes::instance().knownTypes();
    }
    EXPECT_EQ(FileTypes::instance().knownTypes(), types);  // looked up per type, once
    list.setMask(QStringLiteral("*.*"));

    const QStringList items = Items(list);
    for (int i = 0; i < list.count(); ++i) {
        const TFileInfo& info = list.fileInfo(i);
        EXPECT_FALSE(info.icon.isNull()) << items[i].toStdString();
        EXPECT_FALSE(info.typeName.isEmpty()) << items[i].toStdString();
        EXPECT_EQ(info.displayName, list.entries()[i].name);
    }
    // By now fileInfo has been read for every row, so every record has been built.
    EXPECT_EQ(list.madeFileInfos(), list.count());
    const auto infoOf = [&](const QString& item) { return list.fileInfo(static_cast<int>(items.indexOf(item))); };
    const QMimeDatabase mime;
    EXPECT_EQ(infoOf(QStringLiteral("a.pas")).typeName, QStringLiteral("Pascal source code"));
    EXPECT_EQ(infoOf(QStringLiteral("Logo.png")).typeName, QStringLiteral("PNG image"));
    // A folder item is described as the folder, not looked up by its bracketed text.
    EXPECT_EQ(infoOf(QStringLiteral("[sub]")).typeName,
              mime.mimeTypeForName(QStringLiteral("inode/directory")).comment());
    EXPECT_EQ(infoOf(QStringLiteral("[sub]")).displayName, QStringLiteral("sub"));
    // A picture, a source file and a folder do not share one generic icon.
    const auto picture = [&](const char* item) {
        // Icons are compared as 16x16 ARGB32 images, so only the drawn pixels decide whether two
        // icons are equal.
        return infoOf(QString::fromLatin1(item)).icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    EXPECT_FALSE(picture("a.pas").isNull());
    EXPECT_NE(picture("Logo.png"), picture("a.pas"));
    EXPECT_NE(picture("[sub]"), picture("a.pas"));

    // clearFiles must reset the rows, the record slots and the built-record count together.
    list.clearFiles();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.fileInfoCount(), 0);
    EXPECT_EQ(list.madeFileInfos(), 0);
}

// selectedHint joins the name and type with "\r\n"; the tooltip shows the same text as HTML, with
// the name's markup escaped and the break turned into "<br>".
TEST_F(FileListTest, TheHintNamesTheSelectedFileAndItsTypeWhereverTheMouseIs) {
    list.setDirectory(folder());
    list.show();
    EXPECT_TRUE(list.selectedHint().isEmpty());
    const int row = Items(list).indexOf(QStringLiteral("<b>x.pas"));
    list.setCurrentRow(row);
    EXPECT_EQ(list.selectedHint(), QStringLiteral("Name : <b>x.pas\r\nType : Pascal source code"));

    // The hint passes the application's hint handling, where the program
    // gives every hint its look, also when it is the first hint shown.
    QStringList handled;
    // The handler sets the look while the hint is being handled, and the font check below shows
    // that the look already applies to this first hint.
    const QFont look(QStringLiteral("Times New Roman"), 10);
    Application::instance()->setHintHandler([&handled, &look](HintInfo& hint) {
        handled << hint.text;
        Application::instance()->setHintLook(look, Qt::darkBlue, Qt::yellow);
    });
    const QPoint elsewhere = list.visualItemRect(list.item(0)).center();
    // A real ToolTip help event sent to the viewport, with local and global positions taken from
    // the same point.
    QHelpEvent help(QEvent::ToolTip, elsewhere, list.viewport()->mapToGlobal(elsewhere));
    QApplication::sendEvent(list.viewport(), &help);
    // Cleared at once so that later hints in the run do not pass through a handler that writes to
    // this test's locals.
    Application::instance()->setHintHandler(nullptr);
    EXPECT_EQ(handled, QStringList{QStringLiteral("Name : <b>x.pas\r\nType : Pascal source code")});
    EXPECT_EQ(QToolTip::font(), look);
    // The tooltip may appear only after further events, so the check waits up to a second.
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 1000));
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Name : &lt;b&gt;x.pas<br>Type : Pascal source code")))
        << QToolTip::text().toStdString();
    QToolTip::hideText();

    // With nothing selected the list has no hint of its own.
    list.clearSelection();
    EXPECT_TRUE(list.viewport()->toolTip().isEmpty());
    list.setCurrentRow(row);
    // Rereading the folder while a row is current must leave the viewport without a tooltip of its
    // own.
    list.setDirectory(folder());
    EXPECT_TRUE(list.viewport()->toolTip().isEmpty());
}

TEST(FileNamesTest, EveryNameComesBackAsTheSameBytesAndShowsReplacementsForWhatIsNotText) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString shown;
        bool raw;
    };
    // A byte that is not valid UTF-8 shows as one U+FFFD per byte, so "x\xe2\x82" becomes "x" plus
    // two replacements and is flagged raw. The byte-order mark is valid UTF-8, so it shows as
    // U+FEFF and is not raw.
    const Case cases[] = {
        {"plain", "unit.pas", QStringLiteral("unit.pas"), false},
        {"UTF-8", "caf\xc3\xa9", QStringLiteral("caf\u00e9"), false},
        {"a Latin-1 byte", "f\xe9.pas", QStringLiteral("f\ufffd.pas"), true},
        {"a byte-order mark first", "\xef\xbb\xbf.txt", QStringLiteral("\ufeff.txt"), false},
        {"a surrogate encoded", "a\xed\xa0\x80", QStringLiteral("a\ufffd\ufffd\ufffd"), true},
        {"beyond the first plane", "\xf0\x90\x82\x80", QString::fromUcs4(U"\U00010080"), false},
        {"cut short", "x\xe2\x82", QStringLiteral("x\ufffd\ufffd"), true},
        {"overlong", "\xc0\xaf", QStringLiteral("\ufffd\ufffd"), true},
    };
    for (const Case& c : cases) {
        const QString text = FileNameText(c.bytes);
        EXPECT_EQ(FileNameBytes(text), c.bytes) << c.what;
        EXPECT_EQ(ShownFileName(text), c.shown) << c.what;
        EXPECT_EQ(HoldsRawBytes(text), c.raw) << c.what;
    }
    // 1 + seed % 40 gives lengths of 1 to 40 (seed 39 gives 40, seed 40 gives 1); for these random
    // names only the round trip back to the same bytes is checked.
    for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
        std::string bytes = test::RandomBytes(1 + seed % 40, seed);
        const QByteArray name = QByteArray::fromStdString(bytes);
        ASSERT_EQ(FileNameBytes(FileNameText(name)), name) << "seed " << seed;
    }
}

// A file or folder whose name is not UTF-8 is listed, shown with replacement
// characters, and its path keeps the name's bytes.
TEST_F(FileListTest, NamesThatAreNotUtf8AreListedAndKeepTheirBytes) {
    test::WriteFile(dir / "f\xe9.pas", "x");
    std::filesystem::create_directory(dir / "bad\xff");
    list.setFileType(FileAttribute::Normal | FileAttribute::Directory);
    // No blank after ';'. "bad*" matches the folder, and ".hidden.pas" stays out because Hidden is
    // not asked for.
    list.setMask(QStringLiteral("*.pas;bad*"));
    list.setDirectory(folder());
    EXPECT_EQ(Items(list), QStringList({"<b>x.pas", "[bad\ufffd]", "a.pas", "B.PAS", "f\ufffd.pas"}));
    const int row = Items(list).indexOf(QStringLiteral("f\ufffd.pas"));
    list.setCurrentRow(row);
    // The path built for the row must hold the name's own 0xE9 byte, not the replacement character
    // that is shown.
    EXPECT_EQ(FileNameBytes(list.fileName()).toStdString(), dir / "f\xe9.pas");
    EXPECT_EQ(list.selectedHint(), QStringLiteral("Name : f\ufffd.pas\r\nType : Pascal source code"));
    list.setCurrentRow(Items(list).indexOf(QStringLiteral("[bad\ufffd]")));
    EXPECT_EQ(FileNameBytes(list.fileName()).toStdString(), dir / "bad\xff");

    // Pointed at a folder whose own name is not text.
    test::WriteFile(dir / "bad\xff/in\xfe.txt", "x");
    list.setMask(QStringLiteral("*.*"));
    list.applyFilePath(FileNameText(QByteArray::fromStdString(dir / "bad\xff/in\xfe.txt")));
    EXPECT_EQ(Items(list), QStringList{"in\ufffd.txt"});
}

TEST(FileItemLayoutTest, IconTwoPixelsInStretchedToTheItemHeightTextAfterIt) {
    struct Case {
        QRect item;
        int itemHeight;
        bool glyphs;
        QRect icon;
        int textLeft;
    };
    // The icon is itemHeight square, 2 px in from the item's left and centred in height: 32 + (20
    // - 16) / 2 = 34. The text starts 4 px after the icon (10 + 2 + 24 + 4 = 40), or 2 px in
    // without glyphs, and always keeps the item's full width.
    const Case cases[] = {
        {QRect(0, 0, 120, 16), 16, true, QRect(2, 0, 16, 16), 22},
        {QRect(0, 32, 120, 20), 16, true, QRect(2, 34, 16, 16), 22},
        {QRect(10, 0, 120, 24), 24, true, QRect(12, 0, 24, 24), 40},
        {QRect(0, 0, 120, 16), 16, false, QRect(), 2},
    };
    for (const Case& c : cases) {
        const FileItemLayout layout = LayoutFileItem(c.item, c.itemHeight, c.glyphs);
        EXPECT_EQ(layout.icon, c.icon);
        EXPECT_EQ(layout.text.left(), c.textLeft);
        EXPECT_EQ(layout.text.width(), c.item.width());
    }
}

TEST_F(FileListTest, IconsAreDrawnOnlyWithGlyphsShown) {
    list.setDirectory(folder());
    QPalette white = list.palette();
    // With the text white on white, any mark that is not white can come only from an icon.
    white.setColor(QPalette::Text, Qt::white);  // only an icon can leave a mark
    white.setColor(QPalette::Base, Qt::white);
    list.setPalette(white);
    list.show();
    const QRect first = list.visualItemRect(list.item(0));
    const auto marksInColumns = [&](int from, int to) {
        const QImage shot = list.viewport()->grab().toImage();
        int marks = 0;
        // Only the rows of the first item are scanned.
        for (int y = first.top(); y <= first.bottom(); ++y)
            for (int x = from; x < to; ++x) marks += shot.pixelColor(x, y) != QColor(Qt::white);
        return marks;
    };
    list.setShowGlyphs(true);
    // Columns 2 to 17 are where the layout places a 16 px icon, and columns 0 and 1 stay blank
    // because the icon starts 2 px in.
    EXPECT_GT(marksInColumns(2, 18), 0);
    EXPECT_EQ(marksInColumns(0, 2), 0);
    list.setShowGlyphs(false);
    EXPECT_EQ(marksInColumns(0, first.width()), 0);
}

}  // namespace
}  // namespace quorvex
