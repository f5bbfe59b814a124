// The 8080 interpreter.
//
// Threaded code: every opcode byte indexes the dispatch table, whose entries
// are label addresses inside Run8080. Each operation does its work, advances
// PC itself and ends by fetching the next opcode and jumping through the
// table (NEXT). There is no loop body and nothing is checked between two
// instructions. The live registers are locals of Run8080, F is kept in its
// 8080 byte form all the time, computed with small flag tables.
//
// What keeps the per-instruction path short:
// - Registers live zero-extended in 64-bit locals and index memory directly;
//   16-bit arithmetic on PC, SP and the pairs is one 16-bit add (ADD16).
// - Conditional jumps, calls and returns branch in host code and every
//   outcome dispatches from a jump of its own, so that the host's branch
//   predictor follows the emulated program's control flow.
//
// How control leaves the interpreter:
// - A stop opcode (HLT, IN, OUT, the Z80-only bytes, ED not followed by ED,
//   ED ED n without a handler in the trap table) jumps to the stop
//   operation: it saves the live set into CpuRegisters with PC on the
//   opcode, clears Running and returns CpuStop::Stopped.
// - A break request (RequestBreakStop, called from a signal handler) points
//   all 256 table entries at the break operation. The next dispatch lands
//   there with PC on the instruction not yet executed; the break operation
//   restores the table, saves the live set, clears Running and returns
//   CpuStop::BreakStop. The table is read with one relaxed atomic load per
//   dispatch, which is a plain load that the compiler may not cache, so the
//   hot path pays nothing for this.
// - ED ED n calls TrapGateway with the live set (PC on the first ED) and
//   continues at PC + 3 with the registers the handler left. A handler that
//   ends the program throws (bdos/resume.h): the exception passes through
//   Run8080 untouched, the live set is lost and CpuRegisters keeps the last
//   stop (IFF excepted, which lives there and is current at every trap).
//   Running is cleared by the code that ends the program. Run8080 keeps no
//   state outside its frame apart from the dispatch table, which every
//   run rewrites on entry.
//
// RunCpu and StepCpu (machine/machine.cpp) pick the interpreter by the
// machine's mode once at entry; the Z80 has its own table and loop
// (machine/z80.cpp). For StepCpu the 8080 runs a second instance of the loop
// whose only difference is that it arms the break table before dispatching
// its first instruction.
//
// Memory: every address is reduced to 16 bits before use. A 16-bit access
// at 0xFFFF takes its high byte from 0x0000, as an Intel 8080 does; with the
// machine's mirrored memory that is the plain access one byte past the end,
// so the operand fetches, word loads and stores and the stack need no wrap
// test. Both loops (running and step) are compiled once more for memory
// without the mirrors, whose accesses test for the top of memory.
#include "machine/i8080.h"

#include <array>
#include <bit>
#include <cstring>

#include "machine/interpreter_support.h"

