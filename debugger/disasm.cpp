// The table-driven Z80 disassembler.
#include "debugger/disasm.h"

#include "debugger/breakpoints.h"
#include "debugger/symbols.h"
#include "machine/cpu.h"
#include "text/convert.h"

namespace orvell {

namespace {

// Table building blocks.
constexpr uint8_t Z(char c) { return uint8_t(uint8_t(c) | 0x80); }   // last character of a name
constexpr uint8_t D(uint8_t cls) { return uint8_t(Descriptor::Last | cls); }
constexpr uint8_t DE(uint8_t cls) { return uint8_t(Descriptor::Last | Descriptor::NeedsEd | cls); }
constexpr uint8_t DC(uint8_t cls) { return uint8_t(Descriptor::Last | Descriptor::NeedsCb | cls); }
constexpr uint8_t End = 0xFF;

}  // namespace

// Records in search order; the first entry that matches and resolves wins,
// so HALT stands before LD (HL),(HL) and the HL forms before the IX forms.
const uint8_t MnemonicTable[] = {
    'H', 'A', 'L', Z('T'), D(0), 0x76, End,
    'L', Z('D'),
        D(18), 0x00,            // LD A,(BC) ...
        DE(16), 0x00,           // LD A,R ...
        3, D(2), 0x40,          // LD r,r'
        13, D(9), 0xF9,         // LD SP,HL
        9, D(23), 0x2A,         // LD HL,(nn)
        23, D(9), 0x22,         // LD (nn),HL
        1, D(23), 0x3A,         // LD A,(nn)
        23, D(1), 0x32,         // LD (nn),A
        7, DE(23), 0x4B,        // LD rr,(nn)
        23, DE(7), 0x43,        // LD (nn),rr
        3, D(19), 0x06,         // LD r,n
        5, D(20), 0x01,         // LD rr,nn
        End,
    'A', 'D', Z('D'), 1, D(2), 0x80, 11, D(7), 0x09, 12, D(8), 0x09, 1, D(19), 0xC6, End,
    'A', 'D', Z('C'), 1, D(2), 0x88, 11, DE(7), 0x4A, 1, D(19), 0xCE, End,
    'S', 'U', Z('B'), D(2), 0x90, D(19), 0xD6, End,
    'S', 'B', Z('C'), 1, D(2), 0x98, 11, DE(7), 0x42, 1, D(19), 0xDE, End,
    'A', 'N', Z('D'), D(2), 0xA0, D(19), 0xE6, End,
    'X', 'O', Z('R'), D(2), 0xA8, D(19), 0xEE, End,
    'O', Z('R'), D(2), 0xB0, D(19), 0xF6, End,
    'C', Z('P'), D(2), 0xB8, D(19), 0xFE, End,
    'I', 'N', Z('C'), D(3), 0x04, D(5), 0x03, End,
    'D', 'E', Z('C'), D(3), 0x05, D(5), 0x0B, End,
    'P', 'U', 'S', Z('H'), D(6), 0xC5, End,
    'P', 'O', Z('P'), D(6), 0xC1, End,
    'B', 'I', Z('T'), 24, DC(2), 0x40, End,
    'S', 'E', Z('T'), 24, DC(2), 0xC0, End,
    'R', 'E', Z('S'), 24, DC(2), 0x80, End,
    'J', Z('P'), 26, D(20), 0xC2, D(10), 0xE9, D(20), 0xC3, End,
    'C', 'A', 'L', Z('L'), 26, D(20), 0xC4, D(20), 0xCD, End,
    'J', Z('R'), 27, D(21), 0x20, D(21), 0x18, End,
    'D', 'J', 'N', Z('Z'), D(21), 0x10, End,
    'R', 'E', Z('T'), D(0), 0xC9, D(26), 0xC0, End,
    'E', Z('X'), D(17), 0x00, 14, D(9), 0xE3, End,
    'I', Z('N'), 4, DE(15), 0x40, 1, D(22), 0xDB, End,
    'O', 'U', Z('T'), 15, DE(4), 0x41, 22, D(1), 0xD3, End,
    'I', Z('M'), DE(28), 0x00, End,
    'R', 'L', Z('C'), DC(2), 0x00, End,
    'R', Z('L'), DC(2), 0x10, End,
    'R', 'R', Z('C'), DC(2), 0x08, End,
    'R', Z('R'), DC(2), 0x18, End,
    'S', 'L', Z('A'), DC(2), 0x20, End,
    'S', 'R', Z('A'), DC(2), 0x28, End,
    'S', 'R', Z('L'), DC(2), 0x38, End,
    'R', 'S', Z('T'), D(25), 0xC7, End,
    // Instructions without operands.
    'C', 'C', Z('F'), D(0), 0x3F, End,
    'C', 'P', Z('D'), DE(0), 0xA9, End,
    'C', 'P', 'D', Z('R'), DE(0), 0xB9, End,
    'C', 'P', Z('I'), DE(0), 0xA1, End,
    'C', 'P', 'I', Z('R'), DE(0), 0xB1, End,
    'C', 'P', Z('L'), D(0), 0x2F, End,
    'D', 'A', Z('A'), D(0), 0x27, End,
    'D', Z('I'), D(0), 0xF3, End,
    'E', Z('I'), D(0), 0xFB, End,
    'E', 'X', Z('X'), D(0), 0xD9, End,
    'I', 'N', Z('D'), DE(0), 0xAA, End,
    'I', 'N', 'D', Z('R'), DE(0), 0xBA, End,
    'I', 'N', Z('I'), DE(0), 0xA2, End,
    'I', 'N', 'I', Z('R'), DE(0), 0xB2, End,
    'L', 'D', Z('D'), DE(0), 0xA8, End,
    'L', 'D', 'D', Z('R'), DE(0), 0xB8, End,
    'L', 'D', Z('I'), DE(0), 0xA0, End,
    'L', 'D', 'I', Z('R'), DE(0), 0xB0, End,
    'N', 'E', Z('G'), DE(0), 0x44, End,
    'N', 'O', Z('P'), D(0), 0x00, End,
    'O', 'T', 'D', Z('R'), DE(0), 0xBB, End,
    'O', 'T', 'I', Z('R'), DE(0), 0xB3, End,
    'O', 'U', 'T', Z('D'), DE(0), 0xAB, End,
    'O', 'U', 'T', Z('I'), DE(0), 0xA3, End,
    'R', 'E', 'T', Z('I'), DE(0), 0x4D, End,
    'R', 'E', 'T', Z('N'), DE(0), 0x45, End,
    'R', 'L', Z('A'), D(0), 0x17, End,
    'R', 'L', 'C', Z('A'), D(0), 0x07, End,
    'R', 'L', Z('D'), DE(0), 0x6F, End,
    'R', 'R', Z('A'), D(0), 0x1F, End,
    'R', 'R', 'C', Z('A'), D(0), 0x0F, End,
    'R', 'R', Z('D'), DE(0), 0x67, End,
    'S', 'C', Z('F'), D(0), 0x37, End,
    // The host-call escape ED ED n.
    'i', 'n', Z('t'), DE(19), 0xED, End,
    0x00,
};

const uint8_t OperandGroupTable[] = {
    /* 0 */ 0x80, 0x00, End,
    /* 1 */ Z('A'), 0x00, End,
    /* 2 */ Z('B'), 0x00, Z('C'), 0x01, Z('D'), 0x02, Z('E'), 0x03, Z('H'), 0x04, Z('L'), 0x05,
            '(', 'H', 'L', Z(')'), 0x06, '(', 'I', 'X', '+', '#', Z(')'), 0x06, Z('A'), 0x07, End,
    /* 3 */ Z('B'), 0x00, Z('C'), 0x08, Z('D'), 0x10, Z('E'), 0x18, Z('H'), 0x20, Z('L'), 0x28,
            '(', 'H', 'L', Z(')'), 0x30, '(', 'I', 'X', '+', '#', Z(')'), 0x30, Z('A'), 0x38, End,
    /* 4 */ Z('B'), 0x00, Z('C'), 0x08, Z('D'), 0x10, Z('E'), 0x18, Z('H'), 0x20, Z('L'), 0x28,
            Z('A'), 0x38, End,
    /* 5 */ 'B', Z('C'), 0x00, 'D', Z('E'), 0x10, 'H', Z('L'), 0x20, 'I', Z('X'), 0x20, 'S', Z('P'), 0x30, End,
    /* 6 */ 'B', Z('C'), 0x00, 'D', Z('E'), 0x10, 'H', Z('L'), 0x20, 'I', Z('X'), 0x20, 'A', Z('F'), 0x30, End,
    /* 7 */ 'B', Z('C'), 0x00, 'D', Z('E'), 0x10, 'H', Z('L'), 0x20, 'S', Z('P'), 0x30, End,
    /* 8 */ 'B', Z('C'), 0x00, 'D', Z('E'), 0x10, 'I', Z('X'), 0x20, 'S', Z('P'), 0x30, End,
    /* 9 */ 'H', Z('L'), 0x00, 'I', Z('X'), 0x00, End,
    /* 10 */ '(', 'H', 'L', Z(')'), 0x00, '(', 'I', 'X', Z(')'), 0x00, End,
    /* 11 */ 'H', Z('L'), 0x00, End,
    /* 12 */ 'I', Z('X'), 0x00, End,
    /* 13 */ 'S', Z('P'), 0x00, End,
    /* 14 */ '(', 'S', 'P', Z(')'), 0x00, End,
    /* 15 */ '(', 'C', Z(')'), 0x00, End,
    /* 16 */ 'A', ',', Z('R'), 0x5F, 'R', ',', Z('A'), 0x4F, 'A', ',', Z('I'), 0x57, 'I', ',', Z('A'), 0x47, End,
    /* 17 */ 'D', 'E', ',', 'H', Z('L'), 0xEB, 'A', 'F', ',', 'A', 'F', Z('\''), 0x08, End,
    /* 18 */ 'A', ',', '(', 'B', 'C', Z(')'), 0x0A, 'A', ',', '(', 'D', 'E', Z(')'), 0x1A,
             '(', 'B', 'C', ')', ',', Z('A'), 0x02, '(', 'D', 'E', ')', ',', Z('A'), 0x12, End,
    /* 19 */ Z('#'), 0x00, End,
    /* 20 */ Z('$'), 0x00, End,
    /* 21 */ Z('%'), 0x00, End,
    /* 22 */ '(', '#', Z(')'), 0x00, End,
    /* 23 */ '(', '$', Z(')'), 0x00, End,
    /* 24 */ Z('0'), 0x00, Z('1'), 0x08, Z('2'), 0x10, Z('3'), 0x18, Z('4'), 0x20, Z('5'), 0x28,
             Z('6'), 0x30, Z('7'), 0x38, End,
    /* 25 */ '0', Z('H'), 0x00, '8', Z('H'), 0x08, '1', '0', Z('H'), 0x10, '1', '8', Z('H'), 0x18,
             '2', '0', Z('H'), 0x20, '2', '8', Z('H'), 0x28, '3', '0', Z('H'), 0x30, '3', '8', Z('H'), 0x38, End,
    /* 26 */ 'N', Z('Z'), 0x00, Z('Z'), 0x08, 'N', Z('C'), 0x10, Z('C'), 0x18, 'P', Z('O'), 0x20,
             'P', Z('E'), 0x28, Z('P'), 0x30, Z('M'), 0x38, End,
    /* 27 */ 'N', Z('Z'), 0x00, Z('Z'), 0x08, 'N', Z('C'), 0x10, Z('C'), 0x18, End,
    /* 28 */ Z('0'), 0x46, Z('1'), 0x56, Z('2'), 0x5E, End,
};

const uint8_t MaskTable[OperandClassCount] = {
    0xFF, 0xFF,                          // 0, 1
    0xF8,                                // 2
    0xC7, 0xC7,                          // 3, 4
    0xCF, 0xCF, 0xCF, 0xCF,              // 5 - 8
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,   // 9 - 15
    0x00, 0x00, 0x00,                    // 16 - 18
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,        // 19 - 23
    0xC7, 0xC7, 0xC7,                    // 24 - 26
    0xE7,                                // 27
    0x00, 0x00, 0x00, 0x00,              // 28 - 31
};

namespace {

uint8_t ReadByte(uint16_t address) { return TheMachine().memory[address]; }

// Skips one name (bit 7 on its last character).
const uint8_t* SkipName(const uint8_t* p) {
    while (!(*p & 0x80)) ++p;
    return p + 1;
}

// The first item of the group of class cls.
const uint8_t* FindGroup(uint8_t cls) {
    const uint8_t* p = OperandGroupTable;
    for (uint8_t skipped = 0; skipped < cls; ++skipped) {
        while (*p != End) p = SkipName(p) + 1;
        ++p;
    }
    return p;
}

char NameChar(uint8_t b) { return char(b & 0x7F); }

// Resolves a descriptor of class cls for the main opcode: the item name, or
// null when the group has no fitting item. Class 0 resolves to no operand.
bool ResolveOperand(uint8_t cls, uint8_t mainOpcode, uint8_t& flags, DecodedOperand& operand) {
    operand.operandClass = cls;
    operand.pattern = nullptr;
    if (cls == OperandClass::None) return true;
    // Classes 29 - 31 have no group.
    if (cls > 28) return false;
    const uint8_t value = uint8_t(mainOpcode & ~MaskTable[cls]);
    const bool indexed = flags & (PrefixFlags::IX | PrefixFlags::IY);
    for (const uint8_t* item = FindGroup(cls); *item != End;) {
        const uint8_t* name = item;
        const uint8_t* next = SkipName(item);
        const uint8_t itemValue = *next;
        item = next + 1;
        if (itemValue != value) continue;
        const bool longName = !(name[0] & 0x80);
        if (longName) {
            const char c0 = NameChar(name[0]), c1 = NameChar(name[1]);
            // The HL forms give way to the index forms that follow them.
            if (indexed && (c0 == 'H' || c1 == 'H')) continue;
            if (c0 == 'I' || c1 == 'I') flags |= PrefixFlags::IndexUsed;
        }
        operand.pattern = name;
        return true;
    }
    return false;
}

}  // namespace

bool DecodeInstruction(uint16_t address, DecodedInstruction& result) {
    result = DecodedInstruction{};
    result.address = address;
    uint8_t flags = 0;
    uint16_t at = address;
    uint8_t byte = ReadByte(at);
    uint16_t opcodeAddress = address;
    bool prefixDone = false;
    if (byte == 0xDD || byte == 0xFD) {
        flags |= byte == 0xDD ? PrefixFlags::IX : PrefixFlags::IY;
        at = uint16_t(at + 1);
        byte = ReadByte(at);
        if (byte == 0xCB) {
            // DD CB d op: the displacement stands before the opcode.
            flags |= PrefixFlags::CB;
            opcodeAddress = uint16_t(address + 3);
            prefixDone = true;
        }
    }
    if (!prefixDone) {
        if (byte == 0xED || byte == 0xCB) {
            flags |= byte == 0xED ? PrefixFlags::ED : PrefixFlags::CB;
            opcodeAddress = uint16_t(at + 1);
        } else {
            opcodeAddress = at;
        }
    }
    const uint8_t mainOpcode = ReadByte(opcodeAddress);
    const uint8_t wantedPrefix = uint8_t(((flags & PrefixFlags::ED) ? Descriptor::NeedsEd : 0) |
                                         ((flags & PrefixFlags::CB) ? Descriptor::NeedsCb : 0));

    for (const uint8_t* record = MnemonicTable; *record != 0x00;) {
        const uint8_t* p = SkipName(record);
        while (*p != End) {
            const uint8_t* entry = p;
            uint8_t first = *p++;
            uint8_t second = 0;
            const bool single = first & Descriptor::Last;
            if (!single) second = *p++;
            const uint8_t opcode = *p++;
            const uint8_t last = single ? first : second;

            uint8_t entryFlags = uint8_t((flags & ~(PrefixFlags::IndexUsed | PrefixFlags::Single)) |
                                         (single ? PrefixFlags::Single : 0));
            uint8_t masked = uint8_t(mainOpcode & MaskTable[first & Descriptor::ClassMask]);
            if (!single) masked &= MaskTable[second & Descriptor::ClassMask];
            if (masked != opcode) continue;
            if ((last & (Descriptor::NeedsEd | Descriptor::NeedsCb)) != wantedPrefix) continue;

            DecodedOperand lastOperand, firstOperand;
            if (!ResolveOperand(last & Descriptor::ClassMask, mainOpcode, entryFlags, lastOperand)) continue;
            if (!single && !ResolveOperand(first & Descriptor::ClassMask, mainOpcode, entryFlags, firstOperand))
                continue;

            // An index prefix must be used by an operand; otherwise the
            // bytes are no instruction and the search ends.
            if ((entryFlags & (PrefixFlags::IX | PrefixFlags::IY)) && !(entryFlags & PrefixFlags::IndexUsed))
                return false;

            result.record = record;
            result.entry = entry;
            result.descriptorCount = single ? 1 : 2;
            if (single) {
                result.operands[0] = lastOperand;
            } else {
                result.operands[0] = firstOperand;
                result.operands[1] = lastOperand;
            }
            result.opcode = opcode;
            result.lastDescriptor = last;
            result.prefixFlags = entryFlags;
            result.mainOpcode = mainOpcode;
            result.opcodeAddress = opcodeAddress;
            return true;
        }
        record = p + 1;
    }
    return false;
}

namespace {

void AppendHex8(std::string& line, uint8_t value) {
    char digits[2];
    FormatHex8(value, digits);
    line.append(digits, 2);
}

void AppendHex16(std::string& line, uint16_t value) {
    char digits[4];
    FormatHex16(value, digits);
    line.append(digits, 4);
}

// Writes one operand's pattern with its pattern characters replaced; p is
// the next operand byte and moves past the bytes taken.
// addressOperand, when given, receives the value of a 16-bit operand or a
// relative jump's target.
void AppendOperand(std::string& line, const DecodedInstruction& d, const DecodedOperand& operand, uint16_t& p,
                   int32_t* addressOperand) {
    if (!operand.pattern) return;
    const bool iy = d.prefixFlags & PrefixFlags::IY;
    for (const uint8_t* c = operand.pattern;; ++c) {
        const char ch = NameChar(*c);
        switch (ch) {
        case '#':
            if (d.IndexedCbForm()) {
                AppendHex8(line, ReadByte(uint16_t(d.opcodeAddress - 1)));
            } else {
                AppendHex8(line, ReadByte(p));
                p = uint16_t(p + 1);
            }
            break;
        case '$': {
            const uint16_t value = uint16_t(ReadByte(p) | ReadByte(uint16_t(p + 1)) << 8);
            AppendHex16(line, value);
            if (addressOperand) *addressOperand = value;
            p = uint16_t(p + 2);
            break;
        }
        case '%': {
            const int8_t displacement = int8_t(ReadByte(p));
            p = uint16_t(p + 1);
            const uint16_t target = uint16_t(p + displacement);
            AppendHex16(line, target);
            if (addressOperand) *addressOperand = target;
            break;
        }
        case 'X':
            line += iy ? 'Y' : 'X';
            break;
        default:
            line += ch;
            break;
        }
        if (*c & 0x80) break;
    }
}

}  // namespace

// The columns of a listing line: the address (4), a blank, up to four
// instruction bytes of three columns each ("ED ED 00 "), and from column 20
// the mnemonic, its operands starting 8 columns later.
constexpr size_t BytesColumn = 5;
constexpr size_t ByteWidth = 3;
constexpr size_t ShownBytes = 4;
constexpr size_t MnemonicColumn = 20;
constexpr size_t MnemonicWidth = 8;

uint16_t FormatInstruction(uint16_t address, std::string& line, int32_t* addressOperand) {
    if (addressOperand) *addressOperand = -1;
    line.clear();
    AppendHex16(line, address);
    line.append(MnemonicColumn - 4, ' ');

    DecodedInstruction d;
    uint16_t length = 1;
    if (!DecodeInstruction(address, d)) {
        line += "???";
    } else {
        const size_t mnemonicStart = line.size();
        for (const uint8_t* c = d.record;; ++c) {
            line += NameChar(*c);
            if (*c & 0x80) break;
        }
        line.resize(mnemonicStart + MnemonicWidth, ' ');
        uint16_t p = uint16_t(d.opcodeAddress + 1);
        AppendOperand(line, d, d.operands[0], p, addressOperand);
        if (d.descriptorCount == 2) {
            line += ',';
            AppendOperand(line, d, d.operands[1], p, addressOperand);
        }
        length = uint16_t(p - address);
    }
    for (uint16_t i = 0; i < length && i < ShownBytes; ++i) {
        char digits[2];
        FormatHex8(ReadByte(uint16_t(address + i)), digits);
        line[BytesColumn + ByteWidth * i] = digits[0];
        line[BytesColumn + ByteWidth * i + 1] = digits[1];
    }
    return length;
}

namespace {

constexpr size_t CommentColumn = 40;

uint16_t Listing(uint16_t address, std::string& line, const SymbolTable* symbols) {
    int32_t operand = -1;
    const uint16_t length = FormatInstruction(address, line, &operand);
    const int index = FindBreakpoint(address, BreakpointRange::User);
    if (index >= 0) {
        const BreakpointEntry& entry = TheBreakpoints().table[index];
        if (line.size() < CommentColumn) line.resize(CommentColumn, ' ');
        line += ";Br ";
        line += char('0' + (index - FirstUserBreakpoint));
        line += (entry.flags & BreakpointFlag::Enabled) ? " (e)" : " (d)";
    }
    const std::string* name = symbols && operand >= 0 ? symbols->NameAt(uint16_t(operand)) : nullptr;
    if (name) {
        if (line.size() < CommentColumn)
            line.resize(CommentColumn, ' ');
        else
            line += ' ';
        line += ';';
        line += *name;
    }
    return length;
}

}  // namespace

uint16_t ListingLine(uint16_t address, std::string& line) { return Listing(address, line, nullptr); }

uint16_t SymbolicListingLine(uint16_t address, std::string& line, const SymbolTable& symbols) {
    return Listing(address, line, &symbols);
}

}  // namespace orvell
