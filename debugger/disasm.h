// The Z80 disassembler: three byte tables (mnemonics, operand groups, masks)
// and the decoder that walks them, with the flow table of jumps, calls and
// returns. A pure decoder: it reads its bytes from a byte source and decodes
// for the mode given; the listing takes its symbols and breakpoint markers
// from lookups passed in. It serves the L command, the register display and
// the flow analysis of the stepping code.
//
// 8080 mode decodes the documented Z80 set and the host-call escape (what
// an 8080 program may contain is shown by its Z80 name, the rest is "???").
// Z80 mode decodes every byte sequence the Z80 executes: also SLL, the
// IXH/IXL/IYH/IYL forms, the DD CB / FD CB forms that copy their result to a
// register, IN F,(C), OUT (C),0, the ED codes that repeat NEG, RETN and IM,
// the other ED codes as NOP*, and DD/FD prefixes that change nothing or are
// followed by more prefixes (one instruction, as the Z80 runs them).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "machine/cpu.h"

namespace orvell {

// A reference to a callable, for the lookups the decoder is handed; valid
// while the callable lives (pass a lambda straight to the call).
template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    FunctionRef() = default;
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef> &&
                                                std::is_invocable_r_v<R, const F&, Args...>>>
    FunctionRef(const F& f)
        : context_(&f), call_([](const void* c, Args... args) -> R {
              return (*static_cast<const F*>(c))(std::forward<Args>(args)...);
          }) {}

    explicit operator bool() const { return call_ != nullptr; }
    R operator()(Args... args) const { return call_(context_, std::forward<Args>(args)...); }

private:
    const void* context_ = nullptr;
    R (*call_)(const void*, Args...) = nullptr;
};

// Where the decoder reads: the byte at a 16-bit address (the decoder wraps
// its addresses from FFFF to 0000 itself).
using ByteSource = FunctionRef<uint8_t(uint16_t)>;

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

// What DecodeInstruction found. Pointers point into the tables, for the
// undocumented Z80 forms into the decoder's own names and patterns (entry
// is then null).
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
    uint16_t address = 0;              // the instruction's first byte (the first of its prefixes)
    uint16_t opcodeAddress = 0;        // the main opcode byte

    bool NeedsCb() const { return lastDescriptor & Descriptor::NeedsCb; }
    bool IndexedCbForm() const {
        return (prefixFlags & PrefixFlags::CB) && (prefixFlags & (PrefixFlags::IX | PrefixFlags::IY));
    }
};

// Decodes the instruction at address (addresses wrap at FFFF) for the
// processor of mode. False when the bytes are no instruction.
bool DecodeInstruction(const ByteSource& bytes, CpuMode mode, uint16_t address, DecodedInstruction& result);

// The instruction's text: the address, its bytes from column 5 (the first
// four), the mnemonic at column 20 padded to 8, the operands; "???" when it
// cannot be decoded. Returns the length in bytes (1 for "???").
// addressOperand, when given, receives the value of the 16-bit operand or
// the relative jump's target, or -1 when the instruction has none.
uint16_t FormatInstruction(const ByteSource& bytes, CpuMode mode, uint16_t address, std::string& line,
                           int32_t* addressOperand = nullptr);

// What a listing line shows beside the instruction, both optional.
struct ListingLookups {
    // The marker of the line's address ("Br 3 (e)"), empty for none.
    FunctionRef<std::string(uint16_t)> markerAt;
    // The name of a symbol at an address, or null.
    FunctionRef<const std::string*(uint16_t)> symbolAt;
};

// FormatInstruction plus, from column 40, ";" and the marker of the address,
// and ";NAME" when the operand is a symbol's address (after the marker and a
// blank when there is one). Returns the length.
uint16_t ListingLine(const ByteSource& bytes, CpuMode mode, uint16_t address, std::string& line,
                     const ListingLookups& lookups = {});

// ---- flow analysis -----------------------------------------------------------

namespace FlowFlags {
constexpr uint8_t TargetIx = 0x01;      // JP (IX)
constexpr uint8_t TargetIy = 0x02;      // JP (IY)
constexpr uint8_t TargetHl = 0x04;      // JP (HL)
constexpr uint8_t TargetStack = 0x08;   // a return: the word at SP
constexpr uint8_t Call = 0x10;          // CALL, conditional CALL, RST
constexpr uint8_t Transfer = 0x20;      // every jump, call and return
constexpr uint8_t Conditional = 0x40;   // JP cc, JR cc, CALL cc, RET cc, DJNZ: the branch may not be taken
// Any of these: the instruction has a branch target.
constexpr uint8_t Branches = TargetIx | TargetIy | TargetHl | TargetStack | Transfer;
}  // namespace FlowFlags

// The flow table: records of a 16-bit flag word, a 16-bit count n and n
// opcode values of decoder entries (little-endian words), ended by a flag
// word of 0.
extern const uint8_t FlowTable[];

struct FlowResult {
    uint16_t next = 0;     // the following instruction
    uint8_t flags = 0;     // FlowFlags
    uint16_t target = 0;   // from the operand (jump, call, restart), else 0
};

// Flow analysis of the instruction at address; an instruction that cannot
// be decoded counts one byte and has no flow.
FlowResult AnalyseFlow(const ByteSource& bytes, CpuMode mode, uint16_t address) noexcept;

// Where a branch of the analysed instruction leads, given HL and SP (and IX
// and IY for JP (IX) and JP (IY)); a return reads the word at SP from bytes.
uint16_t BranchTarget(const FlowResult& flow, const ByteSource& bytes, uint16_t hl, uint16_t sp, uint16_t ix,
                      uint16_t iy) noexcept;

// True for LDIR, LDDR, CPIR and CPDR (ED B0, B8, B1, B9) at address: PC stays
// on them while they repeat.
bool IsRepeatingBlockInstruction(const ByteSource& bytes, uint16_t address) noexcept;

}  // namespace orvell
