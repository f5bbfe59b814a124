// orvell without a terminal: --help and --version, the refusal of redirected
// streams without /B, and /B with files and pipes as standard streams.
#include <gtest/gtest.h>

#include <signal.h>

#include <map>
#include <string>

#include "tests/e2e/orvell_session.h"
#include "tests/support/stream_run.h"

namespace orvell::test {
namespace {

using namespace std::chrono_literals;

// Drives only A: (the temporary directory), no settings from the test's environment.
std::map<std::string, std::string> CleanEnvironment(const std::string& driveA) {
    std::map<std::string, std::string> env = DefaultEnvironment(driveA, {"NO_COLOR"});
    env["TERM"] = "xterm-256color";   // colours would be used on a terminal
    return env;
}

class Streams : public ::testing::Test {
protected:
    StreamRun Setup(std::vector<std::string> args, std::string input = "") const {
        StreamRun run;
        run.args = std::move(args);
        run.cwd = a_.Path();
        run.env = CleanEnvironment(a_.Path());
        run.input = std::move(input);
        return run;
    }
    StreamResult Run(std::vector<std::string> args, std::string input = "") const {
        return RunWithStreams(ORVELL_BINARY, Setup(std::move(args), std::move(input)));
    }
    void Install(const std::string& corpusFile) const {
        a_.Write(corpusFile.substr(corpusFile.rfind('/') + 1), ReadFileBytes(CorpusPath(corpusFile)));
    }
    static bool HasEscape(const std::string& text) { return text.find('\x1b') != std::string::npos; }
    TempDir a_;
};

// ---- --help and --version -------------------------------------------------------------------

TEST_F(Streams, HelpAndVersionAnswerOnStandardOutputWithStatusZero) {
    for (const char* option : {"--help", "-h", "/?"}) {
        StreamResult r = Run({option});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.output.rfind("Aufruf: orvell", 0), 0u) << option << ": " << r.output;
        for (const char* item : {"/K", "/C", "/B", "ORVELL_DRIVE_A", "CCP-PROMPT", "DEB-PROMPT", "DEBUG", "BREAK",
                                 "ASCII_SIZE", "CPU", "COMSPEC", "man orvell"})
            EXPECT_NE(r.output.find(item), std::string::npos) << option << " lacks " << item;
        EXPECT_EQ(r.errors, "") << option;
    }
    StreamResult v = Run({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.output, std::string("ORVELL ") + ORVELL_PROJECT_VERSION + "\n");
    EXPECT_EQ(v.errors, "");
}

TEST_F(Streams, WithoutSwitchBRedirectedStreamsAreRefusedAndNothingIsWritten) {
    a_.Write("OUT.TXT", "");
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"/C", "DIR"}, {"--helpme"}, {"/BX"}}) {
        StreamResult r = Run(args, "dir\r\nexit\r\n");
        EXPECT_EQ(r.status, 255) << ::testing::PrintToString(args);
        EXPECT_EQ(r.output, "") << ::testing::PrintToString(args);
        // Without a controlling terminal the refusal goes to standard error.
        EXPECT_EQ(r.errors,
                  "Programm unterst\xc3\xbctzt keine Umleitung von\r\nStandard Input / Output !\r\n"
                  "Mit /B als erstem Argument sind Umleitungen erlaubt: orvell /B ...\r\n");
    }
}

// ---- /B ----------------------------------------------------------------------------------

TEST_F(Streams, StatIntoAFileWritesTheReportWithoutEscapeSequences) {
    ORVELL_REQUIRE_CORPUS();
    Install("cpm22/STAT.COM");
    StreamRun run = Setup({"/B", "/C", "STAT"});
    run.outputFile = a_.Join("report");
    StreamResult r = RunWithStreams(ORVELL_BINARY, run);
    EXPECT_EQ(r.status, 0) << r.errors;
    const std::string report = a_.Read("report");
    EXPECT_EQ(report.find("CP/M - Emulator"), std::string::npos) << report;   // no banner with /B
    EXPECT_NE(report.find("A: R/W, Space:"), std::string::npos) << report;
    EXPECT_FALSE(HasEscape(report)) << report;
    EXPECT_EQ(r.errors, "");
}

