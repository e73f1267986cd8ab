/*
 * Tests the CursorTable singleton, which maps numbers to cursor entries. Unknown numbers and 0
 * show the arrow. Registering or taking an entry updates widgets bound to that number through
 * applyTo. Animated entries cycle their frames in step order, and setApplicationCursor sets or
 * clears an application-wide override cursor. Because the table is shared, each test ends by
 * clearing its own number with set(n, nullopt).
 */
#include "platform/cursors/CursorTable.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

namespace quorvex {
namespace {

// Cursor table entries outlive a test; each test uses numbers of its own.
TEST(CursorTableTest, EmptyNumbersShowTheDefaultCursor) {
    CursorTable& table = CursorTable::instance();
    EXPECT_FALSE(table.has(101));
    EXPECT_EQ(table.cursor(101).shape(), Qt::ArrowCursor);
    EXPECT_EQ(table.cursor(0).shape(), Qt::ArrowCursor);
    // Clearing a number that holds nothing leaves it absent and does not fail.
    table.set(101, std::nullopt);
    EXPECT_FALSE(table.has(101));
}

TEST(CursorTableTest, RegisteringReplacesAndUpdatesControlsShowingTheNumber) {
    CursorTable& table = CursorTable::instance();
    QWidget control;
    table.applyTo(&control, 102);
    EXPECT_EQ(control.cursor().shape(), Qt::ArrowCursor);
    table.set(102, CursorEntry::Static(QCursor(Qt::CrossCursor)));
    EXPECT_EQ(control.cursor().shape(), Qt::CrossCursor);

    // take removes the entry and returns it, so the bound control falls back to the arrow; setting
    // the saved entry again restores the cross.
    std::optional<CursorEntry> saved = table.take(102);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->frames.at(0).shape(), Qt::CrossCursor);
    EXPECT_EQ(control.cursor().shape(), Qt::ArrowCursor);
    table.set(102, saved);
    EXPECT_EQ(control.cursor().shape(), Qt::CrossCursor);
    table.set(102, std::nullopt);
}

TEST(CursorTableTest, AnimatedEntryStepsThroughItsOrder) {
    CursorEntry entry;
    entry.frames = {QCursor(Qt::ArrowCursor), QCursor(Qt::IBeamCursor), QCursor(Qt::WaitCursor)};
    entry.steps = {0, 1, 2, 1};
    entry.jiffies = {1, 1, 1, 1};
    EXPECT_EQ(entry.stepCount(), 4);
    // Steps wrap around the step count: step 6 is 6 mod 4 = 2, and steps[2] = 2 is WaitCursor;
    // step 3 gives frame 1, IBeam.
    EXPECT_EQ(entry.frameAtStep(3).shape(), Qt::IBeamCursor);
    EXPECT_EQ(entry.frameAtStep(6).shape(), Qt::WaitCursor);

    CursorTable& table = CursorTable::instance();
    QWidget control;
    table.set(103, entry);
    table.applyTo(&control, 103);
    std::set<Qt::CursorShape> shown;
    // QTest's QTRY_* macros report nothing to GoogleTest: wait with qWaitFor and check the result.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.insert(control.cursor().shape()), shown.size() == 3; }, 1000));
    table.set(103, std::nullopt);
}

TEST(CursorTableTest, ApplicationCursorOverridesAndRestores) {
    CursorTable& table = CursorTable::instance();
    table.set(104, CursorEntry::Static(QCursor(Qt::BusyCursor)));
    table.setApplicationCursor(104);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // Number 0 removes the override, so overrideCursor returns null again.
    table.setApplicationCursor(0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    table.set(104, std::nullopt);
}

}  // namespace
}  // namespace quorvex
