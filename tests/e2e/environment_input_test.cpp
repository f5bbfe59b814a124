// Input of any length and content, under a pseudo-terminal: command lines
// and batch lines with control bytes, invalid UTF-8 and 10,000 characters,
// a batch file that starts itself, .COM files of every awkward size, and the
// debugger's commands on garbage and huge counts.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/orvell_session.h"

namespace orvell::test {
namespace {

using namespace std::chrono_literals;
using EnvironmentInput = OrvellTest;

std::string ControlBytes() {
    std::string bytes;
    for (int c = 1; c < 0x20; ++c)
        if (c != '\r' && c != 0x03) bytes += char(c);
    return bytes + "\x7f";
}

const std::string InvalidUtf8 = "\xff\xfe\xc3\x28\xa0\xa1\xe2\x82\xf8\x88\x80\x80\x80\xc0\xaf";

// After each line: back at the prompt, and orvell still does what it is told.
TEST_F(EnvironmentInput, CommandLinesOfAnyLengthAndContent) {
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {
        {"10,000 characters", std::string(10000, 'a')},
        {"a 10,000-character ECHO", "echo " + std::string(10000, 'e')},
        {"control bytes", ControlBytes()},
        {"ECHO of control bytes", "echo " + ControlBytes()},
        {"invalid UTF-8", InvalidUtf8},
        {"ECHO of invalid UTF-8", "echo " + InvalidUtf8},
        {"a NUL", std::string("echo a\0b", 8)},
        {"only blanks and tabs", "  \t \t  "},
        {"drive, path and wildcards", "q:\\..\\..\\*.*?\\<>|\"'"},
    };
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s->Type(c.line + "\r");
        ASSERT_TRUE(s->Expect(Prompt, 5s)) << s->Recent();
        s->Type("echo noch da\r");
        ASSERT_TRUE(s->Expect("echo noch da\r\nnoch da\r\n", 5s)) << s->Recent();
        ASSERT_TRUE(s->Expect(Prompt, 5s));
    }
    Exit(*s);
}

TEST_F(EnvironmentInput, BatchLinesOfAnyLengthAndContent) {
    const std::string lines[] = {
        "echo " + std::string(10000, 'x'),
        std::string(10000, 'y'),
        "echo " + ControlBytes(),
        "echo " + InvalidUtf8,
        InvalidUtf8,
        std::string("echo vor\0nach", 13),
        "echo %1 %9 %% %",
        "",
        "echo ende",
    };
    std::string batch;
    for (const std::string& line : lines) batch += line + "\r\n";
    drive.Write("WILD.SUB", batch);
    drive.Write("NOEND.SUB", "echo ohne zeilenende");
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("wild eins\r");
    ASSERT_TRUE(s->Expect("ende\r\n", 5s)) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt, 5s)) << s->Output();
    s->Type("noend\r");
    ASSERT_TRUE(s->Expect("ohne zeilenende\r\n", 5s)) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt, 5s)) << s->Output();
    Exit(*s);
}

// A batch file that starts itself goes round without end (each start
// replaces the running batch file); Ctrl-C asks and ends it.
TEST_F(EnvironmentInput, BatchFileThatStartsItself) {
    drive.Write("SELF.SUB", "echo rund\r\nself\r\n");
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("self\r");
    for (int round = 0; round < 200; ++round) ASSERT_TRUE(s->Expect("rund\r\n", 5s)) << round;
    s->Type("\x03");
    ASSERT_TRUE(s->Expect("(J/N)? ", 5s)) << s->Recent();
    s->Type("j\r");
    ASSERT_TRUE(s->Expect(Prompt, 5s));
    s->Drain(200ms);
    s->Type("echo still\r");
    ASSERT_TRUE(s->Expect("echo still\r\nstill\r\n", 5s)) << s->Recent();
    Exit(*s);
}

