// Helpers shared by the interpreter benchmarks.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "machine/cpu.h"

namespace orvell {

// Defined only in the counting build of the interpreter (cpu_count).
uint64_t CountedInstructions();
uint64_t CountedOpcode(uint8_t op);
uint64_t CountedZ80Instructions();

namespace bench {

// cpu_mix.asm: 989 instructions per round, 5 outside the rounds.
constexpr uint64_t kMixPerRound = 989;
constexpr uint64_t kMixFixed = 5;
constexpr uint16_t kMixCountAddress = 0x0103;
constexpr uint16_t kMixDoneAddress = 0x0105;

// interp_mix.asm: 8128 instructions per round, 5 outside the rounds; the
// same count and done addresses.
constexpr uint64_t kInterpMixPerRound = 8128;

// z80_mix.asm: 557 instructions per round (an LDIR iteration counts as
// one), 5 outside the rounds; the same count and done addresses.
constexpr uint64_t kZ80MixPerRound = 557;

// 8080EXM's whole run, as its documentation gives it.
constexpr uint64_t k8080ExmInstructions = 2'919'056'520ull;
// The whole runs of ZEXDOC and ZEXALL up to the warm boot, as the counting
// build counts them (an iteration of a repeating block instruction counts as
// one).
constexpr uint64_t kZexdocInstructions = 5'764'169'883ull;
constexpr uint64_t kZexallInstructions = 5'764'169'883ull;

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void LoadMix(Machine& m, const std::string& program, uint16_t rounds) {
    std::memcpy(m.memory + 0x0100, program.data(), program.size());
    m.memory[kMixCountAddress] = uint8_t(rounds);
    m.memory[kMixCountAddress + 1] = uint8_t(rounds >> 8);
    m.cpuRegisters = CpuRegisters{};
    m.cpuRegisters.PC = 0x0100;
}

// Runs the loaded mix; throws unless it ends at its HLT.
inline void RunMix(Machine& m) {
    if (RunCpu(m) != CpuStop::Stopped || m.cpuRegisters.PC != kMixDoneAddress)
        throw std::runtime_error("the mix did not end at its HLT");
}

}  // namespace bench
}  // namespace orvell
