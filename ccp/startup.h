// Start-up: everything between the start of the process and the first pass
// through the command loop.
#pragma once

namespace orvell {

// The refusal of redirected standard input or output, written straight to
// the terminal.
inline constexpr char RedirectionRefusedText[] = "Programm unterstützt keine Umleitung von\r\nStandard Input / Output !\r\n";
// The line after the refusal: how to run with redirected streams.
inline constexpr char RedirectionHintText[] = "Mit /B als erstem Argument sind Umleitungen erlaubt: orvell /B ...\r\n";

// Takes the argument string (the program's arguments joined by single
// blanks): at most 254 characters into CommandLine; "/K" or "/C" (any case),
// optionally followed by a start-up command, with or without a blank
// («/Cdir»). /C sets ExitWhenIdle; a command sets StartCommandPending and is
// moved to the start of CommandLine. Anything else shows message 1003 and
// leaves neither switch nor command.
void TakeStartArguments(const char* arguments);

// The program's entry: checks the console, writes the banner, takes the
// arguments, maps the drives, installs the break handling and enters the
// command loop. Never returns.
[[noreturn]] void StartUp(int argc, char** argv);

}  // namespace orvell
