// The BDOS: the function dispatch of CALL 0005h, the end of a program, the
// break (Ctrl-C), and the state that the BDOS keeps between calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/drives.h"
#include "host/files.h"
#include "console/console_idle.h"
#include "machine/cpu.h"

namespace orvell {

struct OpenFileRecord;   // bdos/fcb.h

// Everything the BDOS keeps for the life of the process.
struct BdosState {
    uint16_t dmaAddress = 0x0080;             // DmaAddress: the 128-byte record buffer
    OpenFileRecord* openFileList = nullptr;   // OpenFileList, newest first
    // Host files beyond 32 MiB the running program was told about.
    std::vector<std::string> largeFilesShown;

    // Function 10's own line buffer; its last line is the recall template.
    char lineBuffer[256] = {};

    // Settings, read by ReadBreakSettings before each program start (1 =
    // ON). The break handler reads them, so they are atomic.
    std::atomic<uint16_t> debugSetting{0};    // DebugSetting
    std::atomic<uint16_t> breakSetting{0};    // BreakSetting


    // Last successful host queries (functions 24, 25 and 31).
    uint32_t lastDriveMap = 0;
    uint8_t lastCurrentDrive = 0;             // 0 = A
    host::FsInfo lastFsInfo{0, 0, 0, 0};

    // Set by BreakHandler when the work in progress is to be abandoned;
    // ServiceBreak acts on it at the next safe point.
    std::atomic<bool> abortRequested{false};

    // The program's return code (function 108), 0 at each program start.
    uint16_t programReturnCode = 0;

    // The state of a process that has just started; the files still on
    // OpenFileList are closed and released first.
    void Reset();
};
BdosState& TheBdos();

// What the running program has done, for the console's idle rule: its
// status polls (BDOS 6 and 11, the BIOS status entry) pass it.
inline ProgramWork ProgramWorkOf(const Machine& m) { return {m.transferCount, m.instructionCount, m.trapCount}; }

// ---- dispatch ------------------------------------------------------------

constexpr int BdosFunctionCount = 41;       // functions 0 .. 40
using BdosFunction = void (*)(Machine& m, CpuRegisters& live);

// Where a function leaves its result before the dispatcher passes it on in
// HL, A and B as CP/M 2.2 does.
enum class BdosResult : uint8_t {
    None,   // no result: HL = 0
    Byte,   // in A: HL = 00xx
    Word,   // in HL
};

// One BDOS function: its handler, where it leaves its result, its short
// name in the call log ("OPEN") and whether DE addresses an Fcb.
struct BdosFunctionEntry {
    BdosFunction function;
    BdosResult result;
    const char* name;
    bool fcb = false;
};
extern const BdosFunctionEntry BdosFunctionTable[BdosFunctionCount];

// Functions past the table's end, by number (those of the later CP/M
// versions that ORVELL has).
struct LaterBdosFunction {
    uint8_t number;
    BdosFunctionEntry entry;
};
constexpr int LaterBdosFunctionCount = 1;
extern const LaterBdosFunction LaterBdosFunctionTable[LaterBdosFunctionCount];

// The entry of function c, nullptr for a number without one.
const BdosFunctionEntry* FindBdosFunction(uint8_t c);

// Trap 0: runs function C on the live registers, then leaves its result in
// HL with A = L and B = H (HL = 0 for a function without a result, 37 to 39
// and every number from 41 on without an entry included).
void BdosCall(Machine& m, CpuRegisters& live);

// ---- the end of a program ----------------------------------------------------

// Function 0 and the BIOS BOOT/WBOOT traps: EndProgram, then the transfer to
// the resume point (throws ResumeTransfer). Never returns.
[[noreturn]] void WarmBoot(Machine& m, CpuRegisters& live);
[[noreturn]] void WarmBoot(Machine& m);
[[noreturn]] void WarmBoot();   // on TheMachine()

// Clears KeyLookahead (and the console's end of text given), Running and
// InTrap, closes and releases every OpenFileList record (newest first). The
// transfer that follows says that the program ended
// (ResumeTransfer::endProgramRan), so that the resume point forgets the
// debugger's temporary breakpoints.
void EndProgram(Machine& m);
void EndProgram();   // on TheMachine()

// Ends the program for a call it cannot go on after (a select of a drive
// that is not mapped), once the caller has shown why: EndProgram, then the
// transfer to the resume point, as after a break but without its text.
[[noreturn]] void AbortProgram(Machine& m);

// ---- the break -----------------------------------------------------------------

// The break text.
inline constexpr char BreakText[] = "^C\r\n";

// Called first by the console functions 1, 2, 6, 9, 10, 11: returns when no
// break is pending; otherwise ends the program, writes "^C\r\n" and throws
// ResumeTransfer.
void CheckBreak(Machine& m);

// The SIGINT handler (host::InstallBreakHandler). Async-signal-safe, never
// throws. Sets BreakPending; then:
//  - 8080 code running, DebugSetting ON: RequestBreakStop(); RunProgram
//    returns ProgramStop::DebugBreak at the next instruction boundary.
//  - running, BreakSetting ON, or OFF with a break already pending (a second
//    Ctrl-C the program has not taken the first): abort requested and
//    RequestBreakStop().
//  - running, BreakSetting OFF, no break pending before: nothing more (the
//    break stays pending).
//  - no 8080 code running: abort requested.
void BreakHandler() noexcept;

// DEBUG and BREAK into DebugSetting and BreakSetting (the loader calls it
// before every program start; the break handler cannot read the environment).
void ReadBreakSettings();

// A safe point: when an abort is requested, clears the request, runs
// EndProgram if 8080 code was running, writes "^C\r\n" and throws
// ResumeTransfer (which closes the command processor's held files on its way).
// Otherwise returns at once. Called by the console's wait hook, by
// RunProgram after a break stop, and by the loops of long commands; the
// form with the machine for code that has it in hand.
void ServiceBreak();
void ServiceBreak(Machine& m);

// The console's break-during-wait hook: ServiceBreak, then whether the break
// is the waiting program's to take (8080 code running, BREAK and DEBUG OFF):
// the BIOS console input then returns Ctrl-C at once, BDOS functions 1 and 10
// end the program at once.
bool BreakDuringWait();

// Why RunProgram returned.
enum class ProgramStop {
    Stopped,      // a stop opcode (HLT, IN, OUT, Z80-only, a breakpoint); PC on it
    DebugBreak,   // a break with DebugSetting ON; PC = the next instruction
    Stepped,      // StepProgram ran its instruction; PC = the next instruction
    CallStop,     // before a system call (bdos/call_watch.h); PC = the call's trap
};

// Runs the machine as CpuRegisters and MachineMemory stand (the loader, RUN
// and the debugger prepare them) until it stops. Every end of the program
// (function 0, warm boot, a break that ends it) leaves by ResumeTransfer;
// only a stop of the machine returns, with the registers in CpuRegisters.
// The debugger takes a DebugBreak as a stop at its temporary breakpoint 0.
ProgramStop RunProgram();

// RunProgram for exactly one instruction (StepCpu): Stepped after it, or
// Stopped for a stop opcode, which has not run. A break during the
// instruction (in a trap) leaves BreakPending for the caller to see.
ProgramStop StepProgram();

// Start-up wiring: fills the machine's trap table (BdosCall, WarmBoot, the
// BIOS services of bdos/bios.h and BadTrap for the numbers above 9) and
// makes BreakDuringWait the console's break-during-wait hook. (BreakHandler
// itself is installed with host::InstallBreakHandler.)
void InstallBdos();

}  // namespace orvell
