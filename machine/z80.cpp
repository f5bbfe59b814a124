// The Z80 interpreter.
//
// Built like the 8080 interpreter (machine/i8080.cpp) and kept apart from it:
// threaded code through a dispatch table of its own, whose entries are label
// addresses inside RunZ80; every operation advances PC itself and ends by
// dispatching the next opcode (NEXT). F holds its Z80 byte form at all
// times, bits 3 and 5 included, computed with flag tables.
//
// - Every instruction dispatches on its first two bytes through the atomic
//   table that the break request overwrites, so a break takes effect at the
//   next dispatch: an instruction boundary. The table leads a CB, ED, DD or
//   FD instruction straight to the operation of its page; further prefixes
//   and DD CB / FD CB go through tables of their own (or a decoder), and
//   every instruction runs to its end.
// - R: a live counter counts every M1 fetch (DD CB d op counts two): every
//   dispatch adds one, and after a CB, ED, DD or FD prefix the operation that
//   runs the opcode counts that fetch (prefixes chained after the first count
//   themselves). R is bit 7 as last loaded by LD R,A and the counter's low
//   seven bits. The counter is kept as PC minus R (see pcr in
//   RunZ80Instance).
// - WZ (MEMPTR), the internal address latch, is kept as the Zilog part
//   keeps it; only BIT n,(HL) shows it, in flag bits 3 and 5.
// - A DD or FD before an opcode that does not use HL acts on its own as a
//   no-op prefix: the opcode then runs as the unprefixed instruction.
// - Stops (HALT, every port instruction, ED ED n without a trap handler) leave
//   PC on the first byte of the instruction and undo its R counts; the
//   instruction has had no effect. The DD and FD prefixes before such an
//   opcode are part of it.
// - A repeating block instruction (LDIR, CPIR, ...) runs one iteration per
//   dispatch and leaves PC on itself while it repeats, as the Zilog part
//   does, so that a single step sees every iteration. Outside a single step
//   LDIR and LDDR move all their bytes at once (a break waits for the end,
//   at most 65,536 bytes), unless they overwrite their own bytes.
// - Step mode (StepCpu): the instruction is dispatched from the opcode table
//   directly, and its end goes to the break operation instead of the next
//   dispatch.
//
// Memory: Machine::memory is mirrored at both ends, so an address a little
// past 0xFFFF or below 0 (an operand at the top of memory, IX+d, a word at
// 0xFFFF) reaches its byte without being reduced to 16 bits; the registers
// themselves always hold 16-bit values.
#include "machine/z80.h"

#include <array>
#include <bit>
#include <cstring>

#include "machine/interpreter_support.h"

