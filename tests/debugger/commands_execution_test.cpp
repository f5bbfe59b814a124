// The command table and the commands that do not work on memory: O, G, T,
// P, R, Q, H, ?, the breakpoint commands, and the error texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bdos/call_watch.h"
#include "console/console.h"
#include "debugger/debugger.h"
#include "debugger_fixture.h"
#include "host/terminal.h"
#include "tests/console/console_test_terminal.h"

namespace orvell {
namespace {

// Run takes a command line and returns its result; the tests then look into the breakpoint table
// through Entry, by index, and User, by the number that BP and BL use.
class Command : public test::DebuggerCommandTest {
protected:
    static const BreakpointEntry& Entry(int index) { return Breakpoints().table[index]; }
    static const BreakpointEntry& User(int number) { return Entry(FirstUserBreakpoint + number); }
};

constexpr DebuggerResult Done = DebuggerResult::Done;
constexpr DebuggerResult E1 = DebuggerResult::SyntaxError;
constexpr DebuggerResult E2 = DebuggerResult::BadNumber;
constexpr DebuggerResult E3 = DebuggerResult::TooManyBreakpoints;
constexpr DebuggerResult E4 = DebuggerResult::BreakpointDefined;
constexpr DebuggerResult E5 = DebuggerResult::BreakpointNotFound;
constexpr DebuggerResult Resume = DebuggerResult::Resume;
constexpr DebuggerResult Quit = DebuggerResult::Quit;

// ---- the table -------------------------------------------------------------

TEST_F(Command, LettersAndTheSubTable) {
    EXPECT_EQ(Run(""), Done);
    EXPECT_EQ(Run("  \t "), Done);
    EXPECT_EQ(Run("X"), E1);
    EXPECT_EQ(Run("B"), E1);
    EXPECT_EQ(Run("B  "), E1);
    EXPECT_EQ(Run("BX"), E1);
    EXPECT_EQ(Run("  q"), Quit);
    // Nothing is printed even for the lines that failed: a command hands its error back as a
    // result, and ReportDebuggerError turns that into text.
    EXPECT_EQ(term.output, "");
    // The three spellings of one command.
    for (const char* line : {"bp100", "B P 100", "BP 100", " \tb\tp\t100"}) {
        // Without this the second spelling would find 0100 taken and return E4, and the new
        // breakpoint would not be number 0.
        TheBreakpoints().Reset();
        ASSERT_EQ(Run(line), Done) << line;
        EXPECT_EQ(User(0).address, 0x0100) << line;
        EXPECT_EQ(User(0).flags, BreakpointFlag::Active) << line;
    }
}

TEST_F(Command, ErrorTexts) {
    // The texts stand in the order of the result values 1 to 5, as the loop casts the plain
    // number. The literal with \x9F is split because the "e" after it is a hex digit and would
    // join the escape.
    const char* expected[] = {"Syntax - Fehler\r\n", "zu gro\xC3\x9F" "e oder falsche Zahl\r\n",
                              "zu viele Breakpoints definiert\r\n", "Breakpoint bereits definiert\r\n",
                              "Breakpoint nicht gefunden\r\n"};
    for (int n = 1; n <= 5; ++n) {
        term.output.clear();
        ReportDebuggerError(static_cast<DebuggerResult>(n));
        EXPECT_EQ(term.output, expected[n - 1]) << n;
    }
    term.output.clear();
    // These three are results but not errors, so reporting them must stay silent.
    for (DebuggerResult r : {Done, Quit, Resume}) ReportDebuggerError(r);
    EXPECT_EQ(term.output, "");
}

TEST_F(Command, HelpTextAndQuit) {
    // The whole text is compared, blanks, tabs and odd line ends included, so a change of the help
    // has to be made here too. Splits such as "\xBC" "b" keep the letter out of the hex escape.
    const std::string help =
        "Register setzen:\r\n"
        "RF [=] [Sx][Zx][Ax][Px][Cx]\r\n"
        "Rreg8  [=] yy    mit reg8  = Name des  8-Bit Registers\r\n"
        "Rreg16 [=] yyyy  mit reg16 = Name des 16-Bit Registers\n\r\n"
        "Register       : R\r\n"
        "Hex-Dump       : D [Start [L Anzahl | Ende]]\r\n"
        "List           : L [Start [L Anzahl | Ende]]\r\n"
        "Byte \xC3\xA4ndern    : E Start [String]\r\n"
        "Inhalt schieben: M Start [L Anzahl | Ende] Ziel\r\n"
        "Speicher f\xC3\xBCllen: F Start [L Anzahl | Ende] String\r\n"
        "String suchen  : S Start [L Anzahl | Ende] String\r\n"
        "Op \xC3\xBC" "berspringen: O\t\t\tIP erh\xC3\xB6hen     : O Anzahl\r\n"
        "BP setzen      : BP [Adresse]\r\n"
        "BP l\xC3\xB6schen     : BC Nummer\t\tBP aktivieren  : BE Nummer\r\n"
        "BP deaktivieren: BD Nummer\t\tBPs listen     : BL\r\n"
        "BDOS-Stopp     : BF Fkt[,Fkt]|*\tStopps listen  : BF\r\n"
        "Stopps l\xC3\xB6schen : BF-\t\t\tFkt dezimal    : F15 = OPEN\r\n"
        "Trace          : T [Anzahl]\r\n"
        "Proceed        : P [Anzahl]\r\n"
        "Symbole laden  : Y Datei\t\tSymbole zeigen : Y\r\n"
        "Symbole löschen: Y-\t\t\tSymbolwert     : .Name\r\n"
        "Quit           : Q\r\n"
        "Go             : G\r\n\n"
        "alle Zahlen in Hex\n\r\n";
    ASSERT_EQ(Run("H"), Done);
    EXPECT_EQ(term.output, help);
    term.output.clear();
    ASSERT_EQ(Run("?  "), Done);
    EXPECT_EQ(term.output, help);
    term.output.clear();
    // None of these commands takes an argument. A rest on the line is a syntax error and neither
    // prints the help nor quits, while trailing blanks are accepted.
    EXPECT_EQ(Run("H x"), E1);
    EXPECT_EQ(Run("? 1"), E1);
    EXPECT_EQ(Run("Q x"), E1);
    EXPECT_EQ(Run("Q,"), E1);
    EXPECT_EQ(term.output, "");
    EXPECT_EQ(Run("q  "), Quit);
}

// ---- R ---------------------------------------------------------------------

TEST_F(Command, RegistersShownAndSet) {
    Registers().PC = 0x0100;
    // A value away from PC, so that the 0100 found after R proves that the command moved the list
    // address there.
    TheDebugger().listAddress = 0x0400;
    ASSERT_EQ(Run("R"), Done);
    EXPECT_EQ(term.output,
              "F=S0Z0A0P0C0 A=00 BC=0000 DE=0000 HL=0000 PC=0100 SP=0000 IFF=0\r\n"
              "0100 00             NOP     \r\n");
    EXPECT_EQ(TheDebugger().listAddress, 0x0100);
    // The equals sign, the blanks and capital letters are optional, as this line and "r pc 200"
    // show between them.
    EXPECT_EQ(Run("RA=FF"), Done);
    EXPECT_EQ(Registers().A, 0xFF);
    EXPECT_EQ(Run("r pc 200"), Done);
    EXPECT_EQ(Registers().PC, 0x0200);
    EXPECT_EQ(Run("RF"), E1);
    // 100 is hex and needs nine bits, too many for A. The number is refused, not cut down to 00,
    // and A keeps its FF.
    EXPECT_EQ(Run("RA=100"), E2);
    EXPECT_EQ(Registers().A, 0xFF);
}

// ---- O ---------------------------------------------------------------------

TEST_F(Command, SkipAdvancesPc) {
    // JP 0200 followed by ED 70. O passes over an instruction without running it, so PC moves to
    // 0103 and not to the jump target.
    Put(0x0100, {0xC3, 0x00, 0x02, 0xED, 0x70});
    Registers().PC = 0x0100;
    ASSERT_EQ(Run("O"), Done);
    EXPECT_EQ(Registers().PC, 0x0103);   // over the three-byte JP
    ASSERT_EQ(Run("O"), Done);
    EXPECT_EQ(Registers().PC, 0x0104);   // an undecodable instruction counts one byte
    ASSERT_EQ(Run("O 10"), Done);
    // The count is a number of bytes in hex, not of instructions: 0104 + 10 = 0114.
    EXPECT_EQ(Registers().PC, 0x0114);
    ASSERT_EQ(Run("O FFFF"), Done);
    // 0114 + FFFF is 10113, and the carry is dropped. A count of FFFF therefore moves PC back by
    // one.
    EXPECT_EQ(Registers().PC, 0x0113);   // 16 bits
    EXPECT_EQ(Run("O x"), E2);
    EXPECT_EQ(Run("O 1 2"), E1);
    EXPECT_EQ(Registers().PC, 0x0113);
    EXPECT_EQ(term.output, "");
}

// ---- G ---------------------------------------------------------------------

struct GoCase {
    // The text as typed at the debugger. The first address on it becomes PC, the one after the
    // comma becomes the stop.
    const char* line;
    DebuggerResult result;
    uint16_t pc;     // PC afterwards (starts at 0100)
    int stop;        // temporary breakpoint 0, -1 for none
};

// Each form runs as a test of its own on a fresh fixture, so a stop address set by one form cannot
// show up in the next.
class GoSyntax : public Command, public ::testing::WithParamInterface<GoCase> {};

TEST_P(GoSyntax, SetsPcAndTheStopAddress) {
    const GoCase& c = GetParam();
    Registers().PC = 0x0100;
    EXPECT_EQ(Run(c.line), c.result) << c.line;
    EXPECT_EQ(Registers().PC, c.pc) << c.line;
    const BreakpointEntry& t = Entry(TemporaryBreakpoint0);
    if (c.stop < 0) {
        // This also covers the failed lines: "G 300,2x" starts with a good address, yet neither PC
        // nor the stop may change, so the line has to be read to its end before anything is set.
        EXPECT_EQ(t.flags, 0) << c.line;
    } else {
        EXPECT_EQ(t.flags, BreakpointFlag::Active) << c.line;
        EXPECT_EQ(t.address, c.stop) << c.line;
    }
    EXPECT_EQ(Entry(TemporaryBreakpoint1).flags, 0);
    // G only enters the stop in the table. The HALT goes into memory later, when the program is
    // resumed.
    EXPECT_FALSE(AnyBreakpointPlanted());
}

// The comma tells the two addresses apart, so "G 300 200" is a syntax error while "G ,200" keeps
// PC and "G 300," sets no stop. 10000 is refused as a number because it does not fit in 16 bits.
INSTANTIATE_TEST_SUITE_P(Forms, GoSyntax,
                         ::testing::Values(GoCase{"G", Resume, 0x0100, -1},
                                           GoCase{"G 200", Resume, 0x0200, -1},
                                           GoCase{"G 300,200", Resume, 0x0300, 0x0200},
                                           GoCase{"g 300 , 200 ", Resume, 0x0300, 0x0200},
                                           GoCase{"G ,200", Resume, 0x0100, 0x0200},
                                           GoCase{"G,200", Resume, 0x0100, 0x0200},
                                           GoCase{"G 300,", Resume, 0x0300, -1},
                                           GoCase{"G 300 200", E1, 0x0100, -1},
                                           GoCase{"G ,200 300", E1, 0x0100, -1},
                                           GoCase{"G ,200,", E1, 0x0100, -1},
                                           GoCase{"G x", E2, 0x0100, -1},
                                           GoCase{"G 300,2x", E2, 0x0100, -1},
                                           GoCase{"G 10000", E2, 0x0100, -1}));

// ---- T and P ---------------------------------------------------------------

TEST_F(Command, TraceAndProceedPrepareTheirSteps) {
    Put(0x0100, {0xCD, 0x34, 0x12});   // CALL 1234
    Registers().PC = 0x0100;
    ASSERT_EQ(Run("T"), Resume);
    EXPECT_EQ(Breakpoints().stepMode, StepMode::Trace);
    // T without a number means one step. That step is prepared already, so none is left to do.
    EXPECT_EQ(Breakpoints().stepCount, 0);
    EXPECT_EQ(Entry(TemporaryBreakpoint0).address, 0x0103);
    EXPECT_EQ(Entry(TemporaryBreakpoint1).address, 0x1234);
    EXPECT_EQ(Entry(TemporaryBreakpoint1).flags, BreakpointFlag::Active);

    // Drops what T entered, so that the checks after P see what P did and not the old target 1234.
    ForgetTemporaryBreakpoints();
    ASSERT_EQ(Run("P 3"), Resume);
    EXPECT_EQ(Breakpoints().stepMode, StepMode::Proceed);
    EXPECT_EQ(Breakpoints().stepCount, 2);   // one step prepared
    EXPECT_EQ(Entry(TemporaryBreakpoint0).address, 0x0103);
    EXPECT_EQ(Entry(TemporaryBreakpoint1).flags, 0);   // P runs the routine through

    ForgetTemporaryBreakpoints();
    // P 3 left two steps outstanding. They go here, so that the zero checked at the end speaks for
    // the commands that follow.
    Breakpoints().stepCount = 0;
    // Zero steps give Done, not Resume: the program does not run and no temporary breakpoint is
    // set.
    EXPECT_EQ(Run("T 0"), Done);
    EXPECT_EQ(Run("P 0"), Done);
    EXPECT_EQ(Entry(TemporaryBreakpoint0).flags, 0);
    EXPECT_EQ(Run("T x"), E2);
    EXPECT_EQ(Run("P 1 2"), E1);
    EXPECT_EQ(Breakpoints().stepCount, 0);
    EXPECT_FALSE(AnyBreakpointPlanted());
}

// ---- breakpoints -------------------------------------------------------------

TEST_F(Command, BreakpointSetTakesTheLowestFreeNumber) {
    Registers().PC = 0x0100;
    ASSERT_EQ(Run("BP"), Done);   // at PC
    EXPECT_EQ(User(0).address, 0x0100);
    // PC has not moved, so this asks for 0100 a second time. An address takes one breakpoint,
    // whether it is typed or taken from PC.
    EXPECT_EQ(Run("BP"), E4);
    EXPECT_EQ(Run("BP 100"), E4);
    // Fills numbers 1 to 9 with 0201 to 0209. With number 0 at 0100 the ten places are then taken.
    for (int i = 1; i < 10; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "BP %X", 0x200 + i);
        ASSERT_EQ(Run(line), Done) << line;
    }
    EXPECT_EQ(Run("BP 300"), E3);   // an eleventh
    ASSERT_EQ(Run("BC 4"), Done);
    ASSERT_EQ(Run("BP 300"), Done);
    // The new breakpoint moves into the gap that BC 4 left; the others keep their numbers.
    EXPECT_EQ(User(4).address, 0x0300);
    EXPECT_EQ(Run("BP x"), E2);
    EXPECT_EQ(Run("BP 10000"), E2);
    // The table is full again and 0100 is taken, yet the answer is the syntax error: the line is
    // checked before the table is looked at.
    EXPECT_EQ(Run("BP 100 200"), E1);
    EXPECT_EQ(term.output, "");
    EXPECT_FALSE(AnyBreakpointPlanted());
}

TEST_F(Command, BreakpointClearDisableEnableAndList) {
    Registers().PC = 0x0300;
    ASSERT_EQ(Run("BP 100"), Done);
    ASSERT_EQ(Run("BP 200"), Done);
    ASSERT_EQ(Run("BP 300"), Done);
    ASSERT_EQ(Run("BD 1"), Done);
    // Disabling takes the Enabled part away and leaves Defined, so the breakpoint keeps its number
    // and address for a later BE.
    EXPECT_EQ(User(1).flags, BreakpointFlag::Defined);
    ASSERT_EQ(Run("BL"), Done);
    // Number, e for enabled or d for disabled, then the address in four hex digits, ordered by
    // number.
    EXPECT_EQ(term.output, "0 e 0100\r\n1 d 0200\r\n2 e 0300\r\n");
    term.output.clear();
    ASSERT_EQ(Run("BE 1"), Done);
    EXPECT_EQ(User(1).flags, BreakpointFlag::Active);
    // Without a number the command looks for the breakpoint at PC. PC is 0300, so this means
    // number 2.
    ASSERT_EQ(Run("BD"), Done);   // the one at PC
    EXPECT_EQ(User(2).flags, BreakpointFlag::Defined);
    ASSERT_EQ(Run("BC"), Done);
    // The breakpoint at PC was disabled by the BD before, and BC still finds it: the search asks
    // for a defined entry, not an enabled one.
    EXPECT_EQ(User(2).flags, 0);
    EXPECT_EQ(Run("BC"), E5);   // none at PC any more
    ASSERT_EQ(Run("bc 0"), Done);
    ASSERT_EQ(Run("BL"), Done);
    EXPECT_EQ(term.output, "1 e 0200\r\n");
    term.output.clear();
    // 9 is a valid number with nothing behind it, so it is not found. 10 is outside 0 to 9 and is
    // refused as a number.
    EXPECT_EQ(Run("BC 9"), E5);
    EXPECT_EQ(Run("BE 2"), E5);
    EXPECT_EQ(Run("BC 10"), E2);
    EXPECT_EQ(Run("BD A"), E2);   // decimal
    EXPECT_EQ(Run("BD 1 2"), E1);
    EXPECT_EQ(Run("BL x"), E1);
    EXPECT_EQ(User(1).flags, BreakpointFlag::Active);
    // BC 9 clears breakpoint 9.
    Breakpoints().table[FirstUserBreakpoint + 9] = {0x0900, 0, BreakpointFlag::Active};
    // The entry was written straight into the table, which spares the test filling numbers 3 to 8
    // first. It shows that the highest number is within reach of the command.
    ASSERT_EQ(Run("BC 9"), Done);
    EXPECT_EQ(User(9).flags, 0);
    ASSERT_EQ(Run("BC 1"), Done);
    ASSERT_EQ(Run("BL"), Done);
    EXPECT_EQ(term.output, "");
}

TEST_F(Command, FunctionStopsSetListedAndCleared) {
    // The stops are reached through free functions and not through the fixture, so the test
    // empties them first; one left by an earlier test would spoil the listing.
    ClearFunctionStops();
    // Decimal numbers, as the call log names the functions; "*" for the
    // functions that only return.
    ASSERT_EQ(Run("BF 15,20 9"), Done);
    // Another BF line adds to the stops already set; it does not replace them.
    ASSERT_EQ(Run("bf *"), Done);
    ASSERT_EQ(Run("BF 255"), Done);
    EXPECT_TRUE(FunctionStopSet(15) && FunctionStopSet(20) && FunctionStopSet(9) && FunctionStopSet(255));
    // 15h is 21. If the numbers were read in hex like the other ones, "15" would have set this
    // function instead.
    EXPECT_FALSE(FunctionStopSet(0x15));
    EXPECT_TRUE(UnservedFunctionStopSet());
    ASSERT_EQ(Run("BF"), Done);
    // The list goes by function number, not by the order of entry 15, 20, 9, and the line for "*"
    // comes last.
    EXPECT_EQ(term.output, "F9 PRINT\r\nF15 OPEN\r\nF20 READ\r\nF255 UNDEFINED\r\n*  Funktionen ohne Wirkung\r\n");
    term.output.clear();

    // Errors change nothing.
    const struct {
        // Each line breaks a different rule: a number above 255, a hex digit, a symbol, "*" twice,
        // and a bad number after BF-.
        const char* line;
        DebuggerResult result;
    } errors[] = {{"BF 256", E2}, {"BF 15,1F", E2}, {"BF .X", E2}, {"BF **", E1}, {"BF- 3x", E2}};
    for (const auto& e : errors) EXPECT_EQ(Run(e.line), e.result) << e.line;
    // 1 would be set if "1F" were read up to its first bad character, so this shows that the
    // number is refused as a whole.
    EXPECT_FALSE(FunctionStopSet(3) || FunctionStopSet(1));

    // BF- with numbers or "*" clears those, alone all of them.
    ASSERT_EQ(Run("BF- 20,*"), Done);
    EXPECT_FALSE(FunctionStopSet(20) || UnservedFunctionStopSet());
    EXPECT_TRUE(FunctionStopSet(15));
    // Alone, BF- clears what is left, whereas BF alone lists it. With 15, 9 and 255 gone, the list
    // that follows prints nothing at all.
    ASSERT_EQ(Run("BF-"), Done);
    ASSERT_EQ(Run("BF"), Done);
    EXPECT_EQ(term.output, "");
    EXPECT_FALSE(FunctionStopSet(15) || FunctionStopSet(9) || FunctionStopSet(255));
}

}  // namespace
}  // namespace orvell
