// Every opcode against a plain reference model written from the rules of
// this machine, on random registers, flags and memory, with PC and SP often
// near the ends of the address space. Each case runs one instruction: an HLT
// is planted at the address where the reference says it continues.
#include <map>
#include <random>
#include <vector>

#include "tests/machine/cpu_fixture.h"

namespace orvell::test {
namespace {

struct RefCpu {
    uint8_t a = 0, f = 0, b = 0, c = 0, d = 0, e = 0, h = 0, l = 0;
    uint16_t sp = 0, pc = 0;
    uint8_t iff = 0;
    // Memory: a shared background and the bytes written on top of it.
    const std::vector<uint8_t>* background = nullptr;
    std::map<uint16_t, uint8_t> written;

    uint8_t Read(unsigned address) const {
        auto it = written.find(uint16_t(address));
        return it != written.end() ? it->second : (*background)[address & 0xFFFF];
    }
    void Write(unsigned address, uint8_t v) { written[uint16_t(address)] = v; }
    uint16_t Read16(unsigned address) const { return uint16_t(Read(address) | Read(address + 1) << 8); }
    void Write16(unsigned address, uint16_t v) {
        Write(address, uint8_t(v & 0xFF));
        Write(address + 1, uint8_t(v >> 8));
    }
    uint16_t Hl() const { return uint16_t(h << 8 | l); }

    uint8_t Get(int code) const {
        switch (code) {
        case 0: return b;
        case 1: return c;
        case 2: return d;
        case 3: return e;
        case 4: return h;
        case 5: return l;
        case 6: return Read(Hl());
        default: return a;
        }
    }
    void Set(int code, uint8_t v) {
        switch (code) {
        case 0: b = v; break;
        case 1: c = v; break;
        case 2: d = v; break;
        case 3: e = v; break;
        case 4: h = v; break;
        case 5: l = v; break;
        case 6: Write(Hl(), v); break;
        default: a = v; break;
        }
    }
    uint16_t Pair(int code) const {
        switch (code) {
        case 0: return uint16_t(b << 8 | c);
        case 1: return uint16_t(d << 8 | e);
        case 2: return Hl();
        default: return sp;
        }
    }
    void SetPair(int code, uint16_t v) {
        uint8_t hi = uint8_t(v >> 8), lo = uint8_t(v & 0xFF);
        switch (code) {
        case 0: b = hi; c = lo; break;
        case 1: d = hi; e = lo; break;
        case 2: h = hi; l = lo; break;
        default: sp = v; break;
        }
    }
    bool Flag(uint8_t bit) const { return (f & bit) != 0; }
    bool Condition(int code) const {
        switch (code) {
        case 0: return !Flag(0x40);
        case 1: return Flag(0x40);
        case 2: return !Flag(0x01);
        case 3: return Flag(0x01);
        case 4: return !Flag(0x04);
        case 5: return Flag(0x04);
        case 6: return !Flag(0x80);
        default: return Flag(0x80);
        }
    }
    void Push(uint16_t v) {
        sp = uint16_t(sp - 2);
        Write16(sp, v);
    }
    uint16_t Pop() {
        uint16_t v = Read16(sp);
        sp = uint16_t(sp + 2);
        return v;
    }
};

bool EvenParity(uint8_t v) {
    int ones = 0;
    for (int i = 0; i < 8; ++i) ones += (v >> i) & 1;
    return ones % 2 == 0;
}

// A whole flag byte: bits 5 and 3 clear, bit 1 set.
uint8_t Flags(uint8_t result, bool ac, bool cy) {
    return uint8_t((result & 0x80) | (result == 0 ? 0x40 : 0) | (ac ? 0x10 : 0) | (EvenParity(result) ? 0x04 : 0) |
                   0x02 | (cy ? 0x01 : 0));
}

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

// Executes the instruction at PC; false (and no change) when it stops the
// machine. No trap entry is installed in these tests, so ED always stops.
bool RefStep(RefCpu& s) {
    uint8_t op = s.Read(s.pc);
    uint8_t imm8 = s.Read(s.pc + 1u);
    uint16_t imm16 = s.Read16(s.pc + 1u);
    int y = (op >> 3) & 7, z = op & 7, rp = (op >> 4) & 3;
    uint16_t next = uint16_t(s.pc + 1);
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
            case 0xF1: {
                uint16_t v = s.Pop();
                s.f = uint8_t(v & 0xFF);
                s.a = uint8_t(v >> 8);
                s.iff = uint8_t((s.iff & ~0x04) | ((s.f & 0x02) ? 0x04 : 0));
                break;
            }
            default: s.SetPair(rp, s.Pop()); break;
            }
            break;
        case 2:   // Jcc
            next = s.Condition(y) ? imm16 : uint16_t(s.pc + 3);
            break;
        case 3:
            switch (op) {
            case 0xC3: next = imm16; break;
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
            s.Push(next);
            next = uint16_t(y * 8);
            break;
        }
    }
    s.pc = next;
    return true;
}

