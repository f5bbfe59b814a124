// The command processor as a user meets it: orvell under a pseudo-terminal
// with a temporary directory as drive A:.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/orvell_session.h"

namespace orvell::test {
namespace {

using namespace std::chrono_literals;

const std::string BatchQuestion = "\r\nStapeljob unterbrechen (J/N)? ";

class CcpSession : public OrvellTest {
protected:
    // orvell with the arguments args, drive A: in the temporary directory
    // (and B: in its subdirectory B when asked for), the settings at their
    // defaults.
    std::unique_ptr<PtySession> Start(const std::vector<std::string>& args = {},
                                      std::map<std::string, std::string> extra = {}) {
        std::map<std::string, std::string> env = DefaultEnvironment(drive.Path());
        for (auto& [k, v] : extra) env[k] = v;
        return std::make_unique<PtySession>(ORVELL_BINARY, args, drive.Path(), env);
    }
};

TEST_F(CcpSession, BannerFirstPromptAndExit) {
    auto s = Start();
    ASSERT_TRUE(s->Expect(Banner + "\r\n" + Prompt)) << s->Output();
    EXPECT_EQ(s->Output(), Banner + "\r\n" + Prompt);   // nothing before the banner
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

TEST_F(CcpSession, EmptyLineGivesNoBlankLineButCommandsDo) {
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("\r");
    ASSERT_TRUE(s->Expect("\r\n" + Prompt)) << s->Output();
    EXPECT_EQ(s->Output().substr(s->Output().size() - Prompt.size() - 2 - Prompt.size()), Prompt + "\r\n" + Prompt);
    s->Type("nosuch\r");
    ASSERT_TRUE(s->Expect("SYS1041")) << s->Output();
    ASSERT_TRUE(s->Expect("\r\n\r\n" + Prompt)) << s->Output();   // the message's line end, then the empty line
    s->Type("   \r");
    ASSERT_TRUE(s->Expect("\r\n" + Prompt));
    EXPECT_EQ(s->Recent(), "");
    s->Type("EXIT now\r");
    EXPECT_EQ(s->Wait(), 1);
}

TEST_F(CcpSession, DriveChanges) {
    mkdir(drive.Join("B").c_str(), 0755);
    auto s = Start({}, {{"ORVELL_DRIVE_B", drive.Join("B")}});
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("b:\r");
    ASSERT_TRUE(s->Expect("(B:\\)")) << s->Output();
    s->Type("a: x\r");
    ASSERT_TRUE(s->Expect("SYS1003")) << s->Output();
    ASSERT_TRUE(s->Expect("(B:\\)"));
    s->Type("q:\r");
    ASSERT_TRUE(s->Expect("SYS0015")) << s->Output();
    ASSERT_TRUE(s->Expect("(B:\\)"));
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

TEST_F(CcpSession, ProgramsEndByReturnJumpToZeroAndFunctionZero) {
    Install("HELLO.COM", "CCP_HELLO");
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    for (const char* line : {"hello\r", "hello J\r", "HELLO.COM f\r"}) {
        s->Type(line);
        ASSERT_TRUE(s->Expect("Hallo von CP/M\r\n")) << line << s->Output();
        ASSERT_TRUE(s->Expect("\r\n" + Prompt)) << line << s->Output();
        EXPECT_EQ(s->Recent(), "");
    }
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

TEST_F(CcpSession, ProgramSeesDefaultFcbsTailAndDriveByte) {
    Install("ARGS.COM", "CCP_ARGS");
    mkdir(drive.Join("B").c_str(), 0755);
    drive.Write("B/ARGS.COM", AsmProgram("CCP_ARGS"));
    auto s = Start({}, {{"ORVELL_DRIVE_B", drive.Join("B")}});
    ASSERT_TRUE(s->Expect(Prompt));
    // What ARGS.COM prints for the two Fcbs, the tail and the drive byte.
    auto shown = [](int d1, const std::string& n1, int d2, const std::string& n2, const std::string& tail, int p) {
        char length[3];
        std::snprintf(length, sizeof length, "%02X", unsigned(tail.size()));
        return "[D1=" + std::to_string(d1) + " N1=" + n1 + " D2=" + std::to_string(d2) + " N2=" + n2 +
               " L=" + length + " T=" + tail + " P=" + std::to_string(p) + "]";
    };
    const std::string blank(11, ' ');
    struct Case {
        const char* line;
        std::string shown;
    };
    const Case cases[] = {
        // The tail keeps the blanks after the command word, as CP/M 2.2 stores it.
        {"args a.txt b:b.txt\r", shown(0, "A       TXT", 2, "B       TXT", " A.TXT B:B.TXT", 0)},
        {"args\r", shown(0, blank, 0, blank, "", 0)},
        {"b:args *.c* x.y.z\r", shown(0, "????????C??", 0, "X       Y.Z", " *.C* X.Y.Z", 2)},
        {"args  c:verylongname.text\r", shown(3, "VERYLONGTEX", 0, blank, "  C:VERYLONGNAME.TEXT", 0)},
    };
    for (const Case& c : cases) {
        s->Type(c.line);
        ASSERT_TRUE(s->Expect(c.shown)) << c.line << s->Output();
        ASSERT_TRUE(s->Expect(Prompt));
    }
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

TEST_F(CcpSession, BatchFileWithParametersAndAtPrefix) {
    Install("HELLO.COM", "CCP_HELLO");
    Install("ARGS.COM", "CCP_ARGS");
    drive.Write("JOB.SUB", "@hello %1\r\nargs %2 $1 100%%\r\n");
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("job F x.y\r");
    // "@": no prompt, no echo, straight to the program's output.
    ASSERT_TRUE(s->Expect("job F x.y\r\nHallo von CP/M\r\n")) << s->Output();
    // The second line: prompt, the line as substituted, its output.
    ASSERT_TRUE(s->Expect("\r\n" + Prompt + "args x.y F 100%\r\n[D1=0 N1=X       Y  ")) << s->Output();
    ASSERT_TRUE(s->Expect("T= X.Y F 100% P=0]")) << s->Output();
    // The end of the batch file: the keyboard again.
    ASSERT_TRUE(s->Expect("\r\n" + Prompt)) << s->Output();
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

TEST_F(CcpSession, BatchFileWithBareCrAndCtrlZ) {
    Install("HELLO.COM", "CCP_HELLO");
    Install("ARGS.COM", "CCP_ARGS");
    drive.Write("CR.SUB", "@hello\r@args q\r");
    drive.Write("CTRLZ.SUB", "@hello\r\n\x1a@args never\r\n");
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("cr\r");
    ASSERT_TRUE(s->Expect("Hallo von CP/M\r\n")) << s->Output();
    ASSERT_TRUE(s->Expect("T= Q P=0]")) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("ctrlz\r");
    ASSERT_TRUE(s->Expect("Hallo von CP/M\r\n")) << s->Output();
    ASSERT_TRUE(s->Expect("\r\n" + Prompt)) << s->Output();
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
    EXPECT_EQ(s->Output().find("NEVER"), std::string::npos);
}

// Text files as Linux editors write them, with LF alone at each line end:
// a batch file runs line by line, and TYPE starts each line at the left.
TEST_F(CcpSession, LinuxTextFilesRunAndShowLineByLine) {
    Install("HELLO.COM", "CCP_HELLO");
    Install("ARGS.COM", "CCP_ARGS");
    drive.Write("LF.SUB", "@hello\n@args %1\n");
    drive.Write("NOTES.TXT", "first\nsecond\r\nthird\n");
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("lf word\r");
    ASSERT_TRUE(s->Expect("Hallo von CP/M\r\n")) << s->Output();
    ASSERT_TRUE(s->Expect("T= WORD P=0]")) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("type notes.txt\r");
    ASSERT_TRUE(s->Expect("type notes.txt\r\nfirst\r\nsecond\r\nthird\r\n")) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
    EXPECT_EQ(drive.Read("NOTES.TXT"), "first\nsecond\r\nthird\n");
}

// Setting only some drives keeps A: as without any: the start directory.
// A variable that names no directory stops the start, naming itself.
TEST_F(CcpSession, DriveVariablesLeaveAAtTheStartDirectory) {
    mkdir(drive.Join("B").c_str(), 0755);
    drive.Write("HERE.TXT", "");
    drive.Write("B/THERE.TXT", "");
    {
        auto s = Start({}, {{"ORVELL_DRIVE_A", ""}, {"ORVELL_DRIVE_B", drive.Join("B")}});
        ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
        s->Type("dir\r");
        ASSERT_TRUE(s->Expect("Datei(en)")) << s->Output();
        EXPECT_NE(s->Output().find("HERE     TXT"), std::string::npos) << s->Output();
        s->Type("dir b:\r");
        ASSERT_TRUE(s->Expect("THERE    TXT")) << s->Output();
        s->Type("exit\r");
        EXPECT_EQ(s->Wait(), 1);
    }
    auto s = Start({}, {{"ORVELL_DRIVE_B", drive.Join("missing")}});
    EXPECT_EQ(s->Wait(), 255) << s->Output();
    EXPECT_NE(s->Output().find("SYS0003: Der Pfad wurde nicht gefunden. (ORVELL_DRIVE_B=" + drive.Join("missing") +
                               ")\r\n"),
              std::string::npos)
        << s->Output();
    EXPECT_EQ(s->Output().find(Prompt), std::string::npos);
}

// DIR shows the names a Linux directory holds, and the commands take them
// as shown.
TEST_F(CcpSession, NamesBeyondEightDotThreeAreListedAndUsable) {
    drive.Write("CMakeLists.txt", "project(x)\n");
    drive.Write("\xc3\xa4nderung.txt", "");
    drive.Write("README.TXT", "");
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("dir\r");
    ASSERT_TRUE(s->Expect("3 Datei(en)")) << s->Output();
    const std::string listing = s->Output();
    // Every line has its size column ending in column 21, the name in full.
    for (const std::string name : {"CMakeLists.txt     11", "\xc3\xa4nderung.txt        0", "README   TXT        0"})
        EXPECT_NE(listing.find("\r\n" + name + "  "), std::string::npos) << name << "\n" << listing;
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("type cmakelists.txt\r");
    ASSERT_TRUE(s->Expect("project(x)\r\n")) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("ren cmakelists.txt CMakeLists.txt.old\r");
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
    EXPECT_EQ(drive.Read("CMakeLists.txt.old"), "project(x)\n");
}

// Three spellings of one name in a Linux directory: each command acts on
// the one typed, and REN does not make a fourth.
TEST_F(CcpSession, ANameWithoutWildcardsIsOneFile) {
    drive.Write("README.TXT", "upper");
    drive.Write("Readme.TXT", "mixed");
    drive.Write("readme.txt", "lower");
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("type Readme.TXT\r");
    ASSERT_TRUE(s->Expect("type Readme.TXT\r\nmixed")) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("era readme.txt\r");
    ASSERT_TRUE(s->Expect("1 Datei(en) gel\xc3\xb6scht\r\n")) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("ren Readme.TXT README.TXT\r");
    ASSERT_TRUE(s->Expect("SYS0005")) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
    EXPECT_FALSE(drive.Exists("readme.txt"));
    EXPECT_EQ(drive.Read("README.TXT"), "upper");
    EXPECT_EQ(drive.Read("Readme.TXT"), "mixed");
}

// A program that asks for its user number gets 0, the only user area.
TEST_F(CcpSession, GetUserCodeAnswersUserZero) {
    Install("USER.COM", "CCP_USER");
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("user\r");
    ASSERT_TRUE(s->Expect("user 00")) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

TEST_F(CcpSession, StartSwitches) {
    Install("HELLO.COM", "CCP_HELLO");
    {
        auto s = Start({"/C"});
        EXPECT_EQ(s->Wait(), 1);
        EXPECT_EQ(s->Output(), Banner);   // ends before any prompt
    }
    for (std::vector<std::string> args : {std::vector<std::string>{"/c", "hello"}, {"/Chello"}}) {
        auto s = Start(args);
        EXPECT_EQ(s->Wait(), 1);
        EXPECT_EQ(s->Output(), Banner + "Hallo von CP/M\r\n") << args[0];
    }
    {
        drive.Write("MYJOB.SUB", "@hello\r\n");
        auto s = Start({"/C", "myjob"});   // ends once the batch file it started has ended
        EXPECT_EQ(s->Wait(), 1);
        EXPECT_EQ(s->Output(), Banner + "Hallo von CP/M\r\n");
    }
    {
        auto s = Start({"/K", "hello"});
        ASSERT_TRUE(s->Expect(Banner + "Hallo von CP/M\r\n\r\n" + Prompt)) << s->Output();
        s->Type("exit\r");
        EXPECT_EQ(s->Wait(), 1);
    }
    for (const char* bad : {"hello", "/X"}) {
        auto s = Start({bad});
        ASSERT_TRUE(s->Expect(Banner + "SYS1003")) << s->Output();
        ASSERT_TRUE(s->Expect(Prompt));
        s->Type("exit\r");
        EXPECT_EQ(s->Wait(), 1);
        EXPECT_EQ(s->Output().find("Hallo"), std::string::npos) << bad;
    }
}

TEST_F(CcpSession, StatusLineColoursFollowTheTerminal) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string emulator, debugger;
    };
    const Case cases[] = {
        {{{"TERM", "xterm"}, {"NO_COLOR", ""}}, "\x1b[1;42m", "\x1b[1;41m"},
        {{{"TERM", "dumb"}, {"NO_COLOR", ""}}, "\x1b[1;07m", "\x1b[1;07m"},
        {{{"TERM", "xterm"}, {"NO_COLOR", "1"}}, "\x1b[1;07m", "\x1b[1;07m"},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> env = c.env;
        env["CCP-PROMPT"] = "$I|$J>";
        auto s = Start({}, env);
        ASSERT_TRUE(s->Expect("Hilfetext\x1b[0m\x1b[u>")) << s->Output();
        const std::string& out = s->Output();
        size_t bar = out.find('|');
        ASSERT_NE(bar, std::string::npos);
        EXPECT_NE(out.substr(0, bar).find(c.emulator + "\x1b[K CP/M-Emulator"), std::string::npos) << out;
        EXPECT_NE(out.substr(bar).find(c.debugger + "\x1b[K Z80 - Debugger"), std::string::npos) << out;
        s->Type("exit\r");
        EXPECT_EQ(s->Wait(), 1);
    }
}

TEST_F(CcpSession, RedirectedStreamsAreRefused) {
    // The refusal word for word, then how to run with redirected streams.
    const std::string refusal = "Programm unterst\xc3\xbctzt keine Umleitung von\r\nStandard Input / Output !\r\n"
                                "Mit /B als erstem Argument sind Umleitungen erlaubt: orvell /B ...\r\n";
    for (const char* redirect : {" > out.txt", " < /dev/null > /dev/null", " < /dev/null"}) {
        std::string command = std::string("exec '") + ORVELL_BINARY + "'" + redirect;
        std::map<std::string, std::string> env{{"ORVELL_DRIVE_A", drive.Path()}};
        PtySession s("/bin/sh", {"-c", command}, drive.Path(), env);
        EXPECT_EQ(s.Wait(), 255) << redirect;
        // orvell never set the terminal's mode: the pseudo-terminal turns
        // each LF into CR LF.
        std::string shown = s.Output();
        for (size_t at; (at = shown.find("\r\r\n")) != std::string::npos;) shown.replace(at, 3, "\r\n");
        EXPECT_EQ(shown, refusal) << redirect;
    }
    EXPECT_EQ(drive.Read("out.txt"), "");   // nothing went into the file
}

TEST_F(CcpSession, CtrlCAtThePromptAbandonsTheLine) {
    Install("HELLO.COM", "CCP_HELLO");
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("hel");
    ASSERT_TRUE(s->Expect("hel"));
    s->Type("\x03");
    ASSERT_TRUE(s->Expect("^C\r\n")) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    s->Type("lo\r");   // a new line: "lo" alone names nothing
    ASSERT_TRUE(s->Expect("SYS1041")) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
    EXPECT_EQ(s->Output().find("Hallo"), std::string::npos);
}

TEST_F(CcpSession, CtrlCEndsAProgramAtItsNextConsoleCall) {
    Install("WAIT.COM", "CCP_WAIT");
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("wait\r");
    ASSERT_TRUE(s->Expect("warte\r\n"));
    s->Drain(100ms);
    s->Type("\x03");
    ASSERT_TRUE(s->Expect("^C\r\n")) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    EXPECT_EQ(s->Recent().find("Stapeljob"), std::string::npos);   // no batch file: no question
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

TEST_F(CcpSession, CtrlCDuringABatchFileAsksWhetherToAbandonIt) {
    Install("WAIT.COM", "CCP_WAIT");
    Install("HELLO.COM", "CCP_HELLO");
    drive.Write("LOOP.SUB", "@wait\r\n@hello\r\n");
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));

    // No (after an answer that is neither): the next line runs.
    s->Type("loop\r");
    ASSERT_TRUE(s->Expect("warte\r\n"));
    s->Drain(100ms);
    s->Type("\x03");
    ASSERT_TRUE(s->Expect("^C\r\n" + BatchQuestion)) << s->Output();
    s->Type("x\r");
    ASSERT_TRUE(s->Expect(BatchQuestion)) << s->Output();
    s->Type("n\r");
    ASSERT_TRUE(s->Expect("Hallo von CP/M\r\n")) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt));

    // Yes: the rest of the file is not run.
    s->Type("loop\r");
    ASSERT_TRUE(s->Expect("warte\r\n"));
    s->Drain(100ms);
    s->Type("\x03");
    ASSERT_TRUE(s->Expect(BatchQuestion)) << s->Output();
    s->Type("J\r");
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    s->Drain(300ms);
    EXPECT_EQ(s->Recent().find("Hallo"), std::string::npos) << s->Output();
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

// A job of $$$.SUB on drive A: (records as DRI's SUBMIT writes them, the
// last line first): Ctrl-C in its program asks as in a batch file; yes
// deletes the job, so its last line never runs.
TEST_F(CcpSession, CtrlCDuringASubmitJobAsksAndYesDeletesIt) {
    Install("WAIT.COM", "CCP_WAIT");
    Install("HELLO.COM", "CCP_HELLO");
    auto record = [](const std::string& line) {
        std::string r = char(line.size()) + line + '\0';
        r.resize(128, '\x1a');
        return r;
    };
    drive.Write("$$$.SUB", record("HELLO") + record("WAIT") + record("HELLO"));
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt + "HELLO\r\nHallo von CP/M\r\n")) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt + "WAIT\r\nwarte\r\n")) << s->Output();
    s->Drain(100ms);
    s->Type("\x03");
    ASSERT_TRUE(s->Expect("^C\r\n" + BatchQuestion)) << s->Output();
    s->Type("j\r");
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    s->Drain(300ms);
    EXPECT_EQ(s->Recent().find("Hallo"), std::string::npos) << s->Output();
    EXPECT_FALSE(drive.Exists("$$$.SUB"));
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

TEST_F(CcpSession, SettingsAreReadAtEveryProgramStart) {
    Install("HIGH.COM", "CCP_HIGH");
    Install("SPIN.COM", "CCP_SPIN");
    Install("HELLO.COM", "CCP_HELLO");
    {
        auto s = Start({}, {{"ASCII_SIZE", "7_bit"}, {"BREAK", "On"}});
        ASSERT_TRUE(s->Expect(Prompt));
        s->Type("high\r");
        ASSERT_TRUE(s->Expect("\x61|")) << s->Output();
        // BREAK ON: a program that makes no system call ends at once.
        s->Type("spin\r");
        ASSERT_TRUE(s->Expect("rechne\r\n"));
        s->Drain(std::chrono::milliseconds(100));
        s->Type("\x03");
        ASSERT_TRUE(s->Expect("^C\r\n")) << s->Output();
        ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
        s->Type("exit\r");
        EXPECT_EQ(s->Wait(), 1);
    }
    {
        auto s = Start({}, {{"ASCII_SIZE", "16_BIT"}});
        ASSERT_TRUE(s->Expect(Prompt));
        s->Type("high\r");
        ASSERT_TRUE(s->Expect("\xe1|")) << s->Output();
        s->Type("exit\r");
        EXPECT_EQ(s->Wait(), 1);
    }
    {
        // DEBUG ON: the debugger takes control before the first instruction.
        auto s = Start({}, {{"DEBUG", "on"}});
        ASSERT_TRUE(s->Expect(Prompt));
        s->Type("hello\r");
        ASSERT_TRUE(s->Expect("PC=0100")) << s->Output();
        ASSERT_TRUE(s->Expect("->")) << s->Output();
        EXPECT_EQ(s->Output().find("Hallo"), std::string::npos);
        s->Type("g\r");
        ASSERT_TRUE(s->Expect("Hallo von CP/M\r\n")) << s->Output();
        // The program ended while the debugger held control: its prompt,
        // and Q leads back to the command loop.
        ASSERT_TRUE(s->Expect("->")) << s->Output();
        s->Type("q\r");
        ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
        s->Type("exit\r");
        EXPECT_EQ(s->Wait(), 1);
    }
}

TEST_F(CcpSession, MachineStopEntersTheDebuggerAndQuitComesBack) {
    Install("HALT.COM", "CCP_HALT");
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("halt\r");
    ASSERT_TRUE(s->Expect("Programmunterbrechung!")) << s->Output();
    ASSERT_TRUE(s->Expect("PC=0100")) << s->Output();
    ASSERT_TRUE(s->Expect("->")) << s->Output();
    s->Type("q\r");
    ASSERT_TRUE(s->Expect("\r\n" + Prompt)) << s->Output();   // the command loop again, at its entry
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

}  // namespace
}  // namespace orvell::test
