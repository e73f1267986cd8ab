/*
 * Start-up state and a dialog rectangle's packing. The first KavoType built registers itself as
 * the instance. Its destructor frees the list and canvas, clears the strings, and unregisters only
 * if it is the registered one. TDialogGeometry turns its four fields into 8 little-endian bytes
 * and back.
 */
#include "state/KavoType.h"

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

std::array<std::uint8_t, 8> TDialogGeometry::bytes() const {
    std::array<std::uint8_t, 8> out{};
    const std::uint16_t fields[] = {Left, Top, Height, Width};
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = static_cast<std::uint8_t>(fields[i] & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(fields[i] >> 8);
    }
    return out;
}

void TDialogGeometry::overwriteStart(const QByteArray& source) {
    std::array<std::uint8_t, 8> all = bytes();
    // Two source bytes replace Left alone; three also replace Top's low byte.
    for (qsizetype i = 0; i < source.size() && i < 8; ++i) all[i] = static_cast<std::uint8_t>(source[i]);
    std::uint16_t* fields[] = {&Left, &Top, &Height, &Width};
    for (int i = 0; i < 4; ++i) *fields[i] = static_cast<std::uint16_t>(all[2 * i] | (all[2 * i + 1] << 8));
}

// The executable's name without its extension: on Linux most executables
// have none, and then the whole name is the title.
QString KavoType::TitleFor(const QString& executablePath) {
    const QFileInfo info(executablePath);
    // "/usr/bin/quorvex" gives "quorvex"; "conv.tool.exe" gives "conv.tool".
    return info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
}

QString KavoType::LogPathFor(const QString& executablePath) {
    const QFileInfo info(executablePath);
    const QString dir = info.path();
    // "/opt/q/quorvex" gives "/opt/q/quorvex.log"; at the root, "/" already ends in a slash.
    return (dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/')) + TitleFor(executablePath) +
           QStringLiteral(".log");
}

}  // namespace quorvex
