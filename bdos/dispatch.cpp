// BDOS dispatch, the end of a program and the break.
#include "bdos/bdos.h"

#include "bdos/fcb.h"
#include "bdos/functions.h"
#include "console/console.h"
#include "machine/image.h"
#include "machine/resume.h"

namespace orvell {

namespace {

// Constant-initialised, so that the break handler can reach it at any time.
constinit BdosState theBdos;

// The abort itself: the program's end when 8080 code was running, the
// debugger's step count, the command processor's file slots, the break
// text, and the transfer to the resume point.
[[noreturn]] void AbandonWork(bool endProgram) {
    BdosState& bdos = TheBdos();
    bdos.abortRequested.store(false);
    if (endProgram) EndProgram();
    if (bdos.debugger.clearStepCount) bdos.debugger.clearStepCount();
    for (host::Handle* slot : {&bdos.fileSlot1, &bdos.fileSlot2}) {
        if (*slot != 0) {
            host::Close(*slot);
            *slot = 0;
        }
    }
    ConsoleWrite(BreakText, sizeof BreakText - 1);
    throw ResumeTransfer{};
}

}  // namespace

BdosState& TheBdos() { return theBdos; }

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

void WarmBoot(Machine&, CpuRegisters&) {
    WarmBoot();
}

void WarmBoot() {
    EndProgram();
    // A break that asked to end the program as it was ending anyway.
    if (TheBdos().abortRequested.load()) AbandonWork(false);
    throw ResumeTransfer{.programEnded = true};
}

void EndProgram() {
    Machine& m = TheMachine();
    BdosState& bdos = TheBdos();
    TheConsole().keyLookahead = 0;
    TheConsole().endOfTextGiven = false;   // the next program gets its own end of text (/B)
    m.Clear(RunFlag::Running | RunFlag::InTrap);
    if (bdos.debugger.forgetTemporaryBreakpoints) bdos.debugger.forgetTemporaryBreakpoints();
    while (OpenFileRecord* record = bdos.openFileList) {
        bdos.openFileList = record->next;
        host::Close(record->handle);
        delete record;
    }
}

void CheckBreak() {
    if (!TheMachine().Test(RunFlag::BreakPending)) return;
    AbandonWork(true);
}

void BreakHandler() noexcept {
    Machine& m = TheMachine();
    BdosState& bdos = TheBdos();
    m.Set(RunFlag::BreakPending);
    if (m.Test(RunFlag::Running)) {
        if (bdos.debugSetting.load() != 0) {
            RequestBreakStop();   // the debugger takes over at the next instruction
        } else if (bdos.breakSetting.load() != 0) {
            bdos.abortRequested.store(true);
            RequestBreakStop();
        }
        return;
    }
    bdos.abortRequested.store(true);
}

void ServiceBreak() {
    if (!TheBdos().abortRequested.load()) return;
    AbandonWork(TheMachine().Test(RunFlag::Running));
}

ProgramStop RunProgram() {
    ServiceBreak();   // a break that came before the start abandons the start
    Machine& m = TheMachine();
    CpuStop stop = RunCpu(m);
    // A break that asked to end the program, whichever way the machine stopped.
    if (TheBdos().abortRequested.load()) AbandonWork(true);
    if (stop == CpuStop::BreakStop) {
        if (TheBdos().debugger.breakStop) TheBdos().debugger.breakStop(m.cpuRegisters.PC);
        return ProgramStop::DebugBreak;
    }
    return ProgramStop::Stopped;
}

void InstallBdos() {
    SetSystemServices(BdosCall, WarmBoot);
    InstallTrapGateway();
    SetBreakDuringWaitHook(ServiceBreak);
}

}  // namespace orvell
