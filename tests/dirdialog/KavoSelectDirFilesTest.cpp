#include "dirdialog/KavoSelectDirFiles.h"

#include "DirDialogFixture.h"
#include "common/KavoUnit.h"
#include "ModalWindows.h"
#include "platform/application/Application.h"
#include "platform/system/FileNames.h"
#include "platform/widgets/FilterComboBox.h"
#include "platform/system/SettingsStore.h"
#include "presentation/KavoBitBtn.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <climits>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

using test::AnswerNextBoxWith;
using test::WorkShown;

class SelectDirFilesTest : public test::DirDialogFixture {};

QStringList Items(const QListWidget& list) {
    QStringList items;
    for (int i = 0; i < list.count(); ++i) items << list.item(i)->text();
    return items;
}

TEST_F(SelectDirFilesTest, TheWalkFindsTheStartFolderPartByPart) {
    const test::ScopedEnvironment environment({"HOME"});
    qputenv("HOME", QFile::encodeName(at("Alpha/Beta")));
    struct Case {
        const char* what;
        QString start;
        bool hidden;
        QString shown;  // the path edit after the walk; empty when the computer is chosen
    };
    const Case cases[] = {
        {"exact names", at("Alpha/Beta"), false, at("Alpha/Beta/")},
        {"names in another case", at("ALPHA/bEtA/gamma"), false, at("Alpha/Beta/Gamma/")},
        {"the exact name before one in another case", at("case"), false, at("case/")},
        {"the exact name before one in another case, again", at("Case"), false, at("Case/")},
        {"an unmatched part is skipped", at("NoSuch/Alpha"), false, at("Alpha/")},
        {"blanks around the path", QStringLiteral("  ") + at("Alpha") + QStringLiteral(" \t"), false, at("Alpha/")},
        {"a hidden folder is not listed", at(".secret/inner"), false, root() + QLatin1Char('/')},
        {"a hidden folder when asked for", at(".secret/inner"), true, at(".secret/inner/")},
        {"the file system itself", QStringLiteral("/"), false, QStringLiteral("/")},
        {"a relative path ends on the computer", QStringLiteral("Alpha/Beta"), false, QString()},
        // Nothing remembered, or a remembered folder since removed: the home folder, opened.
        {"no start folder", QString(), false, at("Alpha/Beta/")},
        {"a folder that is gone", at("Case/Gone"), false, at("Alpha/Beta/")},
        {"a folder that is gone, a part above it too", at("NoSuch/Gone"), false, at("Alpha/Beta/")},
    };
    for (const Case& c : cases) {
        const auto dialog = shown(c.start, false, c.hidden);
        EXPECT_EQ(dialog->edPath->text(), c.shown) << c.what;
        EXPECT_EQ(dialog->ShellTreeView->currentIndex(), QModelIndex(dialog->CurrentNode)) << c.what;
        EXPECT_EQ(dialog->folders()->data(dialog->CurrentNode, TreeNodeStateRole).toInt(), TreeNodeBold) << c.what;
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(dialog->folders()->isComputer(dialog->CurrentNode)) << c.what;
            EXPECT_EQ(dialog->FileListBox->count(), 0) << c.what;
        }
        if (c.shown == at("Alpha/Beta/") && c.start != at("Alpha/Beta")) {
            EXPECT_TRUE(dialog->ShellTreeView->isExpanded(dialog->CurrentNode)) << c.what;
        }
    }
}

