#include "app/uQuorvex.h"

#include "MainWindowFixture.h"
#include "dirdialog/KavoSelectDirFiles.h"
#include "platform/widgets/ShadowLabel.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCompleter>
#include <QEnterEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QStyle>
#include <QTreeView>

#include <filesystem>

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using test::MainWindowTest;
using test::WriteFile;

TEST_F(MainWindowTest, DropsSetTheSourceOrTheTargetExceptWhileARunWorks) {
    Show();
    const std::string file = dir / "picture.gif";
    WriteFile(file, std::string(1234567, 'x'));
    fs::create_directory(dir / "units");

    EXPECT_TRUE(Drop(file));
    EXPECT_EQ(form->edSource->text(), QString::fromStdString(file));
    EXPECT_EQ(shared.Conversion.SourceFile, file);
    EXPECT_EQ(shared.Conversion.SourceSize, 1234567);
    EXPECT_EQ(form->lblTotal->text(), SourceSizeText(1234567));
    EXPECT_TRUE(form->pnlTotal->isVisible());
    EXPECT_TRUE(Drop(dir / "units"));
    EXPECT_EQ(form->edTarget->text(), QString::fromStdString(dir / "units/"));
    EXPECT_EQ(shared.Conversion.TargetDir, dir / "units/");

    // Only one local path at a time.
    EXPECT_FALSE(Drop({QUrl::fromLocalFile(QString::fromStdString(file)), QUrl::fromLocalFile("/tmp")}));
    EXPECT_FALSE(Drop({QUrl("https://example.org/logo.png")}));
    EXPECT_FALSE(Drop(QList<QUrl>{}));

    QTest::keyClicks(form->edUnit, "Picture");
    bool refused = false;
    Go([&] { refused = !Drop(dir.path()) && !Drop(file); });
    EXPECT_TRUE(refused);
    EXPECT_EQ(shared.Conversion.TargetDir, dir / "units/");
    EXPECT_TRUE(fs::exists(dir / "units/Picture.pas"));
}

// Taken as a move, a drop would let the file manager delete what was dropped.
TEST_F(MainWindowTest, ADropIsTakenAsACopyOrALinkNeverAsAMove) {
    Show();
    const std::string file = dir / "logo.bin";
    WriteFile(file, "logo");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    const struct {
        const char* offer;
        Qt::DropActions actions;
        Qt::KeyboardModifiers modifiers;  // Shift makes the source propose a move
        Qt::DropAction taken;             // IgnoreAction: refused
    } cases[] = {
        {"move or copy, move proposed", Qt::MoveAction | Qt::CopyAction, Qt::ShiftModifier, Qt::CopyAction},
        {"move or copy", Qt::MoveAction | Qt::CopyAction, Qt::NoModifier, Qt::CopyAction},
        {"move or link", Qt::MoveAction | Qt::LinkAction, Qt::NoModifier, Qt::LinkAction},
        {"copy", Qt::CopyAction, Qt::NoModifier, Qt::CopyAction},
        {"move only", Qt::MoveAction, Qt::NoModifier, Qt::IgnoreAction},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offer);
        shared.Conversion.SourceFile.clear();
        const QPoint at = form->rect().center();
        QDragEnterEvent enter(at, c.actions, &data, Qt::LeftButton, c.modifiers);
        QApplication::sendEvent(form, &enter);
        QDropEvent drop(QPointF(at), c.actions, &data, Qt::LeftButton, c.modifiers);
        QApplication::sendEvent(form, &drop);
        if (c.taken == Qt::IgnoreAction) {
            EXPECT_FALSE(enter.isAccepted());
            EXPECT_FALSE(drop.isAccepted());
            EXPECT_EQ(shared.Conversion.SourceFile, "");
            continue;
        }
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_EQ(enter.dropAction(), c.taken);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(drop.dropAction(), c.taken);
        EXPECT_EQ(shared.Conversion.SourceFile, file);
    }
    QDragEnterEvent proposal(QPoint(), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(proposal.proposedAction(), Qt::MoveAction) << "the first case must propose a move";
}

// A click as the window system delivers it: through the window, where an
// open popup would take it first.
void ClickThroughTheWindow(QWidget* control) {
    QWindow* window = control->window()->windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      control->mapTo(control->window(), control->rect().center()));
}

