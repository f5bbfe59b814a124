// Symbol files and the symbols in the debugger's commands: what a symbol
// file may hold, L's labels and operand comments, .NAME wherever an address
// is read, and the Y commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/commands.h"
#include "debugger/disasm.h"
#include "debugger/symbols.h"
#include "debugger_fixture.h"

namespace orvell {
namespace {

// Joins the table into one string in the order All() gives, as "0100 START;" for each symbol, so a
// single comparison covers values, spelling and order. The buffer holds four hex digits and the
// terminating NUL, which is enough for a 16-bit value.
std::string Dump(const SymbolTable& table) {
    std::string text;
    for (const Symbol& s : table.All()) {
        char value[5] = {};
        std::snprintf(value, sizeof value, "%04X", s.value);
        text += std::string(value) + " " + s.name + ";";
    }
    return text;
}

TEST(SymbolText, FormsAcceptedAndSkipped) {
    struct Case {
        const char* what;
        std::string text;
        size_t added;
        std::string symbols;   // sorted by value
    };
    // A bad pair costs the rest of its line but keeps the pairs before it, so A survives in front
    // of XYZ while C is lost. An unexpected control byte or a byte above 7E rejects the whole
    // text, even the valid line before it. A name may have 31 characters; one of 32 is dropped,
    // not cut short. The split literal after \x1a keeps the digits that follow out of the hex
    // escape.
    const std::vector<Case> cases = {
        {"MAC: pairs by TAB, CR LF, Ctrl-Z fill", "0112 BUFFER\t0111 COUNT\t0103 LOOP\r\n0100 START\r\n\x1a\x1a\x1a", 4,
         "0100 START;0103 LOOP;0111 COUNT;0112 BUFFER;"},
        {"one pair a line, LF only", "0100 START\n0200 END\n", 2, "0100 START;0200 END;"},
        {"blanks between and around", "  0100   START    0200\tEND  \r\n", 2, "0100 START;0200 END;"},
        {"short and lower-case values", "5 BDOS\r\nff Top\r\nabc Mid\r\n", 3, "0005 BDOS;00FF Top;0ABC Mid;"},
        {"no line end at the end", "0100 START", 1, "0100 START;"},
        {"equal values keep their order", "0100 B\t0100 A\r\n", 2, "0100 B;0100 A;"},
        {"names with ? @ $ _ .", "0100 ?TMP\t0101 @ENT\t0102 A$B\t0103 _X.Y\r\n", 4,
         "0100 ?TMP;0101 @ENT;0102 A$B;0103 _X.Y;"},
        {"a bad value loses the rest of its line", "0100 A\tXYZ B\t0102 C\r\n0200 D\r\n", 2, "0100 A;0200 D;"},
        {"five digits are no value", "01000 A\r\n0200 D\r\n", 1, "0200 D;"},
        {"a name that starts with a digit", "0100 1A 0101 B\r\n0200 D\r\n", 1, "0200 D;"},
        {"a value without a name", "0100\r\n0200 D\r\n", 1, "0200 D;"},
        {"a name that is too long", "0100 " + std::string(32, 'N') + "\r\n0200 " + std::string(31, 'M') + "\r\n", 1,
         "0200 " + std::string(31, 'M') + ";"},
        {"text after Ctrl-Z is not read", "0100 A\r\n\x1a" "0200 B\r\n", 1, "0100 A;"},
        {"a binary file is no symbol file", std::string("0100 A\r\n\x01\x02\x03", 11), 0, ""},
        {"bytes above 7E", "0100 A\r\n0200 \xC3\xA4\r\n", 0, ""},
        {"empty", "", 0, ""},
        {"only Ctrl-Z", "\x1a\x1a", 0, ""},
    };
    for (const Case& c : cases) {
        // A new table for each case, so that symbols of an earlier case cannot show up in the
        // dump.
        SymbolTable table;
        EXPECT_EQ(ParseSymbolText(c.text, table), c.added) << c.what;
        EXPECT_EQ(Dump(table), c.symbols) << c.what;
    }
}

TEST(SymbolText, LookupByNameAndAddress) {
    SymbolTable table;
    // Two names share 0100 and the higher value comes first, so the lookups below depend on
    // sorting by value and on file order among equals.
    ParseSymbolText("0200 Second\t0100 First\t0100 Other\r\n", table);
    uint16_t value = 0;
    EXPECT_TRUE(table.Find("FIRST", value));
    EXPECT_EQ(value, 0x0100);
    EXPECT_TRUE(table.Find("second", value));
    EXPECT_EQ(value, 0x0200);
    // Case is ignored, but the whole name must match: a prefix finds nothing, and neither does an
    // empty name.
    EXPECT_FALSE(table.Find("Secon", value));
    EXPECT_FALSE(table.Find("", value));
    ASSERT_NE(table.NameAt(0x0100), nullptr);
    EXPECT_EQ(*table.NameAt(0x0100), "First");
    EXPECT_EQ(table.NameAt(0x0101), nullptr);
    // At gives a half-open range of the symbols with exactly this value; where there are none,
    // both ends are equal.
    const auto [first, last] = table.At(0x0100);
    EXPECT_EQ(last - first, 2u);
    const auto [none, none2] = table.At(0x0150);
    EXPECT_EQ(none, none2);
}

TEST(SymbolText, FileBesideTheProgram) {
    struct Case {
        const char* program;
        const char* symbols;
    };
    const Case cases[] = {
        {"TEST.COM", "TEST.SYM"},
        {"A:\\DIR\\TEST.COM", "A:\\DIR\\TEST.SYM"},
        {"test.com", "test.sym"},
        {"B:PROG.BIN", "B:PROG.SYM"},
        {"A:\\D.X\\PROG", "A:\\D.X\\PROG.SYM"},
        {"PROG.", "PROG.SYM"},
    };
    // Only a dot in the last path component starts an extension, so the one in D.X stays and PROG
    // gets .SYM appended. The new extension is lower case when the old one was, as in test.com.
    for (const Case& c : cases) EXPECT_EQ(SymbolFileBeside(c.program), c.symbols) << c.program;
}

// Runs command lines against the table behind TheSymbols(). That table outlives a single test, so
// it is emptied on both sides of each one; otherwise names left over would add labels and comments
// to later listings.
class SymbolCommands : public test::DebuggerCommandTest {
protected:
    void SetUp() override {
        DebuggerCommandTest::SetUp();
        TheSymbols().Clear();
    }
    void TearDown() override {
        TheSymbols().Clear();
        DebuggerCommandTest::TearDown();
    }
    // Returns what this one command printed, since older output is cleared first. It suits only
    // commands that end in Done. The check is an EXPECT because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    std::string Output(const char* line) {
        term.output.clear();
        EXPECT_EQ(Run(line), DebuggerResult::Done) << line;
        return term.output;
    }
    static void Load(const char* text) { ParseSymbolText(text, TheSymbols()); }
};

// 0100 LD HL,0110; 0103 INC (HL); 0104 JR NZ,0103; 0106 CALL 0005; 0109 JP 0103
void PutProgram(uint8_t* memory) {
    // Twelve bytes, 0100 to 010B. The JR displacement FD is -3, counted from the next instruction:
    // 0106 - 3 = 0103.
    const uint8_t code[] = {0x21, 0x10, 0x01, 0x34, 0x20, 0xFD, 0xCD, 0x05, 0x00, 0xC3, 0x03, 0x01};
    for (size_t i = 0; i < sizeof code; ++i) memory[0x0100 + i] = code[i];
}

TEST_F(SymbolCommands, ListShowsLabelsAndOperandComments) {
    PutProgram(Memory());
    // Taken before any symbol or breakpoint exists, as the reference for the last comparison.
    const std::string plain = Output("L 100 10B");
    Load("0100 START\t0103 LOOP\t0103 AGAIN\t0110 COUNT\t0005 BDOS\r\n");
    // Puts a breakpoint marker on a line that also has a symbol operand, which fixes their order:
    // marker first, then the name.
    ASSERT_EQ(Run("BP 109"), DebuggerResult::Done);
    // Each symbol at an address gets its own label line, but an operand comment names only the
    // first one, so 0103 shows LOOP and not AGAIN.
    EXPECT_EQ(Output("L 100 10B"),
              "START:\r\n"
              "0100 21 10 01       LD      HL,0110     ;COUNT\r\n"
              "LOOP:\r\n"
              "AGAIN:\r\n"
              "0103 34             INC     (HL)\r\n"
              "0104 20 FD          JR      NZ,0103     ;LOOP\r\n"
              "0106 CD 05 00       CALL    0005        ;BDOS\r\n"
              "0109 C3 03 01       JP      0103        ;Br 0 (e) ;LOOP\r\n");
    // Without symbols, byte for byte as before (the marker aside).
    TheSymbols().Clear();
    // The marker has to go as well, or the line at 0109 would still differ from the plain listing.
    ASSERT_EQ(Run("BC 0"), DebuggerResult::Done);
    EXPECT_EQ(Output("L 100 10B"), plain);
    EXPECT_EQ(plain.find(';'), std::string::npos);
}

// The instruction at PC is LD HL,0110, which L would comment with COUNT; the register display must
// leave that out.
TEST_F(SymbolCommands, TheRegisterDisplayAndDumpKeepTheirForm) {
    PutProgram(Memory());
    Registers().PC = 0x0100;
    const std::string display = Output("R");
    const std::string dump = Output("D 100 L 10");
    Load("0100 START\t0110 COUNT\r\n");
    EXPECT_EQ(Output("R"), display);
    EXPECT_EQ(Output("D 100 L 10"), dump);
}

TEST_F(SymbolCommands, DotNameStandsForTheValueWhereverAnAddressIsRead) {
    PutProgram(Memory());
    Load("0103 LOOP\t0110 Count\t0200 TOP\r\n");
    // BP, G's start and stop, D, L, E, F, M, S, R.
    EXPECT_EQ(Run("BP .LOOP"), DebuggerResult::Done);
    EXPECT_EQ(Breakpoints().table[FirstUserBreakpoint].address, 0x0103);
    // Run only reports Resume here and the program does not execute. The start address has gone
    // into PC and the stop address into the temporary breakpoint, where both can be checked.
    EXPECT_EQ(Run("G .loop,.Top"), DebuggerResult::Resume);
    EXPECT_EQ(Registers().PC, 0x0103);
    EXPECT_EQ(Breakpoints().table[TemporaryBreakpoint0].address, 0x0200);
    EXPECT_EQ(Output("D .COUNT L 1").substr(0, 4), "0110");
    EXPECT_EQ(Output("L .LOOP L 1").substr(0, 6), "LOOP:\r");
    EXPECT_EQ(Run("E .TOP 41 42"), DebuggerResult::Done);
    EXPECT_EQ(Memory()[0x0200], 0x41);
    EXPECT_EQ(Run("F .TOP L 2 'z'"), DebuggerResult::Done);
    EXPECT_EQ(Memory()[0x0201], 'z');
    EXPECT_EQ(Run("M .TOP L 2 .COUNT"), DebuggerResult::Done);
    EXPECT_EQ(Memory()[0x0110], 'z');
    // The range is the single byte at 0200, so the second 'z' at 0201 is not reported.
    EXPECT_EQ(Output("S .TOP .TOP 'z'"), "0200\r\n");
    EXPECT_EQ(Run("R PC .COUNT"), DebuggerResult::Done);
    EXPECT_EQ(Registers().PC, 0x0110);
    EXPECT_EQ(Run("RHL=.TOP"), DebuggerResult::Done);
    EXPECT_EQ(Registers().HL(), 0x0200);
    // An unknown name is a bad number, and so is every name without symbols.
    EXPECT_EQ(Run("BP .NOWHERE"), DebuggerResult::BadNumber);
    EXPECT_EQ(Run("G .NOWHERE"), DebuggerResult::BadNumber);
    // A prefix of LOOP is not accepted as an abbreviation.
    EXPECT_EQ(Run("D .LOO"), DebuggerResult::BadNumber);
    EXPECT_EQ(Run("R PC .NOWHERE"), DebuggerResult::BadNumber);
    EXPECT_EQ(Run("RA .TOP"), DebuggerResult::BadNumber);   // above FF
    EXPECT_EQ(Run("BP ."), DebuggerResult::BadNumber);
    TheSymbols().Clear();
    EXPECT_EQ(Run("BP .LOOP"), DebuggerResult::BadNumber);
    // Still the value from R PC .COUNT: the rejected G and R commands left PC alone.
    EXPECT_EQ(Registers().PC, 0x0110);
}

TEST_F(SymbolCommands, SymbolsTakePartInSumsWrappingAt16Bits) {
    Load("0103 LOOP\t0200 IBP\tFFF8 TOP\r\n");
    struct Case {
        const char* text;
        bool ok;
        uint16_t value;
    };
    // Terms are taken from left to right and the sum wraps: FFF8 + 10 gives 0008, 5 - 0103 gives
    // FF02, and 0200 - 0103 + 1 gives 00FE. A single term must still fit in 16 bits, so 10000
    // fails. An empty text reads as 0, and a comma ends the number without an error.
    const Case cases[] = {
        {".IBP+3", true, 0x0203},    {".IBP-3", true, 0x01FD},       {"3+.IBP", true, 0x0203},
        {".ibp+a", true, 0x020A},    {".TOP+10", true, 0x0008},      {"5-.LOOP", true, 0xFF02},
        {".IBP+.LOOP", true, 0x0303}, {".IBP-.LOOP+1", true, 0x00FE}, {"100+3", true, 0x0103},
        {"10-20", true, 0xFFF0},     {".IBP+3,", true, 0x0203},      {"", true, 0x0000},
        {".IBP+", false, 0},         {".IBP+G", false, 0},           {"+3", false, 0},
        {".IBP+.NOPE", false, 0},    {".IBP+10000", false, 0},       {".IBP*2", false, 0},
        {".IBP++1", false, 0},       {"3+", false, 0},
    };
    for (const Case& c : cases) {
        uint16_t value = 0;
        const char* end = nullptr;
        EXPECT_EQ(ReadNumber(c.text, 16, value, end), c.ok) << c.text;
        // A value is compared only where the read succeeded; for rejected texts the test expects
        // nothing of it.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // Breakpoint numbers are decimal digits only.
    uint16_t value = 0;
    const char* end = nullptr;
    // With base 10 the same syntax is refused, so a sum cannot stand for a breakpoint number.
    EXPECT_FALSE(ReadNumber("1+1", 10, value, end));
}

TEST_F(SymbolCommands, EveryCommandThatReadsAnAddressTakesSums) {
    PutProgram(Memory());
    Load("0103 LOOP\t0106 IBP\t0200 TOP\r\n");
    EXPECT_EQ(Output("D .IBP,.IBP+3"), Output("D 106,109"));
    // 0104 lies one past LOOP, so the listing starts without a label line, while the operand still
    // gets its comment.
    EXPECT_EQ(Output("L .LOOP+1 L 1"), "0104 20 FD          JR      NZ,0103     ;LOOP\r\n");
    EXPECT_EQ(Run("BP .LOOP+2"), DebuggerResult::Done);
    EXPECT_EQ(Breakpoints().table[FirstUserBreakpoint].address, 0x0105);
    EXPECT_EQ(Run("G .LOOP+1,.TOP-1"), DebuggerResult::Resume);
    EXPECT_EQ(Registers().PC, 0x0104);
    EXPECT_EQ(Breakpoints().table[TemporaryBreakpoint0].address, 0x01FF);
    EXPECT_EQ(Run("E .TOP+1 41"), DebuggerResult::Done);
    EXPECT_EQ(Memory()[0x0201], 0x41);
    // 0200 - 01C0 = 0040, which fits in a byte.
    EXPECT_EQ(Run("F .TOP L 1 .TOP-1C0"), DebuggerResult::Done);   // a byte string item
    EXPECT_EQ(Memory()[0x0200], 0x40);
    // E left 41 at 0201 and F left 40 at 0200, so only the second address matches.
    EXPECT_EQ(Output("S .TOP .TOP+1 41"), "0201\r\n");
    EXPECT_EQ(Run("RHL=.IBP+1"), DebuggerResult::Done);
    EXPECT_EQ(Registers().HL(), 0x0107);
    EXPECT_EQ(Run("RA=.TOP-1FF"), DebuggerResult::Done);
    EXPECT_EQ(Registers().A, 0x01);
    EXPECT_EQ(Run("RA=.TOP+1"), DebuggerResult::BadNumber);   // above FF
    EXPECT_EQ(Run("R PC .LOOP + 1"), DebuggerResult::BadNumber);   // no blanks inside a sum
    // The operand is added to PC: 0103 - 0100 = 3, and PC is still 0104 from the G above because
    // the R command before this failed.
    EXPECT_EQ(Run("O .LOOP-100"), DebuggerResult::Done);      // PC + 3
    EXPECT_EQ(Registers().PC, 0x0107);
}

TEST_F(SymbolCommands, BreakpointListShowsTheNearestSymbolAtOrBelow) {
    Load("0103 LOOP\t0103 AGAIN\t347A GETKEY\r\n");
    // Numbers are given in the order typed, not by address, so BD 2 disables the one at 0100.
    for (const char* line : {"BP 347C", "BP 103", "BP 100", "BP 4000"}) ASSERT_EQ(Run(line), DebuggerResult::Done);
    ASSERT_EQ(Run("BD 2"), DebuggerResult::Done);
    // The offset is hex: 4000 - 347A = B86. An exact hit shows no offset and takes the first of
    // two equal names, and 0100 has no symbol at or below it, so its line ends after the address.
    EXPECT_EQ(Output("BL"),
              "0 e 347C .GETKEY+2\r\n"
              "1 e 0103 .LOOP\r\n"
              "2 d 0100\r\n"
              "3 e 4000 .GETKEY+B86\r\n");
    TheSymbols().Clear();
    EXPECT_EQ(Output("BL"), "0 e 347C\r\n1 e 0103\r\n2 d 0100\r\n3 e 4000\r\n");
}

TEST_F(SymbolCommands, YListsAndYMinusForgets) {
    EXPECT_EQ(Output("Y"), "");
    Load("0200 TOP\t0100 START\t0100 ALSO\r\n");
    EXPECT_EQ(Output("y"), "0100 START\r\n0100 ALSO\r\n0200 TOP\r\n");
    // Y- with an argument must fail before it forgets anything, which the size check confirms.
    EXPECT_EQ(Run("Y- x"), DebuggerResult::SyntaxError);
    EXPECT_EQ(TheSymbols().Size(), 3u);
    EXPECT_EQ(Run("Y a b"), DebuggerResult::SyntaxError);
    EXPECT_EQ(Run("Y-"), DebuggerResult::Done);
    EXPECT_TRUE(TheSymbols().Empty());
    EXPECT_EQ(Output("Y"), "");
}

}  // namespace
}  // namespace orvell
