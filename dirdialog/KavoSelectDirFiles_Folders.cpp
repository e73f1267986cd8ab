// The directory dialog's folders: the walk to the start folder, what a
// selection in the tree shows, and confirming a folder.
#include "dirdialog/KavoSelectDirFiles.h"

#include "state/KavoType.h"
#include "common/KavoUnit.h"
#include "conversion/ConversionRun.h"
#include "platform/system/FileNames.h"
#include "platform/system/SettingsStore.h"

#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace quorvex {
namespace {

bool AsciiEqualsIgnoringCase(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'a' && x <= u'z') x -= 0x20;
        if (y >= u'a' && y <= u'z') y -= 0x20;
        if (x != y) return false;
    }
    return true;
}

bool HoldsLineBreak(const QString& path) {
    return path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'));
}

// A path as a message can show it: line breaks written out, bytes that are not text replaced.
QString ShownPath(QString path) {
    path = ShownFileName(path);
    return path.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
}

// A folder, or a link to one, stands at the path given as text.
bool IsFolder(const QString& path) {
    struct stat status {};
    return ::stat(FileNameBytes(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Makes the folder and its missing parents; the system's reason when that fails.
QString CreateFolder(const QString& folder) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(FileNameStdBytes(folder)), error);
    if (error) return QString::fromStdString(SystemErrorText(error.value()));
    if (!IsFolder(folder)) return QString::fromStdString(SystemErrorText(ENOTDIR));
    return {};
}

}  // namespace

// ---- The walk, selections and OK ---------------------------------------------------

QModelIndex TfrmSelectFile::matchingSubfolder(const QModelIndex& folder, const QString& part) const {
    if (part.isEmpty()) return {};
    const int count = folders_->rowCount(folder);
    const auto first = [&](const auto& matches) -> QModelIndex {
        for (int row = 0; row < count; ++row) {
            const QModelIndex child = folders_->index(row, 0, folder);
            if (matches(folders_->folderName(child))) return child;
        }
        return {};
    };
    QModelIndex found = first([&part](const QString& name) { return name == part; });
    if (!found.isValid()) found = first([&part](const QString& name) { return AsciiEqualsIgnoringCase(name, part); });
    if (!found.isValid())
        found = first([&part](const QString& name) { return AsciiEqualsIgnoringCase(ShownFileName(name), part); });
    return found;
}

void TfrmSelectFile::NavigateToDirectory() {
    CurrentNode = QPersistentModelIndex();  // selections made by the walk are not reactions of the user
    walk_.reset();
    if (WorkingDirectory.isEmpty()) {
        navigateHome();
        QTimer::singleShot(0, this, &TfrmSelectFile::showWork);
        return;
    }
    SplitPath(WorkingDirectory);
    const KavoType* shared = KavoType::Instance();
    auto walk = std::make_unique<Walk>();
    walk->parts = shared && shared->WorkList ? *shared->WorkList : TextParts(WorkingDirectory, QLatin1Char('/'));
    walk->node = folders_->computer();
    select(walk->node);
    // The computer's one child is the file system: an absolute path's empty
    // first part stands for it; another first part must occur in its label.
    const QStringList& parts = walk->parts;
    if (!parts.isEmpty() &&
        (parts[0].isEmpty() || ComputerFolderModel::FileSystemLabel().toUpper().contains(parts[0].toUpper()))) {
        walk->node = folders_->indexOf(QStringLiteral("/"));
        walk->folder = OpenFolder(AT_FDCWD, "/");
    }
    walk_ = std::move(walk);
    walkStep();
}

void TfrmSelectFile::walkStep() {
    // Closed on the way: the rest of the walk would serve no one.
    if (!walk_ || closing_) {
        walk_.reset();
        return;
    }
    Walk& walk = *walk_;
    if (walk.level >= walk.parts.size()) {
        walkEnded();
        return;
    }
    // Each level is read through the folder above it, held open: a path
    // would be resolved again from the root at every level. The tree view
    // is left alone until the end, where it lays the path out once.
    if (walk.folder.isOpen())
        folders_->fetchMoreThrough(walk.node, walk.folder.descriptor());
    else
        folders_->fetchMore(walk.node);
    const QString& part = walk.parts[walk.level];
    QModelIndex child = matchingSubfolder(walk.node, part);
    if (!child.isValid()) child = folders_->unlistedSubfolder(walk.node, FileNameBytes(part), walk.folder.descriptor());
    // An unmatched part is skipped; the next one is tried here.
    if (child.isValid()) {
        walk.folder = walk.folder.subfolder(FileNameBytes(folders_->folderName(child)));
        walk.node = child;
        walk.reachedLevel = walk.level;
    }
    ++walk.level;
    // A turn of the event loop per level: a level can take long (a large
    // folder, a slow disk), and a deep path has thousands of them.
    QTimer::singleShot(0, this, &TfrmSelectFile::walkStep);
}

