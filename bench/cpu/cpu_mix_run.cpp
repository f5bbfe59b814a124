// Runs a mix once for a given number of rounds: the subject of the host
// instruction count (host_instructions.sh runs it under callgrind). The mode
// after the rounds picks the mix and the processor: "8080" the 8080 mix,
// "interp" the interpreter-shaped 8080 mix, "z80" the Z80 mix in Z80 mode,
// "z80-8080" the 8080 mix in Z80 mode (what the Z80 interpreter costs on
// 8080 code, which most programs run in Z80 mode still are).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/cpu/cpu_bench.h"
#include "tests/support/machine.h"

namespace {

struct MixMode {
    const char* name;
    const char* program;
    orvell::CpuMode cpu;
    uint64_t perRound;
};

constexpr MixMode kModes[] = {
    {"8080", ORVELL_CPU_MIX, orvell::CpuMode::I8080, orvell::bench::kMixPerRound},
    {"interp", ORVELL_INTERP_MIX, orvell::CpuMode::I8080, orvell::bench::kInterpMixPerRound},
    {"z80", ORVELL_Z80_MIX, orvell::CpuMode::Z80, orvell::bench::kZ80MixPerRound},
    {"z80-8080", ORVELL_CPU_MIX, orvell::CpuMode::Z80, orvell::bench::kMixPerRound},
};

}  // namespace

int main(int argc, char** argv) {
    using namespace orvell;
    using namespace orvell::bench;
    const long rounds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
    const std::string name = argc > 2 ? argv[2] : "8080";
    if (rounds < 1 || rounds > 0xFFFF) {
        std::fprintf(stderr, "rounds: 1 to 65535\n");
        return 2;
    }
    const MixMode* mode = nullptr;
    for (const MixMode& candidate : kModes)
        if (name == candidate.name) mode = &candidate;
    if (mode == nullptr) {
        std::fprintf(stderr, "mode: 8080, interp, z80 or z80-8080\n");
        return 2;
    }
    Machine& m = test::MirroredMachine();
    m.cpuMode = mode->cpu;
    LoadMix(m, ReadBytes(mode->program), uint16_t(rounds));
    RunMix(m);
    std::printf("%llu emulated instructions\n", (unsigned long long)(mode->perRound * rounds + kMixFixed));
    return 0;
}
