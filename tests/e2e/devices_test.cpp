// The printer, punch and reader as host files, through the binary with /B:
// PIP's LST:, PUN: and RDR:, an assembler listing sent to the printer, a
// path that cannot be used, and the printer as a host command.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/e2e/orvell_session.h"
#include "tests/support/stream_run.h"

namespace orvell::test {
namespace {

const std::string Text = "Hello printer\r\nline two\r\n";
// Programs that print, and one between them that does not. (From a batch
// file, not standard input: PIP stops printing when it finds a key.)
const std::string Job = "pip lst:=report.txt\r\npip y.txt=report.txt\r\npip lst:=report.txt\r\necho weiter\r\n";

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class Devices : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CorpusAvailable()) GTEST_SKIP() << "no corpus";
        a_.Write("PIP.COM", ReadFileBytes(CorpusPath("cpm22/PIP.COM")));
        a_.Write("REPORT.TXT", Text + "\x1a");
    }
    StreamResult Run(std::vector<std::string> args, const std::map<std::string, std::string>& settings,
                     std::string input = "") const {
        StreamRun run;
        run.args = std::move(args);
        run.cwd = a_.Path();
        run.env = DefaultEnvironment(a_.Path(), {"NO_COLOR", "LIST", "PUNCH", "READER"});
        for (const auto& [name, value] : settings) run.env[name] = value;
        run.input = std::move(input);
        return RunWithStreams(ORVELL_BINARY, run);
    }
    TempDir a_;
    TempDir host_;   // where the device files are, outside the drive
};

// Relative paths are the host's, from the directory ORVELL started in.
TEST_F(Devices, PipCopiesToThePrinterAndPunchAndFromTheReader) {
    host_.Write("rdr.in", "from the reader\r\n");
    struct Case {
        const char* variable;
        std::string path;
        const char* command;
        std::string file;       // what the command leaves: the device file or, for the reader, X.TXT
        std::string expected;   // its start
    };
    const Case cases[] = {
        {"LIST", host_.Join("lst.out"), "LST:=REPORT.TXT", host_.Join("lst.out"), Text},
        {"LIST", "lst.rel", "LST:=REPORT.TXT", a_.Join("lst.rel"), Text},
        // PIP leads and trails the punched tape with 40 NULs and ends text with Ctrl-Z.
        {"PUNCH", host_.Join("pun.out"), "PUN:=REPORT.TXT", host_.Join("pun.out"),
         std::string(40, '\0') + Text + "\x1a" + std::string(40, '\0')},
        {"READER", host_.Join("rdr.in"), "X.TXT=RDR:", a_.Join("X.TXT"), "from the reader\r\n\x1a"},
    };
    for (const Case& c : cases) {
        StreamResult r = Run({"/B", "/C", "PIP", c.command}, {{c.variable, c.path}});
        EXPECT_EQ(r.status, 0) << c.command << r.output;
        EXPECT_EQ(r.output.find("SYS"), std::string::npos) << r.output;
        const std::string got = ReadFileBytes(c.file);
        if (c.variable == std::string("READER"))
            EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.command;
        else
            EXPECT_EQ(got, c.expected) << c.command;
    }
    // A second printout is appended to the first.
    Run({"/B", "/C", "PIP", "LST:=REPORT.TXT"}, {{"LIST", host_.Join("lst.out")}});
    EXPECT_EQ(ReadFileBytes(host_.Join("lst.out")), Text + Text);
}

TEST_F(Devices, AnAssemblyListingSentToThePrinterLandsInTheFile) {
    a_.Write("ASM.COM", ReadFileBytes(CorpusPath("cpm22/ASM.COM")));
    a_.Write("DUMP.ASM", ReadFileBytes(CorpusPath("cpm22/DUMP.ASM")));
    // PIP stops printing at a key, so it runs with no input waiting.
    StreamResult r = Run({"/B", "/C", "ASM", "DUMP"}, {{"LIST", host_.Join("listing")}});
    EXPECT_EQ(r.status, 0) << r.output;
    r = Run({"/B", "/C", "PIP", "LST:=DUMP.PRN"}, {{"LIST", host_.Join("listing")}});
    EXPECT_EQ(r.status, 0) << r.output;
    std::string listing = a_.Read("DUMP.PRN");
    listing.resize(listing.find('\x1a') == std::string::npos ? listing.size() : listing.find('\x1a'));
    ASSERT_GT(listing.size(), 1000u);
    EXPECT_EQ(ReadFileBytes(host_.Join("listing")), listing);

    // MAC prints the listing itself with $PP: paged, TABs expanded, none of
    // it on the console.
    a_.Write("MAC.COM", ReadFileBytes(CorpusPath("programs/MAC.COM")));
    r = Run({"/B", "/C", "MAC", "DUMP", "$PP"}, {{"LIST", host_.Join("mac")}});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("END OF ASSEMBLY"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("FILE DUMP PROGRAM"), std::string::npos) << r.output;
    const std::string printed = ReadFileBytes(host_.Join("mac"));
    EXPECT_GT(printed.size(), listing.size());
    for (const char* line : {"\f                ;       FILE DUMP PROGRAM, READS AN INPUT FILE AND PRINTS IN HEX\r\n",
                             "\r\n 0100 210000            LXI     H,0\r\n", "\r\n 0257                   END\r\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line;
}

// The message once per program; PIP goes on and ends normally, and so
// does the session.
TEST_F(Devices, APrinterFileThatCannotBeOpenedGivesOneMessagePerProgram) {
    const std::string bad = host_.Join("no/such/dir/lst");
    a_.Write("JOB.SUB", Job);
    StreamResult r = Run({"/B", "/C", "JOB"}, {{"LIST", bad}});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Occurrences(r.output, "SYS0002: "), 2u) << r.output;
    EXPECT_EQ(Occurrences(r.output, "(LIST=" + bad + ")\r\n"), 2u) << r.output;
    EXPECT_NE(r.output.find("\r\nweiter\r\n"), std::string::npos) << r.output;
    EXPECT_EQ(a_.Read("Y.TXT").substr(0, Text.size()), Text) << "the program went on";
}

// "|command": started once for each program that prints, its output on
// ORVELL's, all of it before the next prompt. One that stops reading gives
// one message, and ORVELL goes on.
TEST_F(Devices, ThePrinterAsACommandRunsOncePerProgramBeforeTheNextPrompt) {
    a_.Write("JOB.SUB", Job);
    StreamResult r = Run({"/B", "/C", "JOB"}, {{"LIST", "|tr a-z A-Z; echo ENDE"}});
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string printed = "HELLO PRINTER\r\nLINE TWO\r\nENDE\n";
    EXPECT_EQ(Occurrences(r.output, printed), 2u) << r.output;
    EXPECT_EQ(Occurrences(r.output, "ENDE"), 2u) << "not for the program that did not print: " << r.output;
    EXPECT_LT(r.output.find(printed), r.output.find("pip y.txt=report.txt")) << r.output;
    EXPECT_LT(r.output.rfind(printed), r.output.find("echo weiter")) << r.output;

    // More than a pipe holds, to a command that reads nothing.
    a_.Write("BIG.TXT", std::string(200000, 'x') + "\x1a");
    a_.Write("JOB.SUB", "pip lst:=big.txt\r\necho weiter\r\n");
    r = Run({"/B", "/C", "JOB"}, {{"LIST", "|exit 0"}});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Occurrences(r.output, "SYS"), 1u) << r.output;
    EXPECT_NE(r.output.find("(LIST=|exit 0)\r\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\r\nweiter\r\n"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace orvell::test
