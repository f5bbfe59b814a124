// Interpreter speed: emulated 8080 instructions per second on the mix, and
// the whole run of the 8080EXM exerciser with its output checked.
#include <benchmark/benchmark.h>

#include "bench/cpu/cpu_bench.h"
#include "tests/machine/cpu_exerciser.h"

namespace orvell::bench {
namespace {

void BM_Mix(benchmark::State& state) {
    const uint16_t rounds = uint16_t(state.range(0));
    const std::string program = ReadBytes(ORVELL_CPU_MIX);
    Machine& m = TheMachine();
    uint64_t instructions = 0;
    for (auto _ : state) {
        LoadMix(m, program, rounds);
        RunMix(m);
        instructions += kMixPerRound * rounds + kMixFixed;
    }
    state.counters["emulated_ips"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mix)->Arg(20000)->Unit(benchmark::kMillisecond);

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

}  // namespace
}  // namespace orvell::bench

BENCHMARK_MAIN();
