// The directory dialog's folder tree: its model, which reads each folder
// when it is first opened, and the delegate that draws a node's display bits.
#include "dirdialog/KavoSelectDirFiles.h"

#include "common/KavoUnit.h"
#include "platform/system/FileNames.h"
#include "platform/widgets/FileTypes.h"

#include <QCollator>
#include <QDir>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {

// A node owns its children through unique_ptr, so its address stays fixed while siblings are added
// and can serve as a model index's internal pointer. The root node is the computer, and its one
// child is the file system "/".
struct ComputerFolderModel::Node {
    QByteArray name;  // the folder's name on disk; "/" for the file system, empty for the computer
    QString text;     // the same as text (FileNames.h)
    Node* parent = nullptr;
    // Position among the parent's children. createIndex uses it as the row, so it must equal the
    // node's place in the parent's children.
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;
    bool listed = false;      // the children have been read
    bool unreadable = false;  // reading them failed (a folder that may be entered but not listed)
    int state = 0;            // display bits (TreeNodeStateRole)

    // Appends at the end, with row set to the current count: a third child gets row 2. The caller
    // wraps the call in beginInsertRows/endInsertRows for that row.
    Node* add(QByteArray childName) {
        auto child = std::make_unique<Node>();
        // The text is built before childName is moved into name.
        child->text = FileNameText(childName);
        child->name = std::move(childName);
        child->parent = this;
        child->row = static_cast<int>(children.size());
        children.push_back(std::move(child));
        return children.back().get();
    }
    // Restores the rule that each child's row equals its place in children after they are
    // reordered or removed.
    void renumber() {
        for (std::size_t i = 0; i < children.size(); ++i) children[i]->row = static_cast<int>(i);
    }
};