namespace orvell {

namespace {

using Reg = uint64_t;

namespace F {
using namespace Z80Flag;
constexpr uint8_t Bits53 = X | Y;
}  // namespace F

std::atomic<void*> gZ80Break{nullptr};

// The Z80's working registers that stay in memory while the loop runs (see
// RunZ80Instance), all in this one record: a global rather than locals, so
// that they take no host register and their stores need no base register
// either.
struct Z80Working {
    // WZ (MEMPTR).
    uint16_t wz = 0;
    // IX and IY: fewer locals competing for the host registers, and INC IX
    // is one operation on memory.
    uint16_t ix = 0, iy = 0;
    // The alternate set: A', F', BC', DE', HL'.
    uint8_t a2 = 0, f2 = 0;
    uint16_t bc2 = 0, de2 = 0, hl2 = 0;
    // The first byte of the instruction whose DD, FD or ED prefix is
    // running, so that a stop puts PC back on it.
    uint16_t prefixStart = 0;
};
Z80Working gZ80Working;

// WZ from its two bytes (LD (BC),A and the like): two byte stores, where
// merging them first would take three more operations.
inline void SetWzBytes(uint64_t low, uint64_t high) {
    if constexpr (std::endian::native == std::endian::little) {
        auto* bytes = reinterpret_cast<unsigned char*>(&gZ80Working.wz);
        bytes[0] = uint8_t(low);
        bytes[1] = uint8_t(high);
    } else {
        gZ80Working.wz = uint16_t((low & 0xFF) | (high << 8));
    }
}

#ifdef ORVELL_CPU_COUNT_INSTRUCTIONS
uint64_t gZ80Counted = 0;
#endif

constexpr uint8_t Sz53(unsigned v) {
    v &= 0xFF;
    return uint8_t((v & (F::S | F::Bits53)) | (v == 0 ? F::Z : 0));
}
constexpr uint8_t Sz53p(unsigned v) {
    return uint8_t(Sz53(v) | ((std::popcount(v & 0xFFu) & 1) ? 0 : F::PV));
}

// The dispatch table and the flag tables, reached from one base register.
struct Z80Interpreter {
    // The operation of each instruction by its first two bytes (opcode | next
    // byte << 8), so that a CB, DD, ED or FD instruction reaches the
    // operation of its page in one dispatch; an unprefixed opcode has the
    // same entry for every next byte. The break request overwrites it.
    std::atomic<void*> dispatch[0x10000];
    // The other pages of the running instance (see RunZ80Instance): DD, FD
    // and ED after an unprefixed byte, the same after a prefix (their stop
    // operations find the start of the instruction differently), and CB.
    void* dd[256];
    void* fd[256];
    void* ed[256];
    void* cb[256];
    void* ddChain[256];
    void* fdChain[256];
    void* edChain[256];
    const void* pagesOwner;
    std::array<uint8_t, 256> bitFlags;   // BIT by the tested bit: S, Z, H and P/V
    // BIT n,r by n and the register's value: all flags but C (bits 5 and 3
    // come from the register).
    std::array<std::array<uint8_t, 256>, 8> bitRegFlags;
    std::array<uint8_t, 256> sz53;     // S, Z, bits 5 and 3 of a byte
    std::array<uint8_t, 256> sz53p;    // the same and P (even parity)
    std::array<uint8_t, 256> inc;      // INC by its result: S Z 5 H 3 V
    std::array<uint8_t, 256> dec;      // DEC by its result: S Z 5 H 3 V N
    // All flags of an 8-bit addition or subtraction, by AluIndex: the 9-bit
    // result and bits 4 and 7 of operand ^ A, from which the carries into
    // bits 4 and 7 follow.
    std::array<uint8_t, 0x1400> addFlags;
    // The same for a subtraction by the result plus 0x100: bit 8 is then set
    // when nothing was borrowed, and the index needs no masking.
    std::array<uint8_t, 0x1400> subFlags;
    // What a 16-bit result's low byte leaves of Z: all flags when it is
    // zero, all but Z otherwise.
    std::array<uint32_t, 256> lowByteZ;
    // ADD HL/IX/IY: H, bits 5 and 3 and C of addFlags, by the same index.
    std::array<uint8_t, 0x1400> add16Flags;
};

// The index of addFlags and subFlags: result r (9 bits, bit 8 the carry, or
// for subFlags the absence of a borrow) and ab = A ^ operand.
constexpr Reg AluIndex(Reg r, Reg ab) { return r | ((ab & 0x90) << 5); }
static_assert(AluIndex(0x1FF, 0xFF) < 0x1400);

// The flags of an addition (or subtraction) by AluIndex: H is the carry into
// bit 4 (a4 ^ b4 ^ r4), V the carry into bit 7 differing from the carry out.
constexpr uint8_t AluFlags(unsigned index, bool subtract) {
    const unsigned r = index & 0x1FF, ab4 = (index >> 9) & 1, ab7 = (index >> 12) & 1;
    const unsigned carryIn4 = ab4 ^ ((r >> 4) & 1), carryIn7 = ab7 ^ ((r >> 7) & 1), carryOut = r >> 8;
    return uint8_t(Sz53(r) | carryOut | (carryIn4 ? F::H : 0) | ((carryIn7 ^ carryOut) ? F::PV : 0) |
                   (subtract ? F::N : 0));
}
constexpr auto kBitFlags =
    MakeTable<256>([](unsigned v) { return uint8_t(F::H | (v ? 0 : F::Z | F::PV) | (v & F::S)); });
constexpr auto kBitRegFlags = [] {
    std::array<std::array<uint8_t, 256>, 8> table{};
    for (unsigned n = 0; n < 8; ++n)
        for (unsigned v = 0; v < 256; ++v) table[n][v] = uint8_t(kBitFlags[v & (1u << n)] | (v & F::Bits53));
    return table;
}();
constexpr auto kSz53 = MakeTable<256>([](unsigned v) { return Sz53(v); });
constexpr auto kSz53p = MakeTable<256>([](unsigned v) { return Sz53p(v); });
constexpr auto kInc = MakeTable<256>([](unsigned v) {
    return uint8_t(Sz53(v) | ((v & 0xF) == 0 ? F::H : 0) | (v == 0x80 ? F::PV : 0));
});
constexpr auto kDec = MakeTable<256>([](unsigned v) {
    return uint8_t(Sz53(v) | ((v & 0xF) == 0xF ? F::H : 0) | (v == 0x7F ? F::PV : 0) | F::N);
});
constexpr auto kAddFlags = MakeTable<0x1400>([](unsigned i) { return AluFlags(i, false); });
constexpr auto kSubFlags = MakeTable<0x1400>([](unsigned i) { return AluFlags(i ^ 0x100, true); });
constexpr auto kLowByteZ = [] {
    std::array<uint32_t, 256> z{};
    for (unsigned v = 0; v < 256; ++v) z[v] = v ? uint8_t(~F::Z) : 0xFF;
    return z;
}();
constexpr auto kAdd16Flags =
    MakeTable<0x1400>([](unsigned i) { return uint8_t(AluFlags(i, false) & (F::H | F::Bits53 | F::C)); });

// Zero at start (so that it takes no space in the program file); the flag
// tables are copied in by the first run.
constinit Z80Interpreter gZ80{};

void FillZ80FlagTables() {
    gZ80.bitFlags = kBitFlags;
    gZ80.bitRegFlags = kBitRegFlags;
    gZ80.sz53 = kSz53;
    gZ80.sz53p = kSz53p;
    gZ80.inc = kInc;
    gZ80.dec = kDec;
    gZ80.addFlags = kAddFlags;
    gZ80.subFlags = kSubFlags;
    gZ80.lowByteZ = kLowByteZ;
    gZ80.add16Flags = kAdd16Flags;
}
static_assert(Sz53p(0) == 0x44 && Sz53p(0xFF) == 0xAC);

// A store at a 16-bit address or at IX+d unreduced (-128 to 0x1007E): the
// mirrors take the addresses outside the 64 KiB.
inline void Store8(uint8_t* mem, std::ptrdiff_t addr, Reg value) { mem[addr] = uint8_t(value); }

inline Reg Read16(const uint8_t* mem, Reg addr) {
    if constexpr (std::endian::native == std::endian::little) {
        uint16_t v;
        std::memcpy(&v, mem + addr, 2);
        return v;
    }
    return mem[addr] | Reg(mem[addr + 1]) << 8;
}

// A word at 0xFFFF has its high byte at 0x0000 (through the mirror).
inline void Write16(uint8_t* mem, Reg addr, Reg value) {
    if constexpr (std::endian::native == std::endian::little) {
        const uint16_t v = uint16_t(value);
        std::memcpy(mem + addr, &v, 2);
    } else {
        mem[addr] = uint8_t(value);
        mem[addr + 1] = uint8_t(value >> 8);
    }
}

// The 16-bit operand at pc + k (k = 1 or 2).
inline Reg Operand16(const uint8_t* mem, Reg pc, Reg k) { return Read16(mem, pc + k); }

// The rotates, shifts, RES and SET of the CB page on v (op >= 0x80 or
// op < 0x40): the result and F (F only changes for the rotates and shifts).
// F goes in and out by value, so that the interpreter's F never needs an
// address and stays in a host register.
struct CbOutcome {
    Reg value;
    Reg f;
};
inline CbOutcome CbResult(unsigned op, Reg v, Reg f, const Z80Interpreter& t) {
    Reg r;
    switch (op >> 3) {
    case 0: r = ((v << 1) | (v >> 7)) & 0xFF; return {r, t.sz53p[r] | (v >> 7)};      // RLC
    case 1: r = ((v >> 1) | (v << 7)) & 0xFF; return {r, t.sz53p[r] | (v & 1)};      // RRC
    case 2: r = ((v << 1) | (f & F::C)) & 0xFF; return {r, t.sz53p[r] | (v >> 7)};   // RL
    case 3: r = (v >> 1) | ((f & F::C) << 7); return {r, t.sz53p[r] | (v & 1)};      // RR
    case 4: r = (v << 1) & 0xFF; return {r, t.sz53p[r] | (v >> 7)};                  // SLA
    case 5: r = (v >> 1) | (v & 0x80); return {r, t.sz53p[r] | (v & 1)};             // SRA
    case 6: r = ((v << 1) | 1) & 0xFF; return {r, t.sz53p[r] | (v >> 7)};            // SLL
    case 7: r = v >> 1; return {r, t.sz53p[r] | (v & 1)};                            // SRL
    default: break;
    }
    unsigned bit = 1u << ((op >> 3) & 7);
    return {op < 0xC0 ? (v & ~Reg(bit)) : (v | bit), f};   // RES, SET
}

void* const* gZ80OpcodeTable = nullptr;

// The dispatch table of the running instance, from its opcode table and the
// pages in gZ80.
[[gnu::noinline]] void RestoreZ80Dispatch() {
    for (unsigned first = 0; first < 256; ++first) {
        void* const* page = first == 0xCB ? gZ80.cb : first == 0xDD ? gZ80.dd : first == 0xED ? gZ80.ed
                          : first == 0xFD ? gZ80.fd : nullptr;
        for (unsigned next = 0; next < 256; ++next)
            gZ80.dispatch[first | next << 8].store(page ? page[next] : gZ80OpcodeTable[first],
                                                   std::memory_order_relaxed);
    }
}

}  // namespace

void ArmZ80BreakStop() noexcept {
    void* breakOperation = gZ80Break.load(std::memory_order_relaxed);
    if (breakOperation == nullptr) return;
    for (auto& entry : gZ80.dispatch) entry.store(breakOperation, std::memory_order_relaxed);
}

#ifdef ORVELL_CPU_COUNT_INSTRUCTIONS
uint64_t CountedZ80Instructions() { return gZ80Counted; }
#endif

namespace {

template <bool Step>
CpuStop RunZ80Instance(Machine& m) {
    // The main page. HALT and the two port instructions stop.
    static void* const kOpcodeTable[256] = {
        &&z_00, &&z_01, &&z_02, &&z_03, &&z_04, &&z_05, &&z_06, &&z_07,
        &&z_08, &&z_09, &&z_0A, &&z_0B, &&z_0C, &&z_0D, &&z_0E, &&z_0F,
        &&z_10, &&z_11, &&z_12, &&z_13, &&z_14, &&z_15, &&z_16, &&z_17,
        &&z_18, &&z_19, &&z_1A, &&z_1B, &&z_1C, &&z_1D, &&z_1E, &&z_1F,
        &&z_20, &&z_21, &&z_22, &&z_23, &&z_24, &&z_25, &&z_26, &&z_27,
        &&z_28, &&z_29, &&z_2A, &&z_2B, &&z_2C, &&z_2D, &&z_2E, &&z_2F,
        &&z_30, &&z_31, &&z_32, &&z_33, &&z_34, &&z_35, &&z_36, &&z_37,
        &&z_38, &&z_39, &&z_3A, &&z_3B, &&z_3C, &&z_3D, &&z_3E, &&z_3F,
        &&z_40, &&z_41, &&z_42, &&z_43, &&z_44, &&z_45, &&z_46, &&z_47,
        &&z_48, &&z_49, &&z_4A, &&z_4B, &&z_4C, &&z_4D, &&z_4E, &&z_4F,
        &&z_50, &&z_51, &&z_52, &&z_53, &&z_54, &&z_55, &&z_56, &&z_57,
        &&z_58, &&z_59, &&z_5A, &&z_5B, &&z_5C, &&z_5D, &&z_5E, &&z_5F,
        &&z_60, &&z_61, &&z_62, &&z_63, &&z_64, &&z_65, &&z_66, &&z_67,
        &&z_68, &&z_69, &&z_6A, &&z_6B, &&z_6C, &&z_6D, &&z_6E, &&z_6F,
        &&z_70, &&z_71, &&z_72, &&z_73, &&z_74, &&z_75, &&z_stop, &&z_77,
        &&z_78, &&z_79, &&z_7A, &&z_7B, &&z_7C, &&z_7D, &&z_7E, &&z_7F,
        &&z_80, &&z_81, &&z_82, &&z_83, &&z_84, &&z_85, &&z_86, &&z_87,
        &&z_88, &&z_89, &&z_8A, &&z_8B, &&z_8C, &&z_8D, &&z_8E, &&z_8F,
        &&z_90, &&z_91, &&z_92, &&z_93, &&z_94, &&z_95, &&z_96, &&z_97,
        &&z_98, &&z_99, &&z_9A, &&z_9B, &&z_9C, &&z_9D, &&z_9E, &&z_9F,
        &&z_A0, &&z_A1, &&z_A2, &&z_A3, &&z_A4, &&z_A5, &&z_A6, &&z_A7,
        &&z_A8, &&z_A9, &&z_AA, &&z_AB, &&z_AC, &&z_AD, &&z_AE, &&z_AF,
        &&z_B0, &&z_B1, &&z_B2, &&z_B3, &&z_B4, &&z_B5, &&z_B6, &&z_B7,
        &&z_B8, &&z_B9, &&z_BA, &&z_BB, &&z_BC, &&z_BD, &&z_BE, &&z_BF,
        &&z_C0, &&z_C1, &&z_C2, &&z_C3, &&z_C4, &&z_C5, &&z_C6, &&z_C7,
        &&z_C8, &&z_C9, &&z_CA, &&z_CB, &&z_CC, &&z_CD, &&z_CE, &&z_CF,
        &&z_D0, &&z_D1, &&z_D2, &&z_stop, &&z_D4, &&z_D5, &&z_D6, &&z_D7,
        &&z_D8, &&z_D9, &&z_DA, &&z_stop, &&z_DC, &&z_DD, &&z_DE, &&z_DF,
        &&z_E0, &&z_E1, &&z_E2, &&z_E3, &&z_E4, &&z_E5, &&z_E6, &&z_E7,
        &&z_E8, &&z_E9, &&z_EA, &&z_EB, &&z_EC, &&z_ED, &&z_EE, &&z_EF,
        &&z_F0, &&z_F1, &&z_F2, &&z_F3, &&z_F4, &&z_F5, &&z_F6, &&z_F7,
        &&z_F8, &&z_F9, &&z_FA, &&z_FB, &&z_FC, &&z_FD, &&z_FE, &&z_FF,
    };
    // The other pages, built once per instance and copied into gZ80 when
    // the other instance ran last: the DD and FD pages start with the
    // unprefixed operation (the prefix alone is a no-op), the ED page with
    // the two-byte no-op of the unassigned codes. The pages after a single
    // prefix know that the instruction began one byte before PC (DD, FD) or
    // at PC (ED); a second prefix records the start for the chain pages.
    static void* edTable[256];
    static void* ddTable[256];
    static void* fdTable[256];
    static void* cbTable[256];
    static void* edChainTable[256];
    static void* ddChainTable[256];
    static void* fdChainTable[256];
    static bool pagesBuilt = false;
    if (!pagesBuilt) {
        for (int i = 0; i < 256; ++i) {
            ddTable[i] = fdTable[i] = &&xy_plain;
            edTable[i] = &&ed_nop;
        }
        for (int k = 0; k < 8; ++k) {
            edTable[0x40 + 8 * k] = &&ed_stop;   // IN r,(C)
            edTable[0x41 + 8 * k] = &&ed_stop;   // OUT (C),r
            edTable[0x44 + 8 * k] = &&ed_44;     // NEG
            edTable[0x45 + 8 * k] = &&ed_45;     // RETN (RETI at 4D)
        }
        for (int op : {0xA2, 0xA3, 0xAA, 0xAB, 0xB2, 0xB3, 0xBA, 0xBB}) edTable[op] = &&ed_stop;
        edTable[0x42] = &&ed_42; edTable[0x52] = &&ed_52; edTable[0x62] = &&ed_62; edTable[0x72] = &&ed_72;
        edTable[0x4A] = &&ed_4A; edTable[0x5A] = &&ed_5A; edTable[0x6A] = &&ed_6A; edTable[0x7A] = &&ed_7A;
        edTable[0x43] = &&ed_43; edTable[0x53] = &&ed_53; edTable[0x63] = &&ed_63; edTable[0x73] = &&ed_73;
        edTable[0x4B] = &&ed_4B; edTable[0x5B] = &&ed_5B; edTable[0x6B] = &&ed_6B; edTable[0x7B] = &&ed_7B;
        edTable[0x46] = edTable[0x4E] = edTable[0x66] = edTable[0x6E] = &&ed_46;
        edTable[0x56] = edTable[0x76] = &&ed_56;
        edTable[0x5E] = edTable[0x7E] = &&ed_5E;
        edTable[0x47] = &&ed_47; edTable[0x4F] = &&ed_4F; edTable[0x57] = &&ed_57; edTable[0x5F] = &&ed_5F;
        edTable[0x67] = &&ed_67; edTable[0x6F] = &&ed_6F;
        edTable[0xA0] = &&ed_A0; edTable[0xA1] = &&ed_A1; edTable[0xA8] = &&ed_A8; edTable[0xA9] = &&ed_A9;
        edTable[0xB0] = &&ed_B0; edTable[0xB1] = &&ed_B1; edTable[0xB8] = &&ed_B8; edTable[0xB9] = &&ed_B9;
        edTable[0xED] = &&ed_trap;
#define Z80_INDEX_TABLE
#define XPREFIX dd
#define XTABLE ddTable
#include "machine/z80_index.inc"
#undef XPREFIX
#undef XTABLE
#define XPREFIX fd
#define XTABLE fdTable
#include "machine/z80_index.inc"
#undef XPREFIX
#undef XTABLE
#undef Z80_INDEX_TABLE
        std::memcpy(edChainTable, edTable, sizeof edTable);
        std::memcpy(ddChainTable, ddTable, sizeof ddTable);
        std::memcpy(fdChainTable, fdTable, sizeof fdTable);
        for (int i = 0; i < 256; ++i) {
            if (edTable[i] == &&ed_stop) edTable[i] = &&ed_stop1;
        }
        edTable[0xED] = &&ed_trap1;
        for (int op : {0x76, 0xD3, 0xDB}) {
            ddTable[op] = fdTable[op] = &&xy_stop1;
            ddChainTable[op] = fdChainTable[op] = &&xy_stop;
        }
        // Prefixes after a prefix continue the same instruction.
        ddTable[0xDD] = fdTable[0xDD] = &&xy_DD1;
        ddTable[0xFD] = fdTable[0xFD] = &&xy_FD1;
        ddTable[0xED] = fdTable[0xED] = &&xy_ED1;
        ddChainTable[0xDD] = fdChainTable[0xDD] = &&xy_DD;
        ddChainTable[0xFD] = fdChainTable[0xFD] = &&xy_FD;
        ddChainTable[0xED] = fdChainTable[0xED] = &&xy_ED;
#define CB_BIT_LABELS(n) &&cb_bit##n##_B, &&cb_bit##n##_C, &&cb_bit##n##_D, &&cb_bit##n##_E, \
                         &&cb_bit##n##_H, &&cb_bit##n##_L, &&cb_bit##n##_M, &&cb_bit##n##_A
        static void* const kBitOperations[64] = {CB_BIT_LABELS(0), CB_BIT_LABELS(1), CB_BIT_LABELS(2),
                                                 CB_BIT_LABELS(3), CB_BIT_LABELS(4), CB_BIT_LABELS(5),
                                                 CB_BIT_LABELS(6), CB_BIT_LABELS(7)};
#undef CB_BIT_LABELS
        for (int i = 0; i < 256; ++i) cbTable[i] = (i & 0xC0) == 0x40 ? kBitOperations[i & 0x3F] : &&cb_other;
        FillZ80FlagTables();
        pagesBuilt = true;
    }
    if (gZ80.pagesOwner != kOpcodeTable) {
        std::memcpy(gZ80.dd, ddTable, sizeof ddTable);
        std::memcpy(gZ80.fd, fdTable, sizeof fdTable);
        std::memcpy(gZ80.ed, edTable, sizeof edTable);
        std::memcpy(gZ80.cb, cbTable, sizeof cbTable);
        std::memcpy(gZ80.ddChain, ddChainTable, sizeof ddChainTable);
        std::memcpy(gZ80.fdChain, fdChainTable, sizeof fdChainTable);
        std::memcpy(gZ80.edChain, edChainTable, sizeof edChainTable);
        gZ80.pagesOwner = kOpcodeTable;
    }

    // A single step dispatches its instruction from kOpcodeTable and then
    // goes to z_break (see DISPATCH): it needs no dispatch table.
    if constexpr (!Step) {
        gZ80OpcodeTable = kOpcodeTable;
        RestoreZ80Dispatch();
    }
    gZ80Break.store(&&z_break, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);

    uint8_t* const mem = m.memory;
    const Z80Interpreter& t = gZ80;
    CpuRegisters& regs = m.cpuRegisters;

    Reg a = regs.A;
    Reg f = regs.F;
    Reg bc = regs.BC();
    Reg de = regs.DE();
    Reg hl = regs.HL();
    Reg sp = regs.SP;
    Reg pc = regs.PC;
    gZ80Working.ix = regs.IX;
    gZ80Working.iy = regs.IY;
    // R counts up, kept as PC - R (pcr): most instructions advance PC by as
    // many bytes as they count opcode fetches, and then need no count of
    // their own; a jump adds the distance. Bit 7 stays in regs.R. PC crossing
    // 0xFFFF step by step leaves pcr off by 65,536, which R's seven bits do
    // not see (the work count of the idle rule then shows a run as work).
    // The rarely used registers stay in memory while the loop runs (WZ, IX,
    // IY and the alternate set in gZ80Working), so that the host registers
    // hold the ones every instruction uses.
    Reg pcr = pc - regs.R;
    CpuStop why = CpuStop::Stopped;
    gZ80Working.wz = regs.WZ;
    gZ80Working.a2 = uint8_t(regs.AF2 >> 8);
    gZ80Working.f2 = uint8_t(regs.AF2);
    gZ80Working.bc2 = regs.BC2;
    gZ80Working.de2 = regs.DE2;
    gZ80Working.hl2 = regs.HL2;
    // Opcode fetches, for the machine's count at traps and stops: taken
    // from R, which counts every one anyway (LD R,A
    // makes one jump in it, which at most ends a waiting run of polls).
    const Reg rAtStart = regs.R;
    const uint64_t countAtStart = m.instructionCount;

    m.Set(RunFlag::Running);

#ifdef ORVELL_CPU_COUNT_INSTRUCTIONS
#define COUNT_INSTRUCTION() (++gZ80Counted)
#define COUNT_ITERATIONS(n) (gZ80Counted += (n))
#else
#define COUNT_INSTRUCTION() ((void)0)
#define COUNT_ITERATIONS(n) ((void)0)
#endif

#define DISPATCH                                                               \
    do {                                                                       \
        if constexpr (Step) goto z_break;                                      \
        goto* t.dispatch[Read16(mem, pc)].load(std::memory_order_relaxed);     \
    } while (0)
#define NEXT                 \
    do {                     \
        COUNT_INSTRUCTION(); \
        --pcr;               \
        DISPATCH;            \
    } while (0)
#define STEP(n)      \
    do {             \
        ADD16(pc, n); \
        pcr += (n);  \
    } while (0)
// PC jumps to v (a 16-bit value), R unchanged. On x86-64 the old PC is
// subtracted on its own, so that the compiler folds the new PC and the next
// fetch's count into one LEA.
#if defined(__x86_64__) && !defined(ORVELL_CPU_PORTABLE)
#define SUBTRACT_PC_FROM_PCR() asm("subq %1, %0" : "+r"(pcr) : "r"(pc) : "cc")
#else
#define SUBTRACT_PC_FROM_PCR() (pcr -= pc)
#endif
#define SET_PC(v)                \
    do {                         \
        const Reg to_ = (v);     \
        SUBTRACT_PC_FROM_PCR();  \
        pcr += to_;              \
        pc = to_;                \
    } while (0)
// SET_LOW(pair, v): the low byte of a pair becomes v (a byte value); on
// x86-64 one byte move, where the compiler alone would mask and merge.
#if defined(__x86_64__) && !defined(ORVELL_CPU_PORTABLE)
#define SET_LOW(pair, v) asm("movb %b1, %b0" : "+r"(pair) : "r"(Reg(v)))
#else
#define SET_LOW(pair, v) ((pair) = ((pair) & 0xFF00) | (v))
#endif
#define BYTE(k) Reg(mem[pc + (k)])
#define IMM16 Operand16(mem, pc, 1)
#define PUSH16(v)              \
    do {                       \
        ADD16(sp, -2);         \
        Write16(mem, sp, (v)); \
    } while (0)
#define POP16(dst)               \
    do {                         \
        (dst) = Read16(mem, sp); \
        ADD16(sp, 2);            \
    } while (0)

#define GET_B (bc >> 8)
#define GET_C (bc & 0xFF)
#define GET_D (de >> 8)
#define GET_E (de & 0xFF)
#define GET_H (hl >> 8)
#define GET_L (hl & 0xFF)
#define GET_M Reg(mem[hl])
#define GET_A a
#define SET_B(v) (bc = (bc & 0x00FF) | ((v) << 8))
#define SET_C(v) SET_LOW(bc, v)
#define SET_D(v) (de = (de & 0x00FF) | ((v) << 8))
#define SET_E(v) SET_LOW(de, v)
#define SET_H(v) (hl = (hl & 0x00FF) | ((v) << 8))
#define SET_L(v) SET_LOW(hl, v)
#define SET_M(v) Store8(mem, hl, v)
#define SET_A(v) (a = (v))

#define COND_NZ (!(f & F::Z))
#define COND_Z (f & F::Z)
#define COND_NC (!(f & F::C))
#define COND_C (f & F::C)
#define COND_PO (!(f & F::PV))
#define COND_PE (f & F::PV)
#define COND_P (!(f & F::S))
#define COND_M (f & F::S)

    // 8-bit arithmetic: one look-up by the 9-bit result and A ^ operand.
#define ALU_ADD(v)                                   \
    do {                                             \
        Reg b_ = (v), r_ = a + b_;                   \
        f = t.addFlags[AluIndex(r_, a ^ b_)]; \
        a = r_ & 0xFF;                               \
    } while (0)
#define ALU_ADC(v)                                   \
    do {                                             \
        Reg b_ = (v), r_ = a + b_ + (f & F::C);      \
        f = t.addFlags[AluIndex(r_, a ^ b_)]; \
        a = r_ & 0xFF;                               \
    } while (0)
#define ALU_SUB(v)                                   \
    do {                                             \
        Reg b_ = (v), r_ = a + 0x100 - b_;           \
        f = t.subFlags[AluIndex(r_, a ^ b_)]; \
        a = r_ & 0xFF;                               \
    } while (0)
#define ALU_SBC(v)                                           \
    do {                                                     \
        Reg b_ = (v), r_ = a + 0x100 - b_ - (f & F::C);      \
        f = t.subFlags[AluIndex(r_, a ^ b_)];         \
        a = r_ & 0xFF;                                       \
    } while (0)
#define ALU_AND(v)            \
    do {                      \
        a &= (v);             \
        f = t.sz53p[a] | F::H; \
    } while (0)
#define ALU_XOR(v)        \
    do {                  \
        a ^= (v);         \
        f = t.sz53p[a];   \
    } while (0)
#define ALU_OR(v)         \
    do {                  \
        a |= (v);         \
        f = t.sz53p[a];   \
    } while (0)
    // CP: bits 5 and 3 from the operand.
#define ALU_CP(v)                                                                           \
    do {                                                                                    \
        Reg b_ = (v), r_ = a + 0x100 - b_;                                                  \
        f = (t.subFlags[AluIndex(r_, a ^ b_)] & ~Reg(F::Bits53)) | (b_ & F::Bits53); \
    } while (0)

    // ADD on a pair d with operand s: S, Z and P/V stay; H, 5, 3 and C are
    // those of the high byte as an 8-bit addition with the carry out of the
    // low byte, from the 8-bit table.
#define ADD_16(d, s)                                                                        \
    do {                                                                                    \
        Reg s_ = (s), r_ = (d) + s_;                                                        \
        gZ80Working.wz = uint16_t((d) + 1);                                                 \
        f = (f & (F::S | F::Z | F::PV)) |                                                   \
            t.add16Flags[AluIndex(r_ >> 8, ((d) ^ s_) >> 8)];                                 \
        (d) = r_ & 0xFFFF;                                                                  \
    } while (0)
    // ADC and SBC HL: the high byte is an 8-bit ADC or SBC with the carry
    // out of the low byte, so the 8-bit tables give every flag from bits 8
    // to 16 of the result; Z also needs the low byte.
#define ADC_16(s)                                                     \
    do {                                                              \
        Reg s_ = (s), r_ = hl + s_ + (f & F::C);                      \
        gZ80Working.wz = uint16_t(hl + 1);                            \
        f = t.addFlags[AluIndex(r_ >> 8, (hl ^ s_) >> 8)] & t.lowByteZ[r_ & 0xFF]; \
        hl = r_ & 0xFFFF;                                             \
    } while (0)
#define SBC_16(s)                                                     \
    do {                                                              \
        Reg s_ = (s), r_ = hl + 0x10000 - s_ - (f & F::C);            \
        gZ80Working.wz = uint16_t(hl + 1);                            \
        f = t.subFlags[AluIndex(r_ >> 8, (hl ^ s_) >> 8)] & t.lowByteZ[r_ & 0xFF]; \
        hl = r_ & 0xFFFF;                                             \
    } while (0)

#define OP_LD(code, dst, src) \
    z_##code : {              \
        SET_##dst(GET_##src); \
        STEP(1);              \
        NEXT;                 \
    }
#define OP_ALU(code, kind, src) \
    z_##code : {                \
        ALU_##kind(GET_##src);  \
        STEP(1);                \
        NEXT;                   \
    }
#define OP_ALU_IMM(code, kind) \
    z_##code : {               \
        ALU_##kind(BYTE(1));   \
        STEP(2);               \
        NEXT;                  \
    }
