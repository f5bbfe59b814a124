// A minimal CP/M frame for CPU exercisers: the program at 0x0100, the BDOS
// entry at 0x0005 leading to ED ED 00 / RET at 0xFE00, the warm-boot jump at
// 0x0000 leading to ED ED 03, which ends the run. The trap handler serves BDOS
// functions 2 and 9 into a string. Used by the tests and the benchmarks
// (it needs nothing but the machine).
#pragma once

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "bdos/resume.h"
#include "machine/cpu.h"
#include "tests/support/machine.h"

namespace orvell::test {

struct ExerciserResult {
    bool ended = false;       // the program jumped to 0x0000
    std::string output;       // the bytes written through BDOS functions 2 and 9
    std::string unexpected;   // calls the frame does not serve
};

namespace exerciser_detail {
inline ExerciserResult* gResult = nullptr;

// Ends the run at a call the frame does not serve, or at runaway output.
struct Abort {};
inline void Unexpected(Machine& m, const std::string& what) {
    gResult->unexpected = what;
    m.Clear(RunFlag::Running);
    throw Abort{};
}

inline void Trap(Machine& m, CpuRegisters& live) {
    uint8_t n = m.memory[uint16_t(live.PC + 2)];
    if (n == 3) {
        m.Clear(RunFlag::Running);
        throw ResumeTransfer{};
    }
    if (n != 0) Unexpected(m, "trap " + std::to_string(n));
    if (gResult->output.size() > 1000000) Unexpected(m, "runaway output");
    switch (live.C) {
    case 2:
        gResult->output += char(live.E);
        break;
    case 9: {
        uint16_t a = live.DE();
        for (int i = 0; i < 0x10000 && m.memory[a] != '$'; ++i, ++a) gResult->output += char(m.memory[a]);
        break;
    }
    default:
        Unexpected(m, "BDOS function " + std::to_string(live.C));
    }
}
}  // namespace exerciser_detail

// Runs comFile in mode; the machine's mode before is restored afterwards.
inline ExerciserResult RunExerciser(const std::string& comFile, CpuMode mode = CpuMode::I8080,
                                    Machine& m = MirroredMachine()) {
    ExerciserResult result;
    std::ifstream in(comFile, std::ios::binary);
    std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        result.unexpected = "cannot read " + comFile;
        return result;
    }
    if (program.empty() || program.size() > 0xFD00) {
        result.unexpected = "bad program file " + comFile;
        return result;
    }

    std::memset(m.memory, 0, MemorySize);
    std::memcpy(m.memory + 0x0100, program.data(), program.size());
    const uint8_t zeroPage[] = {0xC3, 0x03, 0xFF, 0x00, 0x00, 0xC3, 0x00, 0xFE};   // JMP 0FF03h, JMP 0FE00h
    std::memcpy(m.memory, zeroPage, sizeof zeroPage);
    const uint8_t bdos[] = {0xED, 0xED, 0x00, 0xC9};
    std::memcpy(m.memory + 0xFE00, bdos, sizeof bdos);
    const uint8_t warmBoot[] = {0xED, 0xED, 0x03};
    std::memcpy(m.memory + 0xFF03, warmBoot, sizeof warmBoot);
    m.memory[0x0080] = 0;   // empty command tail

    m.cpuRegisters = CpuRegisters{};
    m.cpuRegisters.PC = 0x0100;
    m.cpuRegisters.SP = 0xFDFE;   // the word there, 0x0000, is the return address

    exerciser_detail::gResult = &result;
    TheMachine().trapTable.fill(exerciser_detail::Trap);
    const CpuMode modeBefore = m.cpuMode;
    m.cpuMode = mode;
    try {
        RunCpu(m);
    } catch (const ResumeTransfer&) {
        result.ended = true;
    } catch (const exerciser_detail::Abort&) {
    }
    m.cpuMode = modeBefore;
    TheMachine().trapTable.fill(nullptr);
    exerciser_detail::gResult = nullptr;
    return result;
}

}  // namespace orvell::test
