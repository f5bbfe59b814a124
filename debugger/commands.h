// The debugger's commands and the argument syntax they share: numbers,
// ranges (start, then L and a length or an end address) and byte strings
// (numbers and quoted strings). All numbers are hexadecimal, breakpoint
// numbers decimal. Every command validates its whole argument before it
// changes memory, registers or the breakpoint table.
//
// Adding a debugger command:
//  1. Write its operation, DebuggerResult Name(const char* argument), in the
//     commands_*.cpp file of its kind (memory, execution, breakpoints, symbols) and
//     declare it below with its letter. The argument starts after the letter
//     and the blanks after it; read it with ReadNumber, ReadRange and
//     ReadByteString, and check all of it before changing anything.
//  2. Add {'X', Name, nullptr} to DebuggerCommandTable in debugger/debugger.cpp
//     (a B command to BreakpointCommandTable), before the end-of-line rows.
//  3. Return Done, one of the errors (the loop writes its text), Resume to
//     run the program (set the step mode and count first, see
//     debugger/breakpoints.h) or Quit.
//  4. Add its line to DebuggerHelpText in debugger/debugger.cpp and a test
//     beside the others in tests/debugger/.
#pragma once

#include <cstdint>
#include <string>

#include "debugger/breakpoints.h"

namespace orvell {

class SymbolTable;

// ---- argument syntax ---------------------------------------------------------

// A number in base at text: digits of either case, at most FFFF, followed by
// a separator (comma, semicolon, LF, blank, TAB) or the end. No digits before
// a separator or the end read as 0. In base 16 it is an expression (see
// ReadExpression) ended by a separator or the end. False for a bad number or
// an unknown symbol; end is the first character after it.
bool ReadNumber(const char* text, unsigned base, uint16_t& value, const char*& end);

// An expression at text: terms joined by '+' and '-' (.BUF+10, .END-.START,
// 100+.OFFSET), the result taken modulo 10000 hex. A term is hexadecimal
// digits (at most FFFF) or .NAME, the value of the symbol whose name runs up
// to a character of enders, '+', '-' or the end. No digits at all read as 0
// when no operator follows. False for a bad term or an unknown symbol; end
// is the first character after the expression (not checked).
bool ReadExpression(const char* text, const char* enders, uint16_t& value, const char*& end);

// The symbol whose name runs from name up to a character of enders or the
// end: true and its value; end is the first character after the name.
bool ReadSymbolValue(const char* name, const char* enders, uint16_t& value, const char*& end);

struct RangeArgument {
    uint16_t start = 0;
    uint16_t length = 0;
    bool startDefaulted = false;
    bool lengthDefaulted = false;
    // After the range and the separators that follow it.
    const char* rest = nullptr;
};

// The range at text with the command's current address and default length.
// Done, SyntaxError (L without a length) or BadNumber (a bad number).
DebuggerResult ReadRange(const char* text, uint16_t currentAddress, uint16_t defaultLength,
                         RangeArgument& range);

constexpr uint16_t ByteStringCapacity = 256;

struct ByteString {
    uint8_t bytes[ByteStringCapacity] = {};
    uint16_t count = 0;
};

// Numbers (up to FF one byte, above it two, low byte first) and strings in
// single or double quotes, up to the end of the text. False for a bad number,
// a string without its closing quote, or more bytes than fit.
bool ReadByteString(const char* text, ByteString& result);

// ---- commands ------------------------------------------------------------------

// Each takes the argument text: what follows the command letter(s) and the
// blanks after them.
using DebuggerCommand = DebuggerResult (*)(const char* argument);

DebuggerResult DumpCommand(const char* argument);       // D
DebuggerResult EnterCommand(const char* argument);      // E
DebuggerResult FillCommand(const char* argument);       // F
DebuggerResult GoCommand(const char* argument);         // G
DebuggerResult HelpCommand(const char* argument);       // H and ?
DebuggerResult ListCommand(const char* argument);       // L
DebuggerResult MoveCommand(const char* argument);       // M
DebuggerResult SkipCommand(const char* argument);       // O
DebuggerResult ProceedCommand(const char* argument);    // P
DebuggerResult QuitCommand(const char* argument);       // Q
DebuggerResult RegistersCommand(const char* argument);   // R
DebuggerResult SearchCommand(const char* argument);     // S
DebuggerResult TraceCommand(const char* argument);      // T
DebuggerResult SymbolCommand(const char* argument);     // Y (Y name, Y, Y-)

DebuggerResult BreakpointClearCommand(const char* argument);     // BC
DebuggerResult BreakpointDisableCommand(const char* argument);   // BD
DebuggerResult BreakpointEnableCommand(const char* argument);    // BE
DebuggerResult BreakpointFunctionCommand(const char* argument);  // BF (BF n[,m...], BF *, BF, BF-)
DebuggerResult BreakpointListCommand(const char* argument);      // BL
DebuggerResult BreakpointSetCommand(const char* argument);       // BP

// ---- the command tables ----------------------------------------------------------

// One row: the letter (NUL for the end of the line), and either a command or
// a sub-table.
struct DebuggerCommandRow {
    char letter;
    DebuggerCommand command;
    const DebuggerCommandRow* subTable;
};

// Both tables end with a row whose command and sub-table are null.
extern const DebuggerCommandRow DebuggerCommandTable[];
extern const DebuggerCommandRow BreakpointCommandTable[];

// ---- output helpers ------------------------------------------------------------------

// One dump line for the block of address (its low four bits cleared),
// showing the bytes at offsets first to last (0-15) of the block; written
// into line (at least 70 bytes), NUL-terminated. Returns its length.
uint16_t FormatDumpLine(uint16_t address, unsigned first, unsigned last, char* line);

// The text followed by CR LF, in one write.
void WriteDebuggerLine(const char* text, uint16_t length);

// The listing line of the instruction at address in the machine's memory,
// decoded for its processor, with the marker of the lowest-numbered user
// breakpoint defined there (";Br n (e)" or ";Br n (d)" from column 40) and,
// when symbols are given, the operand's symbol. Returns the length.
uint16_t MachineListingLine(uint16_t address, std::string& line, const SymbolTable* symbols);

}  // namespace orvell
