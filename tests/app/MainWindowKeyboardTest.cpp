// The main window without the mouse: a whole conversion by keys, and the keys
// of the unit name.
#include "app/uQuorvex.h"

#include "MainWindowFixture.h"
#include "common/HeldKeys.h"
#include "ModalWindows.h"
#include "conversion/ExpectedUnit.h"
#include "platform/sound/SystemBeep.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>

#include <filesystem>

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using test::MainWindowTest;

// Keys go where the keyboard is, as a user's do: to the control that has it,
// else to the active window.
QWidget* Focus() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : QApplication::activeWindow();
}
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(Focus(), key, modifiers); }
// As fast as a quick typist: a dialog gets the turns of the events it has between two keys.
void Type(const QString& text) { QTest::keyClicks(Focus(), text, Qt::NoModifier, 5); }

// The keyboard is in `window` once it is up.
bool KeyboardIn(QWidget* window) {
    return QTest::qWaitFor([window] { return Focus() && Focus()->window() == window; }, 5000);
}

// The user's home for the directory dialog, which starts there.
class HomeAt {
public:
    explicit HomeAt(const std::string& home) : saved_(qgetenv("HOME")) {
        qputenv("HOME", QByteArray::fromStdString(home));
    }
    ~HomeAt() { qputenv("HOME", saved_); }

private:
    QByteArray saved_;
};

TEST_F(MainWindowTest, AConversionFromStartToFinishWithKeysOnly) {
    const std::string bytes = test::RandomBytes(3000, 11);
    const std::string source = dir / "logo.png";
    test::WriteFile(source, bytes);
    fs::create_directory(dir / "units");
    HomeAt home(dir.path());
    Show();
    ASSERT_EQ(Focus(), form->edUnit);  // the keyboard starts in the unit name
    Type("Logo");

    bool chosen = false;
    test::WhenModalUp<QFileDialog>([&](QFileDialog& dialog) {
        if (!KeyboardIn(&dialog)) return dialog.reject();
        Type(QString::fromStdString(source));
        Key(Qt::Key_Return);
        chosen = true;
    });
    Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(form->edSource->text(), QString::fromStdString(source));
    ASSERT_TRUE(KeyboardIn(form));

    // The directory dialog opens at home, the keyboard in its tree there:
    // type-ahead finds the folder, Enter is OK.
    test::WhenDirectoryDialogShows([&](TfrmSelectFile& dialog) {
        if (!KeyboardIn(&dialog)) return dialog.reject();
        Type("units");
        Key(Qt::Key_Return);
    });
    Key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(form->edTarget->text(), QString::fromStdString(dir / "units/"));
    ASSERT_TRUE(form->btnGo->isVisible());
    ASSERT_TRUE(KeyboardIn(form));

    Key(Qt::Key_Return);  // Enter in the unit name is GO
    EXPECT_TRUE(test::ReadFile(dir / "units/Logo.pas") == test::ExpectedUnit("Logo", source, bytes));
    EXPECT_EQ(form->edUnit->text(), "");
    EXPECT_EQ(Focus(), form->edUnit);
}

// Enter is GO only where GO is offered; Ctrl+Enter is GO wherever the
// keyboard is; neither does anything while the window works.
TEST_F(MainWindowTest, EnterAndCtrlEnterStartARunOnlyWhenGoIsThere) {
    Show();
    const std::string source = dir / "a.bin";
    const std::string bytes = test::RandomBytes(100000, 5);  // long enough for the run to let events through
    test::WriteFile(source, bytes);
    form->edUnit->setFocus();
    Type("First");
    Key(Qt::Key_Return);  // no source, no target: nothing
    EXPECT_FALSE(fs::exists(dir / "First.pas"));
    ASSERT_TRUE(Drop(source));
    ASSERT_TRUE(Drop(dir.path()));
    form->edUnit->clearFocus();  // the keyboard elsewhere
    ASSERT_EQ(Focus(), form.data());
    Key(Qt::Key_Return);
    EXPECT_FALSE(fs::exists(dir / "First.pas"));
    int enterDuringTheRun = 0;
    test::AtTheNextTurn([&] {
        Key(Qt::Key_Return, Qt::ControlModifier);  // GO is gone with its page
        enterDuringTheRun = form->Notebook->currentIndex();
    });
    Key(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(enterDuringTheRun, 1);
    EXPECT_TRUE(test::ReadFile(dir / "First.pas") == test::ExpectedUnit("First", source, bytes));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"First.pas", "a.bin"}));
}

