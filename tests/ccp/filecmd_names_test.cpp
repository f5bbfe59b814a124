// Destination names built from a second pattern (REN and COPY).
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ccp/filecmd_commands.h"

namespace orvell {
namespace {

struct NameCase {
    const char* pattern;
    const char* found;
    const char* expected;   // nullptr: an error is expected
    uint16_t error;
};

class TargetNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TargetNameTest, BuildsNameOrFails) {
    const NameCase& c = GetParam();
    char output[32];
    std::memset(output, '#', sizeof output);
    uint16_t error = MakeTargetName(c.pattern, c.found, output, sizeof output);
    if (c.expected != nullptr) {
        ASSERT_EQ(error, 0) << c.pattern << " with " << c.found;
        EXPECT_STREQ(output, c.expected) << c.pattern << " with " << c.found;
    } else {
        EXPECT_EQ(error, c.error) << c.pattern << " with " << c.found;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, TargetNameTest,
    ::testing::Values(
        // The documented examples.
        NameCase{"*.BAK", "LETTER.TXT", "LETTER.BAK", 0}, NameCase{"X?Z.*", "ABC.TXT", "XBZ.TXT", 0},
        NameCase{"*", "ABC.TXT", "ABC", 0}, NameCase{"????????.???", "AB.C", "AB.C", 0},
        NameCase{"*.*", "NOEXT", "NOEXT.", 0}, NameCase{"*X.TXT", "ABC.TXT", nullptr, 208},
        // Plain characters replace the found ones position by position.
        NameCase{"NEW.TXT", "OLD.DAT", "NEW.TXT", 0}, NameCase{"A?.*", "XYZ.C", "AY.C", 0},
        NameCase{"??X", "ABCD.E", "ABX", 0}, NameCase{"*.", "A.TXT", "A.", 0},
        // The found name's case is kept; the pattern's letters are written as typed.
        NameCase{"*.bak", "letter.txt", "letter.bak", 0},
        // A found name with a second dot: its extension is everything after the first.
        NameCase{"*.*", "A.B.C", "A.B.C", 0}, NameCase{"?.?", "A.B.C", "A.B", 0},
        // Patterns that cannot be used.
        NameCase{"*.T*X", "A.TXT", nullptr, 208}, NameCase{"*.*.*", "A.TXT", nullptr, 208},
        // A pattern without wildcards is the name itself, dots and all.
        NameCase{"A.B.C", "X.Y", "A.B.C", 0}, NameCase{"notes.tar.gz", "X", "notes.tar.gz", 0},
        // Names of any length a host name can have.
        NameCase{"*.*", "ABCDEFGHIJ.TXT", "ABCDEFGHIJ.TXT", 0}, NameCase{"ABCDEFGHI.*", "X.TXT", "ABCDEFGHI.TXT", 0},
        NameCase{"*.orig", "CMakeLists.txt", "CMakeLists.orig", 0},
        // Positions are characters of a UTF-8 name, never single bytes of one.
        NameCase{"?.neu", "\xc3\x9c" "ber.txt", "\xc3\x9c.neu", 0},
        NameCase{"x?.*", "\xc3\x9c" "ber.txt", "xb.txt", 0},
        NameCase{"???.*", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.text", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.text", 0},
        NameCase{"\xc3\xa4?.c", "a\xc3\xb6x.c", "\xc3\xa4\xc3\xb6.c", 0},
        NameCase{"*.?", "a.\xf0\x9f\x98\x80z", "a.\xf0\x9f\x98\x80", 0},
        // Bytes that are no UTF-8 count one each.
        NameCase{"?.x", "\xff\xfe.txt", "\xff.x", 0}, NameCase{"??.x", "\x9c\x9c\x9c.txt", "\x9c\x9c.x", 0}));

TEST(TargetName, RoomOfThePathLimitsTheName) {
    char output[16];
    EXPECT_EQ(MakeTargetName("*.*", "ABC.TXT", output, 8), 0);   // 7 bytes and the NUL
    EXPECT_STREQ(output, "ABC.TXT");
    EXPECT_EQ(MakeTargetName("*.*", "ABC.TXT", output, 7), 206);
    EXPECT_EQ(MakeTargetName("*", "ABC", output, 1), 206);        // not even the name
    EXPECT_EQ(MakeTargetName("", "ABC", output, 1), 0);           // an empty name fits the NUL
    EXPECT_STREQ(output, "");
    // Twelve characters and the dot fill 14 bytes exactly.
    EXPECT_EQ(MakeTargetName("*.*", "ABCDEFGHI.TXT", output, 14), 0);
    EXPECT_STREQ(output, "ABCDEFGHI.TXT");
    EXPECT_EQ(MakeTargetName("*.*", "ABCDEFGHI.TXT", output, 13), 206);
}

// A built name holds at most what a host name can: 255 bytes, the dot
// included, whatever room there is.
TEST(TargetName, AtMostTheLengthOfAHostName) {
    char output[400];
    const std::string name(251, 'n');
    EXPECT_EQ(MakeTargetName("*.txt", name.c_str(), output, sizeof output), 0);
    EXPECT_EQ(std::string(output), name + ".txt");
    EXPECT_EQ(MakeTargetName("*.text", name.c_str(), output, sizeof output), 206);
    EXPECT_EQ(MakeTargetName("*", (name + "nnnnn").c_str(), output, sizeof output), 206);
}

}  // namespace
}  // namespace orvell
