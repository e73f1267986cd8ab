/*
 * Keeps the main window's remembered places under one settings key. ReadRememberedPlaces opens the
 * key for reading and fills a RememberedPlaces, and each Remember function writes one value
 * through Write. A SettingsStoreError never leaves these functions: a failed read yields an empty
 * result, and a failed write is dropped.
 */
#include "app/RememberedPlaces.h"

#include "platform/system/FileNames.h"
#include "platform/system/SettingsStore.h"

#include <climits>
#include <functional>

namespace quorvex {
namespace {

const QString kSource = QStringLiteral("Last source");
const QString kTarget = QStringLiteral("Last target");
const QString kDialogWidth = QStringLiteral("Open dialog width");
const QString kDialogHeight = QStringLiteral("Open dialog height");

QString KeyPath() { return QString::fromLatin1(RememberedPlacesKeyPath); }

void Write(const std::function<void(SettingsKey&)>& write) {
    try {
        if (auto key = SettingsKey::Open(KeyPath(), SettingsKey::Access::Write, true)) write(*key);
    } catch (const SettingsStoreError&) {
        // Remembering is a convenience: the choice itself stands.
    }
}

}  // namespace

RememberedPlaces ReadRememberedPlaces() {
    RememberedPlaces places;
    try {
        const auto key = SettingsKey::Open(KeyPath(), SettingsKey::Access::Read);
        if (!key) return places;
        places.source = FileNameText(key->readBinary(kSource, PATH_MAX));
        places.target = FileNameText(key->readBinary(kTarget, PATH_MAX));
        // Both numbers must be positive and fit an int. A zero leaves openDialogSize invalid, and
        // a value such as 3000000000 would turn negative in the cast.
        const std::uint32_t width = key->readNumber(kDialogWidth), height = key->readNumber(kDialogHeight);
        if (width > 0 && height > 0 && width <= INT_MAX && height <= INT_MAX)
            places.openDialogSize = QSize(static_cast<int>(width), static_cast<int>(height));
    } catch (const SettingsStoreError&) {
        // Fields read before the failure are dropped as well, so a caller sees either everything
        // that was read or nothing.
        return {};
    }
    return places;
}

void RememberSource(const QString& path) {
    Write([&](SettingsKey& key) { key.writeBinary(kSource, FileNameBytes(path)); });
}

void RememberTarget(const QString& folder) {
    Write([&](SettingsKey& key) { key.writeBinary(kTarget, FileNameBytes(folder)); });
}

void RememberOpenDialogSize(QSize size) {
    // An invalid size has a negative side and is never stored. A zero width passes here but reads
    // back as nothing stored.
    if (!size.isValid()) return;
    Write([&](SettingsKey& key) {
        key.writeNumber(kDialogWidth, static_cast<std::uint32_t>(size.width()));
        key.writeNumber(kDialogHeight, static_cast<std::uint32_t>(size.height()));
    });
}

}  // namespace quorvex
