// The table-driven Z80 disassembler.
#include "debugger/disasm.h"

#include "text/convert.h"

namespace orvell {

namespace {

// Table building blocks.
constexpr uint8_t Z(char c) { return uint8_t(uint8_t(c) | 0x80); }   // last character of a name
// A mnemonic entry is one or two descriptors followed by an opcode value. D, DE and DC mark the
// last descriptor, so the first of a pair is written as a bare class number: 3, D(2), 0x40 is the
// two-operand entry LD r,r'. A required prefix goes on the last descriptor because the decoder
// tests it there.
constexpr uint8_t D(uint8_t cls) { return uint8_t(Descriptor::Last | cls); }
constexpr uint8_t DE(uint8_t cls) { return uint8_t(Descriptor::Last | Descriptor::NeedsEd | cls); }
constexpr uint8_t DC(uint8_t cls) { return uint8_t(Descriptor::Last | Descriptor::NeedsCb | cls); }
// FF can close both lists because no entry or item starts with it: a descriptor would need class
// 31 with both prefix bits, and the names are plain ASCII with bit 7 added.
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

// The value after each name is compared with the opcode bits that the class mask leaves out. For
// 3E, class 3 leaves 38, which selects A. Groups are found by counting, so their order must follow
// the class numbers, and class 0 keeps a nameless item to hold its place. Where HL and IX share a
// value, HL must stand first, since without an index prefix the first match is taken.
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

// Set bits identify the instruction, clear bits select the operand. The masks of a two-operand
// entry are combined: LD r,r' gives C7 & F8 = C0, so 78 is reduced to 40 and matches. A zero mask
// (classes 16 to 18) lets every opcode through to an entry value of 00, and the group items, which
// hold whole opcodes, then decide.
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

// Skips one name (bit 7 on its last character).
const uint8_t* SkipName(const uint8_t* p) {
    while (!(*p & 0x80)) ++p;
    // The result is the byte behind the name: the first descriptor in the mnemonic table, the
    // value byte in the operand groups.
    return p + 1;
}

// The first item of the group of class cls.
const uint8_t* FindGroup(uint8_t cls) {
    const uint8_t* p = OperandGroupTable;
    // Groups have no index, so each one before cls is walked item by item. The value byte is
    // stepped over together with its name and is therefore not tested against End. cls must not
    // exceed 28, the last group, or the walk would leave the table.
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
    // Keeps just the operand's own bits. For 46 (LD B,(HL)), class 3 yields 00, which is B, and
    // class 2 yields 06, which is (HL).
    const uint8_t value = uint8_t(mainOpcode & ~MaskTable[cls]);
    const bool indexed = flags & (PrefixFlags::IX | PrefixFlags::IY);
    for (const uint8_t* item = FindGroup(cls); *item != End;) {
        const uint8_t* name = item;
        const uint8_t* next = SkipName(item);
        const uint8_t itemValue = *next;
        item = next + 1;
        if (itemValue != value) continue;
        // Single-letter names take no part in the index check, so the registers H and L remain
        // usable beside an (IX+d) operand. The test also guarantees that name[1] belongs to the
        // name.
        const bool longName = !(name[0] & 0x80);
        if (longName) {
            const char c0 = NameChar(name[0]), c1 = NameChar(name[1]);
            // The HL forms give way to the index forms that follow them.
            if (indexed && (c0 == 'H' || c1 == 'H')) continue;
            // Records that this operand consumed the index prefix; DecodeInstruction rejects a
            // prefixed instruction in which no operand did.
            if (c0 == 'I' || c1 == 'I') flags |= PrefixFlags::IndexUsed;
        }
        // The pattern points into the static table, so it stays valid after the call and needs no
        // release.
        operand.pattern = name;
        return true;
    }
    return false;
}

// The table decode of the instruction that starts at address: the
// documented set and the host-call escape.
bool DecodeFromTables(const ByteSource& bytes, uint16_t address, DecodedInstruction& result) {
    result = DecodedInstruction{};
    result.address = address;
    uint8_t flags = 0;
    uint16_t at = address;
    uint8_t byte = bytes(at);
    uint16_t opcodeAddress = address;
    bool prefixDone = false;
    if (byte == 0xDD || byte == 0xFD) {
        flags |= byte == 0xDD ? PrefixFlags::IX : PrefixFlags::IY;
        at = uint16_t(at + 1);
        byte = bytes(at);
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
    const uint8_t mainOpcode = bytes(opcodeAddress);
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

// ---- the undocumented Z80 forms ----

// A name or pattern in the tables' form: bit 7 on the last character.
template <size_t N>
struct TableText {
    uint8_t text[N - 1] = {};
    constexpr TableText(const char (&s)[N]) {
        for (size_t i = 0; i + 1 < N; ++i) text[i] = uint8_t(s[i]);
        text[N - 2] = uint8_t(text[N - 2] | 0x80);
    }
};

constexpr TableText kSll("SLL");
constexpr TableText kIn("IN");
constexpr TableText kOut("OUT");
constexpr TableText kEdNop("NOP*");
constexpr TableText kInF("F,(C)");
constexpr TableText kOutZero("(C),0");
constexpr TableText kIndexed("(IX+#)");
constexpr TableText kIndexHigh("IXH");
constexpr TableText kIndexLow("IXL");
// The DD CB / FD CB forms that also copy the result into a register, by the
// register's code (6 is the plain form).
constexpr TableText kCopyB("(IX+#),B"), kCopyC("(IX+#),C"), kCopyD("(IX+#),D"), kCopyE("(IX+#),E"),
    kCopyH("(IX+#),H"), kCopyL("(IX+#),L"), kCopyA("(IX+#),A");
constexpr const uint8_t* kCopyPatterns[8] = {kCopyB.text, kCopyC.text, kCopyD.text, kCopyE.text,
                                             kCopyH.text, kCopyL.text, kIndexed.text, kCopyA.text};

// Operand class of the patterns above: one that has no group.
constexpr uint8_t OwnPattern = 29;

bool IsIndexPrefix(uint8_t b) { return b == 0xDD || b == 0xFD; }

// The table decode with the byte at position read as value: the forms that
// repeat a documented instruction under another code.
bool DecodeAs(const ByteSource& bytes, uint16_t address, uint16_t position, uint8_t value,
              DecodedInstruction& result) {
    const auto substituted = [&](uint16_t a) -> uint8_t { return a == position ? value : bytes(a); };
    if (!DecodeFromTables(ByteSource(substituted), address, result)) return false;
    result.mainOpcode = bytes(result.opcodeAddress);
    return true;
}

// A one-operand form outside the tables.
void SetOwnForm(DecodedInstruction& result, uint16_t address, uint16_t opcodeAddress, uint8_t mainOpcode,
                const uint8_t* name, const uint8_t* pattern, uint8_t descriptor, uint8_t flags) {
    result = DecodedInstruction{};
    result.address = address;
    result.record = name;
    result.descriptorCount = 1;
    result.operands[0].operandClass = pattern ? OwnPattern : OperandClass::None;
    result.operands[0].pattern = pattern;
    result.opcode = uint8_t(descriptor & Descriptor::NeedsCb ? mainOpcode & 0xF8 : mainOpcode);
    result.lastDescriptor = descriptor;
    result.prefixFlags = uint8_t(flags | PrefixFlags::Single);
    result.mainOpcode = mainOpcode;
    result.opcodeAddress = opcodeAddress;
}

// ED xx where the tables have nothing: the undocumented port forms, the
// codes that repeat NEG, RETN and IM, and the rest as NOP*.
void DecodeUndocumentedEd(const ByteSource& bytes, uint16_t address, DecodedInstruction& result) {
    const uint16_t opcodeAddress = uint16_t(address + 1);
    const uint8_t op = bytes(opcodeAddress);
    uint8_t documented = 0;
    if ((op & 0xC7) == 0x44) documented = 0x44;                    // NEG
    else if ((op & 0xC7) == 0x45) documented = 0x45;               // RETN
    else if (op == 0x4E || op == 0x66 || op == 0x6E) documented = 0x46;   // IM 0
    else if (op == 0x76) documented = 0x56;                        // IM 1
    else if (op == 0x7E) documented = 0x5E;                        // IM 2
    if (documented != 0 && DecodeAs(bytes, address, opcodeAddress, documented, result)) return;
    if (op == 0x70)
        SetOwnForm(result, address, opcodeAddress, op, kIn.text, kInF.text, DE(OwnPattern), PrefixFlags::ED);
    else if (op == 0x71)
        SetOwnForm(result, address, opcodeAddress, op, kOut.text, kOutZero.text, DE(OwnPattern), PrefixFlags::ED);
    else
        SetOwnForm(result, address, opcodeAddress, op, kEdNop.text, nullptr, DE(0), PrefixFlags::ED);
    // Keeps the raw code (ED C3 and the like) out of the flow table.
    result.opcode = 0x00;
}

// DD/FD CB d op where the tables have nothing: SLL, the forms that copy the
// result into a register, and BIT with another register code.
bool DecodeUndocumentedIndexedCb(const ByteSource& bytes, uint16_t address, DecodedInstruction& result) {
    const uint16_t opcodeAddress = uint16_t(address + 3);
    const uint8_t op = bytes(opcodeAddress);
    const uint8_t index = bytes(address) == 0xDD ? PrefixFlags::IX : PrefixFlags::IY;
    const uint8_t flags = uint8_t(index | PrefixFlags::CB | PrefixFlags::IndexUsed);
    const unsigned reg = op & 7;
    if ((op & 0xF8) == 0x30) {
        SetOwnForm(result, address, opcodeAddress, op, kSll.text, kCopyPatterns[reg], DC(OwnPattern), flags);
        return true;
    }
    if (!DecodeAs(bytes, address, opcodeAddress, uint8_t((op & 0xF8) | 6), result)) return false;
    // BIT only tests: every register code is the plain form.
    if ((op & 0xC0) != 0x40) result.operands[result.descriptorCount - 1].pattern = kCopyPatterns[reg];
    return true;
}

// DD/FD op where the tables have nothing: the forms on IXH and IXL (the
// unprefixed instruction with H and L, from its register operands), else
// the unprefixed instruction (the prefix changes nothing).
bool DecodeUndocumentedIndexed(const ByteSource& bytes, uint16_t address, DecodedInstruction& result) {
    const uint16_t opcodeAddress = uint16_t(address + 1);
    if (IsIndexPrefix(bytes(opcodeAddress))) return false;   // a chain too long to follow
    if (!DecodeFromTables(bytes, opcodeAddress, result)) return false;
    bool indexed = false;
    for (DecodedOperand& operand : result.operands) {
        if (operand.operandClass != 2 && operand.operandClass != 3) continue;
        if (operand.pattern[0] == Z('H')) {
            operand.pattern = kIndexHigh.text;
            indexed = true;
        } else if (operand.pattern[0] == Z('L')) {
            operand.pattern = kIndexLow.text;
            indexed = true;
        }
    }
    if (indexed)
        result.prefixFlags |= uint8_t((bytes(address) == 0xDD ? PrefixFlags::IX : PrefixFlags::IY) |
                                      PrefixFlags::IndexUsed);
    result.address = address;
    return true;
}

// Z80 mode: what the Z80 executes at address, as one instruction.
bool DecodeZ80(const ByteSource& bytes, uint16_t address, DecodedInstruction& result) {
    // Index prefixes in a row are one instruction: the last one counts.
    uint16_t at = address;
    for (unsigned n = 0; n < 0xFFFF && IsIndexPrefix(bytes(at)) && IsIndexPrefix(bytes(uint16_t(at + 1))); ++n)
        at = uint16_t(at + 1);
    // An index prefix before ED changes nothing.
    if (IsIndexPrefix(bytes(at)) && bytes(uint16_t(at + 1)) == 0xED) at = uint16_t(at + 1);

    bool found = DecodeFromTables(bytes, at, result);
    if (!found) {
        const uint8_t first = bytes(at);
        if (first == 0xED) {
            DecodeUndocumentedEd(bytes, at, result);
            found = true;
        } else if (first == 0xCB) {
            // Only SLL is missing from the CB page.
            const uint16_t opcodeAddress = uint16_t(at + 1);
            const uint8_t op = bytes(opcodeAddress);
            uint8_t noFlags = 0;
            DecodedOperand operand;
            found = (op & 0xF8) == 0x30 && ResolveOperand(2, op, noFlags, operand);
            if (found) {
                SetOwnForm(result, at, opcodeAddress, op, kSll.text, operand.pattern, DC(2), PrefixFlags::CB);
                result.operands[0] = operand;
            }
        } else if (IsIndexPrefix(first)) {
            found = bytes(uint16_t(at + 1)) == 0xCB ? DecodeUndocumentedIndexedCb(bytes, at, result)
                                                    : DecodeUndocumentedIndexed(bytes, at, result);
        }
    }
    if (found) result.address = address;
    return found;
}

}  // namespace

bool DecodeInstruction(const ByteSource& bytes, CpuMode mode, uint16_t address, DecodedInstruction& result) {
    if (mode == CpuMode::Z80) return DecodeZ80(bytes, address, result);
    return DecodeFromTables(bytes, address, result);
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
void AppendOperand(std::string& line, const ByteSource& bytes, const DecodedInstruction& d,
                   const DecodedOperand& operand, uint16_t& p, int32_t* addressOperand) {
    if (!operand.pattern) return;
    const bool iy = d.prefixFlags & PrefixFlags::IY;
    for (const uint8_t* c = operand.pattern;; ++c) {
        const char ch = NameChar(*c);
        switch (ch) {
        case '#':
            if (d.IndexedCbForm()) {
                AppendHex8(line, bytes(uint16_t(d.opcodeAddress - 1)));
            } else {
                AppendHex8(line, bytes(p));
                p = uint16_t(p + 1);
            }
            break;
        case '$': {
            const uint16_t value = uint16_t(bytes(p) | bytes(uint16_t(p + 1)) << 8);
            AppendHex16(line, value);
            if (addressOperand) *addressOperand = value;
            p = uint16_t(p + 2);
            break;
        }
        case '%': {
            const int8_t displacement = int8_t(bytes(p));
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
// A fifth byte would start at column 17 and its blank would end right at the mnemonic.
constexpr size_t ShownBytes = 4;
constexpr size_t MnemonicColumn = 20;
constexpr size_t MnemonicWidth = 8;

uint16_t FormatInstruction(const ByteSource& bytes, CpuMode mode, uint16_t address, std::string& line,
                           int32_t* addressOperand) {
    if (addressOperand) *addressOperand = -1;
    line.clear();
    AppendHex16(line, address);
    line.append(MnemonicColumn - 4, ' ');

    DecodedInstruction d;
    uint16_t length = 1;
    if (!DecodeInstruction(bytes, mode, address, d)) {
        line += "???";
    } else {
        const size_t mnemonicStart = line.size();
        for (const uint8_t* c = d.record;; ++c) {
            line += NameChar(*c);
            if (*c & 0x80) break;
        }
        line.resize(mnemonicStart + MnemonicWidth, ' ');
        uint16_t p = uint16_t(d.opcodeAddress + 1);
        AppendOperand(line, bytes, d, d.operands[0], p, addressOperand);
        if (d.descriptorCount == 2) {
            line += ',';
            AppendOperand(line, bytes, d, d.operands[1], p, addressOperand);
        }
        length = uint16_t(p - address);
    }
    for (uint16_t i = 0; i < length && i < ShownBytes; ++i) {
        char digits[2];
        FormatHex8(bytes(uint16_t(address + i)), digits);
        line[BytesColumn + ByteWidth * i] = digits[0];
        line[BytesColumn + ByteWidth * i + 1] = digits[1];
    }
    return length;
}

namespace {

constexpr size_t CommentColumn = 40;

}  // namespace

uint16_t ListingLine(const ByteSource& bytes, CpuMode mode, uint16_t address, std::string& line,
                     const ListingLookups& lookups) {
    int32_t operand = -1;
    const uint16_t length = FormatInstruction(bytes, mode, address, line, &operand);
    if (lookups.markerAt) {
        const std::string marker = lookups.markerAt(address);
        if (!marker.empty()) {
            if (line.size() < CommentColumn) line.resize(CommentColumn, ' ');
            line += ';';
            line += marker;
        }
    }
    const std::string* name = lookups.symbolAt && operand >= 0 ? lookups.symbolAt(uint16_t(operand)) : nullptr;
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

// ---- flow analysis -----------------------------------------------------------

const uint8_t FlowTable[] = {
    0x68, 0x00, 1, 0x00, 0xC0,                     // RET cc
    0x28, 0x00, 3, 0x00, 0x45, 0x4D, 0xC9,         // RETN, RETI, RET
    0x70, 0x00, 1, 0x00, 0xC4,                     // CALL cc
    0x30, 0x00, 2, 0x00, 0xCD, 0xC7,               // CALL, RST
    0x60, 0x00, 3, 0x00, 0xC2, 0x20, 0x10,         // JP cc, JR cc, DJNZ
    0x20, 0x00, 3, 0x00, 0xE9, 0xC3, 0x18,         // JP (HL), JP, JR
    0x00, 0x00,
};

namespace {

// The flag word of the flow table row that lists opcode, or 0.
uint16_t FlowTableFlags(uint8_t opcode) {
    const uint8_t* p = FlowTable;
    for (;;) {
        const uint16_t flags = uint16_t(p[0] | p[1] << 8);
        if (flags == 0) return 0;
        const uint16_t count = uint16_t(p[2] | p[3] << 8);
        p += 4;
        for (uint16_t i = 0; i < count; ++i)
            if (p[i] == opcode) return flags;
        p += count;
    }
}

uint16_t ReadWord(const ByteSource& bytes, uint16_t address) {
    return uint16_t(bytes(address) | bytes(uint16_t(address + 1)) << 8);
}

}  // namespace

FlowResult AnalyseFlow(const ByteSource& bytes, CpuMode mode, uint16_t address) noexcept {
    FlowResult flow;
    DecodedInstruction d;
    if (!DecodeInstruction(bytes, mode, address, d)) {
        flow.next = uint16_t(address + 1);
        return flow;
    }
    uint16_t p = uint16_t(d.opcodeAddress + 1);
    // The last descriptor's operand first, then the first one's.
    for (int k = d.descriptorCount - 1; k >= 0; --k) {
        const DecodedOperand& operand = d.operands[k];
        if (operand.operandClass == OperandClass::None) continue;
        if (operand.operandClass == OperandClass::IndirectHl) {
            if (d.prefixFlags & PrefixFlags::IX)
                flow.flags |= FlowFlags::TargetIx;
            else if (d.prefixFlags & PrefixFlags::IY)
                flow.flags |= FlowFlags::TargetIy;
            else
                flow.flags |= FlowFlags::TargetHl;
            continue;
        }
        if (operand.operandClass == OperandClass::Restart) {
            flow.target = uint16_t(d.mainOpcode & 0x38);
            continue;
        }
        for (const uint8_t* c = operand.pattern;; ++c) {
            switch (*c & 0x7F) {
            case '#':
                p = uint16_t(p + 1);
                break;
            case '$':
                flow.target = ReadWord(bytes, p);
                p = uint16_t(p + 2);
                break;
            case '%':
                flow.target = uint16_t(p + 1 + int8_t(bytes(p)));
                p = uint16_t(p + 1);
                break;
            default:
                break;
            }
            if (*c & 0x80) break;
        }
    }
    // DD/FD CB d op: the displacement stood before the opcode.
    if (d.IndexedCbForm()) p = uint16_t(p - 1);
    flow.next = p;
    if (!d.NeedsCb()) flow.flags |= uint8_t(FlowTableFlags(d.opcode));
    return flow;
}

uint16_t BranchTarget(const FlowResult& flow, const ByteSource& bytes, uint16_t hl, uint16_t sp, uint16_t ix,
                      uint16_t iy) noexcept {
    uint16_t target = 0;
    if (flow.flags & FlowFlags::Transfer) target = uint16_t(target + flow.target);
    if (flow.flags & FlowFlags::TargetHl) target = uint16_t(target + hl);
    if (flow.flags & FlowFlags::TargetIx) target = uint16_t(target + ix);
    if (flow.flags & FlowFlags::TargetIy) target = uint16_t(target + iy);
    if (flow.flags & FlowFlags::TargetStack) target = uint16_t(target + ReadWord(bytes, sp));
    return target;
}

bool IsRepeatingBlockInstruction(const ByteSource& bytes, uint16_t address) noexcept {
    const uint8_t op = bytes(uint16_t(address + 1));
    return bytes(address) == 0xED && (op & 0xF6) == 0xB0;
}

}  // namespace orvell
