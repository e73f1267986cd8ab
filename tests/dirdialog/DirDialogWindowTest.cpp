#include "dirdialog/KavoSelectDirFiles.h"

#include "DirDialogFixture.h"
#include "GuiTestSupport.h"
#include "common/KavoUnit.h"
#include "platform/Application.h"
#include "platform/FilterComboBox.h"
#include "platform/ShadowLabel.h"
#include "presentation/KavoBitBtn.h"
#include "presentation/KavoCursor.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QWhatsThis>

namespace quorvex {
namespace {

using test::WaitUntil;

class DirDialogWindowTest : public test::DirDialogFixture {};

QWidget* VisiblePopup() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Popup) return w;
    return nullptr;
}

TEST_F(DirDialogWindowTest, ThePathEditIsReadOnlyOrEditableAsAsked) {
    const auto fixed = shown(at("Alpha"), false);
    EXPECT_TRUE(fixed->edPath->isReadOnly());
    EXPECT_EQ(fixed->edPath->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(TfrmSelectFile::HelpContextOf(fixed->edPath), 3);

    const auto editable = shown(at("Alpha"), true);
    EXPECT_FALSE(editable->edPath->isReadOnly());
    EXPECT_EQ(editable->edPath->palette().color(QPalette::Base), editable->palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(TfrmSelectFile::HelpContextOf(editable->edPath), 4);
    // No control takes part in the Tab order.
    for (QWidget* control : editable->findChildren<QWidget*>())
        EXPECT_FALSE(control->focusPolicy() & Qt::TabFocus) << control->metaObject()->className();
}

TEST_F(DirDialogWindowTest, APathWiderThanTheEditBecomesItsHint) {
    const auto dialog = shown(at("Alpha/Beta/Gamma"));
    dialog->resize(dialog->minimumSize());
    EXPECT_TRUE(WaitUntil([&] { return !dialog->edPath->toolTip().isEmpty(); }));
    EXPECT_EQ(dialog->edPath->toolTip(), QStringLiteral(" ") + at("Alpha/Beta/Gamma/") + QStringLiteral(" |"));
    EXPECT_EQ(dialog->edPath->cursorPosition(), dialog->edPath->text().size());
    dialog->resize(1000, 400);
    EXPECT_TRUE(WaitUntil([&] { return dialog->edPath->toolTip().isEmpty(); }));
}

TEST_F(DirDialogWindowTest, ResizingWidensTheTreeAndMovingOffTheScreenEndsOnIt) {
    const auto dialog = shown(at("Alpha"));
    const int right = dialog->pnlRight->width();
    const int left = dialog->pnlLeft->width();
    EXPECT_EQ(right, 166);
    dialog->resize(dialog->width() + 100, dialog->height());
    EXPECT_TRUE(WaitUntil([&] { return dialog->pnlLeft->width() == left + 100; }));
    EXPECT_EQ(dialog->pnlRight->width(), right);
    EXPECT_GE(dialog->pnlLeft->minimumWidth(), 66);
    EXPECT_GE(dialog->pnlRight->minimumWidth(), 66);

    // Dragged by its caption partly off the left and top, it comes back onto the work area.
    const WorkArea area = PrimaryWorkArea();
    const QPoint grab(80, 8);
    test::Drag(dialog->captionBar(), grab, grab - QPoint(dialog->x() - area.left + 40, dialog->y() - area.top + 30));
    EXPECT_EQ(dialog->pos(), QPoint(area.left, area.top));
}

TEST_F(DirDialogWindowTest, FolderLabelsCanBeEditedOnlyWhenRenamingIsAllowed) {
    for (const bool allowed : {false, true}) {
        TfrmSelectFile dialog(at("Alpha"), false, QString(), false, FileAttribute::Normal, 0, 0, allowed);
        dialog.show();
        ASSERT_TRUE(WaitUntil([&] { return test::WorkShown(dialog); }));
        const ComputerFolderModel& folders = *dialog.folders();
        EXPECT_EQ(bool(folders.flags(folders.indexOf(at("Alpha"))) & Qt::ItemIsEditable), allowed);
        EXPECT_EQ(dialog.ShellTreeView->editTriggers() != QAbstractItemView::NoEditTriggers, allowed);
        EXPECT_FALSE(folders.flags(folders.computer()) & Qt::ItemIsEditable);
        EXPECT_FALSE(folders.flags(folders.indexOf(QStringLiteral("/"))) & Qt::ItemIsEditable);
    }
}

TEST_F(DirDialogWindowTest, ContextHelpShowsEachControlsTextAtItsTopLeftCorner) {
    const auto dialog = shown(at("Alpha"));
    struct Case {
        QWidget* clicked;
        int context;
    };
    const Case cases[] = {
        {dialog->btnClose, 1},
        {dialog->btnOK, 2},
        {dialog->edPath, 3},
        {dialog->ShellTreeView->viewport(), 5},
        {dialog->FileListBox->viewport(), 6},
        {dialog->FilterComboBox, 7},
        {dialog->BevelForm, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TfrmSelectFile::HelpContextOf(c.clicked), c.context);
    EXPECT_TRUE(HelpText(1).startsWith(QStringLiteral("Closes the dialog box without")));
    EXPECT_TRUE(HelpText(8).isEmpty());

    // The caption's "?" button, then a click on the Close button.
    dialog->captionBar()->helpButton()->click();
    ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
    QTest::mouseClick(dialog->btnClose, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(HelpPopupPos(), dialog->btnClose->mapToGlobal(QPoint(0, 0)));
    EXPECT_TRUE(WaitUntil([] { return VisiblePopup() != nullptr; }));
    EXPECT_TRUE(dialog->isVisible());  // the click asked for help and closed nothing
    QWhatsThis::hideText();
    QWhatsThis::leaveWhatsThisMode();

    // Help asked on the tree's inner area belongs to the tree.
    QHelpEvent help(QEvent::WhatsThis, QPoint(5, 5), dialog->ShellTreeView->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(dialog->ShellTreeView->viewport(), &help);
    EXPECT_EQ(HelpPopupPos(), dialog->ShellTreeView->mapToGlobal(QPoint(0, 0)));
    QWhatsThis::hideText();
}

TEST_F(DirDialogWindowTest, F1TheCaptionsDoubleClickAndTheAboutItemReachTheAboutProcedure) {
    int abouts = 0;
    shared.AboutProc = [&abouts] { ++abouts; };
    std::vector<int> commands;
    Application::instance()->setMessageHandler([&commands](QObject*, const SystemCommandEvent& command) {
        commands.push_back(command.commandId());
        return command.commandId() == AboutCommandId;
    });
    const auto dialog = shown(at("Alpha"));
    EXPECT_EQ(dialog->systemMenu().texts(),
              QStringList({"&Move", "&Size", "&Close", "-", QString::fromLatin1(AboutItemText)}));
    dialog->edPath->setFocus();
    QTest::keyClick(dialog->edPath, Qt::Key_F1);
    EXPECT_EQ(abouts, 1);
    const QRect before = dialog->geometry();
    QTest::mouseDClick(dialog->captionBar(), Qt::LeftButton, {}, QPoint(60, 8));
    EXPECT_EQ(abouts, 2);
    EXPECT_EQ(dialog->geometry(), before);
    dialog->sendSystemCommand(AboutCommandId);
    Application::instance()->setMessageHandler(nullptr);
    EXPECT_EQ(commands, std::vector<int>{AboutCommandId});
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(DirDialogWindowTest, ARightClickSelectsTheFolderAndOffersTheFileManagerAndProperties) {
    const auto dialog = shown(at("Alpha/Beta"));
    const QModelIndex alpha = dialog->folders()->indexOf(at("Alpha"));
    QTreeView* tree = dialog->ShellTreeView;
    tree->scrollTo(alpha);
    const QPoint where = tree->visualRect(alpha).center();
    QStringList offered;
    QTimer::singleShot(0, [&offered] {
        ASSERT_TRUE(WaitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (QAction* action : menu->actions())
            if (action->isEnabled()) offered << action->text();
        menu->close();
    });
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, where);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, where, tree->viewport()->mapToGlobal(where));
    QApplication::sendEvent(tree->viewport(), &menuEvent);
    EXPECT_EQ(offered, QStringList({"Open in the file manager", "Properties"}));
    EXPECT_EQ(dialog->edPath->text(), at("Alpha/"));
    EXPECT_EQ(QModelIndex(dialog->CurrentNode), alpha);
}

TEST_F(DirDialogWindowTest, ADoubleClickOnAFileShowsItsProperties) {
    const auto dialog = shown(at("Alpha"));
    tFileListBox* list = dialog->FileListBox;
    ASSERT_GT(list->count(), 0);
    // A double click as the window system delivers it: press, release, then the double click.
    const QPoint first = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first);
    QWidget* properties = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("FileProperties") && w->isVisible()) properties = w;
        return properties != nullptr;
    }));
    bool named = false;
    for (QLabel* label : properties->findChildren<QLabel*>()) named |= label->text() == list->item(0)->text();
    EXPECT_TRUE(named);
    properties->close();
}

