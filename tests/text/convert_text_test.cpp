// Delimiter sets and the text scanning helpers.
#include <gtest/gtest.h>

#include <string>

#include "text/convert.h"

namespace orvell {
namespace {

TEST(ConvertText, DelimiterSetsAreTailsOfThePathSet) {
    EXPECT_EQ(std::string(PathDelimiters), "\\,;\n \t");
    EXPECT_EQ(std::string(WordDelimiters), ",;\n \t");
    EXPECT_EQ(std::string(BlankDelimiters), " \t");
    EXPECT_EQ(std::string(NoDelimiters), "");
    EXPECT_EQ(WordDelimiters, PathDelimiters + 1);
    EXPECT_EQ(NoDelimiters, PathDelimiters + 6);
}

TEST(ConvertText, IsDelimiterKnowsEachSetAndAlwaysTheNul) {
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

    char text[] = "eins zwei";
    char* p = SkipWord(text, BlankDelimiters);
    *p = 'Z';
    EXPECT_STREQ(text, "eins Zwei");
}

TEST(ConvertText, WordLengthCountsUpToTheFirstDelimiter) {
    struct Case {
        const char* text;
        const char* set;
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
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        char expected = (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : c;
        EXPECT_EQ(UpperCase(c), expected) << b;
    }
    EXPECT_EQ(UpperCase('\x84'), '\x84');   // ä of the console code page
}

}  // namespace
}  // namespace orvell
