// A plain reference model of the Z80 as a Zilog part runs it, decoded by
// the opcode's bit fields and with every flag computed from its definition
// (signed ranges for overflow, nibble sums for half carry, a bit count for
// parity) rather than from tables: the Z80 reference test and the Z80 fuzz
// harness compare the interpreter with it one instruction at a time. It
// does not model the internal address latch (WZ) except as an input to
// BIT n,(HL).
#pragma once

#include <cstdint>
#include <vector>

#include "machine/cpu.h"
#include "tests/machine/ref_memory.h"

namespace orvell::test {

// Holds the registers and memory that one step of the model reads and changes. Z80RefStep wraps a
// state in a Stepper, which fetches and decodes an instruction through nested switches and writes
// results back into this same struct. The main registers are separate bytes and the alternate set
// is whole pairs, so pairs are joined and split at each use. FromRegisters and RegistersOf carry
// the registers in from and out to the interpreter's CpuRegisters, while memory has to be supplied
// separately.
struct Z80Ref : RefMemory {
    uint8_t a = 0, f = 0, b = 0, c = 0, d = 0, e = 0, h = 0, l = 0;
    uint16_t sp = 0, pc = 0, ix = 0, iy = 0;
    uint16_t af2 = 0, bc2 = 0, de2 = 0, hl2 = 0;
    uint8_t i = 0, r = 0, im = 0;
    uint16_t wz = 0;
};

namespace z80ref {

// Bit positions of the F register. FY and FX are bits 5 and 3, which usually copy the same bits of
// a result. FP does double duty: signed overflow after arithmetic, parity after logic and shifts,
// and "BC is not zero" after block instructions.
enum : uint8_t { FS = 0x80, FZ = 0x40, FY = 0x20, FH = 0x10, FX = 0x08, FP = 0x04, FN = 0x02, FC = 0x01 };

inline bool EvenParity(uint8_t v) {
    int ones = 0;
    for (int k = 0; k < 8; ++k) ones += (v >> k) & 1;
    return ones % 2 == 0;
}
// Yields S, Z and bits 5 and 3 of a result; callers OR in H, P, N and C, and whatever they leave
// out ends up clear. For v = 0xA8 the sign bit and both copied bits are set, giving 0xA8 again;
// for v = 0 only FZ is set.
inline uint8_t SignZeroXY(uint8_t v) {
    return uint8_t((v & 0x80 ? FS : 0) | (v == 0 ? FZ : 0) | (v & (FX | FY)));
}

// One instruction of the model. Returns false when the instruction stops
// the machine (the model then stays as it was).
class Stepper {
public:
    // Keeps a reference, so the state must outlive the stepper and is changed in place.
    explicit Stepper(Z80Ref& s) : s_(s) {}

    bool Step() {
        // The copy is needed because Run has already advanced PC and R by the time it finds that
        // an instruction stops the machine. Restoring it leaves PC on the first byte of that
        // instruction, prefixes included.
        const Z80Ref saved = s_;
        index_ = 0;
        if (!Run()) {
            s_ = saved;
            return false;
        }
        return true;
    }

private:
    Z80Ref& s_;
    int index_ = 0;       // 0 HL, 1 IX, 2 IY

    uint8_t Fetch() { return s_.Read(s_.pc++); }
    uint8_t FetchOpcode() {
        // R counts opcode and prefix fetches in its low seven bits and keeps bit 7, so 0xFF goes
        // to 0x80 and 0x7F to 0x00. Displacements and immediates use Fetch directly and must not
        // count.
        s_.r = uint8_t((s_.r & 0x80) | ((s_.r + 1) & 0x7F));
        return Fetch();
    }
    uint16_t Fetch16() {
        // The low byte is fetched in its own statement because C++ does not fix the order in which
        // the operands of | are evaluated; two fetches in one expression could swap the bytes.
        uint16_t lo = Fetch();
        return uint16_t(lo | Fetch() << 8);
    }
    bool Flag(uint8_t bit) const { return s_.f & bit; }
    void Put(uint8_t bit, bool on) { s_.f = uint8_t(on ? (s_.f | bit) : (s_.f & ~bit)); }

    // Call this only with index_ set: for 0 it would hand back IY, not HL.
    uint16_t& IndexReg() { return index_ == 1 ? s_.ix : s_.iy; }
    uint16_t HlOrIndex() const { return index_ == 0 ? uint16_t(s_.h << 8 | s_.l) : index_ == 1 ? s_.ix : s_.iy; }
    void SetHlOrIndex(uint16_t v) {
        if (index_ == 0) {
            s_.h = uint8_t(v >> 8);
            s_.l = uint8_t(v);
        } else {
            IndexReg() = v;
        }
    }

