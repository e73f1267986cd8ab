/*
 * Window-level tests of the directory dialog, built on the fixture's folder tree. Each test either
 * shows a dialog directly with shown() or runs it modally with run(). It then drives the dialog
 * with QTest mouse and key events and checks focus, palette colours, drawn pixels, geometry,
 * What's This popups, menus, cursors and accessible names. VisiblePopup and PropertiesWindow find
 * top-level windows by kind or name. Tests that swap process-wide hooks restore them before they
 * end: the message handler, URL opener, About timing and AboutProc.
 */
#include "dirdialog/KavoSelectDirFiles.h"

#include "DirDialogFixture.h"
#include "AccessibleTree.h"
#include "DrawnText.h"
#include "GuiTestSupport.h"
#include "common/KavoUnit.h"
#include "platform/application/Application.h"
#include "platform/widgets/FilterComboBox.h"
#include "platform/widgets/ShadowLabel.h"
#include "presentation/KavoAbout.h"
#include "presentation/KavoBitBtn.h"
#include "presentation/KavoCursor.h"
#include "presentation/KavoRxLabel.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QWhatsThis>

#include <map>

namespace quorvex {
namespace {

using test::JoinWrapped;
using test::LinesDrawnBy;
using test::Paragraphs;

// Gives these tests their own suite name over the shared fixture.
class DirDialogWindowTest : public test::DirDialogFixture {};

// Returns the first visible top-level popup that Qt lists, or null. The help test uses it both to
// find the What's This text and to wait for it to close.
QWidget* VisiblePopup() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Popup) return w;
    return nullptr;
}

// The read-only edit has a white base and help context 3. The editable one takes the tooltip-base
// colour and context 4.
TEST_F(DirDialogWindowTest, ThePathEditIsReadOnlyOrEditableAsAsked) {
    const auto fixed = shown(at("Alpha"), false);
    EXPECT_TRUE(fixed->edPath->isReadOnly());
    EXPECT_EQ(fixed->edPath->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(TfrmSelectFile::HelpContextOf(fixed->edPath), 3);

    const auto editable = shown(at("Alpha"), true);
    EXPECT_FALSE(editable->edPath->isReadOnly());
    EXPECT_EQ(editable->edPath->palette().color(QPalette::Base), editable->palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(TfrmSelectFile::HelpContextOf(editable->edPath), 4);
}

// Every child widget is checked. No child may take focus by Tab, yet a click must still give focus
// to the tree and to the list.
TEST_F(DirDialogWindowTest, TheTreeAndTheListTakeTheKeyboardByAClickButNeverByTab) {
    const auto dialog = shown(at("Alpha"), true);
    for (QWidget* control : dialog->findChildren<QWidget*>())
        EXPECT_FALSE(control->focusPolicy() & Qt::TabFocus) << control->metaObject()->className();
    QWindow* window = dialog->windowHandle();
    // Clicks give focus only to a window that is active, and hit only rows that are laid out.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));

    // Keys go to whichever control has the focus, as the window system delivers them.
    QTreeView* tree = dialog->ShellTreeView;
    // The dialog opened on Alpha, so Alpha must already be the tree's current row.
    const QModelIndex alpha = dialog->folders()->indexOf(at("Alpha"));
    ASSERT_EQ(tree->currentIndex(), alpha);
    // On the folder's name, which may reach past the pane's right edge. The
    // folders around it still load and push it down: bring it into view first.
    const auto onName = [&] { return tree->visualRect(alpha).topLeft() + QPoint(8, 4); };
    // Polled for up to 5 s, scrolling again each time, because folders that load later keep
    // shifting Alpha's row.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tree->scrollTo(alpha);
            return tree->viewport()->rect().contains(onName());
        },
        5000));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, onName());
    EXPECT_EQ(dialog->focusWidget(), tree);
    // Down leaves Alpha, and the path edit follows the new row with a trailing slash.
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_NE(tree->currentIndex(), alpha);
    EXPECT_EQ(dialog->edPath->text(), dialog->folders()->folderPath(tree->currentIndex()) + QLatin1Char('/'));
    for (const char letter : {'a', 'l', 'p'}) QTest::keyClick(window, letter);  // type-ahead
    // Typing "alp" brings the selection back to Alpha.
    EXPECT_EQ(tree->currentIndex(), alpha);
    EXPECT_EQ(dialog->edPath->text(), at("Alpha/"));

    tFileListBox* list = dialog->FileListBox;
    // Alpha holds one.pas and two.txt, so at least two rows are needed for Down to move from row 0
    // to row 1.
    ASSERT_GE(list->count(), 2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(dialog->focusWidget(), list);
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);

    // From the path edit, Tab reaches neither.
    QTest::mouseClick(dialog->edPath, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(dialog->focusWidget(), dialog->edPath);
    // Four Tab presses walk through the remaining tab stops, and none of them may land on the tree
    // or the list.
    for (int press = 0; press < 4; ++press) {
        QTest::keyClick(window, Qt::Key_Tab);
        EXPECT_NE(dialog->focusWidget(), tree);
        EXPECT_NE(dialog->focusWidget(), list);
    }
}

