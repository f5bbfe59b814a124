// Starting and leaving the interpreter: traps through the trap table,
// a trap handler that ends the program by throwing, break requests, and the
// registers carried from one run to the next.
#include <algorithm>
#include <vector>

#include "bdos/resume.h"
#include "tests/machine/cpu_fixture.h"

namespace orvell::test {
namespace {

struct TrapCall {
    CpuRegisters live;
    CpuRegisters saved;   // CpuRegisters during the call
    uint8_t number;
    bool running;
};
std::vector<TrapCall> gCalls;

// Records the call, then gives every register a new value (PC too, which the
// interpreter must ignore).
void RecordingTrap(Machine& m, CpuRegisters& live) {
    gCalls.push_back({live, m.cpuRegisters, m.memory[uint16_t(live.PC + 2)], m.Test(RunFlag::Running)});
    live.A = uint8_t(live.A + 1);
    live.F = 0xD7;
    live.SetBC(0xB0C0);
    live.SetDE(0xD0E0);
    live.SetHL(0x4050);
    live.SP = 0x7000;
    live.PC = 0x1234;
}

void EndingTrap(Machine& m, CpuRegisters& live) {
    gCalls.push_back({live, m.cpuRegisters, m.memory[uint16_t(live.PC + 2)], m.Test(RunFlag::Running)});
    m.Clear(RunFlag::Running);   // what the end of a program does before the transfer
    throw ResumeTransfer{};
}

void BreakingTrap(Machine&, CpuRegisters& live) {
    live.A = 0x99;
    RequestBreakStop();   // as a signal arriving during the trap would
}

class ControlTest : public CpuTest {
protected:
    void SetUp() override {
        CpuTest::SetUp();
        gCalls.clear();
    }
};

TEST_F(ControlTest, TrapRunsTheEntryWithTheLiveRegistersAndContinuesAfterIt) {
    TheMachine().trapTable.fill(RecordingTrap);
    // MVI A,12h / LXI H,3344h / ED ED 05 / MOV B,A / HLT
    Poke(0x0100, {0x3E, 0x12, 0x21, 0x44, 0x33, 0xED, 0xED, 0x05, 0x47, 0x76});
    Regs().PC = 0x0100;
    Regs().SP = 0x8000;
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);

    ASSERT_EQ(gCalls.size(), 1u);
    const TrapCall& call = gCalls[0];
    EXPECT_EQ(call.number, 0x05);
    EXPECT_EQ(call.live.PC, 0x0105) << "PC is the first ED";
    EXPECT_EQ(call.live.A, 0x12);
    EXPECT_EQ(call.live.HL(), 0x3344);
    EXPECT_EQ(call.live.SP, 0x8000);
    EXPECT_TRUE(call.running);
    EXPECT_EQ(call.saved.PC, 0x0100) << "CpuRegisters keep the last stop while the program runs";
    EXPECT_EQ(call.saved.A, 0x00);

    // The handler's registers are live after the trap; its PC is not.
    EXPECT_EQ(Regs().PC, 0x0109);
    EXPECT_EQ(Regs().A, 0x13);
    EXPECT_EQ(Regs().B, 0x13);
    EXPECT_EQ(Regs().C, 0xC0);
    EXPECT_EQ(Regs().F, 0xD7);
    EXPECT_EQ(Regs().DE(), 0xD0E0);
    EXPECT_EQ(Regs().HL(), 0x4050);
    EXPECT_EQ(Regs().SP, 0x7000);
}

TEST_F(ControlTest, TrapEscapeAtTheTopOfMemoryWraps) {
    TheMachine().trapTable.fill(RecordingTrap);
    Poke(0xFFFF, {0xED});
    Poke(0x0000, {0xED, 0x07, 0x76});
    Regs().PC = 0xFFFF;
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].live.PC, 0xFFFF);
    EXPECT_EQ(gCalls[0].number, 0x07);
    EXPECT_EQ(Regs().PC, 0x0002);
}

TEST_F(ControlTest, EscapeWithoutEntryOrSecondEdStops) {
    struct Case {
        bool entry;
        std::vector<uint8_t> code;
    };
    const Case cases[] = {
        {false, {0xED, 0xED, 0x00}},   // no handler in the trap table
        {true, {0xED, 0x00, 0x00}},    // ED 00
        {true, {0xED, 0xB0, 0x00}},    // ED B0 (a Z80 block move)
    };
    for (const Case& c : cases) {
        Reset();
        gCalls.clear();
        if (c.entry) TheMachine().trapTable.fill(RecordingTrap);
        Poke(0x0200, {c.code[0], c.code[1], c.code[2]});
        Regs().PC = 0x0200;
        Regs().A = 0x42;
        CpuRegisters before = Regs();
        EXPECT_EQ(RunCpu(M()), CpuStop::Stopped);
        EXPECT_TRUE(SameRegisters(Regs(), before)) << Describe(Regs());
        EXPECT_TRUE(gCalls.empty());
    }
}

TEST_F(ControlTest, HandlerThrowingEndsTheRunAndALaterRunStartsFresh) {
    TheMachine().trapTable.fill(EndingTrap);
    // LXI B,1111h / LXI SP,5000h / ED ED 03
    Poke(0x0100, {0x01, 0x11, 0x11, 0x31, 0x00, 0x50, 0xED, 0xED, 0x03});
    Regs().PC = 0x0100;
    Regs().A = 0x77;
    CpuRegisters before = Regs();
    EXPECT_THROW(RunCpu(M()), ResumeTransfer);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].live.BC(), 0x1111);
    EXPECT_TRUE(SameRegisters(Regs(), before)) << "the live set is lost: " << Describe(Regs());
    EXPECT_FALSE(M().Test(RunFlag::Running));

    // A new run: traps, stops and break requests work as before.
    TheMachine().trapTable.fill(RecordingTrap);
    Poke(0x0300, {0x3E, 0x01, 0xED, 0xED, 0x04, 0x76});
    Regs().PC = 0x0300;
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(Regs().PC, 0x0305);
    EXPECT_EQ(Regs().A, 0x02);
    EXPECT_FALSE(M().Test(RunFlag::Running));
}

