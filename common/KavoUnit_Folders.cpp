// Special folders of the utility unit.
#include "common/KavoUnit.h"

#include <QDir>

namespace quorvex {

// Only the low seven bits choose the folder, so 0x83 gives "/opt". Unknown kinds leave the path
// empty.
QString SpecialFolderPath(int kind, bool addDelimiter) {
    QString path;
    switch (kind & 0x7F) {
        case 0: path = QDir::currentPath(); break;
        case 3: path = QStringLiteral("/opt"); break;
        case 4: path = QDir::tempPath(); break;
        case 6: path = QStringLiteral("/usr/share/fonts"); break;
        default: break;
    }
    // "/opt" becomes "/opt/", and a path already ending in a slash is kept as is.
    if (addDelimiter && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

}  // namespace quorvex
