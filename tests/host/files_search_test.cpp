// 8.3 pattern matching and directory searches.
#include <sys/stat.h>

#include "tests/host/drives_fixture.h"

namespace orvell::test {
namespace {

using namespace host;

TEST(MatchPattern, DosPatternsOnNamesOfAnyLength) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README.TXT", true},
        {"*.*", "NOEXT", true},
        {"*.*", "x.y.z", true},
        {"*.*", "verylongname.text", true},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"*.*", ".profile", true},
        {"*", "NOEXT", true},            // no full stop: the extension must be empty
        {"*", "README.TXT", false},
        {"*.", "NOEXT", true},
        {"*.", "A.B", false},
        {"*", ".profile", true},         // a leading full stop does not split
        {"*.TXT", "readme.txt", true},   // case does not matter
        {"*.TXT", "readme.tx", false},
        {"*.TXT", "readme.text", false},
        {"*.c*", "foo.cpp", true},
        {"*.c*", "foo.h", false},
        {"README.???", "README.TXT", true},
        {"README.???", "README", true},  // ? matches nothing at the end of a part
        {"README.???", "README.TEXT", false},
        {"AB?", "AB", true},
        {"A?C", "ABC", true},
        {"A?C", "AC", false},            // but not in the middle
        {"????????.???", "ABCDEFGH.IJK", true},
        {"????????.???", "A.B", true},
        {"????????.???", "ABCDEFGHI.IJK", false},
        {"????????.???", "verylongname.txt", false},
        {"VERYLONG.TXT", "verylongname.txt", false},
        {"VERYLONGNAME.TXT", "VeryLongName.txt", true},
        {"A*C.TXT", "ABBC.TXT", true},   // what follows * must end the part
        {"A*C.TXT", "ABBD.TXT", false},
        {"*X.TXT", "ABC.TXT", false},
        {"x.y.z", "X.Y.Z", true},        // a further full stop is an ordinary character
        {"*.Z", "x.y.z", false},
        {"*.Y.Z", "x.y.z", true},
        {".", ".", true},
        {".", "..", false},
        {"..", "..", true},
        {"", "A", false},
        {"\xC3\xA4*.TXT", "\xC3\xA4" "1.TXT", true},   // other bytes compare as they are
        {"\xC3\x84*.TXT", "\xC3\xA4" "1.TXT", false},
    };
    // A mismatch does not stop the loop, so the message has to name the pattern and the file it
    // belongs to.
    for (const Case& c : cases) EXPECT_EQ(MatchPattern(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

// Gives every test the same small tree on drive A. Upper and lower case are mixed, and plain byte
// order would put SUB and Zdir before b.txt, so the expected lists also pin down the sorting. A
// file added here shows up in the exact lists of many tests.
class Search : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        a.Write("b.txt", "0123456789");
        // EntriesReportSizeAttributesAndDate expects these 300 bytes as the size.
        a.Write("A.COM", std::string(300, 'x'));
        a.Write("c", "");
        a.Write(".hidden", "h");
        MakeDir(a.Join("SUB"));
        MakeDir(a.Join("Zdir"));
        // This is a host path with a forward slash; the searches reach the same file as
        // SUB\IN.TXT. SUB is made before the file goes into it.
        a.Write("SUB/IN.TXT", "in");
        StartOnA();
    }

    // Every name that the search yields, FindFirst then FindNext.
    std::vector<std::string> Names(const std::string& pattern, uint16_t attributes, Error* first = nullptr) {
        std::vector<std::string> names;
        FindEntry entry;
        uint16_t handle = SystemSearch;
        Error e = FindFirst(pattern, handle, attributes, entry);
        // Lets a caller tell a first call that failed from a search that ran to its end, as both
        // can leave the list empty.
        if (first) *first = e;
        // The name is taken before the next call, because FindNext writes into the same entry.
        for (; e == err::None; e = FindNext(handle, entry)) names.push_back(entry.name);
        // NoMoreFiles is the one proper end, also for a first call without a match. A wrong path
        // therefore cannot pass as an empty directory.
        EXPECT_EQ(e, err::NoMoreFiles) << pattern;
        return names;
    }

    using Names_ = std::vector<std::string>;
};

