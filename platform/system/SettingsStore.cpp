#include "platform/system/SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace quorvex {
namespace {

// The store holds a few hundred bytes; a file this large was never written by it.
constexpr qint64 kLargestStore = 1 << 20;
// How long a repair waits for another copy that holds the store's lock.
constexpr int kLockPatienceMs = 500;

// INI keys carry no type, so each value's entry name starts with its type;
// a key exists when its marker entry does (a key may hold no value at all).
const QString kMarker = QStringLiteral("key:");

QString TypeTag(SettingsType type) {
    switch (type) {
        case SettingsType::String: return QStringLiteral("string:");
        case SettingsType::Binary: return QStringLiteral("binary:");
        case SettingsType::Number: return QStringLiteral("number:");
    }
    return {};
}

constexpr SettingsType kTypes[] = {SettingsType::String, SettingsType::Binary, SettingsType::Number};

QString NormalisedKeyPath(const QString& keyPath) {
    QString path = keyPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

QString EntryName(const QString& keyPath, const QString& entry) {
    return keyPath.isEmpty() ? entry : keyPath + QLatin1Char('/') + entry;
}

// A name with a separator would land in another key.
bool StorableName(const QString& name) { return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')); }

enum class StoreEntry { Missing, Regular, Oversized, Other };

// What stands at the store's path, found without opening it: QSettings opens
// whatever is there and reads it to the end, so a FIFO would hold the program
// until someone writes to it, and a device might never end. A link counts as
// what it leads to, as QSettings follows it. A file larger than the store
// ever grows is not parsed either: tens of megabytes of noise held every
// start for seconds.
StoreEntry EntryAt(const QString& storeFile) {
    struct stat status {};
    if (::stat(QFile::encodeName(storeFile).constData(), &status) != 0)
        return errno == ENOENT ? StoreEntry::Missing : StoreEntry::Other;
    if (!S_ISREG(status.st_mode)) return StoreEntry::Other;
    return status.st_size > kLargestStore ? StoreEntry::Oversized : StoreEntry::Regular;
}

// QSettings parses a file once a process while its size and time stay the
// same, and only the object that parsed it learns that it was damaged: that
// is remembered here for the file as it was then.
struct SeenDamage {
    QString file;
    qint64 size = -1;
    QDateTime modified;
};

SeenDamage& LastSeenDamage() {
    static SeenDamage seen;
    return seen;
}

// The store parsed by QSettings, and whether it was found damaged (now or
// by an earlier parse of the same file) or could not be read.
std::unique_ptr<QSettings> ParsedStore(const QString& storeFile, bool& damaged) {
    auto settings = std::make_unique<QSettings>(storeFile, QSettings::IniFormat);
    const QFileInfo info(storeFile);
    SeenDamage& seen = LastSeenDamage();
    if (settings->status() == QSettings::FormatError)
        seen = {info.absoluteFilePath(), info.size(), info.lastModified()};
    damaged =
        settings->status() != QSettings::NoError ||
        (seen.file == info.absoluteFilePath() && seen.size == info.size() && seen.modified == info.lastModified());
    return settings;
}

// The store as it is on disk now. A file that cannot be read holds nothing,
// nor does an oversized one or anything but a regular file; of a damaged
// one, whatever still parses is read (a damaged value reads as text, so it
// is of the wrong type for a number or bytes).
class Reading {
public:
    explicit Reading(const QString& storeFile) {
        if (storeFile.isEmpty() || EntryAt(storeFile) != StoreEntry::Regular) return;
        bool damaged = false;
        settings_ = ParsedStore(storeFile, damaged);
        if (settings_->status() == QSettings::AccessError) settings_.reset();
    }
    QVariant value(const QString& entry) const { return settings_ ? settings_->value(entry) : QVariant(); }
    bool contains(const QString& entry) const { return settings_ && settings_->contains(entry); }

private:
    std::unique_ptr<QSettings> settings_;
};

// An entry this store writes: a key's marker or a typed value. Anything else
// in a damaged file is noise that happened to parse.
bool IsStoreEntry(const QString& entry) {
    const QString last = entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1);
    if (last.startsWith(kMarker)) return true;
    for (const SettingsType type : kTypes)
        if (last.startsWith(TypeTag(type))) return true;
    return false;
}

// Writes the entries to a fresh file beside the store; its name, or empty.
QString WriteFreshStore(const QString& storeFile, const QVariantMap& entries) {
    QTemporaryFile fresh(storeFile + QStringLiteral(".XXXXXX"));
    if (!fresh.open()) return {};
    fresh.close();
    {
        QSettings settings(fresh.fileName(), QSettings::IniFormat);
        for (auto it = entries.begin(); it != entries.end(); ++it) settings.setValue(it.key(), it.value());
        settings.sync();
        if (settings.status() != QSettings::NoError) return {};
    }
    fresh.setAutoRemove(false);
    return fresh.fileName();
}

bool MoveTo(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// What the store holds of a file it cannot use whole, and whether it is one:
// an oversized file (not read at all), one that cannot be read, or one that
// does not parse (whose readable entries are kept).
std::optional<QVariantMap> DamagedStoreEntries(const QString& storeFile) {
    switch (EntryAt(storeFile)) {
        case StoreEntry::Oversized: return QVariantMap();
        case StoreEntry::Regular: break;
        default: return std::nullopt;  // nothing to repair; never opened
    }
    bool damaged = false;
    const std::unique_ptr<QSettings> old = ParsedStore(storeFile, damaged);
    if (!damaged) return std::nullopt;
    QVariantMap kept;
    for (const QString& name : old->allKeys())
        if (IsStoreEntry(name)) kept.insert(name, old->value(name));
    return kept;
}

// Moves a damaged store aside (".damaged", replacing an earlier one) and puts
// a fresh file with what could be read of it in its place. Under the store's
// lock, which QSettings takes to write, so that two copies repair it once;
// when another copy holds the lock longer than a moment, the repair is left
// to a later write. True when a damaged file was replaced.
bool RepairDamagedStore(const QString& storeFile) {
    if (!DamagedStoreEntries(storeFile)) return false;
    QLockFile lock(storeFile + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockPatienceMs)) return false;
    // Looked at again: another copy may have repaired it meanwhile.
    const std::optional<QVariantMap> kept = DamagedStoreEntries(storeFile);
    if (!kept) return false;
    const QString fresh = WriteFreshStore(storeFile, *kept);
    if (fresh.isEmpty()) return false;
    if (!MoveTo(storeFile, storeFile + QStringLiteral(".damaged")) || !MoveTo(fresh, storeFile)) {
        QFile::remove(fresh);
        return false;
    }
    return true;
}

// Something other than a regular file at the store's path (a FIFO, a device,
// a link to one) is never opened: a fresh store is written beside it and
// renamed over it, which replaces the entry itself, not what a link leads to.
// A folder there stays, and the write fails.
template <class Change>
bool ReplaceStore(const QString& storeFile, Change&& change) {
    QTemporaryFile fresh(storeFile + QStringLiteral(".XXXXXX"));
    if (!fresh.open()) return false;
    fresh.close();
    {
        QSettings settings(fresh.fileName(), QSettings::IniFormat);
        change(settings);
        settings.sync();
        if (settings.status() != QSettings::NoError) return false;
    }
    if (::rename(QFile::encodeName(fresh.fileName()).constData(), QFile::encodeName(storeFile).constData()) != 0)
        return false;
    fresh.setAutoRemove(false);
    return true;
}

// Runs `change` on the store and writes it out; true when the file on disk
// now holds the change. A damaged file is repaired first, so that a write
// never carries its noise on. QSettings reports a damaged file only to the
// object that parses it, and that report then hides a failed write, so a
// write that met a file damaged after the repair is made once more.
template <class Change>
bool ChangeStore(const QString& storeFile, Change&& change) {
    if (storeFile.isEmpty()) return false;
    if (!QDir().mkpath(QFileInfo(storeFile).absolutePath())) return false;
    if (EntryAt(storeFile) == StoreEntry::Other) return ReplaceStore(storeFile, change);
    for (int attempt = 0; attempt < 2; ++attempt) {
        RepairDamagedStore(storeFile);
        if (EntryAt(storeFile) == StoreEntry::Oversized) return false;  // could not be moved aside
        QSettings settings(storeFile, QSettings::IniFormat);
        change(settings);
        settings.sync();
        if (settings.status() == QSettings::NoError) return true;
        if (settings.status() != QSettings::FormatError) return false;
    }
    return false;
}

bool StoreLooksWritable(const QString& storeFile) {
    if (storeFile.isEmpty()) return false;
    const QFileInfo file(storeFile);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir() || !folder.isWritable()) return false;
    return !file.exists() || (file.isFile() && file.isWritable());
}

[[noreturn]] void InvalidDataType(const QString& name) {
    throw SettingsStoreError(QStringLiteral("Invalid data type for '%1'").arg(name).toStdString());
}

}  // namespace

