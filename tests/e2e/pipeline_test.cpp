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

}  // namespace
}  // namespace orvell::test
