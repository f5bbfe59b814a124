// The built-in and file commands, typed at orvell's prompt under a
// pseudo-terminal, on temporary drives A: and B:.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/pty_session.h"

namespace orvell {
namespace {

using test::PtySession;
using test::TempDir;

constexpr char Prompt[] = "<A:\\>";

// Gives each test its own temporary directory, whose subdirectories a and b serve as drives A: and
// B:. Write, Read and Exists go straight to the host files under paths such as "a/x.txt", while
// Command works through the terminal. session_ is null until Start has run, so files may be
// prepared before it, but Command must come after it.
class CommandsSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(dir_.Join("a").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir_.Join("b").c_str(), 0755), 0);
    }

    // Starts orvell; env entries override the defaults (an empty value removes).
    void Start(std::map<std::string, std::string> env = {}) {
        // The empty COMSPEC, DEBUG and BREAK keep the settings of whoever runs the tests from
        // reaching orvell. A test that needs one of them passes it in env.
        std::map<std::string, std::string> all = {
            {"ORVELL_DRIVE_A", dir_.Join("a")}, {"ORVELL_DRIVE_B", dir_.Join("b")},
            {"CCP-PROMPT", "<$P>"}, {"COMSPEC", ""}, {"DEBUG", ""}, {"BREAK", ""}};
        for (auto& [name, value] : env) all[name] = value;
        session_ = std::make_unique<PtySession>(ORVELL_BINARY, std::vector<std::string>{}, dir_.Path(), all);
        // Consuming the first prompt here keeps it from satisfying the wait in the first Command.
        // A failed ASSERT returns only from Start, and the test body goes on.
        ASSERT_TRUE(session_->Expect(Prompt)) << session_->Output();
    }

    // Types a line and returns what follows its echo up to the next prompt,
    // without carriage returns and without the empty line before the prompt.
    std::string Command(const std::string& line, const std::string& prompt = Prompt) {
        // Marks the end of the output so far, so that the result holds nothing from earlier
        // commands. For "echo hallo welt" the rest is "echo hallo welt\nhallo welt\n\n<A:\\>"
        // without its carriage returns. Cutting the prompt, the echoed line and one line feed
        // leaves "hallo welt\n".
        const size_t mark = session_->Output().size();
        session_->Type(line + "\r");
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
        // After a timeout the text gathered so far is still returned.
        EXPECT_TRUE(session_->Expect(prompt)) << line << ":\n" << session_->Output().substr(mark);
        std::string text = WithoutCr(session_->Output().substr(mark));
        size_t end = text.rfind(prompt);
        if (end != std::string::npos) text.erase(end);
        if (text.compare(0, line.size() + 1, line + "\n") == 0) text.erase(0, line.size() + 1);
        // Takes off one line feed only, the one of the empty line before the prompt. A result that
        // ends in "\n" therefore had a line end of its own, and one without it had none.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // Drops every carriage return, also one inside a command's output, so comparisons through
    // Command cannot tell CR LF from a lone LF.
    static std::string WithoutCr(std::string text) {
        std::string out;
        for (char c : text) {
            if (c != '\r') out += c;
        }
        return out;
    }

    std::string HostPath(const std::string& relative) const { return dir_.Join(relative); }
    void Write(const std::string& relative, const std::string& content) const { dir_.Write(relative, content); }
    std::string Read(const std::string& relative) const { return dir_.Read(relative); }
    bool Exists(const std::string& relative) const { return dir_.Exists(relative); }
    // Whole seconds only. If stat fails, the failure is recorded and the zeroed structure yields
    // 0.
    time_t WriteTime(const std::string& relative) const {
        struct stat st {};
        EXPECT_EQ(stat(HostPath(relative).c_str(), &st), 0) << relative;
        return st.st_mtime;
    }

    // Members are destroyed in reverse order, so session_ has to stay declared after dir_: the
    // session then goes before the directory it was started in.
    TempDir dir_;
    std::unique_ptr<PtySession> session_;
};

