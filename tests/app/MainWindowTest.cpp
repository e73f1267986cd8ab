/*
 * Tests of the main window's own texts, layout, hints and cursors, and of the two formatting
 * functions behind its size and "written" lines, each checked with explicit locales. The window
 * tests all use the fixture's shared state: `form` is the window, `shared.Conversion` holds the
 * chosen source, size and target, and `dir` is a scratch folder. `Prepare` fills the fields, and
 * `Go` runs a conversion to its end, calling the callback it is given while the run works. Dialogs
 * and message boxes are answered by handlers that are installed before the click that opens them,
 * because the opening call blocks until the dialog closes.
 */
#include "app/uQuorvex.h"

#include "AccessibleTree.h"
#include "GuiTestSupport.h"
#include "MainWindowFixture.h"
#include "app/KavoCloseMsg.h"
#include "common/KavoUnit.h"
#include "ModalWindows.h"
#include "conversion/ExpectedUnit.h"
#include "dirdialog/KavoSelectDirFiles.h"
#include "platform/application/Application.h"
#include "platform/widgets/FilterComboBox.h"
#include "platform/widgets/ShadowLabel.h"
#include "platform/sound/SystemBeep.h"
#include "presentation/KavoAbout.h"
#include "presentation/KavoRxLabel.h"
#include "SameBytes.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QToolTip>
#include <QTreeView>

#include <filesystem>

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using test::DistinctCursors;
using test::MainWindowTest;
using test::ReadFile;
using test::WriteFile;

// SourceSizeText always groups thousands with the given locale's separator, even in the C locale.
// The last case, 9007199254740993, is above 2^53, so its expected digits only come out if the
// count is formatted as an exact 64-bit integer and not as a double.
TEST(SourceSizeTextTest, GroupsThousandsByTheLocale) {
    const struct {
        std::int64_t size;
        QLocale locale;
        const char* expected;
    } cases[] = {
        {1048576, QLocale(QLocale::English, QLocale::UnitedStates), "1,048,576"},
        {1048576, QLocale(QLocale::German, QLocale::Germany), "1.048.576"},
        {1048576, QLocale::c(), "1,048,576"},  // grouped even where the locale leaves it out by default
        {999, QLocale(QLocale::English), "999"},
        {0, QLocale(QLocale::English), "0"},
        {-1, QLocale(QLocale::English), "-1"},  // a source that vanished before it was measured
        {9007199254740993, QLocale(QLocale::English), "9,007,199,254,740,993"},
    };
    // The size goes into the failure message, so a failing row can be told apart from the others.
    for (const auto& c : cases) EXPECT_EQ(SourceSizeText(c.size, c.locale), c.expected) << c.size;
}

// WrittenText keeps only the file name of each path. One file gives "name written (n bytes)", and
// two give "a (n bytes) and b (m bytes) written", in the order given. A size of 1 takes "byte", a
// size of -1 drops the bracket, and an empty list gives an empty string.
TEST(WrittenTextTest, NamesEachFileWithItsSizeGroupedByTheLocale) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const struct {
        std::vector<WrittenFile> files;
        QLocale locale;
        const char* expected;
    } cases[] = {
        {{{"/u/Logo.pas", 9843}}, english, "Logo.pas written (9,843 bytes)"},
        {{{"/u/Logo.pas", 9843}}, QLocale(QLocale::German, QLocale::Germany), "Logo.pas written (9.843 bytes)"},
        {{{"/u/Logo.res", 16777248}, {"/u/Logo.pas", 412}},
         english,
         "Logo.res (16,777,248 bytes) and Logo.pas (412 bytes) written"},
        {{{"/u/A.pas", 1}}, english, "A.pas written (1 byte)"},
        {{{"/u/Gone.pas", -1}}, english, "Gone.pas written"},  // removed before it could be measured
        {{{"/u/N\xe4me.pas", 10}}, english, "N\xef\xbf\xbdme.pas written (10 bytes)"},  // a byte that is no text
        {{}, english, ""},
    };
    // The expected text is decoded as UTF-8, so "\xef\xbf\xbd" becomes U+FFFD, the replacement
    // character that the invalid byte 0xE4 in the path must turn into.
    for (const auto& c : cases) EXPECT_EQ(WrittenText(c.files, c.locale), QString::fromUtf8(c.expected)) << c.expected;
}

