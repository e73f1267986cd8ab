// The directory dialog's folders: the walk to the start folder, what a
// selection in the tree shows, and confirming a folder.
#include "dirdialog/KavoSelectDirFiles.h"

#include "state/KavoType.h"
#include "common/KavoUnit.h"
#include "conversion/ConversionRun.h"
#include "platform/FileNames.h"
#include "platform/SettingsStore.h"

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
    folders_->fetchMore(folder);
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
    if (WorkingDirectory.isEmpty()) {
        navigateHome();
        return;
    }
    SplitPath(WorkingDirectory);
    const KavoType* shared = KavoType::Instance();
    const QStringList parts =
        shared && shared->WorkList ? *shared->WorkList : TextParts(WorkingDirectory, QLatin1Char('/'));
    QModelIndex node = folders_->computer();
    select(node);
    // The computer's one child is the file system: an absolute path's empty
    // first part stands for it; another first part must occur in its label.
    if (!parts.isEmpty() &&
        (parts[0].isEmpty() || ComputerFolderModel::FileSystemLabel().toUpper().contains(parts[0].toUpper())))
        node = folders_->indexOf(QStringLiteral("/"));
    qsizetype reachedLevel = 0;
    for (qsizetype level = 1; level < parts.size(); ++level) {
        ShellTreeView->expand(node);
        const QModelIndex child = matchingSubfolder(node, parts[level]);
        if (!child.isValid()) continue;  // an unmatched part is skipped; the next one is tried here
        node = child;
        reachedLevel = level;
        select(node);
    }
    // A folder that is gone (a remembered one since removed) would leave the
    // walk on some folder above it: the home folder serves the user better.
    if (reachedLevel + 1 < parts.size() && QDir::isAbsolutePath(WorkingDirectory) && !IsFolder(WorkingDirectory)) {
        navigateHome();
        return;
    }
    select(node);
    CurrentNode = node;
    followCurrent_ = true;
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
    selectedPath_ = !QDir::isAbsolutePath(path) ? QString() : path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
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
