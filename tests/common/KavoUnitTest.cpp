/*
 * Tests window-placement arithmetic against a given WorkArea and its primary-screen overloads,
 * along with system menu trimming. It also tests the identifier key filter, whose beeps are
 * counted by BeepCounter swapping the beep sink, and ShowPathInEdit's tooltip. TextWidthInFont
 * measures on the shared DesktopCanvas, so the fixture builds a KavoType before any edit is
 * measured. SpecialFolderPath runs in a fixture that sets a known current folder and TMPDIR and
 * restores both afterwards.
 */
#include "common/KavoUnit.h"

#include "TestFiles.h"
#include "state/KavoType.h"
#include "platform/application/Application.h"
#include "platform/system/FileNames.h"
#include "platform/widgets/Form.h"
#include "platform/sound/SystemBeep.h"
#include "platform/widgets/SystemMenu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <unistd.h>

namespace quorvex {
namespace {

using ::testing::ElementsAre;

// Off-area windows are pulled back inside: x past the right becomes 1000 - 300 = 700. A window
// wider or taller than the area goes to 0, even when a left bar makes the area start at 60. The
// bottom case shows the area's height used as the bottom edge: 700 - 200 = 500 although the top
// bar starts at 40.
TEST(WindowPlacementTest, ClampToWorkArea) {
    struct Case {
        const char* what;
        WorkArea area;
        int left, top, width, height;
        QPoint expected;
    };
    const WorkArea plain{0, 0, 1000, 700};
    const WorkArea leftBar{60, 0, 964, 700};  // taskbar docked at the left
    const WorkArea topBar{0, 40, 1000, 700};  // taskbar docked at the top
    const Case cases[] = {
        {"inside stays", plain, 100, 100, 300, 200, {100, 100}},
        {"left of the area", plain, -50, 100, 300, 200, {0, 100}},
        {"past the right edge", plain, 800, 100, 300, 200, {700, 100}},
        {"left edge exactly on WAL", leftBar, 60, 100, 300, 200, {60, 100}},
        {"one pixel left of WAL", leftBar, 59, 100, 300, 200, {60, 100}},
        {"right edge exactly at WAW", plain, 700, 100, 300, 200, {700, 100}},
        {"right edge one short of the margin", plain, 699, 100, 300, 200, {699, 100}},
        {"wider than the area, left bar", leftBar, 100, 100, 1200, 200, {0, 100}},
        {"wider and left of the area, left bar", leftBar, 30, 100, 1200, 200, {0, 100}},
        {"above a top bar", topBar, 100, 10, 300, 200, {100, 40}},
        {"below the bottom", topBar, 100, 600, 300, 200, {100, 500}},
        {"taller than the area", plain, 100, 100, 300, 900, {100, 0}},
        {"off both corners", plain, -20, -20, 300, 200, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampToWorkArea(c.left, c.top, c.width, c.height, c.area), c.expected) << c.what;
}

// Horizontal codes 0, 1 and 3 centre, align left and align right; vertical codes 0, 2 and 4
// centre, align top and align bottom. Any other code gives 0. Centring drops the half pixel: (1000
// - 301) / 2 = 349. Right alignment ignores the left offset: 964 - 300 = 664. A window larger than
// the area gives 0 on that axis.
TEST(WindowPlacementTest, CentreInWorkArea) {
    struct Case {
        const char* what;
        WorkArea area;
        int width, height;
        std::uint8_t horz, vert;
        QPoint expected;
    };
    const WorkArea plain{0, 0, 1000, 700};
    const WorkArea leftBar{60, 0, 964, 700};
    const WorkArea topBar{0, 40, 1000, 700};
    const Case cases[] = {
        {"half pixel dropped", plain, 301, 200, 0, 0, {349, 250}},
        {"left code uses WAL", leftBar, 300, 200, 1, 0, {60, 250}},
        {"right code ignores WAL", leftBar, 300, 200, 3, 0, {664, 250}},
        {"centred ignores WAT", topBar, 300, 200, 0, 0, {350, 250}},
        {"top code uses WAT", topBar, 300, 200, 0, 2, {350, 40}},
        {"bottom code", topBar, 300, 200, 0, 4, {350, 500}},
        {"unknown codes give 0", plain, 300, 200, 2, 1, {0, 0}},
        {"larger than the area", plain, 1200, 900, 0, 0, {0, 0}},
        {"right-aligned too wide", plain, 1200, 200, 3, 4, {0, 500}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CentreInWorkArea(c.width, c.height, c.horz, c.vert, c.area), c.expected) << c.what;
}

// The overloads without an area must give the same points as passing PrimaryWorkArea explicitly.
TEST(WindowPlacementTest, ScreenOverloadsReadThePrimaryWorkArea) {
    const WorkArea area = PrimaryWorkArea();
    ASSERT_GT(area.width, 0);
    EXPECT_EQ(CentreInWorkArea(100, 50, 0, 0), CentreInWorkArea(100, 50, 0, 0, area));
    EXPECT_EQ(ClampToWorkArea(-5, -5, 100, 50), ClampToWorkArea(-5, -5, 100, 50, area));
}

// A sizeable window keeps Size, and a fixed one loses it; both keep Move, Close, a separator and
// About last.
TEST(TrimSystemMenuTest, LeavesMoveSizeCloseAndAbout) {
    SystemMenu sizeable = SystemMenu::Standard();
    TrimSystemMenu(sizeable, true);
    EXPECT_THAT(sizeable.texts(), ElementsAre("&Move", "&Size", "&Close", "-", "&About..."));
    EXPECT_EQ(sizeable.items().back().commandId, AboutCommandId);

    Form fixed;
    TrimSystemMenu(fixed, false);
    EXPECT_THAT(fixed.systemMenu().texts(), ElementsAre("&Move", "&Close", "-", "&About..."));
    EXPECT_EQ(fixed.systemMenu().items().at(1).commandId, ScClose);
    EXPECT_EQ(fixed.systemMenu().items().back().commandId, 2024);
}

// Swaps the beep sink for a counter and puts the previous sink back when it goes out of scope, so
// each case counts only its own beeps.
class BeepCounter {
public:
    BeepCounter() {
        previous_ = SetBeepSink([this] { ++count; });
    }
    ~BeepCounter() { SetBeepSink(previous_); }
    int count = 0;

private:
    std::function<void()> previous_;
};

// A letter may stand anywhere and a digit or underscore only after the first character. Other
// printable characters, including letters outside ASCII, are refused. A refused key is set to null
// and beeps once. The listed control codes pass without a beep, while code 1 is refused.
TEST(FilterIdentifierKeyTest, AcceptsAnIdentifierAndBeepsAtTheRest) {
    struct Case {
        QString text;
        int caret;
        char16_t key;
        bool accepted;
    };
    const Case cases[] = {
        {"", 0, u'a', true},    {"", 0, u'Z', true},        {"", 0, u'1', false},      {"", 0, u'_', false},
        {"a", 1, u'1', true},   {"a", 1, u'_', true},       {"a", 1, u'b', true},      {"abc", 0, u'9', false},
        {"abc", 0, u'x', true}, {"abc", 0, u'_', false},    {"a", 1, u' ', false},     {"a", 1, u'.', false},
        {"a", 1, u'-', false},  {"a", 1, u'\u00E9', false}, {"", 0, u'\u00C4', false}, {"a", 1, 1, false},
        {"", 0, 3, true},       {"", 0, 22, true},          {"", 0, 24, true},         {"", 0, 26, true},
        {"", 0, 13, true},      {"abc", 3, 8, true},
    };
    for (const Case& c : cases) {
        QLineEdit edit(c.text);
        edit.setCursorPosition(c.caret);
        BeepCounter beeps;
        QChar key(c.key);
        FilterIdentifierKey(&edit, key);
        // Accepted means the key is left as it was.
        EXPECT_EQ(key == QChar(c.key), c.accepted) << "key " << int(c.key) << " at " << c.caret;
        EXPECT_EQ(key.isNull(), !c.accepted);
        EXPECT_EQ(beeps.count, c.accepted ? 0 : 1) << "key " << int(c.key);
    }
}

// "1_a1_b" loses the leading 1 and _ with two beeps. Then 9 typed at the start beeps and x is
// kept; Backspace adds no beep.
TEST(FilterIdentifierKeyTest, TypedIntoAnEditKeepsOnlyTheIdentifier) {
    QLineEdit edit;
    new IdentifierKeyFilter(&edit);
    BeepCounter beeps;
    QTest::keyClicks(&edit, "1_a1_b");
    EXPECT_EQ(edit.text(), "a1_b");
    EXPECT_EQ(beeps.count, 2);
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, "9x");
    EXPECT_EQ(edit.text(), "xa1_b");
    QTest::keyClick(&edit, Qt::Key_Backspace);  // caret after x: deletes it
    EXPECT_EQ(edit.text(), "a1_b");
    EXPECT_EQ(beeps.count, 3);
}

// A character is judged by the position it would take. Replacing a whole selection makes it the
// first character, forward or backward, while a selection starting after "a" lets "1" in. Several
// characters in one key event or input-method commit are filtered one by one, and only the refused
// ones are dropped.
TEST(FilterIdentifierKeyTest, JudgesEachTypedCharacterWhereItLands) {
    enum class Typed { KeyByKey, OneKeyEvent, InputMethod };
    struct Case {
        const char* what;
        QString text;
        int start, length;  // the selection; a negative length selects backwards
        Typed how;
        QString typed;
        QString expected;
        int beeps;
    };
    const Case cases[] = {
        {"all selected, caret at the end: 1 would be first", "abc", 0, 3, Typed::KeyByKey, "1", "abc", 1},
        {"all selected: _ would be first", "abc", 0, 3, Typed::KeyByKey, "_", "abc", 1},
        {"all selected: a letter replaces it", "abc", 0, 3, Typed::KeyByKey, "x", "x", 0},
        {"selected backwards", "abc", 3, -3, Typed::KeyByKey, "1", "abc", 1},
        {"a selection after the first", "abc", 1, 2, Typed::KeyByKey, "1", "a1", 0},
        {"several in one key event", "", 0, 0, Typed::OneKeyEvent, "1ab", "ab", 1},
        {"a blank among them", "", 0, 0, Typed::OneKeyEvent, "a b", "ab", 1},
        {"one event over a selection", "abc", 0, 3, Typed::OneKeyEvent, "_x1", "x1", 1},
        {"committed by an input method", "", 0, 0, Typed::InputMethod, "1ab", "ab", 1},
        {"an accepted commit", "", 0, 0, Typed::InputMethod, "a1_", "a1_", 0},
        {"a commit over a selection", "abc", 0, 3, Typed::InputMethod, "_x", "x", 1},
        {"a commit at the start", "abc", 0, 0, Typed::InputMethod, "9", "abc", 1},
        {"a national letter committed", "a", 1, 0, Typed::InputMethod, "b\u00E9c", "abc", 1},
    };
    for (const Case& c : cases) {
        QLineEdit edit(c.text);
        new IdentifierKeyFilter(&edit);
        if (c.length == 0)
            edit.setCursorPosition(c.start);
        else
            edit.setSelection(c.start, c.length);
        BeepCounter beeps;
        switch (c.how) {
            case Typed::KeyByKey: QTest::keyClicks(&edit, c.typed); break;
            case Typed::OneKeyEvent: {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c.typed);
                QApplication::sendEvent(&edit, &press);
                break;
            }
            case Typed::InputMethod: {
                QInputMethodEvent input;
                input.setCommitString(c.typed);
                QApplication::sendEvent(&edit, &input);
                break;
            }
        }
        EXPECT_EQ(edit.text(), c.expected) << c.what;
        EXPECT_EQ(beeps.count, c.beeps) << c.what;
    }
}

// shared must exist before the edit is measured, because TextWidthInFont draws on its
// DesktopCanvas.
class ShowPathInEditTest : public ::testing::Test {
protected:
    KavoType shared{QStringLiteral("/opt/quorvex/quorvex")};
    QLineEdit edit;
};

// A tooltip appears only when the path is wider than the edit: at equal width none is set, one
// pixel narrower gives " path |". The caret ends after the last character.
TEST_F(ShowPathInEditTest, TooltipOnlyWhenThePathIsWiderThanTheEdit) {
    const QString path = QStringLiteral("/home/ann/projects/pictures/logo.bmp");
    const int width = TextWidthInFont(path, edit.font());
    ASSERT_GT(width, 0);
    edit.resize(width, 20);
    ShowPathInEdit(&edit, path);
    EXPECT_EQ(edit.text(), path);
    EXPECT_EQ(edit.cursorPosition(), path.size());
    EXPECT_EQ(edit.toolTip(), QString());

    edit.resize(width - 1, 20);
    ShowPathInEdit(&edit, path);
    EXPECT_EQ(edit.toolTip(), " " + path + " |");
}

// The edit shows the trimmed text, but the width check and the tooltip use the path with its
// blanks. An empty path clears both text and tooltip.
TEST_F(ShowPathInEditTest, TrimsTheTextButMeasuresAndShowsThePathAsGiven) {
    const QString path = QStringLiteral("  /tmp/x\t ");
    edit.resize(TextWidthInFont(path, edit.font()) - 1, 20);
    ShowPathInEdit(&edit, path);
    EXPECT_EQ(edit.text(), "/tmp/x");
    EXPECT_EQ(edit.toolTip(), " " + path + " |");

    ShowPathInEdit(&edit, QString());
    EXPECT_EQ(edit.text(), QString());
    EXPECT_EQ(edit.toolTip(), QString());
}

TEST_F(ShowPathInEditTest, BytesThatAreNotTextShowAsReplacementCharacters) {
    const QString path = FileNameText(QByteArray("/srv/caf\xe9/"));
    edit.resize(10, 20);
    ShowPathInEdit(&edit, path);
    EXPECT_EQ(edit.text(), QStringLiteral("/srv/caf\ufffd/"));
    EXPECT_EQ(edit.toolTip(), QStringLiteral(" /srv/caf\ufffd/ |"));
}

// The hint shown drops the tooltip's closing " |" but keeps the bars inside the path. Setting show
// to false keeps a real tooltip from opening.
TEST_F(ShowPathInEditTest, APathHoldingABarShowsWholeInItsTooltip) {
    const QString path = QStringLiteral("/srv/a|b/logo | old.bmp");
    edit.resize(TextWidthInFont(path, edit.font()) / 2, 20);
    ShowPathInEdit(&edit, path);
    QString shown;
    Application::instance()->setHintHandler([&](HintInfo& hint) {
        shown = hint.text;
        hint.show = false;
    });
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), edit.mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(&edit, &help);
    Application::instance()->setHintHandler(nullptr);
    EXPECT_EQ(shown, " " + path + " ");
}

// Measuring leaves the given font set on the shared canvas until the next measure sets another;
// empty text measures 0.
TEST_F(ShowPathInEditTest, MeasuringLeavesItsFontOnTheSharedCanvas) {
    QFont big = edit.font();
    big.setPointSize(big.pointSize() * 3);
    const int wide = TextWidthInFont("abc", big);
    EXPECT_EQ(shared.DesktopCanvas->font(), big);
    EXPECT_GT(wide, TextWidthInFont("abc", edit.font()));
    EXPECT_EQ(shared.DesktopCanvas->font(), edit.font());
    EXPECT_EQ(TextWidthInFont(QString(), big), 0);
}

// Runs in a known current directory and temporary folder, and puts both back.
class SpecialFolderPathTest : public ::testing::Test {
protected:
    // TMPDIR is given with a trailing slash, which the expected results below do not carry;
    // TearDown unsets TMPDIR if it was unset before.
    void SetUp() override {
        previousDir = QDir::currentPath();
        previousTmp = qgetenv("TMPDIR");
        ASSERT_EQ(::chdir(work.path().c_str()), 0);
        qputenv("TMPDIR", QByteArray::fromStdString(temp.path() + "/"));
    }
    void TearDown() override {
        QDir::setCurrent(previousDir);
        previousTmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", previousTmp);
    }
    test::TempDir work, temp;
    QString previousDir;
    QByteArray previousTmp;
};

// Only the low 7 bits of the kind count: 128 acts as 0, and 132 and -124 act as 4. Kind 0 is the
// current folder and 4 the temporary one; unknown kinds give an empty path, which becomes "/" when
// a delimiter is asked for.
TEST_F(SpecialFolderPathTest, KindsAndTheDelimiter) {
    const QString cwd = QString::fromStdString(work.path());
    const QString tmp = QString::fromStdString(temp.path());
    struct Case {
        int kind;
        bool addDelimiter;
        QString expected;
    };
    const Case cases[] = {
        {0, false, cwd},    {0, true, cwd + "/"}, {128, false, cwd},  // only the low 7 bits count
        {4, false, tmp},    {4, true, tmp + "/"}, {4 + 128, true, tmp + "/"},
        {-124, false, tmp}, {3, false, "/opt"},   {6, true, "/usr/share/fonts/"},
        {1, false, ""},     {2, false, ""},       {5, false, ""},
        {7, false, ""},     {127, false, ""},     {255, false, ""},
        {9, true, "/"},     {1, true, "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpecialFolderPath(c.kind, c.addDelimiter), c.expected) << "kind " << c.kind << " " << c.addDelimiter;
}

// A path that is already "/" gets no second delimiter, for both the temporary and the current
// folder.
TEST_F(SpecialFolderPathTest, ADelimiterIsNotDoubled) {
    qputenv("TMPDIR", "/");
    EXPECT_EQ(SpecialFolderPath(4, true), "/");
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_EQ(SpecialFolderPath(0, true), "/");
}

}  // namespace
}  // namespace quorvex
