// The start-up's integrity step: the program goes on only from the file the
// build produced, not from one that was damaged or altered since.
#pragma once

#include "platform/SelfIntegrity.h"

#include <QString>

namespace quorvex {

// True when `result` is a pass. Otherwise plays "KavoIntegrity", shows the
// error box (caption from `title`) that names the file and says it is damaged
// and should be reinstalled, and returns false once the box is closed: the
// start-up then ends with a non-zero status and shows no main window.
bool PassesIntegrityCheck(const QString& programPath, const IntegrityResult& result, const QString& title);

// The same for the running executable.
bool PassesOwnIntegrityCheck(const QString& title);

}  // namespace quorvex
