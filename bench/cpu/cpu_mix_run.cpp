// Runs the mix once for a given number of rounds: the subject of the host
// instruction count (host_instructions.sh runs it under callgrind).
#include <cstdio>
#include <cstdlib>

#include "bench/cpu/cpu_bench.h"

int main(int argc, char** argv) {
    using namespace orvell;
    using namespace orvell::bench;
    const long rounds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
    if (rounds < 1 || rounds > 0xFFFF) {
        std::fprintf(stderr, "rounds: 1 to 65535\n");
        return 2;
    }
    Machine& m = TheMachine();
    LoadMix(m, ReadBytes(ORVELL_CPU_MIX), uint16_t(rounds));
    RunMix(m);
    std::printf("%llu emulated instructions\n", (unsigned long long)(kMixPerRound * rounds + kMixFixed));
    return 0;
}
