// No name leads outside its drive: "..", slashes, host paths, control
// characters and symbolic links that point out. Run with the kernel's
// confined resolution and with the walk used where the kernel lacks it.
#include "host/filesystem.h"
#include "tests/host/drives_fixture.h"

namespace orvell::test {
namespace {

using namespace host;

// Tries names and links that would lead outside drive A:, once for each value of the bool
// parameter, and checks both the error returned and that the directory beside the drive is
// unchanged. SetUp hands the parameter to UseKernelBeneath, fills the drive and the outside
// directory, adds the links and then starts the drives. The attempts go through the host calls,
// the checks go through the fixture's directories a and outside. TearDown turns the setting back
// to true, so that a run with false does not pass it on to the tests that follow.
class DriveJail : public DriveTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        UseKernelBeneath(GetParam());
        a.Write("INSIDE.TXT", "inside");
        MakeDir(a.Join("SUB"));
        outside.Write("SECRET.TXT", "secret");
        // Taken right after the file is written, so the later comparison holds whatever mode the
        // file was created with.
        secretMode_ = ModeOf(outside.Join("SECRET.TXT"));
        MakeDir(outside.Join("DIR"));
        // Links that lead out of drive A:.
        Link(outside.Path(), "ESCAPE");
        // The host resolves a relative target from the directory that holds the link. One ".."
        // leaves the drive from its root, while SUB/UPLINK needs two. Both reach outside only
        // because the two directories have the same parent.
        Link("../" + Basename(outside.Path()), "RELESC");
        Link(outside.Join("SECRET.TXT"), "FILELINK");
        Link("../../" + Basename(outside.Path()) + "/SECRET.TXT", "SUB/UPLINK");
        Link("/", "ROOTLINK");
        StartOnA();
    }
    void TearDown() override {
        UseKernelBeneath(true);
        DriveTest::TearDown();
    }

    // The name is a host path below drive A:, with forward slashes. ASSERT_EQ ends only this
    // helper: a link that cannot be made fails the test, but the caller runs on.
    void Link(const std::string& target, const std::string& name) {
        ASSERT_EQ(symlink(target.c_str(), a.Join(name).c_str()), 0) << name;
    }
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string comes back. A
    // path ending in a slash would give an empty name.
    static std::string Basename(const std::string& path) { return path.substr(path.rfind('/') + 1); }

    mode_t secretMode_ = 0;

    // NEW is the name the tests try to create through the directory links. The mode comparison
    // would show a SetFileMode that went through FILELINK to its target.
    void ExpectOutsideUntouched() {
        EXPECT_EQ(outside.Read("SECRET.TXT"), "secret");
        EXPECT_EQ(ModeOf(outside.Join("SECRET.TXT")), secretMode_);
        EXPECT_FALSE(outside.Exists("NEW"));
        EXPECT_FALSE(outside.Exists("DIR/NEW"));
    }

    // OpenIfExists alone means that a missing file is not created. The result is the error of
    // Open; a failing Read is recorded as a test failure instead. At most 64 bytes are read, and
    // content keeps its old value when the open fails.
    Error OpenRead(const std::string& name, std::string* content = nullptr) {
        Handle h = 0;
        uint16_t action = 0;
        Error e = Open(name, h, action, 0, 0, openflag::OpenIfExists, openmode::ReadOnly | openmode::DenyNone);
        if (e == err::None) {
            char buffer[64];
            uint32_t got = 0;
            EXPECT_EQ(Read(h, buffer, sizeof buffer, got), err::None);
            if (content) *content = std::string(buffer, got);
            Close(h);
        }
        return e;
    }
};