void ToMachine(const RefCpu& s, Machine& m) {
    CpuRegisters& r = m.cpuRegisters;
    r.A = s.a; r.F = s.f; r.B = s.b; r.C = s.c; r.D = s.d; r.E = s.e; r.H = s.h; r.L = s.l;
    r.SP = s.sp; r.PC = s.pc; r.IFF = s.iff;
    for (auto [address, v] : s.written) m.memory[address] = v;
}

// Checks that machine memory holds the background with the bytes of
// expected written on top, then puts the background back.
void ExpectMemoryAndRestore(Machine& m, const RefCpu& expected) {
    for (auto [address, v] : expected.written) {
        EXPECT_EQ(m.memory[address], v) << "memory at " << std::hex << address;
        m.memory[address] = (*expected.background)[address];
    }
    if (std::memcmp(m.memory, expected.background->data(), 0x10000) != 0) {
        for (unsigned i = 0; i < 0x10000; ++i) {
            if (m.memory[i] != (*expected.background)[i]) {
                ADD_FAILURE() << "stray write at " << std::hex << i;
                m.memory[i] = (*expected.background)[i];
            }
        }
    }
}

CpuRegisters RegistersOf(const RefCpu& s) {
    CpuRegisters r;
    r.A = s.a; r.F = s.f; r.B = s.b; r.C = s.c; r.D = s.d; r.E = s.e; r.H = s.h; r.L = s.l;
    r.SP = s.sp; r.PC = s.pc; r.IFF = s.iff;
    return r;
}

class ReferenceTest : public CpuTest {};

TEST_F(ReferenceTest, EveryOpcodeMatchesTheReferenceModel) {
    std::mt19937 rng(8080);
    auto byte = [&] { return uint8_t(rng() & 0xFF); };
    auto word = [&] { return uint16_t(rng() & 0xFFFF); };
    auto chance = [&](int percent) { return int(rng() % 100) < percent; };
    const uint16_t edges[] = {0x0000, 0x0001, 0xFFFE, 0xFFFF};

    std::vector<uint8_t> memory(0x10000);
    for (auto& b : memory) b = byte();
    std::memcpy(M().memory, memory.data(), memory.size());
    RefCpu background;
    background.background = &memory;

    constexpr int kCasesPerOpcode = 160;
    int checked[256] = {};
    for (int op = 0; op < 256; ++op) {
        for (int n = 0; n < kCasesPerOpcode * 4 && checked[op] < kCasesPerOpcode; ++n) {
            RefCpu start = background;
            start.a = byte(); start.f = byte(); start.b = byte(); start.c = byte();
            start.d = byte(); start.e = byte(); start.h = byte(); start.l = byte();
            start.iff = uint8_t(rng() & 0x05);   // bit 0 is never set by a program, but must survive
            start.sp = chance(40) ? edges[rng() % 4] : word();
            start.pc = chance(25) ? uint16_t(0xFFFD + rng() % 3) : word();
            if (chance(15)) start.SetPair(2, 0xFFFF);
            start.Write(start.pc, uint8_t(op));
            if (chance(20)) {   // operand address at the top of memory
                start.Write(start.pc + 1u, 0xFF);
                start.Write(start.pc + 2u, 0xFF);
            }
            SCOPED_TRACE(::testing::Message() << "opcode " << std::hex << op << " from " << Describe(RegistersOf(start)));

            RefCpu probe = start;
            if (!RefStep(probe)) {
                ToMachine(start, M());
                ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
                ASSERT_TRUE(SameRegisters(Regs(), RegistersOf(start))) << Describe(Regs());
                ExpectMemoryAndRestore(M(), start);
                ASSERT_FALSE(HasFailure());
                ++checked[op];
                continue;
            }
            // Plant an HLT where the instruction continues; skip cases where
            // the HLT would change the instruction's own outcome.
            uint16_t next = probe.pc;
            start.Write(next, 0x76);
            RefCpu expected = start;
            if (!RefStep(expected) || expected.pc != next || expected.Read(next) != 0x76) continue;

            ToMachine(start, M());
            ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
            ASSERT_TRUE(SameRegisters(Regs(), RegistersOf(expected)))
                << "got      " << Describe(Regs()) << "\nexpected " << Describe(RegistersOf(expected));
            // expected.written includes every byte of start.written.
            ExpectMemoryAndRestore(M(), expected);
            ASSERT_FALSE(HasFailure());
            ++checked[op];
        }
    }
    for (int op = 0; op < 256; ++op) EXPECT_EQ(checked[op], kCasesPerOpcode) << "opcode " << std::hex << op;
}