namespace orvell {

namespace {

// Live registers and addresses are held in 64-bit values so that they index
// memory without further extension; they never exceed 16 bits.
using Reg = uint64_t;

// The break operation's address, known once RunCpu has run.
std::atomic<void*> gBreakOperation{nullptr};

#ifdef ORVELL_CPU_COUNT_INSTRUCTIONS
// Only in the counting build used by the benchmarks: dispatches, in all and
// by opcode.
uint64_t gCountedInstructions = 0;
uint64_t gCountedOpcodes[256] = {};
#endif

constexpr uint8_t Parity(unsigned v) {
    return (std::popcount(v & 0xFFu) & 1) ? 0 : Flag::P;
}

// S, Z and P of an 8-bit result, with bit 1 set as after every instruction
// that rewrites F whole.
constexpr uint8_t Szp(unsigned v) {
    v &= 0xFF;
    return uint8_t((v & 0x80 ? Flag::S : 0) | (v == 0 ? Flag::Z : 0) | Parity(v) | Flag::One);
}

constexpr auto kSzp = MakeTable<256>([](unsigned v) { return Szp(v); });
constexpr auto kSzpc = MakeTable<512>([](unsigned v) { return uint8_t(Szp(v) | (v >> 8)); });
constexpr auto kInr = MakeTable<256>([](unsigned v) { return uint8_t(Szp(v) | ((v & 0xF) == 0 ? Flag::AC : 0)); });
constexpr auto kDcr = MakeTable<256>([](unsigned v) { return uint8_t(Szp(v) | ((v & 0xF) == 0xF ? Flag::AC : 0)); });
constexpr auto kAna = MakeTable<256>([](unsigned v) { return uint8_t(Szp(v) | Flag::AC); });
static_assert(kSzp[0x00] == 0x46 && kSzp[0x80] == 0x82 && kSzpc[0x1FF] == 0x87 && kSzpc[0x100] == 0x47);
static_assert(kInr[0x00] == 0x56 && kInr[0x01] == 0x02 && kDcr[0x0F] == 0x16 && kDcr[0x10] == 0x02);
static_assert(kAna[0x00] == 0x56);

// The dispatch table the interpreter jumps through (filled by RunCpu) and the
// flag tables, in one record so that the interpreter reaches all of them
// from one base register.
struct Interpreter {
    std::atomic<void*> dispatch[256];
    std::array<uint8_t, 256> szp;    // S, Z, P and bit 1 of a result
    std::array<uint8_t, 512> szpc;   // the same and CY, by a 9-bit sum or difference (bit 8 = carry/borrow)
    std::array<uint8_t, 256> inr;    // INR by its result: AC when the old low nibble was 1111
    std::array<uint8_t, 256> dcr;    // DCR by its result: AC when the old low nibble was 0000
    std::array<uint8_t, 256> ana;    // ANA, ANI: AC always 1, CY 0
};
constinit Interpreter gInterpreter = {{}, kSzp, kSzpc, kInr, kDcr, kAna};

// 16-bit little-endian accesses at addr (0..0xFFFF). At 0xFFFF the high byte
// is at 0x0000: with Mirrored, the machine's memory repeats its first page
// after its end (Machine::memoryMirrored), so the plain two-byte access is
// already right there, for reads and writes alike; without it the access at
// 0xFFFF is taken apart.
template <bool Mirrored>
inline Reg Read16(const uint8_t* mem, Reg addr) {
    if constexpr (std::endian::native == std::endian::little) {
        if (Mirrored || addr != 0xFFFF) [[likely]] {
            uint16_t v;
            std::memcpy(&v, mem + addr, 2);
            return v;
        }
    }
    return mem[addr] | Reg(mem[(addr + 1) & 0xFFFF]) << 8;
}

// The 16-bit operand of an instruction at 0FFFEh or 0FFFFh without the
// mirrors, out of line so that the compiler prepares nothing for it on the
// common path.
[[gnu::noinline, gnu::cold]] Reg WrappedOperand16(const uint8_t* mem, Reg pc) {
    return mem[(pc + 1) & 0xFFFF] | Reg(mem[(pc + 2) & 0xFFFF]) << 8;
}

// The 16-bit operand of the instruction at pc.
template <bool Mirrored>
inline Reg Operand16(const uint8_t* mem, Reg pc) {
    if constexpr (std::endian::native == std::endian::little) {
        if (Mirrored || pc < 0xFFFE) [[likely]] {
            uint16_t v;
            std::memcpy(&v, mem + pc + 1, 2);
            return v;
        }
    }
    return WrappedOperand16(mem, pc);
}

template <bool Mirrored>
inline void Write16(uint8_t* mem, Reg addr, Reg value) {
    if constexpr (std::endian::native == std::endian::little) {
        if (Mirrored || addr != 0xFFFF) [[likely]] {
            uint16_t v = uint16_t(value);
            std::memcpy(mem + addr, &v, 2);
            return;
        }
    }
    mem[addr] = uint8_t(value);
    mem[(addr + 1) & 0xFFFF] = uint8_t(value >> 8);
}

// Points every dispatch entry at its opcode's operation. Kept out of line so
// that the interpreter reserves no registers for the copy.
void* const* gOpcodeTable = nullptr;

[[gnu::noinline]] void RestoreDispatch() {
    for (int i = 0; i < 256; ++i) gInterpreter.dispatch[i].store(gOpcodeTable[i], std::memory_order_relaxed);
}

}  // namespace

void Arm8080BreakStop() noexcept {
    void* breakOperation = gBreakOperation.load(std::memory_order_relaxed);
    if (breakOperation == nullptr) return;   // no RunCpu yet: nothing to stop
    for (auto& entry : gInterpreter.dispatch) entry.store(breakOperation, std::memory_order_relaxed);
}

#ifdef ORVELL_CPU_COUNT_INSTRUCTIONS
uint64_t CountedInstructions() { return gCountedInstructions; }
uint64_t CountedOpcode(uint8_t op) { return gCountedOpcodes[op]; }
#endif

namespace {

// The 8080 interpreter. The step instance arms the dispatch table before the
// first instruction, which it dispatches from the opcode table directly; it
// is a copy of its own so that this extra dispatch leaves the code of the
// running instance as it is.
template <bool Step, bool Mirrored>
CpuStop Run8080Instance(Machine& m) {
    // OpcodeTable: the operation of each opcode byte.
    static void* const kOpcodeTable[256] = {
        // 0x00
        &&op_00, &&op_01, &&op_02, &&op_03, &&op_04, &&op_05, &&op_06, &&op_07,
        &&op_stop, &&op_09, &&op_0A, &&op_0B, &&op_0C, &&op_0D, &&op_0E, &&op_0F,
        // 0x10
        &&op_stop, &&op_11, &&op_12, &&op_13, &&op_14, &&op_15, &&op_16, &&op_17,
        &&op_stop, &&op_19, &&op_1A, &&op_1B, &&op_1C, &&op_1D, &&op_1E, &&op_1F,
        // 0x20
        &&op_stop, &&op_21, &&op_22, &&op_23, &&op_24, &&op_25, &&op_26, &&op_27,
        &&op_stop, &&op_29, &&op_2A, &&op_2B, &&op_2C, &&op_2D, &&op_2E, &&op_2F,
        // 0x30
        &&op_stop, &&op_31, &&op_32, &&op_33, &&op_34, &&op_35, &&op_36, &&op_37,
        &&op_stop, &&op_39, &&op_3A, &&op_3B, &&op_3C, &&op_3D, &&op_3E, &&op_3F,
        // 0x40
        &&op_40, &&op_41, &&op_42, &&op_43, &&op_44, &&op_45, &&op_46, &&op_47,
        &&op_48, &&op_49, &&op_4A, &&op_4B, &&op_4C, &&op_4D, &&op_4E, &&op_4F,
        // 0x50
        &&op_50, &&op_51, &&op_52, &&op_53, &&op_54, &&op_55, &&op_56, &&op_57,
        &&op_58, &&op_59, &&op_5A, &&op_5B, &&op_5C, &&op_5D, &&op_5E, &&op_5F,
        // 0x60
        &&op_60, &&op_61, &&op_62, &&op_63, &&op_64, &&op_65, &&op_66, &&op_67,
        &&op_68, &&op_69, &&op_6A, &&op_6B, &&op_6C, &&op_6D, &&op_6E, &&op_6F,
        // 0x70
        &&op_70, &&op_71, &&op_72, &&op_73, &&op_74, &&op_75, &&op_stop, &&op_77,
        &&op_78, &&op_79, &&op_7A, &&op_7B, &&op_7C, &&op_7D, &&op_7E, &&op_7F,
        // 0x80
        &&op_80, &&op_81, &&op_82, &&op_83, &&op_84, &&op_85, &&op_86, &&op_87,
        &&op_88, &&op_89, &&op_8A, &&op_8B, &&op_8C, &&op_8D, &&op_8E, &&op_8F,
        // 0x90
        &&op_90, &&op_91, &&op_92, &&op_93, &&op_94, &&op_95, &&op_96, &&op_97,
        &&op_98, &&op_99, &&op_9A, &&op_9B, &&op_9C, &&op_9D, &&op_9E, &&op_9F,
        // 0xA0
        &&op_A0, &&op_A1, &&op_A2, &&op_A3, &&op_A4, &&op_A5, &&op_A6, &&op_A7,
        &&op_A8, &&op_A9, &&op_AA, &&op_AB, &&op_AC, &&op_AD, &&op_AE, &&op_AF,
        // 0xB0
        &&op_B0, &&op_B1, &&op_B2, &&op_B3, &&op_B4, &&op_B5, &&op_B6, &&op_B7,
        &&op_B8, &&op_B9, &&op_BA, &&op_BB, &&op_BC, &&op_BD, &&op_BE, &&op_BF,
        // 0xC0
        &&op_C0, &&op_C1, &&op_C2, &&op_C3, &&op_C4, &&op_C5, &&op_C6, &&op_C7,
        &&op_C8, &&op_C9, &&op_CA, &&op_stop, &&op_CC, &&op_CD, &&op_CE, &&op_CF,
        // 0xD0
        &&op_D0, &&op_D1, &&op_D2, &&op_stop, &&op_D4, &&op_D5, &&op_D6, &&op_D7,
        &&op_D8, &&op_stop, &&op_DA, &&op_stop, &&op_DC, &&op_stop, &&op_DE, &&op_DF,
        // 0xE0
        &&op_E0, &&op_E1, &&op_E2, &&op_E3, &&op_E4, &&op_E5, &&op_E6, &&op_E7,
        &&op_E8, &&op_E9, &&op_EA, &&op_EB, &&op_EC, &&op_ED, &&op_EE, &&op_EF,
        // 0xF0
        &&op_F0, &&op_F1, &&op_F2, &&op_F3, &&op_F4, &&op_F5, &&op_F6, &&op_F7,
        &&op_F8, &&op_F9, &&op_FA, &&op_FB, &&op_FC, &&op_stop, &&op_FE, &&op_FF,
    };

    // A fresh table: this also voids a break request made before this call.
    gOpcodeTable = kOpcodeTable;
    RestoreDispatch();
    gBreakOperation.store(&&op_break, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);

    uint8_t* const mem = m.memory;
    const auto& szp = gInterpreter.szp;
    const auto& szpc = gInterpreter.szpc;
    const auto& inr = gInterpreter.inr;
    const auto& dcr = gInterpreter.dcr;
    const auto& ana = gInterpreter.ana;

    // The live register set. Pairs hold 16-bit values, A and F 8-bit ones.
    Reg a = m.cpuRegisters.A;
    Reg f = m.cpuRegisters.F;
    Reg bc = m.cpuRegisters.BC();
    Reg de = m.cpuRegisters.DE();
    Reg hl = m.cpuRegisters.HL();
    Reg sp = m.cpuRegisters.SP;
    Reg pc = m.cpuRegisters.PC;
    // IFF is kept in CpuRegisters; this copy is written back before every
    // trap call and at every stop.
    Reg iff = m.cpuRegisters.IFF;
    // Control transfers taken (jumps, calls, returns, RST, PCHL): one add in
    // those operations only, written to the machine at every trap and stop.
    // A program that computes between two system calls loops or calls, so
    // this measures its work for the console's idle rule without a cost on
    // every dispatch.
    Reg transfers = m.transferCount;
    // Why the loop ended, set by the stop and break operations.
    CpuStop why = CpuStop::Stopped;

    m.Set(RunFlag::Running);

#ifdef ORVELL_CPU_COUNT_INSTRUCTIONS
#define COUNT_INSTRUCTION() (++gCountedInstructions, ++gCountedOpcodes[mem[pc]])
#else
#define COUNT_INSTRUCTION() ((void)0)
#endif

#define NEXT                                                                  \
    do {                                                                      \
        COUNT_INSTRUCTION();                                                  \
        goto* gInterpreter.dispatch[mem[pc]].load(std::memory_order_relaxed); \
    } while (0)
#define STEP(n) ADD16(pc, n)
// DAD: HL += rp modulo 65,536, CY = the carry out of bit 15.
#if defined(__x86_64__) && !defined(ORVELL_CPU_PORTABLE)
#define DAD(rp)                                                                   \
    do {                                                                          \
        f &= ~Reg(Flag::CY);                                                      \
        asm("addw %w2, %w0\n\tadcq $0, %1" : "+r"(hl), "+r"(f) : "r"(rp) : "cc"); \
    } while (0)
#else
#define DAD(rp)                                \
    do {                                       \
        Reg s_ = hl + (rp);                    \
        f = (f & ~Reg(Flag::CY)) | (s_ >> 16); \
        hl = s_ & 0xFFFF;                      \
    } while (0)
#endif
// The byte after the opcode; leaves PC on it.
#define FETCH8(dst)      \
    do {                 \
        STEP(1);         \
        (dst) = mem[pc]; \
    } while (0)
#define IMM16 Operand16<Mirrored>(mem, pc)
#define PUSH16(v)              \
    do {                       \
        ADD16(sp, -2);         \
        Write16<Mirrored>(mem, sp, (v)); \
    } while (0)
#define POP16(dst)               \
    do {                         \
        (dst) = Read16<Mirrored>(mem, sp); \
        ADD16(sp, 2);            \
    } while (0)

    // Register operands by their code in the opcode.
#define GET_B (bc >> 8)
#define GET_C (bc & 0xFF)
#define GET_D (de >> 8)
#define GET_E (de & 0xFF)
#define GET_H (hl >> 8)
#define GET_L (hl & 0xFF)
#define GET_M Reg(mem[hl])
#define GET_A a
#define SET_B(v) (bc = (bc & 0x00FF) | ((v) << 8))
#define SET_C(v) (bc = (bc & 0xFF00) | (v))
#define SET_D(v) (de = (de & 0x00FF) | ((v) << 8))
#define SET_E(v) (de = (de & 0xFF00) | (v))
#define SET_H(v) (hl = (hl & 0x00FF) | ((v) << 8))
#define SET_L(v) (hl = (hl & 0xFF00) | (v))
#define SET_M(v) (mem[hl] = uint8_t(v))
#define SET_A(v) (a = (v))

    // Condition tests.
#define COND_NZ (!(f & Flag::Z))
#define COND_Z (f & Flag::Z)
#define COND_NC (!(f & Flag::CY))
#define COND_C (f & Flag::CY)
#define COND_PO (!(f & Flag::P))
#define COND_PE (f & Flag::P)
#define COND_P (!(f & Flag::S))
#define COND_M (f & Flag::S)

    // The arithmetic and logic group on an operand value v.
#define ALU_ADD(v)                                 \
    do {                                           \
        Reg b_ = (v), r_ = a + b_;                 \
        f = szpc[r_] | ((a ^ b_ ^ r_) & Flag::AC); \
        a = r_ & 0xFF;                             \
    } while (0)
#define ALU_ADC(v)                                  \
    do {                                            \
        Reg b_ = (v), r_ = a + b_ + (f & Flag::CY); \
        f = szpc[r_] | ((a ^ b_ ^ r_) & Flag::AC);  \
        a = r_ & 0xFF;                              \
    } while (0)
#define ALU_SUB(v)                                 \
    do {                                           \
        Reg b_ = (v), r_ = (a - b_) & 0x1FF;       \
        f = szpc[r_] | ((a ^ b_ ^ r_) & Flag::AC); \
        a = r_ & 0xFF;                             \
    } while (0)
#define ALU_SBB(v)                                            \
    do {                                                      \
        Reg b_ = (v), r_ = (a - b_ - (f & Flag::CY)) & 0x1FF; \
        f = szpc[r_] | ((a ^ b_ ^ r_) & Flag::AC);            \
        a = r_ & 0xFF;                                        \
    } while (0)
#define ALU_ANA(v)  \
    do {            \
        a &= (v);   \
        f = ana[a]; \
    } while (0)
#define ALU_XRA(v)  \
    do {            \
        a ^= (v);   \
        f = szp[a]; \
    } while (0)
#define ALU_ORA(v)  \
    do {            \
        a |= (v);   \
        f = szp[a]; \
    } while (0)
#define ALU_CMP(v)                                 \
    do {                                           \
        Reg b_ = (v), r_ = (a - b_) & 0x1FF;       \
        f = szpc[r_] | ((a ^ b_ ^ r_) & Flag::AC); \
    } while (0)

    // One operation per opcode; the macros below generate the regular groups.
#define OP_MOV(code, dst, src) \
    op_##code : {              \
        SET_##dst(GET_##src);  \
        STEP(1);               \
        NEXT;                  \
    }
#define OP_ALU(code, kind, src) \
    op_##code : {               \
        ALU_##kind(GET_##src);  \
        STEP(1);                \
        NEXT;                   \
    }
#define OP_ALU_IMM(code, kind) \
    op_##code : {              \
        Reg v_;                \
        FETCH8(v_);            \
        ALU_##kind(v_);        \
        STEP(1);               \
        NEXT;                  \
    }
