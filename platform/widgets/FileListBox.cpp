#include "platform/widgets/FileListBox.h"

#include "platform/system/FileNames.h"

#include <QDir>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>

#include <algorithm>
#include <numeric>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace quorvex {

// Hands each item to the list's own drawing with the item's colours and font set.
class FileListDelegate : public QStyledItemDelegate {
public:
    explicit FileListDelegate(FileListBox* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QPalette& palette = option.palette;
        painter->save();
        painter->setBrush(selected ? palette.highlight() : palette.base());
        painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
        painter->setFont(list_->font());
        list_->drawItem(*painter, index.row(), option.rect, option.state);
        painter->restore();
    }
    // No width of its own: every item spans the list, which never scrolls sideways.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, list_->itemHeight()}; }

private:
    FileListBox* list_;
};

namespace {

QRegularExpression MaskPattern(const QString& pattern) {
    QString expression;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*'))
            expression += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            expression += QLatin1Char('.');
        else
            expression += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(
        QRegularExpression::anchoredPattern(expression),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

// The patterns of a mask, compiled once per reading.
class NameMask {
public:
    explicit NameMask(const QString& mask) {
        for (const QString& part : mask.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString pattern = part.trimmed();
            // "*.*" stands for every name, with or without a dot.
            if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*")) everyName_ = true;
            if (!pattern.isEmpty()) patterns_.append(MaskPattern(pattern));
        }
    }
    bool matches(const QString& name) const {
        return everyName_ || std::any_of(patterns_.begin(), patterns_.end(),
                                         [&name](const QRegularExpression& p) { return p.match(name).hasMatch(); });
    }

private:
    bool everyName_ = false;
    QList<QRegularExpression> patterns_;
};

// An entry's attributes as the class comment describes them; ReadOnly only when it matters.
FileAttributes AttributesOf(const FileEntry& entry, int folder, const QByteArray& name, bool readOnlyMatters) {
    FileAttributes attributes;
    if (entry.name.startsWith(QLatin1Char('.'))) attributes |= FileAttribute::Hidden;
    if (entry.isFolder()) {
        attributes |= FileAttribute::Directory;
    } else if (entry.isFile()) {
        attributes |= FileAttribute::Archive;
        if (readOnlyMatters && ::faccessat(folder, name.constData(), W_OK, 0) != 0)
            attributes |= FileAttribute::ReadOnly;
    } else {
        attributes |= FileAttribute::SysFile;
    }
    return attributes;
}

// The type bits of what the entry is, or leads to when it is a link; a
// regular file or a folder is known without a look at it where the folder's
// listing tells.
mode_t ModeOf(int folder, const dirent& entry) {
    switch (entry.d_type) {
        case DT_REG: return S_IFREG;
        case DT_DIR: return S_IFDIR;
        case DT_FIFO: return S_IFIFO;
        case DT_SOCK: return S_IFSOCK;
        case DT_CHR: return S_IFCHR;
        case DT_BLK: return S_IFBLK;
        default: break;
    }
    struct stat status {};
    return ::fstatat(folder, entry.d_name, &status, 0) == 0 ? status.st_mode & S_IFMT : 0;
}

// Hidden, system and folder entries only when asked for; then either every
// plain file or those with an attribute asked for.
bool Listed(FileAttributes attributes, FileAttributes types) {
    const FileAttributes excluding = FileAttribute::Hidden | FileAttribute::SysFile | FileAttribute::Directory;
    if ((attributes & excluding & ~types) != 0) return false;
    return types.testFlag(FileAttribute::Normal) || (attributes & types) != 0;
}

}  // namespace

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new FileListDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void FileListBox::setDirectory(const QString& path) {
    directory_ = path;
    readFileNames();
}

void FileListBox::setMask(const QString& mask) {
    if (mask == mask_) return;
    mask_ = mask;
    readFileNames();
}

void FileListBox::setFileType(FileAttributes types) {
    if (types == fileType_) return;
    fileType_ = types;
    readFileNames();
}

void FileListBox::setShowGlyphs(bool show) {
    showGlyphs_ = show;
    viewport()->update();
}

void FileListBox::setItemHeight(int pixels) {
    itemHeight_ = pixels;
    // Uniform item sizes are measured once; a new delegate pass measures again.
    doItemsLayout();
}

void FileListBox::applyFilePath(const QString& path) {
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    struct stat status {};
    const bool isFolder = ::stat(FileNameBytes(absolute).constData(), &status) == 0 && S_ISDIR(status.st_mode);
    if (isFolder || absolute == QLatin1String("/")) {
        setDirectory(absolute);
        return;
    }
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    setDirectory(slash <= 0 ? QStringLiteral("/") : absolute.left(slash));
}

void FileListBox::clearFiles() { setDirectory(QString()); }

QString FileListBox::fileName() const {
    const int row = currentRow();
    return row >= 0 && row < entries_.size() ? entries_[row].path : QString();
}

void FileListBox::readFileNames() {
    QListWidget::clear();
    entries_.clear();
    if (directory_.isEmpty()) return;

    const int folder =
        ::open(FileNameBytes(directory_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (folder < 0) return;
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return;
    }
    const NameMask mask(mask_);
    // Asking each file whether it may be written costs a system call; only a
    // list of read-only files without the plain ones needs the answer.
    const bool readOnlyMatters =
        fileType_.testFlag(FileAttribute::ReadOnly) && !fileType_.testFlag(FileAttribute::Normal);
    const QString prefix = directory_.endsWith(QLatin1Char('/')) ? directory_ : directory_ + QLatin1Char('/');
    QVector<FileEntry> kept;
    QStringList texts;
    while (const dirent* found = ::readdir(listing)) {
        const QByteArray name(found->d_name);
        if (name == "." || name == "..") continue;
        FileEntry entry;
        entry.name = FileNameText(name);
        // Matched as shown: a regular expression never matches text that is not valid UTF-16.
        const QString shown = ShownFileName(entry.name);
        if (!mask.matches(shown)) continue;
        entry.mode = ModeOf(folder, *found);
        const FileAttributes attributes = AttributesOf(entry, folder, name, readOnlyMatters);
        if (!Listed(attributes, fileType_)) continue;
        entry.path = prefix + entry.name;
        texts.append(attributes.testFlag(FileAttribute::Directory) ? QLatin1Char('[') + shown + QLatin1Char(']')
                                                                   : shown);
        kept.append(std::move(entry));
    }
    ::closedir(listing);

    // Sorted by name regardless of case; names that differ only in case keep
    // a fixed order, and so do names shown alike (their bytes decide).
    QStringList folded;
    folded.reserve(texts.size());
    for (const QString& text : texts) folded.append(text.toCaseFolded());
    QVector<int> order(kept.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (const int byFolded = QString::compare(folded[a], folded[b]); byFolded != 0) return byFolded < 0;
        if (texts[a] != texts[b]) return texts[a] < texts[b];
        return kept[a].name < kept[b].name;
    });
    QStringList items;
    items.reserve(order.size());
    entries_.reserve(order.size());
    for (const int i : order) {
        items.append(texts[i]);
        entries_.append(kept[i]);
    }
    addItems(items);
}

void FileListBox::drawItem(QPainter& painter, int index, QRect rect, QStyle::State) {
    painter.fillRect(rect, painter.brush());
    painter.drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     item(index)->text());
}

}  // namespace quorvex