// ---- directories, echo, environment ----------------------------------------------------

TEST_F(CommandsSession, CdMdRdShowAndChange) {
    Start();
    EXPECT_EQ(Command("cd"), "A:\\\n");
    EXPECT_EQ(Command("md util"), "");
    EXPECT_EQ(Command("cd util", "<A:\\util>"), "");
    EXPECT_EQ(Command("cd", "<A:\\util>"), "A:\\util\n");
    EXPECT_EQ(Command("md b:\\x", "<A:\\util>"), "");
    EXPECT_EQ(Command("cd b:\\x", "<A:\\util>"), "");
    EXPECT_EQ(Command("cd b:", "<A:\\util>"), "B:\\x\n");
    EXPECT_EQ(Command("cd \\"), "");
    EXPECT_NE(Command("rd b:").find("SYS1003"), std::string::npos);
    EXPECT_NE(Command("md").find("SYS1003"), std::string::npos);
    EXPECT_EQ(Command("rd util"), "");
    EXPECT_FALSE(Exists("a/util"));
    session_->Type("exit\r");
    EXPECT_EQ(session_->Wait(), 1);
}

TEST_F(CommandsSession, EchoSetAndCls) {
    Start();
    EXPECT_EQ(Command("echo"), "Status für ECHO ist ON\n");
    EXPECT_EQ(Command("echo hallo welt"), "hallo welt\n");
    // Under ECHO OFF there is no prompt: the text itself shows the command ran.
    session_->Type("echo off\r");
    // Command cannot be used until ECHO is on again, since it waits for a prompt. The lines are
    // typed directly and their output awaited instead.
    session_->Type("echo  still  here\r");
    ASSERT_TRUE(session_->Expect("still  here"));
    session_->Type("echo\r");
    ASSERT_TRUE(session_->Expect("Status für ECHO ist OFF"));
    session_->Type("echo on\r");
    ASSERT_TRUE(session_->Expect(Prompt));

    EXPECT_EQ(Command("set ORVELL_CMDS_E2E=eins zwei"), "");
    std::string listing = Command("set");
    // The line feeds on both sides demand a whole line, so the value must have kept its blank and
    // nothing may follow it.
    EXPECT_NE(listing.find("\nORVELL_CMDS_E2E=eins zwei\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("COMSPEC="), std::string::npos);
    // An empty value removes the variable, and the name is matched without regard to case: the
    // lower-case spelling deletes the one set in capitals.
    EXPECT_EQ(Command("set orvell_cmds_e2e="), "");
    EXPECT_EQ(Command("set").find("ORVELL_CMDS_E2E"), std::string::npos);
    EXPECT_NE(Command("set a").find("SYS1003"), std::string::npos);
    // The new prompt template takes effect at once.
    EXPECT_EQ(Command("set CCP-PROMPT=[$n]", "[A]"), "");

    std::string cls = Command("cls", "[A]");
    EXPECT_NE(cls.find("\x1b[H\x1b[J"), std::string::npos);
    EXPECT_NE(Command("cls x", "[A]").find("SYS1003"), std::string::npos);
}

// ---- SHELL -------------------------------------------------------------------------------

TEST_F(CommandsSession, ShellRunsComspecInTheCurrentDirectory) {
    ASSERT_EQ(mkdir(HostPath("a/sub").c_str(), 0755), 0);
    // PS1 gives the inner shell a prompt that cannot be mistaken for orvell's.
    Start({{"COMSPEC", "/bin/sh"}, {"PS1", "inner-shell> "}});
    EXPECT_EQ(Command("shell echo hi"), "hi\n");
    // The child inherits the environment as SET left it, and starts in the
    // current drive's current directory.
    EXPECT_EQ(Command("set ORVELL_CMDS_SEEN=yes"), "");
    EXPECT_EQ(Command("shell echo seen=$ORVELL_CMDS_SEEN"), "seen=yes\n");
    EXPECT_EQ(Command("cd sub", "<A:\\sub>"), "");
    std::string pwd = Command("shell pwd", "<A:\\sub>");
    // Compares only the last seven characters, the length of "/a/sub\n", because the path before
    // them differs with each temporary directory. The size check keeps the unsigned subtraction
    // from wrapping on shorter output.
    EXPECT_EQ(pwd.substr(pwd.size() >= 7 ? pwd.size() - 7 : 0), "/a/sub\n") << pwd;

    // A bare SHELL is an interactive interpreter on the terminal.
    session_->Type("shell\r");
    ASSERT_TRUE(session_->Expect("inner-shell> ")) << session_->Output();
    // The echo of the typed line shows the expression, so "inner42" can appear only if the shell
    // has evaluated it.
    session_->Type("echo inner$((40+2))\r");
    ASSERT_TRUE(session_->Expect("inner42")) << session_->Output();
    session_->Type("exit\r");
    ASSERT_TRUE(session_->Expect("<A:\\sub>")) << session_->Output();
    EXPECT_EQ(Command("echo back", "<A:\\sub>"), "back\n");
}

TEST_F(CommandsSession, ShellWithoutOrWithABadComspec) {
    Start();
    // Start passes COMSPEC empty, which removes it. This is the case of no interpreter at all,
    // with its own message, unlike the path to a missing file below.
    EXPECT_NE(Command("shell echo hi").find("SYS1034"), std::string::npos);
    EXPECT_NE(Command("shell").find("SYS1034"), std::string::npos);
    EXPECT_EQ(Command("set COMSPEC=/nonexistent/orvell-shell"), "");
    EXPECT_EQ(Command("shell echo hi"),
              "'/nonexistent/orvell-shell'\nSYS0002: Die Datei wurde nicht gefunden.\n");
}

// ---- RUN and SAVE --------------------------------------------------------------------------

TEST_F(CommandsSession, RunLoadsAnywhereAndSaveWritesPages) {
    const std::string hello = test::AsmProgram("CMDS_HELLO");
    Write("a/HELLO.COM", hello);
    Write("a/RUNAT.BIN", test::AsmProgram("CMDS_RUNAT"));
    Start();
    // A program load first: it leaves the BDOS page and the warm-boot jump
    // that the RUN program uses.
    EXPECT_EQ(Command("hello"), "HALLO-AUS-COM\n");
    EXPECT_EQ(Command("run runat.bin 8000"), "RUN-LOAD SP-OK\n");
    // The second address is where execution starts: entering three bytes further on makes the
    // program print RUN-START instead of RUN-LOAD.
    EXPECT_EQ(Command("run runat.bin 8000 8003"), "RUN-START SP-OK\n");
    // Addresses are hexadecimal. 10000 is 65536, one more than the highest 16-bit address, whereas
    // the decimal number would have fitted.
    EXPECT_EQ(Command("run runat.bin 10000"), "zu große oder falsche Zahl");
    EXPECT_NE(Command("run runat.bin 8000 8003 1").find("SYS1003"), std::string::npos);

    // Memory from 0x0100 still holds HELLO.COM.
    EXPECT_EQ(Command("save 1 b:copy.com"), "");
    std::string saved = Read("b/copy.com");
    // One page is 256 bytes. The size is asserted before the contents, and only the first
    // hello.size() bytes are compared, as the rest of the page is whatever memory held.
    ASSERT_EQ(saved.size(), 256u);
    EXPECT_EQ(saved.substr(0, hello.size()), hello);
    EXPECT_EQ(Command("save 256 x"), "zu große oder falsche Zahl");
    EXPECT_EQ(Command("b:copy"), "HALLO-AUS-COM\n");
}

// ---- DIR, TYPE, ERA, REN -----------------------------------------------------------------------

TEST_F(CommandsSession, DirListsDotEntriesAndReportsNoMatch) {
    ASSERT_EQ(mkdir(HostPath("a/sub").c_str(), 0755), 0);
    Write("a/sub/f.txt", "12345");
    Start();
    std::string root = Command("dir");
    EXPECT_NE(root.find("\nSUB          <DIR>  "), std::string::npos) << root;
    // A root directory has no "." and "..", so SUB is the only entry counted. In the subdirectory
    // below, the two dot entries and F.TXT make three.
    EXPECT_NE(root.find("\n1 Datei(en)\n"), std::string::npos) << root;
    EXPECT_EQ(Command("cd sub", "<A:\\sub>"), "");
    std::string sub = Command("dir .", "<A:\\sub>");
    EXPECT_EQ(sub.find("\n.            <DIR>  "), 0u) << sub;
    EXPECT_NE(sub.find("\n..           <DIR>  "), std::string::npos) << sub;
    EXPECT_NE(sub.find("\nF        TXT        5  "), std::string::npos) << sub;
    EXPECT_NE(sub.find("\n3 Datei(en)\n"), std::string::npos) << sub;
    EXPECT_NE(Command("dir ..", "<A:\\sub>").find("SUB          <DIR>"), std::string::npos);
    EXPECT_EQ(Command("dir *.none", "<A:\\sub>"), "SYS0002: Die Datei wurde nicht gefunden.\n");
}

TEST_F(CommandsSession, TypeStopsBeforeCtrlZ) {
    // The literal is split after \x1a because a hexadecimal escape takes every hex digit that
    // follows, and "da" of "dahinter" would become part of it.
    Write("a/t.txt", "erste Zeile\r\nzweite\x1a" "dahinter\r\n");
    Start();
    EXPECT_EQ(Command("type t.txt"), "erste Zeile\nzweite");
    EXPECT_EQ(Command("type none.txt"), "SYS0002: Die Datei wurde nicht gefunden.\n");
}

TEST_F(CommandsSession, EraAsksForAllFilesAndNoKeepsThem) {
    Write("a/one.txt", "1");
    Write("a/two.bak", "2");
    Start();
    session_->Type("era *.*\r");
    ASSERT_TRUE(session_->Expect("(J/N)? "));
    // The question ends without a prompt, so it is awaited by hand. Command then types the answer
    // like any other line and returns what comes after it.
    EXPECT_EQ(Command("n"), "");
    EXPECT_TRUE(Exists("a/one.txt"));
    EXPECT_TRUE(Exists("a/two.bak"));
    EXPECT_EQ(Command("era *.bak"), "1 Datei(en) gelöscht\n");
    EXPECT_FALSE(Exists("a/two.bak"));
    session_->Type("del *.*\r");
    ASSERT_TRUE(session_->Expect("(J/N)? "));
    EXPECT_EQ(Command("j"), "1 Datei(en) gelöscht\n");
    EXPECT_FALSE(Exists("a/one.txt"));
}

TEST_F(CommandsSession, RenRenamesByPattern) {
    Write("a/one.txt", "1");
    Write("a/two.txt", "2");
    Write("a/keep.doc", "3");
    Start();
    // The "*" in the new name keeps the old one: one.txt becomes one.bak and two.txt becomes
    // two.bak.
    EXPECT_EQ(Command("ren *.txt *.bak"), "");
    EXPECT_EQ(Read("a/one.bak"), "1");
    EXPECT_EQ(Read("a/two.bak"), "2");
    EXPECT_FALSE(Exists("a/one.txt"));
    EXPECT_TRUE(Exists("a/keep.doc"));
    EXPECT_EQ(Command("ren keep.doc"), "SYS1003: Die Syntax des Befehls ist nicht korrekt.\n");
}

// ---- COPY --------------------------------------------------------------------------------------

TEST_F(CommandsSession, CopyFromBKeepsBytesAndDates) {
    std::string binary;
    // 13 and 256 have no common factor, so every run of 256 bytes holds each byte value once.
    // Ctrl-Z, 26, first comes at i = 2, and a copy that stopped there would be two bytes long.
    for (int i = 0; i < 70000; ++i) binary += static_cast<char>(i * 13 % 256);   // Ctrl-Z bytes included
    Write("b/one.com", binary);
    Write("b/two.com", "\x1a\x1a\x1a");
    Write("b/note.txt", "not copied");
    struct timespec times[2] = {{631152000 + 86400 * 31 + 9 * 3600 + 5 * 60, 0}, {0, UTIME_OMIT}};
    // The second element is the modification time, which WriteTime reads. It lies far in the past,
    // so a copy stamped with the time of copying would not match.
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, HostPath("b/one.com").c_str(), times, 0), 0);
    Start();
    // Without a target the files go to the current drive and directory, here the root of A:.
    EXPECT_EQ(Command("copy b:*.com"), "2 Datei(en) kopiert\n");
    EXPECT_EQ(Read("a/one.com"), binary);
    EXPECT_EQ(Read("a/two.com"), "\x1a\x1a\x1a");
    EXPECT_FALSE(Exists("a/note.txt"));
    EXPECT_EQ(WriteTime("a/one.com"), WriteTime("b/one.com"));
    EXPECT_EQ(Command("copy one.com b:copy.bin"), "1 Datei(en) kopiert\n");
    EXPECT_EQ(Read("b/copy.bin"), binary);
    EXPECT_EQ(WriteTime("b/copy.bin"), WriteTime("b/one.com"));
}

