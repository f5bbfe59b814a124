// Signals from outside, under a pseudo-terminal: the ones that end orvell
// while a program writes a file, SIGWINCH in every state, and SIGPIPE when
// the terminal is gone.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/orvell_session.h"

namespace orvell::test {
namespace {

using namespace std::chrono_literals;
using EnvironmentSignals = OrvellTest;

// The terminal's mode, read on the slave side.
bool ModeOf(const PtySession& s, termios& mode) {
    int slave = s.OpenSlave();
    if (slave < 0) return false;
    bool ok = tcgetattr(slave, &mode) == 0;
    close(slave);
    return ok;
}

// The mode of a new pseudo-terminal, as orvell's is before it starts: read
// from a pty of its own, since orvell may have set raw mode by the time the
// test looks at its terminal.
bool FreshPtyMode(termios& mode) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    bool ok = tcgetattr(slave, &mode) == 0;
    close(slave);
    close(master);
    return ok;
}

// WRITER.COM writes record n (its number in every byte pair) and shows "."
// after each write that returned; the signal comes in the middle.
TEST_F(EnvironmentSignals, EndingSignalsWhileAProgramWritesRestoreTheTerminalAndKeepTheRecords) {
    Install("WRITER.COM", "HOST_WRITER");
    for (int sig : {SIGHUP, SIGTERM, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        drive.Write("OUT.DAT", "");
        ChildSetup setup;
        setup.beforeExec = [] {
            rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
        };
        auto s = Start({}, setup);
        termios before{};
        ASSERT_TRUE(FreshPtyMode(before));
        ASSERT_TRUE(s->Expect(Prompt));
        termios raw{};
        ASSERT_TRUE(ModeOf(*s, raw));
        ASSERT_FALSE(raw.c_lflag & ICANON);
        s->Type("writer\r");
        ASSERT_TRUE(s->Expect("....")) << s->Output();
        s->Signal(sig);
        EXPECT_EQ(s->Wait(), 128 + sig);
        termios after{};
        ASSERT_TRUE(ModeOf(*s, after));
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);

        const std::string out = s->Output();
        const size_t dots = size_t(std::count(out.begin() + long(out.find("writer")), out.end(), '.'));
        const std::string data = drive.Read("OUT.DAT");
        EXPECT_GE(data.size(), dots * 128) << "a record whose write returned is missing";
        for (size_t n = 0; n < data.size() / 128; ++n) {
            for (size_t i = 0; i < 128; i += 2) {
                ASSERT_EQ(uint8_t(data[n * 128 + i]), uint8_t(n)) << "record " << n;
                ASSERT_EQ(uint8_t(data[n * 128 + i + 1]), uint8_t(n >> 8)) << "record " << n;
            }
        }
    }
}

// SIGWINCH (a window resized) in each state changes nothing: no output, and
// what comes next works as without it.
TEST_F(EnvironmentSignals, WindowChangesInEveryStateChangeNothing) {
    Install("WAIT.COM", "BDOS_WAIT");
    Install("SPIN.COM", "CCP_SPIN");
    Install("HOLD.COM", "HOST_HOLD");
    struct Case {
        const char* state;
        std::map<std::string, std::string> env;
        std::string enter;      // typed to reach the state
        std::string reached;    // shown when it is reached
        std::string leave;      // typed after the signals
        std::string expected;   // shown then
    } cases[] = {
        {"prompt", {}, "", "", "echo eins\r", "echo eins\r\neins\r\n"},
        {"line editing", {}, "echo zw", "echo zw", "ei\r", "ei\r\nzwei\r\n"},
        {"program waiting for a key", {}, "wait\r", "S", "k", "kX"},
        {"program computing", {{"BREAK", "ON"}}, "spin\r", "rechne\r\n", "\x03", "^C\r\n"},
        {"debugger prompt", {}, "hold\r", DebuggerPrompt, "q\r", ""},
        {"shell child", {{"COMSPEC", "/bin/sh"}}, "shell read x; echo got $x\r", "", "dies\r", "got dies"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        auto s = Start(c.env);
        ASSERT_TRUE(s->Expect(Prompt));
        s->Type(c.enter);
        ASSERT_TRUE(s->Expect(c.reached)) << s->Output();
        s->Drain(100ms);
        const size_t before = s->Output().size();
        for (int i = 0; i < 5; ++i) {
            s->Signal(SIGWINCH);
            s->Drain(20ms);
        }
        s->Drain(100ms);
        EXPECT_EQ(s->Output().substr(before), "") << "output after SIGWINCH";
        s->Type(c.leave);
        EXPECT_TRUE(s->Expect(c.expected, 5s)) << s->Output();
        EXPECT_TRUE(s->Expect(Prompt, 5s)) << s->Output();
        Exit(*s);
    }
}

// The terminal is closed and SIGPIPE comes on top: orvell ends as at the
// end of input, with status 1, at the prompt and while a program writes.
TEST_F(EnvironmentSignals, SigpipeOnAClosedTerminalEndsCleanly) {
    Install("CHATTER.COM", "HOST_CHATTER");
    struct Case {
        const char* state;
        std::string enter;
        std::string reached;
    } cases[] = {
        {"prompt", "", ""},
        {"program writing", "chatter\r", "...."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ChildSetup setup;
        setup.beforeExec = [] { signal(SIGHUP, SIG_IGN); };
        auto s = Start({}, setup);
        ASSERT_TRUE(s->Expect(Prompt));
        s->Type(c.enter);
        ASSERT_TRUE(s->Expect(c.reached)) << s->Output();
        s->CloseTerminal();
        s->Signal(SIGPIPE);
        EXPECT_EQ(s->Wait(5s), 1);
    }
}

}  // namespace
}  // namespace orvell::test