TEST_F(Streams, CommandLinesFromAPipeRunAndTheLogReadsLikeTheSession) {
    ORVELL_REQUIRE_CORPUS();
    Install("cpm22/STAT.COM");
    Install("cpm22/PIP.COM");
    a_.Write("README.TXT", "text");
    for (const char* lineEnd : {"\n", "\r\n"}) {
        std::string input = std::string("echo hallo") + lineEnd + "dir *.com" + lineEnd + "exit" + lineEnd;
        StreamResult r = Run({"/B"}, input);
        EXPECT_EQ(r.status, 0);
        const std::string& out = r.output;
        // No banner: the log begins with the first command.
        EXPECT_EQ(out.rfind("(A:\\)echo hallo\r\nhallo\r\n\r\n(A:\\)dir *.com\r\n", 0), 0u) << out;
        EXPECT_NE(out.find("PIP      COM"), std::string::npos) << out;
        EXPECT_NE(out.find("STAT     COM"), std::string::npos) << out;
        EXPECT_EQ(out.find("README"), std::string::npos) << out;
        EXPECT_EQ(out.substr(out.size() - 13), "\r\n(A:\\)exit\r\n") << out;
    }
    // The status lines and colours are off, whatever the prompt asks for.
    StreamRun run = Setup({"/B"}, "dir\n");
    run.env["CCP-PROMPT"] = "$I($P)";
    run.env["DEB-PROMPT"] = "$J->";
    StreamResult r = RunWithStreams(ORVELL_BINARY, run);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("(A:\\)dir\r\n"), std::string::npos) << r.output;
    EXPECT_FALSE(HasEscape(r.output)) << r.output;
}

TEST_F(Streams, TheEndOfInputAtThePromptEndsAsExitDoes) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"/B"}, ""},
        {{"/b"}, "echo eins\n"},
        {{"/B"}, "echo zwei"},   // a last line without its line end still runs
        {{"/B", "/K", "echo drei"}, ""},
        {{"/B/K", "echo vier"}, "\n\n"},
    };
    for (const auto& [args, input] : cases) {
        StreamResult r = Run(args, input);
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args) << " " << ::testing::PrintToString(input);
        EXPECT_EQ(r.output.find("CP/M - Emulator"), std::string::npos) << r.output;   // no banner
        EXPECT_EQ(r.output.substr(r.output.size() - 5), "(A:\\)") << r.output;
        // What ECHO writes, on a line of its own.
        for (const char* word : {"eins", "zwei", "drei", "vier"}) {
            if (input.find(word) != std::string::npos || args.back().find(word) != std::string::npos) {
                EXPECT_NE(("\n" + r.output).find(std::string("\n") + word + "\r\n"), std::string::npos) << r.output;
            }
        }
    }
}

