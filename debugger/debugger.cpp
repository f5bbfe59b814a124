// The debugger's entry, its command loop and its command tables.
#include "debugger/debugger.h"

#include <cstring>

#include "bdos/bdos.h"
#include "bdos/call_watch.h"
#include "bdos/resume.h"
#include "bdos/stop_rules.h"
#include "console/console.h"
#include "console/program_console.h"
#include "console/prompt.h"
#include "debugger/commands.h"
#include "debugger/registers.h"
#include "machine/cpu.h"
#include "text/convert.h"

namespace orvell {

namespace {

constinit DebuggerState gDebugger;

const DebuggerCommandRow* FindRow(const DebuggerCommandRow* table, char letter) {
    for (const DebuggerCommandRow* row = table; row->command != nullptr || row->subTable != nullptr; ++row)
        if (row->letter == letter) return row;
    return nullptr;
}

DebuggerResult EmptyLineCommand(const char*) { return DebuggerResult::Done; }

// Go and Proceed from an active user breakpoint at PC: its HALT would stop
// the machine before anything ran, so the instruction under it runs first,
// as a trace step would (only the step's stop points planted). True when
// the machine has stopped after that instruction at one of them and the
// resume goes on; the temporary breakpoints of the resume (the stop address
// of G, the stop points of P) are back then. False when the instruction
// itself stopped the machine in some other way; stop tells how.
bool StepOffUserBreakpoint(ProgramStop& stop) {
    BreakpointState& s = TheBreakpoints();
    const Machine& m = TheMachine();
    const CpuRegisters& r = m.cpuRegisters;
    if (s.stepMode == StepMode::Trace || !ActiveBreakpointAt(r.PC, BreakpointRange::User)) return true;
    // Z80 mode steps exactly, also over forms the flow analysis cannot
    // size; a repeating block instruction is planted as before, so that G
    // runs it to its end.
    if (m.cpuMode == CpuMode::Z80 && !IsRepeatingBlockInstruction(m, r.PC)) {
        stop = StepProgram();
        return stop == ProgramStop::Stepped;
    }
    const BreakpointEntry resume0 = s.table[TemporaryBreakpoint0];
    const BreakpointEntry resume1 = s.table[TemporaryBreakpoint1];
    const StepMode mode = s.stepMode;
    const FlowResult flow = AnalyseFlow(m, r.PC);
    ForgetTemporaryBreakpoints();
    DefineStepStops(m, flow, true);
    s.stepMode = StepMode::Trace;
    InstallBreakpoints();
    stop = RunProgram();
    s.stepMode = mode;
    const uint16_t pc = m.cpuRegisters.PC;
    bool stepped = false;
    for (int i = TemporaryBreakpoint0; i <= TemporaryBreakpoint1; ++i)
        stepped = stepped || (s.planted[i] && s.table[i].address == pc);
    if (stop != ProgramStop::Stopped || !stepped) return false;
    RemoveBreakpoints();
    s.table[TemporaryBreakpoint0] = resume0;
    s.table[TemporaryBreakpoint1] = resume1;
    return true;
}

// One resume: the breakpoints go into memory and the machine runs until it
// stops (an end of the program or an aborting break leaves by the resume
// transfer instead).
void ResumeProgram() {
    ProgramStop stop = ProgramStop::Stopped;
    BreakpointState& s = TheBreakpoints();
    if (s.singleStep) {
        s.singleStep = false;
        // The stop after the step counts as one at temporary breakpoint 0.
        stop = StepProgram();
        if (stop == ProgramStop::Stepped) RecordBreakStop(TheMachine().cpuRegisters.PC);
    } else if (StepOffUserBreakpoint(stop)) {
        InstallBreakpoints();
        stop = RunProgram();
    }
    // A break with DEBUG ON, and a stop before a call, also end a sequence
    // of steps.
    TheDebugger().callStop = stop == ProgramStop::CallStop;
    if (stop == ProgramStop::DebugBreak || stop == ProgramStop::CallStop) {
        RecordBreakStop(TheMachine().cpuRegisters.PC);
        ClearStepCount();
    }
    TheDebugger().stopPending = true;
}

// One pass of the loop: clean up after whatever came before, then the next
// step or the next command line.
DebuggerResult DebuggerPass() {
    DebuggerState& d = TheDebugger();
    Machine& m = TheMachine();
    BreakpointState& s = TheBreakpoints();
    if (d.stopPending) {
        d.stopPending = false;
        TakeDebuggerStop();
    }
    // Came back without a stop while breakpoints were in memory.
    if (AnyBreakpointPlanted()) RemoveBreakpoints();
    const bool broke = m.TestAndClear(RunFlag::BreakPending);
    ForgetTemporaryBreakpoints();
    // A Ctrl-C while the debugger was at work.
    ServiceBreak(m);
    if (s.stepCount != 0) {
        if (!broke) return PrepareStep(m);
        // A break during the steps that did not end the program ends them.
        ClearStepCount();
        ConsoleWrite(BreakText, sizeof BreakText - 1);
    }
    s.stepMode = StepMode::Go;
    ConsoleStartLine();
    ExpandPrompt(DebuggerPromptVariable, DebuggerPromptDefault);
    ConsoleReadLine(d.commandLine, DebuggerLineCapacity);
    const DebuggerResult result = ExecuteDebuggerLine(d.commandLine);
    ReportDebuggerError(result);
    return result;
}

}  // namespace

const DebuggerCommandRow BreakpointCommandTable[] = {
    {'C', BreakpointClearCommand, nullptr},
    {'D', BreakpointDisableCommand, nullptr},
    {'E', BreakpointEnableCommand, nullptr},
    {'F', BreakpointFunctionCommand, nullptr},
    {'L', BreakpointListCommand, nullptr},
    {'P', BreakpointSetCommand, nullptr},
    {'\0', nullptr, nullptr},
};

const DebuggerCommandRow DebuggerCommandTable[] = {
    {'B', nullptr, BreakpointCommandTable},
    {'D', DumpCommand, nullptr},
    {'E', EnterCommand, nullptr},
    {'F', FillCommand, nullptr},
    {'G', GoCommand, nullptr},
    {'H', HelpCommand, nullptr},
    {'L', ListCommand, nullptr},
    {'M', MoveCommand, nullptr},
    {'O', SkipCommand, nullptr},
    {'P', ProceedCommand, nullptr},
    {'Q', QuitCommand, nullptr},
    {'R', RegistersCommand, nullptr},
    {'S', SearchCommand, nullptr},
    {'T', TraceCommand, nullptr},
    {'Y', SymbolCommand, nullptr},
    {'?', HelpCommand, nullptr},
    {'\0', EmptyLineCommand, nullptr},
    {'\0', nullptr, nullptr},
};

const char* const DebuggerErrorTexts[6] = {
    "",
    "Syntax - Fehler",
    "zu große oder falsche Zahl",
    "zu viele Breakpoints definiert",
    "Breakpoint bereits definiert",
    "Breakpoint nicht gefunden",
};

const char DebuggerHelpText[] =
    "Register setzen:\r\n"
    "RF [=] [Sx][Zx][Ax][Px][Cx]\r\n"
    "Rreg8  [=] yy    mit reg8  = Name des  8-Bit Registers\r\n"
    "Rreg16 [=] yyyy  mit reg16 = Name des 16-Bit Registers\n\r\n"
    "Register       : R\r\n"
    "Hex-Dump       : D [Start [L Anzahl | Ende]]\r\n"
    "List           : L [Start [L Anzahl | Ende]]\r\n"
    "Byte ändern    : E Start [String]\r\n"
    "Inhalt schieben: M Start [L Anzahl | Ende] Ziel\r\n"
    "Speicher füllen: F Start [L Anzahl | Ende] String\r\n"
    "String suchen  : S Start [L Anzahl | Ende] String\r\n"
    "Op überspringen: O\t\t\tIP erhöhen     : O Anzahl\r\n"
    "BP setzen      : BP [Adresse]\r\n"
    "BP löschen     : BC Nummer\t\tBP aktivieren  : BE Nummer\r\n"
    "BP deaktivieren: BD Nummer\t\tBPs listen     : BL\r\n"
    "BDOS-Stopp     : BF Fkt[,Fkt]|*\tStopps listen  : BF\r\n"
    "Stopps löschen : BF-\t\t\tFkt dezimal    : F15 = OPEN\r\n"
    "Trace          : T [Anzahl]\r\n"
    "Proceed        : P [Anzahl]\r\n"
    "Symbole laden  : Y Datei\t\tSymbole zeigen : Y\r\n"
    "Symbole löschen: Y-\t\t\tSymbolwert     : .Name\r\n"
    "Quit           : Q\r\n"
    "Go             : G\r\n\n"
    "alle Zahlen in Hex\n\r\n";

DebuggerState& TheDebugger() { return gDebugger; }

void RecordBreakStop(uint16_t pc) {
    // The HALTs go back first: the entry's address is about to change.
    RemoveBreakpoints();
    DefineBreakpoint(TemporaryBreakpoint0, pc);
}

void TakeDebuggerStop() {
    DebuggerState& d = TheDebugger();
    const Machine& m = TheMachine();
    const uint16_t pc = m.cpuRegisters.PC;
    // The monitor's lines in the display modes the program left on would be
    // unreadable: they are reset, and the program's screen is set again
    // when it writes after it has been resumed.
    PauseProgramScreen();
    if (FindBreakpoint(pc, BreakpointRange::All) < 0) {
        ConsoleWrite(InterruptionText);
        if (m.cpuMode == CpuMode::I8080 && IsZ80OnlyInstruction(m, pc)) ConsoleWrite(Z80HintText);
    }
    d.dumpAddress = 0;
    d.listAddress = pc;
    RemoveBreakpoints();
    FlushCallLog();   // the log is complete up to the stop
    // The program's output may have left its line open.
    ConsoleStartLine();
    ShowRegisters();
    if (d.callStop) {
        // Where the stop stands: the call about to be carried out.
        char line[DebuggerLineCapacity];
        const size_t length = DescribeCallStop(line, sizeof line);
        WriteDebuggerLine(line, uint16_t(length));
        d.callStop = false;
    }
}

DebuggerResult ExecuteDebuggerLine(const char* line) {
    const char* p = SkipDelimiters(line, BlankDelimiters);
    const DebuggerCommandRow* row = FindRow(DebuggerCommandTable, UpperCase(*p));
    if (row == nullptr) return DebuggerResult::SyntaxError;
    if (*p != '\0') p = SkipDelimiters(p + 1, BlankDelimiters);
    if (row->subTable != nullptr) {
        row = FindRow(row->subTable, UpperCase(*p));
        if (row == nullptr) return DebuggerResult::SyntaxError;   // also B alone
        p = SkipDelimiters(p + 1, BlankDelimiters);
    }
    return row->command(p);
}

void ReportDebuggerError(DebuggerResult result) {
    const auto n = static_cast<uint8_t>(result);
    if (n < 1 || n > 5) return;
    WriteDebuggerLine(DebuggerErrorTexts[n], uint16_t(std::strlen(DebuggerErrorTexts[n])));
}

void DebuggerLoop() {
    DebuggerState& d = TheDebugger();
    for (;;) {
        try {
            for (;;) {
                const DebuggerResult result = DebuggerPass();
                if (result == DebuggerResult::Quit) {
                    // The stopped program ends as at a warm boot: its files
                    // are closed, so that nothing of it stays open.
                    EndProgram();
                    return;
                }
                if (result == DebuggerResult::Resume) ResumeProgram();
            }
        } catch (const ResumeTransfer& transfer) {
            // The resume point: the program ended or a break abandoned the
            // work. No stop to show; steps of an ended program are void, and
            // so are its temporary breakpoints.
            if (transfer.endProgramRan) ForgetTemporaryBreakpoints();
            d.stopPending = false;
            ClearStepCount();
            // The register display shown last belongs to a program that
            // is gone now.
            if (transfer.programEnded) {
                ConsoleStartLine();
                WriteDebuggerLine(ProgramEndedText, uint16_t(sizeof ProgramEndedText - 1));
            }
        }
    }
}

void EnterDebugger(ProgramStop stop) {
    DebuggerState& d = TheDebugger();
    if (stop == ProgramStop::DebugBreak || stop == ProgramStop::CallStop)
        RecordBreakStop(TheMachine().cpuRegisters.PC);
    d.callStop = stop == ProgramStop::CallStop;
    d.active = true;
    d.stopPending = true;
    DebuggerLoop();
    d.active = false;
}

}  // namespace orvell
