// A machine is handed its memory: one on a plain block (no mirrors) runs the
// 8080 and refuses the Z80, and a break request reaches whichever machine
// runs, not only the process's.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "machine/cpu.h"

namespace orvell::test {
namespace {

// MemorySize bytes with room for the mirrors either side, which here repeat
// nothing.
struct PlainMemory {
    std::vector<uint8_t> block = std::vector<uint8_t>(MemoryMirrorBytes + MemorySize + MemoryMirrorBytes);
    uint8_t* bytes() { return block.data() + MemoryMirrorBytes; }
};

void BreakingTrap(Machine&, CpuRegisters& live) {
    live.B = 0x77;
    RequestBreakStop();   // as a Ctrl-C during the trap would
}

TEST(MachineMemory, PlainMemoryRunsThe8080AndStopsTheZ80BeforeItsFirstInstruction) {
    PlainMemory memory;
    Machine m(memory.bytes(), false);
    m.Reset();
    const uint8_t program[] = {0x3E, 0x42, 0x76};   // LD A,42h; HALT
    std::copy(std::begin(program), std::end(program), m.memory);

    EXPECT_EQ(RunCpu(m), CpuStop::Stopped);
    EXPECT_EQ(m.cpuRegisters.A, 0x42);
    EXPECT_EQ(m.cpuRegisters.PC, 2);

    m.cpuRegisters = CpuRegisters{};
    m.cpuMode = CpuMode::Z80;
    EXPECT_EQ(RunCpu(m), CpuStop::Stopped);
    EXPECT_EQ(StepCpu(m), CpuStop::Stopped);
    EXPECT_EQ(m.cpuRegisters.A, 0);
    EXPECT_EQ(m.cpuRegisters.PC, 0);
    EXPECT_FALSE(m.Test(RunFlag::Running));
}

TEST(MachineMemory, ABreakRequestStopsTheMachineThatRuns) {
    for (CpuMode mode : {CpuMode::I8080, CpuMode::Z80}) {
        std::vector<uint8_t> block(MemoryMirrorBytes + MemorySize + MemoryMirrorBytes);
        // Z80 mode needs mirrors; reads here stay inside, so a plain block
        // declared mirrored serves.
        Machine m(block.data() + MemoryMirrorBytes, mode == CpuMode::Z80);
        m.Reset();
        m.cpuMode = mode;
        m.SetTrapHandler(0, BreakingTrap);
        const uint8_t program[] = {0xED, 0xED, 0x00, 0x3E, 0x42, 0x76};   // trap 0; LD A,42h; HALT
        std::copy(std::begin(program), std::end(program), m.memory);

        EXPECT_EQ(RunCpu(m), CpuStop::BreakStop) << int(mode);
        EXPECT_EQ(m.cpuRegisters.PC, 3) << int(mode);
        EXPECT_EQ(m.cpuRegisters.B, 0x77) << int(mode);
        EXPECT_EQ(m.cpuRegisters.A, 0) << int(mode);
        EXPECT_EQ(RunCpu(m), CpuStop::Stopped) << int(mode);
        EXPECT_EQ(m.cpuRegisters.A, 0x42) << int(mode);
    }
}

}  // namespace
}  // namespace orvell::test