#define OP_INR(code, reg)                \
    op_##code : {                        \
        Reg v_ = (GET_##reg + 1) & 0xFF; \
        SET_##reg(v_);                   \
        f = (f & Flag::CY) | inr[v_];    \
        STEP(1);                         \
        NEXT;                            \
    }
#define OP_DCR(code, reg)                \
    op_##code : {                        \
        Reg v_ = (GET_##reg - 1) & 0xFF; \
        SET_##reg(v_);                   \
        f = (f & Flag::CY) | dcr[v_];    \
        STEP(1);                         \
        NEXT;                            \
    }
#define OP_MVI(code, reg) \
    op_##code : {         \
        Reg v_;           \
        FETCH8(v_);       \
        SET_##reg(v_);    \
        STEP(1);          \
        NEXT;             \
    }
#define OP_JCC(code, cond) \
    op_##code : {          \
        if (cond) {        \
            pc = IMM16;    \
            ++transfers;   \
            NEXT;          \
        }                  \
        STEP(3);           \
        NEXT;              \
    }
#define CALL_BODY            \
    do {                     \
        Reg target_ = IMM16; \
        STEP(3);             \
        PUSH16(pc);          \
        pc = target_;        \
        ++transfers;         \
        NEXT;                \
    } while (0)
#define RET_BODY       \
    do {               \
        POP16(pc);     \
        ++transfers;   \
        NEXT;          \
    } while (0)
    // Conditional transfers branch in host code too, and each outcome
    // dispatches from its own jump, so that the host's branch predictor
    // sees the emulated program's branch outcomes.