// Enter held in the unit name starts GO; the overwrite question comes with Yes
// as its default, and X's repeat of the key must not press it. Answered by the
// mouse while the key is still down, the question does not come back either:
// GO is on offer again, but a repeat is no fresh press.
TEST_F(MainWindowTest, AHeldEnterLeavesTheOverwriteQuestionOpenAndTheUnitAsItWas) {
    Show();
    const std::string source = dir / "logo.bin";
    test::WriteFile(source, "new bytes");
    const test::HeldKey keys[] = {{Qt::Key_Return, Qt::NoModifier, "\r"}, {Qt::Key_Return, Qt::ControlModifier, "\r"}};
    for (const test::HeldKey& enter : keys) {
        SCOPED_TRACE(testing::Message() << "modifiers " << enter.modifiers);
        test::WriteFile(dir / "Logo.pas", "old unit");
        Prepare("Logo", source);
        form->edUnit->setFocus();
        QWindow* window = form->windowHandle();
        bool answeredWhileHeld = true;
        test::EveryModal<QMessageBox> boxes([&](QMessageBox& box) {
            enter.repeat(box.windowHandle());
            answeredWhileHeld = test::Answered(box);
            box.button(QMessageBox::No)->click();
        });
        enter.press(window);
        EXPECT_EQ(boxes.count, 1);
        EXPECT_FALSE(answeredWhileHeld);
        EXPECT_EQ(test::ReadFile(dir / "Logo.pas"), "old unit");
        ASSERT_TRUE(form->btnGo->isVisible());
        QTest::simulateEvent(window, false, enter.key, enter.modifiers, enter.text, true);
        QTest::simulateEvent(window, true, enter.key, enter.modifiers, enter.text, true);
        EXPECT_EQ(boxes.count, 1);
        enter.release(window);
        form->edUnit->clear();
    }
}

// The unit name is an edit like any other, whose characters are judged:
// typed or pasted alike.
TEST_F(MainWindowTest, TheUnitNameTakesTheEditKeysAndJudgesPastedTextLikeTypedText) {
    Show();
    int beeps = 0;
    const auto previousBeep = SetBeepSink([&beeps] { ++beeps; });
    QLineEdit* name = form->edUnit;
    name->setFocus();
    Type("Logo");
    Key(Qt::Key_A, Qt::AltModifier);  // a command key, not a character
    Key(Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(name->text(), "Logo");
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(name->selectedText(), "Logo");
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Logo");
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(name->text(), "");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(name->text(), "Logo");
    EXPECT_EQ(beeps, 0);

    const struct {
        const char *before, *pasted, *after;
        int beeps;
    } cases[] = {
        {"", "Logo_2\n", "Logo_2", 0},  // the end of a copied line is no character
        {"", "2Logo", "Logo", 1},       // no digit first
        {"", "my-logo.png", "mylogopng", 2},
        {"Icon", "_16 x", "Icon_16x", 1},  // appended at the caret
        {"", "\u00e9t\u00e9", "t", 2},     // letters outside the identifier's set
    };
    for (const auto& c : cases) {
        name->setText(QString::fromUtf8(c.before));
        name->end(false);
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        beeps = 0;
        Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(name->text(), QString::fromUtf8(c.after)) << c.pasted;
        EXPECT_EQ(beeps, c.beeps) << c.pasted;
    }
    // Shift+Insert pastes too, and a selection is replaced from its start.
    name->setText("Old");
    name->selectAll();
    QGuiApplication::clipboard()->setText("New1");
    Key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(name->text(), "New1");
    SetBeepSink(previousBeep);
}

// Ctrl+O and Ctrl+D open the two dialogs, also with the keyboard nowhere in
// particular; while a run works they open nothing.
TEST_F(MainWindowTest, CtrlOAndCtrlDOpenTheDialogsExceptWhileARunWorks) {
    Show();
    int opened = 0;
    test::EveryModal<QDialog> dialogs([&opened](QDialog& dialog) {
        ++opened;
        dialog.reject();
    });
    form->edUnit->clearFocus();
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(opened, 1);
    ASSERT_TRUE(KeyboardIn(form));  // back in the window once the dialog has gone
    Key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(opened, 2);
    ASSERT_TRUE(KeyboardIn(form));

    const std::string source = dir / "b.bin";
    test::WriteFile(source, std::string(300000, 'b'));
    Prepare("Busy", source);
    test::AtTheNextTurn([&] {
        Key(Qt::Key_O, Qt::ControlModifier);
        Key(Qt::Key_D, Qt::ControlModifier);
    });
    Go();
    EXPECT_EQ(opened, 2);
}

}  // namespace
}  // namespace quorvex
