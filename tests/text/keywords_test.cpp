// Keyword tables: whole words in any case, ended by the given set.
#include "text/keywords.h"

#include <optional>

#include <gtest/gtest.h>

namespace orvell {
namespace {

constexpr Keyword TestTable[] = {{"DIR", 1}, {"DEL", 2}, {"D", 3}, {"DIR", 4}, {"7_BIT", 5}};

TEST(LookupWordTest, MatchesWholeWordsInAnyCase) {
    struct Case {
        const char* word;
        std::optional<uint16_t> value;
    };
    const Case cases[] = {
        {"dir", 1}, {"Dir", 1}, {"DIR", 1},            // any case; the first DIR wins
        {"dir a.txt", 1}, {"dir,x", 1}, {"dir;x", 1}, {"dir\tx", 1}, {"dir\nx", 1},
        {"DIRX", std::nullopt}, {"DI", std::nullopt},  // the word must end where the name does
        {"DIR/W", std::nullopt},                      // "/" ends no word
        {"d", 3}, {"del", 2}, {"7_bit", 5},
        {"", std::nullopt}, {" dir", std::nullopt},   // the scan stands on the word itself
    };
    for (const Case& c : cases) EXPECT_EQ(LookupWord(c.word, TestTable), c.value) << '"' << c.word << '"';
}

TEST(LookupWordTest, EndersAreTheGivenSet) {
    EXPECT_EQ(LookupWord("dir,x", TestTable, BlankDelimiters), std::nullopt);
    EXPECT_EQ(LookupWord("dir x", TestTable, BlankDelimiters), 1);
    EXPECT_EQ(LookupWord("dir\\x", TestTable, PathDelimiters), 1);
    EXPECT_EQ(LookupWord("dir x", TestTable, NoDelimiters), std::nullopt);
    EXPECT_EQ(LookupWord("dir", TestTable, NoDelimiters), 1);
}

TEST(LookupWordTest, EmptyTableFindsNothing) {
    EXPECT_EQ(LookupWord("dir", KeywordTable{}), std::nullopt);
}

}  // namespace
}  // namespace orvell
