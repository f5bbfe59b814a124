// The counting build of the interpreters (every dispatch counted): checks the
// instruction counts the benchmarks rely on. With "exm" it also counts the
// whole 8080EXM run, with "zex" the ZEXDOC and ZEXALL runs.
#include <cstdio>
#include <cstring>

#include "bench/cpu/cpu_bench.h"
#include "tests/machine/cpu_exerciser.h"
#include "tests/support/machine.h"

namespace {

// Runs the mix for 1, 2 and 1000 rounds; false when a count differs from
// what the benchmarks assume.
bool MixCountsMatch(orvell::Machine& m, const char* name, const char* file, uint64_t perRound,
                    uint64_t (*counted)()) {
    using namespace orvell::bench;
    const std::string mix = ReadBytes(file);
    bool good = true;
    for (uint16_t rounds : {uint16_t(1), uint16_t(2), uint16_t(1000)}) {
        LoadMix(m, mix, rounds);
        uint64_t before = counted();
        RunMix(m);
        // The last dispatch is the HLT, which stops without executing.
        uint64_t executed = counted() - before - 1;
        uint64_t expected = perRound * rounds + kMixFixed;
        std::printf("%s, %u rounds: %llu executed, %llu expected\n", name, rounds, (unsigned long long)executed,
                    (unsigned long long)expected);
        good &= executed == expected;
    }
    return good;
}

// Counts a whole exerciser run up to the trap at the warm-boot stub, which
// is dispatched but does not complete.
void CountExerciser(const char* name, const std::string& file, orvell::CpuMode mode, uint64_t (*counted)()) {
    uint64_t before = counted();
    orvell::test::ExerciserResult r = orvell::test::RunExerciser(file, mode);
    uint64_t executed = counted() - before - 1;
    std::printf("%s: %llu executed up to the warm boot, %s\n", name, (unsigned long long)executed,
                r.ended ? "ended" : "did not end");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvell;
    using namespace orvell::bench;
    Machine& m = test::MirroredMachine();
    int bad = 0;
    bad |= !MixCountsMatch(m, "mix", ORVELL_CPU_MIX, kMixPerRound, CountedInstructions);
    bad |= !MixCountsMatch(m, "interpreter mix", ORVELL_INTERP_MIX, kInterpMixPerRound, CountedInstructions);
    m.cpuMode = CpuMode::Z80;
    bad |= !MixCountsMatch(m, "Z80 mix", ORVELL_Z80_MIX, kZ80MixPerRound, CountedZ80Instructions);
    m.cpuMode = CpuMode::I8080;
    if (argc > 1 && std::strcmp(argv[1], "zex") == 0) {
        for (const char* name : {"ZEXDOC", "ZEXALL"})
            CountExerciser(name, std::string(ORVELL_CORPUS_DIR) + "/exercisers-z80/" + name + ".COM", CpuMode::Z80,
                           CountedZ80Instructions);
    }
    if (argc > 1 && std::strcmp(argv[1], "exm") == 0) {
        CountExerciser("8080EXM", std::string(ORVELL_CORPUS_DIR) + "/exercisers/8080EXM.COM", CpuMode::I8080,
                       CountedInstructions);
        if (argc > 2 && std::strcmp(argv[2], "opcodes") == 0) {
            // Opcode profile of the whole program (mix runs included).
            for (int op = 0; op < 256; ++op)
                if (CountedOpcode(uint8_t(op))) std::printf("%02X %llu\n", op, (unsigned long long)CountedOpcode(uint8_t(op)));
        }
    }
    return bad;
}