TEST_F(MainWindowTest, LayoutTextsHintsCursorsAndMenu) {
    Show();
    // The client area has a fixed size, so a layout change that resizes the window fails here
    // first.
    EXPECT_EQ(form->client()->size(), QSize(658, 196));
    EXPECT_EQ(form->captionBar()->caption(), "Convert Binary file to Pascal format.");
    EXPECT_EQ(form->systemMenu().texts(), QStringList({"&Move", "&Close", "-", "&About..."}));
    // The window is placed where CentreInWorkArea puts a window of its own width and height.
    EXPECT_EQ(form->pos(), CentreInWorkArea(form->width(), form->height(), 0, 0));
    EXPECT_EQ(form->grbSource->title(), " Source file ");
    EXPECT_EQ(form->grbTarget->title(), " Target directory ");
    EXPECT_EQ(form->edUnit->maxLength(), 64);
    for (QLineEdit* edit : {form->edUnit, form->edSource, form->edTarget})
        EXPECT_EQ(edit->contextMenuPolicy(), Qt::NoContextMenu);
    // The path fields can only be set by the dialogs or by drops: they are read-only and take no
    // focus, so the keyboard never lands in them.
    for (QLineEdit* path : {form->edSource, form->edTarget}) {
        EXPECT_TRUE(path->isReadOnly());
        EXPECT_EQ(path->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(form->btnGo->text(), "GO");
    EXPECT_EQ(form->btnExit->text(), "Exit");
    EXPECT_EQ(form->btnGo->FontColorMove(), colors::Teal);
    EXPECT_EQ(form->btnExit->FontColorMove(), colors::Teal);
    EXPECT_EQ(form->btnExit->geometry(), QRect(80, 0, 75, 25));
    EXPECT_EQ(form->lblTotalTitle->text(), "Source:");
    EXPECT_EQ(form->lblTotalBytes->text(), "bytes");
    EXPECT_GT(form->lblTotal->font().pointSizeF(), form->lblTotalTitle->font().pointSizeF());
    EXPECT_EQ(form->Gauge->maximum(), 100);

    // The cursor column is an index into DistinctCursors, compared by the shape it maps to. Each
    // non-empty hint ends in " |", the bar that the tooltip test expects to be cut off.
    const struct {
        QWidget* control;
        const char* hint;
        int cursor;
    } controls[] = {
        {form->btnSource, " please select source file |", 2},
        {form->btnTarget, " please assign target directory |", 2},
        {form->btnGo, " start process |", 2},
        {form->btnExit, " close application end \u201CEXIT\u201D |", 2},
        {form->pnlTotal, "", 1},
        {form->pnlButton, "", 1},
        {form->Gauge, "", 3},
        {form->pnlPanelGeneral, "", 1},
        {form->edTarget, "", 1},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->toolTip(), QString::fromUtf8(c.hint)) << c.hint;
        EXPECT_EQ(c.control->cursor().shape(), DistinctCursors::ShapeOf(c.cursor)) << c.hint;
    }
    // On first show: the work page, no size, and no GO with empty fields.
    EXPECT_EQ(form->Notebook->currentIndex(), 0);
    // The size panel stays hidden until a source has been measured.
    EXPECT_FALSE(form->pnlTotal->isVisible());
    EXPECT_FALSE(form->btnGo->isVisible());
    EXPECT_TRUE(form->btnExit->isVisible());
}

TEST_F(MainWindowTest, TheTooltipShowsTheHintBeforeTheBarInNavyTimesOnYellow) {
    Show();
    // A ToolTip help event sent straight to the button shows its tooltip at once, without a hover
    // delay. The static QToolTip getters then report the text, font and palette actually shown.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), form->btnGo->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(form->btnGo, &help);
    // Shown as plain text, without the bar and what follows it.
    EXPECT_TRUE(QToolTip::text().contains(" start process ")) << QToolTip::text().toStdString();
    EXPECT_FALSE(QToolTip::text().contains("|"));
    EXPECT_EQ(QToolTip::font().family(), "Times New Roman");
    EXPECT_EQ(QToolTip::font().pointSize(), 10);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipText), colors::Navy);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(255, 255, 0));
    // Hidden here so the tooltip does not outlive this test.
    QToolTip::hideText();
}