TEST_P(DriveJail, DotDotAtTheRootStaysAtTheRoot) {
    std::string content;
    // Each ".." at the root is absorbed, so this names INSIDE.TXT in the root of the drive.
    EXPECT_EQ(OpenRead("..\\..\\..\\INSIDE.TXT", &content), err::None);
    EXPECT_EQ(content, "inside");
    EXPECT_EQ(OpenRead("SUB\\..\\..\\..\\inside.txt", &content), err::None);
    // After the ".." is absorbed, the outside directory's name is looked up in the drive's own
    // root. No directory of that name is there, hence the error for a directory part.
    EXPECT_EQ(OpenRead("\\..\\" + Basename(outside.Path()) + "\\SECRET.TXT"), err::PathNotFound);
    EXPECT_EQ(ChangeDirectory("..\\..\\.."), err::None);
    std::string dir;
    EXPECT_EQ(CurrentDirectory(-1, dir), err::None);
    EXPECT_EQ(dir, "");
    EXPECT_EQ(DriveRoot(0).find(".."), std::string::npos);
}

TEST_P(DriveJail, HostPathsSlashesAndControlCharactersAreInvalidNames) {
    uint16_t attributes;
    // Only the backslash separates parts, so a name with nothing but slashes is one bad last part,
    // while "SUB/X\\INSIDE.TXT" has a bad directory part. The explicit length 12 keeps the zero
    // byte and the X after it (10 + 1 + 1); without it the name would end at INSIDE.TXT, which
    // exists.
    struct Case {
        std::string name;
        Error error;   // 2 in the last part, 3 in a directory part
    } cases[] = {
        {outside.Join("SECRET.TXT"), err::FileNotFound},
        {"/etc/passwd", err::FileNotFound},
        {"../" + Basename(outside.Path()) + "/SECRET.TXT", err::FileNotFound},
        {"SUB/..", err::FileNotFound},
        {"A:/INSIDE.TXT", err::FileNotFound},
        {std::string("INSIDE\x01.TXT"), err::FileNotFound},
        {std::string("INSIDE.TXT\0X", 12), err::FileNotFound},
        {"IN\x7FSIDE.TXT", err::FileNotFound},
        {"SUB/X\\INSIDE.TXT", err::PathNotFound},
        {"S\tUB\\INSIDE.TXT", err::PathNotFound},
        {"...\\INSIDE.TXT", err::PathNotFound},
        {"INSIDE.TX?", err::FileNotFound},
        {"*.TXT", err::FileNotFound},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QueryFileMode(c.name, attributes), c.error) << c.name;
        // A badly formed name gives the plain error here, not the OpenFailed that a well-formed
        // name of a missing file gets.
        EXPECT_EQ(OpenRead(c.name), c.error) << c.name;
        Handle h = 0;
        uint16_t action;
        // These flags together accept both an existing and a missing file, so a refusal can come
        // only from the name.
        EXPECT_EQ(Open(c.name, h, action, 0, 0, openflag::CreateIfNew | openflag::ReplaceIfExists,
                       openmode::ReadWrite | openmode::DenyNone),
                  c.error)
            << c.name;
        EXPECT_EQ(Delete(c.name), c.error) << c.name;
        // MakeDirectory answers PathNotFound even when the bad part is the last one, so c.error
        // does not apply.
        EXPECT_EQ(MakeDirectory(c.name), err::PathNotFound) << c.name;
    }
    EXPECT_EQ(a.Read("INSIDE.TXT"), "inside");
    // The host itself would accept an asterisk in a file name, so the create call above could have
    // made such a file.
    EXPECT_FALSE(a.Exists("*.TXT"));
    ExpectOutsideUntouched();
}

