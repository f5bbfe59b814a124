// Every Z80 instruction group against the reference model, one instruction
// at a time through StepCpu: each opcode of the main page and of the CB, ED,
// DD, FD, DD CB and FD CB pages on random registers, flags and memory, with
// PC and SP often at the ends of the address space.
#include <random>
#include <vector>

#include "tests/machine/cpu_fixture.h"
#include "tests/machine/z80_reference_model.h"

namespace orvell::test {
namespace {

void ToMachine(const Z80Ref& s, Machine& m) {
    m.cpuRegisters = RegistersOf(s);
    for (auto [address, v] : s.written) m.memory[address] = v;
}

struct Page {
    const char* name;
    std::vector<uint8_t> prefix;   // bytes before the opcode
    bool displacementFirst;        // DD CB d op: the displacement before the opcode
};

void PrintTo(const Page& page, std::ostream* os) { *os << page.name; }

class Z80ReferenceTest : public CpuTest, public ::testing::WithParamInterface<Page> {
protected:
    void SetUp() override {
        CpuTest::SetUp();
        M().cpuMode = CpuMode::Z80;
    }
};

TEST_P(Z80ReferenceTest, EveryOpcodeOfThePageMatchesTheModel) {
    const Page& page = GetParam();
    std::mt19937 rng(0x280 + unsigned(page.prefix.size() * 7 + (page.prefix.empty() ? 0 : page.prefix[0])));
    auto byte = [&] { return uint8_t(rng() & 0xFF); };
    auto word = [&] { return uint16_t(rng() & 0xFFFF); };
    auto chance = [&](int percent) { return int(rng() % 100) < percent; };
    const uint16_t edges[] = {0x0000, 0x0001, 0xFFFE, 0xFFFF};

    std::vector<uint8_t> memory(0x10000);
    for (auto& b : memory) b = byte();
    std::memcpy(M().memory, memory.data(), memory.size());

    constexpr int kCasesPerOpcode = 60;
    for (int op = 0; op < 256; ++op) {
        for (int n = 0; n < kCasesPerOpcode; ++n) {
            Z80Ref start;
            start.background = &memory;
            start.a = byte(); start.f = byte(); start.b = byte(); start.c = byte();
            start.d = byte(); start.e = byte(); start.h = byte(); start.l = byte();
            start.ix = chance(10) ? edges[rng() % 4] : word();
            start.iy = chance(10) ? edges[rng() % 4] : word();
            start.af2 = word(); start.bc2 = word(); start.de2 = word(); start.hl2 = word();
            start.i = byte(); start.r = byte(); start.im = uint8_t(rng() % 3); start.wz = word();
            start.sp = chance(30) ? edges[rng() % 4] : word();
            start.pc = chance(20) ? uint16_t(0xFFFC + rng() % 4) : word();
            if (chance(15)) { start.h = 0xFF; start.l = 0xFF; }
            if (chance(10)) { start.b = 0; start.c = 1; }   // the last iteration of a block instruction
            unsigned at = start.pc;
            for (uint8_t p : page.prefix) start.Write(at++, p);
            if (page.displacementFirst) start.Write(at++, byte());
            start.Write(at++, uint8_t(op));
            SCOPED_TRACE(::testing::Message() << page.name << " opcode " << std::hex << op << " from "
                                              << DescribeZ80(RegistersOf(start)));

            Z80Ref expected = start;
            const bool runs = Z80RefStep(expected);
            ToMachine(start, M());
            ASSERT_EQ(StepCpu(M()), runs ? CpuStop::BreakStop : CpuStop::Stopped);
            ASSERT_TRUE(SameZ80Registers(Regs(), RegistersOf(expected)))
                << "got      " << DescribeZ80(Regs()) << "\nexpected " << DescribeZ80(RegistersOf(expected));
            ExpectMemoryAndRestore(M(), expected);
            ASSERT_FALSE(HasFailure());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, Z80ReferenceTest,
                         ::testing::Values(Page{"main", {}, false}, Page{"CB", {0xCB}, false},
                                           Page{"ED", {0xED}, false}, Page{"DD", {0xDD}, false},
                                           Page{"FD", {0xFD}, false}, Page{"DDCB", {0xDD, 0xCB}, true},
                                           Page{"FDCB", {0xFD, 0xCB}, true}),
                         [](const ::testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

// The instructions on A and F alone over every value of A and F, where the
// flag rules have most of their corner cases.
TEST_F(CpuTest, Z80AccumulatorInstructionsOverAllValuesOfAAndF) {
    M().cpuMode = CpuMode::Z80;
    const std::vector<std::vector<uint8_t>> instructions = {
        {0x07}, {0x0F}, {0x17}, {0x1F}, {0x27}, {0x2F}, {0x37}, {0x3F}, {0x3C}, {0x3D},
        {0x87}, {0x8F}, {0x97}, {0x9F}, {0xA7}, {0xAF}, {0xB7}, {0xBF}, {0xED, 0x44},
        {0xCB, 0x07}, {0xCB, 0x1F}, {0xCB, 0x2F}, {0xCB, 0x37}, {0xCB, 0x7F}, {0xD6, 0x99}, {0xCE, 0x66},
    };
    std::vector<uint8_t> memory(0x10000);
    for (const auto& bytes : instructions) {
        std::memcpy(memory.data() + 0x0100, bytes.data(), bytes.size());
        std::memcpy(M().memory + 0x0100, bytes.data(), bytes.size());
        for (int a = 0; a < 256; ++a) {
            for (int f = 0; f < 256; ++f) {
                Z80Ref start;
                start.background = &memory;
                start.a = uint8_t(a);
                start.f = uint8_t(f);
                start.b = 0x12; start.c = 0x34; start.h = 0x56; start.l = 0x78;
                start.sp = 0x8000;
                start.pc = 0x0100;
                Z80Ref expected = start;
                ASSERT_TRUE(Z80RefStep(expected));
                ToMachine(start, M());
                ASSERT_EQ(StepCpu(M()), CpuStop::BreakStop);
                if (!SameZ80Registers(Regs(), RegistersOf(expected))) {
                    FAIL() << "opcode " << std::hex << int(bytes[0]) << " " << int(bytes.back()) << " from "
                           << DescribeZ80(RegistersOf(start)) << "\ngot      " << DescribeZ80(Regs())
                           << "\nexpected " << DescribeZ80(RegistersOf(expected));
                }
            }
        }
    }
}

// BIT n,(HL) takes bits 3 and 5 from the address latch, which LD A,(nn) and
// ADD HL,rr set to their address + 1 and the first operand + 1.
TEST_F(CpuTest, Z80BitOnHlShowsTheAddressLatch) {
    M().cpuMode = CpuMode::Z80;
    // LD A,(2807h) / BIT 0,(HL) / ADD HL,BC / BIT 0,(HL) / HALT
    Poke(0x0100, {0x3A, 0x07, 0x28, 0xCB, 0x46, 0x09, 0xCB, 0x46, 0x76});
    Regs().PC = 0x0100;
    Regs().SetHL(0x07FF);   // the byte there is 0: Z set
    Regs().SetBC(0x0001);
    ASSERT_EQ(StepCpu(M()), CpuStop::BreakStop);
    ASSERT_EQ(StepCpu(M()), CpuStop::BreakStop);
    EXPECT_EQ(Regs().F & 0x28, 0x28) << "latch 2808h: bits 5 and 3 of 28h";
    ASSERT_EQ(StepCpu(M()), CpuStop::BreakStop);
    Poke(0x0800, {0x01});
    ASSERT_EQ(StepCpu(M()), CpuStop::BreakStop);
    EXPECT_EQ(Regs().F & 0x68, 0x08) << "latch 0800h (HL before + 1): bit 3 of 08h; Z clear";
}

}  // namespace
}  // namespace orvell::test
