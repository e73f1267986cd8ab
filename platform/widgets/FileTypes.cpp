#include "platform/widgets/FileTypes.h"

#include <QFileIconProvider>
#include <QGuiApplication>
#include <QStandardPaths>

namespace quorvex {
namespace {

// While it lives, icons are looked up in the system's icon folders and, when
// the desktop names no theme (a session without a desktop, the offscreen
// platform), in Adwaita; then the program's own theme settings come back, as
// the style's standard icons (message boxes, buttons) follow them.
class ThemeLookup {
public:
    ThemeLookup() : paths_(QIcon::themeSearchPaths()), theme_(QIcon::themeName()) {
        QStringList paths = paths_;
        const QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                              QStringLiteral("icons"), QStandardPaths::LocateDirectory);
        for (const QString& folder : folders)
            if (!paths.contains(folder)) paths.append(folder);
        if (paths != paths_) QIcon::setThemeSearchPaths(paths);
        if (theme_.isEmpty() || theme_ == QLatin1String("hicolor")) QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
    ~ThemeLookup() {
        if (QIcon::themeName() != theme_) QIcon::setThemeName(theme_);
        if (QIcon::themeSearchPaths() != paths_) QIcon::setThemeSearchPaths(paths_);
    }
    ThemeLookup(const ThemeLookup&) = delete;
    ThemeLookup& operator=(const ThemeLookup&) = delete;

private:
    QStringList paths_;
    QString theme_;
};

// The icon drawn now, at the sizes the lists and the properties window show:
// a theme's icon would otherwise be looked up again, under the program's
// theme, whenever it is drawn.
QIcon Drawn(const QIcon& icon) {
    if (icon.isNull()) return icon;
    QIcon drawn;
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    for (const int size : {16, 32}) drawn.addPixmap(icon.pixmap(QSize(size, size), ratio));
    return drawn;
}

// The first icon of the theme among the names; a null icon when none is there.
QIcon ThemeIcon(std::initializer_list<QString> names) {
    for (const QString& name : names) {
        if (name.isEmpty()) continue;
        QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull()) return Drawn(icon);
    }
    return {};
}

QIcon OrProvided(QIcon icon, QAbstractFileIconProvider::IconType type) {
    return icon.isNull() ? Drawn(QFileIconProvider().icon(type)) : icon;
}

}  // namespace

FileTypes& FileTypes::instance() {
    static FileTypes table;
    return table;
}

FileTypes::FileTypes() {
    const ThemeLookup lookup;
    genericFile_ = OrProvided(ThemeIcon({QStringLiteral("text-x-generic")}), QAbstractFileIconProvider::File);
    computer_ = OrProvided(ThemeIcon({QStringLiteral("computer")}), QAbstractFileIconProvider::Computer);
    drive_ = OrProvided(ThemeIcon({QStringLiteral("drive-harddisk")}), QAbstractFileIconProvider::Drive);
}

const FileType& FileTypes::of(const QString& name, mode_t mode) {
    const char* kind = nullptr;
    if (S_ISDIR(mode)) return folder();
    if (S_ISCHR(mode)) kind = "inode/chardevice";
    if (S_ISBLK(mode)) kind = "inode/blockdevice";
    if (S_ISFIFO(mode)) kind = "inode/fifo";
    if (S_ISSOCK(mode)) kind = "inode/socket";
    if (kind) return byMime(database_.mimeTypeForName(QLatin1String(kind)));
    return byMime(database_.mimeTypeForFile(name, QMimeDatabase::MatchExtension));
}

const FileType& FileTypes::folder() { return byMime(database_.mimeTypeForName(QStringLiteral("inode/directory"))); }

const FileType& FileTypes::byMime(const QMimeType& mime) {
    auto found = types_.find(mime.name());
    if (found != types_.end()) return *found;
    FileType type{mime.name(), mime.comment(), {}};
    {
        const ThemeLookup lookup;
        if (mime.inherits(QStringLiteral("inode/directory")))
            type.icon = OrProvided(ThemeIcon({QStringLiteral("folder")}), QAbstractFileIconProvider::Folder);
        else
            type.icon = ThemeIcon({mime.iconName(), mime.genericIconName()});
    }
    if (type.icon.isNull()) type.icon = genericFile_;
    return *types_.insert(mime.name(), type);
}

}  // namespace quorvex