TEST_F(MainWindowTest, GoShowsExactlyWhenAllThreeFieldsAreFilled) {
    Show();
    // The first eight rows cover every mix of empty and filled fields. The last row empties the
    // unit again after the all-filled row, which shows that GO also hides again, not only that it
    // shows.
    const struct {
        const char *unit, *source, *target;
        bool visible;
    } cases[] = {
        {"", "", "", false},        {"Logo", "", "", false},       {"", "/a/b", "", false},
        {"", "", "/t/", false},     {"Logo", "/a/b", "", false},   {"Logo", "", "/t/", false},
        {"", "/a/b", "/t/", false}, {"Logo", "/a/b", "/t/", true}, {"", "/a/b", "/t/", false},
    };
    for (const auto& c : cases) {
        form->edUnit->setText(c.unit);
        form->edSource->setText(c.source);
        form->edTarget->setText(c.target);
        EXPECT_EQ(form->btnGo->isVisible(), c.visible) << c.unit << "|" << c.source << "|" << c.target;
    }
}

TEST_F(MainWindowTest, TheRoadOfGoFromTypingToTheUnitOnDisk) {
    Show();
    int beeps = 0;
    const auto previousBeep = SetBeepSink([&beeps] { ++beeps; });
    // The leading "1" is refused with exactly one beep, and the remaining characters are still
    // accepted.
    QTest::keyClicks(form->edUnit, "1Logo_2");  // a digit cannot start an identifier
    // The previous sink is restored at once, so beeps from the rest of the test are not counted.
    SetBeepSink(previousBeep);
    EXPECT_EQ(form->edUnit->text(), "Logo_2");
    EXPECT_EQ(beeps, 1);

    const std::string bytes = test::RandomBytes(40000, 7);
    const std::string source = dir / "logo.bin";
    WriteFile(source, bytes);
    QString title, shownFilter;
    QStringList filters, shownFilters;
    bool readOnly = false;
    // The children are looked up by the object names of Qt's own widget-based file dialog. Setting
    // the name edit and clicking Open chooses the file as a user would.
    test::WhenModalUp<QFileDialog>([&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        filters = dialog.nameFilters();
        const auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
        for (int i = 0; i < types->count(); ++i) shownFilters << types->itemText(i);
        shownFilter = types->currentText();
        readOnly = dialog.testOption(QFileDialog::ReadOnly);
        dialog.findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(source));
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open)->click();
    });
    QTest::mouseClick(form->btnSource, Qt::LeftButton);
    EXPECT_EQ(title, "Please select source file.");
    // The third filter is the all-files one, and it is also the one selected when the dialog
    // opens.
    EXPECT_EQ(filters[2], "All files (*)");
    EXPECT_EQ(shownFilters, filters);  // with their patterns
    EXPECT_EQ(shownFilter, "All files (*)");
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(form->edSource->text(), QString::fromStdString(source));
    EXPECT_EQ(form->lblTotal->text(), SourceSizeText(40000));
    EXPECT_TRUE(form->pnlTotal->isVisible());
    // With a source and a unit name but no target, GO is still hidden.
    EXPECT_FALSE(form->btnGo->isVisible());

    // The target: the folder chosen in the directory dialog's tree, then OK.
    QString mask;
    // The folder is chosen by making it current in the tree, then pressing OK, with nothing typed
    // into the path edit.
    test::WhenDirectoryDialogShows([&](TfrmSelectFile& dialog) {
        mask = dialog.FilterComboBox->mask();
        const QModelIndex folder = dialog.folders()->indexOf(QString::fromStdString(dir.path()));
        dialog.ShellTreeView->setCurrentIndex(folder);
        dialog.btnOK->click();
    });
    QTest::mouseClick(form->btnTarget, Qt::LeftButton);
    EXPECT_EQ(mask, "*.pas");
    // The chosen folder is stored with a trailing slash, both in the edit and in the shared state.
    EXPECT_EQ(form->edTarget->text(), QString::fromStdString(dir.path() + "/"));
    EXPECT_EQ(shared.Conversion.TargetDir, dir.path() + "/");
    ASSERT_TRUE(form->btnGo->isVisible());
    int pageDuringTheRun = -1, gaugeDuringTheRun = -1;
    // The callback runs while the run works. Page 1 is the working page, and a gauge strictly
    // between 0 and 100 shows that progress was reported part-way through the 40000 bytes.
    Go([&] {
        pageDuringTheRun = form->Notebook->currentIndex();
        gaugeDuringTheRun = form->Gauge->value();
    });
    EXPECT_EQ(pageDuringTheRun, 1);
    EXPECT_GT(gaugeDuringTheRun, 0);
    EXPECT_LT(gaugeDuringTheRun, 100);
    EXPECT_EQ(form->Gauge->value(), 100);
    EXPECT_TRUE(test::SameBytes(ReadFile(dir / "Logo_2.pas"), test::ExpectedUnit("Logo_2", source, bytes)));
    ExpectIdleAfterARun();

    // The dialog starts at the previous source; cancelling it changes nothing.
    QStringList startedWith;
    // The run emptied the source field, yet the dialog still starts at the previous file, which
    // `shared.Conversion.SourceFile` keeps.
    test::WhenModalUp<QFileDialog>([&](QFileDialog& dialog) {
        startedWith = dialog.selectedFiles();
        dialog.reject();
    });
    QTest::mouseClick(form->btnSource, Qt::LeftButton);
    EXPECT_EQ(startedWith, QStringList{QString::fromStdString(source)});
    EXPECT_EQ(form->edSource->text(), "");
    EXPECT_EQ(shared.Conversion.SourceFile, source);

    // So does the directory dialog at the previous target.
    QString targetShown;
    // btnClose dismisses the directory dialog without a choice, so the kept target stays as it
    // was.
    test::WhenDirectoryDialogShows([&](TfrmSelectFile& dialog) {
        targetShown = dialog.edPath->text();
        dialog.btnClose->click();
    });
    QTest::mouseClick(form->btnTarget, Qt::LeftButton);
    EXPECT_EQ(targetShown, QString::fromStdString(dir.path() + "/"));
    EXPECT_EQ(shared.Conversion.TargetDir, dir.path() + "/");
}

