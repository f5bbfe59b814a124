// Watching a program's system calls: the call log that the setting TRACE
// asks for, the debugger's stops before BDOS functions (BF), and, with
// DEBUG ON, the stop of a program whose call waits for a key when Ctrl-C
// comes.
//
// While one of these is wanted, the BDOS call and the BIOS entries run
// through watching handlers put into the machine's trap table in place of
// the plain ones; otherwise the plain handlers are there and nothing is
// paid. A stop before a call lets the trap come back with the registers as
// they were at the call and asks the machine to stop after it; the stop is
// then moved back onto the trap (RunProgram reports ProgramStop::CallStop),
// so that resuming carries out the call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bdos/call_log.h"
#include "machine/cpu.h"

namespace orvell {

// The setting that names the log file (a host path of the user's own).
inline constexpr char TraceVariable[] = "TRACE";

// A program starts (programPath as the command processor found it): the
// log named by TRACE is opened for appending, or, when it cannot be, the
// host's message is shown once and the program runs without it; the
// watching handlers go in when anything is watched (the log, a function
// stop, DEBUG ON as read by ReadBreakSettings).
void BeginCallWatch(const char* programPath);

// The program ended (EndProgram): the log is written out and closed, once
// the call that ended the program has its line.
void EndCallWatch();

// The log's lines so far reach the file (before the debugger shows a stop).
void FlushCallLog();

// ---- function stops (the debugger's BF) ----------------------------------------

// Stops before BDOS function n; the watching handlers go in as needed.
void SetFunctionStop(uint8_t function, bool stop);
// Stops before every function ORVELL does not carry out (IsUnservedFunction).
void SetUnservedFunctionStop(bool stop);
void ClearFunctionStops();
bool FunctionStopSet(uint8_t function);
bool UnservedFunctionStopSet();
// True for the numbers whose call only returns: entries without effect in
// the function table, 37 and the numbers past the table.
bool IsUnservedFunction(uint8_t function);

// ---- stops before a call ----------------------------------------------------------

// Called by RunProgram and StepProgram before the machine runs: a resume
// from the call's own trap carries that call out instead of stopping there
// again.
void PrepareCallResume(const Machine& m);

// Called when the machine stopped after an instruction (CpuStop::BreakStop):
// true when a watched call asked for the stop; CpuRegisters.PC is then put
// back on that call's trap.
bool TakeCallStop(Machine& m);

// The console's wait hook with DEBUG ON: inside a watched call of a running
// program with a break pending, the wait is abandoned (an exception that
// the watching handler catches) and becomes a stop before that call.
// Returns otherwise.
void InterruptWatchedWait();

// The call of the last stop, as the debugger shows it:
// "Aufruf aus 0103: F15 OPEN      005C B:SIEVE.C EX=00 CR=00 R=000000", for
// a stop in a wait "wartet, Aufruf aus 0109: F1 CONIN". Read from
// CpuRegisters and MachineMemory. NUL-terminated; returns its length.
size_t DescribeCallStop(char* out, size_t capacity);

// The state of a process that has just started: no log, no stops, plain
// handlers wherever watching ones were.
void ResetCallWatch();

}  // namespace orvell