// Qt's own lookup takes an unset or empty HOME for "/", and the settings
// then went to /.config.
QString SettingsKey::DefaultStoreFile() {
    const QString folder = OpenableFolder(UserBaseFolderName("XDG_CONFIG_HOME", ".config"));
    if (folder.isEmpty()) return {};
    return folder + QStringLiteral("/quorvex/settings.ini");
}

bool SettingsKey::RepairStore(const QString& storeFile) {
    return !storeFile.isEmpty() && RepairDamagedStore(storeFile);
}

bool SettingsKey::Exists(const QString& keyPath, const QString& storeFile) {
    const QString path = NormalisedKeyPath(keyPath);
    return path.isEmpty() || Reading(storeFile).contains(EntryName(path, kMarker));
}

std::optional<SettingsKey> SettingsKey::Open(const QString& keyPath, Access access, bool create,
                                             const QString& storeFile) {
    const QString path = NormalisedKeyPath(keyPath);
    if (!Exists(path, storeFile)) {
        if (!create) return std::nullopt;
        // Every missing parent is made too, as each is a key of its own.
        const bool made = ChangeStore(storeFile, [&path](QSettings& settings) {
            QString partial;
            for (const QString& part : path.split(QLatin1Char('/'))) {
                partial = partial.isEmpty() ? part : partial + QLatin1Char('/') + part;
                settings.setValue(EntryName(partial, kMarker), true);
            }
        });
        if (!made) return std::nullopt;
    } else if (access == Access::Write && !StoreLooksWritable(storeFile)) {
        return std::nullopt;
    }
    return SettingsKey(storeFile, path, access);
}

