// Stops of the machine that the system carries out itself.
#include "bdos/stop_rules.h"

#include <bit>

namespace orvell {

namespace {

namespace zf = Z80Flag;   // F holds its Z80 form in Z80 mode

constexpr uint8_t Sz53(uint8_t v) { return uint8_t((v & (zf::S | zf::Y | zf::X)) | (v == 0 ? zf::Z : 0)); }
constexpr uint8_t Parity(unsigned v) { return (std::popcount(v & 0xFFu) & 1) ? 0 : zf::PV; }

// What every read from a port gives: nothing drives the data bus.
constexpr uint8_t NoDevice = 0xFF;

constexpr uint8_t OpIn = 0xDB, OpOut = 0xD3, PrefixDd = 0xDD, PrefixFd = 0xFD, PrefixEd = 0xED;

// R counts the opcode fetches in its low seven bits; bit 7 stays.
void CountFetches(CpuRegisters& r, unsigned fetches) {
    r.R = uint8_t((r.R & 0x80) | ((r.R + fetches) & 0x7F));
}

// Register r of the Z80's 3-bit field (6, (HL), has no register here).
uint8_t* RegisterOf(CpuRegisters& r, unsigned field) {
    switch (field) {
    case 0: return &r.B;
    case 1: return &r.C;
    case 2: return &r.D;
    case 3: return &r.E;
    case 4: return &r.H;
    case 5: return &r.L;
    case 7: return &r.A;
    default: return nullptr;
    }
}

// One iteration of INI/IND (step +1/-1) or OUTI/OUTD, with the flags the
// Z80 leaves: S, Z, 5 and 3 from B, N from bit 7 of the byte moved, H and C
// from the carry of the byte plus C+-1 (input) or L (output), P/V the
// parity of that sum's low three bits XOR B.
void BlockIteration(Machine& m, CpuRegisters& r, bool input, int step) {
    uint8_t value;
    unsigned sum;
    if (input) {
        value = NoDevice;
        r.WZ = uint16_t(r.BC() + step);
        m.memory[r.HL()] = value;
        r.B = uint8_t(r.B - 1);
        r.SetHL(uint16_t(r.HL() + step));
        sum = value + uint8_t(r.C + step);
    } else {
        value = m.memory[r.HL()];
        r.B = uint8_t(r.B - 1);
        r.WZ = uint16_t(r.BC() + step);
        r.SetHL(uint16_t(r.HL() + step));
        sum = value + r.L;
    }
    r.F = uint8_t(Sz53(r.B) | ((value & 0x80) ? zf::N : 0) | (sum > 0xFF ? zf::H | zf::C : 0) |
                  Parity((sum & 7) ^ r.B));
}

// The port instructions of the Z80 from the opcode at pc on (after any DD and
// FD prefixes); prefixes counts their fetches.
StopOutcome IgnoreZ80Port(Machine& m, CpuRegisters& r, uint16_t pc, unsigned prefixes, bool oneIteration) {
    const uint8_t* mem = m.memory;
    const uint8_t op = mem[pc];
    if (op == OpIn || op == OpOut) {
        const uint8_t port = mem[uint16_t(pc + 1)];
        if (op == OpIn) {
            r.WZ = uint16_t((r.A << 8 | port) + 1);
            r.A = NoDevice;
        } else {
            r.WZ = uint16_t(r.A << 8 | uint8_t(port + 1));
        }
        CountFetches(r, prefixes + 1);
        r.PC = uint16_t(pc + 2);
        return StopOutcome::Executed;
    }
    if (op != PrefixEd) return StopOutcome::NotMine;
    const uint8_t sub = mem[uint16_t(pc + 1)];
    if ((sub & 0xC7) == 0x40 || (sub & 0xC7) == 0x41) {   // IN r,(C) / OUT (C),r
        r.WZ = uint16_t(r.BC() + 1);
        if ((sub & 1) == 0) {
            if (uint8_t* target = RegisterOf(r, (sub >> 3) & 7)) *target = NoDevice;
            r.F = uint8_t((r.F & zf::C) | Sz53(NoDevice) | Parity(NoDevice));
        }
        CountFetches(r, prefixes + 2);
        r.PC = uint16_t(pc + 2);
        return StopOutcome::Executed;
    }
    // INI A2, IND AA, INIR B2, INDR BA; OUTI A3, OUTD AB, OTIR B3, OTDR BB.
    if ((sub & 0xE6) != 0xA2) return StopOutcome::NotMine;
    const bool input = (sub & 1) == 0;
    const int step = (sub & 0x08) ? -1 : 1;
    const bool repeats = (sub & 0x10) != 0;
    for (;;) {
        BlockIteration(m, r, input, step);
        CountFetches(r, prefixes + 2);
        prefixes = 0;   // a repeat fetches ED and its opcode again, no prefix
        if (!repeats || r.B == 0) {
            r.PC = uint16_t(pc + 2);
            return StopOutcome::Executed;
        }
        if (oneIteration) {
            // PC stays on the instruction while it repeats, as after one
            // iteration of the interpreter's own block forms.
            r.PC = pc;
            r.WZ = uint16_t(pc + 1);
            return StopOutcome::Executed;
        }
    }
}

}  // namespace

StopRules& TheStopRules() {
    static StopRules rules;
    return rules;
}

bool IsZ80OnlyInstruction(const Machine& m, uint16_t address) {
    const uint8_t op = m.memory[address];
    if (op == PrefixEd) return m.memory[uint16_t(address + 1)] != PrefixEd;
    // JR, JR cc, DJNZ and EX AF,AF' (every xx000 with xx != 0), CB, EXX, DD, FD.
    return ((op & 0xC7) == 0x00 && op != 0x00) || op == 0xCB || op == 0xD9 || op == PrefixDd || op == PrefixFd;
}

bool IsZ80OnlyInstruction(uint16_t address) { return IsZ80OnlyInstruction(TheMachine(), address); }

StopOutcome CarryOutStop(Machine& m, const StopRules& rules, bool oneIteration) {
    CpuRegisters& r = m.cpuRegisters;
    const uint16_t start = r.PC;
    if (m.cpuMode == CpuMode::I8080) {
        const uint8_t op = m.memory[start];
        if (rules.ports == PortRule::Ignore && (op == OpIn || op == OpOut)) {
            if (op == OpIn) r.A = NoDevice;
            r.PC = uint16_t(start + 2);
            return StopOutcome::Executed;
        }
        if (rules.autoZ80 && m.memoryMirrored && IsZ80OnlyInstruction(m, start)) {
            // The 8080's flag bit 1 is always set; as the Z80's N it would
            // say that the last operation subtracted.
            r.F = uint8_t(r.F & ~zf::N);
            m.cpuMode = CpuMode::Z80;
            return StopOutcome::Switched;
        }
        return StopOutcome::NotMine;
    }
    if (rules.ports != PortRule::Ignore) return StopOutcome::NotMine;
    // DD and FD before a port instruction are prefixes without effect; the
    // stop left PC on the first of them.
    uint16_t pc = start;
    unsigned prefixes = 0;
    while ((m.memory[pc] == PrefixDd || m.memory[pc] == PrefixFd) && prefixes < 0x10000) {
        pc = uint16_t(pc + 1);
        ++prefixes;
    }
    return IgnoreZ80Port(m, r, pc, prefixes, oneIteration);
}

}  // namespace orvell