// Esc in the path edit hides the dialog, and the counter checks that finished is emitted exactly
// once, with a Rejected result.
TEST_F(DirDialogWindowTest, EscEndsTheDialogOnce) {
    const auto dialog = shown(at("Alpha"));
    int finished = 0;
    QObject::connect(dialog.get(), &QDialog::finished, [&finished] { ++finished; });
    dialog->edPath->setFocus();
    QTest::keyClick(dialog->edPath, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(DirDialogWindowTest, TheFilterBoxIsAWhiteFieldWithGrayText) {
    const auto dialog = shown(at("Alpha"));
    QComboBox* box = dialog->FilterComboBox;
    ASSERT_TRUE(box->isEnabled());
    QStyleOptionComboBox option;
    option.initFrom(box);
    // The style's own rectangle for the combo's edit area, so the test does not depend on the
    // frame width.
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    const QImage picture = box->grab().toImage();
    // Behind the text, and past its end, the field is plain white, not a button's shaded face.
    int darkest = 255;
    // Scans the field inset by 2 px to skip the frame, keeping the darkest gray level found, which
    // is the text's.
    for (int y = field.top() + 2; y < field.bottom() - 1; ++y)
        for (int x = field.left() + 2; x < field.right() - 1; ++x)
            darkest = std::min(darkest, qGray(picture.pixel(x, y)));
    // Three points 3 px inside the right edge (middle, top and bottom) lie past any text and must
    // be pure white.
    for (const QPoint at : {QPoint(field.right() - 3, field.center().y()), QPoint(field.right() - 3, field.top() + 2),
                            QPoint(field.right() - 3, field.bottom() - 2)})
        EXPECT_EQ(QColor(picture.pixel(at)), QColor(Qt::white)) << at.x() << "," << at.y();
    EXPECT_GE(darkest, 96);   // gray text, neither black
    EXPECT_LE(darkest, 160);  // nor washed out as a disabled control's
}

// At its minimum size the dialog is too narrow for the Gamma path. The full path then appears as
// the edit's tooltip, framed by a leading space and a trailing " |", and the cursor sits at the
// end.
TEST_F(DirDialogWindowTest, APathWiderThanTheEditBecomesItsHint) {
    const auto dialog = shown(at("Alpha/Beta/Gamma"));
    dialog->resize(dialog->minimumSize());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->edPath->toolTip().isEmpty(); }));
    EXPECT_EQ(dialog->edPath->toolTip(), QStringLiteral(" ") + at("Alpha/Beta/Gamma/") + QStringLiteral(" |"));
    EXPECT_EQ(dialog->edPath->cursorPosition(), dialog->edPath->text().size());
    dialog->resize(1000, 400);
    // Widened to 1000 px, the path fits and the hint is cleared; this is waited for rather than
    // checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->edPath->toolTip().isEmpty(); }));
}

