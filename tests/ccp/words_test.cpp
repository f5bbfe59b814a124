// Command words, path arguments and name fields.
#include "ccp/words.h"

#include <cstring>
#include <string>

#include "ccp_test.h"
#include "machine/cpu.h"

namespace orvell {
namespace {

using test::DriveTest;

// ---- drive prefixes ------------------------------------------------------------------

TEST(CheckDrivePrefixTest, ChecksEachLetterAgainstItsOwnBit) {
    CommandState& state = TheCommandProcessor();
    for (int drive = 1; drive <= 26; ++drive) {
        // Drive n owns bit n - 1, so A is the lowest bit. For drive 3 the map is 4, and of the 26
        // letters only "c:" and "C:" may pass; a check that merely asked whether the map is
        // nonzero would fail here.
        state.driveMap = uint32_t{1} << (drive - 1);
        for (int letter = 1; letter <= 26; ++letter) {
            for (char base : {'A', 'a'}) {
                // Letters count from 1, so letter 3 gives 'c' or 'C'. The trailing 'x' shows that
                // text after the colon does not disturb the check.
                char word[] = {char(base + letter - 1), ':', 'x', '\0'};
                DriveCheck check = CheckDrivePrefix(word);
                if (letter == drive) {
                    EXPECT_EQ(check.error, 0) << word;
                    EXPECT_EQ(check.drive, drive) << word;
                } else {
                    EXPECT_EQ(check.error, 15) << word << " with only drive " << drive;
                }
            }
        }
    }
}

TEST(CheckDrivePrefixTest, WordsWithoutPrefixAndBadLetters) {
    // All 26 drive bits are set, so an error 15 below comes from the character before the colon
    // and not from an absent drive.
    TheCommandProcessor().driveMap = 0x03FFFFFF;
    struct Case {
        const char* word;
        uint16_t drive, error;
    };
    // A prefix exists only when the colon is the second character; otherwise drive and error are
    // both 0, as for ":" and "ab:". With the colon in place a non-letter is error 15. '@' and '['
    // are the ASCII neighbours of 'A' and 'Z', so they catch a range check that is off by one.
    const Case cases[] = {
        {"pip.com", 0, 0}, {"", 0, 0}, {":", 0, 0}, {"ab:", 0, 0}, {"a :", 0, 0},
        {"1:", 0, 15}, {"@:", 0, 15}, {"[:", 0, 15}, {"z:", 26, 0}, {"b:\\x", 2, 0},
    };
    for (const Case& c : cases) {
        DriveCheck check = CheckDrivePrefix(c.word);
        EXPECT_EQ(check.drive, c.drive) << c.word;
        EXPECT_EQ(check.error, c.error) << c.word;
    }
}

// ---- path arguments ----------------------------------------------------------------

class ParsePathTest : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        // UTIL exists on A and C but not on B, and PIP.COM is a plain file. The table below needs
        // these differences: the same directory word has to succeed on one drive and fail with 3
        // on another.
        MakeDirectory('A', "UTIL");
        WriteFile('A', "PIP.COM", "x");
        MakeDirectory('C', "UTIL");
    }
};

