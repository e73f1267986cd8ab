// The About window's texts and step sizes, as pure functions.
#include "presentation/KavoAbout.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace quorvex {
namespace {

using namespace KavoAbout;

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

TEST(AboutLinesTest, WindowsLine) {
    struct Case {
        int build;
        const char* servicePack;
        const char* expected;
    };
    const Case cases[] = {
        {2600, "Service Pack 3", "Windows «XP»   (Build 2600 ;  Service Pack 3)"},
        {2600, "", "Windows «XP»   (Build 2600 )"},
        {0, "A", "Windows «XP»   (A)"},
        {0, "", "Windows «XP»   "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowsLine("Windows «XP»", c.build, c.servicePack), QString::fromUtf8(c.expected)) << c.build;
}

TEST(AboutLinesTest, MemoryTextKeepsTheThresholdAndReadsAll64Bits) {
    struct Case {
        std::uint64_t bytes;
        const char* expected;
    };
    const Case cases[] = {
        {1000000000u, "976,562.5KB"},  // not above the threshold
        {1000000001u, "0.9GB"},       {536870912u, "524,288.0KB"},
        {2147483648u, "2.0GB"},       {8589934592u, "8.0GB"},  // 2^33 bytes: a 32-bit count would read 0
        {25276014592u, "23.5GB"},
    };
    for (const Case& c : cases) EXPECT_EQ(MemoryText(c.bytes, kEnglish), c.expected) << c.bytes;
    EXPECT_EQ(MemoryText(1000000000u, QLocale(QLocale::German, QLocale::Germany)), "976.562,5KB");
    EXPECT_EQ(MemoryText(1000000000u, QLocale::c()), "976,562.5KB");  // grouped even where the locale omits it
}

TEST(AboutLinesTest, HardwareLine) {
    tWindowsVersionEx pentium;
    pentium.ProcessorName = "Intel Pentium";
    pentium.ProcessorIdentifier = "x86 Family 6";
    pentium.CoProcessor = "Present";
    pentium.ProcessorCount = "2";
    EXPECT_EQ(HardwareLine(pentium, 3000.0, 2147483648u, kEnglish),
              QString::fromUtf8("Intel Pentium, «CoProcessor»,  2 CPU, 3.00 GHz, 2.0GB RAM"));

    pentium.CoProcessor = "Absent";
    pentium.ProcessorCount = " 1 ";
    EXPECT_EQ(HardwareLine(pentium, 0.0, 536870912u, kEnglish), "Intel Pentium, CPU, 0.00 GHz, 524,288.0KB RAM");

    // A processor the name table does not know is shown by its model name.
    tWindowsVersionEx today;
    today.ProcessorIdentifier = "AMD EPYC";
    today.CoProcessor = "Present";
    today.ProcessorCount = "16";
    EXPECT_EQ(HardwareLine(today, 2596.1, 25276014592u, kEnglish),
              QString::fromUtf8("AMD EPYC, «CoProcessor»,  16 CPU, 2.60 GHz, 23.5GB RAM"));
}

TEST(AboutLinesTest, CaptionDropsTheExtension) {
    EXPECT_EQ(AboutCaption("quorvex"), QString::fromUtf8(" About for «quorvex» ..."));
    EXPECT_EQ(AboutCaption("Quorvex.exe"), QString::fromUtf8(" About for «Quorvex» ..."));
    EXPECT_EQ(AboutCaption("quorvex.1.bin"), QString::fromUtf8(" About for «quorvex.1» ..."));
    EXPECT_EQ(AboutCaption(".quorvex"), QString::fromUtf8(" About for «.quorvex» ..."));
}

TEST(AboutLinesTest, SlideHorzStepRoundsHalfToEvenAndNeverStalls) {
    struct Case {
        int left, top, vertStep, expected;
    };
    const Case cases[] = {
        {294, 279, 50, 53},  // a 1024 x 738 work area
        {1, 4, 50, 12},      // 12.5
        {3, 4, 50, 38},      // 37.5
        {438, 211, 5, 10},   // path 9's growth
        {0, 200, 50, 1},     // would be 0: paths 3 and 7 would never arrive
        {300, 0, 50, 50},    // no slope on the top edge
        {0, 0, 50, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SlideHorzStep(c.left, c.top, c.vertStep), c.expected) << c.left << "/" << c.top;
}

}  // namespace
}  // namespace quorvex
