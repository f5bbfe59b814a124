// Programs that compute between their console status polls, as an
// interpreter checking for Ctrl-C between statements does: about 200 and
// about 2,000 8080 instructions per BDOS 11 poll, run in the process with
// the idle wait of polling programs on and off. The terminal finds no key
// and, as a real one, sleeps for a poll's timeout; the two runs must take
// the same time (idle_waits stays 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bdos/bdos.h"
#include "bdos/resume.h"
#include "console/console.h"
#include "console/program_console.h"
#include "host/terminal.h"
#include "machine/image.h"
#include "tests/support/machine.h"

namespace orvell {
namespace {

class IdleTerminal : public host::Terminal {
public:
    int ReadByte(int timeoutMs) override {
        if (timeoutMs > 0) {
            ++waits;
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        }
        return -1;
    }
    void Write(const void*, size_t) override {}
    int64_t waits = 0;
};

IdleTerminal& Terminal() {
    static IdleTerminal terminal;
    static bool installed = false;
    if (!installed) {
        host::SetTerminal(&terminal);
        test::MirroredMachine();
        InstallBdos();
        installed = true;
    }
    return terminal;
}

std::string ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// args: instructions between polls (200 or 2,000), idle wait on (1) or off (0).
void BM_ComputingBetweenPolls(benchmark::State& state) {
    static const std::string program = ReadAll(ORVELL_POLL_BENCH_COM);
    IdleTerminal& terminal = Terminal();
    const bool between2000 = state.range(0) == 2000;
    TheConsole().idleWaits = state.range(1) != 0;
    terminal.waits = 0;
    Machine& m = TheMachine();
    for (auto _ : state) {
        std::memcpy(m.memory + 0x0100, program.data(), program.size());
        CopyResidentImage(m);
        const uint8_t zeroPage[] = {0xC3, 0x03, 0xFF, 0, 0, 0xC3, 0x00, 0xFE};
        std::memcpy(m.memory, zeroPage, sizeof zeroPage);
        m.memory[0x005D] = between2000 ? '3' : '2';
        m.memory[0x0040] = 0;
        m.memory[0xFDFE] = m.memory[0xFDFF] = 0;
        m.cpuRegisters.SP = 0xFDFE;
        m.cpuRegisters.PC = 0x0100;
        try {
            RunProgram();
            state.SkipWithError("the program stopped");
        } catch (const ResumeTransfer&) {
        }
    }
    const double polls = between2000 ? 8.0 * 65536 : 76.0 * 65536;
    state.counters["polls"] = benchmark::Counter(polls * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["idle_waits"] = double(terminal.waits);
    TheConsole().idleWaits = true;
}
BENCHMARK(BM_ComputingBetweenPolls)
    ->ArgsProduct({{200, 2000}, {0, 1}})
    ->ArgNames({"instructions", "idle_wait"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The program's output as BDOS function 2 and the BIOS write it, one byte
// per call, with the screen translation and the display bookkeeping of
// TERMINAL (0 ANSI, 1 ADM3A, 3 VT100): a line of text with a cursor
// address in front (ADM-3A or VT100 form).
void BM_ProgramWriteByByte(benchmark::State& state) {
    Terminal();
    const auto type = static_cast<ScreenType>(state.range(0));
    const std::string line = std::string(type == ScreenType::Adm3a ? "\x1b=%*" : "\x1b[6;11H") +
                             "Zeile mit vierzig Zeichen Text darin ...\r\n";
    SetProgramConsole(type, KeyMap::Pc);
    for (auto _ : state) {
        for (char c : line) ProgramWrite(&c, 1);
    }
    EndProgramScreen();
    SetProgramConsole(ScreenType::Ansi, KeyMap::Pc);
    state.counters["bytes"] =
        benchmark::Counter(double(line.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProgramWriteByByte)->Arg(0)->Arg(1)->Arg(3)->ArgName("terminal");

}  // namespace
}  // namespace orvell

BENCHMARK_MAIN();