TEST_F(Streams, TheEndOfInputAtTheDebuggersPromptEndsAsExitDoes) {
    a_.Write("KEYS.COM", AsmProgram("DEBUG_WAIT"));
    StreamRun run = Setup({"/B", "/K", "KEYS"}, "r\n");
    run.env["DEBUG"] = "ON";
    StreamResult r = RunWithStreams(ORVELL_BINARY, run);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("->r\r\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.substr(r.output.size() - 2), "->") << r.output;
    EXPECT_FALSE(HasEscape(r.output)) << r.output;
}

TEST_F(Streams, AProgramWaitingForInputGetsTheEndOfTextOnceThenEnds) {
    ORVELL_REQUIRE_CORPUS();
    // PIP reads its commands with function 10: a copy, then an empty line ends it.
    Install("cpm22/PIP.COM");
    a_.Write("X.TXT", "inhalt\r\n\x1a");
    StreamResult r = Run({"/B", "/C", "PIP"}, "Y.TXT=X.TXT\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(a_.Read("Y.TXT").substr(0, 9), "inhalt\r\n\x1a");
    EXPECT_NE(r.output.find("*Y.TXT=X.TXT\r"), std::string::npos) << r.output;

    r = Run({"/B"}, "pip\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("(A:\\)pip\r\n"), std::string::npos) << r.output;

    // A program reading keys with function 1 for ever: the typed keys, one
    // Ctrl-Z (not echoed), then its next read ends it and the prompt ends ORVELL.
    a_.Write("KEYS.COM", AsmProgram("DEBUG_WAIT"));
    r = Run({"/B", "/K", "KEYS"}, "ab");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "ab\r\n(A:\\)");
}

TEST_F(Streams, AsmThroughAPipeBuildsTheSameHexFileAsOnATerminal) {
    ORVELL_REQUIRE_CORPUS();
    Install("cpm22/ASM.COM");
    Install("cpm22/DUMP.ASM");
    TempDir terminal;
    terminal.Write("ASM.COM", a_.Read("ASM.COM"));
    terminal.Write("DUMP.ASM", a_.Read("DUMP.ASM"));
    PtySession session(ORVELL_BINARY, {"/C", "ASM DUMP"}, terminal.Path(), CleanEnvironment(terminal.Path()));
    ASSERT_EQ(session.Wait(20s), 1) << session.Output();

    StreamResult r = Run({"/B", "/C", "ASM", "DUMP"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("END OF ASSEMBLY\r\n"), std::string::npos) << r.output;
    ASSERT_TRUE(terminal.Exists("DUMP.HEX") && a_.Exists("DUMP.HEX"));
    EXPECT_EQ(a_.Read("DUMP.HEX"), terminal.Read("DUMP.HEX"));
    EXPECT_EQ(a_.Read("DUMP.PRN"), terminal.Read("DUMP.PRN"));
    EXPECT_GT(a_.Read("DUMP.HEX").size(), 600u);
}

TEST_F(Streams, AnOutputThatCannotBeWrittenEndsWithStatus255) {
    std::string manyLines;
    for (int i = 0; i < 2000; ++i) manyLines += "dir\n";
    StreamRun closed = Setup({"/B"}, manyLines);
    closed.closedOutput = true;
    StreamResult r = RunWithStreams(ORVELL_BINARY, closed);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.errors, "");

    // A full disk: with the output of built-in commands (QUENTA writes)
    // and with a program's console writes.
    a_.Write("HELLO.COM", AsmProgram("CCP_HELLO"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/B", "/C", "DIR"}, {"/B", "/C", "ECHO", "x"}, {"/B", "/C", "HELLO"}}) {
        StreamRun full = Setup(args);
        full.outputFile = "/dev/full";
        r = RunWithStreams(ORVELL_BINARY, full);
        EXPECT_EQ(r.status, 255) << ::testing::PrintToString(args);
        EXPECT_EQ(r.errors, "");
    }
}

// SIGINT (a Ctrl-C at the controlling terminal of a pipeline) is a break:
// the program polling the console ends at its next call, and the command
// lines after it still run.
TEST_F(Streams, SigintIsABreakWithPipesToo) {
    a_.Write("WAIT.COM", AsmProgram("CCP_WAIT"));
    StreamRun run = Setup({"/B"}, "wait\necho nach\n");
    run.interruptAt = "warte\r\n";
    StreamResult r = RunWithStreams(ORVELL_BINARY, run);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("warte\r\n^C\r\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("echo nach\r\nnach\r\n"), std::string::npos) << r.output;
}

// /B on a terminal: the terminal keeps its own mode (its line discipline
// edits and echoes, and its output turns LF into CR LF), and Ctrl-C from it
// is still a break.
TEST_F(Streams, OnATerminalCtrlCIsStillABreak) {
    a_.Write("WAIT.COM", AsmProgram("CCP_WAIT"));
    PtySession s(ORVELL_BINARY, {"/B"}, a_.Path(), CleanEnvironment(a_.Path()));
    ASSERT_TRUE(s.Expect("(A:\\)")) << s.Output();
    s.Type("wait\r");
    ASSERT_TRUE(s.Expect("warte")) << s.Output();
    s.Type("\x03");
    ASSERT_TRUE(s.Expect("^C")) << s.Output();
    ASSERT_TRUE(s.Expect("(A:\\)")) << s.Output();
    s.Type("exit\r");
    EXPECT_EQ(s.Wait(10s), 2) << s.Output();   // EXIT alone: the break's status
}

}  // namespace
}  // namespace orvell::test
