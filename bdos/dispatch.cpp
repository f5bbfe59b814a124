// BDOS dispatch, the end of a program and the break.
#include "bdos/bdos.h"

#include <cstring>

#include "bdos/batch_answers.h"
#include "bdos/bios.h"
#include "bdos/call_watch.h"
#include "bdos/devices.h"
#include "bdos/fcb.h"
#include "bdos/functions.h"
#include "bdos/resume.h"
#include "bdos/stop_rules.h"
#include "console/console.h"
#include "console/program_console.h"
#include "console/prompt.h"
#include "text/settings.h"

namespace orvell {

namespace {

// Constant-initialised, so that the break handler can reach it at any time.
constinit BdosState gBdos;

// The abort itself: the program's end when 8080 code was running, the break
// text, and the transfer to the resume point.
[[noreturn]] void AbandonWork(Machine& m, bool endProgram) {
    BdosState& bdos = TheBdos();
    bdos.abortRequested.store(false);
    if (endProgram) EndProgram(m);
    ConsoleWrite(BreakText, sizeof BreakText - 1);
    throw ResumeTransfer{.endProgramRan = endProgram};
}

// Z80 mode: after a port instruction that the stop rules carried out, the
// run goes on in single steps for this many instructions before it starts
// the interpreter again. A program that polls a port meets the next port
// instruction soon, and a single step costs little to start, where the Z80
// interpreter's start prepares its whole dispatch table.
constexpr int PortBurstSteps = 4096;

// Runs the CPU with run (a run or a single step) after any break waiting
// to abandon the start; a break that asked to end the program abandons it,
// whichever way the machine stopped. A break stop gives onBreakStop. A stop
// that the stop rules carry out (PORTS, CPU=AUTO) does not end the run: a
// single step then counts as done, a run goes on.
ProgramStop RunUntilStop(CpuStop (*run)(Machine&), ProgramStop onBreakStop) {
    Machine& m = TheMachine();
    ServiceBreak(m);
    BdosState& bdos = TheBdos();
    const bool step = run == StepCpu;
    const bool pendingBefore = m.Test(RunFlag::BreakPending);
    int steps = 0;   // single steps left of a burst after a port instruction
    PrepareCallResume(m);
    for (;;) {
        const bool stepping = steps > 0;
        const CpuStop stop = (stepping ? StepCpu : run)(m);
        // Between two runs the program counts as running, so that a break
        // meanwhile is taken as one during the program.
        m.Set(RunFlag::Running);
        auto leave = [&m](ProgramStop result) {
            FlushDevices();   // the printout so far, also when the machine stops
            m.Clear(RunFlag::Running);
            return result;
        };
        if (bdos.abortRequested.load()) AbandonWork(m, true);
        // A stop before a watched BDOS or BIOS call (BF, Ctrl-C at a key wait).
        if (stop == CpuStop::BreakStop && TakeCallStop(m)) return leave(ProgramStop::CallStop);
        // A break with DEBUG ON asks the interpreter for a stop, which no
        // interpreter was running to make between two runs or in a step.
        const bool broke = !pendingBefore && m.Test(RunFlag::BreakPending) && bdos.debugSetting.load() != 0;
        if (stop == CpuStop::BreakStop) {
            if (!stepping) return leave(onBreakStop);
            if (broke) return leave(onBreakStop);
            --steps;
            continue;
        }
        const StopOutcome outcome = CarryOutStop(m, TheStopRules(), step);
        if (outcome == StopOutcome::NotMine) return leave(ProgramStop::Stopped);
        if (broke || (step && outcome == StopOutcome::Executed)) return leave(onBreakStop);
        if (!step && outcome == StopOutcome::Executed && m.cpuMode == CpuMode::Z80) steps = PortBurstSteps;
    }
}

}  // namespace

BdosState& TheBdos() { return gBdos; }

void BdosState::Reset() {
    CloseOpenFiles();
    dmaAddress = 0x0080;
    std::memset(lineBuffer, 0, sizeof lineBuffer);
    debugSetting = 0;
    breakSetting = 0;
    lastDriveMap = 0;
    lastCurrentDrive = 0;
    lastFsInfo = host::FsInfo{0, 0, 0, 0};
    programReturnCode = 0;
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
    BdosReaderInput,        // 3
    BdosPunchOutput,        // 4
    BdosListOutput,         // 5
    BdosDirectConsoleIo,    // 6
    BdosGetIoByte,          // 7
    BdosSetIoByte,          // 8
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
    BdosNoEffect,           // 37 reset drive
    BdosNoEffect,           // 38 (MP/M access drive)
    BdosNoEffect,           // 39 (MP/M free drive)
    BdosWriteRandomZeroFill, // 40
};

namespace {
// None, a byte in A, a word in HL.
constexpr BdosResult N = BdosResult::None, A = BdosResult::Byte, W = BdosResult::Word;
}  // namespace

const BdosResult BdosResultTable[BdosFunctionCount] = {
    N, A, N, A, N, N, A, A, N, N,   //  0 ..  9
    N, A, W, N, A, A, A, A, A, A,   // 10 .. 19
    A, A, A, A, W, A, N, W, N, W,   // 20 .. 29
    A, W, A, A, A, A, A, N, N, N,   // 30 .. 39
    A,                              // 40
};

// The few functions of the later CP/M versions that ORVELL answers.
const LaterBdosFunction LaterBdosFunctionTable[LaterBdosFunctionCount] = {
    {108, BdosProgramReturnCode, BdosResult::Word},
};

void BdosCall(Machine& m, CpuRegisters& live) {
    const uint8_t c = live.C;
    BdosResult result = BdosResult::None;
    if (c < BdosFunctionCount) {
        result = BdosResultTable[c];
        BdosFunctionTable[c](m, live);
    } else {
        // Every number without an entry returns nothing, HL = 0.
        for (const LaterBdosFunction& later : LaterBdosFunctionTable) {
            if (later.number != c) continue;
            result = later.result;
            later.function(m, live);
        }
    }
    // CP/M 2.2 returns every result in HL, with A = L and B = H.
    if (result == BdosResult::None) live.SetHL(0x0000);
    if (result == BdosResult::Byte) live.SetHL(live.A);
    live.A = live.L;
    live.B = live.H;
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
    EndProgramScreen();                    // no display mode of the program stays behind
    DropBatchAnswers();                    // answers of a batch file that it did not read
    m.Clear(RunFlag::Running | RunFlag::InTrap);
    CloseOpenFiles();
    CloseDevices();
    EndCallWatch();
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
    InterruptWatchedWait();   // DEBUG ON: the wait becomes a stop before its call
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
    m.SetTrapHandler(trap::ListOutput, BiosListOutput);
    m.SetTrapHandler(trap::PunchOutput, BiosPunchOutput);
    m.SetTrapHandler(trap::ReaderInput, BiosReaderInput);
    m.SetTrapHandler(trap::Other, BadTrap);
    SetBreakDuringWaitHook(BreakDuringWait);
}

}  // namespace orvell