TEST_F(DirDialogWindowTest, ControlsShowTheCursorsOfTheCursorSet) {
    KavoCursor cursors;
    const CursorTable& table = CursorTable::instance();
    auto dialog =
        std::make_unique<TfrmSelectFile>(at("Alpha"), false, QString(), false, FileAttribute::Normal, 0, 0, false);
    EXPECT_EQ(dialog->cursor().shape(), table.cursor(3).shape());  // animated wait while it loads
    dialog->show();
    ASSERT_TRUE(WaitUntil([&] { return test::WorkShown(*dialog); }));
    const std::pair<QWidget*, int> expected[] = {
        {dialog.get(), 1},     {dialog->pnlGeneralPanel, 1},     {dialog->FileListBox, 1},    {dialog->pnlButton, 1},
        {dialog->edPath, 1},   {dialog->ShellTreeView, 2},       {dialog->FilterComboBox, 2}, {dialog->btnOK, 2},
        {dialog->btnClose, 2}, {dialog->Splitter->handle(1), 5},
    };
    for (const auto& [control, number] : expected)
        EXPECT_TRUE(control->cursor() == table.cursor(number)) << control->metaObject()->className() << " " << number;
    EXPECT_FALSE(dialog->cursor() == table.cursor(2));
}

}  // namespace
}  // namespace quorvex
