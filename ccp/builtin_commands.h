// The built-in commands that do not work on lists of files: directories
// (CD, MD, RD), memory and programs (RUN, SAVE), the screen and the echo
// state (CLS, ECHO), the environment and the host's command interpreter
// (SET, SHELL). Each is called with arguments on its first argument word
// (or on the NUL that ends the line) and returns a CommandResult.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ccp/commands.h"

namespace orvell {

// A path argument of CD, MD or RD must be shorter than this.
inline constexpr size_t MaxDirectoryArgument = 97;
// Room the host's current-directory query gives CD.
inline constexpr size_t CurrentDirectoryRoom = 94;

// The two sequences that clear the screen: cursor home, erase to the end.
inline constexpr char ClearScreenText[] = "\x1b[H\x1b[J";

inline constexpr char EchoStatusText[] = "Status für ECHO ist ";

// The variable that names the host's command interpreter.
inline constexpr char CommandInterpreterVariable[] = "COMSPEC";
// SHELL passes at most this many characters of its line to the interpreter.
inline constexpr size_t MaxShellCommand = 254;
// The argument that makes the interpreter run one command and end.
inline constexpr char ShellCommandSwitch[] = "-c";

// CD, CHDIR: change a drive's current directory, or show it.
CommandResult ChangeDirectoryCommand(const char* arguments);
// MD, MKDIR.
CommandResult MakeDirectoryCommand(const char* arguments);
// RD, RMDIR.
CommandResult RemoveDirectoryCommand(const char* arguments);

// RUN file [load [start]]: reads any file to the load address (hex, default
// 0x0100) and starts it at the start address (default: the load address)
// with SP = 0xFFFF. Nothing else of memory is prepared. Returns only when the
// file cannot be run.
CommandResult RunCommand(const char* arguments);

// SAVE n file: writes n (0..255) pages of 256 bytes from 0x0100 to the file.
CommandResult SaveCommand(const char* arguments);

// CLS: clears the screen.
CommandResult ClearScreenCommand(const char* arguments);

// ECHO: shows the echo state, switches it (ON, OFF), or writes its line.
CommandResult EchoCommand(const char* arguments);

// SET: lists the environment, or sets/removes one variable ("NAME=value",
// "NAME=" removes).
CommandResult SetCommand(const char* arguments);

// SHELL [command]: runs the program named by COMSPEC, with no arguments, or
// with "-c" and the command; waits for it to end.
CommandResult ShellCommand(const char* arguments);

}  // namespace orvell
