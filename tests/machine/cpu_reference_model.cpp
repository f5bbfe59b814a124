/*
 * Runs single 8080 instructions on a RefCpu to give the outcome the interpreter is compared with.
 * RefStep decodes the opcode by its bit fields, leaves the state alone if IsStopOpcode claims it,
 * and otherwise works through the RefCpu accessors, with Alu and Flags producing the arithmetic
 * results. Stores gather in the model's written map, over a background image that stays unchanged.
 * ToMachine carries a model state into a Machine, and RegistersOf turns one into CpuRegisters for
 * comparison.
 */
#include "tests/machine/cpu_reference_model.h"

namespace orvell::test {

namespace {

// Zero has no set bits and so counts as even; 07h has three and does not.
bool EvenParity(uint8_t v) {
    int ones = 0;
    for (int i = 0; i < 8; ++i) ones += (v >> i) & 1;
    return ones % 2 == 0;
}

}  // namespace

uint8_t Flags(uint8_t result, bool ac, bool cy) {
    return uint8_t((result & 0x80) | (result == 0 ? 0x40 : 0) | (ac ? 0x10 : 0) | (EvenParity(result) ? 0x04 : 0) |
                   0x02 | (cy ? 0x01 : 0));
}

// A and the carry are copied first because s.a and s.f are overwritten on the way. The arithmetic
// is done in int so that carries and borrows past bit 7 stay visible.
void Alu(RefCpu& s, int op, uint8_t v) {
    int a = s.a, carry = s.Flag(0x01) ? 1 : 0;
    switch (op) {
    case 0:   // ADD
    case 1: { // ADC
        int c = op == 1 ? carry : 0;
        int sum = a + v + c;
        s.a = uint8_t(sum & 0xFF);
        s.f = Flags(s.a, (a & 0xF) + (v & 0xF) + c > 0xF, sum > 0xFF);
        break;
    }
    case 2:   // SUB
    case 3:   // SBB
    case 7: { // CMP
        int c = op == 3 ? carry : 0;
        uint8_t r = uint8_t((a - v - c) & 0xFF);
        // Both flags are borrows here, and the carry-in counts in each. SBB with A=00h, v=FFh and
        // carry set gives r=00h, and since 0 < 16 and 0 < 256, AC and CY are both set.
        s.f = Flags(r, (a & 0xF) < (v & 0xF) + c, a < v + c);
        if (op != 7) s.a = r;
        break;
    }
    case 4: s.a = uint8_t(a & v); s.f = Flags(s.a, true, false); break;
    case 5: s.a = uint8_t(a ^ v); s.f = Flags(s.a, false, false); break;
    default: s.a = uint8_t(a | v); s.f = Flags(s.a, false, false); break;
    }
}

bool IsStopOpcode(uint8_t op) {
    switch (op) {
    case 0x76: case 0xD3: case 0xDB: case 0x08: case 0x10: case 0x18: case 0x20: case 0x28: case 0x30:
    case 0x38: case 0xCB: case 0xD9: case 0xDD: case 0xED: case 0xFD:
        return true;
    default:
        return false;
    }
}

bool RefStep(RefCpu& s) {
    uint8_t op = s.Read(s.pc);
    uint8_t imm8 = s.Read(s.pc + 1u);
    uint16_t imm16 = s.Read16(s.pc + 1u);
    // The fields overlap, and each group uses the ones it needs: 2Bh gives y=5, z=3, rp=2, and its
    // bit 3 selects the decrement, so HL goes down by one.
    int y = (op >> 3) & 7, z = op & 7, rp = (op >> 4) & 3;
    uint16_t next = uint16_t(s.pc + 1);
    // This must come before the groups below: 76h lies in the MOV range and would otherwise run as
    // a move from memory to itself.
    if (IsStopOpcode(op)) return false;

    if (op >= 0x40 && op < 0x80) {
        s.Set(y, s.Get(z));
    } else if (op >= 0x80 && op < 0xC0) {
        Alu(s, y, s.Get(z));
    } else if (op < 0x40) {
        switch (z) {
        case 0: break;   // NOP (the others of this column stop)
        case 1:
            if (op & 0x08) {   // DAD
                unsigned sum = unsigned(s.Hl()) + s.Pair(rp);
                s.SetPair(2, uint16_t(sum & 0xFFFF));
                // Only the carry changes; the other seven bits of F stay as they were, even bits
                // 5, 3 and 1.
                s.f = uint8_t((s.f & 0xFE) | (sum > 0xFFFF ? 1 : 0));
            } else {           // LXI
                s.SetPair(rp, imm16);
                next = uint16_t(s.pc + 3);
            }
            break;
        case 2:
            switch (y) {
            case 0: s.Write(s.Pair(0), s.a); break;
            case 1: s.a = s.Read(s.Pair(0)); break;
            case 2: s.Write(s.Pair(1), s.a); break;
            case 3: s.a = s.Read(s.Pair(1)); break;
            case 4: s.Write16(imm16, s.Hl()); next = uint16_t(s.pc + 3); break;
            case 5: s.SetPair(2, s.Read16(imm16)); next = uint16_t(s.pc + 3); break;
            case 6: s.Write(imm16, s.a); next = uint16_t(s.pc + 3); break;
            default: s.a = s.Read(imm16); next = uint16_t(s.pc + 3); break;
            }
            break;
        case 3:
            s.SetPair(rp, uint16_t(s.Pair(rp) + ((op & 0x08) ? -1 : 1)));
            break;
        case 4: {   // INR
            uint8_t old = s.Get(y), r = uint8_t(old + 1);
            s.Set(y, r);
            // The carry passes through unchanged, and AC is set only when the low digit was F: 0Fh
            // becomes 10h with AC.
            s.f = Flags(r, (old & 0xF) == 0xF, s.Flag(0x01));
            break;
        }
        case 5: {   // DCR
            uint8_t old = s.Get(y), r = uint8_t(old - 1);
            s.Set(y, r);
            s.f = Flags(r, (old & 0xF) == 0, s.Flag(0x01));
            break;
        }
        case 6:   // MVI
            s.Set(y, imm8);
            next = uint16_t(s.pc + 2);
            break;
        default: {
            // Bits 5 and 3 are dropped and the rotates put bit 1 back as 1, whatever F held
            // before.
            uint8_t keep = s.f & 0xD4;   // S, Z, AC, P
            int a = s.a;
            switch (y) {
            case 0: s.a = uint8_t(a << 1 | a >> 7); s.f = uint8_t(keep | 0x02 | (a >> 7)); break;
            case 1: s.a = uint8_t(a >> 1 | (a & 1) << 7); s.f = uint8_t(keep | 0x02 | (a & 1)); break;
            case 2: s.a = uint8_t(a << 1 | (s.f & 1)); s.f = uint8_t(keep | 0x02 | (a >> 7)); break;
            case 3: s.a = uint8_t(a >> 1 | (s.f & 1) << 7); s.f = uint8_t(keep | 0x02 | (a & 1)); break;
            case 4: {   // DAA
                bool ac = false, cy = false;
                if ((s.a & 0x0F) > 9 || s.Flag(0x10)) {
                    s.a = uint8_t(s.a + 6);
                    ac = true;
                }
                if (s.a > 0x9F || s.Flag(0x01)) {
                    s.a = uint8_t(s.a + 0x60);
                    cy = true;
                }
                s.f = Flags(s.a, ac, cy);
                break;
            }
            case 5: s.a = uint8_t(~s.a); break;
            case 6: s.f |= 0x01; break;
            default: s.f ^= 0x01; break;
            }
        }
        }
    } else {
        switch (z) {
        case 0:   // Rcc
            if (s.Condition(y)) next = s.Pop();
            break;
        case 1:
            switch (op) {
            case 0xC9: next = s.Pop(); break;
            case 0xE9: next = s.Hl(); break;
            case 0xF9: s.sp = s.Hl(); break;
            // F takes the popped byte as it is, and its bit 1 is also copied to bit 2 of IFF, from
            // where PUSH PSW takes it back.
            case 0xF1: {
                uint16_t v = s.Pop();
                s.f = uint8_t(v & 0xFF);
                s.a = uint8_t(v >> 8);
                s.iff = uint8_t((s.iff & ~0x04) | ((s.f & 0x02) ? 0x04 : 0));
                break;
            }
            // Only BC, DE and HL get here, since F1h is handled above; rp=3 would mean SP to
            // SetPair.
            default: s.SetPair(rp, s.Pop()); break;
            }
            break;
        case 2:   // Jcc
            next = s.Condition(y) ? imm16 : uint16_t(s.pc + 3);
            break;
        case 3:
            switch (op) {
            case 0xC3: next = imm16; break;
            // SP itself does not move; the old word must be read before HL replaces it.
            case 0xE3: {
                uint16_t v = s.Read16(s.sp);
                s.Write16(s.sp, s.Hl());
                s.SetPair(2, v);
                break;
            }
            case 0xEB: {
                uint16_t de = s.Pair(1);
                s.SetPair(1, s.Hl());
                s.SetPair(2, de);
                break;
            }
            default: break;   // DI, EI
            }
            break;
        case 4:   // Ccc
            // The address after the three bytes serves both ways: as the next PC when the
            // condition fails, and as the pushed return address when it holds.
            next = uint16_t(s.pc + 3);
            if (s.Condition(y)) {
                s.Push(next);
                next = imm16;
            }
            break;
        case 5:
            if (op == 0xCD) {
                s.Push(uint16_t(s.pc + 3));
                next = imm16;
            } else if (op == 0xF5) {
                // Bit 1 of the stored byte comes from bit 2 of IFF, not from F: F=02h with IFF=00h
                // is pushed as 00h, and F itself keeps its value.
                s.Push(uint16_t(s.a << 8 | (s.f & ~0x02) | ((s.iff & 0x04) ? 0x02 : 0)));
            } else {
                s.Push(s.Pair(rp));
            }
            break;
        case 6:
            Alu(s, y, imm8);
            next = uint16_t(s.pc + 2);
            break;
        default:   // RST
            // next is still PC + 1 here, the return address, so the push must precede the jump.
            // CFh has y=1 and goes to 0008h.
            s.Push(next);
            next = uint16_t(y * 8);
            break;
        }
    }
    // PC is set last because the operand and return addresses above count from the opcode's own
    // address.
    s.pc = next;
    return true;
}

void ToMachine(const RefCpu& s, Machine& m) {
    CpuRegisters& r = m.cpuRegisters;
    r.A = s.a; r.F = s.f; r.B = s.b; r.C = s.c; r.D = s.d; r.E = s.e; r.H = s.h; r.L = s.l;
    r.SP = s.sp; r.PC = s.pc; r.IFF = s.iff;
    // Only the written bytes are copied, so the machine's memory must already hold the same
    // background image.
    for (auto [address, v] : s.written) m.memory[address] = v;
}

// Fills just the fields that SameRegisters compares.
CpuRegisters RegistersOf(const RefCpu& s) {
    CpuRegisters r;
    r.A = s.a; r.F = s.f; r.B = s.b; r.C = s.c; r.D = s.d; r.E = s.e; r.H = s.h; r.L = s.l;
    r.SP = s.sp; r.PC = s.pc; r.IFF = s.iff;
    return r;
}

}  // namespace orvell::test
