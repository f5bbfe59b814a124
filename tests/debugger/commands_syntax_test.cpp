// The argument syntax shared by the debugger's commands: ranges and byte
// strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/commands.h"

namespace orvell {
namespace {

// Each table row pairs one piece of command text with the outcome expected from ReadRange or
// ReadByteString, and runs as a parameterized test of its own. The check bodies compare the result
// first and look at the parsed values only for rows that expect success. A plain test after the
// tables covers the capacity of ByteString.
struct RangeCase {
    const char* text;
    DebuggerResult result;
    uint16_t start;
    // An end address is inclusive, so the length is end - start + 1 in 16 bits: "100 1ff" gives
    // 01FF - 0100 + 1 = 0100, and "200 100" gives FF01.
    uint16_t length;
    // Set only when the text is empty; in ", 5" the missing digits count as a start of 0, not as
    // the default.
    bool startDefaulted;
    bool lengthDefaulted;
    // Blanks after the range are consumed too, so "100 L 3 41 'x'" leaves "41 'x'".
    const char* rest;   // what follows the range
};

class ReadRangeTable : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ReadRangeTable, Reads) {
    const RangeCase& c = GetParam();
    RangeArgument range;
    ASSERT_EQ(ReadRange(c.text, 0x1234, 0x0080, range), c.result) << c.text;
    // Error rows carry zeros as fillers; what the range holds after a failure is not checked.
    if (c.result != DebuggerResult::Done) return;
    EXPECT_EQ(range.start, c.start) << c.text;
    EXPECT_EQ(range.length, c.length) << c.text;
    EXPECT_EQ(range.startDefaulted, c.startDefaulted) << c.text;
    EXPECT_EQ(range.lengthDefaulted, c.lengthDefaulted) << c.text;
    EXPECT_STREQ(range.rest, c.rest) << c.text;
}

constexpr DebuggerResult Ok = DebuggerResult::Done;
constexpr DebuggerResult E1 = DebuggerResult::SyntaxError;
constexpr DebuggerResult E2 = DebuggerResult::BadNumber;

// The defaults 1234 and 0080 come from the test body. A missing number after L is a SyntaxError,
// while a malformed number or one above FFFF is a BadNumber.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ReadRangeTable,
    ::testing::Values(RangeCase{"", Ok, 0x1234, 0x0080, true, true, ""},
                      RangeCase{"100", Ok, 0x0100, 0x0080, false, true, ""},
                      RangeCase{"100 L 0", Ok, 0x0100, 0x0000, false, false, ""},
                      RangeCase{"100 l10", Ok, 0x0100, 0x0010, false, false, ""},
                      RangeCase{"100  L \t 20  ", Ok, 0x0100, 0x0020, false, false, ""},
                      RangeCase{"0 FFFF", Ok, 0x0000, 0x0000, false, false, ""},   // the length wraps
                      RangeCase{"100 1ff", Ok, 0x0100, 0x0100, false, false, ""},
                      RangeCase{"100,1FF", Ok, 0x0100, 0x0100, false, false, ""},
                      RangeCase{"200 100", Ok, 0x0200, 0xFF01, false, false, ""},   // end below start
                      RangeCase{"100 L 3 41 'x'", Ok, 0x0100, 0x0003, false, false, "41 'x'"},
                      RangeCase{"100 200 300", Ok, 0x0100, 0x0101, false, false, "300"},
                      RangeCase{", 5", Ok, 0x0000, 0x0006, false, false, ""},   // no digits read as 0
                      RangeCase{"100 L", E1, 0, 0, false, false, ""},
                      RangeCase{"100 L  ", E1, 0, 0, false, false, ""},
                      RangeCase{"100 L x", E2, 0, 0, false, false, ""},
                      RangeCase{"10000", E2, 0, 0, false, false, ""},
                      RangeCase{"x", E2, 0, 0, false, false, ""},
                      RangeCase{"100x", E2, 0, 0, false, false, ""},
                      RangeCase{"100 L 10000", E2, 0, 0, false, false, ""},
                      RangeCase{"100 2g0", E2, 0, 0, false, false, ""}));

struct StringCase {
    const char* text;
    bool ok;
    // The value, not the digit count, decides the size: 0041 gives one byte, while 100 gives two,
    // low byte first (00 01).
    std::vector<uint8_t> bytes;
};

class ReadByteStringTable : public ::testing::TestWithParam<StringCase> {};

TEST_P(ReadByteStringTable, Reads) {
    const StringCase& c = GetParam();
    ByteString string;
    ASSERT_EQ(ReadByteString(c.text, string), c.ok) << c.text;
    if (!c.ok) return;
    // Building the vector from count makes a wrong count fail as well as a wrong byte.
    EXPECT_EQ(std::vector<uint8_t>(string.bytes, string.bytes + string.count), c.bytes) << c.text;
}

// A doubled quote is no escape: 'ab''cd' is two adjacent strings. The other kind of quote is
// ordinary text inside a string.
INSTANTIATE_TEST_SUITE_P(
    Strings, ReadByteStringTable,
    ::testing::Values(StringCase{"41 1234 'xy'", true, {0x41, 0x34, 0x12, 0x78, 0x79}},
                      StringCase{"'ab''cd'", true, {'a', 'b', 'c', 'd'}},
                      StringCase{"\"it's\"", true, {'i', 't', '\'', 's'}},
                      StringCase{"'a b,c'", true, {'a', ' ', 'b', ',', 'c'}},
                      StringCase{"'ab'41", true, {'a', 'b', 0x41}},   // a string may be followed directly
                      StringCase{"0041 100 ff", true, {0x41, 0x00, 0x01, 0xFF}},
                      StringCase{" ,1;2\t3 ", true, {1, 2, 3}},
                      StringCase{"", true, {}},
                      StringCase{"''", true, {}},
                      StringCase{"'abc", false, {}},
                      StringCase{"41 \"x'", false, {}},
                      StringCase{"41'ab'", false, {}},   // a number must be followed by a separator
                      StringCase{"10000", false, {}},
                      StringCase{"41 zz", false, {}},
                      StringCase{"4g", false, {}}));

// Tests both sides of the limit: exactly ByteStringCapacity characters are accepted, one more is
// refused.
TEST(ReadByteStringLimits, MoreBytesThanTheBufferHoldsIsAnError) {
    std::string text(ByteStringCapacity, 'a');
    ByteString string;
    EXPECT_TRUE(ReadByteString(("'" + text + "'").c_str(), string));
    EXPECT_EQ(string.count, ByteStringCapacity);
    EXPECT_FALSE(ReadByteString(("'" + text + "b'").c_str(), string));
}

}  // namespace
}  // namespace orvell
