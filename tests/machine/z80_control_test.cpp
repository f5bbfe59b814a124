// The Z80 mode's run and stop paths, and single steps in both modes:
// StepCpu runs exactly one instruction (one iteration of a repeating block
// instruction), stops leave PC on the instruction and the registers as they
// were, and a break takes effect at an instruction boundary.
#include "tests/machine/cpu_fixture.h"

namespace orvell::test {
namespace {

class Z80ControlTest : public CpuTest {
protected:
    void SetUp() override {
        CpuTest::SetUp();
        M().cpuMode = CpuMode::Z80;
    }
};

void BreakingTrap(Machine&, CpuRegisters& live) {
    live.A = 0x99;
    RequestBreakStop();   // as a signal arriving during the trap would
}

TEST_F(Z80ControlTest, StopOpcodesLeaveEverythingAsItWas) {
    struct Case {
        std::initializer_list<uint8_t> bytes;
        const char* what;
    };
    const Case cases[] = {
        {{0x76}, "HALT"},
        {{0xDB, 0x10}, "IN A,(n)"},
        {{0xD3, 0x10}, "OUT (n),A"},
        {{0xED, 0x78}, "IN A,(C)"},
        {{0xED, 0x71}, "OUT (C),0"},
        {{0xED, 0xB2}, "INIR"},
        {{0xED, 0xA3}, "OUTI"},
        {{0xDD, 0x76}, "DD HALT"},
        {{0xFD, 0xDB, 0x01}, "FD IN A,(n)"},
        {{0xDD, 0xFD, 0x76}, "DD FD HALT"},
        {{0xFD, 0xED, 0x78}, "FD IN A,(C)"},
        {{0xDD, 0xDD, 0xED, 0xA3}, "DD DD OUTI"},
        {{0xED, 0xED, 0x00}, "ED ED n without a trap handler"},
    };
    for (const Case& c : cases) {
        Reset();
        M().cpuMode = CpuMode::Z80;
        Poke(0x0200, c.bytes);
        Regs().PC = 0x0200;
        Regs().R = 0x85;
        Regs().SetBC(0x0310);
        const CpuRegisters before = Regs();
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(run == 0 ? RunCpu(M()) : StepCpu(M()), CpuStop::Stopped) << c.what;
            EXPECT_TRUE(SameRegisters(Regs(), before)) << c.what << ": " << Describe(Regs());
            EXPECT_EQ(Regs().R, 0x85) << c.what;
            EXPECT_FALSE(M().Test(RunFlag::Running));
        }
    }
}

TEST_F(Z80ControlTest, UnassignedEdCodesAreTwoByteNoOperations) {
    // ED 00, ED 77, ED FF, then LD A,R (R counts 2 + 2 + 2 + 2 fetches), HALT.
    Poke(0x0100, {0xED, 0x00, 0xED, 0x77, 0xED, 0xFF, 0xED, 0x5F, 0x76});
    Regs().PC = 0x0100;
    Regs().R = 0x7E;   // bit 7 stays, the low seven bits wrap
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(Regs().PC, 0x0108);
    EXPECT_EQ(Regs().A, 0x06);
    EXPECT_EQ(Regs().R, 0x06);
}

TEST_F(Z80ControlTest, RCountsOpcodeFetchesAndKeepsBitSeven) {
    // LD A,80h / LD R,A / NOP / DD LD HL... (DD 21: two fetches) / DD CB 00 46
    // (BIT 0,(IX+0): two fetches) / CB 00 (RLC B: two) / LD A,R / HALT
    Poke(0x0100, {0x3E, 0x80, 0xED, 0x4F, 0x00, 0xDD, 0x21, 0x00, 0x30, 0xDD, 0xCB, 0x00, 0x46, 0xCB, 0x00,
                  0xED, 0x5F, 0x76});
    Regs().PC = 0x0100;
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(Regs().PC, 0x0111);
    // After LD R,A: NOP 1, DD 21 2, DD CB 2, CB 00 2, ED 5F 2 = 9.
    EXPECT_EQ(Regs().A, 0x89);
    EXPECT_EQ(Regs().R, 0x89);
}

TEST_F(Z80ControlTest, RCountsEveryPrefixFetch) {
    // LD A,0 / LD R,A / DD NOP (two fetches) / DD FD LD IY,1234h (three; the
    // last prefix decides) / DD LD A,R (three, its own included) / HALT.
    Poke(0x0100, {0x3E, 0x00, 0xED, 0x4F, 0xDD, 0x00, 0xDD, 0xFD, 0x21, 0x34, 0x12, 0xDD, 0xED, 0x5F, 0x76});
    Regs().PC = 0x0100;
    Regs().IX = 0x5555;
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(Regs().PC, 0x010E);
    EXPECT_EQ(Regs().IY, 0x1234);
    EXPECT_EQ(Regs().IX, 0x5555);
    EXPECT_EQ(Regs().A, 8);
    EXPECT_EQ(Regs().R, 8);
}

TEST_F(Z80ControlTest, StepRunsOneIterationOfARepeatingBlockMove) {
    // LDIR of three bytes from 3000h to 4000h, then HALT.
    Poke(0x3000, {0x11, 0x22, 0x33});
    Poke(0x0100, {0xED, 0xB0, 0x76});
    Regs().PC = 0x0100;
    Regs().SetHL(0x3000);
    Regs().SetDE(0x4000);
    Regs().SetBC(0x0003);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(StepCpu(M()), CpuStop::BreakStop) << i;
        EXPECT_EQ(Regs().BC(), 3 - i);
        EXPECT_EQ(Regs().PC, i < 3 ? 0x0100 : 0x0102) << "PC stays on LDIR while it repeats";
        EXPECT_EQ(Peek(uint16_t(0x4000 + i - 1)), Peek(uint16_t(0x3000 + i - 1)));
        EXPECT_EQ(Peek(uint16_t(0x4000 + i)), 0) << "one byte per step";
    }
    EXPECT_EQ(Regs().R, 6) << "two fetches per iteration";
    EXPECT_EQ(StepCpu(M()), CpuStop::Stopped);
}

