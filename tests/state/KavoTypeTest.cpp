/*
 * Checks KavoType, which derives the program title and log path from the executable path. The
 * first living instance becomes the program's single instance.
 */
#include "state/KavoType.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

TEST(KavoTypeTest, TitleAndLogFollowTheExecutable) {
    struct Case {
        QString executable, title, log;
    };
    // The title is the file name without its extension. The log path swaps the extension for .log,
    // or appends .log when there is none. So Quorvex.exe gives the title Quorvex and Quorvex.log,
    // and /q gives q and /q.log.
    const Case cases[] = {
        {"/opt/quorvex/quorvex", "quorvex", "/opt/quorvex/quorvex.log"},
        {"/opt/quorvex/Quorvex.exe", "Quorvex", "/opt/quorvex/Quorvex.log"},
        {"/home/ann/bin/a-much-longer-name", "a-much-longer-name", "/home/ann/bin/a-much-longer-name.log"},
        {"/q", "q", "/q.log"},
    };
    for (const Case& c : cases) {
        KavoType shared(c.executable);
        EXPECT_EQ(shared.ProgramTitle, c.title);
        EXPECT_EQ(shared.LogPath, c.log);
    }
}

// Instance() is null before and after. A second object does not replace the first one registered.
// The work list keeps both order and duplicates, and SourceSize starts at -1 while no conversion
// is busy.
TEST(KavoTypeTest, OneInstanceForTheProgramWithItsPartsReady) {
    EXPECT_EQ(KavoType::Instance(), nullptr);
    {
        KavoType first("/opt/q/quorvex");
        KavoType second("/opt/q/other");
        EXPECT_EQ(KavoType::Instance(), &first);
        ASSERT_TRUE(first.DesktopCanvas && first.WorkList);
        first.WorkList->append("b");
        first.WorkList->append("a");
        first.WorkList->append("b");
        EXPECT_EQ(*first.WorkList, QStringList({"b", "a", "b"}));
        EXPECT_FALSE(first.AboutProc);
        EXPECT_FALSE(first.Conversion.Busy);
        EXPECT_EQ(first.Conversion.SourceSize, -1);
    }
    EXPECT_EQ(KavoType::Instance(), nullptr);
}

}  // namespace
}  // namespace quorvex
