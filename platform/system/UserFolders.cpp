#include "platform/system/UserFolders.h"

#include <QFile>
#include <QSettings>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

bool IsAbsolute(const QByteArray& path) { return path.startsWith('/'); }

bool SameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Makes `folder` and its missing parents, each for the user alone; true
// when it is a folder afterwards (made here or by someone else meanwhile).
bool MakeFolders(const QByteArray& folder) {
    struct stat status {};
    if (::stat(folder.constData(), &status) == 0) return S_ISDIR(status.st_mode);
    if (errno != ENOENT) return false;
    const qsizetype slash = folder.lastIndexOf('/');
    if (slash > 0 && !MakeFolders(folder.left(slash))) return false;
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return false;
    return ::stat(folder.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Descriptors held open on folders whose names Qt cannot spell, by those
// names; each is kept for the rest of the process, as the paths handed out
// name it. One is opened afresh when its name has come to mean another folder.
class HeldFolders {
public:
    QString PathFor(const QByteArray& folder) {
        const std::lock_guard lock(mutex_);
        struct stat named {};
        if (!MakeFolders(folder) || ::stat(folder.constData(), &named) != 0) return {};
        auto held = descriptors_.find(folder);
        struct stat open {};
        if (held == descriptors_.end() || ::fstat(held->second, &open) != 0 || !SameEntry(open, named)) {
            const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) return {};
            // The earlier descriptor stays open: paths through it may still be in use.
            held = descriptors_.insert_or_assign(folder, fd).first;
            if (::fstat(fd, &open) != 0 || !SameEntry(open, named)) return {};
        }
        const QString path = QStringLiteral("/proc/self/fd/%1").arg(held->second);
        // Without /proc mounted the name leads nowhere, or elsewhere.
        struct stat reached {};
        if (::stat(QFile::encodeName(path).constData(), &reached) != 0 || !SameEntry(reached, open)) return {};
        return path;
    }

private:
    std::mutex mutex_;
    std::map<QByteArray, int> descriptors_;
};

}  // namespace

QByteArray UserHomeFolderName() {
    const QByteArray home = qgetenv("HOME");
    if (IsAbsolute(home)) return home;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return IsAbsolute(found->pw_dir) ? QByteArray(found->pw_dir) : QByteArray();
}

QString UserHomeFolder() { return QFile::decodeName(UserHomeFolderName()); }

QByteArray UserBaseFolderName(const char* variable, const char* underHome) {
    const QByteArray set = qgetenv(variable);
    if (IsAbsolute(set)) return set;
    const QByteArray home = UserHomeFolderName();
    if (home.isEmpty()) return {};
    return home + '/' + underHome;
}

QString OpenableFolder(const QByteArray& folder) {
    if (folder.isEmpty()) return {};
    const QString text = QFile::decodeName(folder);
    if (QFile::encodeName(text) == folder) return text;
    static HeldFolders held;
    return held.PathFor(folder);
}

void KeepQtSettingsInUserConfigFolder() {
    const QByteArray folder = UserBaseFolderName("XDG_CONFIG_HOME", ".config");
    if (folder.isEmpty() || QFile::encodeName(QFile::decodeName(folder)) == folder) return;  // Qt finds it
    const QString reachable = OpenableFolder(folder);
    if (reachable.isEmpty()) return;
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, reachable);
}

}  // namespace quorvex
