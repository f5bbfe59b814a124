// orvell /B in builds and pipelines: piped input that waits for the program
// reading it, what the output looks like, and the exit statuses.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/orvell_session.h"
#include "tests/support/stream_run.h"

namespace orvell::test {
namespace {

using namespace std::chrono_literals;

class Pipeline : public ::testing::Test {
protected:
    StreamRun Setup(std::vector<std::string> args, std::string input = "") const {
        StreamRun run;
        run.args = std::move(args);
        run.cwd = a_.Path();
        run.env = DefaultEnvironment(a_.Path(), {"NO_COLOR"});
        run.input = std::move(input);
        return run;
    }
    StreamResult Run(std::vector<std::string> args, std::string input = "") const {
        return RunWithStreams(ORVELL_BINARY, Setup(std::move(args), std::move(input)));
    }
    TempDir a_;
};

// The piped text is all there while the interpreter runs the program and
// checks for Ctrl-C between its statements: the lines after RUN still reach
// its prompt whole, and SYSTEM ends it (before the end of input).
TEST_F(Pipeline, PipedLinesWaitForTheInterpreterThatReadsThem) {
    a_.Write("BASIC.COM", AsmProgram("CCP_BASIC"));
    struct Case {
        std::string program, result;
    };
    const Case cases[] = {
        {"10 FOR I=1 TO 300:X=X+I:NEXT:PRINT X", " 45150"},
        {"10 PRINT 1", " 1"},
    };
    for (const Case& c : cases) {
        const std::string input = c.program + "\nRUN\nPRINT \"AFTER\"\nSYSTEM\necho danach\n";
        StreamResult r = Run({"/B", "/K", "BASIC"}, input);
        const std::string expected = "Ok\r\n" + c.program + "\r\nOk\r\nRUN\r\n" + c.result +
                                     "\r\nOk\r\nPRINT \"AFTER\"\r\nAFTER\r\nOk\r\nSYSTEM\r\n";
        EXPECT_NE(r.output.find(expected), std::string::npos) << c.program << ":\n" << r.output;
        // SYSTEM ended the interpreter, and the next line ran at the prompt.
        EXPECT_NE(r.output.find("(A:\\)echo danach\r\ndanach\r\n"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Syntax"), std::string::npos) << r.output;
    }
}

// The same with standard input from a file, read ahead in blocks, and from
// /dev/null (the end at once: the program polls, then gets its end of text).
TEST_F(Pipeline, InputFromAFileWaitsForTheInterpreterToo) {
    a_.Write("BASIC.COM", AsmProgram("CCP_BASIC"));
    a_.Write("SCRIPT.TXT", "10 PRINT 1\nRUN\nPRINT \"AFTER\"\nSYSTEM\n");
    const std::string command = std::string("exec '") + ORVELL_BINARY + "' /B /C BASIC <";
    StreamRun run = Setup({"-c", command + "SCRIPT.TXT"});
    StreamResult r = RunWithStreams("/bin/sh", run);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("RUN\r\n 1\r\nOk\r\nPRINT \"AFTER\"\r\nAFTER\r\nOk\r\nSYSTEM\r\n"), std::string::npos)
        << r.output;
    run.args = {"-c", command + "/dev/null"};
    r = RunWithStreams("/bin/sh", run);
    EXPECT_EQ(r.status, 0) << r.output;
    // The end of text is an empty line (its CR echoed, the program's LF),
    // and the next read ends the program.
    EXPECT_EQ(r.output, "Ok\r\n\r\nOk\r\n") << r.output;
}

// A program that waits for a key by polling gets each piped key at once;
// Ctrl-C reaches a working program's check.
TEST_F(Pipeline, AProgramThatWaitsByPollingGetsItsKeysAndCtrlCBreaks) {
    a_.Write("BASIC.COM", AsmProgram("CCP_BASIC"));
    StreamResult r = Run({"/B", "/C", "BASIC"}, "GET\nxGET\nySYSTEM\n");
    EXPECT_NE(r.output.find("Ok\r\nGET\r\nTaste x\r\nOk\r\nGET\r\nTaste y\r\nOk\r\nSYSTEM\r\n"), std::string::npos)
        << r.output;
    r = Run({"/B", "/C", "BASIC"}, "10 FOR I=1 TO 300\nRUN\n\x03SYSTEM\n");
    EXPECT_NE(r.output.find("RUN\r\n\r\nBreak\r\nOk\r\nSYSTEM\r\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("45150"), std::string::npos) << r.output;
}

// ---- what the output looks like ---------------------------------------------------------------

// Every LF of the text has its CR before it.
bool OnlyCrLfLines(const std::string& text) {
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        if (at == 0 || text[at - 1] != '\r') return false;
    return true;
}

// With /B no banner: the log begins with the first command, and ORVELL's
// own texts (prompts, listings, messages, the monitor and its help) have
// CR LF lines only.
TEST_F(Pipeline, TheLogHasNoBannerAndCrLfLinesOnly) {
    a_.Write("HALT.COM", AsmProgram("CCP_HALT"));
    a_.Write("LF.TXT", "eins\nzwei\n");
    StreamRun run = Setup({"/B"}, "dir\ntype lf.txt\nnosuch\nset debug=on\nhalt\nh\nq\necho ende\n");
    StreamResult r = RunWithStreams(ORVELL_BINARY, run);
    EXPECT_EQ(r.output.rfind("(A:\\)dir\r\n", 0), 0u) << r.output;
    EXPECT_EQ(r.output.find("CP/M - Emulator"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Go             : G\r\n\r\nalle Zahlen in Hex\r\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("eins\r\nzwei\r\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("(A:\\)echo ende\r\nende\r\n"), std::string::npos) << r.output;
    EXPECT_TRUE(OnlyCrLfLines(r.output)) << r.output;
    // /K and /C: the start-up command's output first.
    r = Run({"/B", "/C", "echo", "eins"});
    EXPECT_EQ(r.output, "eins\r\n");
    r = Run({"/B", "/K", "echo", "eins"}, "echo zwei\n");
    EXPECT_EQ(r.output, "eins\r\n\r\n(A:\\)echo zwei\r\nzwei\r\n\r\n(A:\\)");
}

// A piped line longer than the line holds: its rest is read in blocks and
// dropped with one BEL for the line, and the next command runs at once.
TEST_F(Pipeline, AnOverlongPipedLineCostsOneBellAndNoTime) {
    const std::string huge(10'000'000, 'x');
    StreamRun run = Setup({"/B"}, "echo " + huge + "\necho " + huge.substr(0, 1000) + "\r\necho danach\n");
    run.timeout = 5s;   // a hang or a byte-by-byte read fails here
    StreamResult r = RunWithStreams(ORVELL_BINARY, run);
    ASSERT_NE(r.status, -1) << "timed out";
    EXPECT_EQ(r.status, 0);
    size_t bells = 0;
    for (char c : r.output) bells += c == '\a';
    EXPECT_EQ(bells, 2u);   // one per line
    EXPECT_LT(r.output.size(), 2000u);
    // The line kept its first 254 characters: ECHO writes the 249 after "echo ".
    EXPECT_NE(r.output.find("\r\n" + std::string(249, 'x') + "\r\n"), std::string::npos);
    EXPECT_NE(r.output.find("(A:\\)echo danach\r\ndanach\r\n"), std::string::npos) << r.output.substr(0, 600);
}

// ---- SET of a drive variable ---------------------------------------------------------------

TEST_F(Pipeline, SetOfADriveVariableMapsTheDriveForTheCommandsThatFollow) {
    TempDir b;
    b.Write("DATEI.TXT", "inhalt\r\n");
    a_.Write("MAP.SUB", "set ORVELL_DRIVE_C=" + b.Path() + "\r\ntype c:datei.txt\r\n");
    const std::string input = "type b:datei.txt\n"                       // not mapped yet
                              "set ORVELL_DRIVE_B=" + b.Path() + "\n"
                              "type b:datei.txt\n"
                              "b:\n"
                              "set ORVELL_DRIVE_B=" + b.Join("nix") + "\n"   // the start's check: B: stays
                              "type datei.txt\n"
                              "set ORVELL_DRIVE_B=\n"                     // unmapped: the current drive is A:
                              "type b:datei.txt\n"
                              "map\n"
                              "exit\n";
    StreamResult r = Run({"/B"}, input);
    const std::string& out = r.output;
    const std::string invalidDrive = "SYS0015";
    const size_t mapped = out.find("(A:\\)set ORVELL_DRIVE_B=");
    ASSERT_NE(mapped, std::string::npos) << out;
    EXPECT_NE(out.substr(0, mapped).find(invalidDrive), std::string::npos) << out;
    EXPECT_NE(out.find("(A:\\)type b:datei.txt\r\ninhalt\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SYS0003: Der Pfad wurde nicht gefunden. (ORVELL_DRIVE_B=" + b.Join("nix") + ")"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("(B:\\)type datei.txt\r\ninhalt\r\n"), std::string::npos) << out;
    const size_t unmapped = out.find("(B:\\)set ORVELL_DRIVE_B=\r\n");
    ASSERT_NE(unmapped, std::string::npos) << out;
    EXPECT_NE(out.find("(A:\\)type b:datei.txt\r\n" + invalidDrive, unmapped), std::string::npos) << out;
    // In a batch file too.
    EXPECT_NE(out.find("(A:\\)type c:datei.txt\r\ninhalt\r\n"), std::string::npos) << out;
    EXPECT_EQ(r.status, 0) << out;
}

// ---- exit statuses ----------------------------------------------------------------------------

TEST_F(Pipeline, TheExitStatusSaysHowTheLastCommandEnded) {
    a_.Write("HELLO.COM", AsmProgram("CCP_HELLO"));
    a_.Write("RC.COM", AsmProgram("CCP_RETCODE"));
    a_.Write("HALT.COM", AsmProgram("CCP_HALT"));
    a_.Write("NOTE.TXT", "notiz\r\n");
    // A build: the ":" lines run only after a step that ended with 0; the
    // batch file's status is its last command's.
    a_.Write("BUILD.SUB", "hello\r\n:echo schritt-eins\r\nnosuch\r\n:echo schritt-zwei\r\n");
    a_.Write("GOOD.SUB", "rc s\r\n:echo weiter\r\n");
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string shown, notShown;
    };
    const Case cases[] = {
        {{"/B", "/C", "HELLO"}, "", 0, "Hallo von CP/M", ""},
        {{"/B", "/C", "HELLO", "F"}, "", 0, "Hallo von CP/M", ""},   // by function 0
        {{"/B", "/C", "RC", "F"}, "", 1, "code ok", ""},             // function 108, 0FF00h
        {{"/B", "/C", "RC", "S"}, "", 0, "code ok", ""},             // 1234h is no failure
        {{"/B", "/C", "HALT"}, "", 2, "->", ""},                     // the end of input ends the monitor
        {{"/B", "/C", "HALT"}, "q\n", 2, "->q", ""},                // Q leaves it
        {{"/B", "/C", "RC", "D"}, "", 2, "", "code ok"},             // message 15 ended it
        {{"/B", "/C", "NOSUCH"}, "", 3, "", ""},
        {{"/B", "/C", "TYPE", "NOSUCH.TXT"}, "", 3, "", ""},
        {{"/B", "/C", "TYPE", "NOTE.TXT"}, "", 0, "notiz", ""},
        {{"/B"}, "hello\nexit 7\n", 7, "", ""},
        {{"/B"}, "exit 255\n", 255, "", ""},
        {{"/B"}, "nosuch\nexit\n", 3, "", ""},                   // EXIT alone: the last status
        {{"/B"}, "nosuch\nhello\n", 0, "", ""},                  // the end of input: the same
        {{"/B"}, "exit 256\necho da\n", 0, "da", ""},            // no status: message 1003, goes on
        {{"/B", "/C", "BUILD"}, "", 3, "schritt-eins", "schritt-zwei"},
        {{"/B", "/C", "GOOD"}, "", 0, "weiter", ""},
        {{"/B", "/C"}, "", 0, "", ""},
    };
    for (const Case& c : cases) {
        const std::string name = ::testing::PrintToString(c.args) + " " + ::testing::PrintToString(c.input);
        StreamResult r = Run(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << name << ":\n" << r.output;
        if (!c.shown.empty()) {
            EXPECT_NE(r.output.find(c.shown), std::string::npos) << name << ":\n" << r.output;
        }
        if (!c.notShown.empty()) {
            EXPECT_EQ(r.output.find(c.notShown), std::string::npos) << name << ":\n" << r.output;
        }
    }
}

// Without /B the statuses stay as they were: 1 for /C and EXIT, whatever
// the command did; a ":" line is no condition.
TEST_F(Pipeline, WithoutSwitchBCAndExitStillEndWithOne) {
    a_.Write("RC.COM", AsmProgram("CCP_RETCODE"));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/C", "NOSUCH"}, {"/C", "RC", "F"}}) {
        PtySession s(ORVELL_BINARY, args, a_.Path(), DefaultEnvironment(a_.Path(), {"NO_COLOR"}));
        EXPECT_EQ(s.Wait(10s), 1) << s.Output();
    }
    PtySession s(ORVELL_BINARY, {}, a_.Path(), DefaultEnvironment(a_.Path(), {"NO_COLOR"}));
    ASSERT_TRUE(s.Expect(Prompt)) << s.Output();
    s.Type("exit 7\r");
    EXPECT_EQ(s.Wait(10s), 1) << s.Output();
}

}  // namespace
}  // namespace orvell::test
