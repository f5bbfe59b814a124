// The processor (an 8080, or a Z80 on request): register file, memory, run
// flags, and the entry points that start and stop interpretation.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace orvell {

// The processor state while no program code runs. While the interpreter runs,
// A..PC (and in Z80 mode IX..WZ) live in the interpreter and this record
// holds the last stop.
struct CpuRegisters {
    uint8_t A = 0;
    uint8_t F = 0;
    uint8_t C = 0;
    uint8_t B = 0;
    uint8_t E = 0;
    uint8_t D = 0;
    uint8_t L = 0;
    uint8_t H = 0;
    uint16_t SP = 0;
    uint16_t PC = 0;
    uint8_t IFF = 0;   // bit 0 interrupt enable (always 0), bit 2 stored PSW bit 1

    // Z80 mode only; the 8080 interpreter neither reads nor writes them.
    uint16_t IX = 0;
    uint16_t IY = 0;
    uint16_t AF2 = 0;   // the alternate set: AF', BC', DE', HL'
    uint16_t BC2 = 0;
    uint16_t DE2 = 0;
    uint16_t HL2 = 0;
    uint8_t I = 0;
    uint8_t R = 0;      // bit 7 as last loaded; bits 0..6 count opcode fetches
    uint8_t IM = 0;     // interrupt mode 0, 1 or 2 (there are no interrupts)
    uint16_t WZ = 0;    // the internal address latch (MEMPTR), seen only in flag bits 3 and 5

    uint16_t BC() const { return uint16_t(B << 8 | C); }
    uint16_t DE() const { return uint16_t(D << 8 | E); }
    uint16_t HL() const { return uint16_t(H << 8 | L); }
    void SetBC(uint16_t v) { B = uint8_t(v >> 8); C = uint8_t(v); }
    void SetDE(uint16_t v) { D = uint8_t(v >> 8); E = uint8_t(v); }
    void SetHL(uint16_t v) { H = uint8_t(v >> 8); L = uint8_t(v); }
};

// Flag bits of F.
namespace Flag {
constexpr uint8_t S = 0x80, Z = 0x40, AC = 0x10, P = 0x04, One = 0x02, CY = 0x01;
}

// Flag bits of F in Z80 mode (Y and X are the undocumented bits 5 and 3).
namespace Z80Flag {
constexpr uint8_t S = 0x80, Z = 0x40, Y = 0x20, H = 0x10, X = 0x08, PV = 0x04, N = 0x02, C = 0x01;
}

// Bits of RunFlags.
namespace RunFlag {
constexpr uint8_t Running = 0x01, BreakPending = 0x02, InTrap = 0x04;
}

constexpr uint32_t MemorySize = 0x10000;
// Machine::memory is mirrored at both ends, at least this far: memory[-k] is
// memory[0x10000 - k] and memory[0xFFFF + k] is memory[k - 1], reads and
// writes alike, so that the Z80 interpreter's addresses a little past either
// end (an operand at the top of memory, IX+d, a word at 0xFFFF) need no
// reduction to 16 bits. The compiler takes memory[k] and memory[0x10000 + k]
// for different bytes: code that writes through one and then reads through
// the other must not let it see both addresses as one base plus constants.
constexpr uint32_t MemoryMirrorBytes = 256;

struct Machine;

// Trap numbers n of the escape ED ED n through which 8080 code calls the host.
namespace trap {
constexpr uint8_t Bdos = 0, Extension = 1, Boot = 2, WarmBoot = 3, ConsoleStatus = 4,
                  ConsoleInput = 5, ConsoleOutput = 6, ListOutput = 7, PunchOutput = 8,
                  ReaderInput = 9;
constexpr int Count = 10;
// The entry of the trap table that serves every number from Count up.
constexpr uint8_t Other = 10;
constexpr int TableSize = Count + 1;
}  // namespace trap

// A trap handler works on the live registers (PC = address of the first ED
// byte); it may change every one but PC, and may throw to end the program.
using TrapHandler = void (*)(Machine& m, CpuRegisters& live);

// Which processor the machine is: the 8080 of the first version, or a Zilog
// Z80 (the CPU setting, read at every program start).
enum class CpuMode : uint8_t { I8080, Z80 };