    // 8-bit register by code; with an index prefix, H and L mean its halves
    // unless the instruction also has a memory operand (then useHalves is
    // false).
    uint8_t Reg8(int code, bool useHalves = true) {
        // Code 6 means a memory operand in the opcode tables, yet here it falls into the default
        // and gives A. Callers therefore have to sort out code 6 before they ask for a register.
        switch (code) {
        case 0: return s_.b;
        case 1: return s_.c;
        case 2: return s_.d;
        case 3: return s_.e;
        case 4: return (index_ && useHalves) ? uint8_t(IndexReg() >> 8) : s_.h;
        case 5: return (index_ && useHalves) ? uint8_t(IndexReg()) : s_.l;
        default: return s_.a;
        }
    }
    void SetReg8(int code, uint8_t v, bool useHalves = true) {
        switch (code) {
        case 0: s_.b = v; break;
        case 1: s_.c = v; break;
        case 2: s_.d = v; break;
        case 3: s_.e = v; break;
        case 4:
            if (index_ && useHalves) IndexReg() = uint16_t((IndexReg() & 0x00FF) | v << 8); else s_.h = v;
            break;
        case 5:
            if (index_ && useHalves) IndexReg() = uint16_t((IndexReg() & 0xFF00) | v); else s_.l = v;
            break;
        default: s_.a = v; break;
        }
    }
    // The memory operand (HL) or (IX+d); reads d for the indexed form.
    uint16_t MemoryOperand() {
        // The indexed form consumes a byte at PC, so it must be called exactly once per
        // instruction and before any immediate is fetched. The displacement is signed and the sum
        // wraps at 16 bits: IX = 0x0005 with d = 0xF8 addresses 0xFFFD.
        if (index_ == 0) return uint16_t(s_.h << 8 | s_.l);
        const int8_t dsp = int8_t(Fetch());
        return uint16_t(IndexReg() + dsp);
    }
    uint16_t Pair(int p) const {   // BC DE HL SP
        switch (p) {
        case 0: return uint16_t(s_.b << 8 | s_.c);
        case 1: return uint16_t(s_.d << 8 | s_.e);
        // Under an index prefix pair 2 is IX or IY, which makes ADD IX,IX add the index register
        // to itself rather than HL. Code that must reach the real HL reads s_.h and s_.l instead.
        case 2: return HlOrIndex();
        default: return s_.sp;
        }
    }
    void SetPair(int p, uint16_t v) {
        switch (p) {
        case 0: s_.b = uint8_t(v >> 8); s_.c = uint8_t(v); break;
        case 1: s_.d = uint8_t(v >> 8); s_.e = uint8_t(v); break;
        case 2: SetHlOrIndex(v); break;
        default: s_.sp = v; break;
        }
    }
    void Push(uint16_t v) {
        // SP drops before the write, so it ends up pointing at the low byte of the pushed word,
        // which is where Pop reads. Both directions wrap, and a push with SP = 0 stores at 0xFFFE.
        s_.sp = uint16_t(s_.sp - 2);
        s_.Write16(s_.sp, v);
    }
    uint16_t Pop() {
        uint16_t v = s_.Read16(s_.sp);
        s_.sp = uint16_t(s_.sp + 2);
        return v;
    }
    bool Condition(int cc) const {
        // Codes come in pairs that test one flag, clear first and then set: NZ Z, NC C, PO PE, P
        // M.
        switch (cc) {
        case 0: return !Flag(FZ);
        case 1: return Flag(FZ);
        case 2: return !Flag(FC);
        case 3: return Flag(FC);
        case 4: return !Flag(FP);
        case 5: return Flag(FP);
        case 6: return !Flag(FS);
        default: return Flag(FS);
        }
    }

