// The cost of the call log: an 8080 program that makes a BDOS call every
// 100 instructions (trace_bench.asm), with TRACE unset and with the log on,
// for three calls: function 12 (the cheapest, a line each), 33 (a random
// read, a line with the FCB each) and 2 (console output, folded). Items are
// BDOS calls.
#include <benchmark/benchmark.h>

#include "trace_program.h"

namespace orvell::bench {
namespace {

TraceBench& Bench() {
    static TraceBench bench;
    return bench;
}

void Program(benchmark::State& state, uint8_t function, bool logged) {
    TraceBench& bench = Bench();
    for (auto _ : state)
        if (!bench.Run(function, logged)) state.SkipWithError("the program did not end");
    state.SetItemsProcessed(int64_t(state.iterations()) * CallsPerRun);
}

void VersionLogOff(benchmark::State& s) { Program(s, 12, false); }
void VersionLogOn(benchmark::State& s) { Program(s, 12, true); }
void ReadRandomLogOff(benchmark::State& s) { Program(s, 33, false); }
void ReadRandomLogOn(benchmark::State& s) { Program(s, 33, true); }
void OutputLogOff(benchmark::State& s) { Program(s, 2, false); }
void OutputLogOn(benchmark::State& s) { Program(s, 2, true); }

BENCHMARK(VersionLogOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VersionLogOn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadRandomLogOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadRandomLogOn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OutputLogOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OutputLogOn)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvell::bench

BENCHMARK_MAIN();