#define OP_INC(code, reg)                \
    z_##code : {                         \
        Reg v_ = (GET_##reg + 1) & 0xFF; \
        SET_##reg(v_);                   \
        f = (f & F::C) | t.inc[v_];      \
        STEP(1);                         \
        NEXT;                            \
    }
#define OP_DEC(code, reg)                \
    z_##code : {                         \
        Reg v_ = (GET_##reg - 1) & 0xFF; \
        SET_##reg(v_);                   \
        f = (f & F::C) | t.dec[v_];      \
        STEP(1);                         \
        NEXT;                            \
    }
// INC and DEC of a pair's high byte: one 16-bit add of 0x100 (whose carry
// out of bit 15 is dropped as the byte's own), then the flags by the byte.
#define OP_INC_HIGH(code, pair)               \
    z_##code : {                              \
        ADD16(pair, 0x100);                   \
        f = (f & F::C) | t.inc[(pair) >> 8];  \
        STEP(1);                              \
        NEXT;                                 \
    }
#define OP_DEC_HIGH(code, pair)               \
    z_##code : {                              \
        ADD16(pair, -0x100);                  \
        f = (f & F::C) | t.dec[(pair) >> 8];  \
        STEP(1);                              \
        NEXT;                                 \
    }
#define OP_LDI8(code, reg)   \
    z_##code : {             \
        SET_##reg(BYTE(1));  \
        STEP(2);             \
        NEXT;                \
    }
