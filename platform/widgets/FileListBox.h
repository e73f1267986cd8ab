// A list of the files of one folder: the names that match a mask and whose
// attributes fit a set, sorted by name, each drawn by the list itself. The
// folder is read by absolute path; the process's current directory is never
// changed (relative paths elsewhere in the program keep their meaning).
// Every name is listed, also one that is not UTF-8: it shows the replacement
// character for each byte that is not text, and its path keeps the bytes.
#pragma once

#include <QFlags>
#include <QListWidget>
#include <QStyle>
#include <QVector>

#include <sys/stat.h>

namespace quorvex {

// A file's attributes as the list understands them on Linux: Directory for a
// folder, Hidden for a name starting with ".", ReadOnly for a file this user
// may not write, SysFile for anything that is neither a regular file nor a
// folder (FIFO, socket, device, broken link), Archive for every regular file
// (Linux keeps no archive bit), and no VolumeID. Normal lists every plain
// file; Hidden, SysFile and Directory entries are listed only when their
// attributes are asked for.
enum class FileAttribute : unsigned {
    ReadOnly = 0x01,
    Hidden = 0x02,
    SysFile = 0x04,
    VolumeID = 0x08,
    Directory = 0x10,
    Archive = 0x20,
    Normal = 0x80,
};
Q_DECLARE_FLAGS(FileAttributes, FileAttribute)
Q_DECLARE_OPERATORS_FOR_FLAGS(FileAttributes)

// One entry of the listed folder as it was read.
struct FileEntry {
    QString name;     // its name as text (system/FileNames.h: a name that is not UTF-8 keeps its bytes)
    QString path;     // its full path, the same way
    mode_t mode = 0;  // the type bits of what it is or leads to; 0 for a link that leads nowhere
    bool isFolder() const { return S_ISDIR(mode); }
    bool isFile() const { return S_ISREG(mode); }
};

class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);

    QString directory() const { return directory_; }
    void setDirectory(const QString& path);
    // One or more patterns separated by ";": "*" any run of characters, "?"
    // one character, letters in either case; "*.*" matches every name.
    QString mask() const { return mask_; }
    void setMask(const QString& mask);
    FileAttributes fileType() const { return fileType_; }
    void setFileType(FileAttributes types);
    bool showGlyphs() const { return showGlyphs_; }
    void setShowGlyphs(bool show);
    int itemHeight() const { return itemHeight_; }
    void setItemHeight(int pixels);

    // Lists the folder at `path`, or the folder holding the file at `path`.
    void applyFilePath(const QString& path);
    // Empties the list; it shows no folder until it is pointed at one again.
    void clearFiles();
    // The full path of the selected entry; empty when nothing is selected.
    QString fileName() const;
    // The entry behind each item, in item order.
    const QVector<FileEntry>& entries() const { return entries_; }

protected:
    // Fills the items from the folder; every change of folder, mask or file
    // types runs it again.
    virtual void readFileNames();
    // Draws item `index` into `rect`; the painter's brush, pen and font are
    // already those of the item (selection colours for a selected item).
    virtual void drawItem(QPainter& painter, int index, QRect rect, QStyle::State state);

private:
    friend class FileListDelegate;

    QString directory_;
    QString mask_ = QStringLiteral("*.*");
    FileAttributes fileType_ = FileAttribute::Normal;
    bool showGlyphs_ = false;
    int itemHeight_ = 16;
    QVector<FileEntry> entries_;
};

}  // namespace quorvex