TEST_F(ControlTest, BreakDuringATrapStopsAfterTheEscape) {
    TheMachine().trapTable.fill(BreakingTrap);
    Poke(0x0100, {0xED, 0xED, 0x00, 0x3C, 0x76});   // trap, INR A, HLT
    Regs().PC = 0x0100;
    ASSERT_EQ(RunCpu(M()), CpuStop::BreakStop);
    EXPECT_EQ(Regs().PC, 0x0103) << "the instruction not yet executed";
    EXPECT_EQ(Regs().A, 0x99);
    EXPECT_FALSE(M().Test(RunFlag::Running));
    // Resuming runs INR A, then the HLT stops.
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(Regs().PC, 0x0104);
    EXPECT_EQ(Regs().A, 0x9A);
}

TEST_F(ControlTest, RequestBeforeTheRunIsVoid) {
    // Make sure the interpreter has run once, so that the request reaches it.
    Poke(0x0100, {0x76});
    Regs().PC = 0x0100;
    RunCpu(M());
    RequestBreakStop();
    Poke(0x0100, {0x3E, 0x05, 0x76});   // MVI A,5 / HLT
    EXPECT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(Regs().A, 0x05);
    EXPECT_EQ(Regs().PC, 0x0102);
}

TEST_F(ControlTest, RegistersCarryOverFromTheLastStop) {
    // First run: set registers, then stop at an HLT.
    Poke(0x0100, {0x3E, 0x20, 0x06, 0x03, 0x11, 0x34, 0x12, 0x37, 0x76});
    Regs().PC = 0x0100;
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
    ASSERT_EQ(Regs().PC, 0x0108);
    // Second run elsewhere: ADC B uses A, B and CY from the first.
    Poke(0x0400, {0x88, 0x76});
    Regs().PC = 0x0400;
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(Regs().A, 0x24);
    EXPECT_EQ(Regs().DE(), 0x1234);
    EXPECT_EQ(Regs().PC, 0x0401);
}

TEST_F(ControlTest, EiAndDiLeaveIffClear) {
    Poke(0x0100, {0xFB, 0xF3, 0xFB, 0xDB, 0x10});   // EI, DI, EI, IN 10h
    Regs().PC = 0x0100;
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(Regs().PC, 0x0103);
    EXPECT_EQ(Regs().IFF, 0x00);
}

// The work count of the idle rule: every control transfer taken, nothing
// else; as of each trap and each stop. The Z80's instruction count stays.
TEST_F(ControlTest, TheMachineCountsTheControlTransfersTaken) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code;   // at 0100h, ends at a HLT
        uint64_t transfers;
    };
    const Case cases[] = {
        {"no transfer", {0x3E, 0x01, 0x3C, 0x76}, 0},                           // MVI A,1 / INR A / HLT
        {"JMP", {0xC3, 0x04, 0x01, 0x76, 0x76}, 1},                             // JMP 0104h / HLT / HLT
        {"JNZ not taken, JZ taken", {0xAF, 0xC2, 0x00, 0x02, 0xCA, 0x08, 0x01, 0x76, 0x76}, 1},
        // CALL 0110h / XRA A / CNZ 0110h (not taken) / CZ 0110h / HLT;
        // 0110h: RZ / RET (the first call returns by RET, the second by RZ)
        {"calls and returns",
         {0xCD, 0x10, 0x01, 0xAF, 0xC4, 0x10, 0x01, 0xCC, 0x10, 0x01, 0x76, 0, 0, 0, 0, 0, 0xC8, 0xC9}, 4},
        {"PCHL and RST", {0x21, 0x04, 0x01, 0xE9, 0xCF}, 2},                    // LXI H,0104h / PCHL / RST 1
        {"a loop of five rounds", {0x06, 0x05, 0x05, 0xC2, 0x02, 0x01, 0x76}, 4},   // MVI B,5 / DCR B / JNZ
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::copy(c.code.begin(), c.code.end(), M().memory + 0x0100);
        Poke(0x0008, {0x76});
        Regs().PC = 0x0100;
        Regs().SP = 0x8000;
        Regs().F = Flag::One;
        const uint64_t transfers = M().transferCount, instructions = M().instructionCount;
        ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
        EXPECT_EQ(M().transferCount - transfers, c.transfers);
        EXPECT_EQ(M().instructionCount, instructions);
    }
}

uint64_t gTransfersAtTrap = 0;

TEST_F(ControlTest, TheTransferCountIsCurrentAtATrap) {
    TheMachine().trapTable.fill([](Machine& m, CpuRegisters&) { gTransfersAtTrap = m.transferCount; });
    // JMP 0103h / ED ED 05 / JMP 0109h / HLT
    Poke(0x0100, {0xC3, 0x03, 0x01, 0xED, 0xED, 0x05, 0xC3, 0x09, 0x01, 0x76});
    Regs().PC = 0x0100;
    const uint64_t start = M().transferCount;
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(gTransfersAtTrap - start, 1u);
    EXPECT_EQ(M().transferCount - start, 2u);
}

}  // namespace
}  // namespace orvell::test