TEST_F(MainWindowTest, TheOverwriteQuestionAnsweredNoChangesNothingAndYesReplaces) {
    Show();
    const std::string source = dir / "icon.ico";
    WriteFile(source, test::CountingBytes(100));
    const std::string target = dir / "Icon.pas";
    // The No pass runs first, so the Yes pass still finds the "old unit" content it is meant to
    // replace.
    for (const bool yes : {false, true}) {
        WriteFile(target, "old unit");
        Prepare("Icon", source);
        // The returned record holds the title, text and icon of the box that was answered.
        auto box = test::AnswerNextBoxWith(yes ? QMessageBox::Yes : QMessageBox::No);
        Go();
        EXPECT_EQ(box->title, " Quorvex");
        EXPECT_EQ(box->text, QString::fromStdString(target + "\n\nFile exist. Overwrite?"));
        if (yes) {
            EXPECT_EQ(ReadFile(target), test::ExpectedUnit("Icon", source, test::CountingBytes(100)));
            ExpectIdleAfterARun();
        } else {
            EXPECT_EQ(ReadFile(target), "old unit");
            EXPECT_EQ(form->edUnit->text(), "Icon");
            EXPECT_EQ(form->edSource->text(), QString::fromStdString(source));
            EXPECT_TRUE(form->btnGo->isVisible());
            EXPECT_EQ(form->Notebook->currentIndex(), 0);
            // The No answer leaves the fields filled, so the unit name is cleared here before the
            // Yes pass prepares them again.
            form->edUnit->clear();
        }
    }
}