TEST_P(DriveJail, LinksLeadingOutAreNotFollowed) {
    uint16_t attributes;
    for (const char* name : {"FILELINK", "SUB\\UPLINK"}) {
        EXPECT_EQ(QueryFileMode(name, attributes), err::FileNotFound) << name;
        EXPECT_EQ(OpenRead(name), err::OpenFailed) << name;   // as for any file that is not there
        EXPECT_EQ(SetFileMode(name, attr::ReadOnly), err::FileNotFound) << name;
        // The link itself must stay as well. Were it removed here, the calls below would meet a
        // missing name and no longer test a link.
        EXPECT_EQ(Delete(name), err::FileNotFound) << name;
        EXPECT_EQ(Move(name, "MOVED"), err::FileNotFound) << name;
        Handle h = 0;
        uint16_t action;
        // Any error will do; that the target kept its content is checked at the end.
        EXPECT_NE(Open(name, h, action, 0, 0, openflag::CreateIfNew | openflag::ReplaceIfExists,
                       openmode::ReadWrite | openmode::DenyNone),
                  err::None)
            << name;
    }
    // Below, the link mostly stands as a directory part, so the error is PathNotFound even from
    // calls that give FileNotFound for a last part.
    for (const char* dir : {"ESCAPE", "RELESC", "ROOTLINK"}) {
        EXPECT_FALSE(IsDirectory(dir)) << dir;
        EXPECT_EQ(ChangeDirectory(dir), err::PathNotFound) << dir;
        std::string path = std::string(dir) + "\\SECRET.TXT";
        EXPECT_EQ(QueryFileMode(path, attributes), err::PathNotFound) << dir;
        EXPECT_EQ(MakeDirectory(std::string(dir) + "\\NEW"), err::PathNotFound) << dir;
        Handle h = 0;
        uint16_t action;
        EXPECT_EQ(Open(std::string(dir) + "\\NEW", h, action, 0, 0, openflag::CreateIfNew, openmode::ReadWrite | openmode::DenyNone),
                  err::PathNotFound)
            << dir;
        // The source exists, so the error comes from the new name, and INSIDE.TXT has to be in its
        // place afterwards.
        EXPECT_EQ(Move("INSIDE.TXT", std::string(dir) + "\\NEW"), err::PathNotFound) << dir;
        FindEntry entry;
        uint16_t search = SystemSearch;
        EXPECT_EQ(FindFirst(std::string(dir) + "\\*.*", search, attr::Directory, entry), err::PathNotFound) << dir;
    }
    // Searches do not show them at all.
    FindEntry entry;
    uint16_t search = SystemSearch;
    std::vector<std::string> names;
    // attr::Directory adds directories to the plain files, so SUB is listed and a link taken for a
    // directory would be too. The first error ends the loop, which is also how the end of the
    // search shows.
    for (Error e = FindFirst("*.*", search, attr::Directory, entry); e == err::None; e = FindNext(search, entry)) {
        names.push_back(entry.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"INSIDE.TXT", "SUB"}));
    EXPECT_TRUE(a.Exists("INSIDE.TXT"));
    ExpectOutsideUntouched();
}

// Neither link leaves the drive: LINKDIR leads to SUB, and UP leads from SUB back to INSIDE.TXT in
// the root. With the parameter true both are followed; with false the same names count as missing,
// although their targets are inside.
TEST_P(DriveJail, LinksInsideTheDriveWorkOnlyWithTheKernelsConfinement) {
    Link("SUB", "LINKDIR");
    Link("../INSIDE.TXT", "SUB/UP");
    uint16_t attributes = 0;
    std::string content;
    if (GetParam()) {
        EXPECT_EQ(QueryFileMode("LINKDIR", attributes), err::None);
        EXPECT_EQ(attributes, attr::Directory);
        EXPECT_EQ(OpenRead("LINKDIR\\UP", &content), err::None);
        EXPECT_EQ(content, "inside");
        EXPECT_EQ(ChangeDirectory("LINKDIR"), err::None);
        // The current directory was entered through a link, yet the ".." in UP is taken from SUB,
        // where the link lies, and so ends at the drive's root.
        EXPECT_EQ(OpenRead("UP", &content), err::None);
    } else {
        EXPECT_EQ(QueryFileMode("LINKDIR", attributes), err::FileNotFound);
        EXPECT_EQ(OpenRead("SUB\\UP"), err::OpenFailed);
        EXPECT_EQ(ChangeDirectory("LINKDIR"), err::PathNotFound);
    }
}

// The last argument names the runs, which gives test names ending in /Kernel and /Walk in place of
// /0 and /1.
INSTANTIATE_TEST_SUITE_P(Resolution, DriveJail, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Kernel" : "Walk"; });

}  // namespace
}  // namespace orvell::test
