// The interpreters run one instruction at a time (StepCpu, as the debugger
// steps) and straight through (RunCpu) on random registers and a random
// memory image with the input's bytes as the code at PC, as a Z80 or as an
// 8080: both ways must end with the same registers (the Z80's own ones
// included) and the same memory. As a Z80 the steps also go in lockstep
// with the Z80 reference model: the same registers after every instruction
// (the model takes the internal address latch WZ over from the interpreter,
// as it does not model it) and the same memory at the end. For the 8080
// against its model see cpu_fuzz.cpp.
//
// Input: a mode byte (bit 0: 8080), A F B C D E H L, SP, PC, IX, IY, AF',
// BC', DE', HL', I, R, IM, WZ (words low byte first), in 8080 mode an IFF
// byte (bits 0 and 2 kept), a 32-bit seed for the memory image, then the
// bytes placed at PC.
#include <cstring>
#include <vector>

#include "machine/cpu.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/machine/registers_compare.h"
#include "tests/machine/z80_reference_model.h"
#include "tests/support/machine.h"

using namespace orvell;
using orvell::fuzz::FuzzInput;

namespace {

constexpr int MaxSteps = 4096;
constexpr int MaxTries = 4;
constexpr size_t MaxModelWrites = 64;
constexpr int MaxModelSteps = 1024;

// Every register, the internal address latch WZ included.
bool Same(const CpuRegisters& x, const CpuRegisters& y) { return test::SameZ80Registers(x, y) && x.WZ == y.WZ; }

void Describe(const char* what, const CpuRegisters& r) {
    std::fprintf(stderr, "%s %s WZ=%04X\n", what, test::DescribeZ80(r).c_str(), r.WZ);
}

void Start(Machine& m, const std::vector<uint8_t>& memory, const CpuRegisters& start, CpuMode mode) {
    m.runFlags.store(0);
    m.cpuMode = mode;
    m.trapTable.fill(nullptr);   // ED ED n stops the machine
    std::memcpy(m.memory, memory.data(), MemorySize);
    m.cpuRegisters = start;
}

// Z80 only: StepCpu and the model side by side from the start.
void Lockstep(Machine& m, const std::vector<uint8_t>& memory, const CpuRegisters& start) {
    Start(m, memory, start, CpuMode::Z80);
    test::Z80Ref ref = test::FromRegisters(start);
    ref.background = &memory;
    for (int steps = 0; steps < MaxModelSteps; ++steps) {
        const bool runs = test::Z80RefStep(ref);
        const CpuStop stop = StepCpu(m);
        CpuRegisters want = test::RegistersOf(ref);
        want.WZ = m.cpuRegisters.WZ;
        want.IFF = m.cpuRegisters.IFF;
        if ((stop == CpuStop::BreakStop) != runs || !Same(m.cpuRegisters, want)) {
            std::fprintf(stderr, "after %d instructions (the model %s):\n", steps, runs ? "ran" : "stopped");
            Describe("StepCpu", m.cpuRegisters);
            Describe("model  ", want);
            std::abort();
        }
        ref.wz = m.cpuRegisters.WZ;
        // The model copies its written bytes at every step: many writes make
        // it slow, so the comparison ends there.
        if (!runs || ref.written.size() > MaxModelWrites) break;
    }
    for (unsigned i = 0; i < MemorySize; ++i) {
        const uint8_t expected = ref.Read(i);
        if (m.memory[i] != expected) {
            std::fprintf(stderr, "memory at %04X: StepCpu %02X, model %02X\n", i, m.memory[i], expected);
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const CpuMode mode = (in.Byte() & 1) ? CpuMode::I8080 : CpuMode::Z80;
    CpuRegisters start;
    start.A = in.Byte(); start.F = in.Byte(); start.B = in.Byte(); start.C = in.Byte();
    start.D = in.Byte(); start.E = in.Byte(); start.H = in.Byte(); start.L = in.Byte();
    start.SP = in.Word();
    start.PC = in.Word();
    start.IX = in.Word();
    start.IY = in.Word();
    start.AF2 = in.Word();
    start.BC2 = in.Word();
    start.DE2 = in.Word();
    start.HL2 = in.Word();
    start.I = in.Byte();
    start.R = in.Byte();
    start.IM = in.Byte() % 3;
    start.WZ = in.Word();
    if (mode == CpuMode::I8080) {
        start.IFF = in.Byte() & 0x05;
    }
    uint32_t seed = in.Word();
    seed |= uint32_t(in.Word()) << 16;

    static std::vector<uint8_t> memory(MemorySize);
    fuzz::FillRandom(memory.data(), memory.size(), seed);
    for (uint16_t at = start.PC; !in.Empty(); ++at) memory[at] = in.Byte();

    Machine& m = test::MirroredMachine();
    if (mode == CpuMode::Z80) Lockstep(m, memory, start);

    // One instruction at a time; an HLT where a long run stands, and again.
    static std::vector<uint8_t> stepped(MemorySize);
    CpuRegisters steppedRegisters;
    bool stopped = false;
    for (int attempt = 0; attempt < MaxTries && !stopped; ++attempt) {
        Start(m, memory, start, mode);
        int steps = 0;
        CpuStop stop = CpuStop::BreakStop;
        while (steps < MaxSteps && (stop = StepCpu(m)) == CpuStop::BreakStop) ++steps;
        if (stop == CpuStop::Stopped) {
            stopped = true;
            steppedRegisters = m.cpuRegisters;
            std::memcpy(stepped.data(), m.memory, MemorySize);
        } else {
            memory[m.cpuRegisters.PC] = 0x76;
        }
    }
    if (!stopped) return -1;

    Start(m, memory, start, mode);
    if (RunCpu(m) != CpuStop::Stopped) fuzz::Fail("RunCpu did not stop on its own");
    if (!Same(m.cpuRegisters, steppedRegisters)) {
        Describe("RunCpu ", m.cpuRegisters);
        Describe("StepCpu", steppedRegisters);
        std::abort();
    }
    if (std::memcmp(m.memory, stepped.data(), MemorySize) != 0) {
        for (unsigned i = 0; i < MemorySize; ++i) {
            if (m.memory[i] != stepped[i]) {
                std::fprintf(stderr, "memory at %04X: RunCpu %02X, StepCpu %02X\n", i, m.memory[i], stepped[i]);
                break;
            }
        }
        std::abort();
    }
    if (m.Test(RunFlag::Running)) fuzz::Fail("Running still set after the stop");
    return 0;
}