TEST_F(DirDialogWindowTest, ResizingWidensTheTreeAndMovingOffTheScreenEndsOnIt) {
    const auto dialog = shown(at("Alpha"));
    const int right = dialog->pnlRight->width();
    const int left = dialog->pnlLeft->width();
    // The right pane starts at 166 px and keeps that width. All 100 added pixels go to the left
    // pane, and both panes keep a minimum of at least 66.
    EXPECT_EQ(right, 166);
    dialog->resize(dialog->width() + 100, dialog->height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->pnlLeft->width() == left + 100; }));
    EXPECT_EQ(dialog->pnlRight->width(), right);
    EXPECT_GE(dialog->pnlLeft->minimumWidth(), 66);
    EXPECT_GE(dialog->pnlRight->minimumWidth(), 66);

    // Dragged by its caption partly off the left and top, it comes back onto the work area.
    const WorkArea area = PrimaryWorkArea();
    const QPoint grab(80, 8);
    // Moves the caption by the window's distance from the work area's corner plus 40 and 30.
    // Traced through: the drop position is (area.left - 40, area.top - 30), partly off screen, and
    // the window must end exactly at (area.left, area.top).
    test::Drag(dialog->captionBar(), grab, grab - QPoint(dialog->x() - area.left + 40, dialog->y() - area.top + 30));
    EXPECT_EQ(dialog->pos(), QPoint(area.left, area.top));
}

TEST_F(DirDialogWindowTest, FolderLabelsCanBeEditedOnlyWhenRenamingIsAllowed) {
    // Order matters: the pass with renaming off must come first, because the second pass renames
    // Case on disk.
    for (const bool allowed : {false, true}) {
        TfrmSelectFile dialog(at("Alpha"), false, QString(), false, FileAttribute::Normal, 0, 0, allowed);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return test::WorkShown(dialog); }));
        ComputerFolderModel& folders = *dialog.folders();
        EXPECT_EQ(bool(folders.flags(folders.indexOf(at("Alpha"))) & Qt::ItemIsEditable), allowed);
        EXPECT_EQ(dialog.ShellTreeView->editTriggers() != QAbstractItemView::NoEditTriggers, allowed);
        // The computer node and "/" are never editable, whatever the flag says.
        EXPECT_FALSE(folders.flags(folders.computer()) & Qt::ItemIsEditable);
        EXPECT_FALSE(folders.flags(folders.indexOf(QStringLiteral("/"))) & Qt::ItemIsEditable);
        // An edited label renames the folder, never over another one.
        const QModelIndex upper = folders.indexOf(at("Case"));
        // A sibling named "case" exists, so this rename is refused in both passes.
        EXPECT_FALSE(folders.setData(upper, QStringLiteral("case")));
        // With renaming allowed, the same index renames Case to Renamed. The disk checks that
        // follow confirm that only that folder moved.
        EXPECT_EQ(folders.setData(upper, QStringLiteral("Renamed")), allowed);
        EXPECT_EQ(QFileInfo(at("Renamed")).isDir(), allowed);
        EXPECT_EQ(QFileInfo(at("Case")).isDir(), !allowed);
        EXPECT_TRUE(QFileInfo(at("case")).isDir());
        if (allowed) {
            // The index keeps pointing at the folder under its new path.
            EXPECT_EQ(folders.folderPath(upper), at("Renamed"));
        }
    }
}