    // Addition or subtraction of v and a carry to A's value x.
    uint8_t AddSub(uint8_t x, uint8_t v, bool carry, bool subtract) {
        // The same sum is made three ways in plain int so that each flag is a range check: wide
        // unsigned for carry, half on the low nibbles, sgn on signed values for overflow. For 0x7F
        // + 0x01, wide is 0x80 (no carry), half is 16 (H set) and sgn is 128 (P set), so F becomes
        // 0x94.
        const int cin = carry ? 1 : 0;
        const int wide = subtract ? x - v - cin : x + v + cin;
        const int half = subtract ? (x & 0xF) - (v & 0xF) - cin : (x & 0xF) + (v & 0xF) + cin;
        const int sgn = subtract ? int8_t(x) - int8_t(v) - cin : int8_t(x) + int8_t(v) + cin;
        const uint8_t res = uint8_t(wide);
        // F is replaced as a whole here. ADC and SBC still see the old carry because Alu passes it
        // in as an argument before the call.
        s_.f = uint8_t(SignZeroXY(res) | ((half < 0 || half > 0xF) ? FH : 0) | ((sgn < -128 || sgn > 127) ? FP : 0) |
                       (subtract ? FN : 0) | ((wide < 0 || wide > 0xFF) ? FC : 0));
        return res;
    }
    void Alu(int op, uint8_t v) {
        switch (op) {
        case 0: s_.a = AddSub(s_.a, v, false, false); break;
        case 1: s_.a = AddSub(s_.a, v, Flag(FC), false); break;
        case 2: s_.a = AddSub(s_.a, v, false, true); break;
        case 3: s_.a = AddSub(s_.a, v, Flag(FC), true); break;
        case 4: s_.a &= v; s_.f = uint8_t(SignZeroXY(s_.a) | FH | (EvenParity(s_.a) ? FP : 0)); break;
        case 5: s_.a ^= v; s_.f = uint8_t(SignZeroXY(s_.a) | (EvenParity(s_.a) ? FP : 0)); break;
        case 6: s_.a |= v; s_.f = uint8_t(SignZeroXY(s_.a) | (EvenParity(s_.a) ? FP : 0)); break;
        default:
            // CP subtracts for the flags alone and drops the result, so A is unchanged. Bits 5 and
            // 3 are then taken from the operand instead of the difference, which is where CP
            // departs from SUB.
            AddSub(s_.a, v, false, true);
            s_.f = uint8_t((s_.f & ~(FX | FY)) | (v & (FX | FY)));
            break;
        }
    }
    uint8_t IncDec(uint8_t v, bool dec) {
        const uint8_t res = uint8_t(dec ? v - 1 : v + 1);
        // Half carry and overflow follow from the old value alone: INC overflows just at 0x7F and
        // DEC just at 0x80. The carry flag is carried over, since 8-bit INC and DEC leave it
        // untouched.
        const bool half = dec ? (v & 0xF) == 0 : (v & 0xF) == 0xF;
        const bool over = dec ? v == 0x80 : v == 0x7F;
        s_.f = uint8_t((s_.f & FC) | SignZeroXY(res) | (half ? FH : 0) | (over ? FP : 0) | (dec ? FN : 0));
        return res;
    }
    uint16_t Add16(uint16_t x, uint16_t y) {
        const unsigned sum = unsigned(x) + y;
        const uint16_t res = uint16_t(sum);
        // S, Z and P survive a 16-bit ADD and N is cleared. Half carry is the carry out of bit 11,
        // so 0x0FFF + 0x0001 sets H, and bits 5 and 3 come from the high byte of the sum.
        s_.f = uint8_t((s_.f & (FS | FZ | FP)) | ((res >> 8) & (FX | FY)) |
                       (((x & 0xFFF) + (y & 0xFFF)) > 0xFFF ? FH : 0) | (sum > 0xFFFF ? FC : 0));
        return res;
    }
    uint16_t AdcSbc16(uint16_t x, uint16_t y, bool subtract) {
        // Unlike Add16, this sets every flag, with Z judged on all 16 bits. The carry is read
        // first because F is overwritten below.
        const int cin = Flag(FC) ? 1 : 0;
        const int wide = subtract ? int(x) - y - cin : int(x) + y + cin;
        const int half = subtract ? (x & 0xFFF) - (y & 0xFFF) - cin : (x & 0xFFF) + (y & 0xFFF) + cin;
        const int sgn = subtract ? int16_t(x) - int16_t(y) - cin : int16_t(x) + int16_t(y) + cin;
        const uint16_t res = uint16_t(wide);
        s_.f = uint8_t((res & 0x8000 ? FS : 0) | (res == 0 ? FZ : 0) | ((res >> 8) & (FX | FY)) |
                       ((half < 0 || half > 0xFFF) ? FH : 0) | ((sgn < -32768 || sgn > 32767) ? FP : 0) |
                       (subtract ? FN : 0) | ((wide < 0 || wide > 0xFFFF) ? FC : 0));
        return res;
    }
    // The CB page's rotates and shifts (y = kind).
    uint8_t Shift(int kind, uint8_t v) {
        // out is the bit that leaves the byte and becomes the new carry. F is written only after
        // the switch, so RL and RR can still feed in the old carry: RL of 0x80 with carry set
        // gives 0x01 and carry set again. SRA repeats the sign bit, turning 0x81 into 0xC0.
        bool out;
        uint8_t res;
        switch (kind) {
        case 0: out = v & 0x80; res = uint8_t(v << 1 | (out ? 1 : 0)); break;        // RLC
        case 1: out = v & 1; res = uint8_t(v >> 1 | (out ? 0x80 : 0)); break;        // RRC
        case 2: out = v & 0x80; res = uint8_t(v << 1 | (Flag(FC) ? 1 : 0)); break;   // RL
        case 3: out = v & 1; res = uint8_t(v >> 1 | (Flag(FC) ? 0x80 : 0)); break;   // RR
        case 4: out = v & 0x80; res = uint8_t(v << 1); break;                        // SLA
        case 5: out = v & 1; res = uint8_t((v >> 1) | (v & 0x80)); break;            // SRA
        case 6: out = v & 0x80; res = uint8_t(v << 1 | 1); break;                    // SLL
        default: out = v & 1; res = uint8_t(v >> 1); break;                          // SRL
        }
        s_.f = uint8_t(SignZeroXY(res) | (EvenParity(res) ? FP : 0) | (out ? FC : 0));
        return res;
    }
    void Bit(int n, uint8_t v, uint8_t xySource) {
        const bool set = (v >> n) & 1;
        // A clear bit sets both Z and P. S can be set only when bit 7 is the one tested and it is
        // set. Bits 5 and 3 come from a source the caller chooses, because the memory forms do not
        // take them from the tested byte.
        s_.f = uint8_t((s_.f & FC) | FH | (set ? 0 : (FZ | FP)) | ((set && n == 7) ? FS : 0) | (xySource & (FX | FY)));
    }

