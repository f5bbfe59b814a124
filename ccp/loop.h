// The command loop: prompt, line input from the keyboard or the batch file,
// built-in commands, drive changes, the search for .SUB and .COM files.
//
// The resume point is the try block of CommandLoop: every end of a program
// and every aborting break throws ResumeTransfer, and the loop starts over at
// its entry (break question, drive selection), with whatever the interrupted
// work had on its stack gone.
#pragma once

#include <cstdint>

namespace orvell {

// Enters the command loop; never returns (the process ends through EXIT, /C
// when idle, or from outside).
[[noreturn]] void CommandLoop();

// The loop's entry: a pending start-up command runs at once; otherwise a
// pending break is dealt with (the question whether to abandon an active
// batch file or SUBMIT job; yes deletes the job's $$$.SUB) and
// CurrentDrive is selected again.
void EnterCommandLoop();

// One pass of the loop: reads the next line from the batch file, else from
// a job of A:$$$.SUB (DRI's SUBMIT), else from the keyboard (ending the
// process first when /C was given and neither is left), echoes it as the
// rules say and executes it. A batch line that begins with "<" is an
// answer, read together with the command line before it for that
// command's program; one left over is dropped.
void NextCommand();

// Executes the command word at scan: a built-in command, a drive change, or
// a .SUB (becomes the batch file) or .COM file (loaded and started).
void ExecuteCommand(const char* scan);

// The command prompt: nothing under ECHO OFF; otherwise CR LF first when the
// last line was not empty, then the CCP-PROMPT template (default "($P)").
void ShowCommandPrompt();

enum class Answer : uint8_t { Yes, No, Invalid };
// Reads a one-character answer; the letters for yes and no are the first and
// third characters of system message 0.
Answer AskYesNo();

inline constexpr char AbandonBatchQuestion[] = "\r\nStapeljob unterbrechen (J/N)? ";

}  // namespace orvell
