// COPY, TYPE and the data copy they share, on temporary drives.
#include <sys/stat.h>

#include <string>

#include "bdos/bdos.h"
#include "bdos/resume.h"
#include "ccp/commands.h"
#include "ccp/filecmd_commands.h"
#include "ccp/loop.h"
#include "ccp_test.h"
#include "tests/support/file_size_limit.h"

namespace orvell {
namespace {

using test::DriveTest;
using test::FileSizeLimit;
using test::OutputCapture;
using test::ScriptedTerminal;

class CopyTest : public DriveTest {
protected:
    std::string Run(const char* line) {
        ScriptedTerminal terminal("");
        OutputCapture capture;
        ExecuteCommand(line);
        return capture.Text();
    }
    // Runs line with a break already requested: the command must end by the
    // resume transfer; returns what it wrote.
    std::string RunBroken(const char* line) {
        TheBdos().abortRequested = true;
        ScriptedTerminal terminal("");
        OutputCapture capture;
        EXPECT_THROW(ExecuteCommand(line), ResumeTransfer) << line;
        return capture.Text();
    }
    std::string Content(char drive, const std::string& name) const { return test::ReadFileBytes(OnDrive(drive, name)); }
    bool Exists(char drive, const std::string& name) const {
        struct stat st;
        return stat(OnDrive(drive, name).c_str(), &st) == 0;
    }
    struct timespec WriteTime(char drive, const std::string& name) const {
        struct stat st {};
        EXPECT_EQ(stat(OnDrive(drive, name).c_str(), &st), 0) << name;
        return st.st_mtim;
    }
    void SetWriteTime(char drive, const std::string& name, time_t seconds) const {
        struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, OnDrive(drive, name).c_str(), times, 0), 0);
    }
    // Bytes 0..255 over and over, Ctrl-Z included, longer than one buffer.
    static std::string Binary(size_t length) {
        std::string data(length, '\0');
        for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        return data;
    }
};

TEST_F(CopyTest, ByteCopyWithCtrlZAndTheSourcesDates) {
    const std::string data = Binary(3 * MaxCopyBuffer + 17);
    WriteFile('A', "X.TXT", data);
    SetWriteTime('A', "X.TXT", 633859506);   // some second in 1990
    EXPECT_EQ(Run("copy x.txt y.txt"), "1 Datei(en) kopiert\r\n");
    EXPECT_EQ(Content('A', "y.txt"), data);
    EXPECT_EQ(WriteTime('A', "y.txt").tv_sec, 633859506);
    EXPECT_EQ(TheCommandProcessor().fileSlot1, 0);
    EXPECT_EQ(TheCommandProcessor().fileSlot2, 0);

    // An existing destination is replaced, a shorter file leaving nothing behind.
    WriteFile('A', "SHORT.TXT", "ab\x1a" "c");
    EXPECT_EQ(Run("copy short.txt y.txt"), "1 Datei(en) kopiert\r\n");
    EXPECT_EQ(Content('A', "y.txt"), "ab\x1a" "c");
    // An empty file copies to an empty file.
    WriteFile('A', "EMPTY", "");
    EXPECT_EQ(Run("copy empty b:"), "1 Datei(en) kopiert\r\n");
    EXPECT_EQ(Content('B', "EMPTY"), "");
}

TEST_F(CopyTest, CopyOntoItselfKeepsTheSource) {
    const std::string data = "keep me\r\n\x1a";
    WriteFile('A', "x.txt", data);
    MakeDirectory('A', "SUB");
    const char* spellings[] = {"copy x.txt x.txt", "copy x.txt .\\X.TXT", "copy X.TXT x.TxT", "copy x.txt a:",
                               "copy x.txt", "copy *.txt *.*", "copy x.txt sub\\..\\x.txt", "copy x.txt \\"};
    for (const char* line : spellings) {
        EXPECT_EQ(Run(line),
                  "SYS0032: Die Datei wird von einem anderen Prozess verwendet.\r\n"
                  "0 Datei(en) kopiert\r\n")
            << line;
        EXPECT_EQ(Content('A', "x.txt"), data) << line;
    }
    ASSERT_EQ(Run("cd sub"), "");
    EXPECT_NE(Run("copy ..\\x.txt ..").find("SYS0032"), std::string::npos);
    EXPECT_EQ(Content('A', "x.txt"), data);
}