#define OP_CCC(code, cond)   \
    op_##code : {            \
        if (cond) CALL_BODY; \
        STEP(3);             \
        NEXT;                \
    }
#define OP_RCC(code, cond)  \
    op_##code : {           \
        if (cond) RET_BODY; \
        STEP(1);            \
        NEXT;               \
    }
#define OP_RST(code, n) \
    op_##code : {       \
        STEP(1);        \
        PUSH16(pc);     \
        pc = (n) * 8;   \
        ++transfers;    \
        NEXT;           \
    }

    if constexpr (Step) {
        Arm8080BreakStop();
        goto* kOpcodeTable[mem[pc]];
    }
    NEXT;

    // 0x00 to 0x3F
op_00:  // NOP
    STEP(1);
    NEXT;
op_01:  // LXI B
    bc = IMM16;
    STEP(3);
    NEXT;
op_11:  // LXI D
    de = IMM16;
    STEP(3);
    NEXT;
op_21:  // LXI H
    hl = IMM16;
    STEP(3);
    NEXT;
op_31:  // LXI SP
    sp = IMM16;
    STEP(3);
    NEXT;
op_02:  // STAX B
    mem[bc] = uint8_t(a);
    STEP(1);
    NEXT;
op_12:  // STAX D
    mem[de] = uint8_t(a);
    STEP(1);
    NEXT;
