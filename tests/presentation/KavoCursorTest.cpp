/*
 * Checks that a KavoCursor puts six entries into the CursorTable singleton for as long as it
 * lives. When it is destroyed, the entries that were there before come back. It also checks that
 * cursor resources are found whatever the letter case of their names.
 */
#include "presentation/KavoCursor.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

TEST(KavoCursorTest, InstallsTheSixCursorsAndPutsBackWhatWasThere) {
    CursorTable& table = CursorTable::instance();
    // Clears numbers 1 to 6 so that only 1 and 4 hold something before the KavoCursor is built.
    for (int n = 1; n <= 6; ++n) table.set(n, std::nullopt);
    table.set(1, CursorEntry::Static(QCursor(Qt::CrossCursor)));
    table.set(4, CursorEntry::Static(QCursor(Qt::IBeamCursor)));
    {
        // The scope bounds the KavoCursor's life; the checks after it see the table once it is
        // gone.
        KavoCursor cursors(table);
        for (int n = 1; n <= 6; ++n) ASSERT_TRUE(table.has(n)) << n;
        EXPECT_EQ(table.entry(1)->frames.size(), 1);
        EXPECT_EQ(table.entry(1)->frames[0].hotSpot(), QPoint(1, 1));
        EXPECT_EQ(table.entry(2)->frames[0].hotSpot(), QPoint(11, 1));
        // Entry 3 is animated with 15 frames. Entries 4 and 6 step through frame indices; entry 6
        // plays 0,1,2,1,0,3,4,3, each step lasting 3 jiffies.
        EXPECT_EQ(table.entry(3)->frames.size(), 15);
        EXPECT_EQ(table.entry(4)->steps, QVector<int>({0, 1, 2, 1}));
        EXPECT_EQ(table.entry(5)->frames.size(), 3);
        EXPECT_EQ(table.entry(6)->steps, QVector<int>({0, 1, 2, 1, 0, 3, 4, 3}));
        EXPECT_EQ(table.entry(6)->jiffies, QVector<int>(8, 3));
        EXPECT_EQ(table.cursor(1).shape(), Qt::BitmapCursor);
    }
    // Numbers 1 and 4 have their earlier static cursors back; the four that were empty are empty
    // again.
    ASSERT_TRUE(table.has(1));
    EXPECT_EQ(table.cursor(1).shape(), Qt::CrossCursor);
    EXPECT_EQ(table.cursor(4).shape(), Qt::IBeamCursor);
    for (int n : {2, 3, 5, 6}) EXPECT_FALSE(table.has(n)) << n;
}

TEST(KavoCursorTest, CursorResourcesAreFoundInAnyCaseAndMissingOnesAreEmpty) {
    EXPECT_TRUE(LoadCursorResource("cur3darrow"));
    EXPECT_TRUE(LoadCursorResource("Cur3DHand"));
    // The fallbacks of the animated cursors are not carried: their numbers would stay empty.
    for (const char* name : {"CUR3DWAIT", "CUR3DMOVE", "CUR3DSIZENS", "CUR3DSIZEWE"})
        EXPECT_FALSE(LoadCursorResource(name)) << name;
}

}  // namespace
}  // namespace quorvex