// The attributes widen a search: directories appear only with attr::Directory, while files appear
// even with 0. The file .hidden is listed with 0 as well, so asking for hidden and system entries
// adds nothing here.
TEST_F(Search, EntriesComeSortedWithDirectoriesOnlyWhenAsked) {
    EXPECT_EQ(Names("*.*", 0), (Names_{".hidden", "A.COM", "b.txt", "c"}));
    EXPECT_EQ(Names("*.*", attr::Directory), (Names_{".hidden", "A.COM", "b.txt", "c", "SUB", "Zdir"}));
    EXPECT_EQ(Names("*.*", attr::Hidden | attr::System), (Names_{".hidden", "A.COM", "b.txt", "c"}));
    // A lone * wants an empty extension. A.COM and b.txt drop out, but .hidden stays since its
    // leading full stop does not start an extension.
    EXPECT_EQ(Names("*", attr::Directory), (Names_{".hidden", "c", "SUB", "Zdir"}));
    EXPECT_EQ(Names("*.TXT", 0), (Names_{"b.txt"}));
    EXPECT_EQ(Names("SUB\\*.*", 0), (Names_{"IN.TXT"}));
    // The path is given in lower case, yet the entry carries the spelling on disk.
    EXPECT_EQ(Names("a:\\sub\\in.txt", 0), (Names_{"IN.TXT"}));
}

// A name without wildcards names one entry, the one an open of it finds:
// the exact spelling, else the first spelling in byte order. Wildcards
// still match every spelling.
class SearchOneName : public DriveTest {};

// Upper case letters come before lower case ones in byte order. So readme.TXT, which has no exact
// match among the three files, yields README.TXT, and Readme.Txt yields rEADME.TXT because E sorts
// before e in the second place. The files differ only in case, so the test needs a host file
// system that keeps such names apart.
TEST_F(SearchOneName, ANameWithoutWildcardsFindsOneEntry) {
    struct Case {
        std::vector<std::string> files;
        const char* pattern;
        std::vector<std::string> found;
    } cases[] = {
        {{"README.TXT", "Readme.TXT", "readme.txt"}, "readme.txt", {"readme.txt"}},
        {{"README.TXT", "Readme.TXT", "readme.txt"}, "Readme.TXT", {"Readme.TXT"}},
        {{"README.TXT", "Readme.TXT", "readme.txt"}, "README.TXT", {"README.TXT"}},
        {{"README.TXT", "Readme.TXT", "readme.txt"}, "readme.TXT", {"README.TXT"}},
        {{"Readme.TXT", "readme.txt"}, "README.TXT", {"Readme.TXT"}},
        {{"readme.txt", "rEADME.TXT"}, "Readme.Txt", {"rEADME.TXT"}},
        {{"README.TXT", "Readme.TXT", "readme.txt"}, "readme.tx?", {"README.TXT", "Readme.TXT", "readme.txt"}},
        {{"README.TXT", "Readme.TXT", "readme.txt"}, "*.txt", {"README.TXT", "Readme.TXT", "readme.txt"}},
        {{"readme.txt"}, "README", {}},
        {{"notes", "NOTES"}, "Notes", {"NOTES"}},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so that no spelling from an earlier case can be found.
        TempDir dir;
        for (const std::string& name : c.files) dir.Write(name, name);
        Map('A', dir.Path());
        StartIn(dir.Path());
        std::vector<std::string> names;
        FindEntry entry;
        uint16_t handle = SystemSearch;
        for (Error e = FindFirst(c.pattern, handle, 0, entry); e == err::None; e = FindNext(handle, entry))
            names.push_back(entry.name);
        EXPECT_EQ(names, c.found) << c.pattern << " among " << c.files.size() << " files";
        // Leaves the directory of this case before its TempDir goes out of scope at the end of the
        // round.
        ASSERT_EQ(chdir(a.Path().c_str()), 0);
    }
}

TEST_F(Search, EntriesReportSizeAttributesAndDate) {
    // Without any write permission on the host the file is to show as ReadOnly, and the comparison
    // below allows no further attribute bit.
    ASSERT_EQ(chmod(a.Join("A.COM").c_str(), 0444), 0);
    // The first element is the access time, left as it is, and the second the modification time.
    struct timespec times[2] = {{0, UTIME_OMIT}, {LocalTime(1999, 12, 31, 23, 58, 42), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, a.Join("A.COM").c_str(), times, 0), 0);

    FindEntry entry;
    uint16_t handle = SystemSearch;
    ASSERT_EQ(FindFirst("a.com", handle, 0, entry), err::None);
    EXPECT_EQ(entry.name, "A.COM");
    EXPECT_EQ(entry.size, 300u);
    EXPECT_EQ(entry.attributes, attr::ReadOnly);
    EXPECT_EQ(entry.written.year, 1999);
    EXPECT_EQ(entry.written.month, 12);
    EXPECT_EQ(entry.written.day, 31);
    EXPECT_EQ(entry.writtenTime.hours, 23);
    EXPECT_EQ(entry.writtenTime.minutes, 58);
    EXPECT_EQ(entry.writtenTime.seconds, 42);
    // Only the modification time was set to 1999, so these two checks show that the creation and
    // access dates are filled from it too.
    EXPECT_EQ(entry.created.year, 1999);
    EXPECT_EQ(entry.accessed.day, 31);

    ASSERT_EQ(FindFirst("SUB", handle, attr::Directory, entry), err::None);
    EXPECT_EQ(entry.attributes, attr::Directory);
    // Directories report size 0, whatever size the host gives them.
    EXPECT_EQ(entry.size, 0u);
}

