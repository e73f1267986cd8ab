// The directory dialog's folders: the tree's model, the walk to the start
// folder, what a selection in the tree shows, and confirming a folder.
#include "dirdialog/KavoSelectDirFiles.h"

#include "state/KavoType.h"
#include "common/KavoUnit.h"
#include "conversion/ConversionRun.h"
#include "platform/FileTypes.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace quorvex {
namespace {

// The computer node's internal pointer: no node of the file-system model has it.
char gComputerTag;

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

// A path as a message can show it: line breaks written out.
QString ShownPath(QString path) {
    return path.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
}

// Makes the folder and its missing parents; the system's reason when that fails.
QString CreateFolder(const QString& folder) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (error) return QString::fromStdString(SystemErrorText(error.value()));
    if (!QFileInfo(folder).isDir()) return QString::fromStdString(SystemErrorText(ENOTDIR));
    return {};
}

}  // namespace

// ---- Folder icons and the tree's model -----------------------------------------

FolderIconProvider::FolderIconProvider()
    : folder_(FileTypes::instance().folder().icon),
      drive_(FileTypes::instance().driveIcon()),
      computer_(FileTypes::instance().computerIcon()) {}

QIcon FolderIconProvider::icon(IconType type) const {
    switch (type) {
        case Computer: return computer_;
        case Drive: return drive_;
        default: return folder_;
    }
}

QIcon FolderIconProvider::icon(const QFileInfo& info) const { return info.isRoot() ? drive_ : folder_; }

ComputerFolderModel::ComputerFolderModel(QObject* parent)
    : QIdentityProxyModel(parent), fileSystem_(new QFileSystemModel(this)) {
    // The tree is read when a folder is opened and never follows later changes.
    fileSystem_->setOptions(QFileSystemModel::DontWatchForChanges | QFileSystemModel::DontUseCustomDirectoryIcons);
    fileSystem_->setIconProvider(&icons_);
    fileSystem_->setReadOnly(true);
    setShowHidden(false);
    setSourceModel(fileSystem_);
    fileSystem_->setRootPath(QStringLiteral("/"));
}

QString ComputerFolderModel::ComputerLabel() { return QStringLiteral("Computer"); }

QString ComputerFolderModel::FileSystemLabel() { return QStringLiteral("File System (/)"); }

void ComputerFolderModel::setShowHidden(bool show) {
    showHidden_ = show;
    fileSystem_->setFilter(QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot | (show ? QDir::Hidden : QDir::Filters()));
}

void ComputerFolderModel::setAllowRename(bool allow) { fileSystem_->setReadOnly(!allow); }

QModelIndex ComputerFolderModel::computer() const { return createIndex(0, 0, &gComputerTag); }

bool ComputerFolderModel::isComputer(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && index.internalPointer() == &gComputerTag;
}

// The file-system model's top level holds only "/".
bool ComputerFolderModel::isFileSystem(const QModelIndex& index) const {
    return index.isValid() && !isComputer(index) && !mapToSource(index).parent().isValid();
}

QString ComputerFolderModel::folderPath(const QModelIndex& index) const {
    if (!index.isValid() || isComputer(index)) return {};
    return fileSystem_->filePath(mapToSource(index));
}

QModelIndex ComputerFolderModel::indexOf(const QString& folderPath) const {
    const QModelIndex source = fileSystem_->index(folderPath);
    return source.isValid() ? mapFromSource(source) : QModelIndex();
}

QModelIndex ComputerFolderModel::index(int row, int column, const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return row == 0 && column == 0 ? computer() : QModelIndex();
    }
    const QModelIndex source = fileSystem_->index(row, column, mapToSource(parent));
    return source.isValid() ? mapFromSource(source) : QModelIndex();
}

QModelIndex ComputerFolderModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || isComputer(child)) return {};
    return mapFromSource(mapToSource(child).parent());
}

int ComputerFolderModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return 1;
    if (parent.column() > 0) return 0;
    return fileSystem_->rowCount(mapToSource(parent));
}

int ComputerFolderModel::columnCount(const QModelIndex&) const { return 1; }

QModelIndex ComputerFolderModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || isComputer(proxyIndex)) return {};
    return createSourceIndex(proxyIndex.row(), proxyIndex.column(), proxyIndex.internalPointer());
}

