// BDOS dispatch, the end of a program and the break.
#include "bdos/bdos.h"

#include <cstring>

#include "bdos/bios.h"
#include "bdos/fcb.h"
#include "bdos/functions.h"
#include "bdos/resume.h"
#include "console/console.h"
#include "console/prompt.h"
#include "text/settings.h"

namespace orvell {

namespace {

// Constant-initialised, so that the break handler can reach it at any time.
constinit BdosState theBdos;

// The abort itself: the program's end when 8080 code was running, the break
// text, and the transfer to the resume point.
[[noreturn]] void AbandonWork(Machine& m, bool endProgram) {
    BdosState& bdos = TheBdos();
    bdos.abortRequested.store(false);
    if (endProgram) EndProgram(m);
    ConsoleWrite(BreakText, sizeof BreakText - 1);
    throw ResumeTransfer{.endProgramRan = endProgram};
}

// Runs the CPU with run (a run or a single step) after any break waiting
// to abandon the start; a break that asked to end the program abandons it,
// whichever way the machine stopped. A break stop gives onBreakStop.
ProgramStop RunUntilStop(CpuStop (*run)(Machine&), ProgramStop onBreakStop) {
    Machine& m = TheMachine();
    ServiceBreak(m);
    CpuStop stop = run(m);
    if (TheBdos().abortRequested.load()) AbandonWork(m, true);
    return stop == CpuStop::BreakStop ? onBreakStop : ProgramStop::Stopped;
}

}  // namespace

BdosState& TheBdos() { return theBdos; }

void BdosState::Reset() {
    CloseOpenFiles();
    dmaAddress = 0x0080;
    std::memset(lineBuffer, 0, sizeof lineBuffer);
    debugSetting = 0;
    breakSetting = 0;
    lastDriveMap = 0;
    lastCurrentDrive = 0;
    lastFsInfo = host::FsInfo{0, 0, 0, 0};
    abortRequested = false;
}

void ReadBreakSettings() {
    BdosState& bdos = TheBdos();
    bdos.debugSetting = ReadSetting("DEBUG", OnOffTable);
    bdos.breakSetting = ReadSetting("BREAK", OnOffTable);
}

const BdosFunction BdosFunctionTable[BdosFunctionCount] = {
    BdosSystemReset,        // 0
    BdosConsoleInput,       // 1
    BdosConsoleOutput,      // 2
    BdosNoEffect,           // 3 reader input
    BdosNoEffect,           // 4 punch output
    BdosNoEffect,           // 5 list output
    BdosDirectConsoleIo,    // 6
    BdosNoEffect,           // 7 get I/O byte
    BdosNoEffect,           // 8 set I/O byte
    BdosPrintString,        // 9
    BdosReadConsoleBuffer,  // 10
    BdosConsoleStatus,      // 11
    BdosVersionNumber,      // 12
    BdosResetDiskSystem,    // 13
    BdosSelectDisk,         // 14
    BdosOpenFile,           // 15
    BdosCloseFile,          // 16
    BdosSearchFirst,        // 17
    BdosSearchNext,         // 18
    BdosDeleteFile,         // 19
    BdosReadSequential,     // 20
    BdosWriteSequential,    // 21
    BdosMakeFile,           // 22
    BdosRenameFile,         // 23
    BdosLoginVector,        // 24
    BdosCurrentDisk,        // 25
    BdosSetDmaAddress,      // 26
    BdosAllocationVector,   // 27
    BdosNoEffect,           // 28 write protect disk
    BdosReadOnlyVector,     // 29
    BdosSetFileAttributes,  // 30
    BdosDiskParameters,     // 31
    BdosUserCode,           // 32 set/get user code
    BdosReadRandom,         // 33
    BdosWriteRandom,        // 34
    BdosComputeFileSize,    // 35
    BdosSetRandomRecord,    // 36
};

void BdosCall(Machine& m, CpuRegisters& live) {
    // 37 (reset drive) and every number without an entry change nothing.
    if (live.C >= BdosFunctionCount) return;
    BdosFunctionTable[live.C](m, live);
}

void BdosSystemReset(Machine& m, CpuRegisters& live) {
    WarmBoot(m, live);
}

void WarmBoot(Machine& m, CpuRegisters&) {
    WarmBoot(m);
}

void WarmBoot() {
    WarmBoot(TheMachine());
}

void WarmBoot(Machine& m) {
    EndProgram(m);
    // A break that asked to end the program as it was ending anyway. Its
    // second EndProgram finds nothing left to do.
    if (TheBdos().abortRequested.load()) AbandonWork(m, true);
    throw ResumeTransfer{.programEnded = true, .endProgramRan = true};
}

void EndProgram() {
    EndProgram(TheMachine());
}

void EndProgram(Machine& m) {
    TheConsole().keyLookahead = 0;
    TheConsole().endOfTextGiven = false;   // the next program gets its own end of text (/B)
    m.Clear(RunFlag::Running | RunFlag::InTrap);
    CloseOpenFiles();
}

void AbortProgram(Machine& m) {
    EndProgram(m);
    throw ResumeTransfer{.endProgramRan = true};
}

void CheckBreak(Machine& m) {
    if (!m.Test(RunFlag::BreakPending)) return;
    AbandonWork(m, true);
}

void BreakHandler() noexcept {
    Machine& m = TheMachine();
    BdosState& bdos = TheBdos();
    bool alreadyPending = m.TestAndSet(RunFlag::BreakPending);
    if (m.Test(RunFlag::Running)) {
        if (bdos.debugSetting.load() != 0) {
            RequestBreakStop();   // the debugger takes over at the next instruction
        } else if (bdos.breakSetting.load() != 0 || alreadyPending) {
            // BREAK ON, or a second Ctrl-C that the program has not taken
            // the first one: a runaway program can always be stopped.
            bdos.abortRequested.store(true);
            RequestBreakStop();
        }
        return;
    }
    bdos.abortRequested.store(true);
}

void ServiceBreak() {
    ServiceBreak(TheMachine());
}

void ServiceBreak(Machine& m) {
    if (!TheBdos().abortRequested.load()) return;
    AbandonWork(m, m.Test(RunFlag::Running));
}

bool BreakDuringWait() {
    Machine& m = TheMachine();
    ServiceBreak(m);
    // Not abandoned: with BREAK and DEBUG OFF the break is the waiting program's.
    return m.Test(RunFlag::Running) && m.Test(RunFlag::BreakPending) && TheBdos().debugSetting.load() == 0;
}

ProgramStop RunProgram() {
    return RunUntilStop(RunCpu, ProgramStop::DebugBreak);
}

ProgramStop StepProgram() {
    return RunUntilStop(StepCpu, ProgramStop::Stepped);
}

void InstallBdos() {
    Machine& m = TheMachine();
    m.SetTrapHandler(trap::Bdos, BdosCall);
    m.SetTrapHandler(trap::Extension, ExtensionCall);
    m.SetTrapHandler(trap::Boot, WarmBoot);
    m.SetTrapHandler(trap::WarmBoot, WarmBoot);
    m.SetTrapHandler(trap::ConsoleStatus, BiosConsoleStatus);
    m.SetTrapHandler(trap::ConsoleInput, BiosConsoleInput);
    m.SetTrapHandler(trap::ConsoleOutput, BiosConsoleOutput);
    m.SetTrapHandler(trap::ListOutput, BiosNoOperation);
    m.SetTrapHandler(trap::PunchOutput, BiosNoOperation);
    m.SetTrapHandler(trap::ReaderInput, BiosNoOperation);
    m.SetTrapHandler(trap::Other, BadTrap);
    SetBreakDuringWaitHook(BreakDuringWait);
}

}  // namespace orvell