TEST_F(DirDialogWindowTest, ContextHelpShowsEachControlsTextAtItsTopLeftCorner) {
    const auto fixed = shown(at("Alpha"));
    const auto editable = shown(at("Alpha"), true);
    struct Case {
        TfrmSelectFile* dialog;
        QWidget* clicked;
        QString text;  // as the design words it, "\r" for a line break
    };
    // Each case pairs a dialog, the widget clicked in help mode and the expected text. The empty
    // last case expects no popup at all.
    const Case cases[] = {
        {fixed.get(), fixed->btnClose,
         QStringLiteral("Closes the dialog box without saving any changes you have made.")},
        {fixed.get(), fixed->btnOK, QStringLiteral("Closes the dialog box and saves any changes you have made.")},
        {fixed.get(), fixed->edPath, QStringLiteral("Current selected folder path.")},
        {editable.get(), editable->edPath,
         QStringLiteral("Current selected folder path.\r \rIf the user enters a folder path that does not "
                        "exist, \rthe \u00abBrowse for Folder\u00bb dialog creates it.")},
        {fixed.get(), fixed->ShellTreeView->viewport(),
         QStringLiteral("Click the plus sign (+) next or double click on any folder to display more "
                        "choices.\r\rIf you want to view other information,\rclick right mouse button.")},
        {fixed.get(), fixed->FileListBox->viewport(),
         QStringLiteral("List the files in selected directory.\r\rIf you want to view other "
                        "information,\rdouble click left mouse button.")},
        {fixed.get(), fixed->FilterComboBox, QStringLiteral("List the types of the files to display.")},
        {fixed.get(), fixed->BevelForm, QString()},  // no help of its own, nor a parent's
    };
    // Each case enters What's This mode through the caption's help button before clicking.
    for (const Case& c : cases) {
        // The caption's "?" button, then a click on the control.
        c.dialog->captionBar()->helpButton()->click();
        ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
        QTest::mouseClick(c.clicked, Qt::LeftButton, {}, QPoint(5, 5));
        QWidget* popup = VisiblePopup();
        EXPECT_TRUE(c.dialog->isVisible());  // the click asked for help and did nothing else
        // Nothing popped up to end help mode, so the test leaves it by hand before the next case.
        if (c.text.isEmpty()) {
            EXPECT_FALSE(popup) << c.clicked->metaObject()->className();
            QWhatsThis::leaveWhatsThisMode();
            continue;
        }
        ASSERT_TRUE(popup) << c.text.toStdString();
        // The expected text is split into paragraphs, and the lines the popup drew are regrouped
        // against them. The comparison therefore ignores where the popup wrapped.
        const QStringList paragraphs = Paragraphs(c.text);
        EXPECT_EQ(JoinWrapped(LinesDrawnBy(*popup), paragraphs).join(u" | ").toStdString(),
                  paragraphs.join(u" | ").toStdString());
        QWhatsThis::hideText();
        // Waits for the popup to close, so that the next case cannot find this one.
        EXPECT_TRUE(QTest::qWaitFor([] { return VisiblePopup() == nullptr; }));
    }
    EXPECT_TRUE(HelpText(8).isEmpty());

    // The popup opens at the top-left corner of the control that owns the help,
    // also when it was asked on the tree's inner area.
    fixed->captionBar()->helpButton()->click();
    // The click lands at (30, 10), not at the corner, yet the popup must sit at the button's
    // top-left.
    QTest::mouseClick(fixed->btnClose, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(HelpPopupPos(), fixed->btnClose->mapToGlobal(QPoint(0, 0)));
    QWhatsThis::hideText();
    // A WhatsThis event is sent straight to the viewport. The popup must still open at the tree
    // view's corner, not at the viewport's.
    QHelpEvent help(QEvent::WhatsThis, QPoint(5, 5), fixed->ShellTreeView->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(fixed->ShellTreeView->viewport(), &help);
    EXPECT_EQ(HelpPopupPos(), fixed->ShellTreeView->mapToGlobal(QPoint(0, 0)));
    QWhatsThis::hideText();
}

TEST_F(DirDialogWindowTest, F1TheCaptionsDoubleClickAndTheAboutItemReachTheAboutProcedure) {
    int abouts = 0;
    // Counts calls of the About procedure in place of a real window.
    shared.AboutProc = [&abouts] { ++abouts; };
    std::vector<int> commands;
    // Records every system command the application sees and returns true only for the About
    // command.
    Application::instance()->setMessageHandler([&commands](QObject*, const SystemCommandEvent& command) {
        commands.push_back(command.commandId());
        return command.commandId() == AboutCommandId;
    });
    const auto dialog = shown(at("Alpha"));
    EXPECT_EQ(dialog->systemMenu().texts(),
              QStringList({"&Move", "&Size", "&Close", "-", QString::fromLatin1(AboutItemText)}));
    dialog->edPath->setFocus();
    QTest::keyClick(dialog->edPath, Qt::Key_F1);
    EXPECT_TRUE(QTest::qWaitFor([&abouts] { return abouts == 1; }));
    const QRect before = dialog->geometry();
    // A caption double-click also calls About and must leave the geometry unchanged, so the window
    // is neither maximised nor restored.
    QTest::mouseDClick(dialog->captionBar(), Qt::LeftButton, {}, QPoint(60, 8));
    EXPECT_EQ(abouts, 2);
    EXPECT_EQ(dialog->geometry(), before);
    // Only this explicit About command may reach the handler. F1 and the double-click must record
    // nothing.
    dialog->sendSystemCommand(AboutCommandId);
    // Removed before the end of the test, because the handler captures the local vector by
    // reference.
    Application::instance()->setMessageHandler(nullptr);
    EXPECT_EQ(commands, std::vector<int>{AboutCommandId});
    // The About command must not close the dialog.
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(DirDialogWindowTest, ARightClickSelectsTheFolderAndOffersTheFileManagerAndProperties) {
    const auto dialog = shown(at("Alpha/Beta"));
    const QModelIndex alpha = dialog->folders()->indexOf(at("Alpha"));
    QTreeView* tree = dialog->ShellTreeView;
    tree->scrollTo(alpha);
    const QPoint where = tree->visualRect(alpha).center();
    QStringList offered;
    // Queued before the menu opens, this runs inside the menu's own loop. It waits for the popup,
    // records the texts of its enabled actions, then closes it.
    QTimer::singleShot(0, [&offered] {
        ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (QAction* action : menu->actions())
            if (action->isEnabled()) offered << action->text();
        menu->close();
    });
    // The right press comes first, so that the folder is selected before the menu event arrives.
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, where);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, where, tree->viewport()->mapToGlobal(where));
    QApplication::sendEvent(tree->viewport(), &menuEvent);
    // Let go of the button: a press left held would turn later clicks into drags.
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, where);
    EXPECT_EQ(offered, QStringList({"Open in the file manager", "Properties"}));
    // The right-click has made Alpha current, both in the path edit and in CurrentNode.
    EXPECT_EQ(dialog->edPath->text(), at("Alpha/"));
    EXPECT_EQ(QModelIndex(dialog->CurrentNode), alpha);
}