#define OP_JPCC(code, cond)            \
    z_##code : {                       \
        Reg t_ = IMM16;                \
        gZ80Working.wz = uint16_t(t_); \
        if (cond) {                    \
            SET_PC(t_);                \
            NEXT;                      \
        }                              \
        STEP(3);                       \
        NEXT;                          \
    }
#define CALL_BODY(target) \
    do {                  \
        STEP(3);          \
        PUSH16(pc);       \
        SET_PC(target);   \
        NEXT;             \
    } while (0)
#define OP_CALLCC(code, cond)          \
    z_##code : {                       \
        Reg t_ = IMM16;                \
        gZ80Working.wz = uint16_t(t_); \
        if (cond) CALL_BODY(t_);       \
        STEP(3);                       \
        NEXT;                          \
    }
#define RET_BODY                         \
    do {                                 \
        const Reg ret_ = Read16(mem, sp); \
        ADD16(sp, 2);                    \
        SET_PC(ret_);                    \
        gZ80Working.wz = uint16_t(ret_); \
        NEXT;                            \
    } while (0)
#define OP_RETCC(code, cond) \
    z_##code : {             \
        if (cond) RET_BODY;  \
        STEP(1);             \
        NEXT;                \
    }
#define OP_RST(code, n)           \
    z_##code : {                  \
        STEP(1);                  \
        PUSH16(pc);               \
        SET_PC((n) * 8);          \
        gZ80Working.wz = (n) * 8; \
        NEXT;                     \
    }
