// The program's settings store for the current user: keys holding typed
// values (text, bytes, 32-bit numbers), kept in one INI file in the user's
// configuration folder and shared by every running copy of the program.
#pragma once

#include <QByteArray>
#include <QString>

#include "platform/system/UserFolders.h"

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace quorvex {

// A value of the wrong type was read, or the store refused a write.
class SettingsStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SettingsType { String, Binary, Number };

struct SettingsValueInfo {
    SettingsType type = SettingsType::String;
    qsizetype size = 0;  // bytes for a binary value, characters for a text, 4 for a number
};

// One opened key. Every call reads or writes the file afresh, so two running
// copies see each other's values; a write replaces the file whole (written
// beside it and renamed over it, under a lock), so the last writer wins and
// the file is never torn. A file that cannot be read holds nothing, and so
// do a file over 1 MiB, which is never parsed, and anything else than a
// regular file (a FIFO, a device, a link to one), which is never opened; of a
// damaged file, what still parses is read. The next write leaves a valid
// file, in place of such an entry too: a damaged, unreadable or oversized
// file is first moved aside (beside it, ".damaged" appended to its name), and
// the fresh file keeps the values that could be read of it.
class SettingsKey {
public:
    enum class Access { Read, Write };

    // Key paths use "/" or "\" between their parts ("\Software\Maker\"); the
    // empty value name is the key's default value.
    // Opens a key: nullopt when it does not exist (and `create` is false or it
    // cannot be made), or when Write access is asked of a store that cannot
    // be written.
    static std::optional<SettingsKey> Open(const QString& keyPath, Access access, bool create = false,
                                           const QString& storeFile = DefaultStoreFile());
    static bool Exists(const QString& keyPath, const QString& storeFile = DefaultStoreFile());
    // The file in the user's configuration folder: XDG_CONFIG_HOME when it is
    // an absolute path, else ".config" in the home folder; empty when there is
    // none. A folder whose name is not UTF-8 is the one meant all the same
    // (see OpenableFolder).
    static QString DefaultStoreFile();
    // Moves a damaged, unreadable or oversized file aside and writes a fresh
    // one with what could be read of it; true when it did. A sound file, a
    // missing one and anything but a regular file are left as they are.
    static bool RepairStore(const QString& storeFile = DefaultStoreFile());

    std::optional<SettingsValueInfo> valueInfo(const QString& name) const;
    bool valueExists(const QString& name) const { return valueInfo(name).has_value(); }

    // Reading a value of another type throws "Invalid data type for '<name>'";
    // so does a binary value longer than `maxSize`. A missing value reads as empty.
    QString readString(const QString& name) const;
    QByteArray readBinary(const QString& name, qsizetype maxSize) const;
    std::uint32_t readNumber(const QString& name) const;

    // A write the store refuses throws "Failed to set data for '<name>'".
    // Writing a value replaces it whatever its type was.
    void writeString(const QString& name, const QString& value);
    void writeBinary(const QString& name, const QByteArray& value);
    void writeNumber(const QString& name, std::uint32_t value);

private:
    SettingsKey(QString storeFile, QString path, Access access)
        : storeFile_(std::move(storeFile)), path_(std::move(path)), access_(access) {}
    void write(const QString& name, SettingsType type, const QVariant& value);

    QString storeFile_;
    QString path_;  // normalised: parts joined by "/"
    Access access_;
};

}  // namespace quorvex
