#include "app/KavoType.h"

#include <QFileInfo>

namespace quorvex {
namespace {
KavoType* gInstance = nullptr;
}

KavoType::KavoType(const QString& executablePath)
    : ProgramTitle(TitleFor(executablePath)),
      LogPath(LogPathFor(executablePath)),
      DesktopCanvas(std::make_unique<quorvex::DesktopCanvas>()),
      WorkList(std::make_unique<QStringList>()) {
    if (!gInstance) gInstance = this;
}

KavoType::~KavoType() {
    WorkList.reset();
    DesktopCanvas.reset();
    ProgramTitle.clear();
    LogPath.clear();
    if (gInstance == this) gInstance = nullptr;
}

KavoType* KavoType::Instance() { return gInstance; }

// The executable's name without its extension: on Linux most executables
// have none, and then the whole name is the title.
QString KavoType::TitleFor(const QString& executablePath) {
    const QFileInfo info(executablePath);
    return info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
}

QString KavoType::LogPathFor(const QString& executablePath) {
    const QFileInfo info(executablePath);
    const QString dir = info.path();
    return (dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/')) + TitleFor(executablePath) +
           QStringLiteral(".log");
}

}  // namespace quorvex