    bool Run() {
        uint8_t op = FetchOpcode();
        // Index prefixes: the last one counts; one before ED is void.
        while (op == 0xDD || op == 0xFD) {
            // Each prefix replaces the choice made by the one before and is fetched as an opcode,
            // so it counts in R. The whole chain belongs to a single step.
            index_ = op == 0xDD ? 1 : 2;
            op = FetchOpcode();
        }
        if (op == 0xED) {
            // Clearing the index makes pair 2 mean HL throughout the ED page, which AdcSbc16's
            // caller and Block depend on.
            index_ = 0;
            return RunEd();
        }
        if (op == 0xCB) return index_ ? RunIndexedCb() : RunCb();
        return RunMain(op);
    }

    bool RunMain(uint8_t op) {
        // x selects the quarter of the opcode table, y and z are usually operand codes, and p and
        // q split y for the pair instructions. For example 0x7E gives x = 1, y = 7, z = 6, which
        // is LD A,(HL).
        const int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
        if (x == 1) {
            // This test has to come first: 0x76 has y = 6 and z = 6 and would otherwise decode as
            // a load from (HL) to (HL).
            if (op == 0x76) return false;   // HALT
            if (y == 6) {
                const uint16_t addr = MemoryOperand();
                // Passing false picks the real H and L, so DD 74 d stores H at (IX+d) and not the
                // high half of IX.
                s_.Write(addr, Reg8(z, false));
            } else if (z == 6) {
                const uint16_t addr = MemoryOperand();
                SetReg8(y, s_.Read(addr), false);
            } else {
                SetReg8(y, Reg8(z));
            }
            return true;
        }
        if (x == 2) {
            if (z == 6) {
                const uint16_t addr = MemoryOperand();
                Alu(y, s_.Read(addr));
            } else {
                Alu(y, Reg8(z));
            }
            return true;
        }
        if (x == 0) {
            switch (z) {
            case 0:
                switch (y) {
                case 0: return true;   // NOP
                case 1: {              // EX AF,AF'
                    // The old AF is saved before A and F are loaded, since both halves are
                    // overwritten before af2 receives it.
                    const uint16_t t = uint16_t(s_.a << 8 | s_.f);
                    s_.a = uint8_t(s_.af2 >> 8);
                    s_.f = uint8_t(s_.af2);
                    s_.af2 = t;
                    return true;
                }
                case 2: {   // DJNZ
                    const int8_t dsp = int8_t(Fetch());
                    // B is decremented before the test, so starting with B = 0 wraps to 255 and
                    // jumps, giving 256 passes. No flags change.
                    s_.b = uint8_t(s_.b - 1);
                    if (s_.b != 0) s_.pc = uint16_t(s_.pc + dsp);
                    return true;
                }
                case 3: {   // JR
                    const int8_t dsp = int8_t(Fetch());
                    // PC is already past the displacement, so jumps are relative to the next
                    // instruction. At 0x0100 a displacement of 0xFE (-2) takes 0x0102 back to
                    // 0x0100.
                    s_.pc = uint16_t(s_.pc + dsp);
                    return true;
                }
                default: {   // JR cc
                    const int8_t dsp = int8_t(Fetch());
                    if (Condition(y - 4)) s_.pc = uint16_t(s_.pc + dsp);
                    return true;
                }
                }
            case 1:
                if (q == 0) SetPair(p, Fetch16());
                else SetHlOrIndex(Add16(HlOrIndex(), Pair(p)));
                return true;
            case 2:
                switch (y) {
                case 0: s_.Write(Pair(0), s_.a); return true;
                case 1: s_.a = s_.Read(Pair(0)); return true;
                case 2: s_.Write(Pair(1), s_.a); return true;
                case 3: s_.a = s_.Read(Pair(1)); return true;
                case 4: s_.Write16(Fetch16(), HlOrIndex()); return true;
                case 5: SetHlOrIndex(s_.Read16(Fetch16())); return true;
                case 6: s_.Write(Fetch16(), s_.a); return true;
                default: s_.a = s_.Read(Fetch16()); return true;
                }
            case 3:
                // The 16-bit INC and DEC wrap and touch no flags.
                SetPair(p, uint16_t(Pair(p) + (q ? -1 : 1)));
                return true;
            case 4:
            case 5:
                if (y == 6) {
                    const uint16_t addr = MemoryOperand();
                    s_.Write(addr, IncDec(s_.Read(addr), z == 5));
                } else {
                    SetReg8(y, IncDec(Reg8(y), z == 5));
                }
                return true;
            case 6:
                if (y == 6) {
                    // The displacement precedes the immediate in LD (IX+d),n, so the address must
                    // be formed before the Fetch in the next statement.
                    const uint16_t addr = MemoryOperand();
                    s_.Write(addr, Fetch());
                } else {
                    SetReg8(y, Fetch());
                }
                return true;
            default:
                return RunAccumulatorGroup(y);
            }
        }
        // x == 3
        switch (z) {
        case 0:
            // Pop runs only when the condition holds; a return not taken leaves SP alone.
            if (Condition(y)) s_.pc = Pop();
            return true;
        case 1:
            if (q == 0) {
                const uint16_t v = Pop();
                // For POP and PUSH, pair code 3 stands for AF; in the other pair instructions it
                // is SP.
                if (p == 3) {
                    s_.a = uint8_t(v >> 8);
                    s_.f = uint8_t(v);
                } else {
                    SetPair(p, v);
                }
                return true;
            }
            switch (p) {
            case 0: s_.pc = Pop(); return true;   // RET
            case 1: {                             // EXX
                uint16_t t = Pair(0); s_.b = uint8_t(s_.bc2 >> 8); s_.c = uint8_t(s_.bc2); s_.bc2 = t;
                t = Pair(1); s_.d = uint8_t(s_.de2 >> 8); s_.e = uint8_t(s_.de2); s_.de2 = t;
                // HL is taken byte by byte rather than through Pair(2), because EXX ignores an
                // index prefix and must not swap IX or IY.
                t = uint16_t(s_.h << 8 | s_.l); s_.h = uint8_t(s_.hl2 >> 8); s_.l = uint8_t(s_.hl2); s_.hl2 = t;
                return true;
            }
            case 2: s_.pc = HlOrIndex(); return true;   // JP (HL)
            default: s_.sp = HlOrIndex(); return true;  // LD SP,HL
            }
        case 2: {
            // The target is read whether or not the jump is taken, since PC has to move past both
            // operand bytes either way.
            const uint16_t target = Fetch16();
            if (Condition(y)) s_.pc = target;
            return true;
        }
        case 3:
            switch (y) {
            case 0: s_.pc = Fetch16(); return true;
            case 2: case 3: return false;   // OUT (n),A and IN A,(n)
            case 4: {                       // EX (SP),HL
                const uint16_t t = s_.Read16(s_.sp);
                s_.Write16(s_.sp, HlOrIndex());
                SetHlOrIndex(t);
                return true;
            }
            case 5: {   // EX DE,HL: never the index register
                const uint8_t dd = s_.d, ee = s_.e;
                s_.d = s_.h; s_.e = s_.l; s_.h = dd; s_.l = ee;
                return true;
            }
            default: return true;   // DI, EI (the CB prefix never gets here)
            }
        case 4: {
            const uint16_t target = Fetch16();
            if (Condition(y)) {
                // PC already points after the operand, so this is the return address.
                Push(s_.pc);
                s_.pc = target;
            }
            return true;
        }
        case 5:
            if (q == 0) {
                Push(p == 3 ? uint16_t(s_.a << 8 | s_.f) : Pair(p));
            } else {   // CALL nn (the prefixes never get here)
                const uint16_t target = Fetch16();
                Push(s_.pc);
                s_.pc = target;
            }
            return true;
        case 6:
            Alu(y, Fetch());
            return true;
        default:
            Push(s_.pc);
            // RST targets are multiples of 8 from 0x00 to 0x38; opcode 0xFF has y = 7 and goes to
            // 0x38.
            s_.pc = uint16_t(y * 8);
            return true;
        }
    }

