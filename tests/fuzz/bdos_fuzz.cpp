// The BDOS dispatcher on random calls: random function numbers, registers
// and memory (Fcbs and record buffers anywhere, near 0xFFFF too), on two
// temporary drives. After every call each handle in the open-file list is
// a host file that is open; at the end of each input the program's end
// leaves no host file open, and nothing outside the drives exists anew or
// changed.
//
// Input: a byte whose bit 0 asks for a random memory image (the other bits
// and the next two bytes seed it), then operations, each a byte k and:
//   k % 4 = 0, 1: a call: C, then DE (low byte first), then A
//   k % 4 = 2:    a poke: address, a count n (at most 64), n bytes
//   k % 4 = 3:    keys: a count n (at most 16), n bytes for the terminal
#include <cstring>

#include "bdos/bdos.h"
#include "bdos/fcb.h"
#include "bdos/resume.h"
#include "console/console.h"
#include "host/filesystem.h"
#include "machine/image.h"
#include "tests/fuzz/fuzz_drives.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_terminal.h"
#include "tests/support/machine.h"

using namespace orvell;
using orvell::fuzz::FuzzInput;

namespace {

constexpr int MaxOperations = 96;

fuzz::FuzzDrives* drives = nullptr;
fuzz::FuzzTerminal terminal;

// The machine, BDOS and console of a process that has just started, the
// BDOS wired to the traps (as the BDOS unit tests set up), then the memory
// image of the input with the resident image on top.
void ResetMachine(FuzzInput& in) {
    Machine& m = TheMachine();
    m.Reset();
    TheBdos().Reset();
    TheConsole().Reset();
    InstallBdos();
    terminal.Clear();
    uint8_t kind = in.Byte();
    uint32_t seed = uint32_t(kind) | uint32_t(in.Word()) << 8;
    if (kind & 1) fuzz::FillRandom(m.memory, MemorySize, seed);
    CopyResidentImage(m);
}

void CheckOpenFileList() {
    int count = 0;
    for (OpenFileRecord* r = TheBdos().openFileList; r != nullptr; r = r->next) {
        FUZZ_CHECK(host::IsOpen(r->handle));
        FUZZ_CHECK(++count <= host::MaxOpenFiles);
    }
}

void CheckNothingLeftOpen() {
    FUZZ_CHECK(TheBdos().openFileList == nullptr);
    for (const host::HostFile& f : host::TheOpenFiles().files) FUZZ_CHECK(!f.inUse);
}

// One BDOS call as a program makes it; false when the program ended (warm
// boot) or waited for a key after the end of the script.
bool Call(uint8_t c, uint16_t de, uint8_t a) {
    Machine& m = TheMachine();
    CpuRegisters live;
    live.A = a;
    live.F = 0x02;
    live.B = 0x3C;
    live.C = c;
    live.SetDE(de);
    live.SetHL(0xA596);
    live.SP = 0xFDFC;
    live.PC = BdosEntry;
    m.Set(RunFlag::Running);
    try {
        BdosCall(m, live);
    } catch (const ResumeTransfer&) {
        return false;   // function 0: the program ended, its files are closed
    } catch (const fuzz::ScriptEnded&) {
        EndProgram();
        return false;
    }
    m.Clear(RunFlag::Running);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    drives = new fuzz::FuzzDrives;
    host::SetTerminal(&terminal);
    test::MirroredMachine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    drives->Refill();
    if (host::InitDrives() != host::err::None) fuzz::Fail("InitDrives");
    ResetMachine(in);

    for (int op = 0; op < MaxOperations && !in.Empty(); ++op) {
        uint8_t k = in.Byte();
        switch (k % 4) {
        case 0:
        case 1: {
            uint8_t c = in.Byte();
            uint16_t de = in.Word();
            uint8_t a = in.Byte();
            bool goesOn = Call(c, de, a);
            CheckOpenFileList();
            if (!goesOn) {
                CheckNothingLeftOpen();
                op = MaxOperations;
            }
            break;
        }
        case 2: {
            uint16_t address = in.Word();
            std::string bytes = in.Counted(64);
            for (char b : bytes) TheMachine().memory[address++] = uint8_t(b);
            break;
        }
        default:
            terminal.Type(in.Counted(16));
            break;
        }
    }
    EndProgram();
    CheckNothingLeftOpen();
    FUZZ_CHECK(!TheMachine().Test(RunFlag::Running | RunFlag::InTrap));
    if (!drives->OutsideUnchanged()) fuzz::Fail("something outside the drives was made or changed");
    return 0;
}