// After GO the fields empty; a line in the bottom row says what was written
// and how large it is on disk, beside the next source's size, until the next
// run starts. A screen reader gets the same line.
TEST_F(MainWindowTest, AfterARunALineTellsWhatWasWrittenUntilTheNextRunStarts) {
    Show();
    const std::string source = dir / "logo.bin";
    WriteFile(source, std::string(9843, 'x'));
    // The expected line uses the size of the written unit on disk, not the 9843 bytes of the
    // source.
    const auto writtenLine = [&](const char* unit) {
        const auto size = static_cast<std::int64_t>(fs::file_size(dir / unit));
        return QString::fromLatin1(unit) + " written (" + SourceSizeText(size) + " bytes)";
    };
    EXPECT_EQ(form->lblWritten->text(), "");
    Prepare("Logo", source);
    Go();
    ExpectIdleAfterARun();
    const QString logo = writtenLine("Logo.pas");
    EXPECT_EQ(form->lblWritten->line(), logo);
    EXPECT_EQ(form->lblWritten->text(), logo);
    EXPECT_TRUE(form->lblWritten->isVisible());
    // A screen reader gets the line as the name and the full path as the description.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(form->lblWritten);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->text(QAccessible::Name), logo);
    EXPECT_EQ(reader->text(QAccessible::Description), "Written to " + QString::fromStdString(dir / "Logo.pas"));
    // Every control in the window has an accessible name.
    EXPECT_EQ(test::UnnamedControls(form), "");

    // The next source's size comes beside it; neither covers the other or the buttons.
    Prepare("Other", source);
    EXPECT_EQ(form->lblWritten->text(), logo);
    // `placed` maps each widget's rectangle into the window's coordinates, so rectangles of
    // widgets with different parents can be compared.
    const auto placed = [&](QWidget* w) { return QRect(w->mapTo(form, QPoint(0, 0)), w->size()); };
    // `textEnd` is where the drawn text ends, not the edge of the label, which may be wider than
    // its text.
    const int textEnd = placed(form->lblWritten).left() + form->lblWritten->fontMetrics().horizontalAdvance(logo);
    EXPECT_LE(placed(form->lblTotalBytes).right(), placed(form->lblWritten).left());
    EXPECT_LE(textEnd, placed(form->pnlButton).left());

    QString whileWorking = "not reached";
    // The line is empty while the run works; once the run ends, it names the new unit.
    Go([&] { whileWorking = form->lblWritten->text(); });
    EXPECT_EQ(whileWorking, "");
    EXPECT_EQ(form->lblWritten->line(), writtenLine("Other.pas"));

    // A run that writes nothing leaves no line: the last one is of a run before.
    Prepare("Other", source);
    // Other.pas exists from the run before, so the overwrite question comes, and No means nothing
    // is written.
    auto box = test::AnswerNextBoxWith(QMessageBox::No);
    Go();
    EXPECT_EQ(form->lblWritten->line(), "");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->lblWritten)->text(QAccessible::Name), "");
}

