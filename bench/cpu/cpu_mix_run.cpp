// Runs a mix once for a given number of rounds: the subject of the host
// instruction count (host_instructions.sh runs it under callgrind). With
// "z80" after the rounds, the Z80 mix in Z80 mode; with "z80-8080", the 8080
// mix in Z80 mode (what the Z80 interpreter costs on 8080 code, which most
// programs run in Z80 mode still are).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/cpu/cpu_bench.h"
#include "tests/support/machine.h"

int main(int argc, char** argv) {
    using namespace orvell;
    using namespace orvell::bench;
    const long rounds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
    const std::string mode = argc > 2 ? argv[2] : "8080";
    if (rounds < 1 || rounds > 0xFFFF) {
        std::fprintf(stderr, "rounds: 1 to 65535\n");
        return 2;
    }
    if (mode != "8080" && mode != "z80" && mode != "z80-8080") {
        std::fprintf(stderr, "mode: 8080, z80 or z80-8080\n");
        return 2;
    }
    const bool z80Mix = mode == "z80";
    Machine& m = test::MirroredMachine();
    m.cpuMode = mode == "8080" ? CpuMode::I8080 : CpuMode::Z80;
    LoadMix(m, ReadBytes(z80Mix ? ORVELL_Z80_MIX : ORVELL_CPU_MIX), uint16_t(rounds));
    RunMix(m);
    const uint64_t perRound = z80Mix ? kZ80MixPerRound : kMixPerRound;
    std::printf("%llu emulated instructions\n", (unsigned long long)(perRound * rounds + kMixFixed));
    return 0;
}
