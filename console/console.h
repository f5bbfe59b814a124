// Keyboard and console primitives: every key ORVELL reads and every byte the
// emulated machine writes goes through these four calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/console_idle.h"
#include "console/keys.h"

namespace orvell {

// The record the keyboard fills for one key.
struct KeyInfo {
    uint8_t character = 0;   // 0x00 or 0xE0 for an extended key
    uint8_t scanCode = 0;    // second byte of an extended key
    uint8_t status = 0;      // 0x40: a complete character is available
};

struct ConsoleState {
    KeyInfo keyInfo;
    uint8_t keyLookahead = 0;   // KeyLookahead: 1 = scan code of an extended key still to deliver
    KeyDecoder keys;            // keys typed ahead, decoded from the terminal's bytes
    IdlePoll idle;              // the idle rule for the programs' status polls
    bool idleWaits = true;      // false: a poll never waits (benchmarks compare)
    int64_t (*clock)() = nullptr;   // nanoseconds for IdlePoll; nullptr = the steady clock
    // The last byte written was CR or LF, or nothing has been written yet.
    bool atLineStart = true;

    // /B: keys are the bytes of standard input as they come, LF and CR LF
    // are one Enter (CR), and the end of input is no end of the process.
    bool streams = false;
    bool afterCr = false;         // the last byte was a CR: an LF now is the same Enter
    bool inputEnded = false;      // standard input is at its end, for good
    bool endOfTextGiven = false;  // the program got its end of text (cleared at its end)
    // /B with standard input that is no terminal: a program's status poll
    // shows a key only while the program waits for one (AnswerPipedPoll).
    bool pipedInput = false;

    // The state of a process that has just started.
    void Reset() { *this = ConsoleState{}; }
};
ConsoleState& TheConsole();

// Waits for one key; an extended key reads as 0x00/0xE0, then its scan code.
uint8_t ConsoleReadChar();
// The same, for a running program's wait: a break that the break-during-wait
// hook leaves to the program ends the wait, and nothing is read.
std::optional<uint8_t> ConsoleReadCharOrBreak();
// Never waits for a key, takes nothing out: true and the waiting character,
// or false. (It gives the rest of a started escape sequence up to 50 ms.)
// work: this is a running program's status poll, and what the program has
// done so far; a program that does nothing but poll then waits in the poll
// for input, up to 20 ms (see console/console_idle.h).
bool ConsolePeekChar(uint8_t& character, const ProgramWork* work = nullptr);
// How the end of a line read by ConsoleReadLine shows on the screen: the
// editor echoes Enter as CR; our own command lines add a line feed, while a
// CP/M program (BDOS function 10) writes its own.
enum class LineEnd { CrLf, CrOnly };
// Reads one edited line into buffer (at least capacity bytes); at most
// capacity - 1 characters, NUL-terminated, CR not stored; the buffer's old
// NUL- or CR-terminated text is the recall template. Returns the number of
// characters read.
uint16_t ConsoleReadLine(char* buffer, uint16_t capacity, LineEnd end = LineEnd::CrLf);
// The same, for a running program's wait (as ConsoleReadCharOrBreak): a break
// left to the program ends it; the line typed so far is dropped and the
// buffer keeps its old text.
std::optional<uint16_t> ConsoleReadLineOrBreak(char* buffer, uint16_t capacity, LineEnd end);
// The bytes to standard output. On the terminal a failed write loses those
// bytes only, but a terminal that is gone ends ORVELL as the end of input
// does (exit status 1); in /B a write that fails ends the process at once
// with exit status 255.
void ConsoleWrite(const void* data, size_t length);
void ConsoleWrite(const char* text);   // NUL-terminated
// ORVELL's own NUL-terminated text; in /B a LF that no CR precedes is
// written as CR LF, so that the log has CR LF lines only.
void ConsoleWriteText(const char* text);
// Text, and text with CR LF after it, through the string output library;
// in /B a failed write ends ORVELL as every failed output does.
void PrintText(const char* text);
void PrintLine(const char* text);
// Writes CR LF unless the last byte written left the cursor at the start of
// a line, so that the next text starts on a line of its own.
void ConsoleStartLine();

// Called when a wait for a key is interrupted by Ctrl-C. The hook decides:
// it throws ResumeTransfer to abandon the work, or returns true when the
// break is the waiting program's to take (the ...OrBreak waits end), or false
// and the wait goes on. Without a hook the wait goes on.
using BreakDuringWaitHook = bool (*)();
void SetBreakDuringWaitHook(BreakDuringWaitHook hook);

// /B, a read at the end of standard input. Input ended is an empty keyboard
// that then sends end of text: a character read gets Ctrl-Z (0x1A), a line
// read an empty line (a last line without its LF is still a line), and a
// peek finds no key while the program works between polls but the Ctrl-Z
// once it does nothing else. Before such a read gives its end of text the
// hook is asked: it may end the work (throw ResumeTransfer) or the process,
// or return; endOfTextGiven says whether the program had its end of text
// already. Without a hook every such read gives the end of text.
using EndOfInputHook = void (*)(bool endOfTextGiven);
void SetEndOfInputHook(EndOfInputHook hook);

}  // namespace orvell