// One record for the whole emulated machine.
struct Machine {
    CpuRegisters cpuRegisters;
    // RunFlags: every test and change of a bit is one atomic operation on
    // the byte, so that the Ctrl-C handler on the same thread loses nothing.
    std::atomic<uint8_t> runFlags{0};
    uint16_t trapPc = 0;                // TrapPc
    uint8_t consoleMask = 0xFF;         // ConsoleMask
    CpuMode cpuMode = CpuMode::I8080;
    // TrapTable: the handler of each trap number, and of all numbers from
    // trap::Count up (entry trap::Other). The BDOS fills it at start-up; ED ED
    // n with an empty entry stops the machine like any other ED xx.
    std::array<TrapHandler, trap::TableSize> trapTable{};
    // A program's work as of the last trap, for the console's idle rule,
    // which measures the work between two polls with it: the 8080
    // interpreter counts the control transfers it takes, the Z80 interpreter
    // its opcode fetches (R's count, which it keeps anyway: a prefix and
    // each LDIR iteration count as well); a count the running interpreter
    // does not keep stays as it is. And traps run.
    uint64_t transferCount = 0;
    uint64_t instructionCount = 0;
    uint64_t trapCount = 0;
    // MachineMemory: MemorySize bytes, mirrored at both ends (see
    // MemoryMirrorBytes) when memoryMirrored; without it (the system could
    // not map the mirrors) only the 8080 can run. The machine's maker owns
    // the bytes (host/ maps them) and keeps them as long as the machine.
    uint8_t* const memory;
    const bool memoryMirrored;

    // A machine on memory (MemorySize bytes, mirrored at both ends when
    // mirrored), its other parts at their start values as after Reset; the
    // bytes are left as they are.
    Machine(uint8_t* memory, bool mirrored) : memory(memory), memoryMirrored(mirrored) {}
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    bool Test(uint8_t bit) const { return runFlags.load(std::memory_order_relaxed) & bit; }
    void Set(uint8_t bit) { runFlags.fetch_or(bit, std::memory_order_relaxed); }
    void Clear(uint8_t bit) { runFlags.fetch_and(uint8_t(~bit), std::memory_order_relaxed); }
    // Test and set in one operation; returns whether the bit was set before.
    bool TestAndSet(uint8_t bit) { return runFlags.fetch_or(bit, std::memory_order_relaxed) & bit; }
    // Test and clear in one operation; returns whether the bit was set.
    bool TestAndClear(uint8_t bit) { return runFlags.fetch_and(uint8_t(~bit), std::memory_order_relaxed) & bit; }

    // The machine of a process that has just started: registers, RunFlags,
    // TrapPc, ConsoleMask, the processor mode and memory at their start
    // values, the trap table empty.
    void Reset();

    // n is a trap number or trap::Other.
    void SetTrapHandler(uint8_t n, TrapHandler handler) { trapTable[n] = handler; }
    // The entry that serves ED ED n.
    TrapHandler TrapHandlerOf(uint8_t n) const { return trapTable[n < trap::Count ? n : trap::Other]; }
};
static_assert(std::atomic<uint8_t>::is_always_lock_free);

// The machine of this process, for the code that is not handed one (signal
// handlers, argument-less hooks): the one MakeTheMachine made.
Machine& TheMachine();

// Makes the machine of this process on memory (see Machine::memory). Called
// once, before any use of TheMachine(), by whoever starts the process: the
// start-up, or a test's, benchmark's or fuzz harness's setup.
Machine& MakeTheMachine(uint8_t* memory, bool mirrored);

// Why RunCpu returned.
enum class CpuStop {
    Stopped,     // a stop opcode (HLT, IN, OUT, Z80-only, ED xx): StopCpu saved the registers, PC on it
    BreakStop,   // RequestBreakStop() took effect at an instruction boundary; registers saved, PC = next instruction
};

// Copies CpuRegisters into the live set, sets Running and interprets from PC
// until the machine stops, as an 8080 or a Z80 by Machine::cpuMode. Returns after StopCpu has saved the live set into
// CpuRegisters and cleared Running. A trap handler that ends the program
// leaves RunCpu by throwing (see bdos/resume.h); the live set is then lost.
CpuStop RunCpu(Machine& m);

// Runs exactly one instruction at PC (in Z80 mode one iteration of a
// repeating block instruction, PC staying on it while it repeats), as RunCpu
// would, and returns CpuStop::BreakStop with the registers saved and PC on
// the next instruction; CpuStop::Stopped when the instruction is a stop
// opcode (it then has had no effect). A trap runs its handler, which may
// throw as under RunCpu.
CpuStop StepCpu(Machine& m);

// Async-signal-safe: makes the running interpreter stop at the next
// instruction boundary (RunCpu then returns CpuStop::BreakStop), whichever
// machine it runs. Costs nothing per instruction. Without a running
// interpreter the request waits for the next RunCpu, which clears it at
// start (a request made before RunCpu began is void).
void RequestBreakStop() noexcept;

// The trap gateway, run by the interpreter for ED ED n when the machine has
// a handler for n (live.PC = address of the first ED byte): for n below
// trap::Count, TrapPc = PC and InTrap is set while the handler runs; the
// handler of a higher number runs without either. The interpreter continues
// at PC + 3 with the registers as the handler leaves them (a change of PC is
// ignored).
void TrapGateway(Machine& m, CpuRegisters& live);

}  // namespace orvell
