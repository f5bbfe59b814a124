// The machine record, the trap gateway, and the entry points that run the
// processor of the machine's mode (machine/i8080.cpp, machine/z80.cpp).
#include "machine/cpu.h"

#include <cstring>

#include "host/memory.h"
#include "machine/i8080.h"
#include "machine/z80.h"

namespace orvell {

namespace {

// The machine's memory when the system cannot map the mirrored one: room
// for the mirrors, which here repeat nothing.
uint8_t gUnmirroredMemory[MemoryMirrorBytes + MemorySize + MemoryMirrorBytes];

uint8_t* MachineMemoryBlock() {
    if (host::MirroredBytes() >= MemoryMirrorBytes) {
        if (uint8_t* block = host::MapMirroredBlock(MemorySize)) return block;
    }
    return gUnmirroredMemory + MemoryMirrorBytes;
}

Machine gMachine;

}  // namespace

Machine::Machine()
    : memory(MachineMemoryBlock()), memoryMirrored(memory != gUnmirroredMemory + MemoryMirrorBytes) {}

Machine& TheMachine() { return gMachine; }

void Machine::Reset() {
    cpuRegisters = CpuRegisters{};
    runFlags.store(0);
    trapPc = 0;
    consoleMask = 0xFF;
    cpuMode = CpuMode::I8080;
    trapTable.fill(nullptr);
    std::memset(memory, 0, MemorySize);
}

void TrapGateway(Machine& m, CpuRegisters& live) {
    const uint8_t n = m.memory[uint16_t(live.PC + 2)];
    const TrapHandler handler = m.TrapHandlerOf(n);
    if (handler == nullptr) return;
    if (n >= trap::Count) {
        handler(m, live);
        return;
    }
    m.trapPc = live.PC;
    ++m.trapCount;
    m.Set(RunFlag::InTrap);
    handler(m, live);
    m.Clear(RunFlag::InTrap);
}

void RequestBreakStop() noexcept {
    // Only the interpreter of the machine's mode can be running; the other
    // table is rewritten when it next runs.
    if (TheMachine().cpuMode == CpuMode::Z80)
        ArmZ80BreakStop();
    else
        Arm8080BreakStop();
}

CpuStop RunCpu(Machine& m) {
    return m.cpuMode == CpuMode::Z80 ? RunZ80(m, false) : Run8080(m, false);
}

CpuStop StepCpu(Machine& m) {
    return m.cpuMode == CpuMode::Z80 ? RunZ80(m, true) : Run8080(m, true);
}

}  // namespace orvell
