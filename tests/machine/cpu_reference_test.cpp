// Every opcode against a plain reference model written from the rules of
// this machine, on random registers, flags and memory, with PC and SP often
// near the ends of the address space. Each case runs one instruction: an HLT
// is planted at the address where the reference says it continues.
#include <random>
#include <vector>

#include "tests/machine/cpu_fixture.h"
#include "tests/machine/cpu_reference_model.h"

namespace orvell::test {
namespace {

class ReferenceTest : public CpuTest {};

// Every opcode on machine m against the model; stops at the first case that
// differs.
void CheckEveryOpcode(Machine& m) {
    std::mt19937 rng(8080);
    auto byte = [&] { return uint8_t(rng() & 0xFF); };
    auto word = [&] { return uint16_t(rng() & 0xFFFF); };
    auto chance = [&](int percent) { return int(rng() % 100) < percent; };
    const uint16_t edges[] = {0x0000, 0x0001, 0xFFFE, 0xFFFF};

    std::vector<uint8_t> memory(0x10000);
    for (auto& b : memory) b = byte();
    std::memcpy(m.memory, memory.data(), memory.size());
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
                ToMachine(start, m);
                ASSERT_EQ(RunCpu(m), CpuStop::Stopped) << "opcode " << std::hex << op;
                ASSERT_TRUE(SameRegisters(m.cpuRegisters, RegistersOf(start))) << Describe(m.cpuRegisters);
                ExpectMemoryAndRestore(m, start);
                ASSERT_FALSE(::testing::Test::HasFailure());
                ++checked[op];
                continue;
            }
            // Plant an HLT where the instruction continues; skip cases where
            // the HLT would change the instruction's own outcome.
            uint16_t next = probe.pc;
            start.Write(next, 0x76);
            RefCpu expected = start;
            if (!RefStep(expected) || expected.pc != next || expected.Read(next) != 0x76) continue;

            ToMachine(start, m);
            ASSERT_EQ(RunCpu(m), CpuStop::Stopped) << "opcode " << std::hex << op;
            ASSERT_TRUE(SameRegisters(m.cpuRegisters, RegistersOf(expected)))
                << "got      " << Describe(m.cpuRegisters) << "\nexpected " << Describe(RegistersOf(expected));
            // expected.written includes every byte of start.written.
            ExpectMemoryAndRestore(m, expected);
            ASSERT_FALSE(::testing::Test::HasFailure());
            ++checked[op];
        }
    }
    for (int op = 0; op < 256; ++op) EXPECT_EQ(checked[op], kCasesPerOpcode) << "opcode " << std::hex << op;
}

TEST_F(ReferenceTest, EveryOpcodeMatchesTheReferenceModel) { CheckEveryOpcode(M()); }

// The same on memory without the mirrors, where the interpreter's word
// accesses at the top of memory take the other path.
TEST_F(ReferenceTest, EveryOpcodeMatchesTheReferenceModelWithoutMirroredMemory) {
    std::vector<uint8_t> block(MemoryMirrorBytes + MemorySize + MemoryMirrorBytes);
    Machine plain(block.data() + MemoryMirrorBytes, false);
    plain.Reset();
    CheckEveryOpcode(plain);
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