#define JR_BODY                                            \
    do {                                                   \
        const Reg d_ = Reg(int8_t(mem[pc + 1]));           \
        pcr += d_ + 2;                                     \
        ADD16R(pc, d_ + 2);                                \
        gZ80Working.wz = uint16_t(pc);                     \
        NEXT;                                              \
    } while (0)
#define OP_JRCC(code, cond) \
    z_##code : {            \
        if (cond) JR_BODY;  \
        STEP(2);            \
        NEXT;               \
    }

    if constexpr (Step) {
        --pcr;
        goto* kOpcodeTable[mem[pc]];
    }
    NEXT;

    // ---- main page, 0x00 to 0x3F ----
z_00:  // NOP
    STEP(1);
    NEXT;
z_01: bc = IMM16; STEP(3); NEXT;
z_11: de = IMM16; STEP(3); NEXT;
z_21: hl = IMM16; STEP(3); NEXT;
z_31: sp = IMM16; STEP(3); NEXT;
z_02:  // LD (BC),A
    Store8(mem, bc, a);
    SetWzBytes(bc + 1, a);
    STEP(1);
    NEXT;
z_12:  // LD (DE),A
    Store8(mem, de, a);
    SetWzBytes(de + 1, a);
    STEP(1);
    NEXT;
z_0A:  // LD A,(BC)
    a = mem[bc];
    gZ80Working.wz = (bc + 1) & 0xFFFF;
    STEP(1);
    NEXT;
z_1A:  // LD A,(DE)
    a = mem[de];
    gZ80Working.wz = (de + 1) & 0xFFFF;
    STEP(1);
    NEXT;
z_03: ADD16(bc, 1); STEP(1); NEXT;
z_13: ADD16(de, 1); STEP(1); NEXT;
z_23: ADD16(hl, 1); STEP(1); NEXT;
z_33: ADD16(sp, 1); STEP(1); NEXT;
z_0B: ADD16(bc, -1); STEP(1); NEXT;
z_1B: ADD16(de, -1); STEP(1); NEXT;
z_2B: ADD16(hl, -1); STEP(1); NEXT;
z_3B: ADD16(sp, -1); STEP(1); NEXT;

    OP_INC_HIGH(04, bc) OP_INC(0C, C) OP_INC_HIGH(14, de) OP_INC(1C, E)
    OP_INC_HIGH(24, hl) OP_INC(2C, L) OP_INC(34, M) OP_INC(3C, A)
    OP_DEC_HIGH(05, bc) OP_DEC(0D, C) OP_DEC_HIGH(15, de) OP_DEC(1D, E)
    OP_DEC_HIGH(25, hl) OP_DEC(2D, L) OP_DEC(35, M) OP_DEC(3D, A)
    OP_LDI8(06, B) OP_LDI8(0E, C) OP_LDI8(16, D) OP_LDI8(1E, E)
    OP_LDI8(26, H) OP_LDI8(2E, L) OP_LDI8(36, M) OP_LDI8(3E, A)

#define ROTATE_A_FLAGS(cy) (f = (f & (F::S | F::Z | F::PV)) | (a & F::Bits53) | (cy))
z_07: {  // RLCA
    a = ((a << 1) | (a >> 7)) & 0xFF;
    ROTATE_A_FLAGS(a & 1);
    STEP(1);
    NEXT;
}
z_0F: {  // RRCA
    Reg cy = a & 1;
    a = (a >> 1) | (cy << 7);
    ROTATE_A_FLAGS(cy);
    STEP(1);
    NEXT;
}
z_17: {  // RLA
    Reg cy = a >> 7;
    a = ((a << 1) | (f & F::C)) & 0xFF;
    ROTATE_A_FLAGS(cy);
    STEP(1);
    NEXT;
}
z_1F: {  // RRA
    Reg cy = a & 1;
    a = (a >> 1) | ((f & F::C) << 7);
    ROTATE_A_FLAGS(cy);
    STEP(1);
    NEXT;
}

z_08: {  // EX AF,AF'
    Reg tmp = a;
    a = gZ80Working.a2;
    gZ80Working.a2 = uint8_t(tmp);
    tmp = f;
    f = gZ80Working.f2;
    gZ80Working.f2 = uint8_t(tmp);
    STEP(1);
    NEXT;
}
z_09: ADD_16(hl, bc); STEP(1); NEXT;
z_19: ADD_16(hl, de); STEP(1); NEXT;
z_29: ADD_16(hl, hl); STEP(1); NEXT;
z_39: ADD_16(hl, sp); STEP(1); NEXT;

z_10:  // DJNZ
    ADD16(bc, -0x100);
    if (bc >= 0x100) JR_BODY;
    STEP(2);
    NEXT;
z_18:  // JR
    JR_BODY;
    OP_JRCC(20, COND_NZ) OP_JRCC(28, COND_Z) OP_JRCC(30, COND_NC) OP_JRCC(38, COND_C)

z_22: {  // LD (nn),HL
    Reg addr = IMM16;
    Write16(mem, addr, hl);
    gZ80Working.wz = (addr + 1) & 0xFFFF;
    STEP(3);
    NEXT;
}
z_2A: {  // LD HL,(nn)
    Reg addr = IMM16;
    hl = Read16(mem, addr);
    gZ80Working.wz = (addr + 1) & 0xFFFF;
    STEP(3);
    NEXT;
}
z_32: {  // LD (nn),A
    Reg addr = IMM16;
    Store8(mem, addr, a);
    SetWzBytes(addr + 1, a);
    STEP(3);
    NEXT;
}
z_3A: {  // LD A,(nn)
    Reg addr = IMM16;
    a = mem[addr];
    gZ80Working.wz = (addr + 1) & 0xFFFF;
    STEP(3);
    NEXT;
}

