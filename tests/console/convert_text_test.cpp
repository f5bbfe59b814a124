// Delimiter sets and the text scanning helpers.
#include <gtest/gtest.h>

#include <string>

#include "console/convert.h"

namespace orvell {
namespace {

TEST(ConvertText, DelimiterSetsAreTailsOfThePathSet) {
    EXPECT_EQ(std::string(PathDelimiters), "\\,;\n \t");
    EXPECT_EQ(std::string(WordDelimiters), ",;\n \t");
    EXPECT_EQ(std::string(BlankDelimiters), " \t");
    EXPECT_EQ(std::string(NoDelimiters), "");
    // These two compare addresses, not text: the sets share one string, and a smaller set is
    // reached by starting further along. Offset 1 drops the backslash, offset 6 is the closing NUL
    // and so the empty set. Reordering the characters of the path set would therefore change the
    // other sets too.
    EXPECT_EQ(WordDelimiters, PathDelimiters + 1);
    EXPECT_EQ(NoDelimiters, PathDelimiters + 6);
}

TEST(ConvertText, IsDelimiterKnowsEachSetAndAlwaysTheNul) {
    // The order here is the order of the columns in Case::in; change both together.
    const char* sets[] = {PathDelimiters, WordDelimiters, BlankDelimiters, NoDelimiters};
    // Expected membership per character, in the order of sets.
    struct Case {
        char c;
        bool in[4];
    } cases[] = {
        {'\0', {true, true, true, true}},   {'\\', {true, false, false, false}},
        {',', {true, true, false, false}},  {';', {true, true, false, false}},
        {'\n', {true, true, false, false}}, {' ', {true, true, true, false}},
        {'\t', {true, true, true, false}},  {'a', {false, false, false, false}},
        {':', {false, false, false, false}}, {'\r', {false, false, false, false}},
        {'/', {false, false, false, false}}, {'\x84', {false, false, false, false}},
    };
    for (const Case& c : cases)
        for (int s = 0; s < 4; ++s) EXPECT_EQ(IsDelimiter(c.c, sets[s]), c.in[s]) << int(c.c) << " set " << s;
}

TEST(ConvertText, SkipDelimitersStopsAtTheFirstOtherCharacterOrTheEnd) {
    struct Case {
        const char* text;
        const char* set;
        // Counts characters from the start of the text: in the first row two blanks, comma,
        // semicolon, tab and blank are skipped, which leaves the position on the w at offset 6.
        // The NUL counts as a delimiter for IsDelimiter, but skipping must halt on it, so three
        // blanks end at offset 3.
        size_t stop;
    } cases[] = {
        {"  ,;\t word", WordDelimiters, 6},
        {"  ,word", BlankDelimiters, 2},
        {" \\x", PathDelimiters, 2},
        {" \\x", WordDelimiters, 1},
        {"   ", BlankDelimiters, 3},
        {"", WordDelimiters, 0},
        {"abc", WordDelimiters, 0},
        {"  abc", NoDelimiters, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(SkipDelimiters(c.text, c.set), c.text + c.stop) << c.text;
}

TEST(ConvertText, SkipWordFindsTheNextWord) {
    struct Case {
        const char* text;
        const char* set;
        // The skip has two steps, first over the word and then over the delimiters behind it:
        // "erst  ,zweit" is 4 + 3 = 7. With the blank set the comma is part of the word, so "a,b
        // c" is 3 + 1 = 4. Without any delimiters the whole text is one word, and the position is
        // its NUL.
        size_t next;
    } cases[] = {
        {"erst  ,zweit", WordDelimiters, 7},
        {"erst", WordDelimiters, 4},
        {"erst   ", WordDelimiters, 7},
        {"a,b c", BlankDelimiters, 4},
        {"dir\\sub x", PathDelimiters, 4},
        {"  x", WordDelimiters, 2},          // at a delimiter: only the delimiters are skipped
        {"", WordDelimiters, 0},
        {"ganze zeile", NoDelimiters, 11},
    };
    for (const Case& c : cases) EXPECT_EQ(SkipWord(c.text, c.set), c.text + c.next) << c.text;

    // An array rather than a literal, because the returned position is written through; it is
    // offset 5, the z of the second word.
    char text[] = "eins zwei";
    char* p = SkipWord(text, BlankDelimiters);
    *p = 'Z';
    EXPECT_STREQ(text, "eins Zwei");
}

TEST(ConvertText, WordLengthCountsUpToTheFirstDelimiter) {
    struct Case {
        const char* text;
        const char* set;
        // The length excludes the delimiter, and text that begins with one has length 0; leading
        // blanks are not skipped first.
        size_t length;
    } cases[] = {
        {"a,b c", BlankDelimiters, 3},     // commas belong to the word here
        {"a,b c", WordDelimiters, 1},
        {"dir\\name", PathDelimiters, 3},
        {"dir\\name", WordDelimiters, 8},
        {"rest of line", NoDelimiters, 12},
        {"", WordDelimiters, 0},
        {" x", BlankDelimiters, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(WordLength(c.text, c.set), c.length) << c.text;
}

TEST(ConvertText, UpperCaseMapsOnlyAsciiLetters) {
    // Runs over all byte values as int, so that the range test does not depend on whether char is
    // signed. 'a' is 97 and becomes 65; bytes from 128 up must come back unchanged.
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        char expected = (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : c;
        EXPECT_EQ(UpperCase(c), expected) << b;
    }
    EXPECT_EQ(UpperCase('\x84'), '\x84');   // ä of the console code page
}

}  // namespace
// Columns a UTF-8 text takes on the terminal: wide East Asian characters two,
// combining marks none, a byte that starts no character one (the terminal
// shows a replacement for it).
TEST(ConvertText, DisplayWidthCountsColumnsOfUtf8Text) {
    struct Case {
        std::string text;
        size_t width;
    } cases[] = {
        {"", 0},
        {"CMakeLists.txt", 14},
        {"\xc3\xa4" "bc.txt", 7},                  // ä: two bytes, one column
        {"a\xcc\x88" "b", 2},                      // a and a combining diaeresis
        {"\xe6\x97\xa5\xe6\x9c\xac.txt", 8},    // two CJK characters, two columns each
        {"\xf0\x9f\x98\x80", 2},                  // an emoji
        {"\xe2\x82\xac", 1},                       // the euro sign
        {"\xe4" "x", 2},                            // a Latin-1 byte is no UTF-8
        {"\xc3", 1},                                // a character cut short
        {"\xe2\x82" "x", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(DisplayWidth(c.text.data(), c.text.size()), c.width) << c.text;
}

}  // namespace orvell