// Finds the visible top-level window named FileProperties, or null.
QWidget* PropertiesWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FileProperties") && w->isVisible()) return w;
    return nullptr;
}

TEST_F(DirDialogWindowTest, ADoubleClickOnAFileShowsItsPropertiesOverTheModalDialog) {
    QPointer<QWidget> leftOpen;
    QString directory = at("Alpha");
    // Run modally, as the main window runs it; clicks and keys go through the
    // window system, which holds back input meant for a window under a modal one.
    run(directory, false, [&leftOpen](TfrmSelectFile& dialog) {
        tFileListBox* list = dialog.FileListBox;
        ASSERT_GT(list->count(), 0);
        const QPoint first = list->visualItemRect(list->item(0)).center();
        const auto showProperties = [&] {
            // Both clicks go through the window handle at the first item's centre, mapped into
            // dialog coordinates.
            QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, list->viewport()->mapTo(&dialog, first));
            QTest::mouseDClick(dialog.windowHandle(), Qt::LeftButton, {}, list->viewport()->mapTo(&dialog, first));
            return QTest::qWaitFor([] { return PropertiesWindow() != nullptr; });
        };
        ASSERT_TRUE(showProperties());
        QWidget* properties = PropertiesWindow();
        bool named = false;
        // One of the window's labels must show the clicked file's name.
        for (QLabel* label : properties->findChildren<QLabel*>()) named |= label->text() == list->item(0)->text();
        EXPECT_TRUE(named);
        QPushButton* close = nullptr;
        for (QPushButton* button : properties->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Close")) close = button;
        ASSERT_TRUE(close);
        // Closing goes through the window system as well, on the Close button's centre.
        QTest::mouseClick(properties->windowHandle(), Qt::LeftButton, {},
                          close->mapTo(properties, close->rect().center()));
        EXPECT_TRUE(QTest::qWaitFor([] { return PropertiesWindow() == nullptr; }));

        // Esc closes the properties window, not the dialog under it.
        ASSERT_TRUE(showProperties());
        QTest::keyClick(PropertiesWindow()->windowHandle(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([] { return PropertiesWindow() == nullptr; }));
        EXPECT_TRUE(dialog.isVisible());

        // One left open goes with the dialog.
        ASSERT_TRUE(showProperties());
        leftOpen = PropertiesWindow();
        dialog.reject();
    });
    // The QPointer becomes null once the properties window is deleted along with the dialog.
    EXPECT_TRUE(QTest::qWaitFor([&leftOpen] { return leftOpen.isNull(); }));
    // Deleting a null pointer does nothing. After a timeout, this removes the window so that it
    // does not outlive the test.
    delete leftOpen;
}

TEST_F(DirDialogWindowTest, FileTypeIconsLeaveTheProgramsIconThemeAndStandardIconsAlone) {
    const auto picture = [](const QIcon& icon, int size) {
        return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    // Records the icon theme, its search paths and two standard icons, so they can be compared
    // after the file types are looked up.
    const QString theme = QIcon::themeName();
    const QStringList paths = QIcon::themeSearchPaths();
    QStyle* style = QApplication::style();
    const QImage question = picture(style->standardIcon(QStyle::SP_MessageBoxQuestion), 32);
    const QImage ok = picture(style->standardIcon(QStyle::SP_DialogOkButton), 16);

    // Alpha now holds four files: one.pas, two.txt, page.html and logo.png.
    test::WriteFile(tree / "Alpha/page.html", "x");
    test::WriteFile(tree / "Alpha/logo.png", "x");
    const auto dialog = shown(at("Alpha"));
    (void)dialog->FileListBox->viewport()->grab();  // drawing the items looks their types up
    // At least four file infos must have been made, which proves the type lookup actually ran.
    ASSERT_GE(dialog->FileListBox->madeFileInfos(), 4);

    EXPECT_EQ(QIcon::themeName(), theme);
    EXPECT_EQ(QIcon::themeSearchPaths(), paths);
    EXPECT_EQ(picture(style->standardIcon(QStyle::SP_MessageBoxQuestion), 32), question);
    EXPECT_EQ(picture(style->standardIcon(QStyle::SP_DialogOkButton), 16), ok);
    // The types' icons are still their own, at both sizes shown.
    tFileListBox* list = dialog->FileListBox;
    std::map<QString, QImage> small;
    for (int i = 0; i < list->count(); ++i) {
        // Each file must have a 32 px icon, and its 16 px picture is kept by name.
        EXPECT_FALSE(picture(list->fileInfo(i).icon, 32).isNull()) << list->item(i)->text().toStdString();
        small[list->item(i)->text()] = picture(list->fileInfo(i).icon, 16);
    }
    ASSERT_EQ(small.size(), 4u);
    // The three types must differ pairwise at 16 px, so none of them fell back to a shared icon.
    EXPECT_NE(small[QStringLiteral("logo.png")], small[QStringLiteral("two.txt")]);
    EXPECT_NE(small[QStringLiteral("page.html")], small[QStringLiteral("two.txt")]);
    EXPECT_NE(small[QStringLiteral("logo.png")], small[QStringLiteral("page.html")]);
}

TEST_F(DirDialogWindowTest, ControlsShowTheCursorsOfTheCursorSet) {
    KavoCursor cursors;
    const CursorTable& table = CursorTable::instance();
    auto dialog =
        std::make_unique<TfrmSelectFile>(at("Alpha"), false, QString(), false, FileAttribute::Normal, 0, 0, false);
    EXPECT_EQ(dialog->cursor().shape(), table.cursor(3).shape());  // animated wait while it loads
    dialog->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::WorkShown(*dialog); }));
    // Each control is paired with the number of the cursor it must show from the table.
    const std::pair<QWidget*, int> expected[] = {
        {dialog.get(), 1},     {dialog->pnlGeneralPanel, 1},     {dialog->FileListBox, 1},    {dialog->pnlButton, 1},
        {dialog->edPath, 1},   {dialog->ShellTreeView, 2},       {dialog->FilterComboBox, 2}, {dialog->btnOK, 2},
        {dialog->btnClose, 2}, {dialog->Splitter->handle(1), 5},
    };
    for (const auto& [control, number] : expected)
        EXPECT_TRUE(control->cursor() == table.cursor(number)) << control->metaObject()->className() << " " << number;
    // The dialog's cursor must differ from number 2, so the comparisons above can tell cursors
    // apart.
    EXPECT_FALSE(dialog->cursor() == table.cursor(2));
}

