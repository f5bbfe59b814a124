// The debugger's entry and command loop: it takes over whenever the machine
// stops, shows the registers, reads one-letter commands and resumes the
// program or hands control back to the command processor.
//
// While the debugger holds control its loop is the resume point: every end
// of the program (warm boot, function 0), every aborting break and a Ctrl-C
// at the prompt or during a command throw ResumeTransfer, which the loop
// catches; it then starts over at the top of a pass.
#pragma once

#include <cstdint>

#include "bdos/bdos.h"
#include "debugger/breakpoints.h"

namespace orvell {

constexpr uint16_t DebuggerLineCapacity = 256;   // 255 characters and the NUL

// Everything the debugger keeps between its commands.
struct DebuggerState {
    uint16_t dumpAddress = 0;   // DumpAddress: where D without a start begins
    uint16_t listAddress = 0;   // ListAddress: where L without a start begins
    // The line last read; the E command reads its answers into it as well.
    char commandLine[DebuggerLineCapacity] = {};
    // One output line under construction (the dump line).
    char outputLine[DebuggerLineCapacity] = {};
    bool active = false;        // the debugger's loop is the resume point
    bool stopPending = false;   // the machine stopped: the entry's steps are due

    // The state of a process that has just started.
    void Reset() { *this = DebuggerState{}; }
};
DebuggerState& TheDebugger();

// The machine stopped with its registers in CpuRegisters, as RunProgram
// reported (a DebugBreak counts as a stop at temporary breakpoint 0): the
// interruption message when PC is no defined breakpoint, DumpAddress := 0,
// ListAddress := PC, the breakpoints taken out of memory, the register
// display; then the command loop. Returns when the user quits (Q).
void EnterDebugger(ProgramStop stop);

// The command loop proper (EnterDebugger runs it). Returns on Q.
void DebuggerLoop();

// The entry's steps for one stop (everything but entering the loop).
void TakeDebuggerStop();

// A break with DEBUG ON stopped the machine at pc (RunProgram returned
// ProgramStop::DebugBreak): the stop counts as one at temporary breakpoint 0.
void RecordBreakStop(uint16_t pc);

// Looks up and runs the command of line (the text of one command line);
// the result as the command gives it. Writes nothing for errors.
DebuggerResult ExecuteDebuggerLine(const char* line);

// Writes the text of an error (SyntaxError .. BreakpointNotFound, shown as
// the errors 1 to 5) with CR LF; other results write nothing.
void ReportDebuggerError(DebuggerResult result);

// The texts of the errors 1 to 5 (index 0 unused).
extern const char* const DebuggerErrorTexts[6];

// The text of H and ?.
extern const char DebuggerHelpText[];

// The interruption message of a stop that is not at a defined breakpoint.
inline constexpr char InterruptionText[] = "\r\nProgrammunterbrechung!\r\nKurzanleitung mit 'H'\r\n";

// After the interruption message of a stop on a Z80-only instruction in 8080
// mode.
inline constexpr char Z80HintText[] = "Z80-Befehl: mit SET CPU=Z80 laufen Z80-Programme\r\n";

// True when the bytes at address are an instruction that only a Z80 has
// (in 8080 mode they stop the machine): 08, 10, 18, 20, 28, 30, 38, CB, D9,
// DD, FD, and ED not followed by ED.
bool IsZ80OnlyInstruction(const Machine& m, uint16_t address);

// The line written when the program ends while the debugger holds control.
inline constexpr char ProgramEndedText[] = "Programm beendet";

}  // namespace orvell
