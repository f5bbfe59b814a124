// A 4 MiB file (32,768 records) written and read back record by record,
// sequentially and at random: through BdosCall on a live register set
// (Direct), through an 8080 program calling 0005h on the resident image
// (Program), and, for comparison, the same bytes copied by cp. Each
// iteration is one pass over the whole file; items are records.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bdos/bdos.h"
#include "bdos/fcb.h"
#include "bdos/resume.h"
#include "host/drives.h"
#include "host/terminal.h"
#include "machine/image.h"
#include "tests/support/machine.h"

namespace orvell {
namespace {

// At 128 bytes a record this makes 4,194,304 bytes. DirectRandom needs a power of two here, or its
// generator no longer reaches every record.
constexpr uint32_t Records = 32768;
constexpr uint16_t FcbAddress = 0x005C;

class SilentTerminal : public host::Terminal {
public:
    // Answers at once that there is no key, so console polling adds no sleep to the timings.
    int ReadByte(int) override { return -1; }
    void Write(const void*, size_t) override {}
};

// One drive A: in a temporary directory for the whole run.
struct BenchDrive {
    // The drive variable is set before InitDrives, and the drives and the terminal are in place
    // before InstallBdos.
    BenchDrive() {
        char pattern[] = "/tmp/orvell-bench-bdos-XXXXXX";
        dir = mkdtemp(pattern);
        setenv("ORVELL_DRIVE_A", dir.c_str(), 1);
        host::InitDrives();
        host::SetTerminal(&terminal);
        test::MirroredMachine();
        InstallBdos();
    }
    // Runs at process exit, as the object is static. The program is ended before its directory
    // goes, and the terminal is unhooked while the member still exists.
    ~BenchDrive() {
        EndProgram();
        host::SetTerminal(nullptr);
        std::string command = "rm -rf '" + dir + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    }
    std::string dir;
    SilentTerminal terminal;
};

// Built on the first call, so each benchmark calls it before it touches the machine, outside its
// timed loop.
BenchDrive& Drive() {
    static BenchDrive drive;
    return drive;
}

// name11 is the 8-character name and 3-character type, padded with blanks and without a dot:
// SEQ.DAT is "SEQ     DAT". Zeroing the rest selects the default drive and puts the extent and
// current record back to the start of the file.
void SetFcb(const char* name11) {
    uint8_t* f = TheMachine().memory + FcbAddress;
    std::memset(f, 0, fcb::Size);
    std::memcpy(f + 1, name11, 11);
}

// Passes the function number in C and the FCB address in DE, as a CP/M program does, and returns
// A. The callers that check it take anything but 0 as failure.
uint8_t Call(uint8_t function) {
    CpuRegisters live;
    live.C = function;
    live.SetDE(FcbAddress);
    BdosCall(TheMachine(), live);
    return live.A;
}

// Stores the number low byte first in FCB bytes 33 to 35: record 32767 (7FFFh) becomes FF 7F 00.
// These bytes end at 007Fh, just below the record buffer at 0080h.
void SetRandomRecord(uint32_t record) {
    uint8_t* f = TheMachine().memory + FcbAddress;
    f[33] = uint8_t(record);
    f[34] = uint8_t(record >> 8);
    f[35] = uint8_t(record >> 16);
}

// Makes the 4 MiB file once, for the readers and the random writer.
void EnsureFile() {
    static bool made = false;
    if (made) return;
    SetFcb("DATA    DAT");
    Call(22);
    for (uint32_t r = 0; r < Records; ++r) {
        // memset keeps the low byte of r, so record 300 is filled with 44.
        std::memset(TheMachine().memory + 0x80, int(r), 128);
        Call(21);
    }
    Call(16);
    made = true;
}

void Finish(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * Records);
    state.SetBytesProcessed(int64_t(state.iterations()) * Records * 128);
}

void DirectSequentialWrite(benchmark::State& state) {
    Drive();
    std::memset(TheMachine().memory + 0x80, 'w', 128);
    for (auto _ : state) {
        // The calls advance the position held in the FCB, so it is rebuilt for each pass. From the
        // second pass on SEQ.DAT already exists, and make must still return 0.
        SetFcb("SEQ     DAT");
        if (Call(22) != 0) state.SkipWithError("make failed");
        for (uint32_t r = 0; r < Records; ++r)
            if (Call(21) != 0) state.SkipWithError("write failed");
        Call(16);
    }
    Finish(state);
}

void DirectSequentialRead(benchmark::State& state) {
    Drive();
    EnsureFile();
    for (auto _ : state) {
        SetFcb("DATA    DAT");
        if (Call(15) != 0) state.SkipWithError("open failed");
        for (uint32_t r = 0; r < Records; ++r)
            if (Call(20) != 0) state.SkipWithError("read failed");
        Call(16);
    }
    Finish(state);
}

// The function number alone selects reading (33) or writing (34). Writes go over existing records
// of DATA.DAT.
void DirectRandom(benchmark::State& state, uint8_t function) {
    Drive();
    EnsureFile();
    for (auto _ : state) {
        SetFcb("DATA    DAT");
        if (Call(15) != 0) state.SkipWithError("open failed");
        uint32_t record = 0;
        for (uint32_t i = 0; i < Records; ++i) {
            // With an odd increment, a multiplier one above a multiple of 4 and a power of two as
            // modulus, the sequence has full period: 1, 6, 31, 156 and so on, with 0 last. Each
            // pass repeats the same order.
            record = (5 * record + 1) % Records;   // each record once
            SetRandomRecord(record);
            if (Call(function) != 0) state.SkipWithError("random access failed");
        }
        Call(16);
    }
    Finish(state);
}
void DirectRandomWrite(benchmark::State& state) { DirectRandom(state, 34); }
void DirectRandomRead(benchmark::State& state) { DirectRandom(state, 33); }

std::string ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One run of the 8080 program in the given mode, loaded as the loader does.
void RunFileProgram(benchmark::State& state, uint8_t mode, const char* name11) {
    static const std::string program = ReadAll(ORVELL_BDOS_FILE_COM);
    Machine& m = TheMachine();
    std::memcpy(m.memory + 0x0100, program.data(), program.size());
    CopyResidentImage(m);
    // Jumps at 0000h to FF03h (warm boot) and at 0005h to FE00h (BDOS entry).
    const uint8_t zeroPage[] = {0xC3, 0x03, 0xFF, 0, 0, 0xC3, 0x00, 0xFE};
    std::memcpy(m.memory, zeroPage, sizeof zeroPage);
    SetFcb(name11);
    // 0040h tells the program its mode; 0041h is cleared here and read after the run as its
    // failure flag.
    m.memory[0x0040] = mode;
    m.memory[0x0041] = 0;
    // A zero word on top of the stack makes a final RET go to 0000h, the warm-boot jump.
    m.memory[0xFDFE] = m.memory[0xFDFF] = 0;
    m.cpuRegisters.SP = 0xFDFE;
    m.cpuRegisters.PC = 0x0100;
    TheBdos().dmaAddress = 0x0080;
    // A run that ends properly leaves RunProgram by the ResumeTransfer exception; a normal return
    // is the failure.
    try {
        RunProgram();
        state.SkipWithError("the program stopped");
    } catch (const ResumeTransfer&) {
    }
    if (m.memory[0x0041] != 0) state.SkipWithError("a BDOS call failed");
}

void ProgramPass(benchmark::State& state, uint8_t mode) {
    Drive();
    EnsureFile();
    // Loading the program and setting up memory is part of each timed pass. Only mode 0 creates
    // its own file; the others need the one from EnsureFile.
    for (auto _ : state) RunFileProgram(state, mode, mode == 0 ? "SEQ     DAT" : "DATA    DAT");
    Finish(state);
}
void ProgramSequentialWrite(benchmark::State& state) { ProgramPass(state, 0); }
void ProgramSequentialRead(benchmark::State& state) { ProgramPass(state, 1); }
void ProgramRandomWrite(benchmark::State& state) { ProgramPass(state, 2); }
void ProgramRandomRead(benchmark::State& state) { ProgramPass(state, 3); }

// The same 4 MiB copied by cp, as records per second for comparison.
void CpCopy(benchmark::State& state) {
    Drive();
    EnsureFile();
    // Relies on the BDOS having stored the file under its upper-case name. The time includes
    // starting the shell and cp.
    std::string command = "cp -f '" + Drive().dir + "/DATA.DAT' '" + Drive().dir + "/COPY.DAT'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    Finish(state);
}

BENCHMARK(DirectSequentialWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DirectSequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DirectRandomWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DirectRandomRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ProgramSequentialWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ProgramSequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ProgramRandomWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ProgramRandomRead)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time is essential here: the copying happens in a child process, whose CPU time is not
// charged to this one.
BENCHMARK(CpCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvell

BENCHMARK_MAIN();
