// Inside the host layer: the wake-up pipe of the break signal. The SIGINT
// handler writes one byte into it, so that a wait for a key that begins just
// after a Ctrl-C still sees the break instead of sleeping until the next key.
#pragma once

namespace orvell::host {

// The read end of the pipe, or -1 before InstallBreakHandler.
int BreakWakeupFd();
// Empties the pipe; returns whether a break had been signalled.
bool TakeBreakWakeups();

}  // namespace orvell::host