namespace {

// The subfolders of the folder `folder` names relative to the descriptor
// `at`, in the order the tree shows them: by name as a person reads it
// (numbers by value, letters regardless of case), names shown alike by their
// bytes. None when the folder cannot be read.
std::optional<std::vector<QByteArray>> Subfolders(int at, const QByteArray& folder, bool hidden) {
    std::vector<QByteArray> names;
    // With O_DIRECTORY the open fails on anything but a folder once links are followed. The caller
    // then gets none.
    const int fd = ::openat(at, folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    // On success fdopendir takes over fd, and closedir below closes it. Only the failure path
    // closes fd by hand.
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return std::nullopt;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        // With hidden off, every name that starts with a dot is dropped, e.g. ".config".
        if (name == "." || name == ".." || (!hidden && name.startsWith('.'))) continue;
        bool isFolder = entry->d_type == DT_DIR;
        // A link counts as what it leads to; some file systems do not tell the type.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            // With flags 0 fstatat follows the link, relative to the opened folder. A broken link
            // fails the stat and is left out.
            isFolder = ::fstatat(fd, entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        }
        if (isFolder) names.push_back(name);
    }
    ::closedir(listing);

    // Under the C locale the collator compares without regard to case only
    // through compare(), not through sort keys.
    QCollator collator;
    // Numeric mode puts "disk2" before "disk10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::pair<QString, QByteArray>> shown;
    shown.reserve(names.size());
    // Each entry pairs the shown text, which the sort compares, with the name's bytes, which are
    // what is returned.
    for (QByteArray& name : names) shown.emplace_back(ShownFileName(FileNameText(name)), std::move(name));
    std::sort(shown.begin(), shown.end(), [&collator](const auto& a, const auto& b) {
        if (const int order = collator.compare(a.first, b.first); order != 0) return order < 0;
        // Names whose text compares equal, e.g. "Abc" and "abc", fall back to their bytes, so the
        // order is total and the same on every read.
        return a.second < b.second;
    });
    std::vector<QByteArray> sorted;
    sorted.reserve(shown.size());
    for (auto& [text, name] : shown) sorted.push_back(std::move(name));
    return sorted;
}

// A folder's name: one part of a path, and not "." or "..".
bool UsableFolderName(const QByteArray& name) {
    // A name with "/" would add path levels, "." or ".." would point elsewhere, and "\0" would cut
    // the C string short.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

}  // namespace

ComputerFolderModel::ComputerFolderModel(QObject* parent)
    : QAbstractItemModel(parent), computer_(std::make_unique<Node>()) {
    // Marked listed, so fetchMore never reads the computer. Its one child is added by hand.
    computer_->listed = true;
    // fileSystem_ points into the computer's children, which own it.
    fileSystem_ = computer_->add(QByteArrayLiteral("/"));
}

ComputerFolderModel::~ComputerFolderModel() = default;

QString ComputerFolderModel::ComputerLabel() { return QStringLiteral("Computer"); }

QString ComputerFolderModel::FileSystemLabel() { return QStringLiteral("File System (/)"); }

void ComputerFolderModel::setShowHidden(bool show) {
    // The reset is skipped only when the setting is unchanged and "/" has not been read yet. An
    // unchanged setting on a tree already read still rereads it.
    if (show == showHidden_ && !fileSystem_->listed) return;
    // A full reset, because every node below "/" is dropped and every index the views hold becomes
    // invalid.
    beginResetModel();
    showHidden_ = show;
    fileSystem_->children.clear();
    fileSystem_->listed = false;
    fileSystem_->unreadable = false;
    fileSystem_->state = 0;
    computer_->state = 0;
    endResetModel();
}

ComputerFolderModel::Node* ComputerFolderModel::nodeOf(const QModelIndex& index) const {
    // An index from another model is never cast to a Node.
    return index.isValid() && index.model() == this ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex ComputerFolderModel::indexOf(const Node* node) const {
    // createIndex takes a non-const pointer. The node is not changed through it here.
    return node ? createIndex(node->row, 0, const_cast<Node*>(node)) : QModelIndex();
}

QModelIndex ComputerFolderModel::computer() const { return indexOf(computer_.get()); }

bool ComputerFolderModel::isComputer(const QModelIndex& index) const { return nodeOf(index) == computer_.get(); }

bool ComputerFolderModel::isFileSystem(const QModelIndex& index) const { return nodeOf(index) == fileSystem_; }

QByteArray ComputerFolderModel::pathBytes(const Node* node) const {
    if (!node || node == computer_.get()) return {};
    std::vector<const Node*> down;
    // Collects the nodes from this one up to, but not including, "/". For /home/a that is "a" then
    // "home", and joining them in reverse gives "/home/a".
    for (; node && node != fileSystem_; node = node->parent) down.push_back(node);
    QByteArray path;
    for (auto folder = down.rbegin(); folder != down.rend(); ++folder) path += '/' + (*folder)->name;
    // For "/" itself the loop adds nothing, and the result is the file system's name "/".
    return path.isEmpty() ? fileSystem_->name : path;
}

QString ComputerFolderModel::folderPath(const QModelIndex& index) const {
    return FileNameText(pathBytes(nodeOf(index)));
}

QString ComputerFolderModel::folderName(const QModelIndex& index) const {
    const Node* node = nodeOf(index);
    return node ? node->text : QString();
}

// "/usr//lib/" is cleaned to "/usr/lib" and split into "", "usr", "lib". The empty part is
// skipped, and each folder is read through the descriptor of the one above it.
QModelIndex ComputerFolderModel::indexOf(const QString& folderPath) {
    if (!QDir::isAbsolutePath(folderPath)) return {};
    Node* node = fileSystem_;
    OpenFolder folder(AT_FDCWD, "/");
    for (const QByteArray& part : FileNameBytes(QDir::cleanPath(folderPath)).split('/')) {
        if (part.isEmpty()) continue;
        list(node, folder.descriptor());
        const auto found = std::find_if(node->children.begin(), node->children.end(),
                                        [&part](const auto& child) { return child->name == part; });
        // When a listing lacks the part, unlistedSubfolder can still add it below a folder that
        // could not be read.
        node = found != node->children.end() ? found->get()
                                             : nodeOf(unlistedSubfolder(indexOf(node), part, folder.descriptor()));
        // One unreachable part makes the whole lookup invalid rather than stopping partway.
        if (!node) return {};
        folder = folder.subfolder(part);
    }
    return indexOf(node);
}

void ComputerFolderModel::fetchMoreThrough(const QModelIndex& parent, int folder) {
    // folder is a descriptor of this node's own folder: list reads "." relative to it.
    if (Node* node = nodeOf(parent)) list(node, folder);
}

void ComputerFolderModel::list(Node* node, int folder) {
    // A folder is read once. Only setShowHidden makes it readable again.
    if (node->listed) return;
    // Set before reading, so a folder that fails is not retried on every expand.
    node->listed = true;
    const std::optional<std::vector<QByteArray>> names =
        folder >= 0 ? Subfolders(folder, ".", showHidden_) : Subfolders(AT_FDCWD, pathBytes(node), showHidden_);
    node->unreadable = !names;
    if (!names || names->empty()) {
        // The expand mark goes once the folder turns out to hold none.
        const QModelIndex at = indexOf(node);
        // hasChildren is now false. The change makes the view redraw the node without its expand
        // mark.
        emit dataChanged(at, at);
        return;
    }
    // unlistedSubfolder adds children only to a node already read as unreadable, so here the
    // children are empty and the new rows are 0 to n-1.
    beginInsertRows(indexOf(node), 0, static_cast<int>(names->size()) - 1);
    for (const QByteArray& name : *names) node->add(name);
    endInsertRows();
}

QModelIndex ComputerFolderModel::unlistedSubfolder(const QModelIndex& parent, const QByteArray& name, int folder) {
    Node* node = nodeOf(parent);
    // Only an unreadable folder gains children this way; a readable one's listing counts as
    // complete. Hidden names follow the same rule as in a listing.
    if (!node || !node->unreadable || !UsableFolderName(name) || (!showHidden_ && name.startsWith('.'))) return {};
    // A child added earlier under the same name is returned again, not added twice.
    for (const auto& child : node->children)
        if (child->name == name) return indexOf(child.get());
    struct stat status {};
    // With a descriptor, the bare name is resolved against it. Otherwise the parent's path is
    // joined with one "/": "/" and "x" give "/x", "/a" and "x" give "/a/x".
    QByteArray path = folder >= 0 ? QByteArray() : pathBytes(node);
    if (!path.isEmpty() && !path.endsWith('/')) path += '/';
    path += name;
    // stat follows links, so a link to a folder counts, as in Subfolders.
    if (::fstatat(folder >= 0 ? folder : AT_FDCWD, path.constData(), &status, 0) != 0 || !S_ISDIR(status.st_mode))
        return {};
    // The new child is appended at the end, not sorted in among the others.
    const int row = static_cast<int>(node->children.size());
    beginInsertRows(parent, row, row);
    Node* child = node->add(name);
    endInsertRows();
    return indexOf(child);
}

QModelIndex ComputerFolderModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    // The invisible root has one row, the computer.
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
    // The invisible root has a single row, the computer.
    if (!parent.isValid()) return 1;
    const Node* node = nodeOf(parent);
    // Only column 0 has children.
    return node && parent.column() == 0 ? static_cast<int>(node->children.size()) : 0;
}

int ComputerFolderModel::columnCount(const QModelIndex&) const { return 1; }

// A folder not yet read may hold others; it is read when opened.
bool ComputerFolderModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return true;
    const Node* node = nodeOf(parent);
    // A node not yet read shows an expand mark. Once read, it keeps the mark only if subfolders
    // were found.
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
        // The bits stored by setData. The delegate turns them into a bold font or a greyed icon.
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
        // Qt::FontRole is named in the change because the bold bit becomes the font when the item
        // is drawn.
        node->state = value.toInt();
        emit dataChanged(index, index, {role, Qt::FontRole});
        return true;
    }
    // An edit is taken only where flags() allows renaming.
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
    // The new name stays in the same parent: "/" plus "x" gives "/x", and "/a" plus "x" gives
    // "/a/x".
    const QByteArray to = folder.endsWith('/') ? folder + bytes : folder + '/' + bytes;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        // A file system that cannot promise it: a rename that checks first.
        struct stat status {};
        // The fallback runs only when the call failed with EINVAL and lstat then reports ENOENT
        // for the target.
        if (errno != EINVAL || ::lstat(to.constData(), &status) == 0 || errno != ENOENT ||
            ::rename(from.constData(), to.constData()) != 0)
            return false;
    }
    // Only the name and text change. The node keeps its row and is not sorted again.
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
    // The computer and the file system are never editable; other folders are editable only while
    // allowRename_ is set.
    if (allowRename_ && node != computer_.get() && node != fileSystem_) flags |= Qt::ItemIsEditable;
    return flags;
}

void TreeNodeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const int state = index.data(TreeNodeStateRole).toInt();
    if (state & TreeNodeBold) option->font.setBold(true);
    // A cut node's icon is drawn from its disabled pixmap at the decoration size.
    if (state & TreeNodeCut) option->icon = QIcon(option->icon.pixmap(option->decorationSize, QIcon::Disabled));
}

}  // namespace quorvex
