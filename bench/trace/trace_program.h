// The call log benchmark's program (trace_bench.asm) run in the process,
// with the log off (TRACE unset: the plain trap handlers) or on (a log in a
// temporary file, written as at any program start).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bdos/bdos.h"
#include "bdos/call_watch.h"
#include "console/console.h"
#include "host/drives.h"
#include "host/terminal.h"
#include "tests/support/machine.h"
#include "machine/image.h"
#include "bdos/resume.h"

namespace orvell::bench {

constexpr uint32_t CallsPerRun = 32768;

class SilentTerminal : public host::Terminal {
public:
    int ReadByte(int) override { return -1; }
    void Write(const void*, size_t) override {}
};

// Drive A: in a temporary directory with the one-record file that function
// 33 reads; the log beside it.
struct TraceBench {
    TraceBench() {
        char pattern[] = "/tmp/orvell-bench-trace-XXXXXX";
        dir = mkdtemp(pattern);
        setenv("ORVELL_DRIVE_A", dir.c_str(), 1);
        std::ofstream(dir + "/DATA.DAT", std::ios::binary) << std::string(128, 'd');
        log = dir + "/calls.log";
        host::InitDrives();
        host::SetTerminal(&terminal);
        test::MirroredMachine();
        InstallBdos();
        std::ifstream in(ORVELL_TRACE_BENCH_COM, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        program = bytes.str();
    }
    ~TraceBench() {
        EndProgram();
        unsetenv(TraceVariable);
        host::SetTerminal(nullptr);
        std::remove(log.c_str());
        std::remove((dir + "/DATA.DAT").c_str());
        rmdir(dir.c_str());
    }

    // One run of the program calling function; false when it did not end
    // as it should.
    bool Run(uint8_t function, bool logged) {
        Machine& m = TheMachine();
        std::memcpy(m.memory + 0x0100, program.data(), program.size());
        CopyResidentImage(m);
        const uint8_t zeroPage[] = {0xC3, 0x03, 0xFF, 0, 0, 0xC3, 0x00, 0xFE};
        std::memcpy(m.memory, zeroPage, sizeof zeroPage);
        std::memset(m.memory + 0x005C, 0, 36);
        std::memcpy(m.memory + 0x005D, "DATA    DAT", 11);
        m.memory[0x0040] = function;
        m.memory[0xFDFE] = m.memory[0xFDFF] = 0;
        m.cpuRegisters.SP = 0xFDFE;
        m.cpuRegisters.PC = 0x0100;
        TheBdos().dmaAddress = 0x0080;
        // Each logged run starts a new file, as large as one run makes it.
        std::remove(log.c_str());
        if (logged)
            setenv(TraceVariable, log.c_str(), 1);
        else
            unsetenv(TraceVariable);
        BeginCallWatch("TRACE.COM");
        try {
            RunProgram();
            return false;   // stopped
        } catch (const ResumeTransfer&) {
            return true;
        }
    }

    std::string dir, log, program;
    SilentTerminal terminal;
};

}  // namespace orvell::bench