TEST_F(EnvironmentInput, ProgramFilesOfEveryAwkwardSize) {
    const std::string endAtOnce = "\xc3\x00\x00";   // JMP 0000h
    auto program = [&](size_t size) {
        std::string bytes(size, '\0');
        bytes.replace(0, std::min(size, endAtOnce.size()), endAtOnce.substr(0, std::min(size, endAtOnce.size())));
        return bytes;
    };
    struct Case {
        const char* name;
        size_t size;
        bool runs;
    } cases[] = {
        {"EMPTY", 0, true},
        {"MAX", 64768, true},          // up to the resident image at FE00h
        {"OVER", 64769, false},
        {"FF00", 65280, false},        // up to the BIOS page
        {"FULL", 65536, false},
        {"HUGE", 1 << 20, false},
    };
    Install("HELLO.COM", "CCP_HELLO");
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive.Write(std::string(c.name) + ".COM", program(c.size));
        size_t from = s->Output().size();
        s->Type(std::string(c.name) + "\r");
        ASSERT_TRUE(s->Expect(Prompt, 5s)) << s->Output().substr(from);
        std::string shown = s->Output().substr(from);
        const bool refused = shown.find("Programm zu gro") != std::string::npos;
        EXPECT_EQ(refused, !c.runs) << shown;
        // The resident image is intact: a program still runs.
        s->Type("hello\r");
        ASSERT_TRUE(s->Expect("Hallo von CP/M\r\n", 5s)) << s->Recent();
        ASSERT_TRUE(s->Expect(Prompt, 5s));
    }
    Exit(*s);
}

// Every debugger command on garbage, huge counts and over the ends of
// memory: an error or a result, and the debugger prompt again.
TEST_F(EnvironmentInput, DebuggerCommandsOnGarbageAndHugeCounts) {
    Install("HOLD.COM", "HOST_HOLD");
    const std::vector<std::string> lines = {
        "d zz", "d 0 l fffffffff", "d ffff l ffff", "d ffff fffe", "d 10000",
        "l ", "l qq", "l fff0 l ffff", "l 0 l 123456789",
        "e 0 'offen", "e ffff 1 2 3 4 5 6 7 8", "e 0 zz yy", "e 100000 1",
        "s 0 l ffff 'x'", "s ffff ffff 1 2 3", "s 0 l 0 1", "s",
        "bp zz", "bp 123456", "bp 200", "bp 200", "bp 201", "bp 202", "bp 203", "bp 204", "bp 205", "bp 206",
        "bp 207", "bp 208", "bp 209", "bp 20a", "bp 20b", "bp 20c", "bp 20d", "bp 20e", "bp 20f", "bp 210",
        "bl x", "bl", "bc 99", "bc ffffffff", "bd zz", "be 1000", "bx", "b", "bc 0",
        "r zz", "rpc=", "rpc 123456", "rf xyz", "rsp = ffff ffff", "ra=1ff", "r",
        "t ffffffff", "t 123456789", "p 99999", "p zz", "t 0", "o ffffffff", "o zz",
        "g garbage", "h junk", "? junk", "q junk",
        std::string(10000, 'd'), ControlBytes(), InvalidUtf8,
        "m 0 l ffff 1", "m ffff ffff 0", "m 0 l 123456 1",
        "f 0 l ffff 'x'", "f ffff ffff 1 2 3", "f 0 l 0 1", "f",
    };
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("hold\r");
    ASSERT_TRUE(s->Expect(DebuggerPrompt)) << s->Output();
    for (const std::string& line : lines) {
        SCOPED_TRACE(line.substr(0, 40));
        s->Type(line + "\r");
        ASSERT_TRUE(s->Expect(DebuggerPrompt, 5s)) << s->Recent();
    }
    // E without bytes asks byte by byte; garbage asks again, "." ends.
    s->Type("e fff0\r");
    for (const char* answer : {"zz", "1ff", "", "12 34", "\xff\xfe", "7"}) {
        ASSERT_TRUE(s->Expect(":", 5s)) << s->Recent();
        s->Type(std::string(answer) + "\r");
    }
    s->Type(".\r");
    ASSERT_TRUE(s->Expect(DebuggerPrompt, 5s)) << s->Recent();
    s->Type("q\r");
    ASSERT_TRUE(s->Expect(Prompt, 5s)) << s->Recent();
    s->Type("echo weiter\r");
    ASSERT_TRUE(s->Expect("echo weiter\r\nweiter\r\n", 5s)) << s->Recent();
    Exit(*s);
}

}  // namespace
}  // namespace orvell::test
