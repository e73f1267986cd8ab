// The directory dialog's folders: the tree's model, the walk to the start
// folder, what a selection in the tree shows, and confirming a folder.
#include "dirdialog/KavoSelectDirFiles.h"

#include "state/KavoType.h"
#include "common/KavoUnit.h"
#include "conversion/ConversionRun.h"
#include "platform/FileNames.h"
#include "platform/FileTypes.h"
#include "platform/SettingsStore.h"

#include <QCollator>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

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

// ---- The tree's model ---------------------------------------------------------------

struct ComputerFolderModel::Node {
    QByteArray name;  // the folder's name on disk; "/" for the file system, empty for the computer
    QString text;     // the same as text (FileNames.h)
    Node* parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;
    bool listed = false;  // the children have been read
    int state = 0;        // display bits (TreeNodeStateRole)

    Node* add(QByteArray childName) {
        auto child = std::make_unique<Node>();
        child->text = FileNameText(childName);
        child->name = std::move(childName);
        child->parent = this;
        child->row = static_cast<int>(children.size());
        children.push_back(std::move(child));
        return children.back().get();
    }
    void renumber() {
        for (std::size_t i = 0; i < children.size(); ++i) children[i]->row = static_cast<int>(i);
    }
};

namespace {

// The subfolders of a folder, in the order the tree shows them: by name as a
// person reads it (numbers by value, letters regardless of case), names shown
// alike by their bytes.
std::vector<QByteArray> Subfolders(const QByteArray& folder, bool hidden) {
    std::vector<QByteArray> names;
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return names;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == ".." || (!hidden && name.startsWith('.'))) continue;
        bool isFolder = entry->d_type == DT_DIR;
        // A link counts as what it leads to; some file systems do not tell the type.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            isFolder = ::fstatat(fd, entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        }
        if (isFolder) names.push_back(name);
    }
    ::closedir(listing);

    // Under the C locale the collator compares without regard to case only
    // through compare(), not through sort keys.
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::pair<QString, QByteArray>> shown;
    shown.reserve(names.size());
    for (QByteArray& name : names) shown.emplace_back(ShownFileName(FileNameText(name)), std::move(name));
    std::sort(shown.begin(), shown.end(), [&collator](const auto& a, const auto& b) {
        if (const int order = collator.compare(a.first, b.first); order != 0) return order < 0;
        return a.second < b.second;
    });
    std::vector<QByteArray> sorted;
    sorted.reserve(shown.size());
    for (auto& [text, name] : shown) sorted.push_back(std::move(name));
    return sorted;
}

// A name a folder may be renamed to: one part of a path, and not "." or "..".
bool UsableFolderName(const QByteArray& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

}  // namespace

ComputerFolderModel::ComputerFolderModel(QObject* parent)
    : QAbstractItemModel(parent), computer_(std::make_unique<Node>()) {
    computer_->listed = true;
    fileSystem_ = computer_->add(QByteArrayLiteral("/"));
}

ComputerFolderModel::~ComputerFolderModel() = default;

QString ComputerFolderModel::ComputerLabel() { return QStringLiteral("Computer"); }

QString ComputerFolderModel::FileSystemLabel() { return QStringLiteral("File System (/)"); }

void ComputerFolderModel::setShowHidden(bool show) {
    if (show == showHidden_ && !fileSystem_->listed) return;
    beginResetModel();
    showHidden_ = show;
    fileSystem_->children.clear();
    fileSystem_->listed = false;
    fileSystem_->state = 0;
    computer_->state = 0;
    endResetModel();
}

ComputerFolderModel::Node* ComputerFolderModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() && index.model() == this ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex ComputerFolderModel::indexOf(const Node* node) const {
    return node ? createIndex(node->row, 0, const_cast<Node*>(node)) : QModelIndex();
}

QModelIndex ComputerFolderModel::computer() const { return indexOf(computer_.get()); }

bool ComputerFolderModel::isComputer(const QModelIndex& index) const { return nodeOf(index) == computer_.get(); }

bool ComputerFolderModel::isFileSystem(const QModelIndex& index) const { return nodeOf(index) == fileSystem_; }

QByteArray ComputerFolderModel::pathBytes(const Node* node) const {
    if (!node || node == computer_.get()) return {};
    if (node == fileSystem_) return node->name;
    const QByteArray above = pathBytes(node->parent);
    return above.endsWith('/') ? above + node->name : above + '/' + node->name;
}

QString ComputerFolderModel::folderPath(const QModelIndex& index) const {
    return FileNameText(pathBytes(nodeOf(index)));
}

QString ComputerFolderModel::folderName(const QModelIndex& index) const {
    const Node* node = nodeOf(index);
    return node ? node->text : QString();
}