TEST_F(CopyTest, PatternsIntoTheCurrentDirectory) {
    WriteFile('B', "ONE.COM", "one");
    WriteFile('B', "TWO.COM", "two");
    WriteFile('B', "NOTE.TXT", "note");
    EXPECT_EQ(Run("copy b:*.com"), "2 Datei(en) kopiert\r\n");
    EXPECT_EQ(Content('A', "ONE.COM"), "one");
    EXPECT_EQ(Content('A', "TWO.COM"), "two");
    EXPECT_FALSE(Exists('A', "NOTE.TXT"));

    // A destination pattern renames; a directory takes the same names.
    MakeDirectory('C', "UTIL");
    EXPECT_EQ(Run("copy *.com c:util"), "2 Datei(en) kopiert\r\n");
    EXPECT_EQ(Content('C', "UTIL/TWO.COM"), "two");
    EXPECT_EQ(Run("copy b:*.com *.bak"), "2 Datei(en) kopiert\r\n");
    EXPECT_EQ(Content('A', "ONE.bak"), "one");
}

TEST_F(CopyTest, FailuresPerFileAndOfTheCommand) {
    WriteFile('A', "A.TXT", "a");
    WriteFile('A', "B.TXT", "b");
    WriteFile('B', "A.TXT", "old");
    ASSERT_EQ(chmod(OnDrive('B', "A.TXT").c_str(), 0444), 0);
    // The read-only destination is reported; the next file is still copied
    // and counted.
    EXPECT_EQ(Run("copy *.txt b:"), "SYS0005: Zugriff verweigert.\r\n1 Datei(en) kopiert\r\n");
    EXPECT_EQ(Content('B', "A.TXT"), "old");
    EXPECT_EQ(Content('B', "B.TXT"), "b");

    EXPECT_EQ(Run("copy *.xyz b:"), "SYS0002: Die Datei wurde nicht gefunden.\r\n");
    EXPECT_NE(Run("copy a.txt b: c:").find("SYS1003"), std::string::npos);
    EXPECT_NE(Run("copy").find("SYS1003"), std::string::npos);
    EXPECT_NE(Run("copy b:").find("SYS1003"), std::string::npos);
    EXPECT_NE(Run("copy a.txt *x.txt").find("SYS0208"), std::string::npos);
    EXPECT_NE(Run("copy q:a.txt").find("SYS0015"), std::string::npos);
    EXPECT_FALSE(Exists('A', "X.TXT"));
}

TEST_F(CopyTest, ACopyCutShortByTheSizeLimitIsRemovedAndNotCounted) {
    const std::string big = Binary(3 * MaxCopyBuffer);
    WriteFile('A', "BIG.TXT", big);
    WriteFile('A', "SMALL.TXT", "small");
    SetWriteTime('A', "BIG.TXT", 633859506);
    SetWriteTime('A', "SMALL.TXT", 633859506);
    WriteFile('B', "BIG.TXT", "an older copy");
    struct Case {
        rlim_t limit;   // bytes: inside the second block, and at its start
    } cases[] = {{40000}, {32768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        std::string output;
        {
            FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.Set());
            output = Run("copy *.txt b:");
        }
        EXPECT_EQ(output.find("SYS0112"), 0u) << output;
        EXPECT_NE(output.find("\r\n1 Datei(en) kopiert\r\n"), std::string::npos) << output;
        EXPECT_FALSE(Exists('B', "BIG.TXT")) << "no truncated copy is left";
        EXPECT_EQ(Content('B', "SMALL.TXT"), "small");
        EXPECT_EQ(WriteTime('B', "SMALL.TXT").tv_sec, 633859506);
        EXPECT_EQ(Content('A', "BIG.TXT"), big) << "the source is untouched";
        EXPECT_EQ(TheCommandProcessor().fileSlot1, 0);
        EXPECT_EQ(TheCommandProcessor().fileSlot2, 0);
    }
}