void TfrmSelectFile::walkEnded() {
    const std::unique_ptr<Walk> walk = std::move(walk_);
    // A folder that is gone (a remembered one since removed) would leave the
    // walk on some folder above it: the home folder serves the user better.
    if (walk->reachedLevel + 1 < walk->parts.size() && QDir::isAbsolutePath(WorkingDirectory) &&
        !IsFolder(WorkingDirectory)) {
        navigateHome();
    } else {
        select(walk->node);
        CurrentNode = walk->node;
        followCurrent_ = true;
    }
    // The chosen folder's files are read in the loop's next turn, so that the
    // walk's end and a long file list do not hold the loop up together.
    QTimer::singleShot(0, this, &TfrmSelectFile::showWork);
}

void TfrmSelectFile::navigateHome() {
    QModelIndex home;
    if (const QString folder = UserHomeFolder(); !folder.isEmpty()) home = folders_->indexOf(folder);
    if (!home.isValid()) {
        select(folders_->computer());
        CurrentNode = folders_->computer();
        return;
    }
    select(home);
    ShellTreeView->expand(home);
    CurrentNode = home;
    followCurrent_ = true;
}

void TfrmSelectFile::select(const QModelIndex& node) {
    // Opened from the deepest up, the folders above the node are only marked
    // open until the topmost shown one is opened and lays out all of them at
    // once; opened from the top down (as scrollTo would), each would lay the
    // tree out again, and a deep path would take the square of its depth.
    for (QModelIndex above = node.parent(); above.isValid(); above = above.parent()) ShellTreeView->expand(above);
    ShellTreeView->setCurrentIndex(node);
    ShellTreeView->scrollTo(node);
}

void TfrmSelectFile::keepCurrentInView() {
    // Folders load after the walk has selected a node, and each one sorted in
    // above it pushes it down, out of view.
    if (!followCurrent_ || scrollPending_) return;
    scrollPending_ = true;
    QTimer::singleShot(0, this, [this] {
        scrollPending_ = false;
        if (followCurrent_) ShellTreeView->scrollTo(ShellTreeView->currentIndex());
    });
}

void TfrmSelectFile::ShellTreeViewChange(const QModelIndex& selected) {
    if (!CurrentNode.isValid() || !selected.isValid()) return;
    SetTreeNodeState(CurrentNode, 0);
    CurrentNode = selected;
    SetTreeNodeState(CurrentNode, TreeNodeBold);
    // Only a real folder (an absolute path) shows in the edit and the file list.
    const QString path = folders_->folderPath(selected);
    selectedPath_ = !QDir::isAbsolutePath(path)       ? QString()
                    : path.endsWith(QLatin1Char('/')) ? path
                                                      : path + QLatin1Char('/');
    // The edit shows the path as a person reads it; OK takes its bytes from the selection.
    edPath->setText(ShownFileName(selectedPath_));
    if (edPath->text().isEmpty())
        FileListBox->clearFiles();
    else
        FileListBox->applyFilePath(path);
    FitPathHint();
}

void TfrmSelectFile::ShellTreeViewContextMenu(const QPoint& position) {
    const QModelIndex node = ShellTreeView->indexAt(position);
    if (!node.isValid()) return;
    ShellTreeView->setCurrentIndex(node);
    const QString path = folders_->folderPath(node);
    QMenu menu(this);
    QAction* open = menu.addAction(QStringLiteral("Open in the file manager"));
    QAction* properties = menu.addAction(QStringLiteral("Properties"));
    open->setEnabled(!path.isEmpty());
    properties->setEnabled(!path.isEmpty());
    QAction* chosen = menu.exec(ShellTreeView->viewport()->mapToGlobal(position));
    // The address carries the path's bytes, also those that are not text.
    const QUrl address =
        QUrl::fromEncoded(QByteArrayLiteral("file://") + QUrl::toPercentEncoding(FileNameBytes(path), "/"));
    if (chosen == open && !QDesktopServices::openUrl(address))
        ShowErrorMessage(ShownFileName(path) + QStringLiteral("\rNo file manager could open the folder."),
                         captionBar()->caption());
    if (chosen == properties) ShowFileProperties(path);
}

void TfrmSelectFile::btnOKClick() {
    QString typed = TrimText(edPath->text());
    // The selected folder as shown: its real bytes, also those shown as replacement characters.
    if (!selectedPath_.isEmpty() && typed == ShownFileName(selectedPath_)) typed = selectedPath_;
    // Only an empty text is too short: "/" is a folder.
    if (typed.isEmpty()) return;
    const QString dir = typed.endsWith(QLatin1Char('/')) ? typed : typed + QLatin1Char('/');
    const QString caption = captionBar()->caption();
    const QString notCreated = ShownPath(dir) + QStringLiteral("\rDirectory does not created.\r");
    if (!QDir::isAbsolutePath(dir)) {
        // A relative path would be taken from wherever the program was started.
        ShowErrorMessage(notCreated + QStringLiteral("The path does not start with \"/\"."), caption);
        return;
    }
    if (!IsFolder(dir)) {
        if (!AskQuestion(QStringLiteral("The specified directory does not exist.\rCreate it?"), caption)) return;
        // A line break in a folder name would break every list that shows it.
        const QString reason = HoldsLineBreak(dir) ? QStringLiteral("The name holds a line break.") : CreateFolder(dir);
        if (!reason.isEmpty()) {
            ShowErrorMessage(notCreated + reason, caption);
            return;
        }
    }
    WorkingDirectory = dir;
    Confirmed = true;
    accept();
}

}  // namespace quorvex