TEST_F(ParsePathTest, TypicalWords) {
    struct Case {
        const char* word;
        uint16_t error;
        const char* path;
        const char* name;
    };
    // The text up to the last backslash or the drive colon goes to path, the rest to name. A last
    // word that is an existing directory goes to path whole and leaves name empty, which is why
    // "UTIL" and "PIP.COM" split differently although they look alike.
    const Case cases[] = {
        {"PIP.COM", 0, "", "PIP.COM"},
        {"pip.com", 0, "", "pip.com"},          // text stays as typed
        {"B:", 0, "B:", ""},
        {"B:\\", 0, "B:\\", ""},
        {"b:X.TXT", 0, "b:", "X.TXT"},
        {"UTIL", 0, "UTIL", ""},                 // no trailing backslash
        {"util", 0, "util", ""},
        {"UTIL\\", 0, "UTIL\\", ""},
        {"UTIL\\*.COM", 0, "UTIL\\", "*.COM"},
        {"C:\\UTIL\\PIP", 0, "C:\\UTIL\\", "PIP"},
        {"\\UTIL\\X.Y", 0, "\\UTIL\\", "X.Y"},
        {"\\", 0, "\\", ""},
        {"*.*", 0, "", "*.*"},
        {"PIP.COM\\X", 3, nullptr, nullptr},     // through a file
        {"NOSUCH\\X", 3, nullptr, nullptr},      // through nothing
        {"B:UTIL\\X", 3, nullptr, nullptr},      // B: has no UTIL
        {"Q:X", 15, nullptr, nullptr},
        {"q:", 15, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        PathArgument arg;
        // The parser takes the pointer by reference and moves it, so it works on a copy and c.word
        // stays whole for the messages.
        const char* scan = c.word;
        uint16_t error = ParsePathArgument(scan, arg);
        EXPECT_EQ(error, c.error) << c.word;
        // Rows that expect an error hold null for path and name. Both conditions are needed: if
        // such a row wrongly succeeded, strlen would otherwise be called on a null pointer.
        if (error != 0 || c.error != 0) continue;
        EXPECT_STREQ(arg.path, c.path) << c.word;
        EXPECT_STREQ(arg.name, c.name) << c.word;
        EXPECT_EQ(arg.dirEnd, std::strlen(c.path)) << c.word;
        EXPECT_EQ(*scan, '\0') << c.word;
    }
}

TEST_F(ParsePathTest, ScanMovesToTheNextWord) {
    // The blank, comma, semicolon and second blank form one run of separators, and the scan has to
    // pass the whole run to stop at "next".
    const char line[] = "b:x.txt ,; next word";
    const char* scan = line;
    PathArgument arg;
    ASSERT_EQ(ParsePathArgument(scan, arg), 0);
    EXPECT_STREQ(scan, "next word");

    // A tab separates words too. The argument still holds "b:" and "x.txt" from the first parse,
    // so this also shows that path is written afresh.
    const char* scan2 = "UTIL\tb";
    ASSERT_EQ(ParsePathArgument(scan2, arg), 0);
    EXPECT_STREQ(arg.path, "UTIL");
    EXPECT_STREQ(scan2, "b");
}

// A name is a host name: 255 bytes at most.
TEST_F(ParsePathTest, NameLimitIsThatOfHostNames) {
    PathArgument arg;
    const char* twelve = "ABCDEFGH.XYZ";
    EXPECT_EQ(ParsePathArgument(twelve, arg), 0);
    EXPECT_STREQ(arg.name, "ABCDEFGH.XYZ");
    // The name has 14 characters, more than an 8.3 name allows, and must come back uncut and
    // without its directory.
    const char* longer = "UTIL\\CMakeLists.txt";
    EXPECT_EQ(ParsePathArgument(longer, arg), 0);
    EXPECT_STREQ(arg.name, "CMakeLists.txt");
    const std::string longest = "B:" + std::string(255, 'N');
    const char* scan = longest.c_str();
    EXPECT_EQ(ParsePathArgument(scan, arg), 0);
    EXPECT_EQ(std::string(arg.name), std::string(255, 'N'));
    // One byte more than the limit is refused with 3 rather than cut to 255.
    const std::string tooLong = "B:" + std::string(256, 'N');
    scan = tooLong.c_str();
    EXPECT_EQ(ParsePathArgument(scan, arg), 3);
}

TEST_F(ParsePathTest, DirectoryPartLimitIsSixtyThreeCharacters) {
    // Two nested directories: 31 + 1 + 30 + 1 = 63 and 31 + 1 + 31 + 1 = 64
    // characters of directory part after the drive and the root.
    const std::string first(31, 'D');
    // These directories have to exist: a missing one also gives 3, and then the 64-character word
    // would fail without its length being tested.
    MakeDirectory('B', first);
    MakeDirectory('B', first + "/" + std::string(30, 'E'));
    MakeDirectory('B', first + "/" + std::string(31, 'F'));

    PathArgument arg;
    std::string fits = "B:\\" + first + "\\" + std::string(30, 'E') + "\\X";
    const char* scan = fits.c_str();
    EXPECT_EQ(ParsePathArgument(scan, arg), 0);
    EXPECT_STREQ(arg.name, "X");
    // The 3 is for "B:\" and the 63 for the directory part with its closing backslash, so dirEnd
    // is 66, the index in path where a name would start.
    EXPECT_EQ(arg.dirEnd, 3u + 63u);

    std::string tooLong = "B:\\" + first + "\\" + std::string(31, 'F') + "\\X";
    scan = tooLong.c_str();
    EXPECT_EQ(ParsePathArgument(scan, arg), 3);
    // Without drive and root the same part still counts 64.
    std::string relative = first + "\\" + std::string(31, 'F') + "\\";
    // The relative word carries no drive and its directories were made on B, so the current drive
    // must change first; otherwise the expected 3 could come from a missing directory.
    ASSERT_EQ(host::SelectDrive(1), 0);
    scan = relative.c_str();
    EXPECT_EQ(ParsePathArgument(scan, arg), 3);
}

TEST_F(ParsePathTest, PathRoomEndsAtPathSize) {
    std::string word = "B:\\" + std::string(PathSize - 3, 'N');   // no room for the NUL
    const char* scan = word.c_str();
    PathArgument arg;
    EXPECT_EQ(ParsePathArgument(scan, arg), 3);
}

TEST_F(ParsePathTest, SingleFileTakesNothingAfterItAndCompletes) {
    struct Case {
        const char* word;
        uint16_t error;
        const char* path;
    };
    // On success path holds directory and name joined, unlike after ParsePathArgument. A second
    // word gives 1003, but only if the first word parsed without error: "Q:X y" gives 15.
    const Case cases[] = {
        {"PIP.COM", 0, "PIP.COM"},
        {"b:x", 0, "b:x"},                   // no extension added
        {"UTIL\\X.TXT", 0, "UTIL\\X.TXT"},
        {"B:", 0, "B:"},                     // no default name
        {"PIP.COM x", 1003, nullptr},
        {"Q:X y", 15, nullptr},              // the word's own error comes first
        {"NOSUCH\\X y", 3, nullptr},
    };
    for (const Case& c : cases) {
        PathArgument arg;
        const char* scan = c.word;
        uint16_t error = ParseSingleFile(scan, arg);
        EXPECT_EQ(error, c.error) << c.word;
        if (error != 0 || c.error != 0) continue;
        EXPECT_STREQ(arg.path, c.path) << c.word;
        EXPECT_EQ(*scan, '\0') << c.word;
    }
}

// ---- defaults and completion ----------------------------------------------------------

PathArgument MakeArgument(const char* path, const char* name) {
    PathArgument arg;
    std::strcpy(arg.path, path);
    std::strcpy(arg.name, name);
    // dirEnd must equal the length of path, as it does after a successful parse, because
    // CompletePath writes the name at that index. The text must fit the field with its NUL; the
    // longest used here has PathSize - 1 characters.
    arg.dirEnd = std::strlen(path);
    return arg;
}

TEST(DefaultToAllFilesTest, EveryFileOfADriveOrDirectory) {
    struct Case {
        const char* path;
        const char* name;
        const char* pathAfter;
        const char* nameAfter;
    };
    // Only an empty name becomes "*.*". A backslash is added only after a directory that lacks
    // one: "UTIL" grows to "UTIL\" and dirEnd from 4 to 5, while an empty path, "B:" and "B:\"
    // stay as they are.
    const Case cases[] = {
        {"", "", "", "*.*"},
        {"B:", "", "B:", "*.*"},
        {"B:\\", "", "B:\\", "*.*"},
        {"UTIL", "", "UTIL\\", "*.*"},
        {"UTIL\\", "", "UTIL\\", "*.*"},
        {"", "X.TXT", "", "X.TXT"},
        {"UTIL\\", "*.COM", "UTIL\\", "*.COM"},
    };
    for (const Case& c : cases) {
        PathArgument arg = MakeArgument(c.path, c.name);
        EXPECT_EQ(DefaultToAllFiles(arg), 0) << c.path;
        EXPECT_STREQ(arg.path, c.pathAfter) << c.path;
        EXPECT_STREQ(arg.name, c.nameAfter) << c.path;
        EXPECT_EQ(arg.dirEnd, std::strlen(c.pathAfter)) << c.path;
    }
    // «UTIL» then completes to UTIL\*.*.
    PathArgument util = MakeArgument("UTIL", "");
    ASSERT_EQ(DefaultToAllFiles(util), 0);
    ASSERT_EQ(CompletePath(util, util.name), 0);
    EXPECT_STREQ(util.path, "UTIL\\*.*");
}

TEST(DefaultToAllFilesTest, NoRoomForTheBackslash) {
    // PathSize - 1 characters and the NUL fill path completely, so the backslash has no place. One
    // character fewer leaves room for exactly that backslash, and dirEnd then becomes PathSize -
    // 1.
    PathArgument arg = MakeArgument(std::string(PathSize - 1, 'D').c_str(), "");
    EXPECT_EQ(DefaultToAllFiles(arg), 3);
    PathArgument fits = MakeArgument(std::string(PathSize - 2, 'D').c_str(), "");
    EXPECT_EQ(DefaultToAllFiles(fits), 0);
    EXPECT_EQ(fits.dirEnd, PathSize - 1);
}

TEST(RequireNameTest, DriveAloneOrNothingIsASyntaxError) {
    struct Case {
        const char* path;
        const char* name;
        uint16_t error;
    };
    // "B:\" passes although its name is empty, since it names the root directory; "B:" alone names
    // nothing but a drive.
    const Case cases[] = {
        {"", "", 1003}, {"B:", "", 1003}, {"B:\\", "", 0}, {"UTIL", "", 0},
        {"UTIL\\", "", 0}, {"", "X", 0}, {"B:", "X", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RequireName(MakeArgument(c.path, c.name)), c.error) << c.path << "|" << c.name;
    }
}

TEST(CompletePathTest, NameReplacesThePreviousOne) {
    PathArgument arg = MakeArgument("B:\\UTIL\\", "");
    ASSERT_EQ(CompletePath(arg, "LONGNAME.SUB"), 0);
    EXPECT_STREQ(arg.path, "B:\\UTIL\\LONGNAME.SUB");
    // The second name is shorter than the first, so a missing NUL would leave the tail of
    // LONGNAME.SUB behind. dirEnd stays 8, the length of "B:\UTIL\", which lets the call be
    // repeated.
    ASSERT_EQ(CompletePath(arg, "X.COM"), 0);
    EXPECT_STREQ(arg.path, "B:\\UTIL\\X.COM");
    EXPECT_EQ(arg.dirEnd, 8u);
}

// A name may be as long as a host name (255 bytes), and Path has room for
// it after the longest directory part.
TEST(CompletePathTest, NamesAsLongAsHostNames) {
    PathArgument arg = MakeArgument("", "");
    EXPECT_EQ(CompletePath(arg, "CMakeLists.txt"), 0);
    EXPECT_STREQ(arg.path, "CMakeLists.txt");
    const std::string longest(255, 'n');
    EXPECT_EQ(CompletePath(arg, longest.c_str()), 0);
    EXPECT_EQ(CompletePath(arg, (longest + "n").c_str()), 3);
    // The directory part takes 3 + 63 + 1 = 67 characters, so with a name of 255 the path has 322
    // and needs 323 bytes with its NUL.
    const std::string deepest = "B:\\" + std::string(63, 'D') + "\\";
    PathArgument deep = MakeArgument(deepest.c_str(), "");
    EXPECT_EQ(CompletePath(deep, longest.c_str()), 0);
    EXPECT_EQ(std::string(deep.path), deepest + longest);
    EXPECT_EQ(CompletePath(deep, (longest + "n").c_str()), 3);
    EXPECT_EQ(std::string(deep.path), deepest + longest);   // unchanged by the failure
}

// ---- name fields and Fcbs -------------------------------------------------------------

TEST(FormatNameFieldTest, NameAndTypeColumns) {
    struct Case {
        const char* word;
        int extra;
        const char* field;
        const char* rest;   // where the scan stops
    };
    const Case cases[] = {
        {"pip.com", 0, "PIP     COM", ""},
        {"x.y.z", 0, "X       Y.Z", ""},
        {"verylongname.text", 0, "VERYLONGTEX", ""},
        {"*.c*", 0, "????????C??", ""},
        {"a*b.c", 0, "A???????C  ", ""},
        {"*", 0, "????????   ", ""},
        {"*.*", 0, "???????????", ""},
        {"a?c.?x", 0, "A?C     ?X ", ""},          // "?" stays itself
        {"abcdefghij*.x", 0, "ABCDEFGHX  ", ""},    // a "*" after 8 characters changes nothing
        {".", 0, ".          ", ""},
        {"..", 0, "..         ", ""},
        {".abc.d", 0, ".ABC.D     ", ""},
        {"abc", 0, "ABC        ", ""},
        {"abc.", 0, "ABC        ", ""},
        {"", 0, "           ", ""},
        {"x.y rest", 0, "X       Y  ", " rest"},
        {"ab.cdef,x", 0, "AB      CDE", ",x"},
        {"a\xe1.b", 0, "A\xe1      B  ", ""},        // only a-z are upper-cased
        {"pip.com", 1, "PIP      COM", ""},
        {"x", 1, "X           ", ""},
    };
    for (const Case& c : cases) {
        char out[16];
        // The field gets no NUL, so it is compared by width, and the '#' just after it must
        // survive. The widest field here is 12 of the 16 bytes.
        std::memset(out, '#', sizeof out);
        const char* scan = c.word;
        FormatNameField(scan, out, c.extra);
        size_t width = 11 + size_t(c.extra);
        EXPECT_EQ(std::string(out, width), c.field) << c.word;
        EXPECT_EQ(out[width], '#') << c.word << ": wrote past the field";
        EXPECT_STREQ(scan, c.rest) << c.word;
    }
}

TEST(FillFcbTest, DriveNameAndZeros) {
    struct Case {
        const char* word;
        uint8_t drive;
        const char* field;
    };
    const Case cases[] = {
        {"b:pip.com", 2, "PIP     COM"},
        {"A:X", 1, "X          "},
        {"q:x", 17, "X          "},   // not checked against DriveMap
        {"a.txt", 0, "A       TXT"},
        {"b:", 2, "           "},
        {"", 0, "           "},
    };
    Machine& m = test::MirroredMachine();
    for (const Case& c : cases) {
        // The 36 bytes of the Fcb run from 0x5C to 0x7F. The fill reaches from 0x5B to 0x82, so
        // stale bytes inside must be cleared and the bytes on both sides, 0x5B and 0x80, must keep
        // 0xAA.
        std::memset(m.memory + 0x5B, 0xAA, 40);
        const char* scan = c.word;
        FillFcb(scan, 0x5C);
        EXPECT_EQ(m.memory[0x5C], c.drive) << c.word;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(m.memory + 0x5D), 11), c.field) << c.word;
        // Byte 0 is the drive and bytes 1 to 11 the name field; the remaining 24 must be zero
        // whatever memory held before.
        for (int i = 12; i < 36; ++i) EXPECT_EQ(m.memory[0x5C + i], 0) << c.word << " byte " << i;
        EXPECT_EQ(m.memory[0x5B], 0xAA);
        EXPECT_EQ(m.memory[0x5C + 36], 0xAA) << c.word;
        EXPECT_EQ(*scan, '\0') << c.word;
    }
}

TEST(FillFcbTest, AddressesWrapAtTheTopOfMemory) {
    Machine& m = test::MirroredMachine();
    std::memset(m.memory, 0xAA, 64);
    std::memset(m.memory + 0xFFF0, 0xAA, 16);
    const char* scan = "c:abcdefgh.xyz";
    // Only 16 of the 36 bytes fit below the top of the 64K memory: drive, name field and four
    // zeros. The other 20 zeros must land at addresses 0 to 19, and address 20 has to keep its
    // fill.
    FillFcb(scan, 0xFFF0);
    EXPECT_EQ(m.memory[0xFFF0], 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m.memory + 0xFFF1), 11), "ABCDEFGHXYZ");
    for (int i = 12; i < 16; ++i) EXPECT_EQ(m.memory[0xFFF0 + i], 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(m.memory[i], 0) << i;
    EXPECT_EQ(m.memory[20], 0xAA);
}

}  // namespace
}  // namespace orvell
