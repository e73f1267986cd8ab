// What the desktop shows for a file: the name of its type and its small
// icon. Types are found from the name alone (a file is never opened to guess
// its type, so a FIFO or a huge file cannot stall a listing), and each type's
// name and icon are looked up once and then shared by every file of the type.
// The icons come from the desktop's icon theme, or Adwaita when it names
// none, without changing the theme the rest of the program draws with.
#pragma once

#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QString>

#include <sys/stat.h>

namespace quorvex {

struct FileType {
    QString mimeName;  // "text/x-pascal"
    QString name;      // "Pascal source code"
    QIcon icon;
};

class FileTypes {
public:
    // The program's one table, made on first use in the GUI thread.
    static FileTypes& instance();

    // An entry of a folder by its name and the type bits of what it is (or a
    // link leads to; 0 for a link that leads nowhere): a regular file or a
    // dangling link by its name, a folder or special file by what it is.
    const FileType& of(const QString& name, mode_t mode);
    const FileType& folder();
    QIcon computerIcon() const { return computer_; }
    QIcon driveIcon() const { return drive_; }
    // How many types have been looked up so far.
    int knownTypes() const { return static_cast<int>(types_.size()); }

private:
    FileTypes();
    const FileType& byMime(const QMimeType& mime);

    QMimeDatabase database_;
    QHash<QString, FileType> types_;
    QIcon genericFile_;
    QIcon computer_;
    QIcon drive_;
};

}  // namespace quorvex