    bool RunAccumulatorGroup(int y) {
        // These short rotates, with SCF and CCF, preserve S, Z and P, unlike the CB page's
        // rotates, which compute them from the result.
        const uint8_t keep = uint8_t(s_.f & (FS | FZ | FP));
        switch (y) {
        case 0: {   // RLCA
            const bool out = s_.a & 0x80;
            s_.a = uint8_t(s_.a << 1 | (out ? 1 : 0));
            s_.f = uint8_t(keep | (s_.a & (FX | FY)) | (out ? FC : 0));
            return true;
        }
        case 1: {   // RRCA
            const bool out = s_.a & 1;
            s_.a = uint8_t(s_.a >> 1 | (out ? 0x80 : 0));
            s_.f = uint8_t(keep | (s_.a & (FX | FY)) | (out ? FC : 0));
            return true;
        }
        case 2: {   // RLA
            const bool out = s_.a & 0x80;
            s_.a = uint8_t(s_.a << 1 | (Flag(FC) ? 1 : 0));
            s_.f = uint8_t(keep | (s_.a & (FX | FY)) | (out ? FC : 0));
            return true;
        }
        case 3: {   // RRA
            const bool out = s_.a & 1;
            s_.a = uint8_t(s_.a >> 1 | (Flag(FC) ? 0x80 : 0));
            s_.f = uint8_t(keep | (s_.a & (FX | FY)) | (out ? FC : 0));
            return true;
        }
        case 4: {   // DAA: the correction, then its half carry
            // The low nibble is saved before A changes, and both tests look at the uncorrected A.
            // For A = 0x9A with N, H and C clear, the correction is 0x66: A becomes 0x00 with
            // carry, and the nibble sum 10 + 6 = 16 sets H. A carry that was set on entry stays
            // set.
            const uint8_t low = s_.a & 0xF;
            const bool n = Flag(FN);
            int correction = 0;
            bool carry = Flag(FC);
            if (Flag(FH) || low > 9) correction += 6;
            if (carry || s_.a > 0x99) {
                correction += 0x60;
                carry = true;
            }
            const int lowAfter = n ? low - (correction & 0xF) : low + (correction & 0xF);
            s_.a = uint8_t(n ? s_.a - correction : s_.a + correction);
            s_.f = uint8_t(SignZeroXY(s_.a) | (EvenParity(s_.a) ? FP : 0) | ((lowAfter < 0 || lowAfter > 0xF) ? FH : 0) |
                           (n ? FN : 0) | (carry ? FC : 0));
            return true;
        }
        case 5:   // CPL
            s_.a = uint8_t(~s_.a);
            s_.f = uint8_t((s_.f & (FS | FZ | FP | FC)) | FH | FN | (s_.a & (FX | FY)));
            return true;
        case 6:   // SCF
            s_.f = uint8_t(keep | FC | (s_.a & (FX | FY)));
            return true;
        default:   // CCF: H takes the old carry
            s_.f = uint8_t(keep | (s_.a & (FX | FY)) | (Flag(FC) ? FH : FC));
            return true;
        }
    }

