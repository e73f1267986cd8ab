// The program's six 3-D cursors. Made at start-up, they take the numbers 1 to
// 6 of the cursor table (1 arrow, 2 hand, 3 animated wait, 4 size north-south,
// 5 size west-east, 6 move); at shut-down the entries that were there before
// come back.
#pragma once

#include "platform/cursors/CursorTable.h"

#include <array>
#include <optional>

namespace quorvex {

class KavoCursor {
public:
    explicit KavoCursor(CursorTable& table = CursorTable::instance());
    ~KavoCursor();
    KavoCursor(const KavoCursor&) = delete;
    KavoCursor& operator=(const KavoCursor&) = delete;

    // The order in which entries are saved and put back.
    static constexpr std::array<int, 6> kNumbers = {1, 2, 3, 6, 4, 5};

private:
    CursorTable& table_;
    std::array<std::optional<CursorEntry>, 6> saved_;
};

// A cursor resource of the executable by name (any case); nullopt when there is none.
std::optional<CursorEntry> LoadCursorResource(const QString& name);

}  // namespace quorvex
