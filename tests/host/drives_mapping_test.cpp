// Drive letters, the start drive, current directories per drive, MD/RD and
// free-space figures.
#include <sys/statvfs.h>

#include "tests/host/drives_fixture.h"

namespace orvell::test {
namespace {

using namespace host;

// Resolves symbolic links so that the expected path can be compared as text with DriveRoot: a
// temporary directory may lie behind a link.
std::string Real(const std::string& path) {
    char real[PATH_MAX];
    EXPECT_NE(realpath(path.c_str(), real), nullptr) << path;
    return real;
}

// The current directory as the drive calls report it: relative to the drive's root, without drive
// letter or leading backslash, so "" means the root. Drives count from 0 for A:, and -1 asks for
// the current drive.
std::string CurrentDir(int drive) {
    std::string dir;
    EXPECT_EQ(CurrentDirectory(drive, dir), err::None);
    return dir;
}

using DriveMapping = DriveTest;

// The fixture's SetUp has unset all 26 variables, so InitDrives sees only the working directory.
// Bit 0 of the map stands for A:, and an unmapped drive has "" as its root.
TEST_F(DriveMapping, WithoutVariablesDriveAIsTheStartDirectory) {
    StartIn(a.Path());
    EXPECT_EQ(DriveMap(), 1u);
    EXPECT_EQ(CurrentDrive(), 0);
    EXPECT_EQ(DriveRoot(0), Real(a.Path()));
    EXPECT_EQ(CurrentDir(-1), "");
    EXPECT_EQ(DriveRoot(1), "");
}

TEST_F(DriveMapping, VariablesMapLettersAndOthersAreInvalid) {
    MakeDir(b.Join("rel"));
    Map('A', a.Path());
    Map('C', "rel");   // relative to the start directory
    Map('Z', outside.Path());
    StartIn(b.Path());
    // One bit per letter, counted from A: bits 0, 2 and 25 for A:, C: and Z:.
    EXPECT_EQ(DriveMap(), (1u << 0) | (1u << 2) | (1u << 25));
    EXPECT_EQ(DriveRoot(2), Real(b.Join("rel")));
    EXPECT_EQ(DriveRoot(25), Real(outside.Path()));

    EXPECT_EQ(SelectDrive(25), err::None);
    EXPECT_EQ(CurrentDrive(), 25);
    // 1, 3 and 24 are letters without a directory, while 26, -1 and 100 lie outside 0 to 25.
    // Although -1 means the current drive to CurrentDirectory, it is no drive to select. Z: stays
    // selected after each refusal.
    for (int bad : {1, 3, 24, 26, -1, 100}) {
        EXPECT_EQ(SelectDrive(bad), err::InvalidDrive) << bad;
        EXPECT_EQ(CurrentDrive(), 25);
    }
    std::string dir;
    EXPECT_EQ(CurrentDirectory(1, dir), err::InvalidDrive);
    FsInfo info;
    EXPECT_EQ(QueryFsInfo(1, info), err::InvalidDrive);
    uint16_t attributes;
    EXPECT_EQ(QueryFileMode("b:x", attributes), err::InvalidDrive);
    EXPECT_EQ(QueryFileMode("1:x", attributes), err::InvalidDrive);
    // In ASCII '[' comes right after 'Z', '@' right before 'A' and '`' right before 'a', so an
    // off-by-one in the letter range shows here.
    EXPECT_EQ(QueryFileMode("[:x", attributes), err::InvalidDrive);
    EXPECT_EQ(QueryFileMode("@:x", attributes), err::InvalidDrive);
    EXPECT_EQ(QueryFileMode("`:x", attributes), err::InvalidDrive);
    EXPECT_EQ(QueryFileMode("\xDA:x", attributes), err::InvalidDrive);   // 'Z' with bit 7 set: not Z:
}

// The start directory lies below the roots of both A: and B:. B: wins as the deeper one, and what
// remains below its root, Deeper/x, becomes its current directory with backslashes.
TEST_F(DriveMapping, StartDirectoryInsideDrivesPicksTheDeepestRoot) {
    MakeDir(a.Join("Sub"));
    MakeDir(a.Join("Sub/Deeper"));
    MakeDir(a.Join("Sub/Deeper/x"));
    Map('A', a.Path());
    Map('B', a.Join("Sub"));
    Map('C', b.Path());
    StartIn(a.Join("Sub/Deeper/x"));
    EXPECT_EQ(CurrentDrive(), 1);
    EXPECT_EQ(CurrentDir(-1), "Deeper\\x");
    EXPECT_EQ(CurrentDir(0), "");   // the other drives start at their roots
    EXPECT_EQ(CurrentDir(2), "");

    // Started outside every drive: A: at its root.
    StartIn(outside.Path());
    EXPECT_EQ(CurrentDrive(), 0);
    EXPECT_EQ(CurrentDir(0), "");
}

// Setting some drives leaves A: where it is without any: the start
// directory, and the current drive.
TEST_F(DriveMapping, WithoutItsVariableDriveAIsTheStartDirectory) {
    Map('C', a.Path());
    Map('E', b.Path());
    StartIn(outside.Path());
    EXPECT_EQ(DriveMap(), (1u << 0) | (1u << 2) | (1u << 4));
    EXPECT_EQ(CurrentDrive(), 0);
    EXPECT_EQ(DriveRoot(0), Real(outside.Path()));
    EXPECT_EQ(CurrentDir(0), "");
    // Also inside another drive: A: is the start directory itself.
    MakeDir(b.Join("Sub"));
    // E: contains this directory too, but A:'s root is the directory itself and so the deeper of
    // the two: A: becomes current, at its root, and E: stays at its own.
    StartIn(b.Join("Sub"));
    EXPECT_EQ(CurrentDrive(), 0);
    EXPECT_EQ(DriveRoot(0), Real(b.Join("Sub")));
    EXPECT_EQ(CurrentDir(4), "");
}

TEST_F(DriveMapping, MissingMappedDirectoryIsReportedWithItsVariable) {
    Map('A', a.Path());
    Map('B', a.Join("missing"));
    Map('C', b.Path());
    a.Write("file", "");
    Map('D', a.Join("file"));
    // InitDrives is called directly because StartIn asserts that it succeeds.
    ASSERT_EQ(chdir(a.Path().c_str()), 0);
    std::string failure;
    EXPECT_EQ(InitDrives(&failure), err::PathNotFound);
    EXPECT_EQ(failure, "ORVELL_DRIVE_B=" + a.Join("missing"));   // the first one
    // A failing drive does not hold up the others: C:, between the two bad ones, is mapped all the
    // same.
    EXPECT_EQ(DriveMap(), (1u << 0) | (1u << 2));

    Map('B', b.Path());
    // With B: repaired, the next failure in letter order is reported; D: names a file, which
    // counts as a missing directory.
    EXPECT_EQ(InitDrives(&failure), err::PathNotFound);
    EXPECT_EQ(failure, "ORVELL_DRIVE_D=" + a.Join("file"));
    Map('D', b.Path());
    EXPECT_EQ(InitDrives(&failure), err::None);
    // Success also clears the text that the call before left in the string.
    EXPECT_EQ(failure, "");
}

TEST_F(DriveMapping, EachDriveKeepsItsCurrentDirectory) {
    MakeDir(a.Join("UTIL"));
    MakeDir(b.Join("Sub"));
    MakeDir(b.Join("Sub/Inner"));
    b.Write("Sub/FILE.TXT", "x");
    Map('A', a.Path());
    Map('B', b.Path());
    StartIn(a.Path());

    EXPECT_EQ(ChangeDirectory("util"), err::None);
    EXPECT_EQ(CurrentDir(-1), "UTIL");   // the host name, not the typed one
    EXPECT_EQ(ChangeDirectory("b:sub\\inner"), err::None);
    EXPECT_EQ(CurrentDrive(), 0);        // a prefix does not select the drive
    EXPECT_EQ(CurrentDir(1), "Sub\\Inner");
    EXPECT_EQ(CurrentDir(0), "UTIL");

    // Relative names on B: start at B's current directory.
    uint16_t attributes = 0;
    // B: is in Sub\Inner, so the name leads to Sub\file.txt, found as FILE.TXT whatever the case.
    EXPECT_EQ(QueryFileMode("B:..\\file.txt", attributes), err::None);
    EXPECT_EQ(ChangeDirectory("B:.."), err::None);
    EXPECT_EQ(CurrentDir(1), "Sub");
    EXPECT_EQ(QueryFileMode("B:FILE.TXT", attributes), err::None);
    EXPECT_EQ(ChangeDirectory("B:\\"), err::None);
    EXPECT_EQ(CurrentDir(1), "");

    EXPECT_EQ(SelectDrive(1), err::None);
    EXPECT_EQ(ChangeDirectory("SUB\\"), err::None);
    EXPECT_EQ(CurrentDir(-1), "Sub");
    // From Sub: "." stays, ".." goes to the root, SUB and INNER go down to Sub\Inner, and the last
    // two ".." come back to the root.
    EXPECT_EQ(ChangeDirectory(".\\..\\SUB\\.\\INNER\\..\\.."), err::None);
    EXPECT_EQ(CurrentDir(-1), "");
}

// One drive mapped again after the start (SET of its variable): the others
// keep their directories; a directory that is not there changes nothing;
// without a directory B: is gone and A: is the start directory again.
TEST_F(DriveMapping, RemapDriveChangesThatDriveOnly) {
    MakeDir(a.Join("UTIL"));
    MakeDir(b.Join("Sub"));
    StartIn(a.Path());
    EXPECT_EQ(ChangeDirectory("util"), err::None);
    EXPECT_EQ(DriveMap(), 1u);

    EXPECT_EQ(RemapDrive(1, b.Path().c_str()), err::None);
    EXPECT_EQ(DriveMap(), 3u);
    EXPECT_EQ(DriveRoot(1), Real(b.Path()));
    EXPECT_EQ(CurrentDir(0), "UTIL");
    EXPECT_EQ(ChangeDirectory("b:sub"), err::None);

    EXPECT_EQ(RemapDrive(1, b.Join("nix").c_str()), err::PathNotFound);
    EXPECT_EQ(DriveRoot(1), Real(b.Path()));
    EXPECT_EQ(CurrentDir(1), "Sub");
    EXPECT_EQ(RemapDrive(1, b.Path().c_str()), err::None);   // again: at its root
    EXPECT_EQ(CurrentDir(1), "");

    EXPECT_EQ(RemapDrive(1, ""), err::None);
    EXPECT_EQ(DriveMap(), 1u);
    EXPECT_EQ(SelectDrive(1), err::InvalidDrive);
    EXPECT_EQ(RemapDrive(0, b.Path().c_str()), err::None);
    EXPECT_EQ(DriveRoot(0), Real(b.Path()));
    // A null directory works like the empty one. A: returns to the directory the drives were
    // started in, not to UTIL, where it had been since.
    EXPECT_EQ(RemapDrive(0, nullptr), err::None);
    EXPECT_EQ(DriveRoot(0), Real(a.Path()));
    EXPECT_EQ(RemapDrive(26, b.Path().c_str()), err::InvalidDrive);
}

TEST_F(DriveMapping, ChangeDirectoryRefusesWhatIsNoDirectory) {
    a.Write("FILE.TXT", "x");
    MakeDir(a.Join("DIR"));
    StartOnA();
    // The test stands in DIR rather than at the root, so a failed change that wrongly moved to the
    // root would be seen. The pattern \DI* would match DIR if wildcards were expanded.
    ASSERT_EQ(ChangeDirectory("DIR"), err::None);
    struct Case {
        const char* path;
        Error error;
    } cases[] = {
        {"\\FILE.TXT", err::PathNotFound},
        {"\\NOSUCH", err::PathNotFound},
        {"\\FILE.TXT\\X", err::PathNotFound},
        {"\\NOSUCH\\X", err::PathNotFound},
        {"Q:\\", err::InvalidDrive},
        {"\\DI*", err::PathNotFound},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChangeDirectory(c.path), c.error) << c.path;
        EXPECT_EQ(CurrentDir(-1), "DIR") << c.path;
    }
}

TEST_F(DriveMapping, MakeAndRemoveDirectories) {
    a.Write("FILE.TXT", "x");
    StartOnA();
    EXPECT_EQ(MakeDirectory("NewDir"), err::None);
    EXPECT_TRUE(S_ISDIR(ModeOf(a.Join("NewDir"))));
    EXPECT_EQ(MakeDirectory("NEWDIR"), err::AccessDenied);   // exists, in another case
    EXPECT_EQ(MakeDirectory("FILE.TXT"), err::AccessDenied);
    EXPECT_EQ(MakeDirectory("NOSUCH\\X"), err::PathNotFound);
    // The parent is found in any case and a trailing backslash is accepted, but the new directory
    // keeps its name as typed.
    EXPECT_EQ(MakeDirectory("newdir\\Inner\\"), err::None);
    EXPECT_TRUE(S_ISDIR(ModeOf(a.Join("NewDir/Inner"))));

    EXPECT_EQ(RemoveDirectory("NEWDIR"), err::DirectoryNotEmpty);
    // A file is answered like a name that does not exist, unlike in MakeDirectory, where it gives
    // AccessDenied.
    EXPECT_EQ(RemoveDirectory("FILE.TXT"), err::PathNotFound);
    EXPECT_EQ(RemoveDirectory("NOSUCH"), err::PathNotFound);
    EXPECT_EQ(RemoveDirectory("\\"), err::CurrentDirectory);   // the root is A's current directory

    ASSERT_EQ(ChangeDirectory("NEWDIR\\INNER"), err::None);
    EXPECT_EQ(RemoveDirectory("\\NEWDIR\\INNER"), err::CurrentDirectory);
    EXPECT_EQ(RemoveDirectory("."), err::CurrentDirectory);
    // The current directory is checked before the root: the same call gave CurrentDirectory while
    // A: stood at its root.
    EXPECT_EQ(RemoveDirectory("\\"), err::AccessDenied);        // a root never goes
    // Moving up frees Inner for removal but makes NewDir the current directory, which is why the
    // test goes to the root before removing that one.
    ASSERT_EQ(ChangeDirectory(".."), err::None);
    EXPECT_EQ(RemoveDirectory("inner"), err::None);
    EXPECT_EQ(RemoveDirectory("\\NewDir"), err::CurrentDirectory);
    ASSERT_EQ(ChangeDirectory("\\"), err::None);
    EXPECT_EQ(RemoveDirectory("NewDir\\"), err::None);
    EXPECT_FALSE(a.Exists("NewDir"));
}

TEST_F(DriveMapping, CurrentDirectoryOfAnotherDriveIsNotRemoved) {
    MakeDir(a.Join("SHARED"));
    Map('A', a.Path());
    Map('B', a.Join("SHARED"));   // the same directory as A:\SHARED
    StartIn(a.Path());
    // A: itself is at its root and SHARED is empty, so only B:, whose current directory it is, can
    // cause this refusal.
    EXPECT_EQ(RemoveDirectory("SHARED"), err::CurrentDirectory);
}

// A bare drive prefix and ".." at the root count as directories. Wildcards do not, even where they
// would match one, as UTIL\* would match SRC.
TEST_F(DriveMapping, IsDirectoryAnswersForPathParsing) {
    MakeDir(a.Join("UTIL"));
    MakeDir(a.Join("UTIL/SRC"));
    a.Write("PIP.COM", "x");
    Map('A', a.Path());
    Map('B', b.Path());
    StartIn(a.Path());
    struct Case {
        const char* path;
        bool directory;
    } cases[] = {
        {"UTIL", true},   {"util", true},     {"UTIL\\SRC", true}, {"A:\\UTIL\\SRC\\", true},
        {"B:", true},     {"B:\\", true},     {".", true},         {"..", true},
        {"PIP.COM", false}, {"NOSUCH", false}, {"*.COM", false},   {"UTIL\\*", false},
        {"Q:", false},    {"PIP.COM\\X", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsDirectory(c.path), c.directory) << c.path;
}

TEST_F(DriveMapping, FreeSpaceComesFromTheDrivesFileSystem) {
    StartOnA();
    FsInfo info{};
    ASSERT_EQ(QueryFsInfo(-1, info), err::None);
    struct statvfs vfs;
    ASSERT_EQ(statvfs(a.Path().c_str(), &vfs), 0);
    // Widened before multiplying, so that the product is not cut to 32 bits.
    uint64_t unit = uint64_t(info.sectorsPerUnit) * info.bytesPerSector;
    ASSERT_GT(unit, 0u);
    // statvfs counts f_blocks in units of f_frsize, not of f_bsize.
    uint64_t total = uint64_t(vfs.f_blocks) * vfs.f_frsize;
    // The figures describe the same capacity (up to one unit of rounding).
    EXPECT_LE(uint64_t(info.units) * unit, total);
    // Together with the check above, this pins units to the total divided by the unit, rounded
    // down. With a total of 10000 and a unit of 4096 only 2 passes: 8192 is not above 10000, and
    // 12288 is.
    EXPECT_GT(uint64_t(info.units) * unit + unit, total);
    EXPECT_LE(info.unitsAvailable, info.units);
}

}  // namespace
}  // namespace orvell::test