op_0A:  // LDAX B
    a = mem[bc];
    STEP(1);
    NEXT;
op_1A:  // LDAX D
    a = mem[de];
    STEP(1);
    NEXT;
op_03:  // INX B
    ADD16(bc, 1);
    STEP(1);
    NEXT;
op_13:  // INX D
    ADD16(de, 1);
    STEP(1);
    NEXT;
op_23:  // INX H
    ADD16(hl, 1);
    STEP(1);
    NEXT;
op_33:  // INX SP
    ADD16(sp, 1);
    STEP(1);
    NEXT;
op_0B:  // DCX B
    ADD16(bc, -1);
    STEP(1);
    NEXT;
op_1B:  // DCX D
    ADD16(de, -1);
    STEP(1);
    NEXT;
op_2B:  // DCX H
    ADD16(hl, -1);
    STEP(1);
    NEXT;
op_3B:  // DCX SP
    ADD16(sp, -1);
    STEP(1);
    NEXT;

    OP_INR(04, B)
    OP_INR(0C, C)
    OP_INR(14, D)
    OP_INR(1C, E)
    OP_INR(24, H)
    OP_INR(2C, L)
    OP_INR(34, M)
    OP_INR(3C, A)
    OP_DCR(05, B)
    OP_DCR(0D, C)
    OP_DCR(15, D)
    OP_DCR(1D, E)
    OP_DCR(25, H)
    OP_DCR(2D, L)
    OP_DCR(35, M)
    OP_DCR(3D, A)
    OP_MVI(06, B)
    OP_MVI(0E, C)
    OP_MVI(16, D)
    OP_MVI(1E, E)
    OP_MVI(26, H)
    OP_MVI(2E, L)
    OP_MVI(36, M)
    OP_MVI(3E, A)

    // Rotates: CY from the bit rotated out; S, Z, AC, P kept; bits 5, 3 = 0, bit 1 = 1.