z_27: {  // DAA
    Reg lo = a & 0x0F, corr = 0, cy = f & F::C, hf;
    if ((f & F::H) || lo > 9) corr = 0x06;
    if (cy || a > 0x99) {
        corr |= 0x60;
        cy = F::C;
    }
    if (f & F::N) {
        hf = ((f & F::H) && lo < 6) ? F::H : 0;
        a = (a - corr) & 0xFF;
    } else {
        hf = lo > 9 ? F::H : 0;
        a = (a + corr) & 0xFF;
    }
    f = t.sz53p[a] | hf | (f & F::N) | cy;
    STEP(1);
    NEXT;
}
z_2F:  // CPL
    a ^= 0xFF;
    f = (f & (F::S | F::Z | F::PV | F::C)) | (a & F::Bits53) | F::H | F::N;
    STEP(1);
    NEXT;
z_37:  // SCF
    f = (f & (F::S | F::Z | F::PV)) | (a & F::Bits53) | F::C;
    STEP(1);
    NEXT;
z_3F:  // CCF
    f = ((f & (F::S | F::Z | F::PV | F::C)) | ((f & F::C) << 4) | (a & F::Bits53)) ^ F::C;
    STEP(1);
    NEXT;

    // ---- 0x40 to 0xBF ----
    OP_LD(40, B, B) OP_LD(41, B, C) OP_LD(42, B, D) OP_LD(43, B, E)
    OP_LD(44, B, H) OP_LD(45, B, L) OP_LD(46, B, M) OP_LD(47, B, A)
    OP_LD(48, C, B) OP_LD(49, C, C) OP_LD(4A, C, D) OP_LD(4B, C, E)
    OP_LD(4C, C, H) OP_LD(4D, C, L) OP_LD(4E, C, M) OP_LD(4F, C, A)
    OP_LD(50, D, B) OP_LD(51, D, C) OP_LD(52, D, D) OP_LD(53, D, E)
    OP_LD(54, D, H) OP_LD(55, D, L) OP_LD(56, D, M) OP_LD(57, D, A)
    OP_LD(58, E, B) OP_LD(59, E, C) OP_LD(5A, E, D) OP_LD(5B, E, E)
    OP_LD(5C, E, H) OP_LD(5D, E, L) OP_LD(5E, E, M) OP_LD(5F, E, A)
    OP_LD(60, H, B) OP_LD(61, H, C) OP_LD(62, H, D) OP_LD(63, H, E)
    OP_LD(64, H, H) OP_LD(65, H, L) OP_LD(66, H, M) OP_LD(67, H, A)
    OP_LD(68, L, B) OP_LD(69, L, C) OP_LD(6A, L, D) OP_LD(6B, L, E)
    OP_LD(6C, L, H) OP_LD(6D, L, L) OP_LD(6E, L, M) OP_LD(6F, L, A)
    OP_LD(70, M, B) OP_LD(71, M, C) OP_LD(72, M, D) OP_LD(73, M, E)
    OP_LD(74, M, H) OP_LD(75, M, L) OP_LD(77, M, A) OP_LD(78, A, B)
    OP_LD(79, A, C) OP_LD(7A, A, D) OP_LD(7B, A, E) OP_LD(7C, A, H)
    OP_LD(7D, A, L) OP_LD(7E, A, M) OP_LD(7F, A, A)

    OP_ALU(80, ADD, B) OP_ALU(81, ADD, C) OP_ALU(82, ADD, D) OP_ALU(83, ADD, E)
    OP_ALU(84, ADD, H) OP_ALU(85, ADD, L) OP_ALU(86, ADD, M) OP_ALU(87, ADD, A)
    OP_ALU(88, ADC, B) OP_ALU(89, ADC, C) OP_ALU(8A, ADC, D) OP_ALU(8B, ADC, E)
    OP_ALU(8C, ADC, H) OP_ALU(8D, ADC, L) OP_ALU(8E, ADC, M) OP_ALU(8F, ADC, A)
    OP_ALU(90, SUB, B) OP_ALU(91, SUB, C) OP_ALU(92, SUB, D) OP_ALU(93, SUB, E)
    OP_ALU(94, SUB, H) OP_ALU(95, SUB, L) OP_ALU(96, SUB, M) OP_ALU(97, SUB, A)
    OP_ALU(98, SBC, B) OP_ALU(99, SBC, C) OP_ALU(9A, SBC, D) OP_ALU(9B, SBC, E)
    OP_ALU(9C, SBC, H) OP_ALU(9D, SBC, L) OP_ALU(9E, SBC, M) OP_ALU(9F, SBC, A)
    OP_ALU(A0, AND, B) OP_ALU(A1, AND, C) OP_ALU(A2, AND, D) OP_ALU(A3, AND, E)
    OP_ALU(A4, AND, H) OP_ALU(A5, AND, L) OP_ALU(A6, AND, M) OP_ALU(A7, AND, A)
    OP_ALU(A8, XOR, B) OP_ALU(A9, XOR, C) OP_ALU(AA, XOR, D) OP_ALU(AB, XOR, E)
    OP_ALU(AC, XOR, H) OP_ALU(AD, XOR, L) OP_ALU(AE, XOR, M) OP_ALU(AF, XOR, A)
    OP_ALU(B0, OR, B) OP_ALU(B1, OR, C) OP_ALU(B2, OR, D) OP_ALU(B3, OR, E)
    OP_ALU(B4, OR, H) OP_ALU(B5, OR, L) OP_ALU(B6, OR, M) OP_ALU(B7, OR, A)
    OP_ALU(B8, CP, B) OP_ALU(B9, CP, C) OP_ALU(BA, CP, D) OP_ALU(BB, CP, E)
    OP_ALU(BC, CP, H) OP_ALU(BD, CP, L) OP_ALU(BE, CP, M) OP_ALU(BF, CP, A)

    // ---- 0xC0 to 0xFF ----
    OP_ALU_IMM(C6, ADD) OP_ALU_IMM(CE, ADC) OP_ALU_IMM(D6, SUB) OP_ALU_IMM(DE, SBC)
    OP_ALU_IMM(E6, AND) OP_ALU_IMM(EE, XOR) OP_ALU_IMM(F6, OR) OP_ALU_IMM(FE, CP)

z_C3:  // JP nn
    SET_PC(IMM16);
    gZ80Working.wz = uint16_t(pc);
    NEXT;
    OP_JPCC(C2, COND_NZ) OP_JPCC(CA, COND_Z) OP_JPCC(D2, COND_NC) OP_JPCC(DA, COND_C)
    OP_JPCC(E2, COND_PO) OP_JPCC(EA, COND_PE) OP_JPCC(F2, COND_P) OP_JPCC(FA, COND_M)
z_CD: {  // CALL nn
    Reg target = IMM16;
    gZ80Working.wz = uint16_t(target);
    CALL_BODY(target);
}
    OP_CALLCC(C4, COND_NZ) OP_CALLCC(CC, COND_Z) OP_CALLCC(D4, COND_NC) OP_CALLCC(DC, COND_C)
    OP_CALLCC(E4, COND_PO) OP_CALLCC(EC, COND_PE) OP_CALLCC(F4, COND_P) OP_CALLCC(FC, COND_M)
z_C9:  // RET
    RET_BODY;
    OP_RETCC(C0, COND_NZ) OP_RETCC(C8, COND_Z) OP_RETCC(D0, COND_NC) OP_RETCC(D8, COND_C)
    OP_RETCC(E0, COND_PO) OP_RETCC(E8, COND_PE) OP_RETCC(F0, COND_P) OP_RETCC(F8, COND_M)
    OP_RST(C7, 0) OP_RST(CF, 1) OP_RST(D7, 2) OP_RST(DF, 3)
    OP_RST(E7, 4) OP_RST(EF, 5) OP_RST(F7, 6) OP_RST(FF, 7)

z_C1: POP16(bc); STEP(1); NEXT;
z_D1: POP16(de); STEP(1); NEXT;
z_E1: POP16(hl); STEP(1); NEXT;
z_F1:  // POP AF
    f = mem[sp];
    a = mem[sp + 1];
    ADD16(sp, 2);
    STEP(1);
    NEXT;
z_C5: PUSH16(bc); STEP(1); NEXT;
z_D5: PUSH16(de); STEP(1); NEXT;
z_E5: PUSH16(hl); STEP(1); NEXT;
z_F5: PUSH16(a << 8 | f); STEP(1); NEXT;

z_D9: {  // EXX
    Reg tmp = bc; bc = gZ80Working.bc2; gZ80Working.bc2 = uint16_t(tmp);
    tmp = de; de = gZ80Working.de2; gZ80Working.de2 = uint16_t(tmp);
    tmp = hl; hl = gZ80Working.hl2; gZ80Working.hl2 = uint16_t(tmp);
    STEP(1);
    NEXT;
}
z_E3: {  // EX (SP),HL
    Reg tmp = Read16(mem, sp);
    Write16(mem, sp, hl);
    hl = tmp;
    gZ80Working.wz = uint16_t(tmp);
    STEP(1);
    NEXT;
}
z_E9:  // JP (HL)
    SET_PC(hl);
    NEXT;
