// What the main window remembers from one start to the next: the last source
// file, the last target folder and the open dialog's size, in the settings
// store of the current user.
#pragma once

#include <QSize>
#include <QString>

namespace quorvex {

// The key under the program's own in the settings store.
inline constexpr const char* RememberedPlacesKeyPath = "\\Software\\Orlevant\\Quorvex\\";

struct RememberedPlaces {
    QString source;        // full path of the source file chosen last; empty when none
    QString target;        // the target folder chosen last; empty when none
    QSize openDialogSize;  // the open dialog's size when it was last closed; invalid when none
};

// What was stored. A store that cannot be read, a value of another type or a
// path longer than the system's longest count as nothing stored: the window
// never waits on them nor fails for them.
RememberedPlaces ReadRememberedPlaces();

// Each keeps one value. Paths are kept as the file system's bytes, so that a
// name that is not UTF-8 comes back as it was. A store that cannot be
// written loses the value and nothing else.
void RememberSource(const QString& path);
void RememberTarget(const QString& folder);
void RememberOpenDialogSize(QSize size);

}  // namespace quorvex