// The file-system model's own root (its invisible parent of "/") is the computer node.
QModelIndex ComputerFolderModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid()) return computer();
    return createIndex(sourceIndex.row(), sourceIndex.column(), sourceIndex.internalPointer());
}

QVariant ComputerFolderModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == TreeNodeStateRole) {
        for (const auto& [node, state] : states_)
            if (node == index) return state;
        return 0;
    }
    if (isComputer(index)) {
        if (role == Qt::DisplayRole) return ComputerLabel();
        if (role == Qt::DecorationRole) return FileTypes::instance().computerIcon();
        return {};
    }
    if (role == Qt::DisplayRole && isFileSystem(index)) return FileSystemLabel();
    return QIdentityProxyModel::data(index, role);
}

bool ComputerFolderModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != TreeNodeStateRole) return !isComputer(index) && QIdentityProxyModel::setData(index, value, role);
    if (!index.isValid()) return false;
    const int state = value.toInt();
    std::erase_if(states_, [&index](const auto& entry) { return !entry.first.isValid() || entry.first == index; });
    if (state != 0) states_.emplace_back(QPersistentModelIndex(index), state);
    emit dataChanged(index, index, {role, Qt::FontRole});
    return true;
}

Qt::ItemFlags ComputerFolderModel::flags(const QModelIndex& index) const {
    if (isComputer(index)) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    Qt::ItemFlags flags = QIdentityProxyModel::flags(index);
    if (isFileSystem(index)) flags &= ~Qt::ItemIsEditable;
    return flags;
}

void TreeNodeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const int state = index.data(TreeNodeStateRole).toInt();
    if (state & TreeNodeBold) option->font.setBold(true);
    if (state & TreeNodeCut) option->icon = QIcon(option->icon.pixmap(option->decorationSize, QIcon::Disabled));
}

// ---- The walk, selections and OK ---------------------------------------------------

QString TfrmSelectFile::matchingSubfolder(const QString& folder, const QString& part) const {
    if (folder.isEmpty() || part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return {};
    const bool hiddenShown = folders_->showHidden();
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(part)).isDir() && (hiddenShown || !part.startsWith(QLatin1Char('.')))) return part;
    const QStringList names =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | (hiddenShown ? QDir::Hidden : QDir::Filters()),
                      QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names)
        if (AsciiEqualsIgnoringCase(name, part)) return name;
    return {};
}

void TfrmSelectFile::NavigateToDirectory() {
    CurrentNode = QPersistentModelIndex();  // selections made by the walk are not reactions of the user
    if (WorkingDirectory.isEmpty()) {
        CurrentNode = folders_->computer();
        return;
    }
    SplitPath(WorkingDirectory);
    const KavoType* shared = KavoType::Instance();
    const QStringList parts =
        shared && shared->WorkList ? *shared->WorkList : TextParts(WorkingDirectory, QLatin1Char('/'));
    QModelIndex node = folders_->computer();
    const auto select = [this](const QModelIndex& n) {
        ShellTreeView->setCurrentIndex(n);
        ShellTreeView->scrollTo(n);
    };
    select(node);
    // The computer's one child is the file system: an absolute path's empty
    // first part stands for it; another first part must occur in its label.
    if (!parts.isEmpty() &&
        (parts[0].isEmpty() || ComputerFolderModel::FileSystemLabel().toUpper().contains(parts[0].toUpper()))) {
        const QModelIndex root = folders_->indexOf(QStringLiteral("/"));
        if (root.isValid()) node = root;
    }
    for (qsizetype level = 1; level < parts.size(); ++level) {
        ShellTreeView->expand(node);
        const QString folder = folders_->folderPath(node);
        const QString name = matchingSubfolder(folder, parts[level]);
        if (name.isEmpty()) continue;  // an unmatched part is skipped; the next one is tried here
        const QModelIndex child = folders_->indexOf(QDir(folder).filePath(name));
        if (!child.isValid()) continue;
        node = child;
        select(node);
    }
    select(node);
    CurrentNode = node;
    followCurrent_ = true;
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
    if (QDir::isAbsolutePath(path))
        edPath->setText(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'));
    else
        edPath->clear();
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
    if (chosen == open && !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        ShowErrorMessage(path + QStringLiteral("\rNo file manager could open the folder."), captionBar()->caption());
    if (chosen == properties) ShowFileProperties(path);
}

void TfrmSelectFile::btnOKClick() {
    const QString typed = TrimText(edPath->text());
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
    if (!QFileInfo(dir).isDir()) {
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
