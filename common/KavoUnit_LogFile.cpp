// Where the exception log's records go, and how one is appended.
#include "common/KavoUnit.h"

#include "platform/system/SettingsStore.h"
#include "platform/system/UserFolders.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
namespace {

// Makes the folder and whichever of its parents are missing, readable by the user alone.
bool MakePrivateFolder(const QByteArray& path) {
    struct stat st {};
    if (::stat(path.constData(), &st) == 0) return S_ISDIR(st.st_mode);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0 && !MakePrivateFolder(path.left(slash))) return false;
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

bool tExceptClass::AppendToLog(const QString& path, const std::string& record) {
    const QByteArray file = QFile::encodeName(path);
    const int fd =
        ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Appends are atomic per write; the lock also keeps a record whole when
    // the system splits a write, so two programs never mix their records.
    if (ok) ::flock(fd, LOCK_EX);
    const char* data = record.data();
    std::size_t left = ok ? record.size() : 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

QString tExceptClass::FallbackLogPath(const QString& logPath) {
    // By the variable's own bytes: a name that is not UTF-8 is reached as it
    // is, not as a folder of the misread name beside it.
    const QString folder = OpenableFolder(UserBaseFolderName("XDG_STATE_HOME", ".local/state"));
    if (folder.isEmpty()) return {};
    const qsizetype slash = logPath.lastIndexOf(QLatin1Char('/'));
    return folder + QLatin1Char('/') + logPath.mid(slash + 1);
}

// An installed program's folder is not the user's to write: the records go
// to the user's own state folder then, instead of being lost.
QString tExceptClass::AppendWhereWritable(const QString& logPath, const std::string& record) {
    if (AppendToLog(logPath, record)) return logPath;
    const QString fallback = FallbackLogPath(logPath);
    if (fallback.isEmpty()) return {};
    const QByteArray folder = QFile::encodeName(fallback.left(fallback.lastIndexOf(QLatin1Char('/'))));
    if (!MakePrivateFolder(folder) || !AppendToLog(fallback, record)) return {};
    return fallback;
}

}  // namespace quorvex
