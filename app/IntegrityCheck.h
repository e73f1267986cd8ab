// The start-up's integrity step: the program goes on only from the file the
// build produced, not from one that was damaged or altered since.
#pragma once

#include "platform/system/SelfIntegrity.h"

#include <QString>

#include <string>

namespace quorvex {

// False only when the bytes were read and do not match (they changed, or the
// checksum is missing): then plays "KavoIntegrity", shows the error box
// (caption from `title`) that names the file and says it is damaged and
// should be reinstalled, and returns once the box is closed; the start-up
// then ends with a non-zero status and shows no main window. A file that
// could not be read (installed without read permission for the user, /proc
// hidden) proves nothing either way: true, and see UncheckedIntegrityNote.
bool PassesIntegrityCheck(const QString& programPath, const IntegrityResult& result, const QString& title);

// For the exception log when the check of the file at `checkedPath` could not
// run: that it could not, and why; empty otherwise.
std::string UncheckedIntegrityNote(const QString& checkedPath, const IntegrityResult& result);

}  // namespace quorvex
