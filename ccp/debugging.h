// Where the command processor meets the debugger: forgetting and planting
// breakpoints before a program starts, and handing over a stopped machine.
#pragma once

#include <cstdint>

#include "bdos/bdos.h"
#include "bdos/resume.h"

namespace orvell {

// Every breakpoint and every stop before a BDOS function becomes free (before
// each program start).
void ForgetAllBreakpoints();

// Breakpoints still planted when the command processor takes control (a
// start abandoned before it ran) are taken out of memory again.
void RestoreProgramBytes();

// The symbols of the program at programPath (a .COM file or any file RUN
// loads) for the debugger: NAME.SYM beside it, or none.
void LoadProgramSymbols(const char* programPath);

// DEBUG ON: the debugger's temporary breakpoint at the program's first
// instruction, so that it takes control before that instruction runs.
void PlantStartBreakpoint(uint16_t address);

// The machine stopped (a stop opcode, a breakpoint, or a break with DEBUG
// ON): the debugger takes control with the registers in CpuRegisters. Returns
// when the debugger gives control back to the command processor (Q).
void TakeMachineStop(ProgramStop stop);

// The command loop caught transfer: a program that ended on the way leaves
// no temporary breakpoints behind.
void AfterResumeTransfer(const ResumeTransfer& transfer);

}  // namespace orvell