TEST_F(Search, SubdirectoriesShowDotAndDotDotAsDirectories) {
    EXPECT_EQ(Names("SUB\\*.*", attr::Directory), (Names_{".", "..", "IN.TXT"}));
    // The two dot entries have to pass the pattern like other names: * and *.* let them through,
    // while *.TXT below does not.
    EXPECT_EQ(Names("SUB\\*", attr::Directory), (Names_{".", ".."}));
    EXPECT_EQ(Names("SUB\\*.TXT", attr::Directory), (Names_{"IN.TXT"}));
    ASSERT_EQ(ChangeDirectory("SUB"), err::None);
    FindEntry entry;
    uint16_t handle = SystemSearch;
    ASSERT_EQ(FindFirst("*.*", handle, attr::Directory, entry), err::None);
    EXPECT_EQ(entry.name, ".");
    EXPECT_EQ(entry.attributes & attr::Directory, attr::Directory);
    ASSERT_EQ(FindNext(handle, entry), err::None);
    EXPECT_EQ(entry.name, "..");
    EXPECT_EQ(entry.attributes & attr::Directory, attr::Directory);
    // Not without the directory attribute, and never at a root.
    EXPECT_EQ(Names("*.*", 0), (Names_{"IN.TXT"}));
    // The current directory is SUB by now, so the leading backslash is what takes the search to
    // the root.
    EXPECT_EQ(Names("\\*", attr::Directory), (Names_{".hidden", "c", "SUB", "Zdir"}));
}

// Most of these names would mean something else inside a path or pattern: b:x reads as a drive,
// star* as a wildcard, back\slash as two parts. PIPE has an ordinary name, but is neither a file
// nor a directory.
TEST_F(Search, NamesThatNoPathCanReachAreNotReported) {
    a.Write("bad\x01name", "x");
    a.Write("trail.", "x");
    a.Write("b:x", "x");
    a.Write("star*", "x");
    a.Write("back\\slash", "x");
    ASSERT_EQ(mkfifo(a.Join("PIPE").c_str(), 0644), 0);
    EXPECT_EQ(Names("*.*", attr::Directory), (Names_{".hidden", "A.COM", "b.txt", "c", "SUB", "Zdir"}));
}

TEST_F(Search, FailuresOfTheFirstCall) {
    Error first;
    EXPECT_TRUE(Names("*.XYZ", 0, &first).empty());
    EXPECT_EQ(first, err::NoMoreFiles);
    FindEntry entry;
    uint16_t handle = SystemSearch;
    EXPECT_EQ(FindFirst("NOSUCH\\*.*", handle, 0, entry), err::PathNotFound);
    // A file in the place of a directory gives the same error as a directory that does not exist.
    EXPECT_EQ(FindFirst("A.COM\\*.*", handle, 0, entry), err::PathNotFound);
    EXPECT_EQ(FindFirst("Q:*.*", handle, 0, entry), err::InvalidDrive);
    EXPECT_EQ(FindFirst("*/*", handle, 0, entry), err::FileNotFound);
    // Nothing follows the backslash, so the pattern is empty and matches no entry, not even with
    // directories asked for.
    EXPECT_EQ(FindFirst("SUB\\", handle, attr::Directory, entry), err::NoMoreFiles);
    EXPECT_EQ(FindFirst("SUB", handle, 0, entry), err::NoMoreFiles);   // a directory, not asked for
    // The handle is read as well as written: 77 is neither SystemSearch nor SearchNew, nor was it
    // given out by an earlier call.
    handle = 77;
    EXPECT_EQ(FindFirst("*.*", handle, 0, entry), err::InvalidHandle);
}

