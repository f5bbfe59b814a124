// Interpreter speed: emulated instructions per second on the 8080 and Z80
// mixes, and the whole runs of the 8080EXM, ZEXDOC and ZEXALL exercisers
// with their output checked.
#include <benchmark/benchmark.h>

#include "bench/cpu/cpu_bench.h"
#include "tests/machine/cpu_exerciser.h"

namespace orvell::bench {
namespace {

void RunMixBenchmark(benchmark::State& state, const char* path, CpuMode mode, uint64_t perRound) {
    const uint16_t rounds = uint16_t(state.range(0));
    const std::string program = ReadBytes(path);
    Machine& m = TheMachine();
    m.cpuMode = mode;
    uint64_t instructions = 0;
    for (auto _ : state) {
        LoadMix(m, program, rounds);
        RunMix(m);
        instructions += perRound * rounds + kMixFixed;
    }
    m.cpuMode = CpuMode::I8080;
    state.counters["emulated_ips"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}

void BM_Mix(benchmark::State& state) { RunMixBenchmark(state, ORVELL_CPU_MIX, CpuMode::I8080, kMixPerRound); }
BENCHMARK(BM_Mix)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_Z80Mix(benchmark::State& state) { RunMixBenchmark(state, ORVELL_Z80_MIX, CpuMode::Z80, kZ80MixPerRound); }
BENCHMARK(BM_Z80Mix)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_8080Exm(benchmark::State& state) {
    const std::string corpus = ORVELL_CORPUS_DIR;
    const std::string expected = ReadBytes(corpus + "/exercisers/expected/8080EXM.out");
    uint64_t instructions = 0;
    for (auto _ : state) {
        test::ExerciserResult result = test::RunExerciser(corpus + "/exercisers/8080EXM.COM");
        if (!result.ended || !result.unexpected.empty() || result.output != expected) {
            state.SkipWithError("8080EXM output differs from the expected output");
            break;
        }
        instructions += k8080ExmInstructions;
    }
    state.counters["emulated_ips"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_8080Exm)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void RunZ80Exerciser(benchmark::State& state, const std::string& name, uint64_t count) {
    const std::string corpus = ORVELL_CORPUS_DIR;
    const std::string expected = ReadBytes(corpus + "/exercisers-z80/expected/" + name + ".out");
    Machine& m = TheMachine();
    uint64_t instructions = 0;
    for (auto _ : state) {
        m.cpuMode = CpuMode::Z80;
        test::ExerciserResult result = test::RunExerciser(corpus + "/exercisers-z80/" + name + ".COM");
        m.cpuMode = CpuMode::I8080;
        if (!result.ended || !result.unexpected.empty() || result.output != expected) {
            state.SkipWithError((name + " output differs from the expected output").c_str());
            break;
        }
        instructions += count;
    }
    state.counters["emulated_ips"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}

void BM_Zexdoc(benchmark::State& state) { RunZ80Exerciser(state, "ZEXDOC", kZexdocInstructions); }
BENCHMARK(BM_Zexdoc)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_Zexall(benchmark::State& state) { RunZ80Exerciser(state, "ZEXALL", kZexallInstructions); }
BENCHMARK(BM_Zexall)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace orvell::bench

BENCHMARK_MAIN();