// The instructions that work on A and F alone, over every value of A and F.
TEST_F(ReferenceTest, AccumulatorInstructionsOverAllValuesOfAAndF) {
    const uint8_t ops[] = {0x07, 0x0F, 0x17, 0x1F, 0x27, 0x2F, 0x37, 0x3F, 0x3C, 0x3D,
                           0x87, 0x8F, 0x97, 0x9F, 0xA7, 0xAF, 0xB7, 0xBF};
    std::vector<uint8_t> memory(0x10000);
    memory[0x0101] = 0x76;
    for (uint8_t op : ops) {
        memory[0x0100] = op;
        Poke(0x0100, {op, 0x76});
        for (int a = 0; a < 256; ++a) {
            for (int f = 0; f < 256; ++f) {
                RefCpu start;
                start.background = &memory;
                start.a = uint8_t(a);
                start.f = uint8_t(f);
                start.b = 0x12; start.c = 0x34; start.h = 0x56; start.l = 0x78;
                start.sp = 0x8000;
                start.pc = 0x0100;
                RefCpu expected = start;
                ASSERT_TRUE(RefStep(expected));
                ToMachine(start, M());
                ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
                if (!SameRegisters(Regs(), RegistersOf(expected))) {
                    FAIL() << "opcode " << std::hex << int(op) << " from " << Describe(RegistersOf(start)) << "\ngot      "
                           << Describe(Regs()) << "\nexpected " << Describe(RegistersOf(expected));
                }
            }
        }
    }
}

// The immediate group over every A, operand and carry: one run per A, op
// and carry executes MVI A,a / STC or ORA A / op b / PUSH PSW for all b.
TEST_F(ReferenceTest, ImmediateGroupOverAllOperands) {
    const uint8_t ops[] = {0xC6, 0xCE, 0xD6, 0xDE, 0xE6, 0xEE, 0xF6, 0xFE};
    for (uint8_t op : ops) {
        for (int carry = 0; carry < 2; ++carry) {
            for (int a = 0; a < 256; ++a) {
                uint16_t at = 0x0100;
                for (int b = 0; b < 256; ++b) {
                    Poke(at, {0x3E, uint8_t(a), uint8_t(carry ? 0x37 : 0xB7), op, uint8_t(b), 0xF5});
                    at = uint16_t(at + 6);
                }
                Poke(at, {0x76});
                Regs().PC = 0x0100;
                Regs().SP = 0x8000;
                Regs().IFF = 0x04;   // PUSH PSW then stores bit 1 as 1, as it stands in F
                ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
                ASSERT_EQ(Regs().PC, at);
                for (int b = 0; b < 256; ++b) {
                    RefCpu s;
                    s.a = uint8_t(a);
                    s.f = uint8_t(carry);
                    Alu(s, (op >> 3) & 7, uint8_t(b));
                    uint16_t slot = uint16_t(0x8000 - 2 * (b + 1));
                    if (Peek(slot) != s.f || Peek(uint16_t(slot + 1)) != s.a) {
                        FAIL() << "opcode " << std::hex << int(op) << " a=" << a << " b=" << b << " carry=" << carry
                               << ": got A=" << int(Peek(uint16_t(slot + 1))) << " F=" << int(Peek(slot))
                               << ", expected A=" << int(s.a) << " F=" << int(s.f);
                    }
                }
            }
        }
    }
}

// The stop opcodes, each with every register and memory untouched and PC on
// the opcode, also when the stop is repeated without a change.
TEST_F(ReferenceTest, StopOpcodesStopOnTheirByteWithoutEffect) {
    const uint8_t stops[] = {0x76, 0xD3, 0xDB, 0x08, 0x10, 0x18, 0x20, 0x28,
                             0x30, 0x38, 0xCB, 0xD9, 0xDD, 0xFD, 0xED};
    for (uint8_t op : stops) {
        for (uint16_t pc : {uint16_t(0x0100), uint16_t(0xFFFF)}) {
            Reset();
            CpuRegisters& r = Regs();
            r.A = 0x11; r.F = 0xFF; r.SetBC(0x2233); r.SetDE(0x4455); r.SetHL(0x6677); r.SP = 0x0001; r.PC = pc;
            Poke(pc, {op});
            Poke(uint16_t(pc + 1), {0x10, 0x20});   // an operand (or ED 10) that must not be used
            const CpuRegisters before = r;
            std::vector<uint8_t> memory(M().memory, M().memory + 0x10000);
            for (int repeat = 0; repeat < 2; ++repeat) {
                ASSERT_EQ(RunCpu(M()), CpuStop::Stopped) << std::hex << int(op);
                EXPECT_TRUE(SameRegisters(r, before)) << std::hex << int(op) << ": " << Describe(r);
                EXPECT_EQ(std::memcmp(M().memory, memory.data(), memory.size()), 0) << std::hex << int(op);
                EXPECT_FALSE(M().Test(RunFlag::Running));
            }
        }
    }
}

}  // namespace
}  // namespace orvell::test