TEST_F(Search, ANewFirstCallReplacesTheSystemSearch) {
    FindEntry entry;
    uint16_t handle = SystemSearch;
    ASSERT_EQ(FindFirst("*.*", handle, 0, entry), err::None);
    EXPECT_EQ(entry.name, ".hidden");
    ASSERT_EQ(FindFirst("*.TXT", handle, 0, entry), err::None);
    EXPECT_EQ(handle, SystemSearch);
    // b.txt was the only match of the second search. Had the first one survived, this call would
    // yield A.COM.
    EXPECT_EQ(FindNext(handle, entry), err::NoMoreFiles);

    // Also a first call that finds nothing ends the search in progress.
    ASSERT_EQ(FindFirst("*.*", handle, 0, entry), err::None);
    EXPECT_EQ(FindFirst("*.XYZ", handle, 0, entry), err::NoMoreFiles);
    EXPECT_EQ(FindNext(handle, entry), err::NoMoreFiles);
    ASSERT_EQ(FindFirst("*.*", handle, 0, entry), err::None);
    EXPECT_EQ(FindClose(SystemSearch), err::None);
    // Closing the system search leaves its handle valid but empty, unlike a closed handle of the
    // other kind, which gives InvalidHandle.
    EXPECT_EQ(FindNext(SystemSearch, entry), err::NoMoreFiles);
}

TEST_F(Search, FurtherHandlesRunSearchesOfTheirOwn) {
    FindEntry entry, other;
    // SearchNew asks for a handle, and FindFirst puts the one it gives out in its place.
    uint16_t system = SystemSearch, first = SearchNew, second = SearchNew;
    ASSERT_EQ(FindFirst("*.*", system, 0, entry), err::None);
    ASSERT_EQ(FindFirst("*.TXT", first, 0, entry), err::None);
    ASSERT_EQ(FindFirst("SUB\\*.*", second, attr::Directory, other), err::None);
    EXPECT_NE(first, SearchNew);
    EXPECT_NE(first, SystemSearch);
    EXPECT_NE(second, first);
    EXPECT_EQ(entry.name, "b.txt");
    EXPECT_EQ(other.name, ".");

    // The system search goes on after .hidden, although two others have started since.
    ASSERT_EQ(FindNext(system, entry), err::None);
    EXPECT_EQ(entry.name, "A.COM");
    EXPECT_EQ(FindNext(first, entry), err::NoMoreFiles);
    ASSERT_EQ(FindNext(second, other), err::None);
    EXPECT_EQ(other.name, "..");

    EXPECT_EQ(FindClose(first), err::None);
    EXPECT_EQ(FindNext(first, entry), err::InvalidHandle);
    EXPECT_EQ(FindClose(first), err::InvalidHandle);
    EXPECT_EQ(FindNext(12345, entry), err::InvalidHandle);
    // Closing the first handle has not moved or ended the second search.
    ASSERT_EQ(FindNext(second, other), err::None);
    EXPECT_EQ(other.name, "IN.TXT");
    EXPECT_EQ(FindClose(second), err::None);

    // A new handle that finds nothing is not given out.
    uint16_t none = SearchNew;
    EXPECT_EQ(FindFirst("*.XYZ", none, 0, entry), err::NoMoreFiles);
    EXPECT_EQ(none, SearchNew);
}

TEST_F(Search, DeletingWhatASearchFoundDoesNotDisturbIt) {
    for (const char* name : {"1.BAK", "2.BAK", "3.BAK"}) a.Write(name, "x");
    FindEntry entry;
    uint16_t handle = SystemSearch;
    int deleted = 0;
    for (Error e = FindFirst("*.bak", handle, 0, entry); e == err::None; e = FindNext(handle, entry)) {
        // The bare name is enough because the search ran in the current directory.
        EXPECT_EQ(Delete(entry.name), err::None) << entry.name;
        ++deleted;
    }
    EXPECT_EQ(deleted, 3);
    EXPECT_FALSE(a.Exists("2.BAK"));
}

TEST_F(Search, SearchesOtherDrivesAndDirectories) {
    b.Write("ON.B", "b");
    Map('A', a.Path());
    Map('B', b.Path());
    StartIn(a.Path());
    // Naming drive B in a pattern does not make it the current drive: the ChangeDirectory below
    // still finds SUB on A.
    EXPECT_EQ(Names("B:*.*", 0), (Names_{"ON.B"}));
    ASSERT_EQ(ChangeDirectory("SUB"), err::None);
    EXPECT_EQ(Names("..\\*.COM", 0), (Names_{"A.COM"}));
    EXPECT_EQ(Names("*.*", 0), (Names_{"IN.TXT"}));
}

}  // namespace
}  // namespace orvell::test