// F1 in the dialog opens About; a click on its home-page line meets no
// opener and the failure box, Enter answers it, Esc closes About. Nothing
// more may open: the dialog's one F1 must not reach it a second time.
TEST_F(DirDialogWindowTest, OneF1OpensOneAboutWindowWhateverHappensInIt) {
    KavoCursor cursors;
    // Saved so it can be restored at the end, since CurrentTiming is shared by every About window.
    const KavoAbout::Timing savedTiming = KavoAbout::CurrentTiming();
    // Replaces the About window's timing with fixed values and a wait that only processes events.
    KavoAbout::CurrentTiming() = {[] { return 3; }, [](int) { QCoreApplication::processEvents(); },
                                  [] { return 1000.0; }};
    // The opener always fails, so a click on the link meets the failure box.
    const UrlOpener savedOpener = SetUrlOpener([](const QUrl&) { return false; });
    int abouts = 0;
    // Counts the calls and shows the real About window.
    shared.AboutProc = [&abouts] {
        ++abouts;
        ShowAboutWindow(QStringLiteral("3.0"), QStringLiteral("2001-2009"));
    };
    const auto dialog = shown(at("Alpha"));
    // Each action runs from a timer of its own: the boxes it opens run loops
    // of their own, inside which the script must go on.
    int step = 0;
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* about = qobject_cast<TfrmAbout*>(modal);
        auto* box = qobject_cast<QMessageBox*>(modal);
        QPointer<QWidget> target = modal;
        if (step == 0 && about && about->isVisible()) {
            step = 1;
            // The QPointer drops the click if the label went away before the queued action ran.
            QTimer::singleShot(0, [link = QPointer<QWidget>(about->lblCopyright)] {
                if (!link) return;
                // A press then a release at (3, 3), sent straight to the label.
                test::SendMouse(link, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton);
                test::SendMouse(link, QEvent::MouseButtonRelease, QPoint(3, 3), Qt::NoButton);
            });
        } else if (step == 1 && box) {
            step = 2;
            QTimer::singleShot(0, [target] {
                if (target) QTest::keyClick(target, Qt::Key_Return);
            });
        } else if (step == 2 && about) {
            step = 3;
            QTimer::singleShot(0, [target] {
                if (target) QTest::keyClick(target, Qt::Key_Escape);
            });
        } else if (step == 3 && about && about->isVisible()) {
            step = 4;  // a second window: closed, so that the test ends
            QTimer::singleShot(0, [target] {
                if (target) QTest::keyClick(target, Qt::Key_Escape);
            });
        }
    });
    script.start(5);
    QTest::keyClick(dialog->focusWidget(), Qt::Key_F1);
    // Waits until the Esc step has run and no modal window remains.
    EXPECT_TRUE(QTest::qWaitFor([&step] { return step >= 3 && !QApplication::activeModalWidget(); }));
    // Lets pending events run once more before the script stops.
    QCoreApplication::processEvents();
    script.stop();
    // Step 3 means no second About window appeared, and the count confirms that About ran exactly
    // once.
    EXPECT_EQ(step, 3);
    EXPECT_EQ(abouts, 1);
    // Restores the URL opener and the timing for later tests.
    SetUrlOpener(savedOpener);
    KavoAbout::CurrentTiming() = savedTiming;
}

