#include "conversion/PascalUnitFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvex {
namespace {

TEST(UnitNameTest, AcceptsIdentifiersUpTo64Characters) {
    for (const std::string& name : std::vector<std::string>{"A", "Logo", "logo_2", "Data_File_01", "SizeX", "Beginning",
                                                            "Units", "Bytes", "SystemUnit", std::string(64, 'z'),
                                                            "x" + std::string(63, '_')})
        EXPECT_EQ(CheckUnitName(name), UnitNameProblem::Valid) << name;
}

TEST(UnitNameTest, RejectsWhatCannotBeAFileNameOrAPascalUnit) {
    struct Case {
        std::string name;
        UnitNameProblem problem;
    };
    const Case cases[] = {
        {"", UnitNameProblem::Empty},
        {std::string(65, 'a'), UnitNameProblem::TooLong},
        {"1abc", UnitNameProblem::BadFirstCharacter},
        {"_abc", UnitNameProblem::BadFirstCharacter},
        {"../x", UnitNameProblem::BadFirstCharacter},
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
        const std::string message = UnitNameErrorText(c.name, c.problem);
        EXPECT_NE(message.find("\"" + c.name + "\""), std::string::npos) << message;
    }
}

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
    std::size_t n = FormatDataLine(bytes, 16, false, line);
    EXPECT_EQ(std::string(line, n), "  $00,$0A,$AB,$FF,$10,$7F,$80,$9C,$C9,$01,$02,$03,$04,$05,$06,$EE,\r\n");
    EXPECT_EQ(n, kMaxDataLineLength);
    n = FormatDataLine(bytes, 3, true, line);
    EXPECT_EQ(std::string(line, n), "  $00,$0A,$AB\r\n");
}

}  // namespace
}  // namespace quorvex
