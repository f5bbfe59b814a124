// CD, MD and RD (and CHDIR, MKDIR, RMDIR) on temporary drives.
#include <sys/stat.h>

#include <string>

#include "ccp/commands.h"
#include "ccp/loop.h"
#include "ccp_test.h"

namespace orvell {
namespace {

using test::DriveTest;

// Each test starts on fresh temporary drives with A: current, and directory changes last from one
// Run to the next, so the order of the calls matters. Run returns all the command wrote, messages
// included, so an empty string means it reported nothing.
class DirectoryCommandTest : public DriveTest {
protected:
    // A missing name and a plain file both give false. The name goes to the host as spelled here,
    // so its case must match the disk.
    bool IsDirectory(char drive, const std::string& name) const {
        struct stat st;
        return stat(OnDrive(drive, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
};

TEST_F(DirectoryCommandTest, ShowAndChange) {
    EXPECT_EQ(Run("cd"), "A:\\\r\n");
    EXPECT_EQ(Run("md util"), "");
    EXPECT_TRUE(IsDirectory('A', "util"));
    EXPECT_EQ(Run("cd util"), "");
    EXPECT_EQ(Run("cd"), "A:\\util\r\n");
    EXPECT_EQ(Run("MKDIR src"), "");
    EXPECT_EQ(Run("chdir src"), "");
    EXPECT_EQ(Run("CD"), "A:\\util\\src\r\n");
    EXPECT_EQ(Run("cd .."), "");
    EXPECT_EQ(Run("cd"), "A:\\util\r\n");

    // Another drive's directory changes without changing the current drive.
    EXPECT_EQ(Run("md b:\\x"), "");
    // A drive without a path shows that drive's directory instead of changing it.
    EXPECT_EQ(Run("cd b:"), "B:\\\r\n");
    EXPECT_EQ(Run("cd b:\\x"), "");
    EXPECT_EQ(Run("cd B:"), "B:\\x\r\n");
    // The command processor counts drives from 1 and the host from 0, so both values mean A:.
    EXPECT_EQ(TheCommandProcessor().currentDrive, 1);
    EXPECT_EQ(host::CurrentDrive(), 0);
    EXPECT_EQ(Run("cd"), "A:\\util\r\n");
    EXPECT_EQ(Run("cd \\"), "");
    EXPECT_EQ(Run("cd"), "A:\\\r\n");

    // On another current drive «cd» shows that drive, the letter upper-cased.
    MakeDirectory('C', "UTIL");
    EXPECT_EQ(Run("c:"), "");
    EXPECT_EQ(Run("cd util"), "");
    // The name appears as stored on disk, not as typed.
    EXPECT_EQ(Run("cd"), "C:\\UTIL\r\n");
    EXPECT_EQ(Run("cd a:"), "A:\\\r\n");
}

TEST_F(DirectoryCommandTest, RemoveAndTheHostsErrors) {
    MakeDirectory('A', "FULL");
    WriteFile('A', "FULL/F.TXT", "f");
    MakeDirectory('A', "EMPTY");
    EXPECT_EQ(Run("rd empty"), "");
    EXPECT_FALSE(IsDirectory('A', "EMPTY"));
    EXPECT_NE(Run("rmdir full").find("SYS0145"), std::string::npos);
    EXPECT_TRUE(IsDirectory('A', "FULL"));
    EXPECT_NE(Run("cd nosuch").find("SYS0003"), std::string::npos);
    // Any system message passes here; its number is left open.
    EXPECT_NE(Run("md full").find("SYS"), std::string::npos);
    EXPECT_NE(Run("cd q:").find("SYS0015"), std::string::npos);
    EXPECT_NE(Run("md q:\\x").find("SYS0015"), std::string::npos);
}

TEST_F(DirectoryCommandTest, SyntaxErrors) {
    const std::string syntax = "SYS1003: Die Syntax des Befehls ist nicht korrekt.\r\n";
    EXPECT_EQ(Run("md"), syntax);
    // Unlike CD, RD needs a path after the drive.
    EXPECT_EQ(Run("rd b:"), syntax);
    EXPECT_EQ(Run("md a b"), syntax);
    EXPECT_EQ(Run("cd a b"), syntax);
    EXPECT_EQ(Run("cd b: x"), syntax);
    // 97 characters are too many; 96 reach the host.
    EXPECT_EQ(Run("md " + std::string(97, 'x')), syntax);
    EXPECT_NE(Run("md " + std::string(96, 'x')), syntax);
    // The drive prefix counts towards the limit: 2 + 95 = 97.
    EXPECT_EQ(Run("cd b:" + std::string(95, 'x')), syntax);
}

}  // namespace
}  // namespace orvell
