// The directory dialog's geometry in the settings store, and its way back
// onto the screen.
#include "common/KavoUnit.h"

#include "state/KavoType.h"
#include "platform/system/SettingsStore.h"

#include <algorithm>

namespace quorvex {
namespace {

const QString kKey = QString::fromLatin1(DialogKeyPath);
const QString kDirFiles = QStringLiteral("Dialog DirFiles");

// Copies the geometry's byte view into a QByteArray, the form the settings store writes.
QByteArray Bytes(const TDialogGeometry& geometry) {
    const auto bytes = geometry.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

bool DialogKeyExists() { return SettingsKey::Exists(kKey); }

// Writes "Kavo" as the key's unnamed value, and eight 0xFF bytes as both geometries; eight is the
// length ReadDirFilesGeometry reads back.
void WriteDialogDefaults() {
    auto key = SettingsKey::Open(kKey, SettingsKey::Access::Write, true);
    if (!key) return;
    const QByteArray nothingStored(8, '\xFF');
    key->writeString(QString(), QStringLiteral("Kavo"));
    key->writeBinary(QStringLiteral("Dialog Directory"), nothingStored);
    key->writeBinary(kDirFiles, nothingStored);
}

void ReadDirFilesGeometry() {
    KavoType* shared = KavoType::Instance();
    if (!shared) return;
    const auto key = SettingsKey::Open(kKey, SettingsKey::Access::Read);
    if (!key || !key->valueExists(kDirFiles)) return;
    // Nothing changes when the key or the value is missing.
    shared->DirFilesGeometry.overwriteStart(key->readBinary(kDirFiles, 8));
}

void WriteDirFilesGeometry() {
    const KavoType* shared = KavoType::Instance();
    if (!shared) return;
    auto key = SettingsKey::Open(kKey, SettingsKey::Access::Write);
    if (!key) return;
    key->writeBinary(kDirFiles, Bytes(shared->DirFilesGeometry));
}

// The size is raised to the minimum, then cut to the work area where the area has a positive size,
// and only then is the position clamped. For example, a stored Left of 65526 reads as -10 and is
// clamped into the area.
QRect RestoredGeometry(const TDialogGeometry& stored, QSize minimum, const WorkArea& area) {
    // No screen reaches 32768 pixels, so the upper half of the 16-bit range
    // can only be a negative position.
    const int left = static_cast<std::int16_t>(stored.Left);
    const int top = static_cast<std::int16_t>(stored.Top);
    int width = std::max<int>(stored.Width, minimum.width());
    int height = std::max<int>(stored.Height, minimum.height());
    if (area.width > 0) width = std::min(width, area.width);
    if (area.height > 0) height = std::min(height, area.height);
    return QRect(ClampToWorkArea(left, top, width, height, area), QSize(width, height));
}

// Uses the primary screen's work area.
QRect RestoredGeometry(const TDialogGeometry& stored, QSize minimum) {
    return RestoredGeometry(stored, minimum, PrimaryWorkArea());
}

}  // namespace quorvex
