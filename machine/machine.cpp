// The machine record, the trap gateway, and the entry points that run the
// processor of the machine's mode (machine/i8080.cpp, machine/z80.cpp).
#include "machine/cpu.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "machine/i8080.h"
#include "machine/z80.h"

namespace orvell {

namespace {

// The machine of this process, once MakeTheMachine has made it.
std::optional<Machine> gMachine;

// The mode of the interpreter that RunCpu or StepCpu started last: the one
// that can be running when a break request arrives.
std::atomic<CpuMode> gRunningMode{CpuMode::I8080};
static_assert(std::atomic<CpuMode>::is_always_lock_free);

// Notes the interpreter about to start, before it rewrites its dispatch
// table (which voids a request made earlier).
void NoteRunningMode(CpuMode mode) {
    gRunningMode.store(mode, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace

Machine& TheMachine() {
    if (!gMachine) [[unlikely]] std::abort();   // used before MakeTheMachine
    return *gMachine;
}

Machine& MakeTheMachine(uint8_t* memory, bool mirrored) {
    if (gMachine) std::abort();   // a second machine would leave references to the first
    gMachine.emplace(memory, mirrored);
    return *gMachine;
}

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
    // Only the interpreter started last can be running; the other table is
    // rewritten when it next runs.
    if (gRunningMode.load(std::memory_order_relaxed) == CpuMode::Z80)
        ArmZ80BreakStop();
    else
        Arm8080BreakStop();
}

CpuStop RunCpu(Machine& m) {
    NoteRunningMode(m.cpuMode);
    return m.cpuMode == CpuMode::Z80 ? RunZ80(m, false) : Run8080(m, false);
}

CpuStop StepCpu(Machine& m) {
    NoteRunningMode(m.cpuMode);
    return m.cpuMode == CpuMode::Z80 ? RunZ80(m, true) : Run8080(m, true);
}

}  // namespace orvell