// A unit name of 64 characters makes a line wider than the row: it is cut in
// the middle, and whole in its tooltip and for a screen reader.
TEST_F(MainWindowTest, ALineWiderThanTheRowIsCutInTheMiddleAndWholeInItsTooltip) {
    Show();
    const std::string source = dir / "logo.bin";
    WriteFile(source, "logo");
    // This gives 64 characters in all, the longest name the unit edit accepts.
    const std::string unit = "A" + std::string(63, 'b');
    Prepare(unit, source);
    Go();
    const QString line = form->lblWritten->line();
    ASSERT_TRUE(line.startsWith(QString::fromStdString(unit + ".pas written ("))) << line.toStdString();
    const QString shown = form->lblWritten->text();
    EXPECT_NE(shown, line);
    EXPECT_TRUE(shown.startsWith("Abbb")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("bytes)")) << shown.toStdString();
    // The cut text fits within the label's contents rectangle.
    EXPECT_LE(form->lblWritten->fontMetrics().horizontalAdvance(shown), form->lblWritten->contentsRect().width());
    // The whole line is in the tooltip; it is compared after ShortHint and trimming.
    EXPECT_EQ(Application::ShortHint(form->lblWritten->toolTip()).trimmed(), line);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->lblWritten)->text(QAccessible::Name), line);
}

// The unit of an empty file is written as the format has it, and the user is
// told afterwards that no compiler will take it.
TEST_F(MainWindowTest, AnEmptySourceGivesItsUnitAndThenAWarningThatNamesBothFiles) {
    Show();
    const std::string source = dir / "empty.bin";
    // Each box is recorded together with whether the window was already idle and back on the work
    // page when the box came.
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon;
        Qt::TextFormat format;
        bool idle;
    };
    std::vector<Seen> seen;
    test::EveryModal<QMessageBox> boxes([&](QMessageBox& box) {
        seen.push_back({box.windowTitle(), box.text(), box.icon(), box.textFormat(),
                        !shared.Conversion.Busy && form->Notebook->currentIndex() == 0});
        box.button(QMessageBox::Ok)->click();
    });
    // The empty source and the one-byte source get different unit names, so the second pass meets
    // no overwrite question.
    for (const std::string bytes : {"", "x"}) {
        SCOPED_TRACE(bytes.size());
        WriteFile(source, bytes);
        const std::string unit = bytes.empty() ? "Nothing" : "Something";
        Prepare(unit, source);
        seen.clear();
        Go();
        EXPECT_TRUE(test::SameBytes(ReadFile(dir / (unit + ".pas")), test::ExpectedUnit(unit, source, bytes)));
        ExpectIdleAfterARun();
        if (!bytes.empty()) {
            EXPECT_TRUE(seen.empty());  // a source with bytes is converted without a word
            continue;
        }
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(seen[0].idle);  // after the run
        EXPECT_EQ(seen[0].icon, QMessageBox::Warning);
        EXPECT_EQ(seen[0].title, " Quorvex");
        EXPECT_EQ(seen[0].format, Qt::PlainText);
        EXPECT_EQ(seen[0].text, QString::fromStdString(dir / "Nothing.pas") + "\n\nThe source file " +
                                    QString::fromStdString(source) +
                                    " is empty: the unit declares an empty array, which Pascal compilers reject.");
    }
}

TEST_F(MainWindowTest, ASourceThatVanishedBeforeItWasMeasuredShowsMinusOneAndGoReportsIt) {
    Show();
    const std::string source = dir / "gone.bin";
    WriteFile(source, "data");
    test::WhenModalUp<QFileDialog>([&](QFileDialog& dialog) {
        // Gone between the choice and the measurement.
        QObject::connect(&dialog, &QFileDialog::fileSelected, [&] { fs::remove(source); });
        dialog.findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(source));
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open)->click();
    });
    QTest::mouseClick(form->btnSource, Qt::LeftButton);
    // The size is kept as -1, and its label shows exactly that number.
    EXPECT_EQ(shared.Conversion.SourceSize, -1);
    EXPECT_EQ(form->lblTotal->text(), "-1");
    QTest::keyClicks(form->edUnit, "Gone");
    ASSERT_TRUE(Drop(dir.path()));

    // GO then fails on the missing source with a Critical box, and no unit file appears.
    auto box = test::AnswerNextBoxWith(QMessageBox::Ok);
    Go();
    EXPECT_EQ(box->icon, QMessageBox::Critical);
    EXPECT_EQ(box->text, QString::fromStdString(source + "\n\nNo such file or directory"));
    EXPECT_FALSE(fs::exists(dir / "Gone.pas"));
    EXPECT_EQ(form->edUnit->text(), "Gone");  // nothing began, so nothing was reset
    EXPECT_EQ(form->Notebook->currentIndex(), 0);
}

