// The memory commands: D (dump), L (list), E (enter), M (move), F (fill)
// and S (search). Every address wraps from FFFF to 0000.
#include <algorithm>
#include <cstring>
#include <string>

#include "bdos/bdos.h"
#include "console/console.h"
#include "debugger/commands.h"
#include "debugger/debugger.h"
#include "debugger/disasm.h"
#include "debugger/symbols.h"
#include "machine/cpu.h"
#include "text/convert.h"

namespace orvell {

namespace {

// Shows, changes and searches the machine's memory. The commands parse their arguments into a
// range or a byte string and refuse bad ones before they touch memory. Sums of addresses are cut
// to 16 bits, which makes them wrap. Dump and list leave the address after their last output in
// the debugger state, so that a bare D or L goes on from there, and their lines go out through
// WriteDebuggerLine.
constexpr uint16_t DumpDefaultLength = 0x0080;
constexpr uint16_t ListDefaultLength = 0x000F;   // instructions when defaulted
constexpr unsigned DumpLineWidth = 69;
constexpr unsigned DumpHexColumn = 5;
// A hex byte takes three columns from column 5 on: the eighth fills 26 and 27, the ninth starts at
// 29, and the dash falls between them.
constexpr unsigned DumpDashColumn = 28;
constexpr unsigned DumpTextColumn = 53;

uint8_t* Memory() { return TheMachine().memory; }

// The source of M as it stood before the copy.
uint8_t gMoveSnapshot[MemorySize];

// A range whose start and length were both given (M, F and S); any fault
// of the range is Error 1.
bool ReadExplicitRange(const char* argument, RangeArgument& range) {
    // The two zeros are placeholders: a range that would have used either of them has its
    // defaulted flag set and is refused.
    return ReadRange(argument, 0, 0, range) == DebuggerResult::Done && !range.startDefaulted &&
           !range.lengthDefaulted;
}

// The byte string of F and S: required and not empty.
bool ReadRequiredString(const char* text, ByteString& string) {
    // An empty pair of quotes parses well but gives no bytes. The count check refuses it, and
    // FillCommand relies on that when it divides by the count.
    return *text != '\0' && ReadByteString(text, string) && string.count > 0;
}

}  // namespace

// Longer text is cut to DebuggerLineCapacity; the two extra bytes of the buffer hold the CR and
// LF. The text needs no terminating zero, since the length is passed.
void WriteDebuggerLine(const char* text, uint16_t length) {
    char line[DebuggerLineCapacity + 2];
    length = std::min<uint16_t>(length, DebuggerLineCapacity);
    std::memcpy(line, text, length);
    line[length] = '\r';
    line[length + 1] = '\n';
    ConsoleWrite(line, length + 2u);
}

uint16_t MachineListingLine(uint16_t address, std::string& line, const SymbolTable* symbols) {
    const Machine& m = TheMachine();
    const auto markerAt = [](uint16_t a) -> std::string {
        const int index = FindBreakpoint(a, BreakpointRange::User);
        if (index < 0) return {};
        // The index is good for the whole table here; only the digit shown is counted from
        // FirstUserBreakpoint.
        const bool enabled = TheBreakpoints().table[index].flags & BreakpointFlag::Enabled;
        return std::string("Br ") + char('0' + (index - FirstUserBreakpoint)) + (enabled ? " (e)" : " (d)");
    };
    const auto symbolAt = [symbols](uint16_t a) { return symbols->NameAt(a); };
    ListingLookups lookups;
    lookups.markerAt = markerAt;
    // Without a symbol table the lookup is left unset, because symbolAt would go through the null
    // pointer.
    if (symbols) lookups.symbolAt = symbolAt;
    return ListingLine(MachineBytes{m}, m.cpuMode, address, line, lookups);
}

// Formats one line of a 16-byte block, showing only the bytes first to last; the other positions
// stay blank so that the columns line up. The buffer needs DumpLineWidth + 1 characters, because a
// line that reaches byte 15 has its terminating zero at index 69.
uint16_t FormatDumpLine(uint16_t address, unsigned first, unsigned last, char* line) {
    const uint16_t block = uint16_t(address & 0xFFF0);
    std::memset(line, ' ', DumpLineWidth);
    FormatHex16(block, line);
    line[4] = '\t';
    line[DumpDashColumn] = '-';
    const uint8_t* memory = Memory();
    for (unsigned k = first; k <= last && k < 16; ++k) {
        // The block starts at a multiple of 16, so block + k reaches FFFF at most and needs no
        // wrap.
        const uint8_t byte = memory[block + k];
        FormatHex8(byte, line + DumpHexColumn + 3 * k);
        // Bit 7 is dropped for the text column only: C1 is shown as A, while the hex column keeps
        // C1.
        const uint8_t character = byte & 0x7F;
        line[DumpTextColumn + k] = character < 0x20 ? '.' : char(character);
    }
    const uint16_t length = uint16_t(DumpTextColumn + std::min(last, 15u) + 1);
    line[length] = '\0';
    return length;
}

DebuggerResult DumpCommand(const char* argument) {
    DebuggerState& d = TheDebugger();
    RangeArgument range;
    if (DebuggerResult r = ReadRange(argument, d.dumpAddress, DumpDefaultLength, range); r != DebuggerResult::Done)
        return r;
    if (*range.rest != '\0') return DebuggerResult::SyntaxError;
    char* line = d.outputLine;
    if (range.length == 0) {
        std::memset(line, ' ', DumpLineWidth);
        WriteDebuggerLine(line, DumpLineWidth);
    }
    uint16_t address = range.start;
    uint32_t remaining = range.length;
    while (remaining > 0) {
        const unsigned first = address & 0x0F;
        // The first line stops at the block's end, and later lines start on a multiple of 16. From
        // 0105 with length 20 hex, the lines hold 11, 16 and 5 bytes.
        const unsigned count = std::min<uint32_t>(16 - first, remaining);
        WriteDebuggerLine(line, FormatDumpLine(address, first, first + count - 1, line));
        address = uint16_t(address + count);
        remaining -= count;
        ServiceBreak();
    }
    d.dumpAddress = uint16_t(range.start + range.length);
    return DebuggerResult::Done;
}

DebuggerResult ListCommand(const char* argument) {
    DebuggerState& d = TheDebugger();
    RangeArgument range;
    if (DebuggerResult r = ReadRange(argument, d.listAddress, ListDefaultLength, range); r != DebuggerResult::Done)
        return r;
    if (*range.rest != '\0') return DebuggerResult::SyntaxError;
    std::string line;
    uint16_t address = range.start;
    const SymbolTable& symbols = TheSymbols();
    // Prints one instruction with its labels, moves address past it and returns its length in
    // bytes, which the byte-counted loop below subtracts.
    auto listOne = [&]() {
        // A label line for each symbol at the instruction.
        const auto [first, last] = symbols.At(address);
        for (size_t i = first; i < last; ++i) {
            line = symbols.All()[i].name + ":";
            WriteDebuggerLine(line.data(), uint16_t(line.size()));
        }
        const uint16_t length = MachineListingLine(address, line, &symbols);
        WriteDebuggerLine(line.data(), uint16_t(line.size()));
        address = uint16_t(address + length);
        ServiceBreak();
        return length;
    };
    if (range.lengthDefaulted) {
        // A defaulted length counts instructions instead of bytes, so the lengths returned are
        // ignored.
        for (uint16_t i = 0; i < range.length; ++i) listOne();
    } else {
        // The length counts bytes: every instruction that starts inside the
        // range, and at least one.
        int32_t remaining = range.length;
        // remaining is signed because the last instruction may reach past the range: length 4 over
        // 3-byte instructions goes 4, 1, -2 and lists two.
        do {
            remaining -= listOne();
        } while (remaining > 0);
    }
    d.listAddress = address;
    return DebuggerResult::Done;
}

DebuggerResult EnterCommand(const char* argument) {
    uint16_t address = 0;
    const char* p = argument;
    if (!ReadNumber(p, 16, address, p)) return DebuggerResult::BadNumber;
    p = SkipDelimiters(p, WordDelimiters);
    uint8_t* memory = Memory();
    if (*p != '\0') {
        ByteString string;
        // The whole string is parsed before the first byte is stored, so a syntax error leaves
        // memory as it was.
        if (!ReadByteString(p, string)) return DebuggerResult::SyntaxError;
        for (uint16_t i = 0; i < string.count; ++i) memory[uint16_t(address + i)] = string.bytes[i];
        return DebuggerResult::Done;
    }
    // Byte by byte: the address and its byte, then the user's answer.
    DebuggerState& d = TheDebugger();
    for (;;) {
        char question[8];
        char* q = FormatHex16(address, question);
        *q++ = ' ';
        q = FormatHex8(memory[address], q);
        *q++ = ':';
        ConsoleWrite(question, size_t(q - question));
        // The answer overwrites the command line that argument points into, so argument and p must
        // not be used from here on.
        ConsoleReadLine(d.commandLine, DebuggerLineCapacity);
        const char* answer = SkipDelimiters(d.commandLine, BlankDelimiters);
        // A leading dot ends the entry, so an answer cannot begin with a symbol name. An empty
        // answer keeps the byte and goes on to the next.
        if (*answer == '.') return DebuggerResult::Done;
        if (*answer == '\0') {
            address = uint16_t(address + 1);
            continue;
        }
        uint16_t value = 0;
        const char* end = nullptr;
        if (ReadNumber(answer, 16, value, end) && value <= 0xFF) {
            memory[address] = uint8_t(value);
            address = uint16_t(address + 1);
        }
        // Anything else asks again for the same address.
    }
}

DebuggerResult MoveCommand(const char* argument) {
    RangeArgument range;
    if (!ReadExplicitRange(argument, range)) return DebuggerResult::SyntaxError;
    const char* p = range.rest;
    // Needed because ReadNumber takes empty text as 0; without it, a missing destination would
    // copy to address 0000.
    if (*p == '\0') return DebuggerResult::SyntaxError;
    uint16_t destination = 0;
    if (!ReadNumber(p, 16, destination, p)) return DebuggerResult::SyntaxError;
    if (*SkipDelimiters(p, WordDelimiters) != '\0') return DebuggerResult::SyntaxError;
    if (range.length == 0 || destination == range.start) return DebuggerResult::Done;
    // Copied from a snapshot of the source, so that overlapping ranges are
    // copied as they stood, also where they wrap past FFFF.
    uint8_t* memory = Memory();
    // The source must be read completely before the first write. Copying 0100 to 0103 to 0101
    // directly would spread the byte at 0100 over the whole destination.
    for (uint32_t i = 0; i < range.length; ++i) gMoveSnapshot[i] = memory[uint16_t(range.start + i)];
    for (uint32_t i = 0; i < range.length; ++i) memory[uint16_t(destination + i)] = gMoveSnapshot[i];
    return DebuggerResult::Done;
}

DebuggerResult FillCommand(const char* argument) {
    RangeArgument range;
    if (!ReadExplicitRange(argument, range)) return DebuggerResult::SyntaxError;
    ByteString string;
    if (!ReadRequiredString(range.rest, string)) return DebuggerResult::SyntaxError;
    uint8_t* memory = Memory();
    // The string is repeated from the start of the range and cut at its end: "AB" over 5 bytes
    // gives ABABA.
    for (uint32_t i = 0; i < range.length; ++i)
        memory[uint16_t(range.start + i)] = string.bytes[i % string.count];
    return DebuggerResult::Done;
}

DebuggerResult SearchCommand(const char* argument) {
    RangeArgument range;
    if (!ReadExplicitRange(argument, range)) return DebuggerResult::SyntaxError;
    ByteString string;
    if (!ReadRequiredString(range.rest, string)) return DebuggerResult::SyntaxError;
    // Also keeps the unsigned subtraction for last from going below zero.
    if (string.count > range.length) return DebuggerResult::Done;
    const uint8_t* memory = Memory();
    // The last offset at which the string still fits inside the range: 3 bytes in a range of 16
    // are tried at offsets 0 to 13. The search moves on by one after a match, so overlapping
    // matches are listed too.
    const uint32_t last = uint32_t(range.length) - string.count;
    for (uint32_t offset = 0; offset <= last; ++offset) {
        const uint16_t address = uint16_t(range.start + offset);
        bool match = true;
        for (uint16_t i = 0; i < string.count && match; ++i)
            match = memory[uint16_t(address + i)] == string.bytes[i];
        if (match) {
            char text[4];
            FormatHex16(address, text);
            WriteDebuggerLine(text, 4);
        }
        // Breaks are looked for once every 1024 offsets, starting with the first.
        if ((offset & 0x3FF) == 0) ServiceBreak();
    }
    return DebuggerResult::Done;
}

}  // namespace orvell