namespace {

struct StoredValue {
    SettingsValueInfo info;
    QVariant value;
};

// The value under `name` in the key and its type, read from the store once.
std::optional<StoredValue> Stored(const QString& storeFile, const QString& keyPath, const QString& name) {
    if (!StorableName(name)) return std::nullopt;
    const Reading store(storeFile);
    for (const SettingsType type : kTypes) {
        const QString entry = EntryName(keyPath, TypeTag(type) + name);
        if (!store.contains(entry)) continue;
        const QVariant value = store.value(entry);
        switch (type) {
            case SettingsType::String: return StoredValue{{type, value.toString().size()}, value};
            case SettingsType::Binary:
                if (value.typeId() != QMetaType::QByteArray)
                    return StoredValue{{SettingsType::String, value.toString().size()}, value};
                return StoredValue{{type, value.toByteArray().size()}, value};
            case SettingsType::Number: return StoredValue{{type, 4}, value};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<SettingsValueInfo> SettingsKey::valueInfo(const QString& name) const {
    const auto stored = Stored(storeFile_, path_, name);
    if (!stored) return std::nullopt;
    return stored->info;
}

QString SettingsKey::readString(const QString& name) const {
    const auto stored = Stored(storeFile_, path_, name);
    if (!stored) return {};
    if (stored->info.type != SettingsType::String) InvalidDataType(name);
    return stored->value.toString();
}

QByteArray SettingsKey::readBinary(const QString& name, qsizetype maxSize) const {
    const auto stored = Stored(storeFile_, path_, name);
    if (!stored) return {};
    if (stored->info.type != SettingsType::Binary || stored->info.size > maxSize) InvalidDataType(name);
    return stored->value.toByteArray();
}

std::uint32_t SettingsKey::readNumber(const QString& name) const {
    const auto stored = Stored(storeFile_, path_, name);
    if (!stored) return 0;
    if (stored->info.type != SettingsType::Number) InvalidDataType(name);
    bool ok = false;
    const uint number = stored->value.toUInt(&ok);
    if (!ok) InvalidDataType(name);
    return number;
}

void SettingsKey::writeString(const QString& name, const QString& value) { write(name, SettingsType::String, value); }

void SettingsKey::writeBinary(const QString& name, const QByteArray& value) {
    write(name, SettingsType::Binary, value);
}

void SettingsKey::writeNumber(const QString& name, std::uint32_t value) {
    write(name, SettingsType::Number, QString::number(value));
}

void SettingsKey::write(const QString& name, SettingsType type, const QVariant& value) {
    const bool written =
        access_ == Access::Write && StorableName(name) && ChangeStore(storeFile_, [&](QSettings& settings) {
            for (const SettingsType other : kTypes)
                if (other != type) settings.remove(EntryName(path_, TypeTag(other) + name));
            settings.setValue(EntryName(path_, kMarker), true);
            settings.setValue(EntryName(path_, TypeTag(type) + name), value);
        });
    if (!written) throw SettingsStoreError(QStringLiteral("Failed to set data for '%1'").arg(name).toStdString());
}

}  // namespace quorvex
