// orvell in a hostile environment: what the parent leaves (signal
// dispositions, blocked signals, a file size limit, type-ahead), a terminal
// that stops, continues or goes away, and programs that are stopped in the
// debugger or sleep through a Ctrl-C.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/orvell_session.h"

namespace orvell::test {
namespace {

using namespace std::chrono_literals;

using Hostile = OrvellTest;

// The parent blocks every signal, ignores SIGINT and SIGCHLD, leaves SIGXFSZ
// at its default and sets a file size limit: orvell still takes Ctrl-C, and
// a copy past the limit is reported instead of ending orvell.
TEST_F(Hostile, DispositionsAreSetWhateverTheParentLeft) {
    drive.Write("BIG.TXT", std::string(100000, 'b'));
    Install("WAIT.COM", "CCP_WAIT");
    ChildSetup setup;
    setup.beforeExec = [] {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_SETMASK, &all, nullptr);
        signal(SIGINT, SIG_IGN);
        signal(SIGCHLD, SIG_IGN);
        signal(SIGXFSZ, SIG_DFL);
        SetFileSizeLimit(8192);
    };
    auto s = Start({}, setup);
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    s->Type("copy big.txt copy.txt\r");
    ASSERT_TRUE(s->Expect("SYS0112")) << s->Output();
    ASSERT_TRUE(s->Expect("0 Datei(en) kopiert\r\n")) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    EXPECT_EQ(SizeOf("COPY.TXT"), -1);
    EXPECT_EQ(SizeOf("BIG.TXT"), 100000);
    s->Type("wait\r");
    ASSERT_TRUE(s->Expect("warte\r\n")) << s->Output();
    s->Type("\x03");
    ASSERT_TRUE(s->Expect("^C\r\n", 5s)) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

// A program's write past the size limit fails with the BDOS failure code,
// also for the record that fits only in part; every record written before
// it is on disk.
TEST_F(Hostile, ProgramWritePastTheSizeLimitFails) {
    struct Case {
        rlim_t limit;
        size_t records;   // the writes that return success
    } cases[] = {{4096, 32}, {4000, 31}};
    Install("WRITER.COM", "HOST_WRITER");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        auto s = Start({}, FileSizeLimitSetup(c.limit));
        ASSERT_TRUE(s->Expect(Prompt));
        s->Type("writer\r");
        ASSERT_TRUE(s->Expect("voll FF")) << s->Output();
        ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
        std::string out = s->Output();
        size_t from = out.find("writer");
        size_t dots = std::count(out.begin() + long(from), out.end(), '.');
        EXPECT_EQ(dots, c.records) << out;
        const std::string written = drive.Read("OUT.DAT");
        ASSERT_GE(written.size(), c.records * 128);
        for (size_t record = 0; record < c.records; ++record) {
            EXPECT_EQ(size_t(uint8_t(written[record * 128])), record) << record;
        }
        s->Type("exit\r");
        EXPECT_EQ(s->Wait(), 1);
    }
}

TEST_F(Hostile, QuitInTheDebuggerClosesTheProgramsFiles) {
    Install("HOLD.COM", "HOST_HOLD");
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        s->Type("hold\r");
        ASSERT_TRUE(s->Expect(DebuggerPrompt)) << s->Output();
        s->Type("q\r");
        ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
        s->Type("type held.dat\r");
        ASSERT_TRUE(s->Expect("gehalten\r\n")) << s->Output();
        ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
        EXPECT_EQ(s->Output().find("SYS0032"), std::string::npos);
        EXPECT_EQ(s->Output().find("kein Platz"), std::string::npos);
    }
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

// The extension call sleeps 60 s; Ctrl-C ends it at once.
TEST_F(Hostile, CtrlCEndsTheExtensionSleep) {
    struct Case {
        const char* setting;
        const char* value;
        std::string after;   // what follows the break
    } cases[] = {
        {"BREAK", "ON", "^C\r\n"},
        {"DEBUG", "ON", DebuggerPrompt},
        {"BREAK", "OFF", "^C\r\n"},   // taken at the next console call
    };
    Install("SLEEP.COM", "HOST_SLEEP");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + "=" + c.value);
        auto s = Start({{c.setting, c.value}});
        ASSERT_TRUE(s->Expect(Prompt));
        s->Type("sleep\r");
        const bool debug = std::string(c.setting) == "DEBUG";
        if (debug) {   // DEBUG ON starts the program in the debugger
            ASSERT_TRUE(s->Expect(DebuggerPrompt)) << s->Output();
            s->Type("g\r");
        }
        ASSERT_TRUE(s->Expect("schlafe\r\n")) << s->Output();
        s->Drain(100ms);
        s->Type("\x03");
        ASSERT_TRUE(s->Expect(c.after, 5s)) << s->Output();
        EXPECT_EQ(s->Output().find("wach"), std::string::npos) << s->Output();
        if (debug) s->Type("q\r");
        ASSERT_TRUE(s->Expect(Prompt, 5s)) << s->Output();
        s->Type("exit\r");
        EXPECT_EQ(s->Wait(), 1);
    }
}

