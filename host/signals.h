// Inside the host layer: the wake-up pipe of the break signal (the SIGINT
// handler writes one byte into it, so that a wait for a key that begins just
// after a Ctrl-C still sees the break instead of sleeping until the next
// key), and the terminal's side of a stop and a continue.
#pragma once

#include <cstdint>

namespace orvell::host {

// Milliseconds of the monotonic clock, for deadlines of waits.
int64_t MonotonicMs();

// The read end of the pipe, or -1 before InstallBreakHandler.
int BreakWakeupFd();
// Empties the pipe; returns whether a break had been signalled.
bool TakeBreakWakeups();

// Input events: set by SIGIO (the terminal has input, see host/terminal.cpp),
// by the break signal (its byte waits in the wake-up pipe) and by the reader
// when it leaves bytes behind; so a poll can tell "nothing new" without a
// system call. TakeInputEvent clears the flag and says whether it was set.
bool TakeInputEvent();
void NoteInputEvent();   // async-signal-safe
// Installs the SIGIO handler (once; its default would end the process).
void InstallInputSignalHandler();

// SIGWINCH: the window changed its size. The handler (installed once, by
// the first look at the window's size) and a continue after a stop set the
// flag; TakeWindowChange clears it and says whether it was set.
void InstallWindowChangeHandler();
bool TakeWindowChange();

// For SIGTSTP: the mode found at start goes back; returns whether raw mode
// was on. Async-signal-safe.
bool RestoreTerminalForStop();
// For SIGCONT and after a stop: raw mode again when it is wanted (on, or
// switched off by RestoreTerminalForStop) and the process is in the
// terminal's foreground; a process continued in the background gets it
// at the continue that brings it to the foreground. Async-signal-safe.
void ResumeRawMode();

}  // namespace orvell::host