#define ROTATE_FLAGS(cy) (f = (f & (Flag::S | Flag::Z | Flag::AC | Flag::P)) | Flag::One | (cy))
op_07: {  // RLC
    uint8_t r = std::rotl(uint8_t(a), 1);
    a = r;
    ROTATE_FLAGS(r & 1u);
    STEP(1);
    NEXT;
}
op_0F: {  // RRC
    uint8_t r = std::rotr(uint8_t(a), 1);
    a = r;
    ROTATE_FLAGS(r >> 7);
    STEP(1);
    NEXT;
}
op_17: {  // RAL
    Reg cy = a >> 7;
    a = ((a << 1) | (f & Flag::CY)) & 0xFF;
    ROTATE_FLAGS(cy);
    STEP(1);
    NEXT;
}
op_1F: {  // RAR
    Reg cy = a & 1;
    a = (a >> 1) | ((f & Flag::CY) << 7);
    ROTATE_FLAGS(cy);
    STEP(1);
    NEXT;
}

    // DAD: only CY changes.
op_09:  // DAD B
    DAD(bc);
    STEP(1);
    NEXT;
op_19:  // DAD D
    DAD(de);
    STEP(1);
    NEXT;
op_29:  // DAD H
    DAD(hl);
    STEP(1);
    NEXT;
op_39:  // DAD SP
    DAD(sp);
    STEP(1);
    NEXT;

op_22:  // SHLD a16
    Write16<Mirrored>(mem, IMM16, hl);
    STEP(3);
    NEXT;
op_2A:  // LHLD a16
    hl = Read16<Mirrored>(mem, IMM16);
    STEP(3);
    NEXT;
op_32:  // STA a16
    mem[IMM16] = uint8_t(a);
    STEP(3);
    NEXT;
op_3A:  // LDA a16
    a = mem[IMM16];
    STEP(3);
    NEXT;

op_27: {  // DAA: always the correction after an addition
    Reg ac = 0, cy = 0;
    if ((a & 0x0F) > 9 || (f & Flag::AC)) {
        a = (a + 0x06) & 0xFF;
        ac = Flag::AC;
    }
    if (a > 0x9F || (f & Flag::CY)) {
        a = (a + 0x60) & 0xFF;
        cy = Flag::CY;
    }
    f = szp[a] | ac | cy;
    STEP(1);
    NEXT;
}
op_2F:  // CMA
    a ^= 0xFF;
    STEP(1);
    NEXT;
op_37:  // STC
    f |= Flag::CY;
    STEP(1);
    NEXT;