z_EB: {  // EX DE,HL
    Reg tmp = de;
    de = hl;
    hl = tmp;
    STEP(1);
    NEXT;
}
z_F9:  // LD SP,HL
    sp = hl;
    STEP(1);
    NEXT;
z_F3:  // DI
z_FB:  // EI
    STEP(1);
    NEXT;

    // ---- CB and ED pages ----
    // Their operations count the fetch of their opcode in R together with
    // the next instruction's (NEXT below), so that those of two bytes need
    // no count of their own (see pcr).
#pragma push_macro("NEXT")
#undef NEXT
#define NEXT                 \
    do {                     \
        COUNT_INSTRUCTION(); \
        pcr -= 2;            \
        DISPATCH;            \
    } while (0)

    // CB: decoded by its fields.
z_CB:  // PC stays on the CB byte until the operation
    goto* t.cb[mem[pc + 1]];
    // BIT n, one operation for each bit and register: bits 5 and 3 from the
    // operand, from WZ for (HL).
#define CB_BIT(n, reg)                                                                       \
    cb_bit##n##_##reg : {                                                                    \
        f = (f & F::C) | t.bitRegFlags[n][GET_##reg];                                        \
        STEP(2);                                                                             \
        NEXT;                                                                                \
    }
#define CB_BIT_M(n)                                                                           \
    cb_bit##n##_M : {                                                                         \
        f = (f & F::C) | t.bitFlags[GET_M & (1u << n)] | ((gZ80Working.wz >> 8) & F::Bits53); \
        STEP(2);                                                                              \
        NEXT;                                                                                 \
    }
#define CB_BITS(n) \
    CB_BIT(n, B) CB_BIT(n, C) CB_BIT(n, D) CB_BIT(n, E) CB_BIT(n, H) CB_BIT(n, L) CB_BIT_M(n) CB_BIT(n, A)
    CB_BITS(0) CB_BITS(1) CB_BITS(2) CB_BITS(3) CB_BITS(4) CB_BITS(5) CB_BITS(6) CB_BITS(7)
#undef CB_BITS
#undef CB_BIT_M
#undef CB_BIT
cb_other: {  // rotates, shifts, RES and SET
    const unsigned op = mem[pc + 1];
    Reg v;
    switch (op & 7) {
    case 0: v = GET_B; break;
    case 1: v = GET_C; break;
    case 2: v = GET_D; break;
    case 3: v = GET_E; break;
    case 4: v = GET_H; break;
    case 5: v = GET_L; break;
    case 6: v = GET_M; break;
    default: v = a; break;
    }
    const CbOutcome outcome = CbResult(op, v, f, t);
    v = outcome.value;
    f = outcome.f;
    switch (op & 7) {
    case 0: SET_B(v); break;
    case 1: SET_C(v); break;
    case 2: SET_D(v); break;
    case 3: SET_E(v); break;
    case 4: SET_H(v); break;
    case 5: SET_L(v); break;
    case 6: SET_M(v); break;
    default: a = v; break;
    }
    STEP(2);
    NEXT;
}

    // ED: PC stays on the ED byte until the operation.
z_ED:
    goto* t.ed[mem[pc + 1]];
xy_ED1:  // ED after DD or FD: the instruction began at the prefix
    gZ80Working.prefixStart = uint16_t(pc);
xy_ED:   // ED after two or more prefixes: prefixStart has the first
    STEP(1);
    --pcr;   // the ED byte
    goto* t.edChain[mem[pc + 1]];
ed_nop:
    STEP(2);
    NEXT;
ed_42: SBC_16(bc); STEP(2); NEXT;
ed_52: SBC_16(de); STEP(2); NEXT;
ed_62: SBC_16(hl); STEP(2); NEXT;
ed_72: SBC_16(sp); STEP(2); NEXT;
ed_4A: ADC_16(bc); STEP(2); NEXT;
ed_5A: ADC_16(de); STEP(2); NEXT;
ed_6A: ADC_16(hl); STEP(2); NEXT;
ed_7A: ADC_16(sp); STEP(2); NEXT;
#define ED_STORE16(code, rp)                   \
    ed_##code : {                              \
        Reg addr = Operand16(mem, pc, 2);      \
        Write16(mem, addr, rp);                \
        gZ80Working.wz = (addr + 1) & 0xFFFF;   \
        STEP(4);                               \
        NEXT;                                  \
    }
#define ED_LOAD16(code, rp)                    \
    ed_##code : {                              \
        Reg addr = Operand16(mem, pc, 2);      \
        rp = Read16(mem, addr);                \
        gZ80Working.wz = (addr + 1) & 0xFFFF;   \
        STEP(4);                               \
        NEXT;                                  \
    }
    ED_STORE16(43, bc) ED_STORE16(53, de) ED_STORE16(63, hl) ED_STORE16(73, sp)
    ED_LOAD16(4B, bc) ED_LOAD16(5B, de) ED_LOAD16(6B, hl) ED_LOAD16(7B, sp)
ed_44: {  // NEG
    Reg v = a;
    a = 0;
    ALU_SUB(v);
    STEP(2);
    NEXT;
}
ed_45:  // RETN, RETI: returns (there are no interrupts)
    RET_BODY;
ed_46: regs.IM = 0; STEP(2); NEXT;
ed_56: regs.IM = 1; STEP(2); NEXT;
ed_5E: regs.IM = 2; STEP(2); NEXT;
ed_47: regs.I = uint8_t(a); STEP(2); NEXT;   // LD I,A
ed_4F:  // LD R,A (NEXT then counts the next instruction's fetch, and one more)
    pcr = pc - a + 1;
    regs.R = uint8_t(a);
    STEP(2);
    NEXT;
ed_57:  // LD A,I: P/V is IFF2, always 0 here
    a = regs.I;
    f = (f & F::C) | t.sz53[a];
    STEP(2);
    NEXT;
ed_5F:  // LD A,R
    a = (regs.R & 0x80) | ((pc - pcr + 1) & 0x7F);   // + this opcode's fetch
    f = (f & F::C) | t.sz53[a];
    STEP(2);
    NEXT;
ed_67: {  // RRD
    Reg v = mem[hl];
    Store8(mem, hl, (a << 4) | (v >> 4));
    a = (a & 0xF0) | (v & 0x0F);
    f = (f & F::C) | t.sz53p[a];
    gZ80Working.wz = (hl + 1) & 0xFFFF;
    STEP(2);
    NEXT;
}
ed_6F: {  // RLD
    Reg v = mem[hl];
    Store8(mem, hl, ((v << 4) | (a & 0x0F)) & 0xFF);
    a = (a & 0xF0) | (v >> 4);
    f = (f & F::C) | t.sz53p[a];
    gZ80Working.wz = (hl + 1) & 0xFFFF;
    STEP(2);
    NEXT;
}

    // Block transfers: n = A + the byte moved gives bits 3 (n bit 3) and 5
    // (n bit 1); P/V = BC not yet 0.
#define LD_BLOCK(dir)                                                                      \
    do {                                                                                   \
        Reg v_ = mem[hl];                                                                  \
        Store8(mem, de, v_);                                                               \
        ADD16(hl, dir);                                                                    \
        ADD16(de, dir);                                                                    \
        ADD16(bc, -1);                                                                     \
        Reg n_ = v_ + a;                                                                   \
        f = (f & (F::S | F::Z | F::C)) | (bc ? F::PV : 0) | (n_ & F::X) | ((n_ << 4) & F::Y); \
    } while (0)
    // Block compares: n = A - byte - H gives bits 3 and 5 the same way.
#define CP_BLOCK(dir)                                                                         \
    do {                                                                                      \
        Reg v_ = mem[hl], r_ = (a - v_) & 0xFF, h_ = (a ^ v_ ^ r_) & F::H;                    \
        ADD16(hl, dir);                                                                       \
        ADD16(bc, -1);                                                                        \
        ADD16(gZ80Working.wz, dir);                                                            \
        Reg n_ = r_ - (h_ >> 4);                                                              \
        f = (f & F::C) | F::N | h_ | (t.sz53[r_] & (F::S | F::Z)) | (bc ? F::PV : 0) |        \
            (n_ & F::X) | ((n_ << 4) & F::Y);                                                 \
        cpZero = r_ == 0;                                                                     \
    } while (0)
    // A move of n bytes one by one equals memmove when neither range wraps
    // past 0xFFFF and no byte is written before it has been read.