TEST_F(MainWindowTest, F1WithAnyModifiersANonClientDoubleClickAndEveryAboutItemCallTheAboutProcedure) {
    Show();
    int abouts = 0;
    shared.AboutProc = [&abouts] { ++abouts; };
    // Each of the five modifier sets counts once, so F1 calls the About procedure whatever
    // modifiers are held.
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
          Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::AltModifier),
          Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier})
        Press(Qt::Key_F1, modifiers);
    EXPECT_EQ(abouts, 5);

    // The double click on the caption does nothing else: no move, no close.
    const QPoint before = form->pos();
    // The point (200, 8) lies in the caption bar; the double click counts as an About call and
    // leaves the window where it was.
    QTest::mouseDClick(form->captionBar(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 8));
    EXPECT_EQ(abouts, 6);
    EXPECT_EQ(form->pos(), before);
    EXPECT_TRUE(form->isVisible());

    // So does one on the border, which is the rest of the non-client area.
    QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(0, form->height() / 2));
    EXPECT_EQ(abouts, 7);

    // One application-wide handler answers the About item of every system menu.
    form->sendSystemCommand(AboutCommandId);
    EXPECT_EQ(abouts, 8);
    // Inside the close question, both its system menu's About item and Ctrl+F1 reach the same
    // procedure. Rejecting the question keeps the main window open.
    test::WhenModalUp<TfrmCloseMsg>([](TfrmCloseMsg& question) {
        question.sendSystemCommand(AboutCommandId);
        QTest::keyClick(&question, Qt::Key_F1, Qt::ControlModifier);
        question.reject();
    });
    // Escape in the main window brings up the close question that the handler above answers.
    Press(Qt::Key_Escape);
    EXPECT_EQ(abouts, 10);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainWindowTest, TheAboutProcedureShowsTheAboutWindowWithTheVersionAndYears) {
    // The About window's timing functions are replaced with fixed ones, so it can show without
    // waiting. The saved set is put back after the call.
    KavoAbout::Timing saved = KavoAbout::CurrentTiming();
    KavoAbout::CurrentTiming() = {[] { return 0; }, [](int) {}, [] { return 2500.0; }};
    QString version, copyright;
    test::WhenModalUp<TfrmAbout>([&](TfrmAbout& about) {
        version = about.lblVersion->text();
        copyright = about.lblCopyright->text();
        about.reject();
    });
    shared.AboutProc();
    // Restored before the checks, so the replaced timing does not reach later tests.
    KavoAbout::CurrentTiming() = saved;
    EXPECT_EQ(version, "3.0");
    EXPECT_TRUE(copyright.contains("2001-2009")) << copyright.toStdString();
}

TEST_F(MainWindowTest, AMoveEndingOffTheWorkAreaSnapsBack) {
    Show();
    const WorkArea area = PrimaryWorkArea();
    form->move(area.left + 50, area.top + 50);
    const QPoint grip(300, 8);
    // From 50 pixels inside the work area, the drag moves the window 120 left and 90 up, past the
    // top-left corner. It snaps back exactly to that corner.
    test::Drag(form->captionBar(), grip, grip - QPoint(120, 90));
    EXPECT_EQ(form->pos(), QPoint(area.left, area.top));
}

}  // namespace
}  // namespace quorvex
