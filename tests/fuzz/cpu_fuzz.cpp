// Differential fuzzer of the 8080 interpreter: random registers and a random
// memory image with the input's bytes as the code at PC, run for a bounded
// number of instructions by the interpreter and by the reference model; the
// registers and all of memory must agree afterwards.
//
// Input: A F B C D E H L, SP, PC (low byte first), IFF, a 32-bit seed for
// the memory image, then the bytes placed at PC.
#include <cstring>
#include <vector>

#include "machine/cpu.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/machine/cpu_reference_model.h"
#include "tests/machine/registers_compare.h"
#include "tests/support/machine.h"

using namespace orvell;
using orvell::fuzz::FuzzInput;

namespace {

constexpr int MaxSteps = 4096;
// A run that has not stopped after MaxSteps gets an HLT where it stands and
// starts over; after this many tries the input is not used.
constexpr int MaxTries = 4;

void Report(const char* what, const CpuRegisters& got, const CpuRegisters& expected) {
    std::fprintf(stderr, "%s\n got      %s\n expected %s\n", what, test::Describe(got).c_str(),
                 test::Describe(expected).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    test::RefCpu start;
    start.a = in.Byte(); start.f = in.Byte(); start.b = in.Byte(); start.c = in.Byte();
    start.d = in.Byte(); start.e = in.Byte(); start.h = in.Byte(); start.l = in.Byte();
    start.sp = in.Word();
    start.pc = in.Word();
    start.iff = in.Byte() & 0x05;   // bit 0 is never set by a program, but must survive
    uint32_t seed = in.Word();
    seed |= uint32_t(in.Word()) << 16;

    static std::vector<uint8_t> memory(MemorySize);
    fuzz::FillRandom(memory.data(), memory.size(), seed);
    for (uint16_t at = start.pc; !in.Empty(); ++at) memory[at] = in.Byte();
    start.background = &memory;

    test::RefCpu expected;
    bool stopped = false;
    for (int attempt = 0; attempt < MaxTries && !stopped; ++attempt) {
        expected = start;
        int steps = 0;
        while (steps < MaxSteps && test::RefStep(expected)) ++steps;
        if (steps < MaxSteps) {
            stopped = true;
        } else {
            memory[expected.pc] = 0x76;   // HLT where the run stands, then again
        }
    }
    if (!stopped) return -1;   // not added to the corpus

    Machine& m = test::MirroredMachine();
    m.trapTable.fill(nullptr);   // ED stops the machine, as in the model
    m.cpuMode = CpuMode::I8080;
    m.runFlags.store(0);
    std::memcpy(m.memory, memory.data(), MemorySize);
    test::ToMachine(start, m);
    if (RunCpu(m) != CpuStop::Stopped) fuzz::Fail("the interpreter did not stop on its own");

    const CpuRegisters want = test::RegistersOf(expected);
    if (!test::SameRegisters(m.cpuRegisters, want)) {
        Report("registers differ from the reference model", m.cpuRegisters, want);
        std::abort();
    }
    for (auto [address, v] : expected.written) memory[address] = v;
    if (std::memcmp(m.memory, memory.data(), MemorySize) != 0) {
        for (unsigned i = 0; i < MemorySize; ++i) {
            if (m.memory[i] != memory[i]) {
                std::fprintf(stderr, "memory differs at %04X: got %02X, expected %02X\n", i, m.memory[i], memory[i]);
                break;
            }
        }
        std::abort();
    }
    if (m.Test(RunFlag::Running)) fuzz::Fail("Running still set after the stop");
    return 0;
}
