// The directory listing: the line format and DIR on temporary drives.
#include <sys/stat.h>

#include <string>

#include "ccp/commands.h"
#include "ccp/filecmd_commands.h"
#include "ccp/loop.h"
#include "ccp_test.h"
#include "tests/support/local_time.h"

namespace orvell {
namespace {

using test::DriveTest;

// Takes a 32-bit size, which covers most cases; a test that needs more sets entry.size on the
// result. Fields not passed in are zeroed by the braces.
host::FindEntry Entry(const char* name, uint32_t size, uint16_t attributes, host::FileDate date, host::FileTime time) {
    host::FindEntry entry{};
    entry.name = name;
    entry.size = size;
    entry.attributes = attributes;
    entry.written = date;
    entry.writtenTime = time;
    return entry;
}

// The string is built from the buffer start and the returned end, so it holds exactly the
// characters the formatter claims to have written and does not rely on a closing NUL.
std::string Line(const host::FindEntry& entry, const host::CountryInfo& country) {
    char line[ListingLineSize];
    char* end = FormatListingLine(entry, country, line);
    return std::string(line, end);
}

// The first value picks the date order (1 is day first), and the next two are the date and time
// separators; CountryOrdersAndSeparators varies all three.
const host::CountryInfo German{1, '.', ':', ',', '.', true};

// Names that fit 8 + 3 take 12 columns, upper-cased, with the dot replaced by padding. The size is
// right-aligned in the next 9, two blanks follow, and the date starts at offset 23, which makes 38
// in all. Directories show <DIR> instead of a size. Seconds are dropped, not rounded: 23:59:58
// prints as 23:59.
TEST(ListingLine, ColumnsOfFilesAndDirectories) {
    struct Case {
        host::FindEntry entry;
        const char* line;
    } cases[] = {
        {Entry("README.TXT", 1234, host::attr::Archive, {1990, 2, 1}, {9, 5, 0}),
         "README   TXT     1234   1.02.90   9:05"},
        {Entry("readme.txt", 0, 0, {2009, 12, 31}, {23, 59, 58}), "README   TXT        0  31.12.09  23:59"},
        {Entry("UTIL", 0, host::attr::Directory, {1990, 2, 1}, {0, 0, 0}), "UTIL         <DIR>      1.02.90   0:00"},
        {Entry(".", 0, host::attr::Directory, {2024, 7, 10}, {10, 30, 0}), ".            <DIR>     10.07.24  10:30"},
        {Entry("..", 0, host::attr::Directory, {2024, 7, 10}, {10, 30, 0}), "..           <DIR>     10.07.24  10:30"},
        {Entry("MAKEFILE", 999999999, host::attr::ReadOnly, {1990, 2, 1}, {9, 5, 0}),
         "MAKEFILE    999999999   1.02.90   9:05"},
    };
    for (const Case& c : cases) {
        std::string line = Line(c.entry, German);
        EXPECT_EQ(line, c.line) << c.entry.name;
        // Bytes can stand for columns here because these names are all ASCII; the UTF-8 cases
        // below cannot be checked this way.
        EXPECT_EQ(line.size(), ListingLineWidth) << c.entry.name;
    }
}

// A name that does not fit the 8 + 3 fields is shown in full, as it is
// spelled; the columns after it stay in line while its display width leaves
// room, and move right (after one blank) when it does not.
TEST(ListingLine, NamesBeyondEightDotThreeAreShownInFull) {
    // The size still ends at column 21 where it can: "CMakeLists.txt" takes 14, leaving three
    // blanks before 1234. "abcdefghijkl" with nine digits needs 12 + 1 + 9 = 22, so everything
    // after it moves one to the right. "Long Directory" pushes only <DIR>, which ends at column
    // 20, and its date stays at offset 23. The last name is 10 bytes but 8 columns wide, so 12
    // blanks precede its one-digit size.
    struct Case {
        host::FindEntry entry;
        const char* line;
    } cases[] = {
        {Entry("CMakeLists.txt", 1234, 0, {1990, 2, 1}, {9, 5, 0}), "CMakeLists.txt   1234   1.02.90   9:05"},
        {Entry("verylongname.text", 7, 0, {1990, 2, 1}, {9, 5, 0}), "verylongname.text   7   1.02.90   9:05"},
        {Entry("a.b.c", 5, 0, {1990, 2, 1}, {9, 5, 0}), "a.b.c               5   1.02.90   9:05"},
        {Entry(".profile", 5, 0, {1990, 2, 1}, {9, 5, 0}), ".profile            5   1.02.90   9:05"},
        {Entry("my file", 5, 0, {1990, 2, 1}, {9, 5, 0}), "my file             5   1.02.90   9:05"},
        {Entry("abcdefghijkl", 999999999, 0, {1990, 2, 1}, {9, 5, 0}),
         "abcdefghijkl 999999999   1.02.90   9:05"},
        {Entry("a-rather-long-file-name.data", 1234, 0, {1990, 2, 1}, {9, 5, 0}),
         "a-rather-long-file-name.data 1234   1.02.90   9:05"},
        {Entry("Long Directory", 0, host::attr::Directory, {1990, 2, 1}, {0, 0, 0}),
         "Long Directory <DIR>    1.02.90   0:00"},
        {Entry("src", 0, host::attr::Directory, {1990, 2, 1}, {0, 0, 0}), "SRC          <DIR>      1.02.90   0:00"},
        // UTF-8: never upper-cased or cut, padded by the columns it takes.
        {Entry("\xc3\xa4nderung.txt", 12, 0, {1990, 2, 1}, {9, 5, 0}),
         "\xc3\xa4nderung.txt       12   1.02.90   9:05"},
        {Entry("\xc3\xa4.txt", 12, 0, {1990, 2, 1}, {9, 5, 0}), "\xc3\xa4.txt              12   1.02.90   9:05"},
        {Entry("\xe6\x97\xa5\xe6\x9c\xac.txt", 3, 0, {1990, 2, 1}, {9, 5, 0}),
         "\xe6\x97\xa5\xe6\x9c\xac.txt            3   1.02.90   9:05"},
    };
    for (const Case& c : cases) {
        std::string line = Line(c.entry, German);
        EXPECT_EQ(line, c.line) << c.entry.name;
        // Strictly less, so at least one byte of the buffer stays unused even for names that widen
        // the line.
        EXPECT_LT(line.size(), ListingLineSize);
    }
    // The longest host name still fits the line.
    std::string longest(255, 'n');
    host::FindEntry entry = Entry(longest.c_str(), 0, 0, {1990, 2, 1}, {9, 5, 0});
    // The widest line: 255 name bytes, a blank, 20 digits and 17 for date and time make 293.
    // Line() writes into a buffer of ListingLineSize, so that constant must stay above this.
    entry.size = UINT64_MAX;
    std::string line = Line(entry, German);
    EXPECT_EQ(line, longest + " 18446744073709551615   1.02.90   9:05");
    EXPECT_LT(line.size(), ListingLineSize);
}

TEST(ListingLine, CountryOrdersAndSeparators) {
    host::FindEntry entry = Entry("A.B", 5, 0, {1990, 2, 1}, {9, 5, 0});
    // Offset 23 skips the name (12), the size (9) and two blanks. A leading day or month is padded
    // with a blank, while the parts after the first separator keep their zero, as in " 2/01/90".
    EXPECT_EQ(Line(entry, {0, '/', ':', '.', ',', false}).substr(23), " 2/01/90   9:05");
    EXPECT_EQ(Line(entry, {1, '-', '.', ',', '.', true}).substr(23), " 1-02-90   9.05");
    EXPECT_EQ(Line(entry, {2, '.', ':', ',', '.', true}).substr(23), "90.02.01   9:05");
}

// Nine digits fill the column and touch the extension. A tenth adds a blank as well as the digit,
// so the date moves right by two: 12 + 1 + 10 = 23 instead of 21.
TEST(ListingLine, SizesOfMoreThanNineDigitsWidenTheColumnAndKeepABlank) {
    struct Case {
        uint64_t size;
        const char* line;
    } cases[] = {
        {999999999u, "BIG      DAT999999999   1.02.90   9:05"},   // the nine columns, as ever
        {4294967295u, "BIG      DAT 4294967295   1.02.90   9:05"},
        {uint64_t(5) << 30, "BIG      DAT 5368709120   1.02.90   9:05"},
        {UINT64_MAX, "BIG      DAT 18446744073709551615   1.02.90   9:05"},
    };
    for (const Case& c : cases) {
        host::FindEntry entry = Entry("BIG.DAT", 0, 0, {1990, 2, 1}, {9, 5, 0});
        entry.size = c.size;
        std::string line = Line(entry, German);
        EXPECT_EQ(line, c.line);
        EXPECT_LT(line.size(), ListingLineSize);
    }
}

class DirTest : public DriveTest {
protected:
    // Sets access and write time from a local time, the clock in which the expected listings are
    // written. A failed ASSERT leaves only this helper; the calling test goes on.
    void Stamp(char drive, const std::string& name, int year, int month, int day, int hour, int minute) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = test::LocalTime(year, month, day, hour, minute);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(utimensat(AT_FDCWD, OnDrive(drive, name).c_str(), times, 0), 0);
    }
};

TEST_F(DirTest, ListsFilesAndDirectoriesWithCount) {
    WriteFile('A', "README.TXT", std::string(1234, 'x'));
    Stamp('A', "README.TXT", 1990, 2, 1, 9, 5);
    MakeDirectory('A', "UTIL");
    WriteFile('A', "UTIL/PIP.COM", "abc");
    Stamp('A', "UTIL/PIP.COM", 1992, 5, 6, 7, 8);
    // Must come after PIP.COM is created, since adding a file to a directory renews the
    // directory's own write time.
    Stamp('A', "UTIL", 1991, 3, 4, 12, 0);

    // The whole output is compared: a leading line break, one line per entry, and a count that
    // includes the directory.
    EXPECT_EQ(Run("dir"),
              "\r\nREADME   TXT     1234   1.02.90   9:05\r\n"
              "UTIL         <DIR>      4.03.91  12:00\r\n"
              "2 Datei(en)\r\n");
    // A directory argument lists what is inside it; inside a subdirectory
    // "." and ".." come first, as directories.
    std::string inUtil = Run("DIR util");
    EXPECT_NE(inUtil.find("PIP      COM        3   6.05.92   7:08\r\n"), std::string::npos) << inUtil;
    EXPECT_NE(inUtil.find("\r\n3 Datei(en)"), std::string::npos) << inUtil;   // with "." and ".."
    // The change of directory lasts beyond this Run, so "dir", "dir .." and "dir ." below all
    // start from UTIL.
    ASSERT_EQ(Run("cd util"), "");
    std::string here = Run("dir");
    // Position 0 requires "." to be the very first entry, right after the opening line break.
    EXPECT_EQ(here.find("\r\n.            <DIR>"), 0u) << here;
    EXPECT_NE(here.find("\r\n..           <DIR>"), std::string::npos) << here;
    EXPECT_NE(here.find("3 Datei(en)"), std::string::npos) << here;
    // «dir ..» lists the parent from the subdirectory; «dir .» the directory itself.
    EXPECT_NE(Run("dir ..").find("README   TXT"), std::string::npos);
    EXPECT_NE(Run("dir .").find("PIP      COM"), std::string::npos);
}

TEST_F(DirTest, PatternsDrivesAndErrors) {
    WriteFile('A', "ONE.COM", "1");
    WriteFile('A', "TWO.TXT", "2");
    WriteFile('B', "THREE.COM", "3");
    std::string coms = Run("dir *.com");
    EXPECT_NE(coms.find("ONE      COM"), std::string::npos);
    EXPECT_EQ(coms.find("TWO"), std::string::npos);
    EXPECT_NE(coms.find("1 Datei(en)"), std::string::npos);
    std::string onB = Run("dir b:");
    EXPECT_NE(onB.find("THREE    COM"), std::string::npos) << onB;
    EXPECT_EQ(onB.find("ONE"), std::string::npos);

    // An exact match, so a pattern that finds nothing prints the message alone, with neither the
    // opening line break nor a count of 0.
    EXPECT_EQ(Run("dir *.xyz"), "SYS0002: Die Datei wurde nicht gefunden.\r\n");
    EXPECT_NE(Run("dir a b").find("SYS1003"), std::string::npos);
    EXPECT_NE(Run("dir q:").find("SYS0015"), std::string::npos);
    // A missing directory in the path gives message 3, unlike message 2 above, where the directory
    // exists but nothing in it matches.
    EXPECT_NE(Run("dir nosuch\\x").find("SYS0003"), std::string::npos);
}

}  // namespace
}  // namespace orvell