TEST_F(Z80ControlTest, BlockMovesThatOverwriteThemselvesFetchTheNewBytes) {
    // LDIR at 0100 copies 0200.. onto 0100.. itself. The first iteration
    // writes 00 (NOP) over the ED, so the next fetch finds NOP, then B0
    // (OR B), then the zeros up to the copy of the program at 0200, whose
    // HALT at 0202 stops.
    Poke(0x0100, {0xED, 0xB0});
    Poke(0x0200, {0x00, 0x00, 0x76});
    Regs().PC = 0x0100;
    Regs().SetHL(0x0200);
    Regs().SetDE(0x0100);
    Regs().SetBC(0x0010);
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(Regs().BC(), 0x000F) << "one iteration only";
    EXPECT_EQ(Regs().PC, 0x0202);

    // The same move onto other memory runs at once and ends like the
    // iterations would: BC 0, HL and DE past the block, P/V clear, PC next.
    Reset();
    M().cpuMode = CpuMode::Z80;
    for (int k = 0; k < 0x40; ++k) Poke(uint16_t(0x3000 + k), {uint8_t(k * 7)});
    Poke(0x0100, {0xED, 0xB0, 0xED, 0xB8, 0x76});   // LDIR, then LDDR back, HALT
    Regs().PC = 0x0100;
    Regs().SetHL(0x3000);
    Regs().SetDE(0x3010);   // overlapping forward: the first 16 bytes repeat
    Regs().SetBC(0x0020);
    Regs().A = 0x11;
    Regs().F = 0xFF;
    ASSERT_EQ(StepCpu(M()), CpuStop::BreakStop) << "one iteration by a step";
    EXPECT_EQ(Regs().BC(), 0x001F);
    Regs().PC = 0x0100;
    Regs().SetHL(0x3000);
    Regs().SetDE(0x3010);
    Regs().SetBC(0x0020);
    Regs().R = 0;
    Poke(0x3010, {0x10 * 7});
    Poke(0x0102, {0x76});
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(Regs().PC, 0x0102);
    EXPECT_EQ(Regs().BC(), 0x0000);
    EXPECT_EQ(Regs().HL(), 0x3020);
    EXPECT_EQ(Regs().DE(), 0x3030);
    for (int k = 0; k < 0x30; ++k) EXPECT_EQ(Peek(uint16_t(0x3000 + k)), uint8_t((k % 16) * 7)) << k;
    // F: S, Z, C kept; H, P/V, N clear; bits 3 and 5 from A + the last byte.
    const uint8_t n = uint8_t(0x11 + 15 * 7);
    EXPECT_EQ(Regs().F, uint8_t(0xC1 | (n & 0x08) | ((n & 0x02) << 4)));
    EXPECT_EQ(Regs().R, 2 * 0x20) << "two fetches per byte; the HALT's fetch is undone";
}

