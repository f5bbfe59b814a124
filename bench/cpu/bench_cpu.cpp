// Interpreter speed: emulated instructions per second on the 8080, the
// interpreter-shaped and the Z80 mixes, and the whole runs of the 8080EXM,
// ZEXDOC and ZEXALL exercisers with their output checked.
#include <benchmark/benchmark.h>

#include "bench/cpu/cpu_bench.h"
#include "tests/machine/cpu_exerciser.h"
#include "tests/support/machine.h"

namespace orvell::bench {
namespace {

// Times whole runs of a mix and derives the instruction count instead of measuring it, so the
// interpreter carries no counter. The figure holds only while perRound matches the assembled
// program, which cpu_count checks.
void RunMixBenchmark(benchmark::State& state, const char* path, CpuMode mode, uint64_t perRound) {
    // The count is stored in the program as 16 bits, so an Arg may not exceed 65535.
    const uint16_t rounds = uint16_t(state.range(0));
    const std::string program = ReadBytes(path);
    Machine& m = test::MirroredMachine();
    m.cpuMode = mode;
    uint64_t instructions = 0;
    for (auto _ : state) {
        // Each iteration reloads the program, its round count and cleared registers, because the
        // previous run ended at the HLT.
        LoadMix(m, program, rounds);
        RunMix(m);
        // For BM_Mix with 20,000 rounds this adds 989 * 20000 + 5 = 19,780,005.
        instructions += perRound * rounds + kMixFixed;
    }
    // The machine is held by reference and outlives this function, so Z80 mode must not stay set
    // for its next user.
    m.cpuMode = CpuMode::I8080;
    state.counters["emulated_ips"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}

void BM_Mix(benchmark::State& state) { RunMixBenchmark(state, ORVELL_CPU_MIX, CpuMode::I8080, kMixPerRound); }
BENCHMARK(BM_Mix)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_InterpMix(benchmark::State& state) {
    RunMixBenchmark(state, ORVELL_INTERP_MIX, CpuMode::I8080, kInterpMixPerRound);
}
BENCHMARK(BM_InterpMix)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_Z80Mix(benchmark::State& state) { RunMixBenchmark(state, ORVELL_Z80_MIX, CpuMode::Z80, kZ80MixPerRound); }
BENCHMARK(BM_Z80Mix)->Arg(20000)->Unit(benchmark::kMillisecond);

// One whole run of the exerciser folder/name.COM in mode, its output
// checked against folder/expected/name.out; count instructions a run.
void RunExerciserBenchmark(benchmark::State& state, const std::string& folder, const std::string& name,
                           CpuMode mode, uint64_t count) {
    // The expected output is read before the loop and stays out of the timing.
    const std::string corpus = std::string(ORVELL_CORPUS_DIR) + "/" + folder;
    const std::string expected = ReadBytes(corpus + "/expected/" + name + ".out");
    uint64_t instructions = 0;
    for (auto _ : state) {
        // A run counts only if it ended, reported nothing unexpected and printed exactly the
        // expected text; otherwise the loop stops before its instructions are added.
        test::ExerciserResult result = test::RunExerciser(corpus + "/" + name + ".COM", mode);
        if (!result.ended || !result.unexpected.empty() || result.output != expected) {
            state.SkipWithError((name + " output differs from the expected output").c_str());
            break;
        }
        instructions += count;
    }
    state.counters["emulated_ips"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}

void BM_8080Exm(benchmark::State& state) {
    RunExerciserBenchmark(state, "exercisers", "8080EXM", CpuMode::I8080, k8080ExmInstructions);
}
// One iteration is fixed because a single run is already about 2.9 billion instructions, and about
// 5.8 billion for each Z80 exerciser.
BENCHMARK(BM_8080Exm)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_Zexdoc(benchmark::State& state) {
    RunExerciserBenchmark(state, "exercisers-z80", "ZEXDOC", CpuMode::Z80, kZexdocInstructions);
}
BENCHMARK(BM_Zexdoc)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_Zexall(benchmark::State& state) {
    RunExerciserBenchmark(state, "exercisers-z80", "ZEXALL", CpuMode::Z80, kZexallInstructions);
}
BENCHMARK(BM_Zexall)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace orvell::bench

BENCHMARK_MAIN();
