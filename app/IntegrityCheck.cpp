/*
 * Turns the executable's self-check result into the start-up's decision: a mismatch plays a sound,
 * shows an error box and stops, while an unreadable file passes and yields a log note.
 */
#include "app/IntegrityCheck.h"

#include "common/KavoUnit.h"

namespace quorvex {
namespace {

QString DamagedProgramText(const QString& programPath, const IntegrityResult& result) {
    return QStringLiteral("%1\r\rThe program file is damaged (%2).\rPlease reinstall the program.")
        .arg(programPath, result.reason);
}

}  // namespace

bool PassesIntegrityCheck(const QString& programPath, const IntegrityResult& result, const QString& title) {
    // An unreadable file proves nothing, so it passes; only bytes that were read and did not match
    // stop the start-up.
    if (result.ok() || result.status == IntegrityStatus::Unreadable) return true;
    PlaySoundResource(QStringLiteral("KavoIntegrity"));
    ShowErrorMessage(DamagedProgramText(programPath, result), title);
    return false;
}

std::string UncheckedIntegrityNote(const QString& checkedPath, const IntegrityResult& result) {
    if (result.status != IntegrityStatus::Unreadable) return {};
    return QStringLiteral("The program's integrity check could not run: %1 could not be read (%2)")
        .arg(checkedPath, result.reason)
        .toStdString();
}

}  // namespace quorvex