// A screen reader can name every control and say what it is for: the
// dialog's, with a read-only and with an editable path, and its properties window's.
TEST_F(DirDialogWindowTest, EveryControlHasANameAndADescriptionForAScreenReader) {
    for (const bool editable : {false, true}) {
        const auto dialog = shown(at("Alpha"), editable);
        // UnnamedControls returns an empty string when every control has a name and a description.
        EXPECT_EQ(test::UnnamedControls(dialog.get()), "") << "editable " << editable;
        // The edit's description is its help text (3 read-only, 4 editable) with whitespace
        // collapsed, so the "\r" breaks disappear.
        EXPECT_EQ(dialog->edPath->accessibleDescription(), HelpText(editable ? 4 : 3).simplified());
    }
    // Opens the properties window directly, without the dialog.
    ShowFileProperties(at("Alpha/one.pas"));
    QWidget* properties = PropertiesWindow();
    ASSERT_TRUE(properties);
    EXPECT_EQ(test::UnnamedControls(properties), "");
    // Closes it and waits, so that no window is left for the following tests.
    properties->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return PropertiesWindow() == nullptr; }));
}

// Without a mouse: the keyboard starts in the tree on the start folder,
// arrows and type-ahead move at once, Enter is OK and Esc is Close.
TEST_F(DirDialogWindowTest, TheKeyboardStartsInTheTreeWhereEnterIsOkAndEscIsClose) {
    QString directory = at("Alpha");
    const bool confirmed = run(directory, false, [this](TfrmSelectFile& dialog) {
        // Keyboard focus starts in the tree, on the start folder.
        EXPECT_EQ(dialog.focusWidget(), dialog.ShellTreeView);
        EXPECT_EQ(dialog.ShellTreeView->currentIndex(), dialog.folders()->indexOf(at("Alpha")));
        QWindow* window = dialog.windowHandle();
        QTest::keyClick(window, Qt::Key_Down);
        // Down from Alpha reaches Case, the next folder shown, and the edit gets a trailing slash.
        EXPECT_EQ(dialog.edPath->text(), at("Case/"));
        for (const char letter : {'a', 'l', 'p'}) QTest::keyClick(window, letter);
        EXPECT_EQ(dialog.edPath->text(), at("Alpha/"));
        // Right expands Alpha, and Down then enters its child Beta.
        QTest::keyClick(window, Qt::Key_Right);
        QTest::keyClick(window, Qt::Key_Down);
        EXPECT_EQ(dialog.edPath->text(), at("Alpha/Beta/"));
        // Return confirms the dialog: run returns true and the chosen path, with its trailing
        // slash, is written back to directory.
        QTest::keyClick(window, Qt::Key_Return);
    });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(directory, at("Alpha/Beta/"));

    // A second run ended by Esc returns false.
    EXPECT_FALSE(
        run(directory, false, [](TfrmSelectFile& dialog) { QTest::keyClick(dialog.windowHandle(), Qt::Key_Escape); }));
}

}  // namespace
}  // namespace quorvex