// A chain of folders named "a", `levels` deep below `root`, made a level at a
// time through descriptors (its whole path soon passes what one call takes);
// as deep as the system's path limit lets its path be named.
QString DeepFolder(const std::string& root, int levels) {
    levels = std::min(levels, static_cast<int>((PATH_MAX - 1 - root.size()) / 2));
    int folder = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::string path = root;
    for (int level = 0; level < levels && folder >= 0; ++level) {
        ::mkdirat(folder, "a", 0755);
        const int next = ::openat(folder, "a", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
        path += "/a";
    }
    EXPECT_GE(folder, 0) << "the chain was not made";
    if (folder >= 0) ::close(folder);
    return QString::fromStdString(path);
}

// Removes such a chain from its deepest folder up, by path: a removal that
// walks down holds a descriptor per level, more than an ordinary user may
// have open, and gives up.
struct DeepFolderRemoval {
    std::string root;
    std::string deepest;
    ~DeepFolderRemoval() {
        for (std::string path = deepest; path.size() > root.size(); path.resize(path.size() - 2)) ::rmdir(path.c_str());
    }
};

int Depth(QModelIndex node) {
    int depth = 0;
    for (; node.isValid(); node = node.parent()) ++depth;
    return depth;
}

// The walk to a start folder 1,990 levels down, as a remembered target may be,
// takes a turn of the event loop per level: Esc that arrives on the way ends
// the dialog there, and the walk with it.
TEST_F(SelectDirFilesTest, EscOnTheWayToADeepStartFolderClosesTheDialogAtOnce) {
    const QString deep = DeepFolder(tree.path(), 1990);
    const DeepFolderRemoval removal{tree.path(), deep.toStdString()};
    ASSERT_GT(deep.size(), 3000) << "the temporary folder's path leaves too little room";
    {
        auto dialog =
            std::make_unique<TfrmSelectFile>(deep, false, QString(), false, FileAttribute::Normal, 0, 0, false);
        int deepest = 0;        // the deepest folder read so far
        int deepestAtEnd = -1;  // the same when the dialog ended
        QObject::connect(dialog->folders(), &QAbstractItemModel::rowsInserted, dialog.get(),
                         [&deepest, window = dialog.get()](const QModelIndex& folder) {
                             deepest = std::max(deepest, Depth(folder));
                             // Posted, as a key from the window system arrives: the walk is not waiting for it.
                             if (deepest == 100) {
                                 QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
                                 QCoreApplication::postEvent(
                                     focus, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                             }
                         });
        QObject::connect(dialog.get(), &QDialog::finished, [&] { deepestAtEnd = deepest; });
        // Waited for in an event loop that runs freely (qWaitFor rests between turns, and the walk takes thousands).
        QSignalSpy ended(dialog.get(), &QDialog::finished);
        dialog->show();
        EXPECT_TRUE(ended.wait(120000));
        // The folder that holds the start folder is the deepest one read on the way.
        EXPECT_LT(deepestAtEnd, deep.count(QLatin1Char('/')) + 1) << "Esc waited for the walk";
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        int turns = 0;
        QTimer::singleShot(0, [&turns] { QTimer::singleShot(0, [&turns] { ++turns; }); });
        EXPECT_TRUE(QTest::qWaitFor([&turns] { return turns == 1; }));
        EXPECT_EQ(deepest, deepestAtEnd) << "the walk went on after the dialog ended";
        EXPECT_FALSE(WorkShown(*dialog));
    }
    // Left alone, the walk gets there and the folder can be confirmed.
    auto dialog = std::make_unique<TfrmSelectFile>(deep, false, QString(), false, FileAttribute::Normal, 0, 0, false);
    QSignalSpy pageTurned(dialog->Notebook, &QStackedWidget::currentChanged);
    dialog->show();
    EXPECT_TRUE(pageTurned.wait(120000));
    EXPECT_TRUE(WorkShown(*dialog));
    EXPECT_EQ(dialog->edPath->text(), deep + QLatin1Char('/'));
    EXPECT_EQ(dialog->folders()->folderPath(dialog->ShellTreeView->currentIndex()), deep);
    QTest::keyClick(dialog->ShellTreeView, Qt::Key_Return);
    EXPECT_TRUE(dialog->Confirmed);
    EXPECT_EQ(dialog->WorkingDirectory, deep + QLatin1Char('/'));
}

// While it lives, mode bits hold for this process as for any user: run as
// root, whom they do not stop, the process acts as "nobody" (effective ids
// only, so that root comes back at its end).
class AsAnOrdinaryUser {
public:
    AsAnOrdinaryUser() {
        if (::geteuid() != 0) return;
        if (::setegid(kNobody) != 0) {
            failed_ = true;
            return;
        }
        if (::seteuid(kNobody) != 0) {
            failed_ = true;
            EXPECT_EQ(::setegid(0), 0);
            return;
        }
        switched_ = true;
    }
    ~AsAnOrdinaryUser() { end(); }
    AsAnOrdinaryUser(const AsAnOrdinaryUser&) = delete;
    AsAnOrdinaryUser& operator=(const AsAnOrdinaryUser&) = delete;

    bool failed() const { return failed_; }
    void end() {
        if (!switched_) return;
        switched_ = false;
        EXPECT_EQ(::seteuid(0), 0);
        EXPECT_EQ(::setegid(0), 0);
    }

private:
    static constexpr uid_t kNobody = 65534;
    bool switched_ = false;
    bool failed_ = false;
};

// A folder that may be entered but not listed (as home folders on shared
// machines are, mode 0711) stands on the way: its subfolder is reached by the
// name the path gives, and the dialog opens at the folder asked for.
TEST_F(SelectDirFilesTest, AFolderThatCanBeEnteredButNotListedIsPassedByName) {
    std::filesystem::create_directories(tree / "Shared/Home/Target");
    std::filesystem::create_directories(tree / "Shared/Other");
    // Open to others on the way down, as /home is; listed by no one, its owner
    // included, so that no other user is needed when the tests are not run as root.
    ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((tree / "Shared").c_str(), 0111), 0);
    struct Reopen {
        std::string folder;
        ~Reopen() { ::chmod(folder.c_str(), 0755); }
    } reopen{tree / "Shared"};
    const test::ScopedEnvironment environment({"HOME"});
    qputenv("HOME", QFile::encodeName(at("Shared/Home")));
    struct Case {
        const char* what;
        QString start;
        QString chosen;
    };
    const Case cases[] = {
        {"a start folder below it", at("Shared/Home/Target"), at("Shared/Home/Target/")},
        {"no start folder, the home folder below it", QString(), at("Shared/Home/")},
        {"a start folder that is gone below it: the home folder", at("Shared/Gone/Target"), at("Shared/Home/")},
    };
    for (const Case& c : cases) {
        auto dialog =
            std::make_unique<TfrmSelectFile>(c.start, false, QString(), false, FileAttribute::Normal, 0, 0, false);
        {
            AsAnOrdinaryUser ordinary;
            if (ordinary.failed()) GTEST_SKIP() << "root here cannot act as another user (no CAP_SETUID)";
            struct stat status {};
            if (::stat((tree / "Shared/Home/Target").c_str(), &status) != 0)
                GTEST_SKIP() << "the temporary folder is closed to other users: give TMPDIR one open to them";
            const int listing = ::open((tree / "Shared").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (listing >= 0) ::close(listing);
            ASSERT_LT(listing, 0) << "the folder can be listed after all";
            dialog->show();
            EXPECT_TRUE(QTest::qWaitFor([&] { return WorkShown(*dialog); })) << c.what;
        }
        EXPECT_EQ(dialog->edPath->text(), c.chosen) << c.what;
        EXPECT_EQ(dialog->ShellTreeView->currentIndex(), QModelIndex(dialog->CurrentNode)) << c.what;
        // Only the folder on the way shows below the one that cannot be listed.
        const QModelIndex shared = dialog->folders()->indexOf(at("Shared"));
        EXPECT_EQ(dialog->folders()->rowCount(shared), 1) << c.what;
        QTest::keyClick(dialog->ShellTreeView, Qt::Key_Return);
        EXPECT_TRUE(dialog->Confirmed) << c.what;
        EXPECT_EQ(dialog->WorkingDirectory, c.chosen) << c.what;
    }
}

TEST_F(SelectDirFilesTest, ASelectedFolderShowsInTheEditAndTheFileListAndTakesTheBoldMark) {
    const auto dialog = shown(at("Alpha/Beta"), false, false, QStringLiteral("Pascal|*.pas|Text|*.txt"));
    const QPersistentModelIndex beta = dialog->CurrentNode;
    dialog->ShellTreeView->setCurrentIndex(dialog->folders()->indexOf(at("Alpha")));
    EXPECT_EQ(dialog->edPath->text(), at("Alpha/"));
    EXPECT_EQ(Items(*dialog->FileListBox), QStringList{"one.pas"});
    EXPECT_EQ(dialog->folders()->data(beta, TreeNodeStateRole).toInt(), 0);
    EXPECT_EQ(dialog->folders()->data(dialog->CurrentNode, TreeNodeStateRole).toInt(), TreeNodeBold);
    EXPECT_TRUE(dialog->btnOK->isVisible());

    dialog->FilterComboBox->setCurrentIndex(1);
    EXPECT_EQ(Items(*dialog->FileListBox), QStringList{"two.txt"});

    dialog->ShellTreeView->setCurrentIndex(dialog->folders()->computer());
    EXPECT_TRUE(dialog->edPath->text().isEmpty());
    EXPECT_EQ(dialog->FileListBox->count(), 0);
    EXPECT_FALSE(dialog->btnOK->isVisible());
}

TEST_F(SelectDirFilesTest, OkOnAnExistingFolderConfirmsItWithATrailingSlash) {
    QString directory = QStringLiteral("  ") + at("Alpha") + QStringLiteral("  ");
    EXPECT_TRUE(run(directory, false, [](TfrmSelectFile& dialog) { dialog.btnOK->click(); }));
    EXPECT_EQ(directory, at("Alpha/"));

    // Enter in the read-only edit confirms too; the file system root is a folder like any other.
    directory = QStringLiteral("/");
    EXPECT_TRUE(run(directory, false, [](TfrmSelectFile& dialog) {
        dialog.edPath->setFocus();
        QTest::keyClick(dialog.edPath, Qt::Key_Return);
    }));
    EXPECT_EQ(directory, QStringLiteral("/"));
}

TEST_F(SelectDirFilesTest, AMissingFolderIsCreatedWhenTheAnswerIsYes) {
    QString directory = at("Alpha");
    std::shared_ptr<test::SeenBox> question;
    EXPECT_TRUE(run(directory, true, [&](TfrmSelectFile& dialog) {
        dialog.edPath->setText(at("New/Deep"));
        question = AnswerNextBoxWith(QMessageBox::Yes);
        dialog.btnOK->click();
    }));
    EXPECT_EQ(directory, at("New/Deep/"));
    EXPECT_TRUE(QFileInfo(at("New/Deep")).isDir());
    EXPECT_EQ(question->text, QStringLiteral("The specified directory does not exist.\nCreate it?"));
    EXPECT_EQ(question->title, QStringLiteral(" Select Directory"));
}

// Answers the coming message boxes in turn with `clicks`, and records each in `seen`.
void AnswerInTurn(std::vector<QMessageBox::StandardButton> clicks, std::shared_ptr<std::vector<test::SeenBox>> seen,
                  QPointer<QMessageBox> previous = nullptr) {
    if (seen->size() == clicks.size()) return;
    const QMessageBox::StandardButton click = clicks[seen->size()];
    test::WhenModalUp<QMessageBox>(
        [=](QMessageBox& box) {
            seen->push_back(test::Record(box));
            AnswerInTurn(clicks, seen, &box);
            box.button(click)->click();
        },
        // The box just answered may still be up a moment.
        [previous, click](QMessageBox& box) { return &box != previous && box.button(click); });
}

std::shared_ptr<std::vector<test::SeenBox>> AnswerBoxes(std::vector<QMessageBox::StandardButton> clicks) {
    auto seen = std::make_shared<std::vector<test::SeenBox>>();
    AnswerInTurn(std::move(clicks), seen);
    return seen;
}

TEST_F(SelectDirFilesTest, OkThatConfirmsNothingKeepsTheDialogOpenAndTheTextAsItWas) {
    struct Case {
        const char* what;
        QString typed;
        std::vector<QMessageBox::StandardButton> clicks;  // on the boxes that come up, in turn
        QString error;                                    // how the last box's text begins; empty for none
    };
    using B = QMessageBox;
    const Case cases[] = {
        {"an empty edit", QStringLiteral("   "), {}, {}},
        {"creation declined", at("Declined"), {B::No}, {}},
        {"a folder inside a file",
         at("file.txt/sub"),
         {B::Yes, B::Ok},
         at("file.txt/sub/") + QStringLiteral("\nDirectory does not created.\nNot a directory")},
        {"a line break in the name",
         at("bad\nname"),
         {B::Yes, B::Ok},
         at("bad\\nname/") + QStringLiteral("\nDirectory does not created.\nThe name holds a line break.")},
        {"a relative path",
         QStringLiteral("relative/folder"),
         {B::Ok},
         QStringLiteral("relative/folder/\nDirectory does not created.")},
    };
    QString directory = QStringLiteral(" ") + at("Alpha");
    const bool confirmed = run(directory, true, [&](TfrmSelectFile& dialog) {
        for (const Case& c : cases) {
            dialog.edPath->setText(c.typed);
            const auto seen = AnswerBoxes(c.clicks);
            dialog.btnOKClick();
            ASSERT_EQ(seen->size(), c.clicks.size()) << c.what;
            if (!c.error.isEmpty()) {
                EXPECT_TRUE(seen->back().text.startsWith(c.error)) << c.what << ": " << seen->back().text.toStdString();
                EXPECT_EQ(seen->back().icon, QMessageBox::Critical) << c.what;
            }
            EXPECT_TRUE(dialog.isVisible()) << c.what;
            EXPECT_FALSE(dialog.Confirmed) << c.what;
            EXPECT_EQ(dialog.edPath->text(), c.typed) << c.what;
        }
        dialog.btnClose->click();
    });
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(directory, at("Alpha"));
    EXPECT_FALSE(QFileInfo::exists(at("Declined")));
    EXPECT_TRUE(QDir(root()).entryList({QStringLiteral("bad*")}, QDir::AllEntries).isEmpty());
}

TEST_F(SelectDirFilesTest, EveryWayOfCancellingReturnsFalseAndTheTrimmedStartFolder) {
    const std::pair<const char*, std::function<void(TfrmSelectFile&)>> ways[] = {
        {"Close button", [](TfrmSelectFile& d) { d.btnClose->click(); }},
        {"Esc", [](TfrmSelectFile& d) { QTest::keyClick(d.edPath, Qt::Key_Escape); }},
        {"caption close button", [](TfrmSelectFile& d) { d.captionBar()->closeButton()->click(); }},
    };
    for (const auto& [what, cancel] : ways) {
        QString directory = QStringLiteral(" \t") + at("Alpha/Beta") + QStringLiteral("  ");
        EXPECT_FALSE(run(directory, false, cancel)) << what;
        EXPECT_EQ(directory, at("Alpha/Beta")) << what;
    }
}

TEST_F(SelectDirFilesTest, TheDialogReopensWhereAndAsLargeAsItWasClosed) {
    const auto geometryOf = [this](QRect* seen, const std::function<void(TfrmSelectFile&)>& before) {
        QString directory = at("Alpha");
        run(directory, false, [&](TfrmSelectFile& dialog) {
            *seen = dialog.geometry();
            EXPECT_EQ(dialog.minimumSize(), QSize(171, 147));
            if (before) before(dialog);
            dialog.btnClose->click();
        });
    };
    const WorkArea area = PrimaryWorkArea();
    QRect first;
    geometryOf(&first, [](TfrmSelectFile& dialog) { dialog.setGeometry(30, 40, 500, 400); });
    EXPECT_EQ(first, QRect(CentreInWorkArea(444, 340, 0, 0), QSize(444, 340)));  // nothing stored yet

    QRect second;
    geometryOf(&second, nullptr);
    EXPECT_EQ(second, QRect(30, 40, 500, 400));

    // After a restart the store still holds it.
    shared.DirFilesGeometry = {};
    QRect third;
    geometryOf(&third, [](TfrmSelectFile& dialog) { dialog.move(-60, -20); });
    EXPECT_EQ(third, QRect(30, 40, 500, 400));

    // Left partly off the screen, it comes back on it, not 65 000 pixels away.
    QRect fourth;
    geometryOf(&fourth, nullptr);
    EXPECT_EQ(fourth, QRect(area.left, area.top, 500, 400));
}

TEST_F(SelectDirFilesTest, AStoredValueOfTheWrongTypeIsReportedAndRepairedByTheClose) {
    SettingsKey::Open(QString::fromLatin1(DialogKeyPath), SettingsKey::Access::Write)
        ->writeString(QStringLiteral("Dialog DirFiles"), QStringLiteral("garbage"));
    std::vector<std::string> reported;
    Application::instance()->setExceptionHandler([&reported](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            reported.push_back(e.what());
        }
    });
    QString directory = at("Alpha");
    QRect seen;
    run(directory, false, [&](TfrmSelectFile& dialog) {
        seen = dialog.geometry();
        dialog.btnClose->click();
    });
    Application::instance()->setExceptionHandler(nullptr);
    EXPECT_EQ(reported, std::vector<std::string>{"Invalid data type for 'Dialog DirFiles'"});
    EXPECT_EQ(seen, RestoredGeometry(TDialogGeometry{656, 110, 340, 444}, QSize(171, 147)));
    const auto key = SettingsKey::Open(QString::fromLatin1(DialogKeyPath), SettingsKey::Access::Read);
    EXPECT_EQ(key->valueInfo(QStringLiteral("Dialog DirFiles"))->type, SettingsType::Binary);
    EXPECT_EQ(key->valueInfo(QStringLiteral("Dialog DirFiles"))->size, 8);
}

// A folder whose name is not UTF-8 shows in the tree and can be chosen: the
// dialog returns its path with the name's own bytes.
TEST_F(SelectDirFilesTest, AFolderWhoseNameIsNotUtf8ShowsAndCanBeChosen) {
    const std::string bad = tree / "Alpha/bad\xff/in\xfe";
    std::filesystem::create_directories(bad);
    test::WriteFile(bad + "/unit\xe9.pas", "x");
    {
        const auto dialog = shown(at("Alpha"));
        ComputerFolderModel& folders = *dialog->folders();
        const QModelIndex alpha = folders.indexOf(at("Alpha"));
        folders.fetchMore(alpha);
        QStringList names;
        for (int row = 0; row < folders.rowCount(alpha); ++row) names << folders.index(row, 0, alpha).data().toString();
        EXPECT_EQ(names, QStringList({"bad\ufffd", "Beta"}));
    }
    struct Case {
        const char* what;
        QString start;
    };
    const Case cases[] = {
        {"its bytes kept", FileNameText(QByteArray::fromStdString(bad))},
        {"as it is shown", QString::fromUtf8(bad)},
    };
    for (const Case& c : cases) {
        QString directory = c.start;
        QString edit;
        QStringList files;
        EXPECT_TRUE(run(directory, false, [&](TfrmSelectFile& dialog) {
            edit = dialog.edPath->text();
            files = Items(*dialog.FileListBox);
            dialog.btnOK->click();
        })) << c.what;
        EXPECT_EQ(edit, at("Alpha/bad\ufffd/in\ufffd/")) << c.what;
        EXPECT_EQ(files, QStringList{"unit\ufffd.pas"}) << c.what;
        EXPECT_EQ(FileNameStdBytes(directory), bad + "/") << c.what;
    }
}

// Whatever stands in the settings file's place, a store that gives nothing
// opens the dialog centred at its design size, and its close stores that.
TEST_F(SelectDirFilesTest, SettingsThatCannotBeReadOpenTheDialogCentredAtItsDesignSize) {
    const QString store = config.storeFile();
    struct Case {
        const char* what;
        std::function<void()> plant;
        bool kept;  // the close stores the geometry
    };
    const Case cases[] = {
        {"a megabyte of noise", [&] { test::WriteFile(store.toStdString(), test::RandomBytes(1000000, 5)); }, true},
        {"over a mebibyte", [&] { test::WriteFile(store.toStdString(), std::string(3 << 20, '=')); }, true},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(store + QStringLiteral("/inside"))); }, false},
    };
    const QRect centred(CentreInWorkArea(444, 340, 0, 0), QSize(444, 340));
    for (const Case& c : cases) {
        std::filesystem::remove_all(store.toStdString());
        QFile::remove(store + QStringLiteral(".damaged"));
        c.plant();
        shared.DirFilesGeometry = {};  // a new start
        InitializeSelectDirFiles();
        QString directory = at("Alpha");
        QRect seen;
        run(directory, false, [&](TfrmSelectFile& dialog) {
            seen = dialog.geometry();
            dialog.setGeometry(30, 40, 500, 400);
            dialog.btnClose->click();
        });
        EXPECT_EQ(seen, centred) << c.what;
        shared.DirFilesGeometry = {};
        ReadDirFilesGeometry();
        const TDialogGeometry expected = c.kept ? TDialogGeometry{30, 40, 400, 500} : TDialogGeometry{};
        EXPECT_EQ(shared.DirFilesGeometry, expected) << c.what;
        EXPECT_EQ(QFile::exists(store + QStringLiteral(".damaged")), c.kept) << c.what;
    }
}

TEST_F(SelectDirFilesTest, StartUpCreatesTheMissingKeyAndLeavesAnExistingOneAlone) {
    EXPECT_TRUE(DialogKeyExists());
    shared.DirFilesGeometry = TDialogGeometry{1, 2, 300, 400};
    WriteDirFilesGeometry();
    EXPECT_TRUE(InitializeSelectDirFiles());
    shared.DirFilesGeometry = {};
    ReadDirFilesGeometry();
    EXPECT_EQ(shared.DirFilesGeometry, (TDialogGeometry{1, 2, 300, 400}));
}

}  // namespace
}  // namespace quorvex
