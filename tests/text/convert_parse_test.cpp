// Number parsing and the 32-bit multiplication behind it.
#include <gtest/gtest.h>

#include <string>

#include "text/convert.h"

namespace orvell {
namespace {

TEST(ConvertParse, ParseNumberStopsAtTheFirstNonDigitOfTheBase) {
    struct Case {
        const char* text;
        unsigned base;
        uint32_t value;
        size_t stop;   // offset of the returned position
    } cases[] = {
        {"1aF ", 16, 0x1AF, 3},
        {"12A", 10, 12, 2},
        {"12:", 10, 12, 2},
        {"", 10, 0, 0},
        {"xyz", 16, 0, 0},
        {" 12", 10, 0, 0},              // no skipping of blanks
        {"0", 16, 0, 1},
        {"ffff", 16, 0xFFFF, 4},
        {"FFFFFFFF", 16, 0xFFFFFFFF, 8},
        {"4294967295", 10, 4294967295u, 10},
        {"00000000000012", 10, 12, 14},  // leading zeros do not overflow
        {"1g", 16, 1, 1},
        {"9\x84", 10, 9, 1},             // a code-page letter is no digit
    };
    for (const Case& c : cases) {
        NumberScan<const char> scan = ParseNumber(c.text, c.base);
        EXPECT_FALSE(scan.overflow) << c.text;
        EXPECT_EQ(scan.value, c.value) << c.text;
        EXPECT_EQ(scan.end, c.text + c.stop) << c.text;
    }
}

TEST(ConvertParse, ParseNumberReportsOverflow) {
    const char* cases[][2] = {
        {"FFFFFFFFF", "16"},       // nine digits: the multiplication overflows
        {"100000000", "16"},
        {"4294967296", "10"},      // the addition carries out of 32 bits
        {"99999999999", "10"},
    };
    for (auto& c : cases) {
        EXPECT_TRUE(ParseNumber(c[0], static_cast<unsigned>(std::stoi(c[1]))).overflow) << c[0];
    }
}

TEST(ConvertParse, ParseNumber16ChecksRangeAndTheFollowingCharacter) {
    struct Case {
        const char* text;
        unsigned base;
        bool error;
        uint16_t value;
        size_t stop;
    } cases[] = {
        {"FFFF", 16, false, 0xFFFF, 4},
        {"10000", 16, true, 0, 5},
        {"12A", 10, true, 0, 2},
        {"12:", 10, true, 0, 2},
        {"65535", 10, false, 65535, 5},
        {"65536", 10, true, 0, 5},
        {"100 200", 16, false, 0x100, 3},
        {"100,2", 16, false, 0x100, 3},
        {"100;", 16, false, 0x100, 3},
        {"100\t", 16, false, 0x100, 3},
        {"100\n", 16, false, 0x100, 3},
        {"100\\", 16, true, 0, 3},   // backslash is a path delimiter, not a word delimiter
        {"", 16, false, 0, 0},
        {" 5", 16, false, 0, 0},
        {"FFFFFFFFF", 16, true, 0, 8},
    };
    for (const Case& c : cases) {
        NumberScan16<const char> scan = ParseNumber16(c.text, c.base);
        EXPECT_EQ(scan.error, c.error) << c.text;
        if (!c.error) {
            EXPECT_EQ(scan.value, c.value) << c.text;
        }
        if (!ParseNumber(c.text, c.base).overflow) {
            EXPECT_EQ(scan.end, c.text + c.stop) << c.text;
        }
    }
}

TEST(ConvertParse, MutableTextGivesAMutablePosition) {
    char text[] = "7F rest";
    NumberScan<char> scan = ParseNumber(text, 16);
    NumberScan16<char> scan16 = ParseNumber16(text, 16);
    EXPECT_EQ(scan.end, text + 2);
    EXPECT_EQ(scan16.end, text + 2);
    EXPECT_EQ(scan16.value, 0x7F);
    *scan.end = '\0';   // the caller may write through the result
    EXPECT_STREQ(text, "7F");
}

TEST(ConvertParse, Multiply32IsExactBelow2To32) {
    struct Case {
        uint32_t a, b;
        bool overflow;
        uint32_t product;
    } cases[] = {
        {0, 0xFFFFFFFF, false, 0},
        {0xFFFFFFFF, 0, false, 0},
        {1, 0xFFFFFFFF, false, 0xFFFFFFFF},
        {0x10000, 0xFFFF, false, 0xFFFF0000},
        {0x10000, 0x10000, true, 0},
        {65537, 65535, false, 0xFFFFFFFF},
        {65537, 65536, true, 0},
        {0x0FFFFFFF, 16, false, 0xFFFFFFF0},
        {0x10000000, 16, true, 0},
        {0x80000000, 2, true, 0},
        {123456, 7890, false, 974067840},
    };
    for (const Case& c : cases) {
        Product32 p = Multiply32(c.a, c.b);
        EXPECT_EQ(p.overflow, c.overflow) << c.a << " * " << c.b;
        if (!c.overflow) {
            EXPECT_EQ(p.value, c.product) << c.a << " * " << c.b;
        }
    }
}

}  // namespace
}  // namespace orvell