TEST_F(CommandsSession, CopyOntoItselfKeepsTheSource) {
    const std::string data = "wertvoll\r\n\x1a";
    Write("a/x.txt", data);
    Start();
    // Four ways to reach the source as its own target: the same name, another path and case, no
    // target at all, and a wildcard that yields the same name.
    for (const char* line : {"copy x.txt x.txt", "copy x.txt .\\X.TXT", "copy X.TXT", "copy x.txt a:*.*"}) {
        EXPECT_EQ(Command(line),
                  "SYS0032: Die Datei wird von einem anderen Prozess verwendet.\n0 Datei(en) kopiert\n")
            << line;
        EXPECT_EQ(Read("a/x.txt"), data) << line;
    }
    EXPECT_EQ(Command("type x.txt"), "wertvoll\n");
}

// ---- Ctrl-C ----------------------------------------------------------------------------------

TEST_F(CommandsSession, CtrlCStopsALongTypeAndClosesTheFile) {
    std::string text, last;
    // The shift binds tighter than the comparison, so the limit is 16 MiB. At 36 bytes a line that
    // makes 466034 lines, and last ends as "Zeile 1466033 ".
    for (int i = 0; text.size() < 16u << 20; ++i) {
        last = "Zeile " + std::to_string(1000000 + i) + " ";
        text += last + "mit etwas Text darin\r\n";
    }
    Write("a/big.txt", text);
    Write("a/small.txt", "klein");
    Start();
    session_->Type("type big.txt\r");
    ASSERT_TRUE(session_->Expect("Zeile 1000200 "));
    session_->Type("\x03");
    ASSERT_TRUE(session_->Expect("^C\r\n")) << session_->Output().size();
    ASSERT_TRUE(session_->Expect(Prompt));
    // Stopped long before the end of the file.
    EXPECT_LT(session_->Output().size(), text.size() / 4);
    EXPECT_EQ(session_->Output().find(last), std::string::npos);
    // The break closed the file: it can be replaced now.
    EXPECT_EQ(Command("copy small.txt big.txt"), "1 Datei(en) kopiert\n");
    EXPECT_EQ(Read("a/big.txt"), "klein");
}

}  // namespace
}  // namespace orvell