    bool RunCb() {
        const uint8_t op = FetchOpcode();
        const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
        // index_ is 0 here because Run sends prefixed CB opcodes to RunIndexedCb, so the plain H
        // and L bytes are the right ones.
        const uint16_t hl = uint16_t(s_.h << 8 | s_.l);
        const uint8_t v = z == 6 ? s_.Read(hl) : Reg8(z);
        uint8_t res;
        switch (x) {
        case 0: res = Shift(y, v); break;
        // BIT on memory exposes the high byte of wz in bits 5 and 3. No instruction of the model
        // updates wz, so the caller must load the right value before such a step.
        case 1: Bit(y, v, z == 6 ? uint8_t(s_.wz >> 8) : v); return true;
        case 2: res = uint8_t(v & ~(1 << y)); break;
        default: res = uint8_t(v | (1 << y)); break;
        }
        if (z == 6) s_.Write(hl, res); else SetReg8(z, res);
        return true;
    }

    // DD CB d op: on (IX+d); the result also goes to register z (z != 6).
    bool RunIndexedCb() {
        // The displacement comes before the final opcode byte. Both are read with Fetch, so R
        // rises by two in all, for the index prefix and the CB.
        const uint16_t addr = uint16_t(IndexReg() + int8_t(Fetch()));
        const uint8_t op = Fetch();
        const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
        const uint8_t v = s_.Read(addr);
        uint8_t res;
        switch (x) {
        case 0: res = Shift(y, v); break;
        case 1: Bit(y, v, uint8_t(addr >> 8)); return true;
        case 2: res = uint8_t(v & ~(1 << y)); break;
        default: res = uint8_t(v | (1 << y)); break;
        }
        s_.Write(addr, res);
        // The copy goes to the real H or L, never to an index half, hence the false.
        if (z != 6) SetReg8(z, res, false);
        return true;
    }