// Typing a path brings up the dialog's completion list; Enter chooses the file
// and must not leave the list behind to swallow the next click.
TEST_F(MainWindowTest, AfterAPathTypedIntoTheOpenDialogTheNextClickActs) {
    Show();
    const std::string source = dir / "typed.bin";
    WriteFile(source, "typed");
    bool completionShown = false;
    test::WhenModalUp<QFileDialog>([&](QFileDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        // As a user sees it before typing: the folder's files listed.
        auto* files = dialog.findChild<QFileSystemModel*>();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return files->rowCount(files->index(dialog.directory().path())) > 0; }, 5000));
        QTest::keyClicks(name, QString::fromStdString(source), Qt::NoModifier, 5);  // as fast as a quick typist
        completionShown = QTest::qWaitFor([&] { return name->completer()->popup()->isVisible(); }, 5000);
        QTest::keyClick(name, Qt::Key_Return);
        if (dialog.isVisible()) {
            ADD_FAILURE() << "Enter left the dialog open";
            dialog.reject();
        }
    });
    QTest::mouseClick(form->btnSource, Qt::LeftButton);
    ASSERT_TRUE(completionShown);
    EXPECT_EQ(form->edSource->text(), QString::fromStdString(source));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    bool opened = false;
    test::WhenModalUp<TfrmSelectFile>([&](TfrmSelectFile& dialog) {
        opened = true;
        dialog.reject();
    });
    ClickThroughTheWindow(form->btnTarget);
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened; }, 3000));
}

// Qt's widths fit "128.88 GB" and "10/29/81 02:02PM": a size in KiB, a type
// such as "PNG image" or a date with its year was cut ("21....KiB"), while
// the view kept an empty strip at its right. The list of places kept the
// width Qt stored for it, that of a dialog made and never shown among them.
TEST_F(MainWindowTest, TheOpenDialogsColumnsShowTheirTextsWholeAndFillTheView) {
    // A place whose name is wider than the narrowest list of places.
    const std::string place = dir / "a place with a name of some length";
    fs::create_directory(place);
    WriteFile(qgetenv("XDG_CONFIG_HOME").toStdString() + "/QtProject.conf",
              "[FileDialog]\nsidebarWidth=30\nshortcuts=file:, file://" + place + "\n");
    Show();
    WriteFile(dir / "a-picture.png", std::string(22400, 'x'));
    WriteFile(dir / "notes.txt", "notes");
    fs::create_directory(dir / "folder");
    ASSERT_TRUE(Drop(dir / "notes.txt"));  // the dialog opens in its folder
    bool looked = false;
    test::WhenModalUp<QFileDialog>([&](QFileDialog& dialog) {
        looked = true;
        auto* view = dialog.findChild<QTreeView*>("treeView");
        auto* files = dialog.findChild<QFileSystemModel*>();
        if (!view || !files) return dialog.reject();
        const QModelIndex folder = files->index(QString::fromStdString(dir.path()));
        // The first text of the size, type or date columns that does not fit
        // between the item's margins; empty when all fit.
        const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        const auto firstCut = [&]() -> QString {
            for (int row = 0; row < files->rowCount(folder); ++row)
                for (int column = 1; column < view->header()->count(); ++column) {
                    const QModelIndex item = files->index(row, column, folder);
                    const QString text = item.data().toString();
                    if (view->visualRect(item).width() < view->fontMetrics().horizontalAdvance(text) + margins)
                        return text;
                }
            return {};
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return files->rowCount(folder) == 4 && firstCut().isEmpty(); }, 5000))
            << firstCut().toStdString();
        EXPECT_GE(view->header()->length(), view->viewport()->width());
        auto* places = dialog.findChild<QListView*>("sidebar");
        ASSERT_NE(places, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return places->viewport()->width() >= places->sizeHintForColumn(0); }, 2000))
            << places->viewport()->width() << " < " << places->sizeHintForColumn(0);
        dialog.reject();
    });
    QTest::mouseClick(form->btnSource, Qt::LeftButton);
    EXPECT_TRUE(looked);
}

// The pointer rests where the target button appears as the window maps. The
// window system's order then is: the window's Enter at that point (no move
// before it), the press, the release; the application learns the pointer's
// place only from them. The first click opens the dialog.
TEST_F(MainWindowTest, TheFirstClickOnAButtonUnderAPointerAtRestActs) {
    Show();
    QWindow* window = form->windowHandle();
    // Where an earlier test left the pointer is nothing to this one: the
    // application's last known place is first put off the window, as in a
    // fresh process, whose first press then carries the first place.
    QTest::mouseMove(window, QPoint(-40, -40));
    const QPoint onTarget = form->btnTarget->mapTo(form, form->btnTarget->rect().center());
    QEnterEvent enter(onTarget, onTarget, window->mapToGlobal(onTarget));
    QCoreApplication::sendEvent(window, &enter);
    EXPECT_TRUE(form->btnTarget->underMouse());  // the hover look

    bool opened = false;
    test::WhenModalUp<TfrmSelectFile>([&](TfrmSelectFile& dialog) {
        opened = true;
        dialog.reject();
    });
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, onTarget);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, onTarget);
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened; }, 3000));
}

}  // namespace
}  // namespace quorvex
