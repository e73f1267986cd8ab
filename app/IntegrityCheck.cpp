#include "app/IntegrityCheck.h"

#include "common/KavoUnit.h"

#include <QCoreApplication>

namespace quorvex {
namespace {

QString DamagedProgramText(const QString& programPath, const IntegrityResult& result) {
    return QStringLiteral("%1\r\rThe program file is damaged (%2).\rPlease reinstall the program.")
        .arg(programPath, result.reason);
}

}  // namespace

bool PassesIntegrityCheck(const QString& programPath, const IntegrityResult& result, const QString& title) {
    if (result.ok()) return true;
    PlaySoundResource(QStringLiteral("KavoIntegrity"));
    ShowErrorMessage(DamagedProgramText(programPath, result), title);
    return false;
}

bool PassesOwnIntegrityCheck(const QString& title) {
    return PassesIntegrityCheck(QCoreApplication::applicationFilePath(), CheckOwnIntegrity(), title);
}

}  // namespace quorvex