    bool RunEd() {
        const uint8_t op = FetchOpcode();
        const int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
        if (x == 1) {
            switch (z) {
            case 0: case 1: return false;   // IN r,(C), OUT (C),r
            // The q bit picks the operation: 0 subtracts (SBC HL) and 1 adds (ADC HL).
            case 2: SetPair(2, AdcSbc16(Pair(2), Pair(p), q == 0)); return true;
            case 3:
                if (q == 0) s_.Write16(Fetch16(), Pair(p)); else SetPair(p, s_.Read16(Fetch16()));
                return true;
            // Negation is 0 - A, with the flags of that subtraction. A = 0x80 stays 0x80 with P
            // and carry set, and carry is clear only for A = 0.
            case 4: s_.a = AddSub(0, s_.a, false, true); return true;   // NEG
            case 5: s_.pc = Pop(); return true;                          // RETN, RETI
            case 6: {   // IM 0, 0, 1, 2 by the low bits of y
                static constexpr uint8_t kModes[4] = {0, 0, 1, 2};
                s_.im = kModes[y & 3];
                return true;
            }
            default:
                switch (y) {
                case 0: s_.i = s_.a; return true;
                case 1: s_.r = s_.a; return true;
                case 2: case 3:   // LD A,I / LD A,R: P/V is IFF2, 0 here
                    s_.a = y == 2 ? s_.i : s_.r;
                    s_.f = uint8_t((s_.f & FC) | SignZeroXY(s_.a));
                    return true;
                case 4: case 5: {   // RRD, RLD
                    const uint16_t hl = uint16_t(s_.h << 8 | s_.l);
                    // The three nibbles (low A, high and low memory) rotate and A keeps its high
                    // nibble. With A = 0x12 and memory 0x34, RRD leaves A = 0x14 and memory 0x23,
                    // while RLD leaves A = 0x13 and memory 0x42. Memory is read once up front
                    // because the write replaces it before A is formed.
                    const uint8_t m = s_.Read(hl);
                    if (y == 4) {
                        s_.Write(hl, uint8_t((s_.a << 4) | (m >> 4)));
                        s_.a = uint8_t((s_.a & 0xF0) | (m & 0x0F));
                    } else {
                        s_.Write(hl, uint8_t((m << 4) | (s_.a & 0x0F)));
                        s_.a = uint8_t((s_.a & 0xF0) | (m >> 4));
                    }
                    s_.f = uint8_t((s_.f & FC) | SignZeroXY(s_.a) | (EvenParity(s_.a) ? FP : 0));
                    return true;
                }
                default: return true;   // two-byte no-ops
                }
            }
        }
        if (x == 2 && y >= 4 && z <= 3) {
            if (z >= 2) return false;   // INI, OUTI and the rest
            return Block(y, z);
        }
        if (op == 0xED) return false;   // ED ED n: no trap handler in the tests
        return true;                    // unassigned: a two-byte no-op
    }

