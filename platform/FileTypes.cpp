/*
 * Builds and caches, per MIME type, the name, description and icon that file lists show, with a
 * single shared table made on first use. Icons come from the desktop icon theme and fall back to
 * the platform's stock icons; `EnsureIconTheme` runs first so that theme lookups can find the
 * system's icon folders.
 */
#include "platform/FileTypes.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QStandardPaths>

namespace quorvex {
namespace {

// The first icon of the theme among the names; a null icon when none is there.
QIcon ThemeIcon(std::initializer_list<QString> names) {
    // Names are tried in order, so a more specific name is preferred over a generic one; an empty
    // name, such as a MIME type without a generic icon, is skipped.
    for (const QString& name : names) {
        if (name.isEmpty()) continue;
        QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull()) return icon;
    }
    return {};
}

QIcon OrProvided(QIcon icon, QAbstractFileIconProvider::IconType type) {
    return icon.isNull() ? QFileIconProvider().icon(type) : icon;
}

}  // namespace

// Adds every existing "icons" folder under the generic data locations to the search paths once,
// without duplicates. When no theme or only "hicolor" is set, Adwaita is chosen.
void EnsureIconTheme() {
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                           QStandardPaths::LocateDirectory)) {
        if (!paths.contains(folder)) paths.append(folder);
    }
    QIcon::setThemeSearchPaths(paths);
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor")) QIcon::setThemeName(QStringLiteral("Adwaita"));
}

FileTypes& FileTypes::instance() {
    static FileTypes table;
    return table;
}

FileTypes::FileTypes() {
    EnsureIconTheme();
    // These three icons are looked up once; `genericFile_` is the last fallback for any type
    // without an icon.
    genericFile_ = OrProvided(ThemeIcon({QStringLiteral("text-x-generic")}), QAbstractFileIconProvider::File);
    computer_ = OrProvided(ThemeIcon({QStringLiteral("computer")}), QAbstractFileIconProvider::Computer);
    drive_ = OrProvided(ThemeIcon({QStringLiteral("drive-harddisk")}), QAbstractFileIconProvider::Drive);
}

const FileType& FileTypes::of(const QFileInfo& entry) {
    // Only a regular file is typed by its name; anything else by a stat,
    // which is what the file-information overload does first.
    if (entry.isFile()) return byMime(database_.mimeTypeForFile(entry.fileName(), QMimeDatabase::MatchExtension));
    return byMime(database_.mimeTypeForFile(entry, QMimeDatabase::MatchExtension));
}

const FileType& FileTypes::folder() { return byMime(database_.mimeTypeForName(QStringLiteral("inode/directory"))); }

// Results are cached under the MIME name, so later lookups of the same type return the cached
// entry.
const FileType& FileTypes::byMime(const QMimeType& mime) {
    auto found = types_.find(mime.name());
    if (found != types_.end()) return *found;
    FileType type{mime.name(), mime.comment(), {}};
    // Any type that inherits the directory type gets the folder icon.
    if (mime.inherits(QStringLiteral("inode/directory")))
        type.icon = OrProvided(ThemeIcon({QStringLiteral("folder")}), QAbstractFileIconProvider::Folder);
    else
        type.icon = ThemeIcon({mime.iconName(), mime.genericIconName()});
    // An icon missing from both theme names falls back to the generic file icon, so no cached type
    // has a null icon.
    if (type.icon.isNull()) type.icon = genericFile_;
    return *types_.insert(mime.name(), type);
}

}  // namespace quorvex
