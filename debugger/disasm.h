// The Z80 disassembler: three byte tables (mnemonics, operand groups, masks)
// and the decoder that walks them. It serves the L command, the register
// display and the flow analysis of the stepping code.
#pragma once

#include <cstdint>
#include <string>

namespace orvell {

class SymbolTable;

// ---- tables ----------------------------------------------------------------

// Descriptor byte of a mnemonic table entry: operand class in bits 0-4, the
// required prefix in bits 5 (ED) and 6 (CB), bit 7 on the last descriptor.
namespace Descriptor {
constexpr uint8_t ClassMask = 0x1F;
constexpr uint8_t NeedsEd = 0x20;
constexpr uint8_t NeedsCb = 0x40;
constexpr uint8_t Last = 0x80;
}  // namespace Descriptor

constexpr int OperandClassCount = 32;

// Operand classes the flow analysis and the formatter look at by number.
namespace OperandClass {
constexpr uint8_t None = 0;
constexpr uint8_t IndirectHl = 10;   // (HL) of JP (HL)
constexpr uint8_t Restart = 25;      // 0H ... 38H of RST
}  // namespace OperandClass

// The mnemonic table: records of name (bit 7 on the last character), entries,
// FF; the table ends with 00.
extern const uint8_t MnemonicTable[];
// One group per operand class from class 0 on: items of a name (bit 7 on the
// last character) and a value byte, ended by FF.
extern const uint8_t OperandGroupTable[];
// One mask per operand class: the opcode bits that identify the instruction.
extern const uint8_t MaskTable[OperandClassCount];

// ---- decoding ----------------------------------------------------------------

// The decoder's state for one instruction.
namespace PrefixFlags {
constexpr uint8_t IX = 0x01;
constexpr uint8_t IY = 0x02;
constexpr uint8_t ED = 0x04;
constexpr uint8_t CB = 0x08;
constexpr uint8_t IndexUsed = 0x10;   // a resolved operand names an index register
constexpr uint8_t Single = 0x20;      // the entry under test has one descriptor
}  // namespace PrefixFlags

// One operand of a decoded instruction.
struct DecodedOperand {
    uint8_t operandClass = 0;             // 0: no operand
    const uint8_t* pattern = nullptr;     // group item name (bit 7 on its last character), null for class 0
};

// What DecodeInstruction found. Pointers point into the tables.
struct DecodedInstruction {
    const uint8_t* record = nullptr;   // the mnemonic record (its first name character)
    const uint8_t* entry = nullptr;    // the matched entry (its first descriptor)
    uint8_t descriptorCount = 0;       // 1 or 2
    // operands[0]: the first (or only) operand, operands[1]: the second.
    DecodedOperand operands[2];
    uint8_t opcode = 0;                // the entry's opcode value
    uint8_t lastDescriptor = 0;        // its last descriptor (prefix bits count there)
    uint8_t prefixFlags = 0;           // PrefixFlags
    uint8_t mainOpcode = 0;            // the byte at opcodeAddress
    uint16_t address = 0;              // the instruction's first byte
    uint16_t opcodeAddress = 0;        // the main opcode byte

    bool NeedsCb() const { return lastDescriptor & Descriptor::NeedsCb; }
    bool IndexedCbForm() const {
        return (prefixFlags & PrefixFlags::CB) && (prefixFlags & (PrefixFlags::IX | PrefixFlags::IY));
    }
};

// Decodes the instruction at address in MachineMemory (addresses wrap at
// FFFF). False when the bytes are no instruction.
bool DecodeInstruction(uint16_t address, DecodedInstruction& result);

// The instruction's text: the address, its bytes from column 5, the mnemonic
// at column 20 padded to 8, the operands; "???" when it cannot be decoded.
// Returns the length in bytes (1 for "???").
// addressOperand, when given, receives the value of the 16-bit operand or
// the relative jump's target, or -1 when the instruction has none.
uint16_t FormatInstruction(uint16_t address, std::string& line, int32_t* addressOperand = nullptr);

// FormatInstruction plus ";Br n (e)" / ";Br n (d)" at column 40 when a user
// breakpoint is defined at the address. Returns the length.
uint16_t ListingLine(uint16_t address, std::string& line);

// ListingLine with symbols: an operand that is a symbol's address gets
// ";NAME" at column 40, or after the breakpoint marker and a blank.
uint16_t SymbolicListingLine(uint16_t address, std::string& line, const SymbolTable& symbols);

}  // namespace orvell