op_3F:  // CMC
    f ^= Flag::CY;
    STEP(1);
    NEXT;

    // 0x40 to 0x7F: MOV d,s (0x76 is HLT)
    OP_MOV(40, B, B) OP_MOV(41, B, C) OP_MOV(42, B, D) OP_MOV(43, B, E)
    OP_MOV(44, B, H) OP_MOV(45, B, L) OP_MOV(46, B, M) OP_MOV(47, B, A)
    OP_MOV(48, C, B) OP_MOV(49, C, C) OP_MOV(4A, C, D) OP_MOV(4B, C, E)
    OP_MOV(4C, C, H) OP_MOV(4D, C, L) OP_MOV(4E, C, M) OP_MOV(4F, C, A)
    OP_MOV(50, D, B) OP_MOV(51, D, C) OP_MOV(52, D, D) OP_MOV(53, D, E)
    OP_MOV(54, D, H) OP_MOV(55, D, L) OP_MOV(56, D, M) OP_MOV(57, D, A)
    OP_MOV(58, E, B) OP_MOV(59, E, C) OP_MOV(5A, E, D) OP_MOV(5B, E, E)
    OP_MOV(5C, E, H) OP_MOV(5D, E, L) OP_MOV(5E, E, M) OP_MOV(5F, E, A)
    OP_MOV(60, H, B) OP_MOV(61, H, C) OP_MOV(62, H, D) OP_MOV(63, H, E)
    OP_MOV(64, H, H) OP_MOV(65, H, L) OP_MOV(66, H, M) OP_MOV(67, H, A)
    OP_MOV(68, L, B) OP_MOV(69, L, C) OP_MOV(6A, L, D) OP_MOV(6B, L, E)
    OP_MOV(6C, L, H) OP_MOV(6D, L, L) OP_MOV(6E, L, M) OP_MOV(6F, L, A)
    OP_MOV(70, M, B) OP_MOV(71, M, C) OP_MOV(72, M, D) OP_MOV(73, M, E)
    OP_MOV(74, M, H) OP_MOV(75, M, L)                  OP_MOV(77, M, A)
    OP_MOV(78, A, B) OP_MOV(79, A, C) OP_MOV(7A, A, D) OP_MOV(7B, A, E)
    OP_MOV(7C, A, H) OP_MOV(7D, A, L) OP_MOV(7E, A, M) OP_MOV(7F, A, A)

    // 0x80 to 0xBF: ADD, ADC, SUB, SBB, ANA, XRA, ORA, CMP
    OP_ALU(80, ADD, B) OP_ALU(81, ADD, C) OP_ALU(82, ADD, D) OP_ALU(83, ADD, E)
    OP_ALU(84, ADD, H) OP_ALU(85, ADD, L) OP_ALU(86, ADD, M) OP_ALU(87, ADD, A)
    OP_ALU(88, ADC, B) OP_ALU(89, ADC, C) OP_ALU(8A, ADC, D) OP_ALU(8B, ADC, E)
    OP_ALU(8C, ADC, H) OP_ALU(8D, ADC, L) OP_ALU(8E, ADC, M) OP_ALU(8F, ADC, A)
    OP_ALU(90, SUB, B) OP_ALU(91, SUB, C) OP_ALU(92, SUB, D) OP_ALU(93, SUB, E)
    OP_ALU(94, SUB, H) OP_ALU(95, SUB, L) OP_ALU(96, SUB, M) OP_ALU(97, SUB, A)
    OP_ALU(98, SBB, B) OP_ALU(99, SBB, C) OP_ALU(9A, SBB, D) OP_ALU(9B, SBB, E)
    OP_ALU(9C, SBB, H) OP_ALU(9D, SBB, L) OP_ALU(9E, SBB, M) OP_ALU(9F, SBB, A)
    OP_ALU(A0, ANA, B) OP_ALU(A1, ANA, C) OP_ALU(A2, ANA, D) OP_ALU(A3, ANA, E)
    OP_ALU(A4, ANA, H) OP_ALU(A5, ANA, L) OP_ALU(A6, ANA, M) OP_ALU(A7, ANA, A)
    OP_ALU(A8, XRA, B) OP_ALU(A9, XRA, C) OP_ALU(AA, XRA, D) OP_ALU(AB, XRA, E)
    OP_ALU(AC, XRA, H) OP_ALU(AD, XRA, L) OP_ALU(AE, XRA, M) OP_ALU(AF, XRA, A)
    OP_ALU(B0, ORA, B) OP_ALU(B1, ORA, C) OP_ALU(B2, ORA, D) OP_ALU(B3, ORA, E)
    OP_ALU(B4, ORA, H) OP_ALU(B5, ORA, L) OP_ALU(B6, ORA, M) OP_ALU(B7, ORA, A)
    OP_ALU(B8, CMP, B) OP_ALU(B9, CMP, C) OP_ALU(BA, CMP, D) OP_ALU(BB, CMP, E)
    OP_ALU(BC, CMP, H) OP_ALU(BD, CMP, L) OP_ALU(BE, CMP, M) OP_ALU(BF, CMP, A)

    // 0xC0 to 0xFF
    OP_ALU_IMM(C6, ADD) OP_ALU_IMM(CE, ADC) OP_ALU_IMM(D6, SUB) OP_ALU_IMM(DE, SBB)
    OP_ALU_IMM(E6, ANA) OP_ALU_IMM(EE, XRA) OP_ALU_IMM(F6, ORA) OP_ALU_IMM(FE, CMP)

op_C3:  // JMP
    pc = IMM16;
    ++transfers;
    NEXT;
    OP_JCC(C2, COND_NZ) OP_JCC(CA, COND_Z) OP_JCC(D2, COND_NC) OP_JCC(DA, COND_C)
    OP_JCC(E2, COND_PO) OP_JCC(EA, COND_PE) OP_JCC(F2, COND_P) OP_JCC(FA, COND_M)

