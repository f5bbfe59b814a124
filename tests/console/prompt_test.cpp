// Settings, prompt expansion, status lines, date and time formats.
#include "console/prompt.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/drives.h"
#include "host/terminal.h"
#include "tests/support/pty_session.h"
#include "text/settings.h"

namespace orvell {
namespace {

// Drives A:, B: and C: in a temporary directory, A: current.
class DriveTest : public ::testing::Test {
protected:
    // A failed ASSERT returns from this function only, but gtest then skips the test body, so no
    // test runs on drives that were not set up.
    void SetUp() override {
        test::MapThreeDrives(root_);
        ASSERT_EQ(host::InitDrives(), host::err::None);
        ThePrompt().Reset();
    }
    void TearDown() override { test::UnmapThreeDrives(); }
    // Creates a single level, so parents have to be made first. `relative` is a host path with "/"
    // ("UTIL/SRC" on A: ends in A/UTIL/SRC), unlike the backslash paths given to ChangeDirectory.
    void MakeDirectory(char letter, const std::string& relative) const {
        const std::string path = root_.Join(std::string(1, letter)) + "/" + relative;
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << relative;
    }

private:
    test::TempDir root_;
};

// Records every write of the console as one chunk.
class RecordingTerminal : public host::Terminal {
public:
    // Construction installs the recorder and destruction sets no terminal at all, not the previous
    // one. An outer recorder therefore catches nothing more once an inner one, such as the one in
    // Expand, has ended.
    RecordingTerminal() { host::SetTerminal(this); }
    ~RecordingTerminal() override { host::SetTerminal(nullptr); }
    int ReadByte(int) override { return -3; }
    // Keeps the borders between writes, which one test checks. The explicit length also preserves
    // NUL bytes.
    void Write(const void* data, size_t length) override { writes.emplace_back(static_cast<const char*>(data), length); }
    std::string Text() const {
        std::string all;
        for (const std::string& w : writes) all += w;
        return all;
    }
    std::vector<std::string> writes;
};

// A variable set for one test and removed afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
    ~ScopedVariable() { unsetenv(name_); }
private:
    const char* name_;
};

// ---- ReadSetting ----------------------------------------------------------------------

TEST(ReadSettingTest, FirstWordOfTheValueInTheTable) {
    // Leading blanks and commas are skipped, and the word ends at the next separator: "  ,on" and
    // "on,foo" both give 1. The whole word must match, in either case, so "onx" and "7_BITS" give
    // 0, the same result as for a missing variable.
    struct Case {
        const char* value;   // nullptr: variable missing
        uint16_t onOff;
        uint16_t asciiSize;
    };
    const Case cases[] = {
        {nullptr, 0, 0}, {"", 0, 0}, {"on", 1, 0}, {"ON ", 1, 0}, {"On", 1, 0}, {"  ,on", 1, 0},
        {"on,foo", 1, 0}, {"off", 0, 0}, {"onx", 0, 0}, {"yes", 0, 0}, {"1", 0, 0}, {"ja", 0, 0},
        {"7_bit", 0, 0x7F}, {"8_BIT", 0, 0xFF}, {"16_BIT", 0, 0}, {"7_BITS", 0, 0},
    };
    for (const Case& c : cases) {
        if (c.value) {
            setenv("ORVELL_TEST_SETTING", c.value, 1);
        } else {
            unsetenv("ORVELL_TEST_SETTING");
        }
        // Each value is looked up in both tables, so a word known to one must give 0 in the other.
        EXPECT_EQ(ReadSetting("ORVELL_TEST_SETTING", OnOffTable), c.onOff) << (c.value ? c.value : "(missing)");
        EXPECT_EQ(ReadSetting("ORVELL_TEST_SETTING", AsciiSizeTable), c.asciiSize) << (c.value ? c.value : "(missing)");
    }
    unsetenv("ORVELL_TEST_SETTING");
}

// Guards against caching: the second read must see the changed value.
TEST(ReadSettingTest, ReadsTheEnvironmentAnewEachTime) {
    setenv("ORVELL_TEST_SETTING", "on", 1);
    EXPECT_EQ(ReadSetting("ORVELL_TEST_SETTING", OnOffTable), 1);
    setenv("ORVELL_TEST_SETTING", "off", 1);
    EXPECT_EQ(ReadSetting("ORVELL_TEST_SETTING", OnOffTable), 0);
    unsetenv("ORVELL_TEST_SETTING");
}

// ---- dates and times --------------------------------------------------------------------

constexpr host::CountryInfo German{1, '.', ':', ',', '.', true};
// The first field is the date order: 0 month first, 1 day first, 2 year first. The date separator,
// the time separator and the decimal mark follow.
constexpr host::CountryInfo American{0, '-', ':', '.', ',', false};
constexpr host::CountryInfo Japanese{2, '/', ':', '.', ',', true};

// Monday, 1 February 1990, 9:05:03.07.
constexpr host::DateTime Morning{9, 5, 3, 7, 1, 2, 1990, 1};
// Saturday, 31 December 2023, 14:45:59.99 (weekday as given).
constexpr host::DateTime Evening{14, 45, 59, 99, 31, 12, 2023, 6};

TEST(FormatDateTest, CountryOrderAndPadding) {
    struct Case {
        host::DateTime when;
        host::CountryInfo country;
        const char* text;
    };
    // The leading day or month is padded with a blank, later numbers with a zero, so 1 February is
    // " 1.02." in German and " 2-01-" in American order. With the year in front both get zeros.
    // All the texts are 14 characters long, so dates line up in columns.
    const Case cases[] = {
        {Morning, German, "Mo.  1.02.1990"},
        {Morning, American, "Mo.  2-01-1990"},
        {Morning, Japanese, "Mo. 1990/02/01"},
        {Morning, {2, '.', ':', ',', '.', true}, "Mo. 1990.02.01"},
        {Evening, German, "Sa. 31.12.2023"},
        {Evening, American, "Sa. 12-31-2023"},
        {Evening, Japanese, "Sa. 2023/12/31"},
        {{0, 0, 0, 0, 9, 10, 2001, 0}, German, "So.  9.10.2001"},
        {{0, 0, 0, 0, 9, 10, 2001, 2}, {7, '.', ':', ',', '.', true}, "Di. 10.09.2001"},   // unknown order: mdy
    };
    for (const Case& c : cases) {
        char out[DateTextSize];
        // The returned pointer stands on the NUL, so a caller can append there without measuring
        // the text.
        char* end = FormatDate(out, c.when, c.country);
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(*end, '\0');
        EXPECT_EQ(end - out, std::ptrdiff_t(std::strlen(c.text)));
    }
    const char* weekdays[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    // The date stays 1 January 2000 while the weekday runs from 0, Sunday, to 6. The name must
    // come from the record and not be worked out from the date.
    for (uint8_t d = 0; d < 7; ++d) {
        char out[DateTextSize];
        FormatDate(out, {0, 0, 0, 0, 1, 1, 2000, d}, German);
        EXPECT_EQ(std::string(out, 4), std::string(weekdays[d]) + ". ");
    }
}

TEST(FormatTimeTest, PaddingAndDecimalMark) {
    struct Case {
        host::DateTime when;
        host::CountryInfo country;
        const char* text;
    };
    // Only the hour is padded with a blank; minutes, seconds and hundredths get zeros, so 9, 5, 3,
    // 7 becomes " 9:05:03,07".
    const Case cases[] = {
        {Morning, German, " 9:05:03,07"},
        {Evening, German, "14:45:59,99"},
        {Evening, American, "14:45:59.99"},   // 12-hour countries keep 0..23 too
        {{0, 0, 0, 0, 1, 1, 2000, 0}, German, " 0:00:00,00"},
        {{23, 9, 10, 5, 1, 1, 2000, 0}, {1, '.', '.', ',', '.', true}, "23.09.10,05"},
    };
    for (const Case& c : cases) {
        char out[TimeTextSize];
        char* end = FormatTime(out, c.when, c.country);
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(*end, '\0');
    }
}

TEST(FormatDateTest, GlobalRecordUsesTheHostCountry) {
    // The overloads without a date read this record, so it has to be filled before they are
    // called.
    ThePrompt().dateTime = Evening;
    // Sized for the date and used again for the time, whose 11 characters are fewer than the
    // date's 14.
    char viaRecord[DateTextSize], direct[DateTextSize];
    FormatDate(viaRecord);
    FormatDate(direct, Evening, host::Country());
    EXPECT_STREQ(viaRecord, direct);
    FormatTime(viaRecord);
    FormatTime(direct, Evening, host::Country());
    EXPECT_STREQ(viaRecord, direct);
}

// ---- prompts -----------------------------------------------------------------------------

class PromptTest : public DriveTest {
protected:
    // The base class runs first because it resets the prompt. The fixed clock makes the texts of
    // $d and $t constant, and the colours are switched on because one test turns them off.
    void SetUp() override {
        DriveTest::SetUp();
        SetStatusLineColours(true);
        SetClockSource([] { return host::DateTime{14, 5, 9, 27, 1, 2, 1990, 1}; });
    }
    void TearDown() override {
        SetClockSource(nullptr);
        unsetenv("ORVELL_TEST_PROMPT");
        DriveTest::TearDown();
    }
    // The variable is always set here, so the default "unused" must never show up. That holds for
    // an empty template too, which expands to nothing and does not fall back to the default.
    std::string Expand(const char* templateText) {
        setenv("ORVELL_TEST_PROMPT", templateText, 1);
        RecordingTerminal terminal;
        ExpandPrompt("ORVELL_TEST_PROMPT", "unused");
        return terminal.Text();
    }
};

TEST_F(PromptTest, DefaultTemplateShowsDriveAndDirectory) {
    unsetenv("ORVELL_TEST_PROMPT");
    {
        // The block ends this recorder before the next one is installed.
        RecordingTerminal terminal;
        ExpandPrompt("ORVELL_TEST_PROMPT", CommandPromptDefault);
        EXPECT_EQ(terminal.Text(), "(A:\\)");
    }
    MakeDirectory('A', "UTIL");
    MakeDirectory('A', "UTIL/SRC");
    ASSERT_EQ(host::ChangeDirectory("UTIL\\SRC"), 0);
    RecordingTerminal terminal;
    ExpandPrompt("ORVELL_TEST_PROMPT", CommandPromptDefault);
    EXPECT_EQ(terminal.Text(), "(A:\\UTIL\\SRC)");
    // Drives count from 0, so 2 is C:. The expected text is then "C" from $n, "C:\" from $P and
    // ">" from $g.
    ASSERT_EQ(host::SelectDrive(2), 0);
    EXPECT_EQ(Expand("$n$P$g"), "CC:\\>");
}

TEST_F(PromptTest, EveryCode) {
    struct Case {
        const char* templateText;
        std::string output;
    };
    // Code letters work in either case. An unknown code vanishes together with its "$", and a "$"
    // at the very end yields nothing. $h steps back, blanks the character and steps back again.
    const Case cases[] = {
        {"$$", "$"}, {"$b", "|"}, {"$B", "|"}, {"$e", "\x1b"}, {"$g", ">"}, {"$l", "<"}, {"$q", "="},
        {"$_", "\r\n"}, {"$h", "\b \b"}, {"$v", VersionText}, {"$x", ""}, {"$1", ""}, {"a$", "a"},
        {"$", ""}, {"", ""}, {"x$$y", "x$y"}, {"$d $t", "Mo.  1.02.1990 14:05:09,27"},
        {"$i", EmulatorStatusLineText}, {"$J", DebuggerStatusLineText}, {"$i$p$g", std::string(EmulatorStatusLineText) + "A:\\>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Expand(c.templateText), c.output) << c.templateText;
}

TEST_F(PromptTest, PlainCharactersAreWrittenOneByOne) {
    setenv("ORVELL_TEST_PROMPT", "ab$gc", 1);
    RecordingTerminal terminal;
    ExpandPrompt("ORVELL_TEST_PROMPT", "");
    // Compares the separate writes; the joined text would look the same if the prompt were written
    // in one piece.
    EXPECT_EQ(terminal.writes, (std::vector<std::string>{"a", "b", ">", "c"}));
}

TEST_F(PromptTest, StatusLinesByteForByte) {
    EXPECT_EQ(std::string(EmulatorStatusLineText),
              "\x1b[s\x1b[1;1H\x1b[1;42m\x1b[K CP/M-Emulator       Strg+Esc = Programmauswahl\x1b[0m\x1b[u");
    EXPECT_EQ(std::string(DebuggerStatusLineText),
              "\x1b[s\x1b[1;1H\x1b[1;41m\x1b[K Z80 - Debugger      Strg+Esc = Programmauswahl                ? = "
              "Hilfetext\x1b[0m\x1b[u");
    EXPECT_EQ(std::strlen(EmulatorStatusLineText), 73u);
    EXPECT_EQ(std::strlen(DebuggerStatusLineText), 102u);

    SetStatusLineColours(false);
    std::string mono = Expand("$i$j");
    std::string expected = std::string(EmulatorStatusLineText) + DebuggerStatusLineText;
    // The two sequences in front take 3 and 6 bytes, and "\x1b[1;" another 4, so the colour number
    // stands at index 13. "07" is just as long as the "42" it replaces, so the second line still
    // begins at 73.
    expected.replace(13, 2, "07");
    expected.replace(73 + 13, 2, "07");
    EXPECT_EQ(mono, expected);
    // Switching back must restore the coloured text, so the monochrome form can't have overwritten
    // it.
    SetStatusLineColours(true);
    EXPECT_EQ(Expand("$i$j"), std::string(EmulatorStatusLineText) + DebuggerStatusLineText);
}

TEST_F(PromptTest, TemplateIsReadAnewEachTime) {
    EXPECT_EQ(Expand("one$g"), "one>");
    EXPECT_EQ(Expand("two$g"), "two>");
}

}  // namespace
}  // namespace orvell
