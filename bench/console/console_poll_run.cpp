// One run of a computing program with BDOS 11 polls (poll_bench.asm), in
// the process, on a terminal that has no key: the subject of host
// instruction counts under callgrind, with the idle wait on and off.
// Usage: console_poll_run 200|2000 on|off [rounds of 65,536 polls, default 1]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bdos/bdos.h"
#include "bdos/resume.h"
#include "console/console.h"
#include "host/terminal.h"
#include "machine/image.h"
#include "tests/support/machine.h"

namespace {

class NoKeyTerminal : public orvell::host::Terminal {
public:
    int ReadByte(int timeoutMs) override {
        if (timeoutMs > 0) ++waits;
        return -1;
    }
    void Write(const void*, size_t) override {}
    long waits = 0;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace orvell;
    if (argc < 3) {
        std::fprintf(stderr, "usage: console_poll_run 200|2000 on|off [rounds]\n");
        return 2;
    }
    const bool between2000 = std::strcmp(argv[1], "2000") == 0;
    TheConsole().idleWaits = std::strcmp(argv[2], "on") == 0;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 1;
    NoKeyTerminal terminal;
    host::SetTerminal(&terminal);
    Machine& m = test::MirroredMachine();
    InstallBdos();

    std::ifstream in(ORVELL_POLL_BENCH_COM, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string program = bytes.str();
    std::memcpy(m.memory + 0x0100, program.data(), program.size());
    CopyResidentImage(m);
    const uint8_t zeroPage[] = {0xC3, 0x03, 0xFF, 0, 0, 0xC3, 0x00, 0xFE};
    std::memcpy(m.memory, zeroPage, sizeof zeroPage);
    m.memory[0x005D] = between2000 ? '3' : '2';
    m.memory[0x0040] = uint8_t(rounds);   // the program's round count, when not 0
    m.cpuRegisters.SP = 0xFDFE;
    m.cpuRegisters.PC = 0x0100;
    try {
        RunProgram();
        std::fprintf(stderr, "the program stopped\n");
        return 1;
    } catch (const ResumeTransfer&) {
    }
    std::printf("%d x 65,536 polls, %ld idle waits\n", rounds, terminal.waits);
    return 0;
}