// The window is closed while SIGHUP is ignored (nohup): a program that only
// writes ends orvell at its next write, as the end of input does.
TEST_F(Hostile, AWriteToATerminalThatIsGoneEndsOrvell) {
    Install("CHATTER.COM", "HOST_CHATTER");
    ChildSetup setup;
    setup.beforeExec = [] { signal(SIGHUP, SIG_IGN); };
    auto s = Start({}, setup);
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("chatter\r");
    ASSERT_TRUE(s->Expect("....")) << s->Output();
    s->CloseTerminal();
    EXPECT_EQ(s->Wait(5s), 1);
}

TEST_F(Hostile, BatchRunningWhenTheTerminalGoesEndsOrvell) {
    drive.Write("SELF.SUB", "echo rund\r\nself\r\n");
    ChildSetup setup;
    setup.beforeExec = [] { signal(SIGHUP, SIG_IGN); };
    auto s = Start({}, setup);
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("self\r");
    ASSERT_TRUE(s->Expect("rund")) << s->Output();
    s->CloseTerminal();
    EXPECT_EQ(s->Wait(5s), 1);
}

TEST_F(Hostile, ShellChildThatStopsIsContinued) {
    auto s = Start({{"COMSPEC", "/bin/sh"}});
    ASSERT_TRUE(s->Expect(Prompt));
    s->Type("shell kill -STOP $$; echo zurueck\r");
    ASSERT_TRUE(s->Expect("zurueck", 5s)) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

// Stopped and continued by a shell that put its own mode on the terminal
// meanwhile: the next command line still ends with Enter.
TEST_F(Hostile, RawModeComesBackAfterStopAndContinue) {
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    int slave = s->OpenSlave();
    ASSERT_GE(slave, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    ASSERT_FALSE(raw.c_lflag & ICANON);
    s->Signal(SIGSTOP);
    ASSERT_TRUE(s->WaitStopped());
    termios cooked = raw;
    cooked.c_lflag |= ICANON | ECHO;
    cooked.c_iflag |= ICRNL;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &cooked), 0);
    s->Signal(SIGCONT);
    // Typed only once raw mode is back: typed before, Enter would become LF.
    termios now{};
    for (int i = 0; i < 500 && tcgetattr(slave, &now) == 0 && (now.c_lflag & ICANON); ++i) s->Drain(10ms);
    EXPECT_FALSE(now.c_lflag & ICANON) << "raw mode again after SIGCONT";
    s->Type("echo eins\r");
    EXPECT_TRUE(s->Expect("echo eins\r\neins\r\n", 5s)) << s->Output();
    EXPECT_TRUE(s->Expect(Prompt)) << s->Output();
    close(slave);
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

// Typed with Enter before orvell set raw mode: two command lines, not one
// line "echo eins^Jecho zwei".
TEST_F(Hostile, TypeAheadWithEnterGivesSeparateLines) {
    ChildSetup setup;
    setup.typeAhead = "echo eins\recho zwei\r";
    auto s = Start({}, setup);
    ASSERT_TRUE(s->Expect("echo eins\r\neins\r\n")) << s->Output();
    ASSERT_TRUE(s->Expect("echo zwei\r\nzwei\r\n")) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

}  // namespace
}  // namespace orvell::test
