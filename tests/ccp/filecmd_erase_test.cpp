// ERA (DEL) and REN on temporary drives.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ccp/commands.h"
#include "ccp/filecmd_commands.h"
#include "ccp/loop.h"
#include "ccp_test.h"

namespace orvell {
namespace {

using test::DriveTest;
using test::OutputCapture;
using test::ScriptedTerminal;

constexpr char Question[] = "SYS1084: Alle Dateien im Verzeichnis werden gelöscht! Sind Sie sicher (J/N)? ";

class EraseTest : public DriveTest {
protected:
    // Runs a command line; keys answer its questions.
    std::string Run(const char* line, const std::string& keys = "") {
        ScriptedTerminal terminal(keys);
        OutputCapture capture;
        ExecuteCommand(line);
        EXPECT_TRUE(terminal.AllTyped()) << line;
        return capture.Text();
    }
    bool Exists(char drive, const std::string& name) const {
        struct stat st;
        return stat(OnDrive(drive, name).c_str(), &st) == 0;
    }
};

// 65,540 files: DIR lists and counts them all, ERA deletes and counts them
// all (a 16-bit count would say 4).
TEST_F(EraseTest, CountsBeyond65535AreShownInFull) {
    constexpr int Files = 65540;
    for (int i = 0; i < Files; ++i) {
        std::string name = OnDrive('B', "F" + std::to_string(i) + ".DAT");
        int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    std::string listing = Run("dir b:*.dat");
    EXPECT_EQ(listing.substr(listing.size() - 19), "\r\n65540 Datei(en)\r\n");
    EXPECT_EQ(Run("era b:*.dat"), "65540 Datei(en) gel\xc3\xb6scht\r\n");
    EXPECT_FALSE(Exists('B', "F65539.DAT"));
}

TEST_F(EraseTest, AllFilesOnlyAfterYes) {
    WriteFile('A', "A.TXT", "a");
    WriteFile('A', "B.BAK", "b");
    MakeDirectory('A', "UTIL");
    WriteFile('A', "UTIL/C.COM", "c");

    // No: nothing deleted, nothing shown after the answer.
    EXPECT_EQ(Run("era *.*", "n\r"), std::string(Question) + "n\r\n");
    EXPECT_TRUE(Exists('A', "A.TXT"));
    // An answer that is neither letter asks again.
    EXPECT_EQ(Run("del *.*", "x\rN\r"), std::string(Question) + "x\r\n" + Question + "N\r\n");
    EXPECT_TRUE(Exists('A', "B.BAK"));
    // A directory means all its files and asks as well.
    EXPECT_EQ(Run("era util", "j\r"), std::string(Question) + "j\r\n1 Datei(en) gelöscht\r\n");
    EXPECT_FALSE(Exists('A', "UTIL/C.COM"));
    EXPECT_TRUE(Exists('A', "UTIL"));
    // A narrower pattern does not ask; directories are not deleted.
    EXPECT_EQ(Run("era *.bak"), "1 Datei(en) gelöscht\r\n");
    EXPECT_FALSE(Exists('A', "B.BAK"));
    EXPECT_EQ(Run("ERA *.*", "J\r"), std::string(Question) + "J\r\n1 Datei(en) gelöscht\r\n");
    EXPECT_FALSE(Exists('A', "A.TXT"));
    EXPECT_TRUE(Exists('A', "UTIL"));
}

TEST_F(EraseTest, FailuresAreShownPerFile) {
    WriteFile('B', "GO.TXT", "g");
    WriteFile('B', "KEEP.TXT", "k");
    WriteFile('B', "ZZ.TXT", "z");
    ASSERT_EQ(chmod(OnDrive('B', "KEEP.TXT").c_str(), 0444), 0);
    EXPECT_EQ(Run("era b:*.txt"), "SYS0005: Zugriff verweigert.\r\n2 Datei(en) gelöscht\r\n");
    EXPECT_TRUE(Exists('B', "KEEP.TXT"));
    EXPECT_FALSE(Exists('B', "ZZ.TXT"));
    EXPECT_EQ(Run("era b:keep.txt"), "SYS0005: Zugriff verweigert.\r\n0 Datei(en) gelöscht\r\n");

    EXPECT_EQ(Run("era b:*.txt"), "SYS0005: Zugriff verweigert.\r\n0 Datei(en) gelöscht\r\n");
    EXPECT_EQ(Run("era none.*"), "SYS0002: Die Datei wurde nicht gefunden.\r\n");
    for (const char* line : {"era", "era b:", "era a b"}) EXPECT_NE(Run(line).find("SYS1003"), std::string::npos) << line;
}

TEST_F(EraseTest, RenameByPattern) {
    WriteFile('A', "ONE.TXT", "1");
    WriteFile('A', "TWO.TXT", "2");
    WriteFile('A', "THREE.DOC", "3");
    EXPECT_EQ(Run("ren *.txt *.bak"), "");
    EXPECT_TRUE(Exists('A', "ONE.bak"));
    EXPECT_TRUE(Exists('A', "TWO.bak"));
    EXPECT_FALSE(Exists('A', "ONE.TXT"));
    EXPECT_TRUE(Exists('A', "THREE.DOC"));

    // New names stay in the old names' directory.
    MakeDirectory('B', "SUB");
    WriteFile('B', "SUB/OLD.DAT", "o");
    EXPECT_EQ(Run("ren b:sub\\old.dat new.dat"), "");
    EXPECT_TRUE(Exists('B', "SUB/new.dat"));
    EXPECT_FALSE(Exists('A', "new.dat"));
}

TEST_F(EraseTest, RenameStopsAtTheFirstFailure) {
    WriteFile('A', "A.TXT", "a");
    WriteFile('A', "B.TXT", "b");
    WriteFile('A', "C.TXT", "c");
    WriteFile('A', "B.BAK", "existing");
    // B.BAK exists: A is renamed, B fails and ends the command, C keeps its name.
    EXPECT_EQ(Run("ren *.txt *.bak"), "SYS0005: Zugriff verweigert.\r\n");
    EXPECT_TRUE(Exists('A', "A.bak"));
    EXPECT_EQ(test::ReadFileBytes(OnDrive('A', "B.BAK")), "existing");
    EXPECT_TRUE(Exists('A', "B.TXT"));
    EXPECT_TRUE(Exists('A', "C.TXT"));

    EXPECT_EQ(Run("ren a.txt"), "SYS1003: Die Syntax des Befehls ist nicht korrekt.\r\n");
    EXPECT_NE(Run("ren c.txt d.txt e.txt").find("SYS1003"), std::string::npos);
    EXPECT_NE(Run("ren c.txt *x.txt").find("SYS0208"), std::string::npos);
    EXPECT_NE(Run("ren none.txt x.txt").find("SYS0002"), std::string::npos);
    EXPECT_NE(Run("ren c.txt b:c.txt").find("SYS0017"), std::string::npos);
    EXPECT_TRUE(Exists('A', "C.TXT"));
}

}  // namespace
}  // namespace orvell
