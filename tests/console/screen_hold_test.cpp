// The held 24x80 screen and the reset owed at a program's end: a table of
// what each program's output, window and event make ORVELL write, and the
// same through ProgramWrite on a scripted terminal.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/program_console.h"
#include "console/screen_hold.h"
#include "tests/console/console_test_terminal.h"

namespace orvell {
namespace {

// These texts come from the header under test, so the checks below show which sequence is written
// and when, not whether its bytes are right.
const std::string Hold = HoldRegionText;
const std::string Release = ReleaseRegionText;
const std::string Reset = DisplayResetText;

// One step of a program's life: it writes bytes (in a window of rows x
// columns, or an unknown one), the window changes, the debugger takes over,
// or it ends.
struct Step {
    // Write is the one kind that reads bytes, rows and columns. The Pause and End entries below
    // still fill in "", 0 and 80, because wrote is the fifth member and is reached by position.
    enum Kind { Write, Resize, Pause, End } kind;
    std::string bytes = {};   // Write
    int rows = 40;       // Write: the window then (0: not known)
    int columns = 80;
    std::string wrote = {};   // what ORVELL puts before the bytes, or writes
};

// The steps of one life run on the same ScreenHold, so what a step should write depends on the
// steps before it.
struct Life {
    const char* name;
    ScreenType type;
    std::vector<Step> steps;
};

// Plays one step and returns what would go out in front of the bytes, or on its own at a pause or
// an end. It keeps to the calling order of ScreenHold: Note sees the bytes first, then Fit sees
// the window.
std::string Apply(ScreenHold& hold, const Step& s) {
    switch (s.kind) {
    case Step::Write: {
        const auto* data = reinterpret_cast<const uint8_t*>(s.bytes.data());
        // The window matters only if Note asks for it. On false nothing goes in front, so a step
        // that expects Hold or Release also proves that Note returned true.
        if (!hold.Note(data, s.bytes.size())) return {};
        std::optional<WindowSize> w;
        // With rows 0 the optional stays empty, which is how Fit learns that there is no window
        // size to go by.
        if (s.rows > 0) w = WindowSize{s.rows, s.columns};
        return hold.Fit(w);
    }
    // A resize writes nothing itself. Refit makes the next Write ask for the window again, so the
    // changed region shows in that later step.
    case Step::Resize: hold.Refit(); return {};
    case Step::Pause: return hold.Pause();
    case Step::End: return hold.End();
    }
    return {};
}

TEST(ScreenHold, WhatAProgramsLifeWrites) {
    // Kept apart from the letters after it: a hex escape takes in every hex digit that follows, so
    // "\x1bE" or "\x1bB0" in one literal would not be ESC and a letter.
    const std::string esc = "\x1b";
    // The region needs at least 24 rows and 80 columns: 24x80 gets it, 23 rows or 79 columns do
    // not. The reset is a separate debt: an ESC owes it even without a region, while a Ctrl-Z on
    // an ADM3A that got no region owes nothing. In the life with four resizes, 50 rows give Hold
    // again, 20 rows give Release, 20 rows once more give nothing since the region is already
    // gone, and 30 rows bring Hold back.
    const Life lives[] = {
        {"text only, every type: nothing", ScreenType::Adm3a,
            {{Step::Write, "Hallo\r\n\x07\x08\x0b\x0c", 40, 80, ""}, {Step::End, "", 0, 80, ""}}},
        {"VT52 text only", ScreenType::Vt52, {{Step::Write, "A\x1a\x1e", 40, 80, ""}, {Step::End, "", 0, 80, ""}}},
        {"ANSI: never a region, but the reset", ScreenType::Ansi,
            {{Step::Write, "a", 40, 80, ""}, {Step::Write, esc + "[7m", 40, 80, ""}, {Step::Write, "b", 40, 80, ""},
             {Step::End, "", 0, 80, Reset}}},
        {"ADM3A: the region at the first ESC, once", ScreenType::Adm3a,
            {{Step::Write, "vor", 40, 80, ""}, {Step::Write, esc + "*", 40, 80, Hold}, {Step::Write, esc + "=  ", 40, 80, ""},
             {Step::End, "", 0, 80, Reset}}},
        {"ADM3A: Ctrl-Z and Ctrl-^ take the screen too", ScreenType::Adm3a,
            {{Step::Write, "\x1a", 40, 80, Hold}, {Step::End, "", 0, 80, Reset}}},
        {"ADM3A: Ctrl-^ alone", ScreenType::Adm3a, {{Step::Write, "x\x1e", 25, 80, Hold}, {Step::End, "", 0, 80, Reset}}},
        {"VT100 in exactly 24x80", ScreenType::Vt100,
            {{Step::Write, esc + "[H", 24, 80, Hold}, {Step::End, "", 0, 80, Reset}}},
        {"VT52 in 23 lines: no region, the reset for its ESC", ScreenType::Vt52,
            {{Step::Write, esc + "H", 23, 80, ""}, {Step::End, "", 0, 80, Reset}}},
        {"ADM3A: Ctrl-Z in 79 columns owes nothing", ScreenType::Adm3a,
            {{Step::Write, "\x1a", 24, 79, ""}, {Step::End, "", 0, 80, ""}}},
        {"no terminal: no region", ScreenType::Vt100,
            {{Step::Write, esc + "[2J", 0, 80, ""}, {Step::End, "", 0, 80, Reset}}},
        {"a resize fits again at the next output", ScreenType::Vt52,
            {{Step::Write, esc + "E", 40, 80, Hold}, {Step::Resize}, {Step::Write, "x", 50, 80, Hold},
             {Step::Write, "y", 50, 80, ""}, {Step::Resize}, {Step::Write, "z", 20, 80, Release},
             {Step::Resize}, {Step::Write, "z", 20, 80, ""}, {Step::Resize}, {Step::Write, "w", 30, 80, Hold},
             {Step::End, "", 0, 80, Reset}}},
        {"a resize before the first screen code changes nothing", ScreenType::Adm3a,
            {{Step::Resize}, {Step::Write, "x", 40, 80, ""}, {Step::Write, "\x1a", 40, 80, Hold}, {Step::End, "", 0, 80, Reset}}},
        {"a window that grows to 24x80 holds the screen from then on", ScreenType::Vt100,
            {{Step::Write, esc + "[2J", 20, 80, ""}, {Step::Resize}, {Step::Write, "a", 40, 80, Hold},
             {Step::End, "", 0, 80, Reset}}},
        {"the debugger: a reset, the region back at the next output", ScreenType::Adm3a,
            {{Step::Write, esc + "B0", 40, 80, Hold}, {Step::Pause, "", 0, 80, Reset}, {Step::Pause, "", 0, 80, ""},
             {Step::Write, "x", 40, 80, Hold}, {Step::Pause, "", 0, 80, Reset}, {Step::End, "", 0, 80, ""}}},
        {"the debugger, ANSI: owed again by a new ESC only", ScreenType::Ansi,
            {{Step::Write, esc + "[4h", 40, 80, ""}, {Step::Pause, "", 0, 80, Reset}, {Step::Write, "x", 40, 80, ""},
             {Step::End, "", 0, 80, ""}}},
    };
    for (const Life& life : lives) {
        ScreenHold hold;
        hold.Start(life.type);
        int n = 0;
        for (const Step& s : life.steps) {
            // A failed step does not stop the life, and later steps build on its state, so the
            // first step number reported is the one to look at.
            EXPECT_EQ(Apply(hold, s), s.wrote) << life.name << ", step " << n;
            ++n;
        }
        // After the end nothing is owed: a second end writes nothing.
        EXPECT_EQ(hold.End(), "") << life.name;
        EXPECT_FALSE(hold.Owed()) << life.name;
    }
}

TEST(ScreenHold, AStartForgetsWhatTheLastProgramOwed) {
    ScreenHold hold;
    hold.Start(ScreenType::Vt52);
    // An array of two bytes rather than a string literal, so that sizeof gives 2 and no closing
    // zero is counted.
    const uint8_t esc[] = {0x1B, 'p'};
    ASSERT_TRUE(hold.Note(esc, sizeof esc));
    // Makes sure that a region is held and a reset owed before the second Start; without that the
    // checks after it would pass for nothing.
    EXPECT_EQ(hold.Fit(WindowSize{40, 100}), Hold);
    // The same type again, so it is the start itself that has to forget, not a change of type.
    hold.Start(ScreenType::Vt52);
    EXPECT_FALSE(hold.Owed());
    EXPECT_FALSE(hold.Held());
    EXPECT_EQ(hold.End(), "");
}

// Through the program's console: the region goes in front of the program's
// bytes in the same write, the reset comes at its end.
class ProgramScreen : public test::ConsoleFixture {
protected:
    // The program console is set through a free function and outlives the fixture, so it goes back
    // to ANSI and PC keys here. Otherwise the last type of a test would reach the next one.
    void TearDown() override {
        SetProgramConsole(ScreenType::Ansi, KeyMap::Pc);
        ConsoleFixture::TearDown();
    }
    void Write(const std::string& s) { ProgramWrite(s.data(), s.size()); }
};

TEST_F(ProgramScreen, Adm3aInALargeWindow) {
    term.rows = 40;
    term.columns = 100;
    SetProgramConsole(ScreenType::Adm3a, KeyMap::Pc);
    Write("L01\r\n");
    Write("\x1b*");
    Write("\x1b=");   // held back until complete
    // The two blanks complete ESC = with row and column, each sent as its value plus 20h counted
    // from 0. 20h minus 20h plus 1 is 1, hence ESC [1;1H.
    Write("  ");
    // The window is still large enough, yet the next write has to set the region again, so even
    // the plain "x" gets Hold in front.
    term.Resize(45, 100);
    Write("x");
    EndProgramScreen();
    EndProgramScreen();
    // Five writes: the unfinished ESC = leaves no entry, not even an empty one, and the second
    // EndProgramScreen adds no second Reset.
    const std::vector<std::string> expected = {"L01\r\n", Hold + "\x1b[H\x1b[2J", "\x1b[1;1H", Hold + "x", Reset};
    EXPECT_EQ(term.writes, expected);
}

TEST_F(ProgramScreen, TheDrToolsOutputStaysAsItIs) {
    term.rows = 40;
    term.columns = 100;
    for (ScreenType type : {ScreenType::Ansi, ScreenType::Adm3a, ScreenType::Vt52, ScreenType::Vt100}) {
        // Emptied for each type, so that a stray sequence is charged to the type that caused it.
        term.output.clear();
        SetProgramConsole(type, KeyMap::Pc);
        Write("A>DIR\r\nA: PIP      COM\r\n");
        EndProgramScreen();
        EXPECT_EQ(term.output, "A>DIR\r\nA: PIP      COM\r\n") << int(type);
    }
}

TEST_F(ProgramScreen, TheDebuggerGetsTheResetAndTheProgramItsScreenBack) {
    term.rows = 30;
    term.columns = 80;
    SetProgramConsole(ScreenType::Vt100, KeyMap::Ansi);
    Write("\x1b[7m");
    PauseProgramScreen();
    // No ESC here: a plain letter after the pause is enough to bring the region back, and with it
    // a new reset is owed at the end.
    Write("a");
    EndProgramScreen();
    const std::vector<std::string> expected = {Hold + "\x1b[7m", Reset, Hold + "a", Reset};
    EXPECT_EQ(term.writes, expected);
}

}  // namespace
}  // namespace orvell