TEST_F(CopyTest, TypeStopsBeforeCtrlZ) {
    WriteFile('A', "T.TXT", "first line\r\nsecond\x1a" "after the end\r\n");
    EXPECT_EQ(Run("type t.txt"), "first line\r\nsecond");
    // Without Ctrl-Z the whole file, over several buffers.
    std::string text;
    while (text.size() < 2 * MaxCopyBuffer + 100) text += "0123456789abcdef\r\n";
    WriteFile('A', "LONG.TXT", text);
    EXPECT_EQ(Run("type long.txt"), text);
    // The Ctrl-Z can stand in a later buffer.
    WriteFile('A', "LATE.TXT", text + "\x1a" "rest");
    EXPECT_EQ(Run("type late.txt"), text);
    EXPECT_EQ(TheCommandProcessor().fileSlot1, 0);

    EXPECT_EQ(Run("type none.txt"), "SYS0002: Die Datei wurde nicht gefunden.\r\n");
    EXPECT_NE(Run("type t.txt x").find("SYS1003"), std::string::npos);
    EXPECT_NE(Run("type nosuch\\t.txt").find("SYS0003"), std::string::npos);
}

// A lone LF goes to the screen as CR LF, so that Linux text files do not
// draw a staircase; CR LF stays as it is, also across two buffers, and the
// file is not changed.
TEST_F(CopyTest, TypeShowsALoneLineFeedAsANewLine) {
    struct Case {
        std::string file;
        std::string screen;
    } cases[] = {
        {"one\ntwo\n", "one\r\ntwo\r\n"},
        {"\n\nx", "\r\n\r\nx"},
        {"dos\r\nmac\rboth\r\r\n", "dos\r\nmac\rboth\r\r\n"},
        {"a\n\x1a" "b\n", "a\r\n"},
        {std::string(32767, 'x') + "\r\n" + "y\n", std::string(32767, 'x') + "\r\ny\r\n"},
        {std::string(32767, 'x') + "\n" + "y\n", std::string(32767, 'x') + "\r\ny\r\n"},
        {std::string(32768, 'x') + "\n", std::string(32768, 'x') + "\r\n"},
    };
    for (const Case& c : cases) {
        WriteFile('A', "LF.TXT", c.file);
        EXPECT_EQ(Run("type lf.txt"), c.screen) << testing::PrintToString(c.file.substr(0, 20));
        EXPECT_EQ(test::ReadFileBytes(OnDrive('A', "LF.TXT")), c.file);
    }
}

TEST_F(CopyTest, BreakDuringTypeClosesTheFile) {
    WriteFile('A', "T.TXT", "text");
    WriteFile('A', "OTHER.TXT", "other");
    EXPECT_EQ(RunBroken("type t.txt"), "^C\r\n");
    EXPECT_EQ(TheCommandProcessor().fileSlot1, 0);
    // Had the file stayed open (writers denied), this would fail with 32.
    EXPECT_EQ(Run("copy other.txt t.txt"), "1 Datei(en) kopiert\r\n");
    EXPECT_EQ(Content('A', "T.TXT"), "other");
}

TEST_F(CopyTest, BreakDuringCopyClosesBothFiles) {
    WriteFile('A', "SRC.DAT", Binary(100000));
    WriteFile('A', "OTHER.TXT", "other");
    EXPECT_EQ(RunBroken("copy src.dat dst.dat"), "^C\r\n");
    EXPECT_EQ(TheCommandProcessor().fileSlot1, 0);
    EXPECT_EQ(TheCommandProcessor().fileSlot2, 0);
    // Either file left open would refuse to be replaced (sharing).
    EXPECT_EQ(Run("copy other.txt src.dat"), "1 Datei(en) kopiert\r\n");
    EXPECT_EQ(Run("copy other.txt dst.dat"), "1 Datei(en) kopiert\r\n");
}

TEST_F(CopyTest, NamesStayInsideTheirDrive) {
    WriteFile('A', "X.TXT", "x");
    // ".." at a drive's root stays at the root.
    EXPECT_EQ(Run("copy x.txt ..\\..\\y.txt"), "1 Datei(en) kopiert\r\n");
    EXPECT_EQ(Content('A', "y.txt"), "x");
    EXPECT_FALSE(Exists('A', "../Y.TXT"));
    EXPECT_FALSE(Exists('A', "../y.txt"));
    // A link that leads out of the drive is no directory of it.
    ASSERT_EQ(symlink(OnDrive('B', "").c_str(), OnDrive('A', "OUT").c_str()), 0);
    EXPECT_NE(Run("copy x.txt out\\z.txt").find("SYS0003"), std::string::npos);
    EXPECT_FALSE(Exists('B', "z.txt"));
    EXPECT_NE(Run("dir out\\*.*").find("SYS0003"), std::string::npos);
}

}  // namespace
}  // namespace orvell