op_CD:  // CALL
    CALL_BODY;
    OP_CCC(C4, COND_NZ) OP_CCC(CC, COND_Z) OP_CCC(D4, COND_NC) OP_CCC(DC, COND_C)
    OP_CCC(E4, COND_PO) OP_CCC(EC, COND_PE) OP_CCC(F4, COND_P) OP_CCC(FC, COND_M)

op_C9:  // RET
    RET_BODY;
    OP_RCC(C0, COND_NZ) OP_RCC(C8, COND_Z) OP_RCC(D0, COND_NC) OP_RCC(D8, COND_C)
    OP_RCC(E0, COND_PO) OP_RCC(E8, COND_PE) OP_RCC(F0, COND_P) OP_RCC(F8, COND_M)

    OP_RST(C7, 0) OP_RST(CF, 1) OP_RST(D7, 2) OP_RST(DF, 3)
    OP_RST(E7, 4) OP_RST(EF, 5) OP_RST(F7, 6) OP_RST(FF, 7)

op_C1:  // POP B
    POP16(bc);
    STEP(1);
    NEXT;
op_D1:  // POP D
    POP16(de);
    STEP(1);
    NEXT;
op_E1:  // POP H
    POP16(hl);
    STEP(1);
    NEXT;
op_F1:  // POP PSW: IFF bit 2 takes bit 1 of the loaded flag byte
    f = mem[sp];
    a = mem[Mirrored ? sp + 1 : (sp + 1) & 0xFFFF];
    ADD16(sp, 2);
    iff = (iff & ~Reg(0x04)) | ((f & Flag::One) << 1);
    STEP(1);
    NEXT;
op_C5:  // PUSH B
    PUSH16(bc);
    STEP(1);
    NEXT;
op_D5:  // PUSH D
    PUSH16(de);
    STEP(1);
    NEXT;
op_E5:  // PUSH H
    PUSH16(hl);
    STEP(1);
    NEXT;
op_F5:  // PUSH PSW: bit 1 of the stored flags comes from IFF bit 2
    PUSH16(a << 8 | (f & ~Reg(Flag::One)) | ((iff >> 1) & Flag::One));
    STEP(1);
    NEXT;

op_E3: {  // XTHL
    Reg t = Read16<Mirrored>(mem, sp);
    Write16<Mirrored>(mem, sp, hl);
    hl = t;
    STEP(1);
    NEXT;
}
op_E9:  // PCHL
    pc = hl;
    ++transfers;
    NEXT;
op_EB: {  // XCHG
    Reg t = de;
    de = hl;
    hl = t;
    STEP(1);
    NEXT;
}
op_F9:  // SPHL
    sp = hl;
    STEP(1);
    NEXT;
op_F3:  // DI
op_FB:  // EI
    STEP(1);
    NEXT;

op_ED: {  // ED ED n: trap into the host; ED followed by anything else stops
    if (mem[(pc + 1) & 0xFFFF] != 0xED || m.TrapHandlerOf(mem[(pc + 2) & 0xFFFF]) == nullptr) goto op_stop;
    CpuRegisters live;
    live.A = uint8_t(a);
    live.F = uint8_t(f);
    live.SetBC(uint16_t(bc));
    live.SetDE(uint16_t(de));
    live.SetHL(uint16_t(hl));
    live.SP = uint16_t(sp);
    live.PC = uint16_t(pc);
    live.IFF = uint8_t(iff);
    m.cpuRegisters.IFF = uint8_t(iff);
    m.transferCount = transfers;
    TrapGateway(m, live);   // may throw to end the program
    iff = m.cpuRegisters.IFF;
    a = live.A;
    f = live.F;
    bc = live.BC();
    de = live.DE();
    hl = live.HL();
    sp = live.SP;
    STEP(3);
    NEXT;
}

    // Leaving the interpreter: a stop leaves PC on the opcode that stopped,
    // a break on the instruction not yet executed.
op_stop:
    why = CpuStop::Stopped;
    goto save;
op_break:
    RestoreDispatch();
    why = CpuStop::BreakStop;
save:
    m.transferCount = transfers;
    m.cpuRegisters.A = uint8_t(a);
    m.cpuRegisters.F = uint8_t(f);
    m.cpuRegisters.SetBC(uint16_t(bc));
    m.cpuRegisters.SetDE(uint16_t(de));
    m.cpuRegisters.SetHL(uint16_t(hl));
    m.cpuRegisters.SP = uint16_t(sp);
    m.cpuRegisters.PC = uint16_t(pc);
    m.cpuRegisters.IFF = uint8_t(iff);
    m.Clear(RunFlag::Running);
    return why;

#undef NEXT
#undef COUNT_INSTRUCTION
#undef STEP
#undef FETCH8
#undef IMM16
#undef PUSH16
#undef POP16
}

}  // namespace

CpuStop Run8080(Machine& m, bool step) {
    if (m.memoryMirrored) [[likely]]
        return step ? Run8080Instance<true, true>(m) : Run8080Instance<false, true>(m);
    return step ? Run8080Instance<true, false>(m) : Run8080Instance<false, false>(m);
}

}  // namespace orvell