QModelIndex ComputerFolderModel::indexOf(const QString& folderPath) {
    if (!QDir::isAbsolutePath(folderPath)) return {};
    Node* node = fileSystem_;
    for (const QByteArray& part : FileNameBytes(QDir::cleanPath(folderPath)).split('/')) {
        if (part.isEmpty()) continue;
        list(node);
        const auto found = std::find_if(node->children.begin(), node->children.end(),
                                        [&part](const auto& child) { return child->name == part; });
        if (found == node->children.end()) return {};
        node = found->get();
    }
    return indexOf(node);
}

void ComputerFolderModel::list(Node* node) {
    if (node->listed) return;
    node->listed = true;
    const std::vector<QByteArray> names = Subfolders(pathBytes(node), showHidden_);
    if (names.empty()) {
        // The expand mark goes once the folder turns out to hold none.
        const QModelIndex at = indexOf(node);
        emit dataChanged(at, at);
        return;
    }
    beginInsertRows(indexOf(node), 0, static_cast<int>(names.size()) - 1);
    for (const QByteArray& name : names) node->add(name);
    endInsertRows();
}

QModelIndex ComputerFolderModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) return row == 0 ? computer() : QModelIndex();
    const Node* above = nodeOf(parent);
    if (!above || row >= static_cast<int>(above->children.size())) return {};
    return indexOf(above->children[static_cast<std::size_t>(row)].get());
}

QModelIndex ComputerFolderModel::parent(const QModelIndex& child) const {
    const Node* node = nodeOf(child);
    return node && node->parent ? indexOf(node->parent) : QModelIndex();
}

int ComputerFolderModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return 1;
    const Node* node = nodeOf(parent);
    return node && parent.column() == 0 ? static_cast<int>(node->children.size()) : 0;
}

int ComputerFolderModel::columnCount(const QModelIndex&) const { return 1; }

// A folder not yet read may hold others; it is read when opened.
bool ComputerFolderModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return true;
    const Node* node = nodeOf(parent);
    return node && (!node->listed || !node->children.empty());
}

bool ComputerFolderModel::canFetchMore(const QModelIndex& parent) const {
    const Node* node = nodeOf(parent);
    return node && !node->listed;
}

void ComputerFolderModel::fetchMore(const QModelIndex& parent) {
    if (Node* node = nodeOf(parent)) list(node);
}

QVariant ComputerFolderModel::data(const QModelIndex& index, int role) const {
    const Node* node = nodeOf(index);
    if (!node) return {};
    switch (role) {
        case TreeNodeStateRole: return node->state;
        case Qt::DisplayRole:
        case Qt::EditRole:
            if (node == computer_.get()) return ComputerLabel();
            if (node == fileSystem_) return FileSystemLabel();
            return ShownFileName(node->text);
        case Qt::DecorationRole:
            if (node == computer_.get()) return FileTypes::instance().computerIcon();
            if (node == fileSystem_) return FileTypes::instance().driveIcon();
            return FileTypes::instance().folder().icon;
        default: return {};
    }
}

bool ComputerFolderModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    Node* node = nodeOf(index);
    if (!node) return false;
    if (role == TreeNodeStateRole) {
        node->state = value.toInt();
        emit dataChanged(index, index, {role, Qt::FontRole});
        return true;
    }
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    return rename(node, value.toString());
}

// Renames the folder on disk; never over an existing one.
bool ComputerFolderModel::rename(Node* node, const QString& name) {
    // The label shows a name that is not UTF-8 with replacement characters:
    // left as it is, it must not become those characters on disk.
    if (name == ShownFileName(node->text)) return true;
    const QByteArray bytes = FileNameBytes(name);
    if (!UsableFolderName(bytes)) return false;
    const QByteArray folder = pathBytes(node->parent);
    const QByteArray from = pathBytes(node);
    const QByteArray to = folder.endsWith('/') ? folder + bytes : folder + '/' + bytes;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        // A file system that cannot promise it: a rename that checks first.
        struct stat status {};
        if (errno != EINVAL || ::lstat(to.constData(), &status) == 0 || errno != ENOENT ||
            ::rename(from.constData(), to.constData()) != 0)
            return false;
    }
    node->name = bytes;
    node->text = FileNameText(bytes);
    const QModelIndex at = indexOf(node);
    emit dataChanged(at, at);
    return true;
}

Qt::ItemFlags ComputerFolderModel::flags(const QModelIndex& index) const {
    const Node* node = nodeOf(index);
    if (!node) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (allowRename_ && node != computer_.get() && node != fileSystem_) flags |= Qt::ItemIsEditable;
    return flags;
}

void TreeNodeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const int state = index.data(TreeNodeStateRole).toInt();
    if (state & TreeNodeBold) option->font.setBold(true);
    if (state & TreeNodeCut) option->icon = QIcon(option->icon.pixmap(option->decorationSize, QIcon::Disabled));
}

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
