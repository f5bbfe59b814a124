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

namespace {
// None, a byte in A, a word in HL.
constexpr BdosResult N = BdosResult::None, A = BdosResult::Byte, W = BdosResult::Word;
constexpr bool Fcb = true;
}  // namespace

const BdosFunctionEntry BdosFunctionTable[BdosFunctionCount] = {
    {BdosSystemReset, N, "RESET"},                  // 0
    {BdosConsoleInput, A, "CONIN"},                 // 1
    {BdosConsoleOutput, N, "CONOUT"},               // 2
    {BdosReaderInput, A, "RDRIN"},                  // 3
    {BdosPunchOutput, N, "PUNOUT"},                 // 4
    {BdosListOutput, N, "LSTOUT"},                  // 5
    {BdosDirectConsoleIo, A, "DIRIO"},              // 6
    {BdosGetIoByte, A, "GETIOB"},                   // 7
    {BdosSetIoByte, N, "SETIOB"},                   // 8
    {BdosPrintString, N, "PRINT"},                  // 9
    {BdosReadConsoleBuffer, N, "READLN"},           // 10
    {BdosConsoleStatus, A, "CONSTAT"},              // 11
    {BdosVersionNumber, W, "VERSION"},              // 12
    {BdosResetDiskSystem, N, "RESETDSK"},           // 13
    {BdosSelectDisk, A, "SELDSK"},                  // 14
    {BdosOpenFile, A, "OPEN", Fcb},                 // 15
    {BdosCloseFile, A, "CLOSE", Fcb},               // 16
    {BdosSearchFirst, A, "SFIRST", Fcb},            // 17
    {BdosSearchNext, A, "SNEXT"},                   // 18
    {BdosDeleteFile, A, "DELETE", Fcb},             // 19
    {BdosReadSequential, A, "READ", Fcb},           // 20
    {BdosWriteSequential, A, "WRITE", Fcb},         // 21
    {BdosMakeFile, A, "MAKE", Fcb},                 // 22
    {BdosRenameFile, A, "RENAME", Fcb},             // 23
    {BdosLoginVector, W, "LOGINV"},                 // 24
    {BdosCurrentDisk, A, "CURDSK"},                 // 25
    {BdosSetDmaAddress, N, "SETDMA"},               // 26
    {BdosAllocationVector, W, "GETALV"},            // 27
    {BdosNoEffect, N, "WRPROT"},                    // 28 write protect disk
    {BdosReadOnlyVector, W, "GETROV"},              // 29
    {BdosSetFileAttributes, A, "SETATTR", Fcb},     // 30
    {BdosDiskParameters, W, "GETDPB"},              // 31
    {BdosUserCode, A, "USER"},                      // 32 set/get user code
    {BdosReadRandom, A, "READRND", Fcb},            // 33
    {BdosWriteRandom, A, "WRITERND", Fcb},          // 34
    {BdosComputeFileSize, A, "FILESIZE", Fcb},      // 35
    {BdosSetRandomRecord, A, "SETRND", Fcb},        // 36
    {BdosNoEffect, N, "RESETDRV"},                  // 37 reset drive
    {BdosNoEffect, N, "ACCDRV"},                    // 38 (MP/M access drive)
    {BdosNoEffect, N, "FREEDRV"},                   // 39 (MP/M free drive)
    {BdosWriteRandomZeroFill, A, "WRITEZF", Fcb},   // 40
};

// The few functions of the later CP/M versions that ORVELL answers.
const LaterBdosFunction LaterBdosFunctionTable[LaterBdosFunctionCount] = {
    {108, {BdosProgramReturnCode, W, "RETCODE"}},
};

const BdosFunctionEntry* FindBdosFunction(uint8_t c) {
    if (c < BdosFunctionCount) return &BdosFunctionTable[c];
    for (const LaterBdosFunction& later : LaterBdosFunctionTable)
        if (later.number == c) return &later.entry;
    return nullptr;
}

void BdosCall(Machine& m, CpuRegisters& live) {
    // Every number without an entry returns nothing, HL = 0.
    const BdosFunctionEntry* entry = FindBdosFunction(live.C);
    const BdosResult result = entry != nullptr ? entry->result : BdosResult::None;
    if (entry != nullptr) entry->function(m, live);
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
