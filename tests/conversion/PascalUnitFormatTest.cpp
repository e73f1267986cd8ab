/*
 * Checks the text pieces a unit is built from, with no run and no compiler. The tests cover how
 * CheckUnitName classifies names and what UnitNameFailure says about them, PathForComment's
 * escaping, and FormatDataLine's layout of one line. They also check that FormatDataLines, with
 * each formatter the processor has, gives exactly the lines formatted one by one, and that
 * DataLinesLength predicts the length FormatDataLines writes.
 */
#include "conversion/PascalUnitFormat.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quorvex {
namespace {

// "Beginning", "Units", "Bytes" and "SystemUnit" only begin with a reserved or taken name, so the
// whole name is matched. An underscore may follow the first character, and 64 characters is the
// upper bound.
TEST(UnitNameTest, AcceptsIdentifiersUpTo64Characters) {
    for (const std::string& name :
         std::vector<std::string>{"A", "Logo", "logo_2", "Data_File_01", "SizeX", "Beginning", "Units", "Bytes",
                                  "SystemUnit", std::string(64, 'z'), "x" + std::string(63, '_')})
        EXPECT_EQ(CheckUnitName(name), UnitNameProblem::Valid) << name;
}

TEST(UnitNameTest, RejectsWhatCannotBeAFileNameOrAPascalUnit) {
    struct Case {
        std::string name;
        UnitNameProblem problem;
    };
    // Each name gets one problem, which shows the order of checks. "../x" is BadFirstCharacter
    // although "/" is also bad, so the first character is looked at before the rest. "END" and
    // "Unit" show that reserved words match in any case. The embedded NUL needs the explicit
    // length 3.
    const Case cases[] = {
        {"", UnitNameProblem::Empty},
        {std::string(65, 'a'), UnitNameProblem::TooLong},
        {"1abc", UnitNameProblem::BadFirstCharacter},
        {"_abc", UnitNameProblem::BadFirstCharacter},
        {"../x", UnitNameProblem::BadFirstCharacter},
        {"\xC3\x9Cnit", UnitNameProblem::BadFirstCharacter},  // a letter, but not an ASCII one
        {"a/b", UnitNameProblem::BadCharacter},
        {"a..b", UnitNameProblem::BadCharacter},
        {"a b", UnitNameProblem::BadCharacter},
        {"a-b", UnitNameProblem::BadCharacter},
        {"caf\xC3\xA9", UnitNameProblem::BadCharacter},
        {std::string("a\0b", 3), UnitNameProblem::BadCharacter},
        {"begin", UnitNameProblem::ReservedWord},
        {"END", UnitNameProblem::ReservedWord},
        {"Unit", UnitNameProblem::ReservedWord},
        {"implementation", UnitNameProblem::ReservedWord},
        {"resourcestring", UnitNameProblem::ReservedWord},
        {"xor", UnitNameProblem::ReservedWord},
        {"absolute", UnitNameProblem::ReservedWord},
        {"bitpacked", UnitNameProblem::ReservedWord},
        {"Otherwise", UnitNameProblem::ReservedWord},
        {"CPPCLASS", UnitNameProblem::ReservedWord},
        {"Byte", UnitNameProblem::TakenName},
        {"system", UnitNameProblem::TakenName},
        {"ObjPas", UnitNameProblem::TakenName},
        {"fpintres", UnitNameProblem::TakenName},
        {"LineInfo", UnitNameProblem::TakenName},
        {"si_prc", UnitNameProblem::TakenName},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckUnitName(c.name), c.problem) << c.name;
        // The subject quotes the name exactly as given, empty or not.
        const Failure failure = UnitNameFailure(c.name, c.problem);
        const std::string message = failure.Reason;
        EXPECT_EQ(failure.Subject, "Invalid unit name \"" + c.name + "\"");
        // "Ünit" begins with a letter: the message must say which letters count.
        if (c.problem == UnitNameProblem::BadFirstCharacter || c.problem == UnitNameProblem::BadCharacter) {
            EXPECT_NE(message.find("ASCII letter"), std::string::npos) << message;
        }
    }
}

// In these cases braces and line breaks are escaped as %7B, %7D, %0A and %0D. A "%" becomes %25
// only in a path that has something else to escape; in the second case it stays, as does "(*".
TEST(PathForCommentTest, KeepsPlainPathsAndEscapesWhatWouldBreakTheComment) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/ann/logo.bin", "/home/ann/logo.bin"},
        {"/tmp/100% (*real*).bin", "/tmp/100% (*real*).bin"},  // no brace: untouched, "%" too
        {"/tmp/a}b", "/tmp/a%7Db"},
        {"/tmp/{x}/50%", "/tmp/%7Bx%7D/50%25"},
        {"/tmp/line\nbreak\r", "/tmp/line%0Abreak%0D"},
    };
    for (const auto& [path, shown] : cases) EXPECT_EQ(PathForComment(path), shown) << path;
}