TEST_F(Z80ControlTest, StepRunsWholeInstructionsInBothModes) {
    // Z80: LD IX,1234h (prefixed) / JR +2 / (skipped) / INC IX / HALT
    Poke(0x0100, {0xDD, 0x21, 0x34, 0x12, 0x18, 0x02, 0x00, 0x00, 0xDD, 0x23, 0x76});
    Regs().PC = 0x0100;
    const uint16_t pcs[] = {0x0104, 0x0108, 0x010A};
    for (uint16_t pc : pcs) {
        ASSERT_EQ(StepCpu(M()), CpuStop::BreakStop);
        EXPECT_EQ(Regs().PC, pc);
    }
    EXPECT_EQ(Regs().IX, 0x1235);
    EXPECT_EQ(StepCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(Regs().PC, 0x010A);

    // 8080: the same bytes at 0x0100 are Z80-only, so the first step stops;
    // MVI A,1 / INR A / INR A / HLT at 0x0200 steps one by one.
    M().cpuMode = CpuMode::I8080;
    Regs().PC = 0x0100;
    EXPECT_EQ(StepCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(Regs().PC, 0x0100);
    Poke(0x0200, {0x3E, 0x01, 0x3C, 0x3C, 0x76});
    Regs().PC = 0x0200;
    ASSERT_EQ(StepCpu(M()), CpuStop::BreakStop);
    EXPECT_EQ(Regs().PC, 0x0202);
    ASSERT_EQ(StepCpu(M()), CpuStop::BreakStop);
    EXPECT_EQ(Regs().A, 0x02) << "exactly one INR A, although the next opcode is the same";
    EXPECT_EQ(Regs().PC, 0x0203);
    // A full run afterwards is not held by the step.
    EXPECT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(Regs().PC, 0x0204);
    EXPECT_EQ(Regs().A, 0x03);
}

TEST_F(Z80ControlTest, BreakDuringATrapStopsAfterTheEscape) {
    TheMachine().trapTable.fill(BreakingTrap);
    // EXX / trap / INC A / HALT: the alternate set survives the break stop.
    Poke(0x0100, {0xD9, 0xED, 0xED, 0x00, 0x3C, 0x76});
    Regs().PC = 0x0100;
    Regs().SetBC(0x1111);
    Regs().BC2 = 0x2222;
    ASSERT_EQ(RunCpu(M()), CpuStop::BreakStop);
    EXPECT_EQ(Regs().PC, 0x0104);
    EXPECT_EQ(Regs().A, 0x99);
    EXPECT_EQ(Regs().BC(), 0x2222);
    EXPECT_EQ(Regs().BC2, 0x1111);
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(Regs().PC, 0x0105);
    EXPECT_EQ(Regs().A, 0x9A);
}

TEST_F(Z80ControlTest, EightBitModeLeavesTheZ80FieldsAlone) {
    M().cpuMode = CpuMode::I8080;
    Poke(0x0100, {0x3E, 0x07, 0x76});
    Regs().PC = 0x0100;
    Regs().IX = 0x1234;
    Regs().R = 0x42;
    Regs().HL2 = 0x5678;
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(Regs().IX, 0x1234);
    EXPECT_EQ(Regs().R, 0x42);
    EXPECT_EQ(Regs().HL2, 0x5678);
}

// An instruction at the top of memory takes its next bytes from 0x0000 on:
// as they are after every way of changing them during the run.
TEST_F(Z80ControlTest, InstructionsAcrossTheTopOfMemorySeeTheBytesAtZero) {
    struct Case {
        std::initializer_list<uint8_t> program;   // at 0x0100, ends with JP to the top
        std::initializer_list<uint8_t> top;       // from 0xFFFE
        uint8_t a;
        const char* what;
    };
    const Case cases[] = {
        {{0x3E, 0x5A, 0x32, 0x00, 0x00, 0xAF, 0xC3, 0xFF, 0xFF}, {0x00, 0x3E}, 0x5A,
         "LD (0),A, then LD A,n at FFFF"},
        {{0x21, 0x3E, 0x99, 0x22, 0xFF, 0xFF, 0xC3, 0xFF, 0xFF}, {0x00, 0x00}, 0x99,
         "LD (FFFF),HL writes the opcode and its operand"},
        {{0x21, 0x00, 0x02, 0x11, 0x00, 0x00, 0x01, 0x01, 0x00, 0xED, 0xB0, 0xC3, 0xFF, 0xFF}, {0x00, 0x3E}, 0x66,
         "LDIR to 0"},
        {{0xED, 0xED, 0x00, 0xC3, 0xFF, 0xFF}, {0x00, 0x3E}, 0x77, "a host call writes 0"},
        {{0x3E, 0x05, 0x32, 0x00, 0x00, 0xDD, 0x21, 0x00, 0x03, 0xC3, 0xFE, 0xFF}, {0xDD, 0x7E}, 0x42,
         "LD A,(IX+d) with d at 0"},
        {{0x3E, 0x11, 0x32, 0x00, 0x00, 0x2A, 0xFF, 0xFF, 0x7C, 0xC3, 0xFF, 0xFF}, {0x00, 0xC6}, 0x22,
         "LD HL,(FFFF) after LD (0),A; LD A,H; ADD A,n at FFFF"},
    };
    for (const Case& c : cases) {
        Reset();
        M().cpuMode = CpuMode::Z80;
        M().SetTrapHandler(0, [](Machine& m, CpuRegisters&) { m.memory[0] = 0x77; });
        Poke(0x0100, c.program);
        Poke(0xFFFE, c.top);
        Poke(0x0000, {0x00, 0x76});   // the byte at 0 is overwritten; HALT at 1
        Poke(0x0200, {0x66});
        Poke(0x0305, {0x42});
        Regs().PC = 0x0100;
        ASSERT_EQ(RunCpu(M()), CpuStop::Stopped) << c.what;
        EXPECT_EQ(Regs().PC, 0x0001) << c.what;
        EXPECT_EQ(Regs().A, c.a) << c.what << ": " << Describe(Regs());
    }
}

// IX+d and IY+d that run past 0xFFFF or below 0 reach the other end of
// memory, for reads, writes and read-modify-writes alike; BIT n,(IX+d)
// takes bits 5 and 3 from the high byte of the 16-bit address.
TEST_F(Z80ControlTest, IndexedAddressesPastEitherEndWrapAround) {
    struct Case {
        std::initializer_list<uint8_t> last;   // the instruction before HALT
        uint8_t bits53;
    };
    const Case cases[] = {
        {{0xDD, 0xCB, 0x20, 0x46}, 0x00},   // BIT 0,(IX+20h): address 0010h
        {{0xFD, 0xCB, 0xE0, 0x46}, 0x28},   // BIT 0,(IY-20h): address FFF0h
    };
    for (const Case& c : cases) {
        Reset();
        M().cpuMode = CpuMode::Z80;
        Poke(0x0100, {
            0xDD, 0x21, 0xF0, 0xFF,   // LD IX,FFF0h
            0xFD, 0x21, 0x10, 0x00,   // LD IY,0010h
            0x3E, 0x5A,               // LD A,5Ah
            0xDD, 0x77, 0x20,         // LD (IX+20h),A   -> 0010h
            0xDD, 0x34, 0x20,         // INC (IX+20h)
            0xFD, 0x77, 0xE0,         // LD (IY-20h),A   -> FFF0h
            0xFD, 0x34, 0xE0,         // INC (IY-20h)
            0xFD, 0x34, 0xE0,         // INC (IY-20h)
            0xDD, 0x46, 0x20,         // LD B,(IX+20h)
            0xFD, 0x4E, 0xE0,         // LD C,(IY-20h)
        });
        Poke(0x011F, c.last);
        Poke(0x0123, {0x76});
        Regs().PC = 0x0100;
        ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
        EXPECT_EQ(M().memory[0x0010], 0x5B);
        EXPECT_EQ(M().memory[0xFFF0], 0x5C);
        EXPECT_EQ(Regs().BC(), 0x5B5C);
        EXPECT_EQ(Regs().F & 0x28, c.bits53) << Describe(Regs());
    }
}

// The work count of the idle rule in Z80 mode: the instructions executed
// (opcode fetches, from R), as of each stop; the 8080's transfer count stays.
TEST_F(Z80ControlTest, TheMachineCountsTheInstructionsExecuted) {
    // NOP / LD A,5 / DEC A / JR NZ,-3 (five rounds) / LD IX,0 (two fetches) / HALT
    Poke(0x0100, {0x00, 0x3E, 0x05, 0x3D, 0x20, 0xFD, 0xDD, 0x21, 0x00, 0x00, 0x76});
    Regs().PC = 0x0100;
    const uint64_t instructions = M().instructionCount, transfers = M().transferCount;
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(Regs().PC, 0x010A);
    EXPECT_EQ(M().instructionCount - instructions, 2u + 5 * 2 + 2);
    EXPECT_EQ(M().transferCount, transfers);
}

}  // namespace
}  // namespace orvell::test
