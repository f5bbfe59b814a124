// orvell without a terminal: --help and --version, the refusal of redirected
// streams without /B, and /B with files and pipes as standard streams.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/stream_run.h"

namespace orvell::test {
namespace {

using namespace std::chrono_literals;

// Drives only A: (the temporary directory), no settings from the test's environment.
std::map<std::string, std::string> CleanEnvironment(const std::string& driveA) {
    std::map<std::string, std::string> env;
    for (char letter = 'B'; letter <= 'Z'; ++letter) env[std::string("ORVELL_DRIVE_") + letter] = "";
    env["ORVELL_DRIVE_A"] = driveA;
    for (const char* v : {"CCP-PROMPT", "DEB-PROMPT", "DEBUG", "BREAK", "ASCII_SIZE", "NO_COLOR"}) env[v] = "";
    env["TERM"] = "xterm-256color";   // colours would be used on a terminal
    return env;
}

class Streams : public ::testing::Test {
protected:
    StreamResult Run(std::vector<std::string> args, std::string input = "") {
        StreamRun run;
        run.args = std::move(args);
        run.cwd = a_.Path();
        run.env = CleanEnvironment(a_.Path());
        run.input = std::move(input);
        return RunWithStreams(ORVELL_BINARY, run);
    }
    TempDir a_;
};

// ---- --help and --version -------------------------------------------------------------------

TEST_F(Streams, HelpAndVersionAnswerOnStandardOutputWithStatusZero) {
    for (const char* option : {"--help", "-h", "/?"}) {
        StreamResult r = Run({option});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.output.rfind("Aufruf: orvell", 0), 0u) << option << ": " << r.output;
        for (const char* item : {"/K", "/C", "/B", "ORVELL_DRIVE_A", "CCP-PROMPT", "DEB-PROMPT", "DEBUG", "BREAK",
                                 "ASCII_SIZE", "COMSPEC", "man orvell"})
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
        EXPECT_EQ(r.errors, "Programm unterst\xc3\xbctzt keine Umleitung von\r\nStandard Input / Output !\r\n");
    }
}

}  // namespace
}  // namespace orvell::test