    // y: 4 I, 5 D, 6 IR, 7 DR; z: 0 LD, 1 CP.
    bool Block(int y, int z) {
        // One call performs a single pass even for the repeating forms, so a comparison can be
        // made after each byte moved or compared.
        const int step = (y & 1) ? -1 : 1;
        const bool repeat = y >= 6;
        uint16_t hl = uint16_t(s_.h << 8 | s_.l), bc = Pair(0);
        const uint8_t v = s_.Read(hl);
        // The count drops before it is tested, so BC = 0 on entry becomes 0xFFFF and a repeating
        // instruction may run 65536 passes.
        bc = uint16_t(bc - 1);
        bool again;
        if (z == 0) {
            const uint16_t de = Pair(1);
            s_.Write(de, v);
            SetPair(1, uint16_t(de + step));
            // Bits 3 and 5 of F come from bits 3 and 1 of A plus the byte moved, not from a result
            // register.
            const uint8_t n = uint8_t(s_.a + v);
            s_.f = uint8_t((s_.f & (FS | FZ | FC)) | (bc != 0 ? FP : 0) | (n & FX) | ((n & 0x02) ? FY : 0));
            again = repeat && bc != 0;
        } else {
            const uint8_t res = uint8_t(s_.a - v);
            const bool half = (s_.a & 0xF) < (v & 0xF);
            // The same two flag bits use the difference less the half borrow. With A = 0x10 and a
            // byte of 0x01, res is 0x0F, H is set and n is 0x0E, so both FX and FY are set.
            const uint8_t n = uint8_t(res - (half ? 1 : 0));
            s_.f = uint8_t((s_.f & FC) | FN | (res & 0x80 ? FS : 0) | (res == 0 ? FZ : 0) | (half ? FH : 0) |
                           (bc != 0 ? FP : 0) | (n & FX) | ((n & 0x02) ? FY : 0));
            // A search also ends on a match. Z then tells a match from a count that ran out, and P
            // can still be clear on a match at the last byte.
            again = repeat && bc != 0 && res != 0;
        }
        SetPair(2, uint16_t(hl + step));
        SetPair(0, bc);
        // Stepping back over the two opcode bytes makes the next step fetch the instruction again,
        // which also advances R by two more on each pass.
        if (again) s_.pc = uint16_t(s_.pc - 2);   // back on ED, as the Zilog part does
        return true;
    }
};

}  // namespace z80ref

// A new Stepper per call is enough, because everything that lasts between instructions lives in
// the state.
inline bool Z80RefStep(Z80Ref& s) { return z80ref::Stepper(s).Step(); }

// Calls copy(model field, register field) for every register the model
// keeps (IFF aside, which it does not model): one list for both directions.
template <typename Model, typename Registers, typename Copy>
void ForEachRegister(Model& s, Registers& r, Copy copy) {
    // A register added to the model must be listed here, or it will be lost in both conversions.
    // The model's field is always the first argument, so the callbacks differ only in which side
    // they assign.
    copy(s.a, r.A); copy(s.f, r.F); copy(s.b, r.B); copy(s.c, r.C);
    copy(s.d, r.D); copy(s.e, r.E); copy(s.h, r.H); copy(s.l, r.L);
    copy(s.sp, r.SP); copy(s.pc, r.PC); copy(s.ix, r.IX); copy(s.iy, r.IY);
    copy(s.af2, r.AF2); copy(s.bc2, r.BC2); copy(s.de2, r.DE2); copy(s.hl2, r.HL2);
    copy(s.i, r.I); copy(s.r, r.R); copy(s.im, r.IM); copy(s.wz, r.WZ);
}

inline CpuRegisters RegistersOf(const Z80Ref& s) {
    CpuRegisters r;
    // The model is the source here, so its field, the first argument, is the one read.
    ForEachRegister(s, r, [](const auto& from, auto& to) { to = from; });
    return r;
}

// The model with the registers r (IFF aside) and no memory yet.
inline Z80Ref FromRegisters(const CpuRegisters& r) {
    Z80Ref s;
    ForEachRegister(s, r, [](auto& to, const auto& from) { to = from; });
    return s;
}

}  // namespace orvell::test
