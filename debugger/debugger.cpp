// The debugger's entry, its command loop and its command tables.
#include "debugger/debugger.h"

#include <cstring>

#include "bdos/bdos.h"
#include "console/prompt.h"
#include "console/console.h"
#include "console/convert.h"
#include "debugger/commands.h"
#include "debugger/registers.h"
#include "machine/cpu.h"
#include "machine/resume.h"

namespace orvell {

namespace {

constinit DebuggerState theDebugger;

const DebuggerCommandRow* FindRow(const DebuggerCommandRow* table, char letter) {
    for (const DebuggerCommandRow* row = table; row->command != nullptr || row->subTable != nullptr; ++row)
        if (row->letter == letter) return row;
    return nullptr;
}

DebuggerResult EmptyLineCommand(const char*) { return DebuggerResult::Done; }

// One resume: the breakpoints go into memory and the machine runs until it
// stops (an end of the program or an aborting break leaves by the resume
// transfer instead).
void ResumeProgram() {
    InstallBreakpoints();
    ProgramStop stop = RunProgram();
    // A break with DEBUG ON also ends a sequence of steps.
    if (stop == ProgramStop::DebugBreak) ClearStepCount();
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
    ServiceBreak();
    if (s.stepCount != 0) {
        if (!broke) return PrepareStep();
        // A break during the steps that did not end the program ends them.
        ClearStepCount();
        ConsoleWrite(BreakText, sizeof BreakText - 1);
    }
    s.stepMode = StepMode::Go;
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
    {'R', RegisterCommand, nullptr},
    {'S', SearchCommand, nullptr},
    {'T', TraceCommand, nullptr},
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
    "Trace          : T [Anzahl]\r\n"
    "Proceed        : P [Anzahl]\r\n"
    "Quit           : Q\r\n"
    "Go             : G\r\n\n"
    "alle Zahlen in Hex\n\r\n";

DebuggerState& TheDebugger() { return theDebugger; }

void RecordBreakStop(uint16_t pc) {
    // The HALTs go back first: the entry's address is about to change.
    RemoveBreakpoints();
    DefineBreakpoint(TemporaryBreakpoint0, pc);
}

void InstallDebugger() {
    DebuggerHooks& hooks = TheBdos().debugger;
    hooks.forgetTemporaryBreakpoints = ForgetTemporaryBreakpoints;
    hooks.clearStepCount = ClearStepCount;
    hooks.breakStop = RecordBreakStop;
}

void TakeDebuggerStop() {
    DebuggerState& d = TheDebugger();
    const uint16_t pc = TheMachine().cpuRegisters.PC;
    if (FindBreakpoint(pc, BreakpointRange::All) < 0) ConsoleWrite(InterruptionText);
    d.dumpAddress = 0;
    d.listAddress = pc;
    RemoveBreakpoints();
    ShowRegisters();
}

DebuggerResult ExecuteDebuggerLine(const char* line) {
    const char* p = SkipDelimiters(line, BlankDelimiters);
    const DebuggerCommandRow* row = FindRow(DebuggerCommandTable, UpperCase(*p));
    if (row == nullptr) return DebuggerResult::Error1;
    if (*p != '\0') p = SkipDelimiters(p + 1, BlankDelimiters);
    if (row->subTable != nullptr) {
        row = FindRow(row->subTable, UpperCase(*p));
        if (row == nullptr) return DebuggerResult::Error1;   // also B alone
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
                if (result == DebuggerResult::Quit) return;
                if (result == DebuggerResult::Resume) ResumeProgram();
            }
        } catch (const ResumeTransfer&) {
            // The resume point: the program ended or a break abandoned the
            // work. No stop to show; steps of an ended program are void.
            d.stopPending = false;
            ClearStepCount();
        }
    }
}

void EnterDebugger() {
    DebuggerState& d = TheDebugger();
    d.active = true;
    d.stopPending = true;
    DebuggerLoop();
    d.active = false;
}

}  // namespace orvell
