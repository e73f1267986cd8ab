#include "presentation/KavoCursor.h"

#include "platform/cursors/CursorLoader.h"
#include "platform/system/Resources.h"
#include "presentation/cur3dgMove.h"
#include "presentation/cur3dgSizeNS.h"
#include "presentation/cur3dgSizeWE.h"
#include "presentation/cur3dgWait.h"

namespace quorvex {

std::optional<CursorEntry> LoadCursorResource(const QString& name) {
    const QByteArray bytes = ResourceBytes(QStringLiteral(":/cursors"), name);
    if (bytes.isEmpty()) return std::nullopt;
    return LoadCursorFromBytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                             static_cast<std::size_t>(bytes.size())));
}

KavoCursor::KavoCursor(CursorTable& table) : table_(table) {
    for (std::size_t i = 0; i < kNumbers.size(); ++i)
        if (const CursorEntry* entry = table_.entry(kNumbers[i])) saved_[i] = *entry;

    table_.set(1, LoadCursorResource(QStringLiteral("CUR3DARROW")));
    table_.set(2, LoadCursorResource(QStringLiteral("CUR3DHAND")));

    // The animated cursors are read straight from their arrays in memory; a
    // cursor that does not load falls back to a resource of its name, and
    // with none its number keeps the default cursor.
    struct Row {
        std::span<const std::uint8_t> bytes;
        const char* fallback;
        int number;
    };
    const Row rows[] = {{cur3dgWait(), "CUR3DWAIT", 3},
                        {cur3dgMove(), "CUR3DMOVE", 6},
                        {cur3dgSizeNS(), "CUR3DSIZENS", 4},
                        {cur3dgSizeWE(), "CUR3DSIZEWE", 5}};
    for (const Row& row : rows) {
        std::optional<CursorEntry> entry = LoadAnimatedCursorFromBytes(row.bytes);
        if (!entry) entry = LoadCursorResource(QString::fromLatin1(row.fallback));
        table_.set(row.number, std::move(entry));
    }
}

KavoCursor::~KavoCursor() {
    for (std::size_t i = 0; i < kNumbers.size(); ++i) table_.set(kNumbers[i], saved_[i]);
}

}  // namespace quorvex