TEST(DataLineTest, FormatsItemsInUpperCaseAndDropsOnlyTheLastComma) {
    const unsigned char bytes[16] = {0x00, 0x0A, 0xAB, 0xFF, 0x10, 0x7F, 0x80, 0x9C,
                                     0xC9, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xEE};
    char line[kMaxDataLineLength];
    // A full line is two spaces, 16 items of "$XX," in upper-case hexadecimal, then CR LF: 2 + 16
    // × 4 + 2 = 68 characters, the maximum line length.
    std::size_t n = FormatDataLine(bytes, 16, false, line);
    EXPECT_EQ(std::string(line, n), "  $00,$0A,$AB,$FF,$10,$7F,$80,$9C,$C9,$01,$02,$03,$04,$05,$06,$EE,\r\n");
    EXPECT_EQ(n, kMaxDataLineLength);
    n = FormatDataLine(bytes, 3, true, line);
    EXPECT_EQ(std::string(line, n), "  $00,$0A,$AB\r\n");
}

// A block formatted at once is the lines formatted one by one, for every
// byte value and random bytes, with each instruction set the processor has,
// and whichever line the counter reaches the declared size on: the last one,
// an earlier one (the source grew), or none (it shrank).
TEST(DataLineTest, ABlockAtOnceIsItsLinesOneByOne) {
    // 768 bytes run through every value up, down and up again, then 4096 random ones. The resize
    // appends 7 zero bytes, for 4871 bytes: 304 full lines and a last line of 7.
    std::string bytes;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(round == 1 ? 255 - b : b);
    std::mt19937 random(16);
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>(random());
    bytes.resize(bytes.size() + 7);  // a partial last line
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<std::int64_t>(bytes.size());
    // A line is the last, losing its comma, once the count including that line reaches declared.
    // Every line after it keeps that flag.
    struct Case {
        const char* label;
        std::int64_t counted;   // before the block
        std::int64_t declared;  // the recorded size
    };
    const Case cases[] = {
        {"the whole file", 0, size},
        {"a later block of a larger file", 32768, 32768 + size},
        {"the file grew: size reached on line 10", 0, 16 * 10},
        {"the file grew: size reached mid-line", 0, 16 * 3 + 5},
        {"the file shrank: size never reached", 0, 1 << 20},
        {"the size reached before the block", 100, 64},
    };
    for (LineFormatter formatter : {LineFormatter::Portable, LineFormatter::Sse2, LineFormatter::Avx512}) {
        // Formatters this processor cannot run are skipped rather than failed.
        if (!LineFormatterAvailable(formatter)) continue;
        SCOPED_TRACE("formatter " + std::to_string(static_cast<int>(formatter)));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            std::string expected;
            std::int64_t counted = c.counted;
            for (std::size_t offset = 0; offset < bytes.size(); offset += 16) {
                counted += 16;
                char line[kMaxDataLineLength];
                expected.append(line, FormatDataLine(data + offset, std::min<std::size_t>(16, bytes.size() - offset),
                                                     counted >= c.declared, line));
            }
            // Room for a full line per line, filled with '?' so any byte written differently shows
            // in the comparison. The returned length trims the rest.
            std::string block((bytes.size() + 15) / 16 * kMaxDataLineLength, '?');
            block.resize(FormatDataLines(data, bytes.size(), c.counted, c.declared, block.data(), formatter));
            EXPECT_EQ(block, expected);
        }
    }
    // Whatever formatter is picked as fastest must be one the processor can run.
    EXPECT_TRUE(LineFormatterAvailable(FastestLineFormatter()));
}

// The run reserves the unit's room from this length before writing: one
// byte more would stay reserved past the end of the file.
TEST(DataLineTest, TheLengthKnownBeforehandIsTheLengthWritten) {
    // 70000 bytes covers the largest size tried, 65541.
    const std::string bytes(70000, '\x5A');
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Sizes around the 16-byte line and at 65536. With declared equal to size, the last line drops
    // its comma; size 17, for example, is a 68-character line plus "  $5A\r\n", 75 in all.
    for (std::size_t size : {0, 1, 15, 16, 17, 31, 32, 33, 65536, 65541}) {
        SCOPED_TRACE(size);
        std::string text((size + 15) / 16 * kMaxDataLineLength, '?');
        EXPECT_EQ(
            DataLinesLength(static_cast<std::int64_t>(size)),
            static_cast<std::int64_t>(FormatDataLines(data, size, 0, static_cast<std::int64_t>(size), text.data())));
    }
}

}  // namespace
}  // namespace quorvex