#define BLOCK_MOVE_IS_MEMMOVE(dir, n)                                                    \
    ((dir) > 0 ? (hl + (n) <= 0x10000 && de + (n) <= 0x10000 && (de <= hl || de >= hl + (n))) \
               : (hl + 1 >= (n) && de + 1 >= (n) && (de >= hl || de + (n) <= hl)))
    // LDIR and LDDR outside a single step: every iteration in one go, with
    // the registers, R, WZ and F that the last iteration leaves, unless the
    // bytes written reach the instruction itself (a real Z80 would fetch
    // them at its next iteration); then one iteration per dispatch.
#define BLOCK_MOVE_AT_ONCE(dir)                                                                  \
    do {                                                                                         \
        const Reg n_ = bc ? bc : 0x10000;                                                        \
        const Reg first_ = (dir) > 0 ? de : (de - n_ + 1) & 0xFFFF;                              \
        if (((pc - first_) & 0xFFFF) >= n_ && ((pc + 1 - first_) & 0xFFFF) >= n_) {              \
            Reg v_ = 0;                                                                          \
            if (BLOCK_MOVE_IS_MEMMOVE(dir, n_)) {                                                \
                const Reg low_ = (dir) > 0 ? 0 : n_ - 1;                                         \
                std::memmove(mem + de - low_, mem + hl - low_, n_);                              \
                v_ = mem[(dir) > 0 ? de + n_ - 1 : de - low_];                                   \
                hl = ((dir) > 0 ? hl + n_ : hl - n_) & 0xFFFF;                                   \
                de = ((dir) > 0 ? de + n_ : de - n_) & 0xFFFF;                                   \
            } else {                                                                             \
                for (Reg k_ = n_; k_ != 0; --k_) {                                               \
                    v_ = mem[hl];                                                                \
                    mem[de] = uint8_t(v_);                                                       \
                    ADD16(hl, dir);                                                              \
                    ADD16(de, dir);                                                              \
                }                                                                                \
            }                                                                                    \
            COUNT_ITERATIONS(n_ - 1);                                                            \
            pcr -= 2 * (n_ - 1);                                                                 \
            if (n_ > 1) gZ80Working.wz = uint16_t(pc + 1);                                       \
            bc = 0;                                                                              \
            Reg m_ = v_ + a;                                                                     \
            f = (f & (F::S | F::Z | F::C)) | (m_ & F::X) | ((m_ << 4) & F::Y);                   \
            STEP(2);                                                                             \
            NEXT;                                                                                \
        }                                                                                        \
    } while (0)
ed_A0: LD_BLOCK(1); STEP(2); NEXT;
ed_A8: LD_BLOCK(-1); STEP(2); NEXT;
ed_B0:  // LDIR
    if constexpr (!Step) BLOCK_MOVE_AT_ONCE(1);
    LD_BLOCK(1);
    if (bc) {
        gZ80Working.wz = (pc + 1) & 0xFFFF;
        NEXT;
    }
    STEP(2);
    NEXT;
ed_B8:  // LDDR
    if constexpr (!Step) BLOCK_MOVE_AT_ONCE(-1);
    LD_BLOCK(-1);
    if (bc) {
        gZ80Working.wz = (pc + 1) & 0xFFFF;
        NEXT;
    }
    STEP(2);
    NEXT;
ed_A1: { bool cpZero; CP_BLOCK(1); (void)cpZero; STEP(2); NEXT; }
ed_A9: { bool cpZero; CP_BLOCK(-1); (void)cpZero; STEP(2); NEXT; }
ed_B1: {  // CPIR
    bool cpZero;
    CP_BLOCK(1);
    if (bc && !cpZero) {
        gZ80Working.wz = (pc + 1) & 0xFFFF;
        NEXT;
    }
    STEP(2);
    NEXT;
}
ed_B9: {  // CPDR
    bool cpZero;
    CP_BLOCK(-1);
    if (bc && !cpZero) {
        gZ80Working.wz = (pc + 1) & 0xFFFF;
        NEXT;
    }
    STEP(2);
    NEXT;
}

ed_trap1:  // ED ED n: the host call, as in 8080 mode (PC is on the first ED)
    if (m.TrapHandlerOf(mem[pc + 2]) == nullptr) goto ed_stop1;
    goto ed_trap_run;
ed_trap:   // the same after DD or FD
    if (m.TrapHandlerOf(mem[pc + 2]) == nullptr) goto ed_stop;
ed_trap_run: {
    regs.AF2 = uint16_t(gZ80Working.a2 << 8 | gZ80Working.f2);
    regs.BC2 = gZ80Working.bc2;
    regs.DE2 = gZ80Working.de2;
    regs.HL2 = gZ80Working.hl2;
    CpuRegisters live = regs;
    live.A = uint8_t(a);
    live.F = uint8_t(f);
    live.SetBC(uint16_t(bc));
    live.SetDE(uint16_t(de));
    live.SetHL(uint16_t(hl));
    live.SP = uint16_t(sp);
    live.PC = uint16_t(pc);
    m.instructionCount = countAtStart + (pc - pcr + 1 - rAtStart);
    TrapGateway(m, live);   // may throw to end the program
    a = live.A;
    f = live.F;
    bc = live.BC();
    de = live.DE();
    hl = live.HL();
    sp = live.SP;
    STEP(3);
    NEXT;
}
#pragma pop_macro("NEXT")

    // ---- DD and FD pages ----
    // The fetch of the opcode after DD or FD is counted in R by the
    // operation that runs it: the index operations count it with the next
    // instruction's (NEXT of machine/z80_index.inc), xy_plain and the
    // chained prefixes and ED count it themselves.
    // PC stays on the (last) prefix until the operation.
z_DD:
    goto* t.dd[mem[pc + 1]];
z_FD:
    goto* t.fd[mem[pc + 1]];
xy_plain:  // an opcode that does not use HL: the unprefixed operation
    STEP(1);
    --pcr;
    goto* kOpcodeTable[mem[pc]];
xy_DD1:  // a second prefix: the instruction began at the first
    gZ80Working.prefixStart = uint16_t(pc);
xy_DD:
    --pcr;
    STEP(1);
    goto* t.ddChain[mem[pc + 1]];
xy_FD1:
    gZ80Working.prefixStart = uint16_t(pc);
xy_FD:
    --pcr;
    STEP(1);
    goto* t.fdChain[mem[pc + 1]];

#define XPREFIX dd
#define XY gZ80Working.ix
#include "machine/z80_index.inc"
#undef XPREFIX
#undef XY
#define XPREFIX fd
#define XY gZ80Working.iy
#include "machine/z80_index.inc"
#undef XPREFIX
#undef XY

    // ---- leaving the interpreter ----
    // A stop: PC back on the first byte of the instruction, R as before it.
    // Every prefix after the first moved PC as far as it counted in R, so
    // pcr has not changed since the dispatch: only that count is undone.
xy_stop:   // a stop opcode after two or more prefixes
ed_stop:   // an ED stop after DD or FD (PC is on the ED byte)
    pc = gZ80Working.prefixStart;
xy_stop1:  // a stop opcode after one DD or FD (PC is on the prefix)
ed_stop1:  // an ED stop without a prefix before it (PC is on the ED byte)
z_stop:
    ++pcr;
    why = CpuStop::Stopped;
    goto save;
z_break:  // the instruction at PC has not run: undo its fetch
    if constexpr (!Step) RestoreZ80Dispatch();
    ++pcr;
    why = CpuStop::BreakStop;
    goto save;

save:
    m.instructionCount = countAtStart + (pc - pcr - rAtStart);
    regs.A = uint8_t(a);
    regs.F = uint8_t(f);
    regs.SetBC(uint16_t(bc));
    regs.SetDE(uint16_t(de));
    regs.SetHL(uint16_t(hl));
    regs.SP = uint16_t(sp);
    regs.PC = uint16_t(pc);
    regs.IX = gZ80Working.ix;
    regs.IY = gZ80Working.iy;
    regs.R = uint8_t((regs.R & 0x80) | ((pc - pcr) & 0x7F));
    regs.WZ = gZ80Working.wz;
    regs.AF2 = uint16_t(gZ80Working.a2 << 8 | gZ80Working.f2);
    regs.BC2 = gZ80Working.bc2;
    regs.DE2 = gZ80Working.de2;
    regs.HL2 = gZ80Working.hl2;
    m.Clear(RunFlag::Running);
    return why;
}

}  // namespace

// The step instance is a copy of its own, so that its extra first dispatch
// leaves the code of the running instance as it is.
// Without the mirrors (see Machine::memoryMirrored) the machine stops at
// once, before the first instruction; the loader does not let it get here.
CpuStop RunZ80(Machine& m, bool step) {
    if (!m.memoryMirrored) [[unlikely]] return CpuStop::Stopped;
    return step ? RunZ80Instance<true>(m) : RunZ80Instance<false>(m);
}

}  // namespace orvell
