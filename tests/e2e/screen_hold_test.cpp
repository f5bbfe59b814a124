// Screens and keys through the binary under a pseudo-terminal, looked at
// through a model of the terminal: KEYS=ANSI as a program reads it, the
// reset a program owes when it ends, and the 24-line screen of ADM3A, VT52
// and VT100 programs in a larger window.
#include <signal.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/orvell_session.h"
#include "tests/support/screen_model.h"

namespace orvell::test {
namespace {

using namespace std::chrono_literals;

const std::string Reset = "\x1b" "7\x1b[r\x1b" "8\x1b[0m\x1b[4l\x1b[?25h";
const std::string HoldRegion = "\x1b[1;24r";
const std::string HoldRegionText = "\x1b" "7\x1b[1;24r\x1b" "8";

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class Screens : public OrvellTest {
protected:
    std::unique_ptr<PtySession> StartIn(unsigned short rows, unsigned short columns,
                                        std::map<std::string, std::string> settings) {
        ChildSetup setup;
        setup.rows = rows;
        setup.columns = columns;
        settings.emplace("TERMINAL", "");
        settings.emplace("KEYS", "");
        settings.emplace("CPU", "");
        return Start(settings, setup);
    }
};

// ---- KEYS=ANSI -----------------------------------------------------------

struct KeyCase {
    const char* name;
    std::string typed;   // what the host terminal sends
    std::string read;    // what the program reads, as [hh]
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class AnsiKeys : public Screens, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(AnsiKeys, TheProgramReadsTheVt100Sequence) {
    const KeyCase& c = GetParam();
    Install("KEYS.COM", "KEYS_PRINT");
    auto s = StartIn(25, 80, {{"KEYS", "ANSI"}});
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    s->Type("keys\r");
    ASSERT_TRUE(s->Expect("K:")) << s->Output();
    s->Type(c.typed);
    ASSERT_TRUE(s->Expect("\r\nK:")) << s->Output();
    const std::string& out = s->Output();
    const size_t end = out.rfind("\r\nK:");
    const size_t start = out.rfind("K:", end - 1) + 2;
    EXPECT_EQ(out.substr(start, end - start), c.read);
    s->Type(".");
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    Exit(*s);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AnsiKeys,
    ::testing::Values(
        KeyCase{"Up", "\x1b[A", "[1B][5B][41]"},
        KeyCase{"UpApplicationMode", "\x1bOA", "[1B][5B][41]"},
        KeyCase{"Down", "\x1b[B", "[1B][5B][42]"},
        KeyCase{"Right", "\x1bOC", "[1B][5B][43]"},
        KeyCase{"CtrlLeft", "\x1b[1;5D", "[1B][5B][44]"},
        KeyCase{"Home", "\x1b[1~", "[1B][5B][48]"},
        KeyCase{"End", "\x1bOF", "[1B][5B][46]"},
        KeyCase{"Insert", "\x1b[2~", "[1B][5B][32][7E]"},
        KeyCase{"Delete", "\x1b[3~", "[1B][5B][33][7E]"},
        KeyCase{"PageUp", "\x1b[5~", "[1B][5B][35][7E]"},
        KeyCase{"PageDown", "\x1b[6~", "[1B][5B][36][7E]"},
        KeyCase{"F1", "\x1bOP", "[1B][4F][50]"},
        KeyCase{"F1LinuxConsole", "\x1b[[A", "[1B][4F][50]"},
        KeyCase{"F4", "\x1b[14~", "[1B][4F][53]"},
        KeyCase{"F5", "\x1b[15~", "[1B][5B][31][35][7E]"},
        KeyCase{"F12", "\x1b[24~", "[1B][5B][32][34][7E]"},
        KeyCase{"Backspace", "\x7f", "[08]"},
        KeyCase{"Letter", "a", "[61]"},
        KeyCase{"CtrlG", "\x07", "[07]"}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// ---- the reset at a program's end ----------------------------------------

struct EndCase {
    const char* name;
    const char* terminal;
    char mode;   // '1' ESC @, '2' ESC p, '3' ESC C 4, '4' ESC B 3
    char end;    // W, R, Z, K (then Ctrl-C), H (then the debugger's Q)
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ProgramEnds : public Screens, public ::testing::WithParamInterface<EndCase> {};

// What the mode of the case looks like on the model.
bool ModeOn(const ScreenModel& m, char mode) {
    switch (mode) {
    case '1': return m.InsertMode();
    case '2':
    case '4': return !m.AttributesOff();
    case '3': return !m.CursorVisible();
    default: return false;
    }
}

TEST_P(ProgramEnds, OneResetFollowsAndTheTerminalIsAsItWas) {
    const EndCase& c = GetParam();
    Install("MODES.COM", "SCREEN_MODES");
    auto s = StartIn(30, 100, {{"TERMINAL", c.terminal}});
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    const size_t before = s->Output().size();
    s->Type(std::string("modes ") + c.mode + c.end + "\r");
    ASSERT_TRUE(s->Expect("X")) << s->Output();
    if (c.end == 'K') {
        s->Type("\x03");
        ASSERT_TRUE(s->Expect("^C")) << s->Output();
    }
    if (c.end == 'H') {
        ASSERT_TRUE(s->Expect(DebuggerPrompt)) << s->Output();
        s->Type("q\r");
    }
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    const std::string run = s->Output().substr(before);
    const size_t mark = run.find('X');
    ASSERT_NE(mark, std::string::npos);
    EXPECT_EQ(Count(run, Reset), 1u) << testing::PrintToString(run);
    EXPECT_EQ(run.find(Reset), mark + 1) << "the reset comes right after the program's output: "
                                         << testing::PrintToString(run);
    // On the model: the mode was on while the program ran, off at the prompt.
    ScreenModel screen(30, 100);
    screen.Feed(s->Output().substr(0, before + mark + 1));
    EXPECT_TRUE(ModeOn(screen, c.mode)) << "the program's mode did not show";
    screen.Feed(s->Output().substr(before + mark + 1));
    EXPECT_TRUE(screen.AttributesOff());
    EXPECT_FALSE(screen.InsertMode());
    EXPECT_TRUE(screen.CursorVisible());
    EXPECT_TRUE(screen.WholeWindowScrolls());
    Exit(*s);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ProgramEnds,
    ::testing::Values(
        // The four cases of a hostile program, each ending by warm boot.
        EndCase{"Vt52InsertMode", "VT52", '1', 'W'}, EndCase{"Vt52Reverse", "VT52", '2', 'W'},
        EndCase{"Adm3aCursorOff", "ADM3A", '3', 'W'}, EndCase{"Adm3aUnderline", "ADM3A", '4', 'W'},
        // Every way a program ends.
        EndCase{"Return", "VT52", '2', 'R'}, EndCase{"FunctionZero", "ADM3A", '3', 'Z'},
        EndCase{"Break", "VT52", '1', 'K'}, EndCase{"DebuggerQuit", "ADM3A", '4', 'H'}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(Screens, AProgramWithoutEscapeGetsNothing) {
    Install("MODES.COM", "SCREEN_MODES");
    for (const char* terminal : {"ANSI", "ADM3A", "VT52", "VT100"}) {
        auto s = StartIn(40, 100, {{"TERMINAL", terminal}});
        ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
        s->Type("modes 0W\r");
        ASSERT_TRUE(s->Expect("modes 0W\r\n")) << s->Output();
        ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
        const std::string run = s->Output().substr(s->Output().rfind("modes 0W\r\n") + 10);
        EXPECT_EQ(run.substr(0, run.find(Prompt)), "X\r\n") << terminal;
        Exit(*s);
    }
}

// TERMINAL=ANSI: the program's own sequences pass, the reset follows them.
TEST_F(Screens, AnAnsiProgramsReverseVideoIsResetAndItsScreenNotHeld) {
    Install("FRAME.COM", "SCREEN_FRAME");
    auto s = StartIn(40, 100, {{"KEYS", "ANSI"}});
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    s->Type("frame\r");
    ASSERT_TRUE(s->Expect("Q endet")) << s->Output();
    s->Type("q");
    ASSERT_TRUE(s->Expect(Reset)) << s->Output();
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    EXPECT_EQ(s->Output().find(HoldRegion), std::string::npos);
    Exit(*s);
}

// ORVELL itself ends: killed while the program waits, or after the one
// program of /C.
TEST_F(Screens, TheEndOfOrvellWritesTheResetToo) {
    Install("MODES.COM", "SCREEN_MODES");
    {
        auto s = StartIn(30, 100, {{"TERMINAL", "ADM3A"}});
        ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
        s->Type("modes 4K\r");
        ASSERT_TRUE(s->Expect("X")) << s->Output();
        s->Signal(SIGTERM);
        EXPECT_EQ(s->Wait(), 128 + SIGTERM);
        EXPECT_EQ(s->Output().substr(s->Output().rfind('X')), "X" + Reset);
    }
    {
        std::map<std::string, std::string> env = DefaultEnvironment(drive.Path(), {"KEYS", "CPU"});
        env["TERMINAL"] = "VT52";
        PtySession s(ORVELL_BINARY, {"/C", "modes", "1W"}, drive.Path(), env);
        EXPECT_EQ(s.Wait(), 1);
        s.Drain(50ms);
        EXPECT_EQ(Count(s.Output(), Reset), 1u) << testing::PrintToString(s.Output());
        EXPECT_NE(s.Output().find("X" + Reset), std::string::npos) << testing::PrintToString(s.Output());
    }
}

// ---- the 24-line screen --------------------------------------------------

// L01 .. L30 from an ADM-3A program, then the cursor to row 1 and "?".
class NumberedLines : public Screens {
protected:
    // Runs LINES up to its wait after L10, calls between(), then on up to
    // its last wait; returns the model of what the terminal shows then.
    void Run(unsigned short rows, const std::function<void(PtySession&, ScreenModel&)>& between) {
        Install("LINES.COM", "SCREEN_LINES");
        auto s = StartIn(rows, 80, {{"TERMINAL", "ADM3A"}});
        ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
        s->Type("lines\r");
        ASSERT_TRUE(s->Expect("L10")) << s->Output();
        s->Drain(30ms);
        ScreenModel screen(rows, 80);
        screen.Feed(s->Output());
        size_t fed = s->Output().size();
        between(*s, screen);
        s->Type(" ");
        ASSERT_TRUE(s->Expect("?")) << s->Output();
        screen.Feed(s->Output().substr(fed));
        fed = s->Output().size();
        shown = screen;
        s->Type(" ");
        ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
        screen.Feed(s->Output().substr(fed));
        afterEnd = screen;
        output = s->Output();
        Exit(*s);
    }
    static void Nothing(PtySession&, ScreenModel&) {}

    std::optional<ScreenModel> shown, afterEnd;
    std::string output;
};

TEST_F(NumberedLines, ScrollWithinTheTop24LinesOfA40LineWindow) {
    Run(40, Nothing);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Row(0), "?07");
    EXPECT_EQ(shown->Row(1), "L08");
    EXPECT_EQ(shown->Row(23), "L30");
    for (int r = 24; r < 40; ++r) EXPECT_EQ(shown->Row(r), "") << r;
    EXPECT_EQ(shown->RegionBottom(), 23);
    EXPECT_TRUE(afterEnd->WholeWindowScrolls());
    EXPECT_EQ(Count(output, Reset), 1u);
}

TEST_F(NumberedLines, TheRegionIsSetAgainAfterAResize) {
    Run(40, [](PtySession& s, ScreenModel& screen) {
        s.Resize(50, 100);
        screen.Resize(50, 100);   // the terminal forgets the region
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Row(0), "?07");
    EXPECT_EQ(shown->Row(23), "L30");
    EXPECT_EQ(shown->Row(24), "");
    EXPECT_TRUE(afterEnd->WholeWindowScrolls());
}

// A stop gives the shell the terminal reset; after the continue the
// program's screen is held again before its next output.
TEST_F(NumberedLines, AStopResetsTheTerminalAndTheContinueHoldsTheScreenAgain) {
    Run(40, [](PtySession& s, ScreenModel&) {
        // The session leads an orphaned process group, so the kernel drops
        // the stop itself; the handler that gives the terminal back runs.
        s.Signal(SIGTSTP);
        ASSERT_TRUE(s.Expect(Reset, 5s)) << s.Output();
        s.Signal(SIGCONT);
        s.Drain(50ms);
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Row(0), "?07");
    EXPECT_EQ(shown->Row(23), "L30");
    EXPECT_NE(output.find(Reset + HoldRegionText + "\r\nL11"), std::string::npos) << testing::PrintToString(output);
    EXPECT_EQ(Count(output, Reset), 2u) << "one at the stop, one at the end";
}

TEST_F(NumberedLines, AWindowShrunkBelow24LinesIsTheProgramsAsItIs) {
    Run(40, [](PtySession& s, ScreenModel& screen) {
        s.Resize(20, 80);
        screen.Resize(20, 80);
    });
    ASSERT_TRUE(shown);
    // L01 .. L10 on rows 1-10, L11 .. L30 scrolled the 20 lines ten times.
    EXPECT_EQ(shown->Row(0), "?11");
    EXPECT_EQ(shown->Row(19), "L30");
    EXPECT_NE(output.find("\x1b" "7\x1b[r\x1b" "8\r\nL11"), std::string::npos) << "the region went away";
}

TEST_F(NumberedLines, NothingIsHeldInAWindowOf23Lines) {
    Run(23, Nothing);
    ASSERT_TRUE(shown);
    EXPECT_EQ(output.find(HoldRegion), std::string::npos);
    EXPECT_EQ(shown->Row(0), "?08");   // the 23 lines scrolled as they are
    EXPECT_EQ(Count(output, Reset), 1u) << "the program wrote ESC: the reset all the same";
}

// ---- a full-screen program -----------------------------------------------

TEST_F(Screens, AFullScreenProgramDrawsMovesAndScrollsInItsScreen) {
    Install("FRAME.COM", "SCREEN_FRAME");
    auto s = StartIn(40, 100, {{"TERMINAL", "VT100"}, {"KEYS", "ANSI"}});
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    s->Type("frame\r");
    ASSERT_TRUE(s->Expect("Q endet")) << s->Output();
    ScreenModel screen(40, 100);
    size_t fed = 0;
    // What the terminal shows once the program has drawn what it was asked.
    auto look = [&] {
        s->Drain(100ms);
        screen.Feed(s->Output().substr(fed));
        fed = s->Output().size();
    };
    look();
    const std::string border = "+" + std::string(78, '-') + "+";
    EXPECT_EQ(screen.Row(0), border);
    EXPECT_EQ(screen.Row(21), border);
    EXPECT_EQ(screen.Row(10), "|" + std::string(38, ' ') + "@" + std::string(39, ' ') + "|");
    EXPECT_FALSE(screen.CursorVisible());
    // Right in application mode, Down as xterm sends them.
    s->Type("\x1bOC");
    s->Type("\x1b[B");
    look();
    EXPECT_EQ(screen.Row(11), "|" + std::string(39, ' ') + "@" + std::string(38, ' ') + "|");
    EXPECT_EQ(screen.Row(10), "|" + std::string(78, ' ') + "|");
    // Three line feeds on row 24 scroll the program's 24 lines only.
    s->Type("sss");
    look();
    EXPECT_EQ(screen.Row(0), "|" + std::string(78, ' ') + "|");
    EXPECT_EQ(screen.Row(18), border);
    EXPECT_EQ(screen.Row(8), "|" + std::string(39, ' ') + "@" + std::string(38, ' ') + "|");
    EXPECT_NE(screen.Row(23).find("Q endet"), std::string::npos);
    for (int r = 24; r < 40; ++r) EXPECT_EQ(screen.Row(r), "") << r;
    s->Type("q");
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    look();
    EXPECT_TRUE(screen.AttributesOff());
    EXPECT_TRUE(screen.CursorVisible());
    EXPECT_TRUE(screen.WholeWindowScrolls());
    Exit(*s);
}

}  // namespace
}  // namespace orvell::test
