/*
 * Looks up compiled-in resources by base name, ignoring case, and reads their bytes, registering
 * the resources on first use.
 */
#include "platform/system/Resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

static void InitQuorvexResources() { Q_INIT_RESOURCE(quorvex); }

namespace quorvex {

void InitResources() {
    // A function-local static is initialised only once, even under concurrent first calls.
    static const bool done = (InitQuorvexResources(), true);
    (void)done;
}

QString FindResource(const QString& folder, const QString& name) {
    InitResources();
    if (name.isEmpty()) return {};
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files)) {
        // completeBaseName drops only the last extension; among names differing only in case, the
        // first one listed wins.
        if (entry.completeBaseName().compare(name, Qt::CaseInsensitive) == 0) return entry.filePath();
    }
    return {};
}

QByteArray ResourceBytes(const QString& folder, const QString& name) {
    const QString path = FindResource(folder, name);
    if (path.isEmpty()) return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace quorvex
