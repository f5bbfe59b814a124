// The terminal: raw mode for the whole run, byte input with a timeout, and
// unbuffered output. The console primitives (console/) are written against
// the Terminal interface so that tests can drive them with a script.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvell::host {

class Terminal {
public:
    virtual ~Terminal() = default;
    // What ReadByte returns instead of a byte.
    enum NoByte : int {
        TimedOut = -1,      // the timeout passed
        Interrupted = -2,   // a signal (Ctrl-C) interrupted the wait
        EndOfInput = -3,    // the input is at its end (or gone)
    };
    // Reads one byte. timeoutMs < 0 waits without limit, 0 does not wait.
    // Returns the byte (0..255) or a NoByte.
    virtual int ReadByte(int timeoutMs) = 0;
    // Writes the bytes. On a terminal a failed write loses those bytes only
    // (see Gone for a terminal that is gone); in /B it ends the process at
    // once with OutputFailedStatus.
    virtual void Write(const void* data, size_t length) = 0;
    // True once a write has found the terminal gone (hung up or closed):
    // nothing written from then on reaches anybody.
    virtual bool Gone() const { return false; }
    // The window's size in character cells; false when it is not known (no
    // terminal, or /B). The first call starts watching the window (SIGWINCH).
    virtual bool WindowSize(int& rows, int& columns) {
        (void)rows;
        (void)columns;
        return false;
    }
    // True once after the window has changed its size, or after a stop and
    // continue gave the terminal to the shell in between.
    virtual bool TakeWindowChange() { return false; }
};

// The process's terminal (standard input and output).
Terminal& TheTerminal();
// Replaces the terminal (tests); nullptr restores the real one.
void SetTerminal(Terminal* replacement);

bool StandardInputIsTerminal();
// Both standard input and standard output are terminals.
bool StandardStreamsAreTerminal();
// Writes straight to the controlling terminal (/dev/tty), or to standard
// error when there is none (the refusal of redirected streams).
void WriteToControllingTerminal(const void* data, size_t length);

// /B: standard input and output are used as they are (files, pipes or a
// terminal). From then on no terminal mode is set or restored, there are no
// colours, and a write to standard output that fails (a closed pipe, a full
// disk) ends the process at once with status 255, also when the write is
// not the terminal's own (SIGPIPE ends it the same way). Standard input
// that is no terminal is read ahead in blocks, and a poll of it makes no
// system call while nothing has arrived (a pipe signals its input) or once
// its end has been seen.
void UseStandardStreams();
bool UsingStandardStreams();
// The exit status when standard output cannot be written in /B.
constexpr int OutputFailedStatus = 255;
// For a write to standard output that did not go through the Terminal (the
// QUENTA calls): in /B a failure (nonzero status) ends the process at once
// with OutputFailedStatus, as a failed Terminal write does.
void EndIfOutputFailed(unsigned status);

// Raw mode on standard input: no canonical mode, no echo, CR stays CR,
// output unchanged, only Ctrl-C raises SIGINT, a read returns at once (VMIN
// 0; ReadByte polls first). Restored by RestoreTerminal,
// at exit and on fatal signals: the first call saves the mode, registers the
// restore at exit and installs the fatal signal handlers (until the break
// handler is installed, Ctrl-C is one of them). Nothing happens when standard
// input is no terminal, or in /B. Input typed before the first call was
// taken in the mode found at start: its LFs (Enter turned into LF by ICRNL)
// are read as CR. A stop (SIGTSTP) gives the terminal its mode back for the
// shell, and a continue (SIGCONT) sets raw mode again.
void EnterRawMode();
void RestoreTerminal();   // back to the mode found at start (async-signal-safe)

// What a running program owes the terminal (the reset of its display
// modes), written when the terminal goes back to the mode found at start
// (exit, a fatal signal, a stop) while raw mode is on; nullptr: nothing.
// The bytes must stay valid until replaced (a signal handler writes them).
void OweDisplayReset(const char* bytes, size_t length);

// Whether the status lines may use colours (NO_COLOR unset, terminal with colours).
bool TerminalHasColours();

}  // namespace orvell::host
