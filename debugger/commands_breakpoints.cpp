// The breakpoint commands: BP (set), BC (clear), BD (disable), BE (enable)
// and BL (list), on the ten user breakpoints.
#include <string>

#include "debugger/commands.h"
#include "debugger/symbols.h"
#include "machine/cpu.h"
#include "text/convert.h"

namespace orvell {

namespace {

// Edits and lists the user slots of the shared breakpoint table. A user number is offset by
// FirstUserBreakpoint to reach its slot, and a slot is in use while its Defined flag is set.
// Clear, disable and enable share one path: the argument selects a defined slot, and a small
// lambda then changes its flags. The changes are made in the table; the debugger loop takes
// planted breakpoints out of memory before it reads a command and plants them when the program
// resumes.
BreakpointEntry& UserBreakpoint(int number) { return TheBreakpoints().table[FirstUserBreakpoint + number]; }

bool IsDefined(const BreakpointEntry& e) { return e.flags & BreakpointFlag::Defined; }

// The breakpoint BC, BD and BE work on: the number given (0 to 9), or the
// defined user breakpoint at PC. Done with its number, or the error.
DebuggerResult SelectBreakpoint(const char* argument, int& number) {
    if (*argument == '\0') {
        // FindBreakpoint gives an index into the whole table, so the user base is taken off again
        // to get the number callers work with.
        const int index = FindBreakpoint(TheMachine().cpuRegisters.PC, BreakpointRange::User);
        if (index < 0) return DebuggerResult::BreakpointNotFound;
        number = index - FirstUserBreakpoint;
        return DebuggerResult::Done;
    }
    uint16_t value = 0;
    const char* end = nullptr;
    // The range check must come before UserBreakpoint(value), because the number becomes a table
    // index: 9 passes, 10 is BadNumber.
    if (!ReadNumber(argument, 10, value, end) || value >= UserBreakpointCount) return DebuggerResult::BadNumber;
    if (*SkipDelimiters(end, WordDelimiters) != '\0') return DebuggerResult::SyntaxError;
    if (!IsDefined(UserBreakpoint(value))) return DebuggerResult::BreakpointNotFound;
    number = value;
    return DebuggerResult::Done;
}

template <class Change>
DebuggerResult ChangeBreakpoint(const char* argument, Change change) {
    int number = 0;
    if (DebuggerResult r = SelectBreakpoint(argument, number); r != DebuggerResult::Done) return r;
    change(UserBreakpoint(number));
    return DebuggerResult::Done;
}

}  // namespace

DebuggerResult BreakpointSetCommand(const char* argument) {
    uint16_t address = TheMachine().cpuRegisters.PC;
    if (*argument != '\0') {
        const char* end = nullptr;
        if (!ReadNumber(argument, 16, address, end)) return DebuggerResult::BadNumber;
        if (*SkipDelimiters(end, WordDelimiters) != '\0') return DebuggerResult::SyntaxError;
    }
    // Checked before a slot is taken, so that one address does not use up two user slots.
    if (FindBreakpoint(address, BreakpointRange::User) >= 0) return DebuggerResult::BreakpointDefined;
    for (int number = 0; number < UserBreakpointCount; ++number) {
        if (!IsDefined(UserBreakpoint(number))) {
            // The lowest free number is used: with 0, 1 and 3 defined, the new breakpoint becomes
            // 2.
            DefineBreakpoint(FirstUserBreakpoint + number, address);
            return DebuggerResult::Done;
        }
    }
    return DebuggerResult::TooManyBreakpoints;
}

DebuggerResult BreakpointClearCommand(const char* argument) {
    // Clearing the flags drops Defined too, which frees the slot for the next BP.
    return ChangeBreakpoint(argument, [](BreakpointEntry& e) { e.flags = 0; });
}

DebuggerResult BreakpointDisableCommand(const char* argument) {
    // Defined stays set, so the slot keeps its number and address for a later BE.
    return ChangeBreakpoint(argument, [](BreakpointEntry& e) { e.flags &= uint8_t(~BreakpointFlag::Enabled); });
}

DebuggerResult BreakpointEnableCommand(const char* argument) {
    return ChangeBreakpoint(argument, [](BreakpointEntry& e) { e.flags |= BreakpointFlag::Enabled; });
}

DebuggerResult BreakpointListCommand(const char* argument) {
    if (*argument != '\0') return DebuggerResult::SyntaxError;
    for (int number = 0; number < UserBreakpointCount; ++number) {
        const BreakpointEntry& e = UserBreakpoint(number);
        if (!IsDefined(e)) continue;
        // Eight fixed columns: number at 0, state at 2, address at 4 to 7, as in "3 e 0100".
        std::string line(8, ' ');
        line[0] = char('0' + number);
        line[2] = (e.flags & BreakpointFlag::Enabled) ? 'e' : 'd';
        FormatHex16(e.address, line.data() + 4);
        // The address as the nearest symbol at or below it: .NAME or .NAME+n.
        if (const Symbol* symbol = TheSymbols().AtOrBelow(e.address)) {
            line += " ." + symbol->name;
            if (const uint16_t offset = uint16_t(e.address - symbol->value); offset != 0) {
                char digits[4];
                FormatHex16(offset, digits);
                // At most three leading zeros are dropped: offset 001A is shown as +1A, 0005 as
                // +5.
                size_t first = 0;
                while (first < 3 && digits[first] == '0') ++first;
                line += '+';
                line.append(digits + first, 4 - first);
            }
        }
        WriteDebuggerLine(line.data(), uint16_t(line.size()));
    }
    return DebuggerResult::Done;
}

}  // namespace orvell
